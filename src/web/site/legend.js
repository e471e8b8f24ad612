// The picture's legend in the page's language: the marks' colours, the bodies' tints and
// numbers, the axis, and the scale bar's length.
import { T } from "./language.js";
import { kMarkColours, ScaleBarMetres, ScaleBarText } from "./view.js";

function Item(list, colour, text) {
  const item = document.createElement("li");
  const swatch = document.createElement("span");
  swatch.className = "swatch";
  swatch.style.backgroundColor = colour;
  item.append(swatch, document.createTextNode(text));
  list.append(item);
}

export function LegendNodes(view, axisKind) {
  const list = document.createElement("ul");
  list.className = "legend";
  list.setAttribute("aria-label", T("legendHeading"));
  Item(list, kMarkColours.centroid, T("legendCentroid"));
  Item(list, kMarkColours.least, T("legendLeast"));
  Item(list, kMarkColours.largest, T("legendLargest"));
  const kinds = { perpendicular: "axisPerpendicular", vertical: "axisVertical", horizontal: "axisHorizontal", oblique: "axisOblique" };
  Item(list, kMarkColours.axis, T("legendAxis", { kind: T(kinds[axisKind]).toLowerCase() }));
  for (const body of view.bodies) Item(list, `rgb(${body.colour.join(", ")})`, `${T("colBody")} ${body.number}`);
  if (view.pixelsPerM) {
    const item = document.createElement("li");
    const bar = document.createElement("span");
    bar.className = "bar";
    item.append(bar, document.createTextNode(ScaleBarText(ScaleBarMetres(view))));
    list.append(item);
  }
  return list;
}
