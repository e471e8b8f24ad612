/*
 * Keeps a decoded picture as one bitmap: the writers hand out pointers into its own rows, so
 * decoded pixels need no copy. Start and Take replace that bitmap, so palette, resolution and
 * orientation have to be set after Start.
 */
#include "imaging/picture_sink.h"

#include <algorithm>
#include <utility>

namespace wirolit {

namespace {

class BitmapRowWriter final : public RowWriter {
  public:
    explicit BitmapRowWriter(Bitmap& picture) : picture_(picture) {}

    void Rows(std::int32_t first, std::int32_t count, std::uint8_t** rows) override {
        for (std::int32_t i = 0; i < count; ++i) rows[i] = picture_.Row(first + i);
    }
    // Nothing is left to do: the pixels already lie in the bitmap.
    void Written(std::int32_t, std::int32_t) override {}

  private:
    Bitmap& picture_;
};

}  // namespace

Bitmap RowsOfOneWrite(std::int32_t width, std::int32_t height, PixelFormat format,
                      std::span<const ColourValue> palette) {
    // A picture of 5 rows gets 5 here, one of 1000 gets 16.
    Bitmap rows(width, std::min(height, kMaxRowsPerWrite), format);
    if (!palette.empty()) rows.SetPalette(palette);
    return rows;
}

void BitmapSink::Start(std::int32_t width, std::int32_t height, PixelFormat format) {
    picture_ = Bitmap(width, height, format);
}

void BitmapSink::SetPalette(std::span<const ColourValue> colours) {
    picture_.SetPalette(colours);
}

void BitmapSink::SetFileResolution(std::optional<Resolution> resolution) {
    picture_.SetFileResolution(resolution);
}

void BitmapSink::SetFileOrientation(Orientation orientation) {
    picture_.SetFileOrientation(orientation);
}

// Each writer refers to picture_ itself, so the sink must outlive it.
std::unique_ptr<RowWriter> BitmapSink::NewWriter() {
    return std::make_unique<BitmapRowWriter>(picture_);
}

void BitmapSink::Take(Bitmap picture) {
    picture_ = std::move(picture);
}

}  // namespace wirolit
