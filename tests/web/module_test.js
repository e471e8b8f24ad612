// The web module (build-web/<flavour>/web/wirolit.js) under Node against the native
// wirolit-measure: the same pictures and options give the same records, the same usage errors
// and the same error records, JPEGs of every kind decode to the same pixels, and its option table
// is the command line's. The view that measureView gives with the same records agrees with them,
// and is the same in the other flavour when that is built; a 100-megapixel picture is measured,
// and one past the pictures' limit refused with the limit named.
//
//   node --no-experimental-fetch tests/web/module_test.js MODULE FLAVOUR NATIVE_BUILD
"use strict";
const assert = require("node:assert/strict");
const { execFileSync, spawnSync } = require("node:child_process");
const zlib = require("node:zlib");
const fs = require("node:fs");
const os = require("node:os");
const path = require("node:path");
const { after, before, describe, test } = require("node:test");

const { Bmp24 } = require("./bmp_files.js");
const { AssertSameCsv, AssertSameJson } = require("./same_records.js");

const [modulePath, flavour, nativeBuild] = process.argv.slice(2);
const measureProgram = path.join(nativeBuild, "wirolit-measure");
const makeSamples = path.join(nativeBuild, "samples", "wirolit_make_samples");

// The measurement's options that the command line lists beside its own.
const kCommandLineOwn = new Set([
    "format", "digits", "output", "annotate", "files-from", "jobs", "quiet", "version", "help",
    "print-sheet",
]);

// An 8 x 8 white 24-bit BMP: a picture with no body.
function BlankBmp() {
    return Bmp24(8, 8, Buffer.alloc(8 * 3 * 8, 0xff));
}

// A PNG of `width` x `height` 8-bit RGB pixels whose rows `row(y, bytes)` fills (white before),
// or with `data` false its header alone.
function Png(width, height, row, data = true) {
    const crcTable = Array.from({ length: 256 }, (_, n) => {
        let c = n;
        for (let k = 0; k < 8; ++k) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
        return c >>> 0;
    });
    const crc = (bytes) => {
        let c = 0xffffffff;
        for (const b of bytes) c = crcTable[(c ^ b) & 0xff] ^ (c >>> 8);
        return (c ^ 0xffffffff) >>> 0;
    };
    const chunk = (type, body) => {
        const typed = Buffer.concat([Buffer.from(type, "latin1"), body]);
        const out = Buffer.alloc(12 + body.length);
        out.writeUInt32BE(body.length, 0);
        typed.copy(out, 4);
        out.writeUInt32BE(crc(typed), 8 + body.length);
        return out;
    };
    const header = Buffer.alloc(13);
    header.writeUInt32BE(width, 0);
    header.writeUInt32BE(height, 4);
    header[8] = 8;
    header[9] = 2;
    const parts = [Buffer.from([137, 80, 78, 71, 13, 10, 26, 10]), chunk("IHDR", header)];
    if (data) {
        const stride = 1 + 3 * width;
        const raw = Buffer.alloc(stride * height, 255);
        for (let y = 0; y < height; ++y) {
            raw[y * stride] = 0;
            row(y, raw.subarray(y * stride + 1, (y + 1) * stride));
        }
        parts.push(chunk("IDAT", zlib.deflateSync(raw, { level: 1 })));
    }
    parts.push(chunk("IEND", Buffer.alloc(0)));
    return Buffer.concat(parts);
}

// The native program's output; its decimal mark is the point. Its records are the same on any
// number of cores, as the module's are.
function RunNative(args) {
    const env = { ...process.env, LC_ALL: "C.UTF-8", LANG: "C.UTF-8" };
    return spawnSync(measureProgram, args, { env, encoding: "utf8", maxBuffer: 1 << 28 });
}

function ArgvOf(pairs) {
    return pairs.flatMap(([name, text]) => (text === "" ? [`--${name}`] : [`--${name}`, text]));
}

let wirolit;
let samples;

before(async () => {
    for (const program of [measureProgram, makeSamples]) {
        assert.ok(fs.existsSync(program),
                  `${program} is missing: build the native build first (WIROLIT_NATIVE_BUILD)`);
    }
    samples = fs.mkdtempSync(path.join(os.tmpdir(), "wirolit-web-"));
    execFileSync(makeSamples, [samples]);
    fs.writeFileSync(path.join(samples, "blank.bmp"), BlankBmp());
    fs.writeFileSync(path.join(samples, "not-a-picture.png"), "these are no pixels\n");
    wirolit = await require(path.resolve(modulePath))();
});

after(() => {
    // The threaded flavour's workers would keep Node running.
    if (wirolit && wirolit.PThread) wirolit.PThread.terminateAllThreads();
    if (samples) fs.rmSync(samples, { recursive: true, force: true });
});

function MeasureWeb(file, pairs, format, decimalMark = ".") {
    const bytes = new Uint8Array(fs.readFileSync(file));
    const started = process.hrtime.bigint();
    const result = wirolit.measure(bytes, pairs, decimalMark, format, file);
    const ms = Number(process.hrtime.bigint() - started) / 1e6;
    return { result, ms };
}

describe(`the ${flavour} module measures as wirolit-measure does`, () => {
    const cases = [
        ["disc.bmp", []],
        ["coins.jpg", [["body", "light"], ["threshold", "auto"], ["bodies", "each"],
                       ["pixel-size", "0.00025"]]],
        ["bracket.jpg", [["bodies", "each"], ["axis", "oblique"], ["angle", "30"]]],
        ["plate_with_hole.bmp", [["fill-holes", ""], ["mass", "0.5"], ["axis", "vertical"]]],
        ["sheet-photo.jpg", [["sheet", "a4"], ["bodies", "each"]]],
        ["not-a-picture.png", []],
        ["blank.bmp", [["bodies", "each"]]],
    ];
    for (const [name, pairs] of cases) {
        for (const format of ["json", "csv"]) {
            test(`${name} ${ArgvOf(pairs).join(" ")} --format ${format}`, (t) => {
                const file = path.join(samples, name);
                const native = RunNative(["--format", format, ...ArgvOf(pairs), file]);
                assert.ok(native.status === 0 || native.status === 1, native.stderr);
                const { result, ms } = MeasureWeb(file, pairs, format);
                assert.equal(result.usageError, undefined);
                (format === "json" ? AssertSameJson : AssertSameCsv)(result.records, native.stdout,
                                                                    name);
                t.diagnostic(`${ms.toFixed(1)} ms in the module`);
            });
        }
    }

    test("a picture that fails is its one error record, as the command line writes it", () => {
        for (const name of ["not-a-picture.png", "blank.bmp"]) {
            const file = path.join(samples, name);
            const { result } = MeasureWeb(file, [], "json");
            const record = JSON.parse(result.records);
            assert.equal(record.ok, false);
            assert.equal(result.records, RunNative(["--format", "json", file]).stdout);
        }
    });

    test("the page's decimal mark reads the options' numbers", () => {
        const file = path.join(samples, "coins.jpg");
        const { result } = MeasureWeb(file, { "pixel-size": "0,00025", bodies: "each" }, "json", ",");
        const native = RunNative(["--format", "json", "--pixel-size", "0.00025", "--bodies",
                                  "each", file]);
        AssertSameJson(result.records, native.stdout, "coins.jpg");
    });

    test("a usage error is its own result, in the command line's words", () => {
        const file = path.join(samples, "disc.bmp");
        for (const pairs of [[["mass", "-1"]], [["body", "grey"]],
                             [["mass", "2"], ["areal-density", "3"]], [["bodies", "each"], ["max-bodies", "0"]]]) {
            const native = RunNative(["--format", "json", ...ArgvOf(pairs), file]);
            assert.equal(native.status, 2, native.stderr);
            const message = native.stderr.split("\n")[0].replace(/^wirolit-measure: /, "");
            for (const format of ["json", "csv"]) {
                const { result } = MeasureWeb(file, pairs, format);
                assert.deepEqual(result, { usageError: message });
            }
        }
        assert.deepEqual(MeasureWeb(file, {}, "text").result,
                         { usageError: "--format: 'text' is none of json, csv" });
    });
});

// The web's libjpeg-turbo runs C code where the native one runs SIMD code; the float inverse DCT's
// output stage is patched to the SSE2 code's (cmake/web-patches), so that each JPEG decodes to
// the same pixels, which the records show: the thresholds found from the histogram, the bodies'
// pixels and boxes. A rendered photo of odd size (blocks cut at both edges) through cjpeg in
// each sampling and coding, and the 24-megapixel picture of bench/compare when it is there.
describe(`the ${flavour} module decodes JPEGs to the native program's pixels`, () => {
    const photoSettings = [
        ["420-q50", ["-quality", "50", "-sample", "2x2"]],
        ["422-q90", ["-quality", "90", "-sample", "2x1"]],
        ["440-q95", ["-quality", "95", "-sample", "1x2"]],
        ["444-q100", ["-quality", "100", "-sample", "1x1"]],
        ["gray-q75", ["-quality", "75", "-grayscale"]],
        ["progressive-q85", ["-quality", "85", "-progressive"]],
        ["progressive-444-q60", ["-quality", "60", "-progressive", "-sample", "1x1"]],
        ["restarts-q80", ["-quality", "80", "-restart", "3"]],
        ["arithmetic-q70", ["-quality", "70", "-arithmetic"]],
    ];
    const benchPicture = "/tmp/wirolit-bench-pictures/body-6000x4000.jpg";
    const optionSets = [[], [["threshold", "auto"], ["bodies", "each"]],
                        [["body", "light"], ["threshold", "auto"], ["bodies", "each"]]];

    before(() => {
        const photo = path.join(samples, "photo.jpg");
        execFileSync(path.join(nativeBuild, "samples", "wirolit_sheet_photo"),
                     [photo, "width=1203", "height=901"]);
        const ppm = path.join(samples, "photo.ppm");
        fs.writeFileSync(ppm, execFileSync("djpeg", [photo], { maxBuffer: 1 << 26 }));
        for (const [name, settings] of photoSettings) {
            execFileSync("cjpeg", [...settings, "-outfile", path.join(samples, `photo-${name}.jpg`),
                                   ppm]);
        }
    });

    const files = [
        ...photoSettings.map(([name]) => [`photo-${name}.jpg`,
                                          () => path.join(samples, `photo-${name}.jpg`)]),
        [path.basename(benchPicture), () => benchPicture],
    ];
    for (const [name, fileOf] of files) {
        test(name, (t) => {
            const file = fileOf();
            if (!fs.existsSync(file)) {
                t.skip(`${file} is not there: bench/compare makes it`);
                return;
            }
            for (const pairs of optionSets) {
                const native = RunNative(["--format", "json", ...ArgvOf(pairs), file]);
                assert.equal(native.status, 0, native.stderr);
                const { result } = MeasureWeb(file, pairs, "json");
                AssertSameJson(result.records, native.stdout, `${name} ${ArgvOf(pairs).join(" ")}`);
            }
        });
    }
});

describe(`the ${flavour} module's option table`, () => {
    test("is the measurement's options of wirolit-measure --help, with their help", () => {
        const help = RunNative(["--help"]).stdout;
        const listed = new Map();
        for (const line of help.split("\n")) {
            const m = /^\s+(?:-\w,)?--([\w-]+)(?: (\S+))?\s{2,}(.*)$/.exec(line);
            if (m && !kCommandLineOwn.has(m[1])) listed.set(m[1], { valueName: m[2] ?? "", help: m[3] });
        }
        const table = JSON.parse(wirolit.options());
        assert.deepEqual(table.map((o) => o.name), [...listed.keys()]);
        for (const option of table) {
            const expected = listed.get(option.name);
            assert.equal(option.option, `--${option.name}`);
            assert.equal(option.value_name, expected.valueName, option.name);
            assert.equal(option.help, expected.help, option.name);
            assert.ok(["flag", "integer", "number", "choice", "text"].includes(option.value));
            assert.equal(option.value === "flag", option.value_name === "", option.name);
            assert.equal(option.value === "choice", option.choices.length > 0, option.name);
        }
        const body = table.find((o) => o.name === "body");
        assert.deepEqual(body.choices, ["dark", "light", "auto"]);
    });
});

// The other flavour's module beside this one, when it is built.
const otherFlavour = flavour === "single" ? "threads" : "single";
const otherModule = path.resolve(path.dirname(modulePath), "..", "..", otherFlavour, "web",
                                 "wirolit.js");

function MeasureView(module, file, pairs, progress) {
    const bytes = new Uint8Array(fs.readFileSync(file));
    return module.measureView(bytes, pairs, ".", file, progress);
}

// The point --through names for view point `p`.
function Through(view, p) {
    const [a, b, c, d, e, f] = view.toThrough;
    return [a * p[0] + b * p[1] + c, d * p[0] + e * p[1] + f];
}

function AssertNear(got, expected, within, where) {
    assert.ok(Math.hypot(got[0] - expected[0], got[1] - expected[1]) <= within,
              `${where}: ${got} against ${expected} (within ${within})`);
}

// The view against the records it came with.
function AssertViewOfRecords(view, jsonText, where) {
    const records = jsonText.trim().split("\n").map((line) => JSON.parse(line));
    const onSheet = records[0].sheet !== undefined;
    assert.equal(view.kind, onSheet ? "sheet" : "picture", where);
    const { width, height } = view;
    assert.ok(width > 0 && height > 0 && Math.max(width, height) <= 2048, where);
    assert.ok(view.pixels instanceof Uint8Array && view.pixels.length === width * height * 4);
    for (let i = 3; i < view.pixels.length; i += 4) assert.equal(view.pixels[i], 255, where);
    assert.ok(view.hit instanceof Int32Array && view.hit.length === width * height);
    assert.equal(view.bodies.length, records.length, where);
    const pixelsOf = new Array(view.bodies.length + 1).fill(0);
    for (const h of view.hit) {
        assert.ok(h >= 0 && h <= view.bodies.length, `${where}: hit ${h}`);
        ++pixelsOf[h];
    }
    // Half a view pixel in --through's units.
    const half = Math.hypot(view.toThrough[0], view.toThrough[3]) / 2;
    view.bodies.forEach((body, k) => {
        const record = records[k];
        const at = `${where} body ${k + 1}`;
        assert.equal(body.number, record.body ?? 0, at);
        assert.ok(pixelsOf[k + 1] > 0, `${at}: no pixel shows it`);
        assert.equal(body.colour.length, 3, at);
        for (const c of body.colour) assert.ok(Number.isInteger(c) && c >= 0 && c <= 255, at);
        assert.deepEqual(body.principalDeg, record.principal_axes.map((a) => a.angle_deg), at);
        assert.equal(body.axis.kind, record.axis.kind, at);
        AssertNear(Through(view, body.centroid), onSheet ? record.centroid_m : record.centroid_px,
                   half, `${at} centroid`);
        AssertNear(Through(view, body.axis.through),
                   onSheet ? record.axis.through_m : record.axis.through_px, half, `${at} axis`);
        const [x, y, w, h] = body.box;
        assert.ok(w > 0 && h > 0 && body.centroid[0] > x && body.centroid[0] < x + w &&
                  body.centroid[1] > y && body.centroid[1] < y + h, `${at}: box ${body.box}`);
        assert.ok(body.reach > 0, at);
    });
    if (onSheet) {
        assert.ok(Math.abs(view.pixelsPerM * view.toThrough[0] - 1) < 1e-12, where);
    } else if (records[0].pixel_size_m === 1 && !records[0].threshold_radius_px) {
        assert.equal(view.pixelsPerM, null, where);
    }
}

describe(`the ${flavour} module's view`, () => {
    const cases = [
        ["disc.bmp", []],
        ["coins.jpg", [["body", "light"], ["threshold", "auto"], ["bodies", "each"],
                       ["pixel-size", "0.00025"]]],
        ["bracket.jpg", [["bodies", "each"], ["axis", "oblique"], ["angle", "30"],
                         ["through", "100,120"]]],
        ["sheet-photo.jpg", [["sheet", "a4"], ["bodies", "each"], ["axis", "vertical"]]],
        ["sheet-photo.jpg", [["sheet", "auto"], ["bodies", "each"]]],
        ["plate_with_hole.jpg", [["sheet", "auto"]]],
    ];
    for (const [name, pairs] of cases) {
        test(`${name} ${ArgvOf(pairs).join(" ")}: both reports and the view in one measurement`,
             (t) => {
                 const file = path.join(samples, name);
                 const started = process.hrtime.bigint();
                 const result = MeasureView(wirolit, file, pairs);
                 const ms = Number(process.hrtime.bigint() - started) / 1e6;
                 for (const format of ["json", "csv"]) {
                     const { result: alone } = MeasureWeb(file, pairs, format);
                     assert.equal(result[format], alone.records, format);
                 }
                 AssertViewOfRecords(result.view, result.json, name);
                 t.diagnostic(`${ms.toFixed(1)} ms in the module`);
             });
    }

    test("--sheet auto measures as the paper it finds, and as without --sheet without one", () => {
        for (const [name, auto, given] of [
                 ["sheet-photo.jpg", [["sheet", "auto"], ["bodies", "each"]],
                  [["sheet", "a4"], ["bodies", "each"]]],
                 ["coins.jpg", [["sheet", "auto"], ["body", "light"]], [["body", "light"]]]]) {
            const file = path.join(samples, name);
            const native = RunNative(["--format", "json", ...ArgvOf(given), file]);
            AssertSameJson(MeasureView(wirolit, file, auto).json, native.stdout, name);
        }
    });

    test("a picture that fails has its error record and no view; a usage error is its own", () => {
        const failed = MeasureView(wirolit, path.join(samples, "not-a-picture.png"), []);
        assert.equal(failed.view, null);
        assert.equal(JSON.parse(failed.json).ok, false);
        assert.deepEqual(MeasureView(wirolit, path.join(samples, "disc.bmp"), [["sheet", "b5"]]),
                         { usageError: "--sheet: 'b5' is none of a4, letter, a3, auto" });
    });

    test("progress is told the fraction decoded, up to 1", () => {
        for (const name of ["coins.jpg", "disc.bmp"]) {
            const told = [];
            MeasureView(wirolit, path.join(samples, name), [], (f) => told.push(f));
            assert.ok(told.length > 0, name);
            told.forEach((f, i) => assert.ok(f >= (i > 0 ? told[i - 1] : 0) && f <= 1, name));
            assert.equal(told[told.length - 1], 1, name);
        }
        // A JPEG decoded in rows tells more than its start and end.
        const rows = [];
        MeasureView(wirolit, path.join(samples, "coins.jpg"), [], (f) => rows.push(f));
        assert.ok(new Set(rows).size > 10, `${rows}`);
    });

    test(`is the same in the ${otherFlavour} flavour`, async (t) => {
        if (!fs.existsSync(otherModule)) {
            t.skip(`${otherModule} is not built`);
            return;
        }
        const other = await require(otherModule)();
        try {
            for (const [name, pairs] of [["coins.jpg", [["body", "light"], ["threshold", "auto"],
                                                        ["bodies", "each"]]],
                                         ["sheet-photo.jpg", [["sheet", "a4"], ["bodies", "each"]]]]) {
                const file = path.join(samples, name);
                const mine = MeasureView(wirolit, file, pairs).view;
                const theirs = MeasureView(other, file, pairs).view;
                for (const field of ["kind", "width", "height", "pixelsPerM", "toThrough", "bodies",
                                     "outline", "penWidth"])
                    assert.deepEqual(mine[field], theirs[field], `${name} ${field}`);
                assert.ok(Buffer.from(mine.pixels).equals(Buffer.from(theirs.pixels)), name);
                assert.ok(Buffer.from(mine.hit.buffer).equals(Buffer.from(theirs.hit.buffer)), name);
            }
        } finally {
            if (other.PThread) other.PThread.terminateAllThreads();
        }
    });
});

describe(`the ${flavour} module's memory`, () => {
    const memory = () => wirolit.HEAP8.buffer.byteLength / 2 ** 20;

    test("a 100-megapixel picture is measured", (t) => {
        const side = 10000, radius = side / 3;
        const file = path.join(samples, "large.png");
        fs.writeFileSync(file, Png(side, side, (y, row) => {
            const dy = y + 0.5 - side / 2;
            if (Math.abs(dy) >= radius) return;
            const half = Math.sqrt(radius * radius - dy * dy);
            row.fill(0, 3 * Math.ceil(side / 2 - half - 0.5), 3 * Math.ceil(side / 2 + half - 0.5));
        }));
        const result = MeasureView(wirolit, file, []);
        fs.rmSync(file);
        const record = JSON.parse(result.json);
        assert.ok(record.ok, record.error);
        assert.equal(record.width, side);
        assert.ok(Math.abs(record.pixels / (Math.PI * radius * radius) - 1) < 1e-3);
        assert.deepEqual([result.view.width, result.view.height], [2048, 2048]);
        t.diagnostic(`WebAssembly memory after it: ${memory()} MiB`);
    });

    test("a picture past the pictures' limit is refused with the limits named", () => {
        const file = path.join(samples, "too-large.png");
        fs.writeFileSync(file, Png(20000, 20000, null, false));
        const result = MeasureView(wirolit, file, []);
        fs.rmSync(file);
        const record = JSON.parse(result.json);
        assert.equal(record.ok, false);
        assert.match(record.error, /^Out of memory: the page measures pictures of up to 2\^28 pixels \(268435456\) in at most 4096 MiB of WebAssembly memory\.$/);
        assert.equal(result.view, null);
    });
});
