// The controls' settings as the measurement's options: each control is one option of the
// module's option table (its name, its choices), given as text with the page's decimal mark, so
// that whatever the table refuses is refused in the table's own words. The same pairs make the
// equivalent wirolit-measure command.

// The option table's entry of `name`; the page names no option the table lacks.
export function OptionOf(table, name) {
  const option = table.find((o) => o.name === name);
  if (!option) throw new Error(`The measurement has no option --${name}`);
  return option;
}

// `text`, a decimal number in millimetres with the point or `mark`, as metres: the same digits
// with the mark three places to the left, so that the core reads exactly the number typed. Any
// other text is handed on as it is, for the core to refuse.
export function MillimetresAsMetres(text, mark) {
  const m = /^([+-]?)(\d*)(?:[.,](\d*))?$/.exec(text.trim());
  if (!m || (m[2] === "" && (m[3] ?? "") === "") || (text.includes(",") && mark !== ",")) return text.trim();
  const whole = m[2].padStart(4, "0");
  const digits = whole.slice(0, -3).replace(/^0+(?=\d)/, "") + mark + whole.slice(-3) + (m[3] ?? "");
  return m[1] + digits;
}

// The controls' state (see app.js) as [name, text] pairs in the table's order of options.
export function OptionPairs(table, state) {
  const pairs = [];
  const give = (name, text) => {
    OptionOf(table, name);
    pairs.push([name, text]);
  };
  if (state.sheet !== "none") give("sheet", state.sheet);
  give("bodies", state.bodies);
  give("body", state.tone);
  give("threshold", state.threshold.trim() === "" ? state.method : state.threshold.trim());
  if (state.minPixels.trim() !== "") give("min-pixels", state.minPixels.trim());
  if (state.fillHoles) give("fill-holes", "");
  if (state.sheet === "none") {
    if (state.scale === "pixel") give("pixel-size", MillimetresAsMetres(state.pixelSize, state.mark));
    if (state.scale === "length" && state.scalePoints.length === 2) {
      const [a, b] = state.scalePoints;
      give("scale-points", [a[0], a[1], b[0], b[1]].map(String).join(","));
      give("scale-length", MillimetresAsMetres(state.length, state.mark));
    }
  }
  if (state.given === "mass") give("mass", state.mass.trim());
  if (state.given === "areal") give("areal-density", state.arealDensity.trim());
  if (state.given === "density") {
    give("density", state.density.trim());
    give("thickness", MillimetresAsMetres(state.thickness, state.mark));
  }
  give("axis", state.axis);
  if (state.axis === "oblique") give("angle", state.angle.trim());
  if (state.through) give("through", state.through.map(String).join(","));
  const order = new Map(table.map((o, i) => [o.name, i]));
  return pairs.sort((a, b) => order.get(a[0]) - order.get(b[0]));
}

// A word for a POSIX shell: as it is when it holds nothing the shell reads, else single-quoted.
export function ShellWord(text) {
  if (/^[A-Za-z0-9_@%+=:,./-]+$/.test(text)) return text;
  return `'${text.replaceAll("'", `'\\''`)}'`;
}

// The wirolit-measure command that writes the JSON records of `pairs` for the file `name`.
export function CommandLine(table, pairs, name) {
  const words = ["wirolit-measure", "--format", "json"];
  for (const [optionName, text] of pairs) {
    words.push(OptionOf(table, optionName).option);
    if (text !== "") words.push(text);
  }
  words.push(name.startsWith("-") ? `./${name}` : name);
  return words.map(ShellWord).join(" ");
}
