// Numbers as the browser's locale writes them: a few significant digits, in plain notation for
// the sizes people read and with a power of ten beyond them.
import { kLocale } from "./language.js";

const plain = new Map();
const scientific = new Map();

function Format(cache, digits, options) {
  if (!cache.has(digits)) {
    cache.set(digits, new Intl.NumberFormat(kLocale, { maximumSignificantDigits: digits, ...options }));
  }
  return cache.get(digits);
}

// `value` as text with at most `digits` significant digits (plain between 0.001 and a million).
export function NumberText(value, digits = 5) {
  const size = Math.abs(value);
  if (value === 0 || (size >= 1e-3 && size < 1e6)) return Format(plain, digits, {}).format(value);
  let text = "";
  for (const part of Format(scientific, digits, { notation: "scientific" }).formatToParts(value)) {
    if (part.type === "exponentSeparator") text += " × 10^";
    else if (part.type === "exponentMinusSign") text += "−";
    else text += part.value;
  }
  return text;
}

// The same as nodes: the exponent raised.
export function NumberNodes(value, digits = 5) {
  const text = NumberText(value, digits);
  const at = text.indexOf("^");
  if (at < 0) return [document.createTextNode(text)];
  const power = document.createElement("sup");
  power.textContent = text.slice(at + 1);
  return [document.createTextNode(text.slice(0, at)), power];
}
