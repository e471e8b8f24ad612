// The annotated pictures in the web build, which has not Qt's painter that draws them: a
// measurement that asks for one is refused. The page will draw its own.
#include "measure/annotation.h"
#include "measure/sheet_annotation.h"
#include "platform/errors.h"

namespace wirolit {

namespace {

[[noreturn]] void Refuse() {
    throw Exception("annotated pictures are not drawn in the browser");
}

}  // namespace

Bitmap DrawAnnotatedPicture(const Bitmap&, const PixelTurn&, Connectivity,
                            const std::vector<AnnotatedBody>&, bool) {
    Refuse();
}

Bitmap DrawSheetTopView(const GrayPicture&, const Bitmap&, const SheetFit&, const SheetLayout&,
                        Connectivity, const std::vector<SheetAnnotatedBody>&) {
    Refuse();
}

}  // namespace wirolit
