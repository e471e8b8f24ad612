// A progress bar for tests: remembers every position it was given.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/progress.h"

namespace wirolit::testing {

class RecordingProgress : public ProgressSink {
  public:
    void SetPosition(std::int64_t position) override { positions.push_back(position); }
    std::vector<std::int64_t> positions;
};

}  // namespace wirolit::testing
