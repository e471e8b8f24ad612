/*
 * Turns a picture into four byte planes in one block, from which each pixel's R + G + B and colour
 * can be had back exactly. A whole bitmap goes through GrayOf, rows still being decoded go through
 * GraySink's writers, and both size the block with StartGray and then fill it row by row with
 * SplitSums and SplitColours. The sink's Start and SetPalette have to come before NewWriter,
 * because a writer builds its row buffer from the size, format and palette it finds then. The
 * writers share the one picture and keep everything else to themselves.
 */
#include "sheet/gray_picture.h"

#include "detection/pixel_sums.h"
#include "platform/errors.h"
#include "platform/huge_pages.h"

namespace wirolit {

namespace {

// Plane 0 is the gray, 1 the remainders, 2 the reds and 3 the blues.
std::uint8_t* PlaneRow(GrayPicture& gray, std::int32_t plane, std::int32_t y) {
    // Planes lie one after another, so with a height of 100, row 5 of plane 2 is row 205 of the
    // block. StartGray's pointers follow the same order, and the two must change together.
    return gray.pixels.get() +
           (static_cast<std::size_t>(plane) * static_cast<std::size_t>(gray.height) +
            static_cast<std::size_t>(y)) *
               static_cast<std::size_t>(gray.width);
}

// Row y's red and blue from a row of `rows` (any storage): the bytes of 24-bit rows, each
// pixel's colour of the others.
void SplitColours(const Bitmap& rows, std::int32_t i, GrayPicture& gray, std::int32_t y) {
    std::uint8_t* const red = PlaneRow(gray, 2, y);
    std::uint8_t* const blue = PlaneRow(gray, 3, y);
    if (rows.Format() == PixelFormat::Rgb24) {
        const std::uint8_t* p = rows.Row(i);
        for (std::int32_t x = 0; x < gray.width; ++x, p += 3) {
            // The bytes run blue, green, red; green is passed over, since the sum less red and
            // blue gives it.
            blue[x] = p[0];
            red[x] = p[2];
        }
        return;
    }
    for (std::int32_t x = 0; x < gray.width; ++x) {
        const ColourValue c = rows.Pixel(x, i);
        red[x] = static_cast<std::uint8_t>(RedOf(c));
        blue[x] = static_cast<std::uint8_t>(BlueOf(c));
    }
}

// Row y of `gray` from the R + G + B of its pixels.
void SplitSums(std::span<const std::uint16_t> sums, GrayPicture& gray, std::int32_t y) {
    std::uint8_t* const out = PlaneRow(gray, 0, y);
    std::uint8_t* const rest = PlaneRow(gray, 1, y);
    for (std::size_t x = 0; x < sums.size(); ++x) {
        // The sum is at most 765, so its third fits a byte: 500 splits into 166 and 2, and Sums
        // gives back 3 * 166 + 2 = 500.
        const std::uint16_t third = sums[x] / 3;
        out[x] = static_cast<std::uint8_t>(third);
        rest[x] = static_cast<std::uint8_t>(sums[x] - 3 * third);
    }
}

void StartGray(GrayPicture& gray, std::int32_t width, std::int32_t height) {
    if (width < 0 || height < 0) throw EInvalidGraphic();
    // Multiplied in 64 bits, so that a large width and height cannot overflow before the
    // comparison.
    if (std::int64_t{width} * height > kMaxBitmapPixels) throw EOutOfMemory();
    gray.width = width;
    gray.height = height;
    const auto rows = static_cast<std::size_t>(height);
    const std::size_t pixels = static_cast<std::size_t>(width) * rows;
    // Left unset, as the rows are written whole (make_unique_for_overwrite, which emscripten's
    // C++ library has not).
    gray.pixels = std::unique_ptr<std::uint8_t[]>(new std::uint8_t[4 * pixels]);
    // These point into the heap block itself, so they stay right when the GrayPicture is moved.
    gray.remainders = gray.pixels.get() + pixels;
    gray.reds = gray.pixels.get() + 2 * pixels;
    gray.blues = gray.pixels.get() + 3 * pixels;
    AdviseHugePages(gray.pixels.get(), 4 * pixels);
}

}  // namespace

void GrayPicture::Sums(std::int32_t y, std::int32_t begin, std::int32_t end,
                       std::uint16_t* out) const {
    const std::uint8_t* gray = Row(y);
    const std::uint8_t* rest =
        remainders + static_cast<std::size_t>(y) * static_cast<std::size_t>(width);
    for (std::int32_t x = begin; x < end; ++x)
        out[x - begin] = static_cast<std::uint16_t>(3 * gray[x] + rest[x]);
}

GrayPicture GrayOf(const Bitmap& picture) {
    GrayPicture gray;
    StartGray(gray, picture.Width(), picture.Height());
    // The size is already set by now, so an empty picture still comes back with its width and
    // height.
    if (picture.Empty()) return gray;
    const RowSums sumsOf(picture);
    std::vector<std::uint16_t> sums(static_cast<std::size_t>(picture.Width()));
    for (std::int32_t y = 0; y < picture.Height(); ++y) {
        sumsOf(picture.Row(y), 0, picture.Width(), sums.data());
        SplitSums(sums, gray, y);
        SplitColours(picture, y, gray, y);
    }
    return gray;
}

// Holds a reference to the sink's picture, so the sink must outlive it. Its bitmap has room for
// one write's rows and is used again for the next.
class GraySink::Writer final : public RowWriter {
  public:
    explicit Writer(GraySink& sink)
        : gray_(sink.gray_),
          rows_(RowsOfOneWrite(sink.gray_.width, sink.gray_.height, sink.format_, sink.palette_)),
          sumsOf_(rows_),
          sums_(static_cast<std::size_t>(sink.gray_.width)) {}

    void Rows(std::int32_t, std::int32_t count, std::uint8_t** rows) override {
        // The decoder fills the writer's own buffer from its top row, whichever picture rows these
        // are; Written is told their place.
        for (std::int32_t i = 0; i < count; ++i) rows[i] = rows_.Row(i);
    }

    void Written(std::int32_t first, std::int32_t count) override {
        for (std::int32_t i = 0; i < count; ++i) {
            sumsOf_(rows_.Row(i), 0, gray_.width, sums_.data());
            SplitSums(sums_, gray_, first + i);
            SplitColours(rows_, i, gray_, first + i);
        }
    }

  private:
    GrayPicture& gray_;
    // Declared before sumsOf_, which is constructed from it.
    Bitmap rows_;
    RowSums sumsOf_;
    std::vector<std::uint16_t> sums_;
};

void GraySink::Start(std::int32_t width, std::int32_t height, PixelFormat format) {
    format_ = format;
    StartGray(gray_, width, height);
}

void GraySink::SetPalette(std::span<const ColourValue> colours) {
    palette_.assign(colours.begin(), colours.end());
}

// The sheet gives the scale, whatever the file says.
void GraySink::SetFileResolution(std::optional<Resolution>) {}

void GraySink::SetFileOrientation(Orientation orientation) {
    orientation_ = orientation;
}

std::unique_ptr<RowWriter> GraySink::NewWriter() {
    return std::make_unique<Writer>(*this);
}

void GraySink::Take(Bitmap picture) {
    // For a picture that arrives whole: it replaces what Start had set up.
    gray_ = GrayOf(picture);
    orientation_ = picture.FileOrientation();
}

}  // namespace wirolit
