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
    });
    self.onmessage = ({ data }) => {
      const { id, bytes, options, decimalMark, name } = data;
      const progress = (fraction) => self.postMessage({ type: "progress", id, fraction });
      // Both reports and the view of one measurement, or the usage error.
      const result = wirolit.measureView(new Uint8Array(bytes), options, decimalMark, name, progress);
      // The module's memory, which grows to what the largest picture so far needed.
      result.memoryBytes = wirolit.HEAP8.length;
      const transfer = result.view ? [result.view.pixels.buffer, result.view.hit.buffer] : [];
      self.postMessage({ type: "result", id, result }, transfer);
    };
  },
  (fault) => self.postMessage({ type: "failed", error: String(fault && fault.message || fault) }));
