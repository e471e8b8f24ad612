// The web page (build-web/site, served by scripts/serve-web) in Debian's Chromium, driven by
// Playwright: the JSON and CSV it downloads are wirolit-measure's for the same picture and
// options, in the single-threaded build (a page without cross-origin isolation) and the threaded
// one; its table shows those numbers; errors show the command line's words and the next picture
// measures; it works offline, asks no other origin, fits a phone, passes axe-core and speaks
// Polish and English.
//
//   node --test-reporter=tap tests/web/page_test.js NATIVE_BUILD
// WIROLIT_CHROMIUM names the browser (default: chromium on PATH).
"use strict";
const assert = require("node:assert/strict");
const { execFileSync, spawn, spawnSync } = require("node:child_process");
const fs = require("node:fs");
const os = require("node:os");
const path = require("node:path");
const { after, before, describe, test } = require("node:test");

const { chromium } = require("playwright-core");

const { Bmp24 } = require("./bmp_files.js");
const { AssertSameCsv, AssertSameJson } = require("./same_records.js");

const root = path.resolve(__dirname, "..", "..");
const nativeBuild = path.resolve(process.argv[2] ?? "build");
const measureProgram = path.join(nativeBuild, "wirolit-measure");
const kWait = { timeout: 120000 };

function Chromium() {
  if (process.env.WIROLIT_CHROMIUM) return process.env.WIROLIT_CHROMIUM;
  for (const folder of (process.env.PATH ?? "").split(path.delimiter)) {
    for (const name of ["chromium", "chromium-browser"]) {
      const file = path.join(folder, name);
      if (fs.existsSync(file)) return file;
    }
  }
  throw new Error("No chromium on PATH: install it (scripts/install-deps web) or set WIROLIT_CHROMIUM");
}

// scripts/serve-web on a free port; resolves to the server and its address.
function Serve() {
  const server = spawn(path.join(root, "scripts", "serve-web"), ["0"], { stdio: ["ignore", "pipe", "inherit"] });
  return new Promise((resolve, reject) => {
    let out = "";
    server.stdout.on("data", (chunk) => {
      out += chunk;
      const m = /http:\/\/127\.0\.0\.1:\d+\//.exec(out);
      if (m) resolve({ server, address: m[0] });
    });
    server.on("exit", (code) => reject(new Error(`serve-web ended with ${code}: ${out}`)));
  });
}

function Stop(server) {
  return new Promise((resolve) => {
    if (server.exitCode !== null || server.signalCode !== null) return resolve();
    server.once("exit", resolve);
    server.kill();
  });
}

function RunNative(args, cwd) {
  const env = { ...process.env, LC_ALL: "C.UTF-8", LANG: "C.UTF-8" };
  return spawnSync(measureProgram, args, { cwd, env, encoding: "utf8", maxBuffer: 1 << 28 });
}

let samples, served, browser;
const requests = [];

before(async () => {
  samples = fs.mkdtempSync(path.join(os.tmpdir(), "wirolit-page-"));
  execFileSync(path.join(nativeBuild, "samples", "wirolit_make_samples"), [samples]);
  const photo = (name, ...settings) =>
    execFileSync(path.join(nativeBuild, "samples", "wirolit_sheet_photo"), [path.join(samples, name), ...settings]);
  photo("sheet-a4.jpg", "width=1600", "height=1200");
  photo("sheet-letter.jpg", "paper=letter", "width=1600", "height=1200", "turn=120");
  photo("sheet-one-marker.jpg", "print=one", "width=1600", "height=1200");
  photo("large.jpg", "width=6000", "height=4500");
  fs.writeFileSync(path.join(samples, "not-a-picture.png"), "these are no pixels\n");
  const coins = fs.readFileSync(path.join(samples, "coins.jpg"));
  fs.writeFileSync(path.join(samples, "truncated.jpg"), coins.subarray(0, 400));
  // A BMP whose header claims 30000 x 30000 pixels that the file does not hold.
  fs.writeFileSync(path.join(samples, "hostile.bmp"), Bmp24(30000, 30000, Buffer.alloc(16)));
  // The start of an HEIC file: its file type box.
  fs.writeFileSync(path.join(samples, "photo.heic"),
                   Buffer.concat([Buffer.from([0, 0, 0, 24]), Buffer.from("ftypheic\0\0\0\0mif1heic", "latin1")]));
  served = await Serve();
  browser = await chromium.launch({
    executablePath: Chromium(),
    args: ["--headless", "--disable-gpu", "--disable-quic", "--no-first-run", "--disable-background-networking",
           "--disable-component-update", "--disable-sync"],
  });
});

after(async () => {
  if (browser) await browser.close();
  if (served) await Stop(served.server);
  if (samples) fs.rmSync(samples, { recursive: true, force: true });
});

// A new browser context (its own storage) that records every request it makes. The single
// flavour's page is served without the headers of cross-origin isolation, as a plain static
// server would, and without the service worker, which would answer from its cache.
async function Context({ flavour = "threads", locale = "en-US", ...options } = {}) {
  const context = await browser.newContext({
    locale,
    acceptDownloads: true,
    serviceWorkers: flavour === "single" ? "block" : "allow",
    ...options,
  });
  context.on("request", (request) => requests.push(request.url()));
  if (flavour === "single") {
    await context.route("**/*", async (route) => {
      const response = await route.fetch();
      const headers = { ...response.headers() };
      delete headers["cross-origin-opener-policy"];
      delete headers["cross-origin-embedder-policy"];
      await route.fulfill({ response, headers });
    });
  }
  return context;
}

async function Open(context, address = served.address) {
  const page = await context.newPage();
  const faults = [];
  page.on("pageerror", (fault) => faults.push(fault.message));
  page.faults = faults;
  await page.goto(address);
  await page.waitForFunction(() => document.body.dataset.state === "ready", null, kWait);
  return page;
}

// Presses Measure and waits for that measurement's result.
async function PressMeasure(page) {
  const after = await page.evaluate(() => Number(document.body.dataset.shownRequest ?? 0));
  await page.click("#measure");
  await page.waitForFunction((n) => Number(document.body.dataset.shownRequest) > n &&
                                    document.getElementById("busy").hidden, after, kWait);
  return page.evaluate(() => document.body.dataset.state);
}

// Sets the controls: a select by its value, a checkbox by true or false, a field by its text.
async function SetControls(page, controls) {
  for (const [id, value] of Object.entries(controls)) {
    const kind = await page.$eval(`#${id}`, (e) => (e.tagName === "SELECT" ? "select" : e.type));
    if (kind === "select") await page.selectOption(`#${id}`, value);
    else if (kind === "checkbox") await page.setChecked(`#${id}`, value);
    else await page.fill(`#${id}`, value);
  }
}

// Loads a picture with the file picker and waits for its result (a measurement of the picture
// before, which a control's change started, may come in first).
async function MeasureFile(page, name) {
  const load = await page.evaluate(() => Number(document.body.dataset.load ?? 0) + 1);
  await page.setInputFiles("#picture", path.join(samples, name));
  await page.waitForFunction((n) => document.body.dataset.shownLoad === String(n), load, kWait);
  return page.evaluate(() => document.body.dataset.state);
}

async function Download(page, button) {
  const [download] = await Promise.all([page.waitForEvent("download"), page.click(button)]);
  return { name: download.suggestedFilename(), text: fs.readFileSync(await download.path(), "utf8") };
}

// The number a table cell shows, in the locale's writing (a group separator, a decimal mark,
// "× 10" and a raised power).
function CellNumber(text, mark) {
  const [mantissa, power] = text.split(" × 10");
  const plain = mantissa.replace(/[\s\u00a0\u202f]/g, "").replaceAll(mark === "," ? "." : ",", "")
                    .replace(mark, ".");
  return Number(plain) * (power === undefined ? 1 : 10 ** Number(power.replace("−", "-")));
}

function AssertRounded(shown, value, where) {
  assert.ok(Math.abs(shown - value) <= 5e-5 * Math.abs(value), `${where}: shows ${shown} for ${value}`);
}

// The table against the records: each row's area, mass, polar moment and moment about the axis,
// in the units its headers name, within the rounding of five significant digits.
async function AssertTable(page, records, mark) {
  const table = await page.$eval("#bodies-table", (t) => ({
    headers: [...t.tHead.rows[0].cells].map((c) => c.textContent),
    rows: [...t.tBodies[0].rows].map((r) => [...r.cells].map((c) => c.textContent)),
  }));
  assert.equal(table.rows.length, records.length);
  const scale = { "mm²": 1e6, "px²": 1, g: 1e3, kg: 1 };
  const unit = (k) => /\((.*)\)$/.exec(table.headers[k])[1];
  records.forEach((r, i) => {
    const row = table.rows[i];
    assert.equal(row[0], String(r.body ?? 1));
    AssertRounded(CellNumber(row[1], mark), r.area_m2 * scale[unit(1)], `body ${r.body} area`);
    AssertRounded(CellNumber(row[2], mark), r.mass_kg * scale[unit(2)], `body ${r.body} mass`);
    AssertRounded(CellNumber(row[7], mark), r.inertia_centroid_kgm2.polar, `body ${r.body} polar`);
    AssertRounded(CellNumber(row.at(-1), mark), r.axis.moment_kgm2, `body ${r.body} axis`);
  });
}

// Pictures and the controls set for them, with the options wirolit-measure is given for the
// same result (in the order of the option table, as the page's command line lists them).
const kCases = [
  { file: "disc.bmp", controls: {},
    argv: ["--threshold", "auto", "--body", "auto", "--bodies", "each", "--sheet", "auto", "--areal-density", "1",
           "--axis", "perpendicular"] },
  { file: "coins.jpg",
    controls: { sheet: "none", body: "light", bodies: "largest", scale: "pixel", "pixel-size": "0.25", given: "mass",
                mass: "0.5" },
    argv: ["--threshold", "auto", "--body", "light", "--bodies", "largest", "--pixel-size", "0.00025", "--mass",
           "0.5", "--axis", "perpendicular"] },
  { file: "plate_with_hole.bmp",
    controls: { sheet: "none", threshold: "382", "fill-holes": true, bodies: "largest", given: "density",
                density: "7850", thickness: "2", axis: "vertical" },
    argv: ["--threshold", "382", "--body", "dark", "--bodies", "largest", "--fill-holes", "--density", "7850",
           "--thickness", "0.002", "--axis", "vertical"] },
  { file: "bracket.jpg",
    controls: { sheet: "none", method: "auto:triangle", "min-pixels": "100", bodies: "one", axis: "oblique",
                angle: "30" },
    argv: ["--threshold", "auto:triangle", "--body", "dark", "--bodies", "one", "--min-pixels", "100",
           "--areal-density", "1", "--axis", "oblique", "--angle", "30"] },
  { file: "sheet-a4.jpg", controls: {},
    argv: ["--threshold", "auto", "--body", "auto", "--bodies", "each", "--sheet", "auto", "--areal-density", "1",
           "--axis", "perpendicular"] },
  { file: "sheet-letter.jpg", controls: { sheet: "letter", axis: "horizontal" },
    argv: ["--threshold", "auto", "--body", "auto", "--bodies", "each", "--sheet", "letter", "--areal-density",
           "1", "--axis", "horizontal"] },
];

for (const flavour of ["single", "threads"]) {
  describe(`the page with the ${flavour} build`, () => {
    let context, page;
    before(async () => {
      context = await Context({ flavour });
      page = await Open(context);
    });
    after(() => context?.close());

    test(`loads the ${flavour} build, cross-origin isolated only for the threaded one`, async () => {
      const [isolated, loaded] = await page.evaluate(() => [crossOriginIsolated, document.body.dataset.flavour]);
      assert.equal(isolated, flavour === "threads");
      assert.equal(loaded, flavour);
    });

    for (const { file, controls, argv } of kCases) {
      test(`${file}: the downloads are wirolit-measure ${argv.join(" ")}`, async () => {
        await page.reload();
        await page.waitForFunction(() => document.body.dataset.state === "ready", null, kWait);
        await SetControls(page, controls);
        assert.equal(await MeasureFile(page, file), "measured", await page.textContent("#status"));
        const json = await Download(page, "#download-json");
        const csv = await Download(page, "#download-csv");
        const base = file.replace(/\.[^.]*$/, "");
        assert.deepEqual([json.name, csv.name], [`${base}.json`, `${base}.csv`]);
        for (const [format, download, same] of [["json", json, AssertSameJson], ["csv", csv, AssertSameCsv]]) {
          const native = RunNative(["--format", format, ...argv, file], samples);
          assert.equal(native.status, 0, native.stderr);
          same(download.text, native.stdout, `${file} ${format}`);
        }
        assert.equal(await page.textContent("#command-text"),
                     ["wirolit-measure", "--format", "json", ...argv, file].join(" "));
        const records = json.text.trim().split("\n").map((line) => JSON.parse(line));
        await AssertTable(page, records, ".");
        if (records[0].sheet) {
          const summary = await page.textContent("#summary");
          assert.match(summary, new RegExp(`${records[0].sheet.markers_found} markers found`));
        }
        assert.deepEqual(page.faults, []);
      });
    }
  });
}

describe("the picture", () => {
  let context, page;
  before(async () => {
    context = await Context();
    page = await Open(context);
  });
  after(() => context?.close());

  // The canvas's view size and its width on the page.
  const Canvas = () => page.$eval("#view", (c) => ({ width: c.width, height: c.height,
                                                     shown: c.getBoundingClientRect().width }));
  // A click on view point (x, y).
  const ClickView = (canvas, x, y) => {
    const css = canvas.shown / canvas.width;
    return page.click("#view", { position: { x: x * css, y: y * css } });
  };

  // The page's command line as wirolit-measure's arguments (its words need no quoting here).
  async function CommandArgs() {
    const words = (await page.textContent("#command-text")).split(" ");
    assert.equal(words[0], "wirolit-measure");
    return words.slice(1);
  }

  async function AssertSameAsCommandLine(file) {
    const json = await Download(page, "#download-json");
    const native = RunNative((await CommandArgs()).slice(0, -1).concat(file), samples);
    assert.equal(native.status, 0, native.stderr);
    AssertSameJson(json.text, native.stdout, file);
    return json.text.trim().split("\n").map((line) => JSON.parse(line));
  }

  test("a click on a body selects its row; the keyboard places the axis where the cross-hair is", async () => {
    await SetControls(page, { sheet: "none", body: "light" });
    assert.equal(await MeasureFile(page, "coins.jpg"), "measured");
    const records = (await Download(page, "#download-json")).text.trim().split("\n").map((l) => JSON.parse(l));
    const canvas = await Canvas();
    const toView = canvas.width / records[0].width;
    const target = records[1];
    const [vx, vy] = target.centroid_px.map((c) => c * toView);
    await ClickView(canvas, vx, vy);
    const Selected = () => page.$$eval("#bodies-table tr.selected", (rows) => rows.map((r) => r.dataset.body));
    assert.deepEqual(await Selected(), [String(target.body)]);
    await page.focus("#bodies-table tbody tr:first-child");
    await page.keyboard.press("Enter");
    assert.deepEqual(await Selected(), [String(records[0].body)]);

    // Enter at the cross-hair, moved from the view's centre to the first body's centroid.
    await page.check("#place-axis");
    await page.focus("#view");
    const goal = records[0].centroid_px.map((c) => Math.floor(c * toView));
    let at = [Math.floor(canvas.width / 2), Math.floor(canvas.height / 2)];
    await page.keyboard.press("ArrowRight");
    at[0] += 1;
    for (const [axis, plus, minus] of [[0, "ArrowRight", "ArrowLeft"], [1, "ArrowDown", "ArrowUp"]]) {
      for (let d = goal[axis] - at[axis]; d !== 0; d = goal[axis] - at[axis]) {
        const step = Math.abs(d) >= 10 ? 10 : 1;
        await page.keyboard.press(`${step === 10 ? "Shift+" : ""}${d > 0 ? plus : minus}`);
        at[axis] += Math.sign(d) * step;
      }
    }
    await page.keyboard.press("Enter");
    await page.waitForFunction(() => document.getElementById("command-text").textContent.includes("--through"),
                               null, kWait);
    const args = await CommandArgs();
    const through = args[args.indexOf("--through") + 1].split(",").map(Number);
    assert.ok(Math.hypot(through[0] - records[0].centroid_px[0], through[1] - records[0].centroid_px[1]) < 1 / toView,
              `the axis through ${through}, the centroid at ${records[0].centroid_px}`);
    const placed = await AssertSameAsCommandLine("coins.jpg");
    assert.deepEqual(placed[0].axis.through_px, through);
  });

  test("a dropped picture and a pasted one are measured, the pasted one named by its type", async () => {
    await SetControls(page, { body: "dark", "place-axis": false });
    const bytes = [...fs.readFileSync(path.join(samples, "disc.bmp"))];
    for (const [kind, name, expected] of [["drop", "disc.bmp", "disc.bmp"], ["paste", "image.png", "pasted.bmp"]]) {
      const load = await page.evaluate(() => Number(document.body.dataset.load ?? 0) + 1);
      await page.evaluate(([kind, name, bytes]) => {
        const data = new DataTransfer();
        data.items.add(new File([new Uint8Array(bytes)], name, { type: "image/bmp" }));
        const event = kind === "drop" ? new DragEvent("drop", { dataTransfer: data, bubbles: true, cancelable: true })
                                      : new ClipboardEvent("paste", { clipboardData: data, bubbles: true, cancelable: true });
        document.body.dispatchEvent(event);
      }, [kind, name, bytes]);
      await page.waitForFunction((n) => document.body.dataset.shownLoad === String(n), load, kWait);
      assert.equal(await page.textContent("#status"), `${expected}: 1 body measured.`, kind);
    }
  });

  test("two points on the picture and their length give the scale", async () => {
    await page.reload();
    await page.waitForFunction(() => document.body.dataset.state === "ready", null, kWait);
    await SetControls(page, { sheet: "none", scale: "length", length: "300" });
    assert.equal(await MeasureFile(page, "disc.bmp"), "measured");
    const canvas = await Canvas();
    // The disc's first and last rows, 300 pixels apart in the picture.
    const toView = canvas.width / 520;
    await ClickView(canvas, 260 * toView, 44 * toView);
    await ClickView(canvas, 260 * toView, 344 * toView);
    await page.waitForFunction(() => document.getElementById("command-text").textContent.includes("--scale-length"),
                               null, kWait);
    const args = await CommandArgs();
    assert.equal(args[args.indexOf("--scale-length") + 1], "0.300");
    const [record] = await AssertSameAsCommandLine("disc.bmp");
    assert.ok(Math.abs(record.pixel_size_m - 0.001) < 0.001 * 0.02, `pixel size ${record.pixel_size_m}`);
    await page.click("#new-points");
    await page.waitForFunction(() => !document.getElementById("command-text").textContent.includes("--scale"),
                               null, kWait);
  });
});

describe("bad input", () => {
  let context, page;
  before(async () => {
    context = await Context({ flavour: "single" });
    page = await Open(context);
    await SetControls(page, { sheet: "none" });
  });
  after(() => context?.close());

  test("each bad picture shows the command line's error, and the next picture measures", async () => {
    // The page's memory is named where the command line says "Out of memory.".
    const WebText = (text) => text.replace(/^Out of memory\.$/,
                                           "Out of memory: the page measures pictures of up to 2^28 pixels " +
                                           "(268435456) in at most 4096 MiB of WebAssembly memory.");
    const cases = [
      ["not-a-picture.png", []],
      ["truncated.jpg", []],
      ["hostile.bmp", []],
      ["disc.bmp", ["--sheet", "a4"]],
      ["sheet-one-marker.jpg", ["--sheet", "a4"]],
    ];
    for (const [file, argv] of cases) {
      await SetControls(page, { sheet: argv.length ? argv[1] : "none" });
      assert.equal(await MeasureFile(page, file), "failed", file);
      const native = RunNative(["--format", "json", ...argv, file], samples);
      const expected = JSON.parse(native.stdout).error;
      assert.ok(expected, `${file}: wirolit-measure measured it`);
      assert.equal(await page.textContent("#record-error"), WebText(expected), file);
      assert.equal(await page.isVisible("#bodies-table"), false);
      await SetControls(page, { sheet: "none" });
      assert.equal(await MeasureFile(page, "disc.bmp"), "measured", `disc.bmp after ${file}`);
      assert.equal(await page.isVisible("#record-error"), false);
    }
    assert.equal(await MeasureFile(page, "photo.heic"), "failed");
    assert.match(await page.textContent("#record-error"), /not read in the browser.*convert.*JPEG/is);
    assert.deepEqual(page.faults, []);
  });

  test("a setting the option table refuses shows the table's message", async () => {
    await MeasureFile(page, "disc.bmp");
    await SetControls(page, { bodies: "one", given: "mass", mass: "-1" });
    assert.equal(await PressMeasure(page), "failed");
    const native = RunNative(["--bodies", "one", "--mass", "-1", "disc.bmp"], samples);
    assert.equal(native.status, 2);
    assert.equal(await page.textContent("#usage-error"), native.stderr.split("\n")[0].replace(/^wirolit-measure: /, ""));
    await SetControls(page, { mass: "2" });
    assert.equal(await PressMeasure(page), "measured");
    assert.equal(await page.isVisible("#usage-error"), false);
  });

  test("a long measurement leaves the page responsive and Cancel ends it", async () => {
    const load = await page.evaluate(() => Number(document.body.dataset.load) + 1);
    await page.setInputFiles("#picture", path.join(samples, "large.jpg"));
    await page.waitForFunction((n) => document.body.dataset.load === String(n), load);
    const started = Date.now();
    assert.equal(await page.evaluate(() => document.getElementById("busy").hidden), false);
    assert.ok(Date.now() - started < 1000, "the page waited on the measurement");
    await page.click("#cancel");
    assert.deepEqual(await page.evaluate(() => [document.body.dataset.state, document.body.dataset.shownLoad]),
                     ["cancelled", String(load - 1)]);
    assert.equal(await MeasureFile(page, "disc.bmp"), "measured");
  });
});

describe("the page's languages, phones and accessibility", () => {
  const axeSource = fs.readFileSync(require.resolve("axe-core/axe.min.js"), "utf8");

  async function AssertAccessible(page, where) {
    await page.evaluate(axeSource);
    const violations = await page.evaluate(async () => (await axe.run(document)).violations);
    const grave = violations.filter((v) => v.impact === "serious" || v.impact === "critical");
    assert.deepEqual(grave.map((v) => `${v.id}: ${v.nodes.map((n) => n.target).join(" ")}`), [], where);
  }

  test("Polish when the browser prefers it, its decimal comma read and written", async () => {
    const context = await Context({ locale: "pl-PL" });
    try {
      const page = await Open(context);
      assert.equal(await page.evaluate(() => document.documentElement.lang), "pl");
      assert.equal(await page.textContent("label[for=picture]"), "Obraz");
      await SetControls(page, { sheet: "none", body: "light", scale: "pixel", "pixel-size": "0,25" });
      assert.equal(await MeasureFile(page, "coins.jpg"), "measured");
      const json = await Download(page, "#download-json");
      const native = RunNative(["--format", "json", "--threshold", "auto", "--body", "light", "--bodies", "each",
                                "--pixel-size", "0.00025", "--areal-density", "1", "coins.jpg"], samples);
      AssertSameJson(json.text, native.stdout, "coins.jpg under pl-PL");
      await AssertTable(page, json.text.trim().split("\n").map((l) => JSON.parse(l)), ",");
      assert.equal(await page.textContent("#announce"), "coins.jpg: zmierzono 5 brył.");
      await AssertAccessible(page, "Polish");
    } finally {
      await context.close();
    }
  });

  test("English, accessible, after a measurement", async () => {
    const context = await Context({ locale: "en-GB" });
    try {
      const page = await Open(context);
      assert.equal(await page.textContent("label[for=picture]"), "Picture");
      assert.equal(await MeasureFile(page, "sheet-a4.jpg"), "measured");
      await AssertAccessible(page, "English");
    } finally {
      await context.close();
    }
  });

  test("a phone: the camera offered, no horizontal scrolling", async () => {
    const context = await Context({ viewport: { width: 390, height: 844 }, hasTouch: true, isMobile: true,
                                    deviceScaleFactor: 3 });
    try {
      const page = await Open(context);
      assert.equal(await page.isVisible("label[for=camera]"), true);
      await SetControls(page, { sheet: "none" });
      assert.equal(await MeasureFile(page, "coins.jpg"), "measured");
      const [scroll, client] = await page.evaluate(() => [document.documentElement.scrollWidth,
                                                          document.documentElement.clientWidth]);
      assert.ok(scroll <= client, `the page is ${scroll} pixels wide in a ${client}-pixel view`);
      await AssertAccessible(page, "phone");
    } finally {
      await context.close();
    }
  });
});

describe("offline", () => {
  test("after one visit the page reloads and measures with its server stopped", async () => {
    const own = await Serve();
    const context = await Context();
    try {
      const page = await Open(context, own.address);
      await page.waitForFunction(() => navigator.serviceWorker.controller !== null, null, kWait);
      await Stop(own.server);
      await page.reload();
      await page.waitForFunction(() => document.body.dataset.state === "ready", null, kWait);
      assert.deepEqual(await page.evaluate(() => [crossOriginIsolated, document.body.dataset.flavour]),
                       [true, "threads"]);
      await SetControls(page, { sheet: "none" });
      assert.equal(await MeasureFile(page, "disc.bmp"), "measured");
      const pdf = await page.evaluate(async () => {
        const response = await fetch(document.querySelector("a[href$='a4.pdf']").href);
        return new TextDecoder().decode((await response.arrayBuffer()).slice(0, 5));
      });
      assert.equal(pdf, "%PDF-");
    } finally {
      await context.close();
      await Stop(own.server);
    }
  });
});

test("no request went to another origin", () => {
  assert.ok(requests.length > 0);
  const origins = new Set(requests.map((url) => (url.startsWith("blob:") ? new URL(url.slice(5)).origin
                                                                          : new URL(url).origin)));
  for (const origin of origins) assert.match(origin, /^http:\/\/127\.0\.0\.1:\d+$/);
});
