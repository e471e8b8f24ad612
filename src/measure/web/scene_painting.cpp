// The annotated pictures' painting in the web build, which has not Qt's painter: a measurement
// that asks for the picture itself is refused. The page draws the view's scene on its own.
#include "measure/scene_painting.h"

#include "platform/errors.h"

namespace wirolit {

Bitmap PaintScene(const ViewScene&) {
    throw Exception("annotated pictures are not drawn in the browser");
}

}  // namespace wirolit
