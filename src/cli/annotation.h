// The annotated picture of a measurement: the mask with the centroid, the principal axes and
// the requested axis drawn on it, written as PNG.
#pragma once

#include <cstdint>
#include <string>

#include "platform/bitmap.h"
#include "properties/mass_properties.h"

namespace wirolit {

// The longest side of an annotated picture; larger masks are shrunk to it.
inline constexpr std::int32_t kAnnotationLongSide = 2048;

// Writes `mask` (black body on white, shown in gray so that the marks stand out), shrunk so
// that its long side is at most kAnnotationLongSide, with a red cross at the centroid, the axis
// of the least principal moment in blue and of the largest in orange, and `axis` in green (a
// cross and a circle for a perpendicular axis, a line otherwise). A body pixel keeps at least one
// gray pixel however far the picture shrinks. Throws Exception with "Cannot write file <path>"
// when the file cannot be written.
void WriteAnnotatedPicture(const std::string& path, const Bitmap& mask,
                           const MassProperties& properties, const AxisLine& axis);

}  // namespace wirolit
