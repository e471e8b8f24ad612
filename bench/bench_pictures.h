// The pictures that the benchmark measures on, generated at run time: a photo-like dark body on a
// textured light background.
#pragma once

#include <cstdint>
#include <string>

#include "platform/progress.h"

namespace wirolit::bench {

struct PictureFiles {
    std::string colourJpeg;
    std::string colourJpegRestarts;  // the same with a restart marker at every MCU row
    std::string grayJpeg;
    std::string bmp24;
    std::string png24;
    std::int32_t width = 0;
    std::int32_t height = 0;
};

// Brightness sum at which the body separates from the background.
inline constexpr std::int32_t kThreshold = 382;

// Writes the colour JPEG (quality 90, once without and once with restart markers), the grayscale
// JPEG, the 24-bit BMP and the 8-bit RGB PNG (libspng's default compression) of one picture of the
// given size into `folder`, unless they are there already.
PictureFiles MakePictures(const std::string& folder, std::int32_t width, std::int32_t height);

// Writes only the 24-bit BMP of the picture to `path`.
void MakeBmp(const std::string& path, std::int32_t width, std::int32_t height);

// The peak resident memory of this process so far. The high-water mark of the process's own
// memory map is used because getrusage's figure carries over, through exec, the memory of the
// process that started it.
double PeakResidentBytes();

}  // namespace wirolit::bench
