/*
 * Polls Python's pending signals for a long call, taking the GIL back only once the thread and
 * time tests have passed.
 */
#include "python/python_signals.h"

#include <pybind11/pybind11.h>

namespace wirolit::python {

PythonSignals::PythonSignals() : mainThread_(_PyOS_IsMainThread() != 0) {}

bool PythonSignals::StopRequested() {
    if (!mainThread_) return false;
    const auto now = std::chrono::steady_clock::now();
    if (now < next_) return false;
    next_ = now + kInterval;
    const pybind11::gil_scoped_acquire gil;
    // Nonzero means a handler raised; its exception stays set for WithoutGil to throw.
    return PyErr_CheckSignals() != 0;
}

}  // namespace wirolit::python
