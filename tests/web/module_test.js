// The web module (build-web/<flavour>/web/wirolit.js) under Node against the native
// wirolit-measure: the same pictures and options give the same records, the same usage errors
// and the same error records, and its option table is the command line's.
//
//   node --no-experimental-fetch tests/web/module_test.js MODULE FLAVOUR NATIVE_BUILD
"use strict";
const assert = require("node:assert/strict");
const { execFileSync, spawnSync } = require("node:child_process");
const fs = require("node:fs");
const os = require("node:os");
const path = require("node:path");
const { after, before, describe, test } = require("node:test");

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
    const rowBytes = 8 * 3;
    const data = Buffer.alloc(54 + rowBytes * 8, 0xff);
    data.write("BM", 0, "latin1");
    data.writeUInt32LE(data.length, 2);
    data.writeUInt32LE(0, 6);
    data.writeUInt32LE(54, 10);
    data.writeUInt32LE(40, 14);
    data.writeInt32LE(8, 18);
    data.writeInt32LE(8, 22);
    data.writeUInt16LE(1, 26);
    data.writeUInt16LE(24, 28);
    data.writeUInt32LE(0, 30);
    data.writeUInt32LE(rowBytes * 8, 34);
    data.fill(0, 38, 54);
    return data;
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
        assert.deepEqual(body.choices, ["dark", "light"]);
    });
});
