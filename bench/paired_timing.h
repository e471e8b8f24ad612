// A piece of work timed in interleaved pairs with its floor, so that whatever the machine does
// meanwhile falls on both alike, and judged on the median of the pairs' ratios.
#pragma once

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace wirolit::bench {

// The wall time of one call, in milliseconds.
inline double Milliseconds(const std::function<void()>& call) {
    const auto start = std::chrono::steady_clock::now();
    call();
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
        .count();
}

inline double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

struct PairedTimes {
    double work = 0;         // median milliseconds
    double floor = 0;        // median milliseconds
    double ratio = 0;        // the median of the pairs' ratios, work / floor
    double floorLowest = 0;  // the floor's spread over the pairs, milliseconds
    double floorHighest = 0;
    std::vector<double> floorTimes;
};

// One call of each first, for the page cache and the libraries' set-up, then `pairs` pairs. The
// order within a pair alternates, so that neither side always runs just after the other.
inline PairedTimes TimePairs(int pairs, const std::function<void()>& work,
                             const std::function<void()>& floor) {
    work();
    floor();
    std::vector<double> workTimes, ratios;
    PairedTimes t;
    for (int i = 0; i < pairs; ++i) {
        double w = 0, f = 0;
        if (i % 2 == 0) {
            w = Milliseconds(work);
            f = Milliseconds(floor);
        } else {
            f = Milliseconds(floor);
            w = Milliseconds(work);
        }
        workTimes.push_back(w);
        t.floorTimes.push_back(f);
        ratios.push_back(w / f);
    }
    t.work = Median(workTimes);
    t.floor = Median(t.floorTimes);
    t.ratio = Median(ratios);
    const auto [lowest, highest] = std::minmax_element(t.floorTimes.begin(), t.floorTimes.end());
    t.floorLowest = lowest != t.floorTimes.end() ? *lowest : 0;
    t.floorHighest = highest != t.floorTimes.end() ? *highest : 0;
    return t;
}

// One line "<tag> <name> <ms> <floor> <floor ms> <ratio> <floor lowest ms> <floor highest ms>".
inline void PrintPairs(const char* tag, const std::string& name, const std::string& floorName,
                       const PairedTimes& t) {
    std::printf("%s %s %.3f %s %.3f %.4f %.3f %.3f\n", tag, name.c_str(), t.work, floorName.c_str(),
                t.floor, t.ratio, t.floorLowest, t.floorHighest);
    std::fflush(stdout);
}

}  // namespace wirolit::bench
