// The R + G + B of the pixels of a row, in any storage, as a pixel read gives the colours.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/bitmap.h"

namespace wirolit {

class RowSums {
  public:
    // Rows stored as `picture` stores them: its format, palette and channel masks.
    explicit RowSums(const Bitmap& picture);

    // out[i] := R + G + B of column from + i of `row`, for columns [from, to).
    void operator()(const std::uint8_t* row, std::int32_t from, std::int32_t to,
                    std::uint16_t* out) const;

  private:
    PixelFormat format_;
    bool colourValueWords_;
    ChannelField red_, green_, blue_;
    std::vector<std::uint16_t> table_;  // the sum of each pixel code of the few-code formats
    bool shuffles_;
};

}  // namespace wirolit
