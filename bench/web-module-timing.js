// The web module's measurement of a picture against the native wirolit-measure's, under Node:
// the 24-megapixel JPEG of bench/compare and the 12-megapixel sheet photo of
// samples/wirolit_sheet_photo, each with its explicit options and with --sheet auto (the page's
// default), JSON records. The single flavour is held to `taskset -c 0 wirolit-measure` (one
// core), the threaded one to plain `wirolit-measure` (every core), each a fresh process with
// its output thrown away, at most 2.0 times as long.
//
// Each case has a fresh module (its loading not timed): a first call, whose WebAssembly memory
// afterwards is the case's peak, then ROUNDS rounds of the module's measureView call (what the
// page calls for a picture: the bytes copied in, the measurement, both reports and the view),
// its measure call (the JSON records alone, as the native command writes them) and the native
// command, in turns, judged on the medians: measureView against the target, measure beside it.
//
//   node --no-experimental-fetch bench/web-module-timing.js NATIVE_BUILD JPEG SHEET_PHOTO \
//       [FLAVOUR_BUILD...]
// FLAVOUR_BUILD defaults to build-web/single and build-web/threads; ROUNDS (environment) to 5.
"use strict";
const { spawnSync } = require("node:child_process");
const fs = require("node:fs");
const os = require("node:os");
const path = require("node:path");

const [nativeBuild, jpeg, sheetPhoto, ...given] = process.argv.slice(2);
if (!sheetPhoto) {
    console.error("usage: web-module-timing.js NATIVE_BUILD JPEG SHEET_PHOTO [FLAVOUR_BUILD...]");
    process.exit(2);
}
const flavourBuilds = given.length ? given : ["build-web/single", "build-web/threads"];
const rounds = Number(process.env.ROUNDS || 5);
const measureProgram = path.join(nativeBuild, "wirolit-measure");
const kTarget = 2.0;

const cases = [
    ["24 MP JPEG", jpeg, []],
    ["24 MP JPEG, --sheet auto", jpeg, [["sheet", "auto"]]],
    ["12 MP sheet photo, --sheet a4", sheetPhoto, [["sheet", "a4"]]],
    ["12 MP sheet photo, --sheet auto", sheetPhoto, [["sheet", "auto"]]],
];

function Seconds(work) {
    const started = process.hrtime.bigint();
    const result = work();
    return [Number(process.hrtime.bigint() - started) / 1e9, result];
}

function Native(file, pairs, pinned) {
    const args = ["-q", "--format=json"];
    for (const [name, value] of pairs) args.push(`--${name}`, value);
    args.push(file);
    const command = pinned ? ["taskset", ["-c", "0", measureProgram, ...args]]
                           : [measureProgram, args];
    const [seconds, done] = Seconds(() => spawnSync(...command, { stdio: ["ignore", "pipe", "pipe"] }));
    if (done.status !== 0) throw new Error(`${command[0]} failed: ${done.stderr}`);
    return [seconds, done.stdout.toString()];
}

function Web(module, bytes, file, pairs) {
    const [seconds, result] = Seconds(() => module.measureView(bytes, pairs, ".", file));
    if (result.usageError) throw new Error(result.usageError);
    return [seconds, result.json];
}

function Records(module, bytes, file, pairs) {
    const [seconds, result] = Seconds(() => module.measure(bytes, pairs, ".", "json", file));
    if (result.usageError) throw new Error(result.usageError);
    return seconds;
}

const median = (values) => {
    const sorted = [...values].sort((a, b) => a - b);
    const middle = sorted.length >> 1;
    return sorted.length % 2 ? sorted[middle] : (sorted[middle - 1] + sorted[middle]) / 2;
};

async function Main() {
    console.log(`load average before: ${os.loadavg().map((l) => l.toFixed(2)).join(" ")}`);
    const rows = [];
    let missed = false;
    for (const build of flavourBuilds) {
        const factory = require(path.resolve(build, "web", "wirolit.js"));
        for (const [title, file, pairs] of cases) {
            const module = await factory();
            const threaded = Boolean(module.PThread);
            try {
                const bytes = new Uint8Array(fs.readFileSync(file));
                const name = path.basename(file);
                const [firstSeconds, viewRecords] = Web(module, bytes, name, pairs);
                const peak = module.HEAP8.buffer.byteLength / 2 ** 20;
                const [, nativeRecords] = Native(file, pairs, !threaded);
                const first = (text) => JSON.parse(text.split("\n")[0]);
                const sameBodies = first(viewRecords).pixels === first(nativeRecords).pixels;
                const web = [], records = [], native = [];
                const steps = [() => web.push(Web(module, bytes, name, pairs)[0]),
                               () => records.push(Records(module, bytes, name, pairs)),
                               () => native.push(Native(file, pairs, !threaded)[0])];
                for (let round = 0; round < rounds; ++round) {
                    for (let k = 0; k < steps.length; ++k) steps[(round + k) % steps.length]();
                }
                const ratio = median(web) / median(native);
                missed ||= ratio > kTarget;
                rows.push([path.basename(build), title, firstSeconds, median(web), median(records),
                           median(native), threaded ? "all cores" : "taskset -c 0", ratio,
                           median(records) / median(native), peak, sameBodies]);
            } finally {
                if (module.PThread) module.PThread.terminateAllThreads();
            }
        }
    }
    console.log(`load average after: ${os.loadavg().map((l) => l.toFixed(2)).join(" ")}`);
    console.log(`\n| flavour | case | first view (s) | measureView (s) | measure (s) | native (s) |` +
                ` native on | view ratio (<= ${kTarget}) | records ratio | memory (MiB) |` +
                ` same pixels |`);
    console.log("|---|---|---|---|---|---|---|---|---|---|---|");
    for (const [flavour, title, first, web, records, native, on, ratio, recordsRatio, peak,
                same] of rows) {
        console.log(`| ${flavour} | ${title} | ${first.toFixed(3)} | ${web.toFixed(3)} | ` +
                    `${records.toFixed(3)} | ${native.toFixed(3)} | ${on} | ` +
                    `${ratio.toFixed(2)}${ratio > kTarget ? " missed" : ""} | ` +
                    `${recordsRatio.toFixed(2)} | ${peak.toFixed(1)} | ${same ? "yes" : "NO"} |`);
    }
    process.exitCode = missed ? 1 : 0;
}

Main().catch((fault) => {
    console.error(fault);
    process.exit(1);
});
