// The printed sheet for the tests: its PDF written and rasterised by poppler's pdftoppm.
#pragma once

#include <map>
#include <stdexcept>
#include <string>
#include <utility>

#include "platform/offscreen_gui.h"
#include "sheet/sheet_pdf.h"
#include "support/jpeg_fixtures.h"

namespace wirolit::testing {

// The gray page of `paper` at `dpi`, each pixel covering [c, c + 1) x [r, r + 1) of the page in
// dpi units. Kept for the test program, since several tests print the same page.
inline const Pnm& RasterisedSheet(Paper paper, int dpi) {
    static std::map<std::pair<Paper, int>, Pnm> pages;
    const auto key = std::make_pair(paper, dpi);
    if (auto found = pages.find(key); found != pages.end()) return found->second;
    EnsureOffscreenGui();
    ScratchFolder folder;
    const std::string pdf = folder.File("sheet.pdf");
    WriteSheetPdf(pdf, paper);
    if (Run("pdftoppm -gray -r " + std::to_string(dpi) + " '" + pdf + "' '" + folder.File("page") +
            "'") != 0) {
        throw std::runtime_error("pdftoppm failed");
    }
    // pdftoppm numbers the page of a one-page document "-1".
    return pages.emplace(key, ReadPnm(folder.File("page-1.pgm"))).first->second;
}

}  // namespace wirolit::testing
