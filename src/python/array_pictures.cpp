/*
 * Checks NumPy arrays by rank, dtype and size, describes them as strided views, and copies such a
 * view into the core's bitmaps. PictureView and MaskView work on Python objects and raise Python
 * errors, so they need the GIL; PictureOf and OneBitMaskOf read only the view's pointer, sizes and
 * strides, and can run without it while the array lives. The copying loops ask once a row whether
 * the call is to stop.
 */
#include "python/array_pictures.h"

#include <immintrin.h>

#include <cstring>

#include "platform/interruption.h"

namespace wirolit::python {

namespace py = pybind11;

namespace {

// The shape and strides of a 2-D or 3-D array of one-byte elements, checked against the
// largest picture the core holds.
ArrayView ViewOf(const py::array& array, ArrayKind kind, const std::string& argument) {
    // Only the first two axes are tested here: PictureView has already required a third to be 3.
    for (py::ssize_t axis = 0; axis < 2; ++axis) {
        if (array.shape(axis) == 0) {
            throw py::value_error(argument + ": the array has no pixel (shape " +
                                  std::string(py::str(array.attr("shape"))) + ")");
        }
    }
    const std::int64_t height = array.shape(0);
    const std::int64_t width = array.shape(1);
    // The sides are compared before their product, so that it cannot overflow: two sides of at
    // most 2^28 give at most 2^56. Passing also means that both fit the 32-bit fields below.
    if (height > kMaxBitmapPixels || width > kMaxBitmapPixels ||
        height * width > kMaxBitmapPixels) {
        throw py::value_error(argument + ": " + std::to_string(width) + " x " +
                              std::to_string(height) + " pixels is more than the 2^28 held");
    }
    ArrayView view;
    view.kind = kind;
    view.data = static_cast<const std::uint8_t*>(array.data());
    view.height = static_cast<std::int32_t>(height);
    view.width = static_cast<std::int32_t>(width);
    // The callers admit two or three axes, so the three strides suffice; a 2-D array leaves
    // strides[2] at 0.
    for (py::ssize_t axis = 0; axis < array.ndim(); ++axis)
        view.strides[axis] = array.strides(axis);
    return view;
}

std::string DtypeName(const py::array& array) {
    return py::str(array.dtype());
}

bool IsBool(const py::array& array) {
    return array.dtype().kind() == 'b';
}

bool IsUint8(const py::array& array) {
    return array.dtype().kind() == 'u' && array.itemsize() == 1;
}

// The strides count bytes. With a negative one, data still points at element (0, 0), not at the
// lowest address, and the offsets run backwards from it.
const std::uint8_t* Element(const ArrayView& view, std::int32_t y, std::int32_t x) {
    return view.data + y * view.strides[0] + x * view.strides[1];
}

}  // namespace

ArrayView PictureView(const py::array& array, const std::string& argument) {
    if (array.ndim() == 3) {
        if (!IsUint8(array) || array.shape(2) != 3) {
            throw py::type_error(argument +
                                 ": a 3-D picture must be height x width x 3 uint8 "
                                 "(RGB), not " +
                                 DtypeName(array) + " with " + std::to_string(array.shape(2)) +
                                 " channels");
        }
        return ViewOf(array, ArrayKind::Rgb, argument);
    }
    if (array.ndim() != 2) {
        throw py::type_error(argument +
                             ": an array picture is 2-D (grey or a mask) or 3-D (RGB), "
                             "not " +
                             std::to_string(array.ndim()) + "-D");
    }
    // For two axes the dtype alone decides: a uint8 array of zeros and ones is taken here as
    // almost black grey, while MaskView takes the same array as a mask.
    if (IsBool(array)) return ViewOf(array, ArrayKind::Mask, argument);
    if (IsUint8(array)) return ViewOf(array, ArrayKind::Grey, argument);
    throw py::type_error(argument + ": a 2-D picture is uint8 (grey) or bool (a mask), not " +
                         DtypeName(array));
}

ArrayView MaskView(const py::array& array, const std::string& argument) {
    if (array.ndim() != 2)
        throw py::type_error(argument + ": a mask is 2-D, not " + std::to_string(array.ndim()) +
                             "-D");
    if (!IsBool(array) && !IsUint8(array))
        throw py::type_error(argument + ": a mask is bool or uint8, not " + DtypeName(array));
    // A uint8 mask gets the kind Mask too, so 1 and 255 both count as body later: the copies test
    // only for nonzero.
    return ViewOf(array, ArrayKind::Mask, argument);
}

Bitmap PictureOf(const ArrayView& view) {
    switch (view.kind) {
        case ArrayKind::Rgb: {
            Bitmap picture(view.width, view.height, PixelFormat::Rgb24);
            for (std::int32_t y = 0; y < view.height; ++y) {
                CheckInterruption();
                std::uint8_t* out = picture.Row(y);
                for (std::int32_t x = 0; x < view.width; ++x, out += 3) {
                    // The array has red first along its third axis and the bitmap's row has blue
                    // first, so the channels are swapped on the way.
                    const std::uint8_t* in = Element(view, y, x);
                    out[0] = in[2 * view.strides[2]];
                    out[1] = in[view.strides[2]];
                    out[2] = in[0];
                }
            }
            return picture;
        }
        case ArrayKind::Grey: {
            Bitmap picture(view.width, view.height, PixelFormat::Indexed8);
            std::array<ColourValue, 256> greys{};
            // Entry i is grey level i, so the array's bytes can be stored unchanged as palette
            // indices.
            for (std::uint32_t i = 0; i < greys.size(); ++i) greys[i] = MakeColour(i, i, i);
            picture.SetPalette(greys);
            for (std::int32_t y = 0; y < view.height; ++y) {
                CheckInterruption();
                std::uint8_t* out = picture.Row(y);
                for (std::int32_t x = 0; x < view.width; ++x) out[x] = *Element(view, y, x);
            }
            return picture;
        }
        case ArrayKind::Mask:
            break;
    }
    // Index 1 is black, so a mask's bits are its body: the most significant bit first.
    Bitmap picture(view.width, view.height, PixelFormat::Indexed1);
    const std::array<ColourValue, 2> colours{clWhite, clBlack};
    picture.SetPalette(colours);
    for (std::int32_t y = 0; y < view.height; ++y) {
        CheckInterruption();
        std::uint8_t* out = picture.Row(y);
        for (std::int32_t x = 0; x < view.width; ++x) {
            // Bits are only set here, not cleared, so the new bitmap's rows have to start at zero.
            // Column 10 sets 0x80 >> 2 = 0x20 in byte 1.
            if (*Element(view, y, x) != 0)
                out[x >> 3] |= static_cast<std::uint8_t>(0x80 >> (x & 7));
        }
    }
    return picture;
}

Bitmap OneBitMaskOf(const ArrayView& view) {
    Bitmap mask(view.width, view.height, PixelFormat::Mask1);
    // Sixteen elements can be loaded at once only when they are adjacent bytes; any other column
    // stride gives 0 and leaves whole rows to the scalar loop. At a width of 150 the vector loop
    // takes columns 0 to 127 and the scalar loop 128 to 149.
    const std::int32_t wholeWords = view.strides[1] == 1 ? view.width / 64 * 64 : 0;
    for (std::int32_t y = 0; y < view.height; ++y) {
        CheckInterruption();
        std::uint8_t* out = mask.Row(y);
        const std::uint8_t* row = Element(view, y, 0);
        // Column x is bit x % 8 of byte x / 8: a row reads as little-endian words.
        const auto put = [out](std::int32_t begin, std::int32_t end, std::uint64_t word) {
            // Shifts split the word lowest byte first whatever the processor's byte order. Only
            // the bytes the columns need are copied, so a short last word stays inside the row: 22
            // columns copy (22 + 7) / 8 = 3 bytes.
            std::uint8_t bytes[8];
            for (int b = 0; b < 8; ++b) bytes[b] = static_cast<std::uint8_t>(word >> (8 * b));
            std::memcpy(out + begin / 8, bytes, static_cast<std::size_t>((end - begin + 7) / 8));
        };
        // Elements next to each other sixteen at a time: a bit for each byte that is not zero.
        for (std::int32_t begin = 0; begin < wholeWords; begin += 64) {
            std::uint64_t word = 0;
            for (int part = 0; part < 4; ++part) {
                const __m128i bytes =
                    _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + begin + 16 * part));
                // The comparison marks the zero bytes, so its mask is inverted. The inversion also
                // sets the upper 16 bits, which must be masked off or they would spill into the
                // columns of the next part.
                const auto zeros = static_cast<std::uint32_t>(
                    _mm_movemask_epi8(_mm_cmpeq_epi8(bytes, _mm_setzero_si128())));
                word |= std::uint64_t{~zeros & 0xffffu} << (16 * part);
            }
            put(begin, begin + 64, word);
        }
        // begin stays a multiple of 64, so each word starts on a whole byte of the output row.
        for (std::int32_t begin = wholeWords; begin < view.width; begin += 64) {
            const std::int32_t end = std::min(view.width, begin + 64);
            std::uint64_t word = 0;
            for (std::int32_t x = begin; x < end; ++x)
                word |= std::uint64_t{row[x * view.strides[1]] != 0} << (x - begin);
            put(begin, end, word);
        }
    }
    return mask;
}

}  // namespace wirolit::python
