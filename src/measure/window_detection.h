// The window's own detection beside a measurement's. The window detects the stored picture and
// leaves out its row 0 and column 0; a measurement of the upright picture leaves out the upright
// picture's, which for most turns are other sides of the stored picture. Where they are, each row
// goes to both detections, so that the picture is still read once.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "detection/body_rule.h"
#include "detection/segmentation.h"
#include "imaging/picture_sink.h"

namespace wirolit {

struct MeasuredAndWindowBodies {
    DetectedBody measured;
    // The window's body where its pixels that can be body differ from the measurement's; none
    // where the measured body is the window's.
    std::optional<DetectedBody> window;
};

class WindowDetectionSink final : public PictureSink {
  public:
    // `rule` is the measurement's, without a region (the window has none); the window's is the
    // same rule of the stored picture.
    explicit WindowDetectionSink(const BodyRule& rule);
    ~WindowDetectionSink() override;

    void Start(std::int32_t width, std::int32_t height, PixelFormat format) override;
    void SetPalette(std::span<const ColourValue> colours) override;
    void SetFileResolution(std::optional<Resolution> resolution) override;
    void SetFileOrientation(Orientation orientation) override;
    std::unique_ptr<RowWriter> NewWriter() override;
    void Take(Bitmap picture) override;

    // Both bodies, once the reader has written every row.
    MeasuredAndWindowBodies Finish();

  private:
    class BothWriter;

    // Whether the window's pixels that can be body differ from the measurement's, once the
    // picture's size and orientation are known.
    bool WindowDiffers() const;
    // The window's detection, started as the measurement's was, where the two differ: before
    // the first writer, or on a whole picture.
    void StartWindow();

    BodyRule windowRule_;
    BodyRule measuredRule_;
    MaskSink measured_;
    std::unique_ptr<MaskSink> window_;
    bool windowDecided_ = false;
    std::int32_t width_ = 0;
    std::int32_t height_ = 0;
    PixelFormat format_ = PixelFormat::Rgb24;
    std::vector<ColourValue> palette_;
    std::optional<Resolution> resolution_;
    Orientation orientation_ = Orientation::TopLeft;
};

}  // namespace wirolit
