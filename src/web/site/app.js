// The page: loads a picture (file picker, camera, drop, paste), turns the controls into the
// measurement's options, has the Web Worker measure it, and shows the view, the summary, the
// table, the downloads and the equivalent command line.
import { ApplyTexts, kDecimalMark, T } from "./language.js";
import { LegendNodes } from "./legend.js";
import { NumberText } from "./numbers.js";
import { CommandLine, OptionOf, OptionPairs } from "./options.js";
import { BodyTable, RecordsOf, SelectRow, SummaryNodes } from "./results.js";
import { PictureView, BodyAt, ThroughOf } from "./view.js";
import { Measurer } from "./measurer.js";

const $ = (id) => document.getElementById(id);

ApplyTexts(document);

// The controls' words for the option table's choices.
const kChoiceTexts = {
  sheet: { auto: "sheetAuto", a4: "A4", letter: "Letter", a3: "A3" },
  bodies: { each: "bodiesEach", largest: "bodiesLargest", one: "bodiesOne" },
  body: { dark: "toneDark", light: "toneLight", auto: "toneAuto" },
  axis: { perpendicular: "axisPerpendicular", vertical: "axisVertical", horizontal: "axisHorizontal", oblique: "axisOblique" },
};
const kDefaults = { sheet: "auto", bodies: "each", body: "auto", axis: "perpendicular" };

function FillSelect(select, entries, chosen) {
  select.replaceChildren(...entries.map(([value, text]) => new Option(text, value, false, value === chosen)));
}

// The option table's choices in the controls, in the order the controls list them.
function BuildControls(table) {
  for (const [name, texts] of Object.entries(kChoiceTexts)) {
    const choices = OptionOf(table, name).choices;
    const entries = Object.keys(texts).filter((c) => choices.includes(c)).map((c) => [c, T(texts[c])]);
    if (name === "sheet") entries.push(["none", T("sheetNone")]);
    // Without the table's automatic sheet, no sheet: a photo's paper is then chosen by hand.
    const chosen = entries.some(([v]) => v === kDefaults[name]) ? kDefaults[name] : entries.at(-1)[0];
    FillSelect(document.querySelector(`[data-option="${name}"]`), entries, chosen);
  }
  FillSelect($("method"), [["auto", T("methodOtsu")], ["auto:triangle", T("methodTriangle")]], "auto");
  FillSelect($("scale"), [["none", T("scaleNone")], ["length", T("scaleLength")], ["pixel", T("scalePixel")]], "none");
  FillSelect($("given"), [["mass", T("givenMass")], ["areal", T("givenAreal")], ["density", T("givenDensity")]], "areal");
  $("areal-density").value = "1";
  const minPixels = OptionOf(table, "min-pixels");
  $("min-pixels").placeholder = String(minPixels.low);
  ShowDependents();
  ToneFollowsSheet();
}

// The body's tone as the command line takes it by default: whatever differs from the paper
// with a sheet, dark bodies without one (where "unlike the paper" has no paper to differ from
// and is not offered), until a tone is chosen by hand.
let toneChosen = false;
function ToneFollowsSheet() {
  const tone = $("body");
  const unlikePaper = tone.querySelector('option[value="auto"]');
  const withSheet = $("sheet").value !== "none";
  if (!unlikePaper) return;
  unlikePaper.disabled = !withSheet;
  if (!toneChosen || (!withSheet && tone.value === "auto")) tone.value = withSheet ? "auto" : "dark";
}

// Fields shown only with a value of another control (data-shown-with="control=value"); the
// scale's fields only without a sheet.
function ShowDependents() {
  for (const element of document.querySelectorAll("[data-shown-with]")) {
    const [id, value] = element.dataset.shownWith.split("=");
    element.hidden = $(id).value !== value;
  }
  $("scale-fields").hidden = $("sheet").value !== "none";
}

// What is loaded and what the user has pointed at.
const picture = { bytes: null, name: "", load: 0, through: null, scalePoints: [], viewPoints: [] };
let requests = 0;
let table = null;
let shown = null;  // the last result: { json, csv, view, records, name, pairs }

function State() {
  return {
    sheet: $("sheet").value,
    bodies: $("bodies").value,
    tone: $("body").value,
    threshold: $("threshold").value,
    method: $("method").value,
    minPixels: $("min-pixels").value,
    fillHoles: $("fill-holes").checked,
    scale: $("scale").value,
    scalePoints: picture.scalePoints,
    length: $("length").value,
    pixelSize: $("pixel-size").value,
    given: $("given").value,
    mass: $("mass").value,
    arealDensity: $("areal-density").value,
    density: $("density").value,
    thickness: $("thickness").value,
    axis: $("axis").value,
    angle: $("angle").value,
    through: $("place-axis").checked ? picture.through : null,
    mark: kDecimalMark,
  };
}

// The page's state for whoever waits on it (the tests): loading, ready, measuring, measured,
// failed, cancelled.
function Announce(text, state) {
  if (state) document.body.dataset.state = state;
  $("status").textContent = text;
  $("announce").textContent = text;
}

const measurer = new Measurer(new URL("measure_worker.js", import.meta.url), {
  ready(info) {
    if (table) return;
    table = JSON.parse(info.options);
    BuildControls(table);
    moduleText = T("flavour", {
      flavour: info.flavour === "threads" ? T("flavourThreads", { cores: info.cores }) : T("flavourSingle"),
    });
    $("flavour").textContent = moduleText;
    document.body.dataset.flavour = info.flavour;
    Announce(T("ready"), "ready");
    if (picture.bytes) Measure();
  },
  progress(fraction) {
    $("progress").value = fraction;
  },
  result(result, request) {
    $("busy").hidden = true;
    ShowMemory(result.memoryBytes);
    Show(result, request);
  },
  failed(error) {
    $("busy").hidden = true;
    Announce(T("workerFailed", { error }), "failed");
  },
});

// The footer's line on the module: its threads and the memory it holds.
let moduleText = "";
function ShowMemory(bytes) {
  document.body.dataset.memoryBytes = String(bytes);
  $("flavour").textContent = `${moduleText} ${T("memory", { mib: NumberText(bytes / 2 ** 20, 3) })}`;
}

function Measure() {
  if (!picture.bytes || !table) return;
  const pairs = OptionPairs(table, State());
  $("usage-error").hidden = true;
  $("progress").removeAttribute("value");
  $("busy").hidden = false;
  Announce(T("measuringName", { name: picture.name }), "measuring");
  measurer.Measure({ bytes: picture.bytes.slice(0), options: pairs, decimalMark: kDecimalMark, name: picture.name },
                   { pairs, name: picture.name, load: picture.load, serial: ++requests,
                     chosenAt: picture.chosenAt });
}

// A file of the HEIF family (HEIC, AVIF) by its file type box.
function IsHeif(bytes) {
  const head = new TextDecoder("latin1").decode(new Uint8Array(bytes, 0, Math.min(12, bytes.byteLength)));
  return head.slice(4, 8) === "ftyp" && /^(heic|heix|hevc|heim|heis|mif1|msf1|avif|avis)$/.test(head.slice(8, 12));
}

function Show(result, request) {
  // Which load of a picture and which request the page shows, for whoever waits on it.
  document.body.dataset.shownLoad = String(request.load);
  document.body.dataset.shownRequest = String(request.serial);
  if (result.usageError !== undefined) {
    $("usage-error").textContent = result.usageError;
    $("usage-error").hidden = false;
    $("result").hidden = true;
    Announce(result.usageError, "failed");
    return;
  }
  const records = RecordsOf(result.json);
  shown = { ...result, records, ...request };
  $("result").hidden = false;
  const failed = records.length > 0 && !records[0].ok ? records[0] : null;
  const error = $("record-error");
  error.hidden = !failed;
  $("table-wrap").replaceChildren();
  $("summary").replaceChildren();
  if (failed) {
    error.textContent = failed.error + (IsHeif(picture.bytes) ? ` ${T("heifHint")}` : "");
    Announce(T("failed", { name: request.name, error: error.textContent }), "failed");
  } else {
    const scaled = request.pairs.some(([n]) => n === "pixel-size" || n === "scale-points") || Boolean(records[0]?.sheet);
    $("summary").append(...SummaryNodes(records[0], scaled));
    $("table-wrap").append(BodyTable(records, scaled, (n) => Select(n)));
    Announce(T("measured", { name: request.name, count: T("bodyCount", { n: records.length }) }), "measured");
    // How long the picture took from being chosen to its table on the screen (bench/compare-web).
    requestAnimationFrame(() => {
      document.body.dataset.shownMs = String(performance.now() - request.chosenAt);
    });
  }
  const figure = $("figure");
  figure.hidden = !result.view;
  if (result.view) {
    view.points = picture.viewPoints;
    view.Show(result.view);
    $("view").setAttribute("aria-label", T("viewLabel", { count: T("bodyCount", { n: result.view.bodies.length }) }));
    $("legend").replaceChildren(LegendNodes(result.view, $("axis").value));
  }
  $("command-text").textContent = CommandLine(table, request.pairs, request.name);
}

function Select(number) {
  const rows = document.getElementById("bodies-table");
  if (rows) SelectRow(rows, number);
  view.selected = number;
  view.Draw();
  Announce(number ? T("selected", { n: number }) : T("noBodyThere"));
}

// A point of the view: a point of the known length, the axis's place, or a body's selection.
function Pointed(x, y) {
  const v = shown?.view;
  if (!v) return;
  const [px, py] = ThroughOf(v, x, y).map((c) => Math.round(c * 1e6) / 1e6);
  if ($("sheet").value === "none" && $("scale").value === "length" && picture.scalePoints.length < 2) {
    picture.scalePoints.push([px, py]);
    picture.viewPoints.push([x, y]);
    view.Draw();
    $("length-points").textContent = T("lengthPoints", {
      points: picture.scalePoints.map(([a, b]) => `(${NumberText(a, 6)}; ${NumberText(b, 6)})`).join(", "),
    });
    Announce(T("pointPlaced", { k: picture.scalePoints.length, point: `(${NumberText(px, 6)}; ${NumberText(py, 6)})` }));
    if (picture.scalePoints.length === 2) Measure();
  } else if ($("place-axis").checked) {
    picture.through = [px, py];
    $("through-text").textContent = T("throughAt", { point: `(${NumberText(px, 6)}; ${NumberText(py, 6)})` });
    Measure();
  } else {
    Select(BodyAt(v, x, y));
  }
}

const view = new PictureView($("view"), Pointed);

async function Load(file, name) {
  picture.chosenAt = performance.now();
  picture.bytes = await file.arrayBuffer();
  picture.name = name || file.name || "picture";
  document.body.dataset.load = String(++picture.load);
  picture.through = null;
  ForgetPoints();
  $("through-text").textContent = "";
  $("picture-name").textContent = picture.name;
  Measure();
}

for (const id of ["picture", "camera"]) {
  $(id).addEventListener("change", (event) => {
    const [file] = event.target.files;
    if (file) Load(file);
    event.target.value = "";
  });
}
// The camera is offered where there is one to hold: a touch screen.
if (!matchMedia("(pointer: coarse)").matches) {
  for (const element of document.querySelectorAll(".camera")) element.hidden = true;
}

function ForgetPoints() {
  picture.scalePoints = [];
  picture.viewPoints = [];
  $("length-points").textContent = "";
}

$("new-points").addEventListener("click", () => {
  ForgetPoints();
  Measure();
});
$("settings").addEventListener("change", (event) => {
  if (event.target.id === "body") toneChosen = true;
  ShowDependents();
  ToneFollowsSheet();
  if (event.target.id === "scale" || event.target.id === "sheet") ForgetPoints();
  if (event.target.id === "place-axis" && !event.target.checked) picture.through = null;
  if (event.target.id !== "place-axis") Measure();
  else if (!event.target.checked) Measure();
});
$("settings").addEventListener("submit", (event) => {
  event.preventDefault();
  Measure();
});
$("cancel").addEventListener("click", () => {
  measurer.Cancel();
  $("busy").hidden = true;
  Announce(T("cancelled"), "cancelled");
});

// A dropped or pasted picture; plain text and addresses are not pictures to load.
document.addEventListener("dragover", (event) => {
  if (!event.dataTransfer.types.includes("Files")) return;
  event.preventDefault();
  document.body.classList.add("dragging");
});
document.addEventListener("dragleave", (event) => {
  if (event.relatedTarget === null) document.body.classList.remove("dragging");
});
document.addEventListener("drop", (event) => {
  document.body.classList.remove("dragging");
  const [file] = event.dataTransfer.files;
  if (!file) return;
  event.preventDefault();
  Load(file);
});
document.addEventListener("paste", (event) => {
  if (event.target instanceof HTMLInputElement && event.target.type === "text") return;
  const file = [...event.clipboardData.files][0];
  if (!file) return;
  event.preventDefault();
  const extension = (file.type.split("/")[1] || "png").replace("jpeg", "jpg").replace(/\+.*/, "");
  Load(file, file.name && file.name !== "image.png" ? file.name : `pasted.${extension}`);
});

function Download(text, type, extension) {
  if (!shown) return;
  const base = shown.name.replace(/\.[^.]*$/, "") || "picture";
  const link = document.createElement("a");
  link.href = URL.createObjectURL(new Blob([text], { type }));
  link.download = `${base}.${extension}`;
  document.body.append(link);
  link.click();
  link.remove();
  setTimeout(() => URL.revokeObjectURL(link.href), 0);
}
$("download-csv").addEventListener("click", () => Download(shown.csv, "text/csv", "csv"));
$("download-json").addEventListener("click", () => Download(shown.json, "application/x-ndjson", "json"));

Announce(T("loadingModule"), "loading");
if ("serviceWorker" in navigator) navigator.serviceWorker.register("sw.js").catch(() => {});
