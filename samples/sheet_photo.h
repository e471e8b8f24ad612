// Photos of the printed sheet with parts of known geometry on its working area, as a pin-hole
// camera held at a slant sees them: the README's worked example of --sheet, the damaged or
// misprinted sheets that the tests give the program, and the light, colours, shadows and
// camera faults of photos taken at a desk.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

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

// Which parts lie on the working area.
enum class SheetParts {
    DiscAndPlate,  // the disc and the turned plate below
    Small,         // discs and washers 8 to 20 mm across (kSmallParts)
};

// How the light's strength falls across the page.
enum class FallOff {
    Linear,  // along one direction of the page, by the same share each millimetre
    Radial,  // from the page's centre, as under a lamp straight above it
};

// The paper's white is 232 of 255 levels; the parts' colour is in the same levels, as the
// camera reads each channel under the full light.
inline constexpr double kPaperLevel = 232;
inline constexpr std::array<double, 3> kGreyPart{70, 70, 70};

struct SheetPhotoOptions {
    Paper paper = Paper::A4;
    int width = 2400;
    int height = 1800;
    double slantDeg = 20;  // the camera's axis from straight down
    double turnDeg = 30;   // the direction of the slant
    double rollDeg = 8;    // the camera turned about its axis
    double fill = 0.85;    // the page's share of the picture's width or height, the tighter
    SheetPrint print = SheetPrint::Whole;
    SheetParts parts = SheetParts::DiscAndPlate;
    // Each pixel's area is sampled 3 x 3; above 3, a pixel that the edge of a part or of its
    // shadow crosses is sampled this many times along each side instead, nearer the exact area a
    // camera's pixel integrates.
    int edgeSamples = 3;
    bool bodyOnOutline = false;  // the disc laid across the working area's left outline
    // Above zero: the sheet shown on a screen and photographed off it, the screen's pixels this
    // many millimetres of the page apart, each of a red, a green and a blue stripe with a dark gap
    // between pixels, their grid turned by screenTurnDeg from the page's edges. Sampled by the
    // camera's pixels, the grid beats with them into moire.
    double screenPitchMm = 0;
    double screenTurnDeg = 2;

    // Every photo's light falls by a fifth across the picture toward its bottom right, and the
    // paper is a little yellow under a warm lamp. The conditions below come on top of that, each
    // multiplying the light that paper, ink and parts alike reflect.

    // Above zero: the lamp's light is this share weaker at the far side of the page than at its
    // near side (linear: the page's farthest corner along fallOffTurnDeg, from the page's x axis
    // to the right toward its y axis down the page, against its nearest; radial: the corners
    // against the centre). It goes on falling beyond the page, never to nothing.
    double fallOff = 0;
    FallOff fallOffShape = FallOff::Linear;
    double fallOffTurnDeg = 0;
    // Above zero: a band of shadow across the page, this share darker, bandShare of the page
    // wide across it, its middle through the page's centre and its edges at bandTurnDeg from the
    // page's x axis, blurred by a Gaussian of bandSoftMm (as a lamp's soft shadow of an arm).
    double bandDarkening = 0;
    double bandShare = 1.0 / 3;
    double bandTurnDeg = 0;
    double bandSoftMm = 3;
    // The parts' red, green and blue (kGreyPart: a dark grey).
    std::array<double, 3> partColour = kGreyPart;
    // Above zero: the parts stand this many millimetres above the paper, so that the camera sees
    // their top faces and walls; a lamp lampFromVerticalDeg off vertical, toward lampTurnDeg on
    // the page (from its x axis toward its y axis), casts their hard shadows on the paper, where
    // shadowLight of the light is left. The walls get that share too.
    double thicknessMm = 0;
    double lampFromVerticalDeg = 30;
    double lampTurnDeg = 225;
    double shadowLight = 0.5;
    // The camera's faults: a Gaussian blur of this standard deviation in pixels, sensor noise of
    // this standard deviation in levels (on top of a fixed pattern of two levels every photo
    // has), and the JPEG's quality.
    double blurPx = 0;
    double noiseLevels = 0;
    int jpegQuality = 92;
    // The lens's radial distortion about the picture's centre (Brown's k1 and k2 of coordinates
    // normalised by the camera's focal length): the point that the pin-hole shows at p shows at
    // c + (p - c)(1 + k1 r^2 + k2 r^4). Negative k1 is barrel distortion, positive pincushion.
    double lensK1 = 0;
    double lensK2 = 0;
};

// The disc and the plate, in sheet millimetres (from the working area's top-left corner, x to
// the right and y down the page): a disc, and a rectangle turned 30 degrees (descending to the
// right).
inline constexpr double kDiscX = 40, kDiscY = 60, kDiscRadius = 28;
inline constexpr double kDiscOnOutlineX = 10;
inline constexpr double kPlateX = 85, kPlateY = 150, kPlateLength = 60, kPlateWidth = 25;
inline constexpr double kPlateTurnDeg = 30;

// A part on the working area, in sheet millimetres: a disc (a washer when it has a hole) or a
// turned plate, with its true area and polar moment of area about its centroid, its centre.
struct LaidPart {
    bool plate = false;
    double xMm = 0;
    double yMm = 0;
    double radiusMm = 0;  // a disc's or washer's
    double holeRadiusMm = 0;
    double lengthMm = 0;  // a plate's, along its turned x axis
    double widthMm = 0;
    double turnDeg = 0;

    double AreaMm2() const;
    double PolarMm4() const;
};

// The small parts: discs and washers 8 to 20 mm across in three rows of three.
inline constexpr std::array<std::array<double, 4>, 9> kSmallParts{{
    // x, y, diameter, hole's diameter (mm)
    {30, 45, 8, 0},
    {70, 45, 8, 3},
    {110, 45, 12, 0},
    {30, 112, 12, 5},
    {70, 112, 16, 0},
    {110, 112, 16, 6},
    {30, 180, 20, 0},
    {70, 180, 20, 8},
    {110, 180, 14, 7},
}};

// The parts that the options lay on the sheet.
std::vector<LaidPart> LaidParts(const SheetPhotoOptions& options);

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
// looks at the page's centre from 500 mm, which it sees at the picture's centre (its principal
// point, as a camera's is), and its focal length makes the page fill its share of the picture on
// the tighter side.
Homography CameraView(const CameraPose& pose, const SheetLayout& layout);

// That camera's focal length in pixels.
double CameraFocalPx(const CameraPose& pose, const SheetLayout& layout);

// The pose of the options' camera.
CameraPose PoseOf(const SheetPhotoOptions& options);

// The photo's red, green and blue pixels, rows top down.
struct SheetPhoto {
    int width = 0;
    int height = 0;
    std::vector<std::array<std::uint8_t, 3>> pixels;

    const std::array<std::uint8_t, 3>& At(int x, int y) const {
        return pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
                      static_cast<std::size_t>(x)];
    }
};

SheetPhoto RenderSheetPhoto(const SheetPhotoOptions& options);

// Writes the photo as a JPEG of the options' quality; false when the file cannot be written.
bool WriteSheetPhoto(const std::string& path, const SheetPhotoOptions& options);

}  // namespace wirolit::samples
