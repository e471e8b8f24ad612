// The picture that the sheet is measured from, kept as its gray and the rest of each pixel's
// R + G + B: the gray (R + G + B) / 3 that the markers are searched in and (R + G + B) % 3, a
// byte each, so that every sum the body rule reads is kept exactly, and its red and its blue, a
// byte each, so that its colour is too (green is the sum less both). Made as the photo's rows
// are decoded.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "imaging/picture_sink.h"
#include "platform/bitmap.h"

namespace wirolit {

struct GrayPicture {
    std::int32_t width = 0;
    std::int32_t height = 0;
    // Rows packed, top row first, then the remainders, the reds and the blues stored as the gray
    // is: one block in huge
    // pages, left as allocated until the rows are written, so that the writers of the bands
    // fill its pages at the same time.
    std::unique_ptr<std::uint8_t[]> pixels;
    const std::uint8_t* remainders = nullptr;
    const std::uint8_t* reds = nullptr;
    const std::uint8_t* blues = nullptr;

    const std::uint8_t* Row(std::int32_t y) const {
        return pixels.get() + static_cast<std::size_t>(y) * static_cast<std::size_t>(width);
    }
    // out[0 .. end - begin) := the R + G + B of columns [begin, end) of row y.
    void Sums(std::int32_t y, std::int32_t begin, std::int32_t end, std::uint16_t* out) const;
    // Row y's red and blue, column 0 first.
    const std::uint8_t* Reds(std::int32_t y) const {
        return reds + static_cast<std::size_t>(y) * static_cast<std::size_t>(width);
    }
    const std::uint8_t* Blues(std::int32_t y) const {
        return blues + static_cast<std::size_t>(y) * static_cast<std::size_t>(width);
    }
};

GrayPicture GrayOf(const Bitmap& picture);

// Keeps the gray picture of what a reader decodes, each band's writer making its rows' gray,
// remainders and colours as they are decoded, while they are still in the processor's cache; the
// picture itself is not kept.
class GraySink final : public PictureSink {
  public:
    void Start(std::int32_t width, std::int32_t height, PixelFormat format) override;
    void SetPalette(std::span<const ColourValue> colours) override;
    void SetFileResolution(std::optional<Resolution> resolution) override;
    void SetFileOrientation(Orientation orientation) override;
    void SetFileCamera(const CameraTags& tags) override { camera_ = tags; }
    std::unique_ptr<RowWriter> NewWriter() override;
    void Take(Bitmap picture) override;

    GrayPicture& Gray() { return gray_; }
    Orientation FileOrientation() const { return orientation_; }
    const CameraTags& FileCamera() const { return camera_; }

  private:
    class Writer;

    PixelFormat format_ = PixelFormat::Rgb24;
    std::vector<ColourValue> palette_;
    Orientation orientation_ = Orientation::TopLeft;
    CameraTags camera_;
    GrayPicture gray_;
};

}  // namespace wirolit
