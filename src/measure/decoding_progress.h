// A picture sink that passes everything on to another and reports how much of the picture is
// decoded: the rows written so far of a picture decoded row by row, all of it when a reader hands
// the picture over whole.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <thread>

#include "imaging/picture_sink.h"
#include "platform/progress.h"

namespace wirolit {

class DecodingProgress final : public PictureSink {
  public:
    // Reports to `progress` (0 to 100) on the thread that makes this sink alone, so that a front
    // end's sink is never called from a helper thread; rows that helpers write are counted there
    // the next time that thread writes rows or the picture is done.
    DecodingProgress(PictureSink& next, ProgressSink& progress);

    void Start(std::int32_t width, std::int32_t height, PixelFormat format) override;
    void SetPalette(std::span<const ColourValue> colours) override;
    void SetFileResolution(std::optional<Resolution> resolution) override;
    void SetFileOrientation(Orientation orientation) override;
    std::unique_ptr<RowWriter> NewWriter() override;
    void Take(Bitmap picture) override;

  private:
    class Writer;
    void Report();

    PictureSink& next_;
    ProgressSink& progress_;
    const std::thread::id owner_;
    std::int64_t height_ = 0;
    std::atomic<std::int64_t> rows_{0};
    std::int64_t reported_ = -1;  // by the owner
};

}  // namespace wirolit
