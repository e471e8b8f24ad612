// Writes one photo of the printed sheet, for the tests and the benchmarks:
//
//   wirolit_sheet_photo <file.jpg> [paper=a4|letter|a3] [width=N] [height=N] [slant=DEG]
//                       [turn=DEG] [roll=DEG] [fill=F]
//                       [print=whole|mirrored|duplicated|one|line|none] [outline=1]
//                       [screen=PITCH_MM] [screenturn=DEG]
#include <cstdio>
#include <cstdlib>
#include <map>
#include <optional>
#include <string>

#include "sheet_photo.h"

// Exit status 2 means a bad command line, 1 a file that could not be written, 0 success. Settings
// apply from left to right, so the last of a repeated key wins, and the photo is written only once
// every setting has been accepted.
int main(int argc, char** argv) {
    using namespace wirolit;
    using namespace wirolit::samples;
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s <file.jpg> [key=value]...\n", argv[0]);
        return 2;
    }
    // The map is also the list of accepted words: a print value missing here fails the test in the
    // loop and is reported as an unknown setting.
    const std::map<std::string, SheetPrint> prints{{"whole", SheetPrint::Whole},
                                                   {"mirrored", SheetPrint::Mirrored},
                                                   {"duplicated", SheetPrint::DuplicatedId},
                                                   {"one", SheetPrint::OneMarker},
                                                   {"line", SheetPrint::MarkersOnALine},
                                                   {"none", SheetPrint::NoMarkers}};
    SheetPhotoOptions o;
    for (int i = 2; i < argc; ++i) {
        const std::string arg = argv[i];
        // Without an equals sign find returns npos, so the whole argument becomes the key and the
        // value stays empty; "width=800" splits into "width" and "800".
        const std::size_t eq = arg.find('=');
        const std::string key = arg.substr(0, eq);
        const std::string value = eq == std::string::npos ? "" : arg.substr(eq + 1);
        // Text that does not start with a number gives 0, so "width=abc" becomes width 0 and is
        // refused by the size check after the loop.
        const double number = std::atof(value.c_str());
        // A paper name that is not recognised matches no later branch either and ends in the error
        // at the bottom of the chain.
        if (key == "paper" && PaperFromName(value)) {
            o.paper = *PaperFromName(value);
        } else if (key == "width") {
            o.width = static_cast<int>(number);
        } else if (key == "height") {
            o.height = static_cast<int>(number);
        } else if (key == "slant") {
            o.slantDeg = number;
        } else if (key == "turn") {
            o.turnDeg = number;
        } else if (key == "roll") {
            o.rollDeg = number;
        } else if (key == "fill") {
            o.fill = number;
        } else if (key == "print" && prints.contains(value)) {
            o.print = prints.at(value);
        } else if (key == "screen") {
            o.screenPitchMm = number;
        } else if (key == "screenturn") {
            o.screenTurnDeg = number;
        } else if (key == "outline") {
            // Just "1" turns the outline on; another value, or none, turns it off.
            o.bodyOnOutline = value == "1";
        } else {
            std::fprintf(stderr, "%s: unknown setting '%s'\n", argv[0], arg.c_str());
            return 2;
        }
    }
    // Checked after the loop, so that the defaults are judged as well as the given sizes; 16
    // passes and 15 does not.
    if (o.width < 16 || o.height < 16) {
        std::fprintf(stderr, "%s: the picture is too small\n", argv[0]);
        return 2;
    }
    if (!WriteSheetPhoto(argv[1], o)) {
        std::fprintf(stderr, "%s: cannot write %s\n", argv[0], argv[1]);
        return 1;
    }
    return 0;
}
