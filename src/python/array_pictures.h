// NumPy arrays as the core's pictures: read through their own strides (any order, negative
// strides included), with no copy but the picture or one-bit mask the core takes.
#pragma once

#include <pybind11/numpy.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/bitmap.h"

namespace wirolit::python {

// What an array holds, once its shape and dtype are checked.
enum class ArrayKind { Rgb, Grey, Mask };

// An array's pixels as a view: element (y, x, c) at data + y * strides[0] + x * strides[1] +
// c * strides[2]. Made with the GIL held; read without it while the array is kept alive.
struct ArrayView {
    ArrayKind kind = ArrayKind::Mask;
    const std::uint8_t* data = nullptr;
    std::int32_t height = 0;
    std::int32_t width = 0;
    std::array<std::ptrdiff_t, 3> strides{};
};

// The view of a picture for measuring: H x W x 3 uint8 (RGB), H x W uint8 (grey) or H x W bool
// (True is body). Raises TypeError or ValueError naming `argument` for any other array, and for
// one with no pixel or one larger than the core holds.
ArrayView PictureView(const pybind11::array& array, const std::string& argument);

// The view of a body mask: any H x W bool or uint8 array, nonzero is body.
ArrayView MaskView(const pybind11::array& array, const std::string& argument);

// The picture of a view as the core reads pictures: RGB as 24-bit pixels, grey as an 8-bit
// grey palette, a mask as two colours with body black and the rest white.
Bitmap PictureOf(const ArrayView& view);

// The core's one-bit mask of a view: every nonzero element black.
Bitmap OneBitMaskOf(const ArrayView& view);

}  // namespace wirolit::python
