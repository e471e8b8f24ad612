/*
 * Runs one or two detections over a picture that is read once. Size, format, palette, resolution
 * and orientation go to the measured sink at once and are also kept here, because the need for a
 * second sink is known only when the first writer is asked for. If the two candidate boxes differ,
 * that sink is started from the kept values and rows reach both through a paired writer. A whole
 * picture handed to Take gets the same test, and Finish collects the results.
 */
#include "measure/window_detection.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <utility>

namespace wirolit {

namespace {

BodyRule OfStoredPicture(BodyRule rule) {
    rule.upright = false;
    return rule;
}

}  // namespace

// Gives the reader the measurement's row storage and copies each written row to the window's.
class WindowDetectionSink::BothWriter final : public RowWriter {
  public:
    BothWriter(std::unique_ptr<RowWriter> measured, std::unique_ptr<RowWriter> window,
               std::size_t rowBytes)
        : measured_(std::move(measured)), window_(std::move(window)), rowBytes_(rowBytes) {}

    // The reader sees only the measured sink's row pointers. They are kept so that Written can
    // find the filled rows again, so a block must be written before the next is requested, and
    // count may not exceed kMaxRowsPerWrite.
    void Rows(std::int32_t first, std::int32_t count, std::uint8_t** rows) override {
        measured_->Rows(first, count, rows);
        window_->Rows(first, count, windowRows_.data());
        std::copy(rows, rows + count, measuredRows_.begin());
    }
    void Written(std::int32_t first, std::int32_t count) override {
        // The copy comes before either Written call, while both sinks' row storage is still theirs
        // to fill.
        for (std::int32_t i = 0; i < count; ++i) {
            const auto at = static_cast<std::size_t>(i);
            std::memcpy(windowRows_[at], measuredRows_[at], rowBytes_);
        }
        measured_->Written(first, count);
        window_->Written(first, count);
    }

  private:
    std::unique_ptr<RowWriter> measured_;
    std::unique_ptr<RowWriter> window_;
    const std::size_t rowBytes_;
    std::array<std::uint8_t*, kMaxRowsPerWrite> measuredRows_{};
    std::array<std::uint8_t*, kMaxRowsPerWrite> windowRows_{};
};

WindowDetectionSink::WindowDetectionSink(const BodyRule& rule)
    : windowRule_(OfStoredPicture(rule)), measuredRule_(rule), measured_(rule) {}

WindowDetectionSink::~WindowDetectionSink() = default;

void WindowDetectionSink::Start(std::int32_t width, std::int32_t height, PixelFormat format) {
    measured_.Start(width, height, format);
    width_ = width;
    height_ = height;
    format_ = format;
}

void WindowDetectionSink::SetPalette(std::span<const ColourValue> colours) {
    measured_.SetPalette(colours);
    palette_.assign(colours.begin(), colours.end());
}

void WindowDetectionSink::SetFileResolution(std::optional<Resolution> resolution) {
    measured_.SetFileResolution(resolution);
    resolution_ = resolution;
}

void WindowDetectionSink::SetFileOrientation(Orientation orientation) {
    measured_.SetFileOrientation(orientation);
    orientation_ = orientation;
}

// Both rules get the same size and orientation and differ at most in `upright`, so a rule that
// already has it false needs no second detection.
bool WindowDetectionSink::WindowDiffers() const {
    return CandidateAreaOf(measuredRule_, width_, height_, orientation_).Box() !=
           CandidateAreaOf(windowRule_, width_, height_, orientation_).Box();
}

void WindowDetectionSink::StartWindow() {
    // The choice is made once; later writers share the same window sink, or its absence.
    if (windowDecided_) return;
    windowDecided_ = true;
    if (!WindowDiffers()) return;
    window_ = std::make_unique<MaskSink>(windowRule_);
    window_->Start(width_, height_, format_);
    window_->SetPalette(palette_);
    window_->SetFileResolution(resolution_);
    window_->SetFileOrientation(orientation_);
}

std::unique_ptr<RowWriter> WindowDetectionSink::NewWriter() {
    StartWindow();
    std::unique_ptr<RowWriter> measured = measured_.NewWriter();
    if (!window_) return measured;
    // Bits are rounded up to whole bytes and row padding is left out: 10 pixels of 1 bit give (10
    // + 7) / 8 = 2 bytes.
    const std::size_t rowBytes =
        (static_cast<std::size_t>(width_) * static_cast<std::size_t>(BitsPerPixel(format_)) + 7) /
        8;
    return std::make_unique<BothWriter>(std::move(measured), window_->NewWriter(), rowBytes);
}

void WindowDetectionSink::Take(Bitmap picture) {
    width_ = picture.Width();
    height_ = picture.Height();
    orientation_ = picture.FileOrientation();
    if (WindowDiffers()) {
        window_ = std::make_unique<MaskSink>(windowRule_);
        // A Bitmap can only be moved, so the window gets a clone before the original is given away
        // below.
        window_->Take(picture.Clone());
    }
    measured_.Take(std::move(picture));
}

MeasuredAndWindowBodies WindowDetectionSink::Finish() {
    MeasuredAndWindowBodies bodies{measured_.Finish(), std::nullopt};
    if (window_) bodies.window = window_->Finish();
    return bodies;
}

}  // namespace wirolit
