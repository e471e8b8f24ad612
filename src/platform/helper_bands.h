// Work split into bands of its own and done at once on helper threads.
#pragma once

#include <cstdint>
#include <functional>

namespace wirolit {

// Does work(0) .. work(bands - 1) and returns when all are done: band 0 on the calling thread,
// each other band on a helper thread of its own. A band whose thread cannot be started is done
// on the calling thread, so the work never depends on threads being had. The bands must be
// independent, and work must not throw.
void DoInBands(std::int32_t bands, const std::function<void(std::int32_t band)>& work);

// How many bands work over `pixels` pixels is worth: one for each `pixelsPerBand` of them, at
// most the cores the calling thread may use and `most`, at least one.
std::int32_t BandsFor(std::int64_t pixels, std::int64_t pixelsPerBand, std::int64_t most);

// Rows [top, bottom) in `bands` bands done as DoInBands does them: band b takes rows
// [top + n b / bands, top + n (b + 1) / bands) of the n rows, and rows(b, begin, end) does them.
void DoRowsInBands(
    std::int32_t top, std::int32_t bottom, std::int32_t bands,
    const std::function<void(std::int32_t band, std::int32_t begin, std::int32_t end)>& rows);

}  // namespace wirolit
