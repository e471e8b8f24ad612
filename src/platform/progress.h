// Where the long pixel loops report their progress, once per row.
#pragma once

#include <cstdint>

namespace wirolit {

class ProgressSink {
  public:
    virtual ~ProgressSink() = default;
    // The bar's range is 0 to 100; a position above 100 shows as a full bar.
    virtual void SetPosition(std::int64_t position) = 0;
};

// For work that nobody watches.
class NoProgress final : public ProgressSink {
  public:
    void SetPosition(std::int64_t) override {}
};

}  // namespace wirolit
