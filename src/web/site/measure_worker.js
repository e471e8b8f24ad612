// The Web Worker that measures: it loads the measurement module (the threaded build when the page
// is cross-origin isolated, the single-threaded one otherwise) and measures each picture it is
// sent, so that the page never waits on the core. The page ends it to cancel a measurement.
"use strict";

const flavour = self.crossOriginIsolated ? "threads" : "single";
const folder = new URL(`${flavour}/`, self.location.href).href;

importScripts(`${folder}wirolit.js`);

const loading = createWirolit({
  locateFile: (file) => folder + file,
  // The threaded build's threads load the module's script by this address.
  mainScriptUrlOrBlob: `${folder}wirolit.js`,
});

loading.then(
  (wirolit) => {
    self.postMessage({
      type: "ready",
      flavour,
      cores: self.navigator.hardwareConcurrency || 1,
      options: wirolit.options(),
      hasView: typeof wirolit.measureView === "function",
    });
    self.onmessage = ({ data }) => {
      const { id, bytes, options, decimalMark, name } = data;
      const progress = (fraction) => self.postMessage({ type: "progress", id, fraction });
      const result = Measure(wirolit, new Uint8Array(bytes), options, decimalMark, name, progress);
      const transfer = result.view ? [result.view.pixels.buffer, result.view.hit.buffer] : [];
      self.postMessage({ type: "result", id, result }, transfer);
    };
  },
  (fault) => self.postMessage({ type: "failed", error: String(fault && fault.message || fault) }));

// One picture's JSON and CSV records and its view, or the usage error.
function Measure(wirolit, bytes, options, decimalMark, name, progress) {
  if (typeof wirolit.measureView === "function")
    return wirolit.measureView(bytes, options, decimalMark, name, progress);
  const json = wirolit.measure(bytes, options, decimalMark, "json", name);
  if (json.usageError !== undefined) return json;
  const csv = wirolit.measure(bytes, options, decimalMark, "csv", name);
  return { json: json.records, csv: csv.records, view: null };
}
