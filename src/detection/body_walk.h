// The pixels of one body found again from one of its pixels, run by run, for drawing each body
// of a picture in a colour of its own.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "detection/labelling.h"
#include "platform/bitmap.h"

namespace wirolit {

class BodyWalk {
  public:
    // Walks the bodies of `mask` (one bit a pixel, black is body) connected by `connectivity`.
    // Keeps one bit a pixel of its own, for the pixels already walked.
    BodyWalk(const Bitmap& mask, Connectivity connectivity);

    // The runs [begin, end) of each row of the body that holds the black pixel `seed`, each
    // once, in no particular order. A body already walked, or a seed that is no body pixel,
    // gives none.
    std::vector<std::array<std::int32_t, 3>> Runs(std::array<std::int32_t, 2> seed);

  private:
    bool Black(std::int32_t x, std::int32_t y) const;
    bool Walked(std::int32_t x, std::int32_t y) const;
    // Marks and returns the whole run of unwalked black pixels through (x, y).
    std::array<std::int32_t, 3> TakeRun(std::int32_t x, std::int32_t y);

    const Bitmap& mask_;
    std::int32_t reach_;  // how far beyond a run a pixel of the next row still touches it
    std::vector<std::uint64_t> walked_;
    std::size_t wordsPerRow_;
};

}  // namespace wirolit
