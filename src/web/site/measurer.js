// The Web Worker that measures, seen from the page: one measurement at a time (a new one ends the
// one under way), Cancel ends the worker and starts a fresh one, and a worker that dies (a
// picture beyond the module's memory, say) is replaced as well, its measurement reported failed.
export class Measurer {
  constructor(url, handlers) {
    this.url = url;
    this.handlers = handlers;
    this.pending = null;  // sent once the worker is ready
    this.busy = null;     // the request under way
    this.nextId = 1;
    this.Start();
  }

  Start() {
    this.ready = false;
    this.worker = new Worker(this.url);
    this.worker.onmessage = ({ data }) => this.Message(data);
    this.worker.onerror = (event) => {
      event.preventDefault();
      this.Failed(event.message || "the worker stopped");
    };
  }

  Message(data) {
    if (data.type === "ready") {
      this.ready = true;
      this.handlers.ready(data);
      this.SendPending();
    } else if (data.type === "failed") {
      this.Failed(data.error);
    } else if (this.busy && data.id === this.busy.id) {
      if (data.type === "progress") {
        this.handlers.progress(data.fraction);
      } else if (data.type === "result") {
        const { context } = this.busy;
        this.busy = null;
        this.handlers.result(data.result, context);
        this.SendPending();
      }
    }
  }

  // A worker that stops before it is ready (its module cannot load) is not started again.
  Failed(error) {
    this.worker.terminate();
    if (!this.ready) {
      this.pending = null;
      this.handlers.failed(error);
      return;
    }
    const wasBusy = this.busy;
    this.busy = null;
    this.Start();
    if (wasBusy) this.handlers.failed(error);
  }

  // Measures `message` (bytes, options, decimalMark, name), handing `context` back with its
  // result; a measurement under way is ended first.
  Measure(message, context) {
    if (this.busy) this.Restart();
    this.pending = { id: this.nextId++, message, context };
    this.SendPending();
  }

  SendPending() {
    if (!this.ready || this.busy || !this.pending) return;
    const { id, message, context } = this.pending;
    this.pending = null;
    this.busy = { id, context };
    this.worker.postMessage({ id, ...message }, [message.bytes]);
  }

  Restart() {
    this.worker.terminate();
    this.busy = null;
    this.Start();
  }

  Cancel() {
    this.pending = null;
    if (this.busy) this.Restart();
  }
}
