/*
 * Passes a decoded picture on to the next sink unchanged and reports how much has been written as
 * a percentage. Each writer it hands out wraps one of the next sink's and adds its finished rows
 * to a shared count, from which Report works out the position.
 */
#include "measure/decoding_progress.h"

#include <utility>

namespace wirolit {

// Refers to the sink that made it, so it must not outlive that sink. Rows count only once the next
// writer has taken them.
class DecodingProgress::Writer final : public RowWriter {
  public:
    Writer(DecodingProgress& sink, std::unique_ptr<RowWriter> next)
        : sink_(sink), next_(std::move(next)) {}

    void Rows(std::int32_t first, std::int32_t count, std::uint8_t** rows) override {
        next_->Rows(first, count, rows);
    }
    void Written(std::int32_t first, std::int32_t count) override {
        next_->Written(first, count);
        sink_.rows_ += count;
        sink_.Report();
    }

  private:
    DecodingProgress& sink_;
    std::unique_ptr<RowWriter> next_;
};

DecodingProgress::DecodingProgress(PictureSink& next, ProgressSink& progress)
    : next_(next), progress_(progress), owner_(std::this_thread::get_id()) {}

void DecodingProgress::Start(std::int32_t width, std::int32_t height, PixelFormat format) {
    next_.Start(width, height, format);
    height_ = height;
    reported_ = 0;
    progress_.SetPosition(0);
}

void DecodingProgress::SetPalette(std::span<const ColourValue> colours) {
    next_.SetPalette(colours);
}

void DecodingProgress::SetFileResolution(std::optional<Resolution> resolution) {
    next_.SetFileResolution(resolution);
}

void DecodingProgress::SetFileOrientation(Orientation orientation) {
    next_.SetFileOrientation(orientation);
}

std::unique_ptr<RowWriter> DecodingProgress::NewWriter() {
    return std::make_unique<Writer>(*this, next_.NewWriter());
}

void DecodingProgress::Take(Bitmap picture) {
    next_.Take(std::move(picture));
    // Sets the end outright, since rows finished on other threads may not have been reported.
    progress_.SetPosition(100);
}

void DecodingProgress::Report() {
    // Only the thread that built this object reports, though rows from all writers count. The
    // height test also prevents a division by zero. With 150 of 600 rows the position is 25, and
    // it is passed on only when the whole percentage changes.
    if (std::this_thread::get_id() != owner_ || height_ <= 0) return;
    const std::int64_t position = rows_ * 100 / height_;
    if (position == reported_) return;
    reported_ = position;
    progress_.SetPosition(position);
}

}  // namespace wirolit
