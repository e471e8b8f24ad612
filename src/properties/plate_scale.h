// The size of a pixel and the mass of the plate, from what the user knows about the body.
#pragma once

#include <cstdint>
#include <optional>

#include "platform/bitmap.h"

namespace wirolit {

// `length` metres between the first and the last object row: length / (last - first), the
// window's length per pixel, formed as the window forms it. None when the body lies in one row.
std::optional<double> PixelSizeFromLength(double length, std::int32_t firstRow,
                                          std::int32_t lastRow);

// `length` metres between the picture points (x1, y1) and (x2, y2), fractions of a pixel allowed:
// length over their distance in pixels. None when the points coincide or `length` is not a
// positive number.
std::optional<double> PixelSizeFromPoints(double x1, double y1, double x2, double y2,
                                          double length);

// The metres per pixel of a file's resolution. None when the resolution is not positive or not
// the same across and down: the plate model takes pixels as squares.
std::optional<double> PixelSizeFromResolution(const Resolution& resolution);

// pixels x pixelSize^2 x arealDensity, the pixels counted in 1 / unit.
double MassFromArealDensity(std::int64_t pixels, double pixelSize, double arealDensity,
                            std::int64_t unit = 1);

// pixels x pixelSize^2 x thickness x density, the pixels counted in 1 / unit.
double MassFromDensity(std::int64_t pixels, double pixelSize, double density, double thickness,
                       std::int64_t unit = 1);

}  // namespace wirolit
