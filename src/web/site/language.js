// The page's language (Polish when the browser prefers it to English, English otherwise), its
// texts, and the browser's locale for numbers with the decimal mark the core reads them with.
import { kTexts } from "./texts.js";

// The first of the browser's languages that the page speaks.
export function ChooseLanguage(languages) {
  for (const tag of languages) {
    const primary = tag.toLowerCase().split("-")[0];
    if (primary === "pl" || primary === "en") return primary;
  }
  return "en";
}

export const kLanguage = ChooseLanguage(navigator.languages?.length ? navigator.languages
                                                                     : [navigator.language || "en"]);
// Numbers are written as the browser's own locale writes them, whatever the page's language.
export const kLocale = navigator.languages?.[0] || navigator.language || "en";

export function DecimalMarkOf(locale) {
  const part = new Intl.NumberFormat(locale).formatToParts(1.5).find((p) => p.type === "decimal");
  return part ? part.value : ".";
}

export const kDecimalMark = DecimalMarkOf(kLocale);

// The text of `key` with {name} replaced from `values`. A text with forms "a|b|c" picks one by
// values.n with the language's plural rules.
export function T(key, values = {}) {
  let text = kTexts[kLanguage][key] ?? kTexts.en[key] ?? key;
  if (text.includes("|")) {
    const forms = text.split("|");
    // English has "one" and "other"; Polish "one", "few" and "many" (and "other" for fractions,
    // written as "many").
    const order = kLanguage === "pl" ? ["one", "few", "many"] : ["one", "other"];
    const index = order.indexOf(new Intl.PluralRules(kLanguage).select(values.n ?? 0));
    text = forms[index < 0 ? forms.length - 1 : index] ?? forms.at(-1);
  }
  return text.replace(/\{(\w+)\}/g, (whole, name) => (name in values ? String(values[name]) : whole));
}

// Every element marked data-text="key" gets its text in the page's language.
export function ApplyTexts(root) {
  document.documentElement.lang = kLanguage;
  for (const element of root.querySelectorAll("[data-text]")) element.textContent = T(element.dataset.text);
}
