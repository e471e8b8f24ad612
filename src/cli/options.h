// The command line of wirolit-measure: what to measure, how to scale and weigh it, and where the
// report goes.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "detection/body_rule.h"
#include "detection/labelling.h"
#include "properties/mass_properties.h"
#include "sheet/sheet_layout.h"

namespace wirolit::cli {

// Points: the pixel size of --scale-points and --scale-length, worked out once they are read.
// Sheet: the printed sheet's markers give the plane and its scale.
enum class ScaleSource { PixelUnits, Length, PixelSize, FileResolution, Points, Sheet };
enum class MassSource { Mass, ArealDensity, Density };
enum class ReportFormat { Text, Json, Csv };
// One body of all the body pixels (the window's), a record for each connected body, or the
// body with the most pixels.
enum class BodiesMode { One, Each, Largest };

// The window's own computation: the point pressed on the fitted picture and the numbers as the
// window's fields would read them.
struct WindowPoint {
    std::array<std::int32_t, 2> point{};  // display coordinates
    double mass = 1;                      // Edit1 as stored
    double referenceLength = 1;           // Edit2 as stored
    long double angle = 0;                // Edit4 as stored, for the oblique kind
};

struct Options {
    std::int32_t threshold = 260;  // with ThresholdMethod::Fixed
    ThresholdMethod thresholdMethod = ThresholdMethod::Fixed;
    BodyTone tone = BodyTone::Dark;
    std::optional<PixelBox> region;  // in the picture as measured (upright unless `stored`)
    bool stored = false;             // measure the stored layout, not the upright picture

    BodiesMode bodies = BodiesMode::One;
    Connectivity connectivity = Connectivity::Eight;
    bool fillHoles = false;
    std::int64_t minPixels = 1;
    bool excludeEdgeBodies = false;
    std::int64_t maxBodies = 10000;

    ScaleSource scale = ScaleSource::PixelUnits;
    double length = 0;        // metres between the first and the last object row
    double pixelSize = 1;     // metres per pixel, also of ScaleSource::Points
    Paper paper = Paper::A4;  // with ScaleSource::Sheet

    MassSource massSource = MassSource::Mass;
    double mass = 1;
    bool perArealDensity = false;  // no mass given for several bodies: 1 kg/m^2
    double arealDensity = 0;
    double density = 0;
    double thickness = 0;

    AxisLine::Kind axisKind = AxisLine::Kind::Perpendicular;
    // Picture pixels, or sheet metres with the sheet; none: the centroid.
    std::optional<std::array<double, 2>> through;
    double angle = 0;

    std::optional<WindowPoint> window;

    ReportFormat format = ReportFormat::Text;
    std::string output;          // empty: standard output
    std::string annotateFolder;  // empty: no annotated pictures
    std::string filesFrom;       // "-": standard input
    int jobs = 1;
    bool quiet = false;

    std::vector<std::string> pictures;
};

// What the command line asks for: a measurement, or a text to print and leave.
struct ParsedCommandLine {
    enum class Action { Measure, PrintSheet, Help, Version, UsageError };
    Action action = Action::Measure;
    Options options;   // with PrintSheet: the paper and the output ("-": standard output)
    std::string text;  // the help or version text, or the usage error's message
};

inline constexpr std::string_view kUsageLine = "Usage: wirolit-measure [OPTIONS] PICTURE...";

// Reads the arguments (argv[0] is the program). Numbers take the point and `decimalMark` alike;
// `cores` is the default of --jobs. The pictures of --files-from are not read here.
ParsedCommandLine ParseCommandLine(int argc, const char* const* argv, std::string_view decimalMark,
                                   int cores);

// A number of the command line: decimal, the point or `decimalMark` as the decimal mark, finite
// and within the range of a double. None when the text is no such number.
std::optional<double> ParseDecimal(std::string_view text, std::string_view decimalMark);

}  // namespace wirolit::cli
