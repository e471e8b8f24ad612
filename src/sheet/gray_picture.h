// The gray picture that the sheet's markers are searched in: (R + G + B) / 3 of every pixel, one
// byte a pixel, made as the photo's rows are decoded.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <span>

#include "imaging/picture_sink.h"
#include "platform/bitmap.h"

namespace wirolit {

struct GrayPicture {
    std::int32_t width = 0;
    std::int32_t height = 0;
    // Rows packed, top row first; left as allocated until the rows are written, so that the
    // writers of the bands fill its pages at the same time.
    std::unique_ptr<std::uint8_t[]> pixels;

    const std::uint8_t* Row(std::int32_t y) const {
        return pixels.get() + static_cast<std::size_t>(y) * static_cast<std::size_t>(width);
    }
};

GrayPicture GrayOf(const Bitmap& picture);

// Keeps the picture as a bitmap and its gray beside it: each band's writer makes the gray of its
// rows as they are decoded, while they are still in the processor's cache.
class GraySink final : public PictureSink {
  public:
    void Start(std::int32_t width, std::int32_t height, PixelFormat format) override;
    void SetPalette(std::span<const ColourValue> colours) override;
    void SetFileResolution(std::optional<Resolution> resolution) override;
    void SetFileOrientation(Orientation orientation) override;
    std::unique_ptr<RowWriter> NewWriter() override;
    void Take(Bitmap picture) override;

    Bitmap& Picture() { return picture_.Picture(); }
    GrayPicture& Gray() { return gray_; }

  private:
    class Writer;

    BitmapSink picture_;
    GrayPicture gray_;
};

// A photo with its gray.
struct PictureWithGray {
    Bitmap picture;
    GrayPicture gray;
};

}  // namespace wirolit
