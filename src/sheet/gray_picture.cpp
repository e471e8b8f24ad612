#include "sheet/gray_picture.h"

#include <utility>
#include <vector>

#include "detection/pixel_sums.h"

namespace wirolit {

namespace {

// out := the gray of the first `sums.size()` pixels of a row whose R + G + B are `sums`.
void GrayFromSums(std::span<const std::uint16_t> sums, std::uint8_t* out) {
    for (std::size_t x = 0; x < sums.size(); ++x) out[x] = static_cast<std::uint8_t>(sums[x] / 3);
}

std::uint8_t* GrayRow(GrayPicture& gray, std::int32_t y) {
    return gray.pixels.get() + static_cast<std::size_t>(y) * static_cast<std::size_t>(gray.width);
}

void StartGray(GrayPicture& gray, std::int32_t width, std::int32_t height) {
    gray.width = width;
    gray.height = height;
    gray.pixels = std::make_unique_for_overwrite<std::uint8_t[]>(static_cast<std::size_t>(width) *
                                                                 static_cast<std::size_t>(height));
}

}  // namespace

GrayPicture GrayOf(const Bitmap& picture) {
    GrayPicture gray;
    StartGray(gray, picture.Width(), picture.Height());
    if (picture.Empty()) return gray;
    const RowSums sumsOf(picture);
    std::vector<std::uint16_t> sums(static_cast<std::size_t>(picture.Width()));
    for (std::int32_t y = 0; y < picture.Height(); ++y) {
        sumsOf(picture.Row(y), 0, picture.Width(), sums.data());
        GrayFromSums(sums, GrayRow(gray, y));
    }
    return gray;
}

class GraySink::Writer final : public RowWriter {
  public:
    Writer(std::unique_ptr<RowWriter> picture, const Bitmap& storage, GrayPicture& gray)
        : picture_(std::move(picture)),
          sumsOf_(storage),
          gray_(gray),
          sums_(static_cast<std::size_t>(gray.width)) {}

    void Rows(std::int32_t first, std::int32_t count, std::uint8_t** rows) override {
        picture_->Rows(first, count, rows);
        for (std::int32_t i = 0; i < count; ++i) rows_[static_cast<std::size_t>(i)] = rows[i];
    }

    void Written(std::int32_t first, std::int32_t count) override {
        picture_->Written(first, count);
        for (std::int32_t i = 0; i < count; ++i) {
            sumsOf_(rows_[static_cast<std::size_t>(i)], 0, gray_.width, sums_.data());
            GrayFromSums(sums_, GrayRow(gray_, first + i));
        }
    }

  private:
    std::unique_ptr<RowWriter> picture_;
    RowSums sumsOf_;
    GrayPicture& gray_;
    std::vector<std::uint16_t> sums_;
    std::array<const std::uint8_t*, kMaxRowsPerWrite> rows_{};
};

void GraySink::Start(std::int32_t width, std::int32_t height, PixelFormat format) {
    picture_.Start(width, height, format);
    StartGray(gray_, width, height);
}

void GraySink::SetPalette(std::span<const ColourValue> colours) {
    picture_.SetPalette(colours);
}

void GraySink::SetFileResolution(std::optional<Resolution> resolution) {
    picture_.SetFileResolution(resolution);
}

void GraySink::SetFileOrientation(Orientation orientation) {
    picture_.SetFileOrientation(orientation);
}

std::unique_ptr<RowWriter> GraySink::NewWriter() {
    return std::make_unique<Writer>(picture_.NewWriter(), picture_.Picture(), gray_);
}

void GraySink::Take(Bitmap picture) {
    gray_ = GrayOf(picture);
    picture_.Take(std::move(picture));
}

}  // namespace wirolit
