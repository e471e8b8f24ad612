// Python's signals as the core's interruption check: Ctrl-C stops a long call within a few
// tens of milliseconds, as it stops Python code.
#pragma once

#include <chrono>

#include "platform/interruption.h"

namespace wirolit::python {

// Runs Python's signal handlers, under the GIL taken back for a moment, at most once every
// kInterval and only on the main thread (the one Python runs them on). A handler that raises
// (KeyboardInterrupt) leaves its exception set and asks the call to stop. Made with the GIL held.
class PythonSignals final : public InterruptionCheck {
  public:
    static constexpr std::chrono::milliseconds kInterval{20};

    PythonSignals();
    bool StopRequested() override;

  private:
    bool mainThread_;
    std::chrono::steady_clock::time_point next_{};
};

// Runs `work` with the GIL released and Python's signals installed as its interruption check;
// an interruption leaves as the Python exception that the signal handler raised.
template <typename Work>
auto WithoutGil(const Work& work) -> decltype(work());

}  // namespace wirolit::python

#include "python/python_signals_inl.h"
