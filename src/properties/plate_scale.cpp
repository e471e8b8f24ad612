#include "properties/plate_scale.h"

namespace wirolit {

std::optional<double> PixelSizeFromLength(double length, std::int32_t firstRow,
                                          std::int32_t lastRow) {
    const std::int64_t extent = std::int64_t{lastRow} - firstRow;
    if (extent == 0) return std::nullopt;
    return length / static_cast<double>(extent < 0 ? -extent : extent);
}

std::optional<double> PixelSizeFromResolution(const Resolution& resolution) {
    if (!(resolution.x > 0) || resolution.x != resolution.y) return std::nullopt;
    return 1 / resolution.x;
}

double MassFromArealDensity(std::int64_t pixels, double pixelSize, double arealDensity) {
    // The area first, so that the mass is the area times the density, as the report states both.
    const double area = static_cast<double>(pixels) * pixelSize * pixelSize;
    return area * arealDensity;
}

double MassFromDensity(std::int64_t pixels, double pixelSize, double density, double thickness) {
    const double area = static_cast<double>(pixels) * pixelSize * pixelSize;
    return area * thickness * density;
}

}  // namespace wirolit
