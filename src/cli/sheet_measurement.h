// One photo of the printed sheet measured in the sheet's plane: the markers found, the plane
// fitted, the bodies told apart inside the working area and summed through the fit.
#pragma once

#include <string>

#include "cli/measurement.h"
#include "cli/options.h"

namespace wirolit::cli {

// Measures the picture that `fill` gives (the file `record.file`) as a photo of the sheet of
// `options.paper` into `record`, and writes the top view of its working area to
// `annotationPath` unless it is empty. Throws Exception (SheetError for the sheet's own faults)
// when the picture cannot be measured or the top view cannot be written.
void MeasureSheetPicture(Measurement& record, const Options& options, const FillSink& fill,
                         const std::string& annotationPath);

}  // namespace wirolit::cli
