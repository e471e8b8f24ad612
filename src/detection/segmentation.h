// Threshold segmentation of the working picture into the black-on-white mask.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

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
};

// Detects the body in a picture's rows as a reader decodes them, so that the picture itself is
// never stored: the same mask and numbers as BlankMask and DetectObject give on the whole
// picture, since each row goes through the same classification. A picture handed over whole is
// detected as it is.
class MaskSink final : public PictureSink {
  public:
    explicit MaskSink(std::int32_t threshold) : threshold_(threshold) {}

    void Start(std::int32_t width, std::int32_t height, PixelFormat format) override;
    void SetPalette(std::span<const ColourValue> colours) override;
    void SetFileResolution(std::optional<Resolution> resolution) override;
    void SetFileOrientation(Orientation orientation) override;
    std::unique_ptr<RowWriter> NewWriter() override;
    void Take(Bitmap picture) override;

    // The body, once the reader has written every row.
    DetectedBody Finish();

  private:
    class Writer;

    std::int32_t threshold_;
    PixelFormat format_ = PixelFormat::Rgb24;
    std::vector<ColourValue> palette_;
    std::vector<std::int32_t> found_;  // object pixels of each row, written by the writers
    bool tallied_ = false;
    DetectedBody body_;
};

}  // namespace wirolit
