// The demo pictures: dark bodies on a light background drawn at 1 mm per pixel, 520 x 388
// pixels, so that they are shown at their own size. Each comes with the measurement that the
// README walks through and the value that continuous geometry gives for it.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "axis/axis_kind.h"

namespace wirolit::samples {

inline constexpr int kWidth = 520;
inline constexpr int kHeight = 388;

struct SamplePicture {
    std::string name;
    std::function<bool(int x, int y)> inside;  // the body's pixels
    // The measurement: slider position, axis kind and the point clicked (display coordinates,
    // which equal image coordinates at this height), mass and reference length.
    std::int32_t threshold = 382;
    TAxisKind axisKind = akPerpendicular;
    std::int32_t axisX = 0;
    std::int32_t axisY = 0;
    double mass = 1;
    double referenceLength = 1;
    // The moment of the body taken as continuous, its edges on pixel boundaries.
    double analyticMoment = 0;
};

const std::vector<SamplePicture>& SamplePictures();

// Writes <folder>/<name>.bmp (24-bit) and <folder>/<name>.jpg (quality 92); false on failure.
bool WriteSampleFiles(const std::string& folder, const SamplePicture& sample);

// A photo of light coins on a dark cloth, lit from the left so that the cloth darkens toward
// the right, at 0.25 mm a pixel: several light bodies, for --body light, an automatic threshold
// and --bodies each.
inline constexpr int kCoinsWidth = 800;
inline constexpr int kCoinsHeight = 600;
inline constexpr double kCoinsPixelSize = 0.00025;

struct Coin {
    int cx = 0;  // centre, picture pixels
    int cy = 0;
    int radius = 0;  // pixels
};

// The coins in the order of their first (topmost, then leftmost) pixel.
const std::vector<Coin>& Coins();

// Writes <folder>/coins.jpg (quality 92); false on failure.
bool WriteCoinsPhoto(const std::string& folder);

// The red, green and blue of pixel (x, y), bytes 0 to 2 of the result.
using Colour = std::function<std::array<std::uint8_t, 3>(int x, int y)>;

// Writes an RGB JPEG of `quality` (libjpeg's scale of 1 to 100); false on failure.
bool WriteJpeg(const std::string& path, int width, int height, const Colour& colour,
               int quality = 92);

}  // namespace wirolit::samples
