// The results: the picture's summary (the sheet found, the threshold), the table of the bodies'
// mass properties in units a person reads, and a record's error in place of the table.
import { T } from "./language.js";
import { NumberNodes, NumberText } from "./numbers.js";

// The records of JSON Lines text.
export function RecordsOf(json) {
  return json.split("\n").filter((line) => line !== "").map((line) => JSON.parse(line));
}

// How the table writes lengths and masses: millimetres when the picture has a scale, pixels
// otherwise (the core then counts a pixel as a metre).
function UnitsOf(records, scaled) {
  const mass = Math.max(...records.map((r) => Math.abs(r.mass_kg)));
  const grams = scaled && mass < 1;
  return {
    scaled,
    length: scaled ? "mm" : "px",
    toLength: scaled ? 1e3 : 1,
    area: scaled ? "mm²" : "px²",
    toArea: scaled ? 1e6 : 1,
    mass: grams ? "g" : "kg",
    toMass: grams ? 1e3 : 1,
    moment: scaled ? "kg·m²" : "kg·px²",
  };
}

function Cell(row, tag, nodes, attributes = {}) {
  const cell = document.createElement(tag);
  for (const [name, value] of Object.entries(attributes)) cell.setAttribute(name, value);
  cell.append(...nodes);
  row.append(cell);
  return cell;
}

const Text = (text) => [document.createTextNode(text)];
const Pair = (a, b) => [...Text("("), ...NumberNodes(a), ...Text("; "), ...NumberNodes(b), ...Text(")")];

// The summary above the table: the sheet and the threshold, or that there is no scale.
export function SummaryNodes(record, scaled) {
  const lines = [];
  const line = (text) => {
    const p = document.createElement("p");
    p.textContent = text;
    lines.push(p);
  };
  if (record.sheet) {
    const s = record.sheet;
    line(T("sheetSummary", {
      paper: s.paper.length === 2 ? s.paper.toUpperCase() : s.paper[0].toUpperCase() + s.paper.slice(1),
      markers: s.markers_found,
      rms: NumberText(s.rms_px, 3),
      min: NumberText(s.pixel_size_m.min * 1e3, 4),
      max: NumberText(s.pixel_size_m.max * 1e3, 4),
    }));
  }
  const methods = { fixed: "methodFixed", otsu: "methodAuto", triangle: "methodAutoTriangle", local: "methodLocal" };
  if (record.threshold !== undefined) {
    line(T("thresholdSummary", {
      threshold: record.threshold,
      method: T(methods[record.threshold_method] ?? "methodFixed"),
      width: record.width,
      height: record.height,
    }));
  }
  if (!scaled) line(T("noScale"));
  return lines;
}

// The table of the bodies, a row each (focusable, so that a body is selected from the keyboard);
// `onSelect(bodyNumber)` is called when a row is chosen.
export function BodyTable(records, scaled, onSelect) {
  const u = UnitsOf(records, scaled);
  const table = document.createElement("table");
  table.id = "bodies-table";
  const caption = document.createElement("caption");
  caption.textContent = T("tableCaption");
  table.append(caption);
  const head = table.createTHead();
  const top = head.insertRow();
  const sub = head.insertRow();
  const spanned = (key, unit) => Cell(top, "th", Text(unit ? `${T(key)} (${unit})` : T(key)), { rowspan: "2", scope: "col" });
  spanned("colBody");
  spanned("colArea", u.area);
  spanned("colMass", u.mass);
  spanned("colCentroid", u.length);
  Cell(top, "th", Text(`${T("groupCentroid")} (${u.moment})`), { colspan: "4", scope: "colgroup" });
  for (const key of ["colXx", "colYy", "colXy", "colPolar"]) Cell(sub, "th", Text(T(key)), { scope: "col" });
  spanned("colPrincipal", u.moment);
  spanned("colAngle", "°");
  spanned("colAxis", u.moment);
  const body = table.createTBody();
  for (const r of records) {
    const number = r.body ?? 1;
    const row = body.insertRow();
    row.tabIndex = 0;
    row.dataset.body = String(number);
    Cell(row, "th", Text(String(number)), { scope: "row" });
    Cell(row, "td", NumberNodes(r.area_m2 * u.toArea));
    Cell(row, "td", NumberNodes(r.mass_kg * u.toMass));
    const centroid = scaled ? r.centroid_m : r.centroid_px;
    Cell(row, "td", Pair(centroid[0] * u.toLength, centroid[1] * u.toLength));
    const c = r.inertia_centroid_kgm2;
    for (const value of [c.xx, c.yy, c.xy, c.polar]) Cell(row, "td", NumberNodes(value));
    const [least, largest] = r.principal_axes;
    Cell(row, "td", [...NumberNodes(least.moment_kgm2), ...Text(" / "), ...NumberNodes(largest.moment_kgm2)]);
    Cell(row, "td", NumberNodes(least.angle_deg, 4));
    Cell(row, "td", NumberNodes(r.axis.moment_kgm2));
    row.addEventListener("click", () => onSelect(number));
    row.addEventListener("keydown", (event) => {
      if (event.key === "Enter" || event.key === " ") {
        event.preventDefault();
        onSelect(number);
      }
    });
  }
  return table;
}

// Marks the row of body `number` as the selected one.
export function SelectRow(table, number) {
  for (const row of table.tBodies[0].rows) {
    const chosen = row.dataset.body === String(number);
    row.classList.toggle("selected", chosen);
    if (chosen) row.setAttribute("aria-current", "true");
    else row.removeAttribute("aria-current");
  }
}
