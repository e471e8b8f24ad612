// A long call that its caller may stop part way: the loops that visit every row of a picture on
// the calling thread ask once per row whether to go on, and end the call by throwing
// Interrupted when the check that the caller installed for its thread says stop. With no check
// installed (the window, the command line) the question costs one thread-local read.
#pragma once

#include <exception>

namespace wirolit {

// Thrown out of a call whose caller asked it to stop; no picture's fault, so it is never turned
// into a picture's error.
class Interrupted : public std::exception {
  public:
    const char* what() const noexcept override { return "interrupted"; }
};

// The caller's question, asked on its own thread: true to stop.
class InterruptionCheck {
  public:
    virtual ~InterruptionCheck() = default;
    virtual bool StopRequested() = 0;
};

// Installs `check` for the calling thread for the life of this object (the one before it is
// restored after).
class ScopedInterruption {
  public:
    explicit ScopedInterruption(InterruptionCheck& check);
    ~ScopedInterruption();
    ScopedInterruption(const ScopedInterruption&) = delete;
    ScopedInterruption& operator=(const ScopedInterruption&) = delete;

  private:
    InterruptionCheck* previous_;
};

// Throws Interrupted when the check installed for the calling thread asks to stop. Called where
// no helper thread is running, or where the caller stops and joins its helpers before the throw
// goes on, so that the throw leaves nothing behind.
void CheckInterruption();

}  // namespace wirolit
