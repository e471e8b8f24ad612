// Threshold segmentation of the working picture into the black-on-white mask.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <vector>

#include "detection/auto_threshold.h"
#include "detection/body_rule.h"
#include "detection/local_background.h"
#include "imaging/picture_sink.h"
#include "platform/bitmap.h"
#include "platform/progress.h"

namespace wirolit {

// The blank mask of a freshly loaded picture: all white, in the storage the mask always has.
Bitmap BlankMask(std::int32_t width, std::int32_t height);

// Every pixel of rows 1..H-1, columns 1..W-1 whose R + G + B is at most `threshold` becomes black
// in `mask`, every other visited pixel white; row 0 and column 0 are never touched. The counts
// are updated in place; the bar is set after every row and to 0 at the end. Large pictures are
// classified in bands of rows on helper threads first; the numbers and the bar then follow the
// rows in order, exactly as a scan pixel by pixel leaves them after each row. A mask smaller than
// the source is written as far as it reaches.
void DetectObject(const Bitmap& source, Bitmap& mask, std::int32_t threshold,
                  std::int32_t& objectPixelCount, std::int32_t& firstObjectRow,
                  std::int32_t& lastObjectRow, ProgressSink& bar);

// The body found in a picture, with what its file said besides the pixels.
struct DetectedBody {
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::optional<Resolution> fileResolution;
    // The turn that makes the picture upright; the mask is as stored.
    Orientation orientation = Orientation::TopLeft;
    Bitmap mask;
    std::int32_t objectPixelCount = 0;
    std::int32_t firstObjectRow = 0;
    std::int32_t lastObjectRow = 0;
    // The threshold the pixels were classified at, and how it was chosen.
    std::int32_t threshold = 0;
    ThresholdMethod thresholdMethod = ThresholdMethod::Fixed;
    // With ThresholdMethod::Local: the background's radius in pixels; the threshold is then one
    // of contrast, R + G + B less the background's level.
    std::int32_t localRadius = 0;
    // The stored pixels that could be body: the rule's candidate area (CandidateAreaOf).
    PixelBox candidates;
    // Under BodyRule::keepSums: the R + G + B of each candidate pixel, width a row, 0 elsewhere;
    // and with ThresholdMethod::Local the background's surface the contrasts were taken to.
    std::vector<std::uint16_t> sums;
    std::optional<LocalBackground> background;
};

class SumStore;

// Detects the body in a picture's rows as a reader decodes them, so that the picture itself is
// never stored. Under a dark body's fixed threshold with no region, of the stored picture, this is
// the window's rule: the same mask and numbers as BlankMask and DetectObject give on the whole
// picture, since each row goes through the same classification; a light body takes the pixels
// that rule leaves, only pixels in the region can be body, and a rule of the upright picture
// leaves out that picture's row 0 and column 0 instead of the stored picture's. A fixed threshold
// classifies each row as it comes. An automatic one is known only once every row is in: until
// then the R + G + B of each pixel that can be body is kept compactly (the mask is made only
// then), and the histogram of those sums gives the threshold. A picture handed over whole is
// detected from the picture itself.
//
// Throws Exception when an automatic threshold separates nothing: no pixel can be body, or
// every one has the same R + G + B; and when a region holds no pixel that can be body (from
// Finish for a decoded picture, from Take for a whole one).
class MaskSink final : public PictureSink {
  public:
    explicit MaskSink(const BodyRule& rule);
    // A dark body at a fixed threshold.
    explicit MaskSink(std::int32_t threshold);
    ~MaskSink() override;

    void Start(std::int32_t width, std::int32_t height, PixelFormat format) override;
    void SetPalette(std::span<const ColourValue> colours) override;
    void SetFileResolution(std::optional<Resolution> resolution) override;
    void SetFileOrientation(Orientation orientation) override;
    std::unique_ptr<RowWriter> NewWriter() override;
    void Take(Bitmap picture) override;

    // The body, once the reader has written every row.
    DetectedBody Finish();

  private:
    class FixedWriter;
    class SumWriter;

    // The area's rows of a mask that the classification at the threshold has written, brought to
    // the rule: the tone applied and every pixel that cannot be body cleared.
    void ApplyRule(std::vector<std::int32_t>& found);

    // The candidate area, once the picture's size and orientation are known: before the first
    // writer (a reader reports the orientation before it writes a row), or on a whole picture.
    void PlaceArea();
    // The error of a region that leaves no pixel that can be body.
    void CheckRegion() const;

    // The kept sums classified at the threshold found, or against the background around each
    // pixel (which finds the threshold of their contrast), into the mask.
    void ClassifyStored();
    void ClassifyLocally();
    // The store's sums into the body's own, before they are classified.
    void KeepSums();

    // The threshold of the histogram, or the error that it separates nothing.
    std::int32_t ThresholdOf(const SumHistogram& histogram) const;

    BodyRule rule_;
    CandidateArea area_;
    bool placed_ = false;
    PixelFormat format_ = PixelFormat::Rgb24;
    std::vector<ColourValue> palette_;
    std::vector<std::int32_t> found_;  // object pixels of each row, written by the writers
    // An automatic threshold's sums and the histograms of the writers.
    std::unique_ptr<SumStore> store_;
    std::mutex histogramsMutex_;
    std::vector<std::unique_ptr<SumHistogram>> histograms_;
    bool tallied_ = false;
    DetectedBody body_;
};

}  // namespace wirolit
