// Where a reader puts the picture it decodes: a bitmap, or whatever is made of its rows as they
// come, so that a picture that is only wanted for what its rows give is never stored whole.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>

#include "imaging/exif_camera.h"
#include "platform/bitmap.h"

namespace wirolit {

// The most rows that one RowWriter::Rows call asks for.
inline constexpr std::int32_t kMaxRowsPerWrite = 16;

// Takes the decoded rows of one band of a picture. Each band has a writer of its own, and the
// writers of different bands may work at the same time, each on rows of its own.
class RowWriter {
  public:
    virtual ~RowWriter() = default;
    // The storage of rows [first, first + count) of the picture, count at most kMaxRowsPerWrite,
    // in the storage format the sink was started with: rows[i] takes row first + i, the
    // picture's width of pixels. Nothing is allocated here.
    virtual void Rows(std::int32_t first, std::int32_t count, std::uint8_t** rows) = 0;
    // Rows [first, first + count) of the last Rows call now hold their pixels.
    virtual void Written(std::int32_t first, std::int32_t count) = 0;
};

// A reader that decodes row by row calls Start, then SetPalette, SetFileResolution and
// SetFileOrientation as they apply, then makes a writer for each band and writes every row once. A
// reader that decodes the picture whole hands it to Take instead.
class PictureSink {
  public:
    virtual ~PictureSink() = default;
    // The picture's size and storage, before anything else. Throws EOutOfMemory past
    // kMaxBitmapPixels before anything is allocated, as a bitmap of that size does.
    virtual void Start(std::int32_t width, std::int32_t height, PixelFormat format) = 0;
    // Palette formats: the colours, before the first writer is made.
    virtual void SetPalette(std::span<const ColourValue> colours) = 0;
    virtual void SetFileResolution(std::optional<Resolution> resolution) = 0;
    // The turn the file records to make the picture upright; the rows are written as stored.
    virtual void SetFileOrientation(Orientation orientation) = 0;
    // The camera's focal tags the file records, for a sink that uses them; the rest ignore them.
    virtual void SetFileCamera(const CameraTags& /*tags*/) {}
    virtual std::unique_ptr<RowWriter> NewWriter() = 0;
    // The whole picture, from a reader that decodes it whole.
    virtual void Take(Bitmap picture) = 0;
};

// The few rows that one RowWriter::Rows call fills, for a writer that keeps rows of its own: a
// bitmap of the picture's width, storage and palette, and of at most kMaxRowsPerWrite rows.
Bitmap RowsOfOneWrite(std::int32_t width, std::int32_t height, PixelFormat format,
                      std::span<const ColourValue> palette);

// Keeps the picture as a bitmap; the decoder writes straight into its rows.
class BitmapSink final : public PictureSink {
  public:
    void Start(std::int32_t width, std::int32_t height, PixelFormat format) override;
    void SetPalette(std::span<const ColourValue> colours) override;
    void SetFileResolution(std::optional<Resolution> resolution) override;
    void SetFileOrientation(Orientation orientation) override;
    std::unique_ptr<RowWriter> NewWriter() override;
    void Take(Bitmap picture) override;

    Bitmap& Picture() { return picture_; }

  private:
    Bitmap picture_;
};

}  // namespace wirolit
