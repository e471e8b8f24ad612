#include "platform/interruption.h"

namespace wirolit {

namespace {

// The check of the calling thread, if its caller installed one.
thread_local InterruptionCheck* installedCheck = nullptr;

}  // namespace

ScopedInterruption::ScopedInterruption(InterruptionCheck& check) : previous_(installedCheck) {
    installedCheck = &check;
}

ScopedInterruption::~ScopedInterruption() {
    installedCheck = previous_;
}

void CheckInterruption() {
    if (installedCheck != nullptr && installedCheck->StopRequested()) throw Interrupted();
}

}  // namespace wirolit
