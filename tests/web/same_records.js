// The records of the web against wirolit-measure's: the same text, or where a double differs,
// the same fields, integers and texts, each double within 1e-12 of its own size (a tensor's
// component within 1e-12 of the whole tensor's, a principal axis's angle within as much more as
// the principal moments are close). Shared by the module's tests and the page's.
"use strict";
const assert = require("node:assert/strict");

// The fields that are whole numbers, as dotted paths (the CSV's column names); every other
// number is a double, which may differ in its last bit where the web's long double (IEEE
// quadruple) rounds once and the x87's twice.
const kIntegerFields = new Set([
    "width", "height", "orientation", "threshold", "threshold_radius_px", "body", "bbox_px.x",
    "bbox_px.y", "bbox_px.width", "bbox_px.height", "pixels", "first_row", "last_row",
    "sheet.markers_found", "sheet.paper_tone.level",
]);
const kRelative = 1e-12;

// A CSV line's cells, quoted cells unquoted.
function CsvCells(line) {
    const cells = [];
    let cell = "", quoted = false;
    for (let i = 0; i < line.length; ++i) {
        const c = line[i];
        if (quoted) {
            if (c === '"' && line[i + 1] === '"') cell += c, ++i;
            else if (c === '"') quoted = false;
            else cell += c;
        } else if (c === '"') quoted = true;
        else if (c === ",") cells.push(cell), cell = "";
        else cell += c;
    }
    cells.push(cell);
    return cells;
}

// A JSON record as (dotted path, value) pairs in its order.
function Flatten(value, prefix, out) {
    if (value !== null && typeof value === "object") {
        for (const [key, item] of Object.entries(value))
            Flatten(item, prefix === "" ? key : `${prefix}.${key}`, out);
    } else {
        out.push([prefix, value]);
    }
    return out;
}

// How far the web's value of `field` may lie from the native one, of the native `record` (its
// numbers by dotted path). A tensor's component is a rounding of the tensor, so its error is
// relative to the whole tensor: the product of inertia of a body that is nearly round is a
// difference of sums many times its size. A principal axis's angle is as ill-conditioned as
// the two principal moments are close.
function Tolerance(field, value, record) {
    if (kIntegerFields.has(field)) return 0;
    let scale = Math.abs(value);
    if (field.startsWith("inertia_centroid_kgm2.")) {
        scale = Math.abs(record.get("inertia_centroid_kgm2.polar"));
    } else if (field.startsWith("tensor_kgm2.")) {
        for (const [name, entry] of record)
            if (name.startsWith("tensor_kgm2.")) scale = Math.max(scale, Math.abs(entry));
    } else if (/^principal_axes\.\d\.angle_deg$/.test(field)) {
        const gap = Math.abs(record.get("principal_axes.1.moment_kgm2") -
                             record.get("principal_axes.0.moment_kgm2"));
        if (gap > 0) {
            scale = Math.max(scale, (180 / Math.PI) *
                                        Math.abs(record.get("inertia_centroid_kgm2.polar")) / gap);
        }
    }
    return kRelative * scale;
}

function AssertSameValue(field, web, native, record, where) {
    if (web === native) return;
    const numbers = typeof web === "number" && typeof native === "number";
    assert.ok(numbers && Math.abs(web - native) <= Tolerance(field, native, record),
              `${where} ${field}: web ${web}, native ${native}`);
}

// The numbers of a JSON line as they are written, and the line with each of them as "#".
function NumberTexts(line) {
    const numbers = [];
    const skeleton = line.replace(/"(?:[^"\\]|\\.)*"|-?\d+(?:\.\d+)?(?:[eE][+-]?\d+)?/g,
                                  (token) => (token[0] === '"' ? token : (numbers.push(token), "#")));
    return { numbers, skeleton };
}

// Two texts of a number: the same text when they are the same double, since both sides write
// the shortest text that reads back.
function AssertSameText(web, native, where) {
    if (Number(web) === Number(native)) assert.equal(web, native, `${where}: the number's text`);
}

function AssertSameJson(webText, nativeText, where) {
    const web = webText.split("\n"), native = nativeText.split("\n");
    assert.equal(web.length, native.length, `${where}: the number of records`);
    web.forEach((line, i) => {
        if (line === native[i]) return;
        const w = NumberTexts(line), n = NumberTexts(native[i]);
        assert.equal(w.skeleton, n.skeleton, `${where} record ${i}`);
        w.numbers.forEach((text, k) => AssertSameText(text, n.numbers[k], `${where} record ${i}`));
        const fields = Flatten(JSON.parse(line), "", []);
        const record = new Map(Flatten(JSON.parse(native[i]), "", []));
        for (const [field, value] of fields)
            AssertSameValue(field, value, record.get(field), record, `${where} record ${i}`);
    });
}

function AssertSameCsv(webText, nativeText, where) {
    const web = webText.split("\n"), native = nativeText.split("\n");
    assert.equal(web.length, native.length, `${where}: the number of lines`);
    assert.equal(web[0], native[0], `${where}: the header`);
    const columns = CsvCells(native[0]);
    const valueOf = (cell) => (cell === "" || Number.isNaN(Number(cell)) ? cell : Number(cell));
    for (let i = 1; i < web.length; ++i) {
        if (web[i] === native[i]) continue;
        const wt = CsvCells(web[i]), nt = CsvCells(native[i]);
        assert.equal(wt.length, nt.length, `${where} line ${i}: the cells`);
        wt.forEach((text, k) => AssertSameText(text, nt[k], `${where} line ${i} ${columns[k]}`));
        const w = wt.map(valueOf), n = nt.map(valueOf);
        const record = new Map(columns.map((column, k) => [column, n[k]]));
        w.forEach((value, k) =>
                      AssertSameValue(columns[k], value, n[k], record, `${where} line ${i}`));
    }
}

module.exports = { AssertSameCsv, AssertSameJson };
