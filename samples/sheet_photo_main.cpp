// Writes one photo of the printed sheet, for the tests and the benchmarks; its settings are
// listed in kUsage.
#include <array>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <optional>
#include <string>

#include "sheet_photo.h"

namespace {

// Turns the command line into one SheetPhotoOptions, has WriteSheetPhoto draw and save the picture
// from it, and on request prints the facts a test can compare a measurement with. The arguments
// after the file name are read from left to right, so a setting given twice keeps its last value.
// A value that its branch refuses ends the run before any picture is written. The focal length and
// the parts' true figures are worked out afterwards from the same options as the photo, and go to
// standard output as JSON lines, while complaints go to standard error.
constexpr const char* kUsage =
    "usage: %s <file.jpg> [key=value]...\n"
    "\n"
    "The camera and the sheet:\n"
    "  paper=a4|letter|a3       the sheet (a4)\n"
    "  width=N height=N         the picture's pixels (2400 x 1800)\n"
    "  slant=DEG                the camera's axis from straight down (20)\n"
    "  turn=DEG                 the direction of the slant (30)\n"
    "  roll=DEG                 the camera turned about its axis (8)\n"
    "  fill=F                   the page's share of the picture, the tighter side (0.85)\n"
    "  print=whole|mirrored|duplicated|one|line|none\n"
    "                           how the markers were printed (whole)\n"
    "  screen=PITCH_MM          the sheet photographed off a screen of this pixel pitch\n"
    "  screenturn=DEG           the screen's grid turned from the page's edges (2)\n"
    "\n"
    "The parts:\n"
    "  parts=disc-plate|small   a disc and a turned plate, or nine discs and washers 8 to 20\n"
    "                           mm across (disc-plate)\n"
    "  outline=1                the disc laid across the working area's left outline\n"
    "  edges=N                  a pixel that the edge of a part or of its shadow crosses\n"
    "                           sampled N x N (3, as every other pixel)\n"
    "  colour=grey|red|green|blue|yellow|midgrey|R,G,B\n"
    "                           the parts' colour, levels of 0 to 255 (grey: 70,70,70)\n"
    "  thickness=MM             the parts' height above the paper, seen by the camera and\n"
    "                           casting the lamp's shadow (0)\n"
    "  lamp=DEG                 the lamp's direction from vertical (30)\n"
    "  lampturn=DEG             the lamp's direction on the page, from its x axis toward y (225)\n"
    "  shadow=SHARE             the share of the light left in a part's shadow (0.5)\n"
    "  truth=1                  also print each part's true centre (m), area (m^2) and polar\n"
    "                           moment of area about its centre (m^4), one JSON line each\n"
    "\n"
    "The light, on top of every photo's fifth falling toward the bottom right:\n"
    "  falloff=SHARE            the lamp this share weaker at the far side of the page (0)\n"
    "  falloffshape=linear|radial\n"
    "                           along one direction, or from the page's centre (linear)\n"
    "  falloffturn=DEG          the direction it weakens toward, linear (0: to the right)\n"
    "  band=SHARE               a soft band of shadow this share darker across the page (0)\n"
    "  bandwidth=SHARE          the band's share of the page across it (0.333)\n"
    "  bandturn=DEG             its edges' direction on the page (0: across the page)\n"
    "  bandsoft=MM              the Gaussian blur of its edges (3)\n"
    "\n"
    "The camera's faults:\n"
    "  blur=PX                  a Gaussian blur of this standard deviation (0)\n"
    "  noise=LEVELS             sensor noise of this standard deviation (0)\n"
    "  quality=Q                the JPEG's quality, 1 to 100 (92)\n"
    "  k1=K k2=K                the lens's radial distortion, of coordinates normalised by the\n"
    "                           focal length (0: a pin-hole's straight lines)\n"
    "  focal=1                  also print the camera's focal length, {\"focal_px\": F}\n";

// Gives red, green and blue in that order, each 0 to 255, or nothing when the text is neither a
// known name nor three levels in range. The caller takes the empty result as a bad value.
std::optional<std::array<double, 3>> ColourFromText(const std::string& text) {
    using wirolit::samples::kGreyPart;
    const std::map<std::string, std::array<double, 3>> named{
        {"grey", kGreyPart},     {"red", {200, 30, 35}},     {"green", {35, 150, 60}},
        {"blue", {35, 60, 185}}, {"yellow", {230, 200, 30}}, {"midgrey", {128, 128, 128}}};
    // Names are tried first, so the number parser sees only text that is not in the map.
    if (named.contains(text)) return named.at(text);
    std::array<double, 3> rgb{};
    // Catches whatever follows the third number, so that trailing text can be told from a complete
    // match.
    char end = 0;
    // Exactly three conversions means three numbers and nothing after them: "10,20" gives 2 and
    // "10,20,30x" gives 4, and both are refused. Even a space after the last number counts as a
    // fourth.
    if (std::sscanf(text.c_str(), "%lf,%lf,%lf%c", &rgb[0], &rgb[1], &rgb[2], &end) != 3)
        return std::nullopt;
    // Written as a negated range so that a NaN, which sscanf can read and which fails both
    // comparisons, is refused along with -1 or 256.
    for (const double c : rgb)
        if (!(c >= 0 && c <= 255)) return std::nullopt;
    return rgb;
}

}  // namespace

// Returns 0 when the photo is written, 1 when writing it fails and 2 when the arguments are at
// fault, so a calling script can tell a bad setting from a failed write.
int main(int argc, char** argv) {
    using namespace wirolit;
    using namespace wirolit::samples;
    if (argc < 2) {
        // kUsage is itself the format string, and its one %s takes the program's name; a percent
        // sign added to that text must be doubled.
        std::fprintf(stderr, kUsage, argv[0]);
        return 2;
    }
    // These maps are the list of accepted words: one missing here is refused, and kUsage, being
    // plain text, has to be kept in step by hand.
    const std::map<std::string, SheetPrint> prints{{"whole", SheetPrint::Whole},
                                                   {"mirrored", SheetPrint::Mirrored},
                                                   {"duplicated", SheetPrint::DuplicatedId},
                                                   {"one", SheetPrint::OneMarker},
                                                   {"line", SheetPrint::MarkersOnALine},
                                                   {"none", SheetPrint::NoMarkers}};
    const std::map<std::string, SheetParts> partSets{{"disc-plate", SheetParts::DiscAndPlate},
                                                     {"small", SheetParts::Small}};
    const std::map<std::string, FallOff> shapes{{"linear", FallOff::Linear},
                                                {"radial", FallOff::Radial}};
    // A setting that is not given keeps the value this type starts with; the defaults in brackets
    // in kUsage are only a description of it.
    SheetPhotoOptions o;
    bool truth = false;
    bool focal = false;
    // Starts at 2 because argv[1] is the output file.
    for (int i = 2; i < argc; ++i) {
        const std::string arg = argv[i];
        const std::size_t eq = arg.find('=');
        // Without an equals sign eq is npos, so the key is the whole argument and the value is
        // empty.
        const std::string key = arg.substr(0, eq);
        const std::string value = eq == std::string::npos ? "" : arg.substr(eq + 1);
        // Worked out for every argument, words included. atof gives 0 for text that holds no
        // number, so quality=high arrives as 0, below its range of 1 to 100, and is refused.
        const double number = std::atof(value.c_str());
        // Both ends are allowed, so 0 and 1 are valid shares; a NaN is not.
        const bool share = number >= 0 && number <= 1;
        // Each key has one branch, and the test of its value is part of the condition. A known key
        // with a bad value, such as paper=a5, therefore matches nothing further down and reaches
        // the final else. A new setting with a limited range should keep its test in the condition
        // too.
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
        } else if (key == "parts" && partSets.contains(value)) {
            o.parts = partSets.at(value);
        } else if (key == "outline") {
            // Any value other than 1 switches this off without a complaint; focal and truth work
            // the same way.
            o.bodyOnOutline = value == "1";
        } else if (key == "edges" && number >= 1 && number <= 64) {
            // The range is tested before the fraction is cut off: 3.9 becomes 3, while 64.5 is
            // refused rather than taken as 64.
            o.edgeSamples = static_cast<int>(number);
        } else if (key == "colour" && ColourFromText(value)) {
            // The text is parsed once for the test and again for the value, so the optional is
            // never empty where it is dereferenced.
            o.partColour = *ColourFromText(value);
        } else if (key == "thickness" && number >= 0) {
            o.thicknessMm = number;
        } else if (key == "lamp" && number >= 0 && number < 90) {
            // 90 itself is left out: a lamp level with the page would cast a shadow without end,
            // as its length grows with the tangent of this angle.
            o.lampFromVerticalDeg = number;
        } else if (key == "lampturn") {
            o.lampTurnDeg = number;
        } else if (key == "shadow" && share) {
            o.shadowLight = number;
        } else if (key == "k1") {
            o.lensK1 = number;
        } else if (key == "k2") {
            o.lensK2 = number;
        } else if (key == "focal") {
            focal = value == "1";
        } else if (key == "truth") {
            truth = value == "1";
        } else if (key == "falloff" && share) {
            o.fallOff = number;
        } else if (key == "falloffshape" && shapes.contains(value)) {
            o.fallOffShape = shapes.at(value);
        } else if (key == "falloffturn") {
            o.fallOffTurnDeg = number;
        } else if (key == "band" && share) {
            o.bandDarkening = number;
        } else if (key == "bandwidth" && share) {
            o.bandShare = number;
        } else if (key == "bandturn") {
            o.bandTurnDeg = number;
        } else if (key == "bandsoft" && number >= 0) {
            o.bandSoftMm = number;
        } else if (key == "blur" && number >= 0) {
            o.blurPx = number;
        } else if (key == "noise" && number >= 0) {
            o.noiseLevels = number;
        } else if (key == "quality" && number >= 1 && number <= 100) {
            o.jpegQuality = static_cast<int>(number);
        } else {
            // The first bad argument stops the run, and the message quotes it whole, so a misspelt
            // key and a refused value read alike.
            std::fprintf(stderr, "%s: unknown setting or value '%s'\n\n", argv[0], arg.c_str());
            std::fprintf(stderr, kUsage, argv[0]);
            return 2;
        }
    }
    // Tested after the loop, when both sizes are final whatever their order on the command line.
    // It also stops width=abc, which was read as 0.
    if (o.width < 16 || o.height < 16) {
        std::fprintf(stderr, "%s: the picture is too small\n", argv[0]);
        return 2;
    }
    // Comes before any printing, so figures on standard output mean that the photo they describe
    // was written.
    if (!WriteSheetPhoto(argv[1], o)) {
        std::fprintf(stderr, "%s: cannot write %s\n", argv[0], argv[1]);
        return 1;
    }
    // Seventeen significant digits let a reader get back exactly the same double.
    if (focal) std::printf("{\"focal_px\": %.17g}\n", CameraFocalPx(PoseOf(o), LayoutOf(o.paper)));
    if (truth) {
        // One line for each part, after the focal length if both are asked for, so a reader should
        // tell the lines apart by their keys.
        for (const LaidPart& p : LaidParts(o)) {
            std::printf(
                "{\"centre_m\": [%.17g, %.17g], \"area_m2\": %.17g, \"polar_m4\": %.17g, "
                "\"hole\": %s, \"plate\": %s}\n",
                p.xMm / 1000, p.yMm / 1000, p.AreaMm2() / 1e6, p.PolarMm4() / 1e12,
                p.holeRadiusMm > 0 ? "true" : "false", p.plate ? "true" : "false");
        }
    }
    return 0;
}
