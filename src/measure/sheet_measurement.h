// One photo of the printed sheet measured in the sheet's plane: the markers found, the plane
// fitted, the bodies told apart inside the working area and summed through the fit.
#pragma once

#include "measure/measurement.h"
#include "measure/request.h"

namespace wirolit {

// Measures the picture that `fill` gives (the file `record.file`) as a photo of the sheet of
// `request.paper` (with `request.findPaper`, of the paper whose markers it shows) into `record`,
// with the top view of its working area when the request asks to annotate or for the view.
// Throws Exception (SheetError for the sheet's own faults) when the picture cannot be measured.
// Returns false, with `record` as it was, when the request is to find the paper and the photo
// shows no paper's markers.
bool MeasureSheetPicture(Measurement& record, const MeasureRequest& request, const FillSink& fill);

}  // namespace wirolit
