// The steps of a line of pixels on one grid, with running sums for whole runs.
#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

#include "inertia/running_total.h"

namespace wirolit::moment_internal {

// Internal to moment.cpp, the one source file that includes this, so that the compiler inlines
// its loops as code of that file alone rather than as code other files may share.
namespace {

// Steps above this are added one by one, which keeps the sums of a line far from overflowing.
constexpr Step kLargestPlainStep = Step{1} << 40;

// The steps of entries first..last (columns, or distances from a column) on one grid, with
// running sums for whole runs.
class StepLine {
  public:
    bool Holds(std::uint32_t epoch, std::int64_t stamp) const {
        return epoch_ == epoch && stamp_ == stamp;
    }
    template <typename StepAt>
    void Build(std::uint32_t epoch, std::int64_t stamp, std::int64_t first, std::int64_t last,
               StepAt&& stepAt) {
        epoch_ = epoch;
        stamp_ = stamp;
        first_ = first;
        const std::size_t size = static_cast<std::size_t>(last - first + 1);
        steps_.resize(size);
        sums_.resize(size + 1);
        singles_.clear();
        // The running sum in a local: the arrays may alias, and reloading it would chain the
        // iterations through memory.
        std::uint64_t sum = 0;
        Step* steps = steps_.data();
        std::uint64_t* sums = sums_.data();
        sums[0] = 0;
        for (std::size_t i = 0; i < size; ++i) {
            const std::int64_t index = first + static_cast<std::int64_t>(i);
            const Step step = stepAt(index);
            steps[i] = step;
            if (step > kLargestPlainStep) [[unlikely]] {
                singles_.push_back(index);
            } else {
                sum += step;
            }
            sums[i + 1] = sum;
        }
    }
    // estimate(first, size, steps) gives the entries' steps from estimates of their units, kUnsure
    // where an estimate cannot tell; exact(i) gives the step of such an entry.
    template <typename Estimate, typename Exact>
    void BuildFromEstimates(std::uint32_t epoch, std::int64_t stamp, std::int64_t first,
                            std::int64_t last, Estimate&& estimate, Exact&& exact) {
        const std::size_t size = static_cast<std::size_t>(last - first + 1);
        steps_.resize(size);
        estimate(first, size, steps_.data());
        Build(epoch, stamp, first, last, [&](std::int64_t i) {
            const Step step = steps_[static_cast<std::size_t>(i - first)];
            return step != kUnsure ? step : exact(i);
        });
    }
    Step At(std::int64_t i) const { return steps_[static_cast<std::size_t>(i - first_)]; }
    // The increment of entries [begin, end), none of which is to be added by itself.
    std::uint64_t PlainSum(std::int64_t begin, std::int64_t end) const {
        return sums_[static_cast<std::size_t>(end - first_)] -
               sums_[static_cast<std::size_t>(begin - first_)];
    }
    // The first entry from `from` upwards to be added by itself, or `limit` when there is none
    // below it.
    std::int64_t NextSingleUp(std::int64_t from, std::int64_t limit) const {
        const auto it = std::lower_bound(singles_.begin(), singles_.end(), from);
        return it != singles_.end() && *it < limit ? *it : limit;
    }
    // The same downwards from `from`, or `limit` when there is none above it.
    std::int64_t NextSingleDown(std::int64_t from, std::int64_t limit) const {
        auto it = std::upper_bound(singles_.begin(), singles_.end(), from);
        if (it == singles_.begin()) return limit;
        --it;
        return *it > limit ? *it : limit;
    }

  private:
    std::uint32_t epoch_ = 0;
    std::int64_t stamp_ = -1;
    std::int64_t first_ = 0;
    std::vector<Step> steps_;
    std::vector<std::uint64_t> sums_;
    std::vector<std::int64_t> singles_;  // the entries to be added by themselves, ascending
};

}  // namespace
}  // namespace wirolit::moment_internal
