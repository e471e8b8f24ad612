// Photos of the printed sheet with two bodies of known geometry on its working area, as a
// pin-hole camera held at a slant sees them: the README's worked example of --sheet, and the
// damaged or misprinted sheets that the tests give the program.
#pragma once

#include <string>

#include "sheet/homography.h"
#include "sheet/sheet_layout.h"

namespace wirolit::samples {

// How the sheet was printed.
enum class SheetPrint {
    Whole,           // as the program prints it
    Mirrored,        // left and right swapped, as a print through a transparency
    DuplicatedId,    // the second marker carries the first one's ID
    OneMarker,       // only the first marker
    MarkersOnALine,  // only the four markers along the top
    NoMarkers,
};

struct SheetPhotoOptions {
    Paper paper = Paper::A4;
    int width = 2400;
    int height = 1800;
    double slantDeg = 20;  // the camera's axis from straight down
    double turnDeg = 30;   // the direction of the slant
    double rollDeg = 8;    // the camera turned about its axis
    double fill = 0.85;    // the page's share of the picture's width or height, the tighter
    SheetPrint print = SheetPrint::Whole;
    bool bodyOnOutline = false;  // the disc laid across the working area's left outline
    // Above zero: the sheet shown on a screen and photographed off it, the screen's pixels this
    // many millimetres of the page apart, each of a red, a green and a blue stripe with a dark gap
    // between pixels, their grid turned by screenTurnDeg from the page's edges. Sampled by the
    // camera's pixels, the grid beats with them into moire.
    double screenPitchMm = 0;
    double screenTurnDeg = 2;
};

// The bodies, in sheet millimetres (from the working area's top-left corner, x to the right and
// y down the page): a disc, and a rectangle turned 30 degrees (descending to the right).
inline constexpr double kDiscX = 40, kDiscY = 60, kDiscRadius = 28;
inline constexpr double kDiscOnOutlineX = 10;
inline constexpr double kPlateX = 85, kPlateY = 150, kPlateLength = 60, kPlateWidth = 25;
inline constexpr double kPlateTurnDeg = 30;

// How the pin-hole camera is held over the page.
struct CameraPose {
    double slantDeg = 0;  // its axis from straight down
    double turnDeg = 0;   // the direction of the slant
    double rollDeg = 0;   // the camera turned about its axis
    double fill = 1;      // the page's share of the picture's width or height, the tighter
    int width = 0;        // the picture's pixels
    int height = 0;
};

// The camera's map from page millimetres to picture pixels (pixel centres on whole numbers): it
// looks at the page's centre from 500 mm, and its focal length and principal point make the page
// fill its share of the picture, centred.
Homography CameraView(const CameraPose& pose, const SheetLayout& layout);

// Writes the photo as a JPEG of quality 90; false when the file cannot be written.
bool WriteSheetPhoto(const std::string& path, const SheetPhotoOptions& options);

}  // namespace wirolit::samples
