/*
 * Compares the Otsu and triangle thresholds with the numbers scikit-image gives for the same
 * histograms. Spikes, Formula and Lcg build the histograms with integer arithmetic only, so they
 * come out identical on every run. ReferenceArrays files them by name, and the first test looks up
 * each row of kScikitImage there. An array changed here must be changed in the Python script too
 * and its row printed anew, or the expected numbers belong to another histogram. The second test
 * covers histograms that have no threshold.
 */
#include "detection/auto_threshold.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace wirolit {
namespace {

// Sums not named stay at zero, and a sum named twice keeps its last count. The value is used
// directly as an index, so it must lie from 0 to kMaxChannelSum.
SumHistogram Spikes(std::initializer_list<std::pair<std::int32_t, std::uint64_t>> spikes) {
    SumHistogram h{};
    for (const auto& [value, count] : spikes) h[static_cast<std::size_t>(value)] = count;
    return h;
}

// The histogram of count(v) pixels of each sum v, negative counts taken as none.
SumHistogram Formula(const std::function<std::int64_t(std::int64_t)>& count) {
    SumHistogram h{};
    for (std::int64_t v = 0; v <= kMaxChannelSum; ++v) {
        // Clamped before the cast, since a negative count made unsigned would become an enormous
        // one.
        h[static_cast<std::size_t>(v)] =
            static_cast<std::uint64_t>(std::max<std::int64_t>(0, count(v)));
    }
    return h;
}

// A triangular peak that loses slope pixels per step: Tent(v, 150, 400, 8) is 400 at 150, 320 at
// 160 and zero from 200 on.
std::int64_t Tent(std::int64_t v, std::int64_t centre, std::int64_t height, std::int64_t slope) {
    return std::max<std::int64_t>(0, height - std::abs(v - centre) * slope);
}

// n pixels from a linear congruential generator: pixel(i, next) draws its numbers from next().
SumHistogram Lcg(
    int n, std::uint64_t seed,
    const std::function<std::int64_t(int, const std::function<std::int64_t()>&)>& pixel) {
    std::uint64_t state = seed;
    const std::function<std::int64_t()> next = [&state] {
        // The state stays below 2^31, so the product fits in 64 bits. From seed 1 the first state
        // is 1103527590 and the first draw 16838. The shift drops the low bits, which repeat after
        // short periods in a generator of this kind.
        state = (1103515245 * state + 12345) % (std::uint64_t{1} << 31);
        return static_cast<std::int64_t>(state >> 16);
    };
    SumHistogram h{};
    // Pixels are made in order of i, because each one takes the next draws from the shared state.
    for (int i = 0; i < n; ++i) ++h[static_cast<std::size_t>(pixel(i, next))];
    return h;
}

// The arrays of tests/detection/auto_threshold_reference.py, by name.
std::map<std::string, SumHistogram> ReferenceArrays() {
    std::map<std::string, SumHistogram> arrays;
    arrays["TwoSpikesFarApart"] = Spikes({{100, 10}, {200, 10}});
    arrays["TwoAdjacentValues"] = Spikes({{300, 7}, {301, 3}});
    arrays["ZeroAnd765"] = Spikes({{0, 50}, {765, 50}});
    arrays["ZeroAnd765Uneven"] = Spikes({{0, 1}, {765, 1000}});
    arrays["GapOfEmptyBins"] = Spikes({{10, 5}, {13, 5}});
    arrays["SymmetricThreeSpikes"] = Spikes({{100, 10}, {200, 5}, {300, 10}});
    arrays["NarrowRange"] = Spikes({{400, 3}, {401, 9}, {402, 4}, {403, 1}, {404, 8}, {405, 2}});
    arrays["Sparse"] = Spikes({{5, 2}, {90, 7}, {91, 1}, {300, 4}, {610, 9}, {760, 3}});
    arrays["WideFlat"] = Formula([](std::int64_t) { return 3; });
    arrays["PlateauPeak"] = Formula([](std::int64_t v) -> std::int64_t {
        if (v < 200 || v > 500) return 0;
        return v >= 300 && v <= 320 ? 50 : 10;
    });
    arrays["Bimodal"] =
        Formula([](std::int64_t v) { return Tent(v, 150, 400, 8) + Tent(v, 600, 600, 5); });
    arrays["ThreeModes"] = Formula([](std::int64_t v) {
        return Tent(v, 100, 300, 3) + Tent(v, 380, 200, 2) + Tent(v, 700, 500, 9);
    });
    arrays["Skewed"] = Formula([](std::int64_t v) -> std::int64_t {
        if (v < 50) return 0;
        // The count halves every 60 sums, from 5000 at 50 to 2500 at 110, and each multiple of 7
        // gets one pixel more, which roughens the slope.
        return (5000 >> ((v - 50) / 60)) + (v % 7 == 0);
    });
    // The long tail lies below the peak here and above it in PeakLowTailUp, so the triangle is
    // tried on both sides: 699 is just under the peak at 700, and 41 just over the one at 40.
    arrays["PeakHighTailDown"] = Formula([](std::int64_t v) -> std::int64_t {
        if (v == 700) return 100000;
        if (v >= 100 && v < 700) return (v - 100) / 10 + 1;
        return v > 700 && v <= 720 ? 500 : 0;
    });
    arrays["PeakLowTailUp"] = Formula([](std::int64_t v) -> std::int64_t {
        if (v == 40) return 100000;
        if (v > 40 && v <= 600) return (600 - v) / 8 + 1;
        return v >= 20 && v < 40 ? 300 : 0;
    });
    arrays["SymmetricPeak"] = Formula([](std::int64_t v) -> std::int64_t {
        // Both tails are equally long, from 101 pixels at 300 down to 1 at 200 and at 400. The
        // expected 299 settles the tie on the lower side.
        return v >= 200 && v <= 400 ? 101 - std::abs(v - 300) : 0;
    });
    arrays["Comb"] = Formula([](std::int64_t v) -> std::int64_t {
        if (v < 100 || v > 700) return 0;
        return v % 2 == 0 ? 10 : 1;
    });
    // Both peaks hold 200000 pixels, 4000 * 50 at 200 and 2500 * 80 at 640, so the triangle also
    // has to choose between equal peaks. Its 250 is where the lower tent reaches zero.
    arrays["LargeCounts"] = Formula(
        [](std::int64_t v) { return 4000 * Tent(v, 200, 50, 1) + 2500 * Tent(v, 640, 80, 1); });
    arrays["RandomRgb"] = Lcg(20000, 1, [](int, const std::function<std::int64_t()>& r) {
        const std::int64_t red = r() & 255;
        const std::int64_t green = r() & 255;
        return red + green + (r() & 255);
    });
    arrays["DarkBodyOnLight"] = Lcg(40000, 7, [](int i, const std::function<std::int64_t()>& r) {
        // Two pixels in ten are dark, with sums 90 to 150, and the others run from 540 to 660.
        // Otsu's 150 is the top of the dark range, and the triangle's 539 lies just below the
        // light one.
        return i % 10 < 2 ? 90 + r() % 61 : 540 + r() % 121;
    });
    return arrays;
}

struct Expected {
    const char* name;
    std::int32_t otsu;
    std::int32_t triangle;
};

// Printed by tests/detection/auto_threshold_reference.py (scikit-image 0.19.3's threshold_otsu
// and threshold_triangle of the same arrays).
constexpr Expected kScikitImage[] = {
    {"TwoSpikesFarApart", 100, 101},
    {"TwoAdjacentValues", 300, 301},
    {"ZeroAnd765", 0, 1},
    {"ZeroAnd765Uneven", 0, 764},
    {"GapOfEmptyBins", 10, 11},
    {"SymmetricThreeSpikes", 100, 101},
    {"NarrowRange", 402, 403},
    {"Sparse", 300, 609},
    {"WideFlat", 382, 1},
    {"PlateauPeak", 360, 321},
    {"Bimodal", 199, 480},
    {"ThreeModes", 449, 644},
    {"Skewed", 188, 230},
    {"PeakHighTailDown", 545, 699},
    {"PeakLowTailUp", 184, 41},
    {"SymmetricPeak", 299, 299},
    {"Comb", 399, 101},
    {"LargeCounts", 249, 250},
    {"RandomRgb", 384, 377},
    {"DarkBodyOnLight", 150, 539},
};

TEST(AutoThreshold, GivesScikitImagesThresholds) {
    const std::map<std::string, SumHistogram> arrays = ReferenceArrays();
    // Catches an array without a row in the table; a row without an array makes at() throw.
    ASSERT_EQ(arrays.size(), std::size(kScikitImage));
    for (const Expected& e : kScikitImage) {
        SCOPED_TRACE(e.name);
        const SumHistogram& h = arrays.at(e.name);
        EXPECT_EQ(OtsuThreshold(h), e.otsu);
        EXPECT_EQ(TriangleThreshold(h), e.triangle);
        // The choice by method must lead to the same numbers as the direct calls.
        EXPECT_EQ(AutomaticThreshold(ThresholdMethod::Otsu, h), e.otsu);
        EXPECT_EQ(AutomaticThreshold(ThresholdMethod::Triangle, h), e.triangle);
    }
}

// No pixels, or pixels of one sum (at either end too), separate nothing.
TEST(AutoThreshold, FewerThanTwoValuesGiveNoThreshold) {
    for (const SumHistogram& h :
         {SumHistogram{}, Spikes({{0, 9}}), Spikes({{300, 1}}), Spikes({{765, 123456789}})}) {
        // The answer has to be empty rather than 0, because 0 is a real threshold: Otsu gives it
        // for ZeroAnd765.
        EXPECT_EQ(OtsuThreshold(h), std::nullopt);
        EXPECT_EQ(TriangleThreshold(h), std::nullopt);
    }
}

}  // namespace
}  // namespace wirolit
