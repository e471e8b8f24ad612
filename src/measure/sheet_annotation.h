// The annotated picture of a photo of the printed sheet: the working area seen from straight
// above, with each body, its centroid and axes drawn from the sheet-plane numbers: a view's scene,
// then painted.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "detection/labelling.h"
#include "measure/view_scene.h"
#include "platform/bitmap.h"
#include "properties/mass_properties.h"
#include "sheet/gray_picture.h"
#include "sheet/homography.h"
#include "sheet/sheet_layout.h"

namespace wirolit {

// The top view spans the working area and this much of the sheet around it, so that its outline
// shows whole; its long side is kAnnotationLongSide pixels.
inline constexpr double kTopViewMarginM = 0.006;

// One body as the top view shows it: everything but its pixels in sheet metres.
struct SheetAnnotatedBody {
    std::int32_t number = 0;  // 1, 2, ...; 0 for the one body of every body pixel
    // A pixel of the stored mask in each labelled body it is made of; none for every body pixel.
    std::vector<std::array<std::int32_t, 2>> seeds;
    std::array<double, 4> boxM{};  // x, y, width, height
    MassProperties properties;     // centroidM and the principal axes in the sheet's frame
    AxisLine axis;                 // its point (throughPx) in sheet metres
};

// The top view of the sheet in the photo of `gray` (stored as decoded, as `mask` and `fit` take
// it): each view pixel is the point of the sheet's plane under its centre, seen in the photo
// through `fit` and sampled there bilinearly, faded so that the marks stand out. Body pixels of
// `mask` are tinted, each numbered body (connected by `connectivity`) in the colour of its own
// with its number; the marks are placed as the mask's annotated picture places them, the legend
// has the view's scale, and the outline is the working area's. Points that the photo does not
// show are dark gray.
ViewScene SheetScene(const GrayPicture& gray, const Bitmap& mask, const SheetFit& fit,
                     const SheetLayout& layout, Connectivity connectivity,
                     const std::vector<SheetAnnotatedBody>& bodies);

// SheetScene painted (measure/scene_painting): the working area's outline in violet, each body's
// marks as the mask's annotated picture draws them, with the same legend and a scale bar at the
// view's scale. The drawing is an Rgb24 picture. Needs a QGuiApplication, for the legend's
// fonts.
Bitmap DrawSheetTopView(const GrayPicture& gray, const Bitmap& mask, const SheetFit& fit,
                        const SheetLayout& layout, Connectivity connectivity,
                        const std::vector<SheetAnnotatedBody>& bodies);

}  // namespace wirolit
