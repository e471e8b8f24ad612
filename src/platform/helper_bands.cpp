/*
 * Turns a range of rows into bands and runs them on helper threads, joining every helper before
 * returning.
 */
#include "platform/helper_bands.h"

#include <algorithm>
#include <stdexcept>
#include <thread>
#include <vector>

#include "platform/cores.h"

namespace wirolit {

std::int32_t BandsFor(std::int64_t pixels, std::int64_t pixelsPerBand, std::int64_t most) {
    // With 10 pixels, 4 per band, 8 cores and `most` 4 this gives 2; `most` is raised to 1 so that
    // clamp's bounds stay ordered.
    return static_cast<std::int32_t>(
        std::clamp<std::int64_t>(std::min<std::int64_t>(pixels / pixelsPerBand, UsableCores()), 1,
                                 std::max<std::int64_t>(most, 1)));
}

void DoInBands(std::int32_t bands, const std::function<void(std::int32_t band)>& work) {
    std::vector<std::thread> helpers;
    std::int32_t band = 1;
    try {
        for (; band < bands; ++band) helpers.emplace_back(work, band);
    } catch (const std::exception&) {
        // No thread to be had: the bands not handed out are done here.
    }
    // `band` still holds the first band that got no thread; when all started, this loop does
    // nothing.
    for (std::int32_t rest = band; rest < bands; ++rest) work(rest);
    if (bands > 0) work(0);
    for (std::thread& helper : helpers) helper.join();
}

void DoRowsInBands(
    std::int32_t top, std::int32_t bottom, std::int32_t bands,
    const std::function<void(std::int32_t band, std::int32_t begin, std::int32_t end)>& rows) {
    const auto start = [&](std::int32_t band) {
        // Ten rows from 0 in 3 bands start at 0, 3 and 6 and end at 10, without gaps.
        return top + static_cast<std::int32_t>(std::int64_t{bottom - top} * band / bands);
    };
    DoInBands(bands, [&](std::int32_t band) { rows(band, start(band), start(band + 1)); });
}

}  // namespace wirolit
