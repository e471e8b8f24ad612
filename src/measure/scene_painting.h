// A view's scene painted as the annotated picture that wirolit-measure writes: its pixels, the
// sheet's outline, each body's marks (measure/annotation_marks) and the legend
// (measure/annotation_legend), with Qt's painter. The web build, which has not Qt, refuses
// (measure/web/scene_painting.cpp).
#pragma once

#include "measure/view_scene.h"
#include "platform/bitmap.h"

namespace wirolit {

// The scene painted, an Rgb24 picture of its size. Needs a QGuiApplication, for the legend's
// fonts.
Bitmap PaintScene(const ViewScene& scene);

}  // namespace wirolit
