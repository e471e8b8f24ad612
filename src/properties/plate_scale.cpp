#include "properties/plate_scale.h"

#include <cmath>

#include "platform/extended.h"

namespace wirolit {

namespace {

// The area exactly as the mass properties state it, so that mass = area x density holds for the
// two numbers of the report.
double Area(std::int64_t pixels, double pixelSize, std::int64_t unit) {
    const Extended size = pixelSize;
    const Extended count = Divide(static_cast<Extended>(pixels), static_cast<Extended>(unit));
    return StoreDouble(Multiply(Multiply(count, size), size));
}

}  // namespace

std::optional<double> PixelSizeFromLength(double length, std::int32_t firstRow,
                                          std::int32_t lastRow) {
    const std::int64_t extent = std::int64_t{lastRow} - firstRow;
    if (extent == 0) return std::nullopt;
    // As the window forms its length per pixel: the quotient at extended precision, then stored.
    return StoreDouble(Divide(length, static_cast<Extended>(extent < 0 ? -extent : extent)));
}

std::optional<double> PixelSizeFromPoints(double x1, double y1, double x2, double y2,
                                          double length) {
    if (!(length > 0) || !std::isfinite(length)) return std::nullopt;
    const Extended dx = Subtract(x2, x1);
    const Extended dy = Subtract(y2, y1);
    const Extended distance = SquareRoot(Add(Multiply(dx, dx), Multiply(dy, dy)));
    if (distance == 0) return std::nullopt;
    return StoreDouble(Divide(length, distance));
}

std::optional<double> PixelSizeFromResolution(const Resolution& resolution) {
    if (!(resolution.x > 0) || resolution.x != resolution.y) return std::nullopt;
    return 1 / resolution.x;
}

double MassFromArealDensity(std::int64_t pixels, double pixelSize, double arealDensity,
                            std::int64_t unit) {
    return Area(pixels, pixelSize, unit) * arealDensity;
}

double MassFromDensity(std::int64_t pixels, double pixelSize, double density, double thickness,
                       std::int64_t unit) {
    return Area(pixels, pixelSize, unit) * thickness * density;
}

}  // namespace wirolit
