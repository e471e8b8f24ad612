// The annotated picture of a measurement: the mask with each body's centroid, principal axes and
// requested axis drawn on it, made as a view's scene and then painted.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "detection/labelling.h"
#include "measure/view_scene.h"
#include "platform/bitmap.h"
#include "platform/orientation.h"
#include "platform/pixel_box.h"
#include "properties/mass_properties.h"

namespace wirolit {

// The longest side of an annotated picture; larger masks are shrunk to it.
inline constexpr std::int32_t kAnnotationLongSide = 2048;

// One body as the annotated picture shows it, in the upright picture's pixels.
struct AnnotatedBody {
    std::int32_t number = 0;             // 1, 2, ...; 0 for the one body of every body pixel
    std::array<std::int32_t, 2> seed{};  // a pixel of the body in the stored mask
    PixelBox box;
    MassProperties properties;
    AxisLine axis;
};

// The view of `mask` (black body on white, shown in gray so that the marks stand out), turned
// upright by `turn` and shrunk so that its long side is at most kAnnotationLongSide; a body pixel
// keeps at least one pixel however far the picture shrinks. Numbered bodies (connected by
// `connectivity`) are each filled with a colour of their own and carry their number; their lines
// reach across their own box, the one body's across the whole picture. The legend has a scale
// when `scaleKnown` and the bodies share one pixel size (MassProperties::pixelSizeM).
ViewScene AnnotationScene(const Bitmap& mask, const PixelTurn& turn, Connectivity connectivity,
                          const std::vector<AnnotatedBody>& bodies, bool scaleKnown);

// AnnotationScene painted (measure/scene_painting): a red cross at each body's centroid, the axis
// of its least principal moment in blue and of its largest in orange, and its `axis` in green (a
// cross and a circle for a perpendicular axis, a line otherwise), and the legend
// (measure/annotation_legend), which explains the marks and has a scale bar at the drawn scale
// when the scene's legend has a scale. The drawing is an Rgb24 picture. Needs a
// QGuiApplication, for the legend's fonts.
Bitmap DrawAnnotatedPicture(const Bitmap& mask, const PixelTurn& turn, Connectivity connectivity,
                            const std::vector<AnnotatedBody>& bodies, bool scaleKnown);

}  // namespace wirolit
