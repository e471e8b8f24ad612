// The template of python_signals.h.
#pragma once

#include <pybind11/pybind11.h>

namespace wirolit::python {

// Keeps the GIL release inside the try, so that unwinding takes the GIL back before the handler
// fetches the pending Python exception.
template <typename Work>
auto WithoutGil(const Work& work) -> decltype(work()) {
    PythonSignals signals;
    try {
        pybind11::gil_scoped_release release;
        const ScopedInterruption scope(signals);
        return work();
    } catch (const Interrupted&) {
        throw pybind11::error_already_set();
    }
}

}  // namespace wirolit::python
