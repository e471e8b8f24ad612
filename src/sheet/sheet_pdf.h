// The printable page of a paper's sheet, as a PDF of exactly that paper size.
#pragma once

#include <string>

#include "sheet/sheet_layout.h"

namespace wirolit {

// Writes the sheet of `paper` to `path`: its markers (tag36h11, their bits from the AprilTag
// library's own codes), the working area's outline, the 100 mm scale bar, the paper's name and
// the line that asks for printing at full size. Needs a QGuiApplication, for the fonts. Throws
// wirolit::Exception when the file cannot be written.
void WriteSheetPdf(const std::string& path, Paper paper);

// WriteSheetPdf in a process that may have no application object (platform/offscreen_gui).
void WriteSheetPdfWithoutDisplay(const std::string& path, Paper paper);

}  // namespace wirolit
