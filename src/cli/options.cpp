#include "cli/options.h"

#include <CLI/CLI.hpp>
#include <cctype>
#include <charconv>
#include <cmath>
#include <memory>
#include <stdexcept>
#include <system_error>
#include <vector>

#include "imaging/picture_formats.h"
#include "numbers/number_text.h"
#include "platform/errors.h"
#include "platform/extended.h"
#include "properties/plate_scale.h"

namespace wirolit::cli {

namespace {

// A fault of one option's value, reported as "<option>: <fault>".
class UsageFault : public std::runtime_error {
  public:
    UsageFault(std::string_view option, const std::string& fault)
        : std::runtime_error(std::string(option) + ": " + fault) {}
};

double Number(std::string_view option, const std::string& text, std::string_view decimalMark) {
    if (const std::optional<double> value = ParseDecimal(text, decimalMark)) return *value;
    throw UsageFault(option, "'" + text + "' is not a number within the range of a double");
}

double Positive(std::string_view option, const std::string& text, std::string_view decimalMark) {
    const double value = Number(option, text, decimalMark);
    if (!(value > 0)) throw UsageFault(option, "'" + text + "' is not greater than zero");
    return value;
}

// The whole text as a decimal integer from `low` to `high`.
std::int64_t Integer(std::string_view option, const std::string& text, std::int64_t low,
                     std::int64_t high) {
    std::int64_t value = 0;
    const char* const end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, value);
    if (text.empty() || error != std::errc() || stop != end)
        throw UsageFault(option, "'" + text + "' is not an integer");
    if (value < low || value > high) {
        throw UsageFault(option, "'" + text + "' is outside " + std::to_string(low) + " to " +
                                     std::to_string(high));
    }
    return value;
}

// "X,Y" as two numbers. With the comma as the decimal mark the pair is split at the one comma
// that leaves two numbers; a text that splits into two pairs in more than one way is refused.
std::array<double, 2> Pair(std::string_view option, const std::string& text,
                           std::string_view decimalMark) {
    std::vector<std::array<double, 2>> readings;
    for (std::size_t comma = text.find(','); comma != std::string::npos;
         comma = text.find(',', comma + 1)) {
        const std::optional<double> x = ParseDecimal(text.substr(0, comma), decimalMark);
        const std::optional<double> y = ParseDecimal(text.substr(comma + 1), decimalMark);
        if (x && y) readings.push_back({*x, *y});
    }
    if (readings.size() > 1) {
        throw UsageFault(option, "'" + text +
                                     "' reads as more than one point: write its numbers with a "
                                     "decimal point");
    }
    if (readings.empty()) throw UsageFault(option, "'" + text + "' is not a point X,Y");
    return readings.front();
}

std::array<std::int32_t, 2> PixelPair(std::string_view option, const std::string& text) {
    const std::size_t comma = text.find(',');
    if (comma == std::string::npos) throw UsageFault(option, "'" + text + "' is not a point X,Y");
    constexpr std::int64_t kLow = INT32_MIN;
    constexpr std::int64_t kHigh = INT32_MAX;
    return {static_cast<std::int32_t>(Integer(option, text.substr(0, comma), kLow, kHigh)),
            static_cast<std::int32_t>(Integer(option, text.substr(comma + 1), kLow, kHigh))};
}

// The text as the window's field would read it under `decimalMark`; a point typed on the command
// line stands for the mark.
Extended WindowNumber(std::string_view option, const std::string& text,
                      std::string_view decimalMark) {
    std::string typed;
    for (const char c : text) {
        if (c == '.')
            typed += decimalMark;
        else
            typed += c;
    }
    try {
        return TextToNumber(typed, decimalMark);
    } catch (const EConvertError&) {
        throw UsageFault(option, EConvertError::InvalidFloat(text).Message());
    }
}

double WindowDouble(std::string_view option, const std::string& text,
                    std::string_view decimalMark) {
    const Extended value = WindowNumber(option, text, decimalMark);
    try {
        return StoreDouble(value);
    } catch (const EOverflow& overflow) {
        throw UsageFault(option, overflow.Message());
    }
}

AxisLine::Kind AxisKindOf(const std::string& text) {
    if (text == "perpendicular") return AxisLine::Kind::Perpendicular;
    if (text == "vertical") return AxisLine::Kind::Vertical;
    if (text == "horizontal") return AxisLine::Kind::Horizontal;
    if (text == "oblique") return AxisLine::Kind::Oblique;
    throw UsageFault("--axis", "'" + text +
                                   "' is none of perpendicular, vertical, horizontal, "
                                   "oblique");
}

// "N", "auto", "auto:otsu" or "auto:triangle".
void ReadThreshold(const std::string& text, MeasureRequest& request) {
    if (text == "auto" || text == "auto:otsu") {
        request.thresholdMethod = ThresholdMethod::Otsu;
    } else if (text == "auto:triangle") {
        request.thresholdMethod = ThresholdMethod::Triangle;
    } else if (text.starts_with("auto")) {
        throw UsageFault("--threshold", "'" + text + "' is none of auto, auto:otsu, auto:triangle");
    } else {
        request.thresholdMethod = ThresholdMethod::Fixed;
        request.threshold = static_cast<std::int32_t>(Integer("--threshold", text, 0, 765));
    }
}

// The pieces of `text` between its commas, empty pieces kept.
std::vector<std::string> SplitAtCommas(const std::string& text) {
    std::vector<std::string> parts;
    std::size_t begin = 0;
    for (std::size_t comma = text.find(','); comma != std::string::npos;
         comma = text.find(',', begin)) {
        parts.push_back(text.substr(begin, comma - begin));
        begin = comma + 1;
    }
    parts.push_back(text.substr(begin));
    return parts;
}

// "X,Y,W,H" in whole pixels; the rectangle must hold at least one pixel.
PixelBox RegionOf(const std::string& text) {
    const std::vector<std::string> parts = SplitAtCommas(text);
    if (parts.size() != 4) throw UsageFault("--region", "'" + text + "' is not X,Y,W,H");
    constexpr std::int64_t kLow = INT32_MIN;
    constexpr std::int64_t kHigh = INT32_MAX;
    std::array<std::int32_t, 4> numbers{};
    for (std::size_t i = 0; i < 4; ++i)
        numbers[i] = static_cast<std::int32_t>(Integer("--region", parts[i], kLow, kHigh));
    if (numbers[2] < 1 || numbers[3] < 1)
        throw UsageFault("--region", "'" + text + "' has a width or height less than 1");
    return {numbers[0], numbers[1], numbers[2], numbers[3]};
}

// "X1,Y1,X2,Y2": four numbers split at the commas, so that they are written with a point when the
// comma is the decimal mark.
std::array<double, 4> PointsOf(const std::string& text, std::string_view decimalMark) {
    const std::vector<std::string> parts = SplitAtCommas(text);
    std::array<double, 4> numbers{};
    bool read = parts.size() == 4;
    for (std::size_t i = 0; read && i < 4; ++i) {
        const std::optional<double> value = ParseDecimal(parts[i], decimalMark);
        if (value) numbers[i] = *value;
        read = value.has_value();
    }
    if (!read) {
        throw UsageFault("--scale-points", "'" + text +
                                               "' is not X1,Y1,X2,Y2 (four numbers, each "
                                               "with a decimal point)");
    }
    return numbers;
}

Paper PaperOf(std::string_view option, const std::string& text) {
    if (const std::optional<Paper> paper = PaperFromName(text)) return *paper;
    throw UsageFault(option, "'" + text + "' is none of a4, letter, a3");
}

BodiesMode BodiesOf(const std::string& text) {
    if (text == "one") return BodiesMode::One;
    if (text == "each") return BodiesMode::Each;
    if (text == "largest") return BodiesMode::Largest;
    throw UsageFault("--bodies", "'" + text + "' is none of one, each, largest");
}

BodyTone ToneOf(const std::string& text) {
    if (text == "dark") return BodyTone::Dark;
    if (text == "light") return BodyTone::Light;
    throw UsageFault("--body", "'" + text + "' is none of dark, light");
}

ReportFormat FormatOf(const std::string& text) {
    if (text == "text") return ReportFormat::Text;
    if (text == "json") return ReportFormat::Json;
    if (text == "csv") return ReportFormat::Csv;
    throw UsageFault("--format", "'" + text + "' is none of text, json, csv");
}

// The help lists each option with the name of its value alone: which options exclude each other
// the usage errors say.
class HelpFormatter : public CLI::Formatter {
  public:
    std::string make_option_opts(const CLI::Option* option) const override {
        if (!option->nonpositional()) return " ...";
        if (option->get_type_size() == 0) return {};
        return " " + option->get_type_name();
    }
};

}  // namespace

std::optional<double> ParseDecimal(std::string_view text, std::string_view decimalMark) {
    // The mark becomes a point; then only a plain decimal is taken: no hexadecimal, no infinity.
    std::string plain;
    for (std::size_t i = 0; i < text.size();) {
        if (!decimalMark.empty() && text.substr(i, decimalMark.size()) == decimalMark) {
            plain += '.';
            i += decimalMark.size();
        } else {
            plain += text[i++];
        }
    }
    std::string_view digits = plain;
    if (!digits.empty() && (digits.front() == '+' || digits.front() == '-'))
        digits.remove_prefix(1);
    if (digits.empty() ||
        !(std::isdigit(static_cast<unsigned char>(digits.front())) || digits.front() == '.'))
        return std::nullopt;
    for (const char c : digits) {
        if (!std::isdigit(static_cast<unsigned char>(c)) && c != '.' && c != 'e' && c != 'E' &&
            c != '+' && c != '-')
            return std::nullopt;
    }
    std::string_view number = plain;
    if (number.front() == '+') number.remove_prefix(1);
    double value = 0;
    const char* const end = number.data() + number.size();
    const auto [stop, error] =
        std::from_chars(number.data(), end, value, std::chars_format::general);
    if (error != std::errc() || stop != end || !std::isfinite(value)) return std::nullopt;
    return value;
}

ParsedCommandLine ParseCommandLine(int argc, const char* const* argv, std::string_view decimalMark,
                                   int cores) {
    CLI::App app(
        "Measures the mass properties of the flat bodies in each picture: centroid, "
        "moments about the centroid, principal axes and the moment about an axis.",
        "wirolit-measure");
    app.set_help_flag("-h,--help", "Print this help and leave");
    // As with other GNU-style programs, an option given again overrides what it said before.
    app.option_defaults()->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);

    std::string threshold, length, pixelSize, mass, arealDensity, density, thickness;
    std::string axis = "perpendicular", through, angle, windowPoint, format = "text", jobs;
    std::string bodies = "one", tone = "dark", region, connectivity, minPixels, maxBodies;
    std::string orientation = "upright";
    std::string scalePoints, scaleLength, sheet, printSheet;
    bool fileResolution = false;
    bool version = false;
    Options options;

    app.add_option("-t,--threshold", threshold,
                   "Body pixels have R + G + B at or below N (0 to 765, default 260), or above "
                   "it with --body light; auto (auto:otsu) or auto:triangle chooses N")
        ->type_name("N");
    app.add_option("--body", tone, "dark (default) or light: the body's side of the threshold")
        ->type_name("TONE");
    app.add_option("--region", region, "Only these picture pixels can be body")
        ->type_name("X,Y,W,H");
    app.add_option("--bodies", bodies,
                   "one (default: every body pixel), each (a record a connected body) or "
                   "largest")
        ->type_name("MODE");
    app.add_option("--connectivity", connectivity, "8 (default) or 4: how body pixels connect")
        ->type_name("N");
    app.add_flag("--fill-holes", options.request.fillHoles, "Count the holes of a body as body");
    app.add_option("--min-pixels", minPixels, "Drop bodies of fewer than N pixels")->type_name("N");
    app.add_flag("--exclude-edge-bodies", options.request.excludeEdgeBodies,
                 "Drop bodies that touch the picture's or the region's border");
    app.add_option("--max-bodies", maxBodies,
                   "A picture with more bodies is an error (default 10000)")
        ->type_name("N");
    app.add_option("--orientation", orientation,
                   "upright (default: as the camera's orientation tag turns it) or stored")
        ->type_name("LAYOUT");
    auto* lengthOption =
        app.add_option("--length", length, "Metres between the body's first and last rows")
            ->type_name("L");
    auto* pixelSizeOption =
        app.add_option("--pixel-size", pixelSize, "Metres per pixel")->type_name("S");
    auto* resolutionOption = app.add_flag("--file-resolution", fileResolution,
                                          "Take the pixel size from the picture file");
    auto* pointsOption =
        app.add_option("--scale-points", scalePoints,
                       "Two picture points a known distance apart (needs --scale-length)")
            ->type_name("X1,Y1,X2,Y2");
    auto* scaleLengthOption =
        app.add_option("--scale-length", scaleLength, "Metres between the --scale-points")
            ->type_name("D");
    auto* sheetOption =
        app.add_option("--sheet", sheet,
                       "The photo shows the printed sheet of this paper (a4, letter, a3): "
                       "measure in its plane")
            ->type_name("PAPER");
    auto* printOption = app.add_option("--print-sheet", printSheet,
                                       "Write the printable sheet of this paper as a PDF to -o")
                            ->type_name("PAPER");
    auto* massOption =
        app.add_option("--mass", mass, "Mass of the body in kg (default 1)")->type_name("M");
    auto* arealOption = app.add_option("--areal-density", arealDensity, "Mass per area in kg/m²")
                            ->type_name("RHO_A");
    auto* densityOption =
        app.add_option("--density", density, "Density in kg/m³ (needs --thickness)")
            ->type_name("RHO");
    auto* thicknessOption =
        app.add_option("--thickness", thickness, "Plate thickness in metres")->type_name("T");
    app.add_option("--axis", axis, "perpendicular (default), vertical, horizontal or oblique")
        ->type_name("KIND");
    app.add_option("--through", through,
                   "Picture pixels (sheet metres with --sheet) the axis passes through, or "
                   "centroid")
        ->type_name("X,Y");
    app.add_option("--angle", angle,
                   "Oblique axis: degrees from the horizontal, positive "
                   "descending to the right")
        ->type_name("DEG");
    auto* windowOption =
        app.add_option("--window-point", windowPoint,
                       "Also give the window's result for a press at this display point")
            ->type_name("X,Y");
    app.add_option("--format", format, "text (default), json (JSON Lines) or csv")
        ->type_name("FORMAT");
    app.add_option("-o,--output", options.output, "Write the report to FILE")->type_name("FILE");
    app.add_option("--annotate", options.annotateFolder,
                   "Write a PNG per picture into DIR: mask, centroid, principal axes and axis")
        ->type_name("DIR");
    app.add_option("--files-from", options.filesFrom, "Read picture paths, one a line (- stdin)")
        ->type_name("FILE");
    app.add_option("-j,--jobs", jobs, "Pictures measured at once (default: the cores)")
        ->type_name("N");
    app.add_flag("-q,--quiet", options.quiet, "Show no progress");
    app.add_flag("--version", version, "Print the version and leave");
    app.add_option("PICTURE", options.pictures, "Picture files: " + FormatNames())
        ->type_name("PICTURE");
    app.formatter(std::make_shared<HelpFormatter>());

    const std::vector<CLI::Option*> scales{lengthOption, pixelSizeOption, resolutionOption,
                                           pointsOption, sheetOption};
    for (CLI::Option* a : scales) {
        for (CLI::Option* b : scales)
            if (a != b) a->excludes(b);
    }
    pointsOption->needs(scaleLengthOption);
    scaleLengthOption->needs(pointsOption);
    for (CLI::Option* a : {massOption, arealOption, densityOption}) {
        for (CLI::Option* b : {massOption, arealOption, densityOption})
            if (a != b) a->excludes(b);
    }
    arealOption->excludes(thicknessOption);
    massOption->excludes(thicknessOption);
    densityOption->needs(thicknessOption);
    thicknessOption->needs(densityOption);
    for (CLI::Option* other : {pixelSizeOption, resolutionOption, pointsOption, sheetOption,
                               arealOption, densityOption, thicknessOption})
        windowOption->excludes(other);
    printOption->excludes(sheetOption);

    ParsedCommandLine parsed;
    try {
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp&) {
        parsed.action = ParsedCommandLine::Action::Help;
        parsed.text = app.help();
        return parsed;
    } catch (const CLI::ParseError& error) {
        parsed.action = ParsedCommandLine::Action::UsageError;
        parsed.text = error.what();
        return parsed;
    }
    if (version) {
        parsed.action = ParsedCommandLine::Action::Version;
        parsed.text = "wirolit-measure " WIROLIT_VERSION "\n";
        return parsed;
    }

    try {
        if (!printSheet.empty()) {
            if (!options.pictures.empty() || !options.filesFrom.empty())
                throw UsageFault("--print-sheet", "writes the sheet and measures no picture");
            if (options.output.empty()) {
                throw UsageFault("--print-sheet",
                                 "needs -o FILE for the PDF (-o - writes it to standard output "
                                 "when that is no terminal)");
            }
            parsed.action = ParsedCommandLine::Action::PrintSheet;
            parsed.options.request.paper = PaperOf("--print-sheet", printSheet);
            parsed.options.output = options.output;
            return parsed;
        }
        const bool windowMode = !windowPoint.empty();
        if (!threshold.empty()) ReadThreshold(threshold, options.request);
        options.request.tone = ToneOf(tone);
        if (!region.empty()) options.request.region = RegionOf(region);
        options.request.bodies = BodiesOf(bodies);
        if (!connectivity.empty()) {
            if (connectivity != "4" && connectivity != "8")
                throw UsageFault("--connectivity", "'" + connectivity + "' is neither 4 nor 8");
            options.request.connectivity =
                connectivity == "4" ? Connectivity::Four : Connectivity::Eight;
        }
        if (!minPixels.empty())
            options.request.minPixels = Integer("--min-pixels", minPixels, 0, INT64_MAX);
        if (!maxBodies.empty())
            options.request.maxBodies = Integer("--max-bodies", maxBodies, 1, INT64_MAX);
        if (orientation != "upright" && orientation != "stored") {
            throw UsageFault("--orientation",
                             "'" + orientation + "' is neither upright nor stored");
        }
        options.request.stored = orientation == "stored";
        if (options.request.bodies == BodiesMode::Each) {
            if (!mass.empty()) {
                throw UsageFault("--mass",
                                 "is one body's mass, and --bodies each measures many: give "
                                 "--areal-density, or --density with --thickness");
            }
            if (!length.empty()) {
                throw UsageFault("--length",
                                 "is one body's extent, and --bodies each measures many: give "
                                 "--pixel-size or --file-resolution");
            }
        }
        if (windowMode) {
            // The window finds one dark body over the whole picture.
            if (options.request.bodies != BodiesMode::One ||
                options.request.tone != BodyTone::Dark || options.request.region ||
                options.request.fillHoles || options.request.minPixels > 1 ||
                options.request.excludeEdgeBodies) {
                throw UsageFault("--window-point",
                                 "the window measures every dark pixel as one body: it takes "
                                 "none of --bodies each or largest, --body light, --region, "
                                 "--fill-holes, --min-pixels, --exclude-edge-bodies");
            }
            WindowPoint window;
            window.point = PixelPair("--window-point", windowPoint);
            if (!mass.empty()) {
                window.mass = WindowDouble("--mass", mass, decimalMark);
                if (!(window.mass > 0))
                    throw UsageFault("--mass", "'" + mass + "' is not greater than zero");
            }
            if (!length.empty()) {
                window.referenceLength = WindowDouble("--length", length, decimalMark);
                if (!(window.referenceLength > 0))
                    throw UsageFault("--length", "'" + length + "' is not greater than zero");
            }
            if (!angle.empty()) window.angle = WindowNumber("--angle", angle, decimalMark);
            options.request.mass = window.mass;
            if (!length.empty()) {
                options.request.scale = ScaleSource::Length;
                options.request.length = window.referenceLength;
            }
            options.request.angle = static_cast<double>(window.angle);
            options.request.window = window;
        } else {
            if (!mass.empty()) options.request.mass = Positive("--mass", mass, decimalMark);
            if (!length.empty()) {
                options.request.scale = ScaleSource::Length;
                options.request.length = Positive("--length", length, decimalMark);
            }
            if (!angle.empty()) options.request.angle = Number("--angle", angle, decimalMark);
        }
        if (!pixelSize.empty()) {
            options.request.scale = ScaleSource::PixelSize;
            options.request.pixelSize = Positive("--pixel-size", pixelSize, decimalMark);
        }
        if (fileResolution) options.request.scale = ScaleSource::FileResolution;
        if (!scalePoints.empty()) {
            const auto [x1, y1, x2, y2] = PointsOf(scalePoints, decimalMark);
            if (x1 == x2 && y1 == y2)
                throw UsageFault("--scale-points", "'" + scalePoints + "' names one point twice");
            const double distance = Positive("--scale-length", scaleLength, decimalMark);
            std::optional<double> size;
            try {
                size = PixelSizeFromPoints(x1, y1, x2, y2, distance);
            } catch (const Exception&) {
                size.reset();
            }
            if (!size || !(*size > 0)) {
                throw UsageFault("--scale-points",
                                 "'" + scalePoints + "' and --scale-length '" + scaleLength +
                                     "' give no pixel size within the range of a double");
            }
            options.request.scale = ScaleSource::Points;
            options.request.pixelSize = *size;
        }
        if (!sheet.empty()) {
            options.request.scale = ScaleSource::Sheet;
            options.request.paper = PaperOf("--sheet", sheet);
            // The working area is the region.
            if (options.request.region)
                throw UsageFault("--region", "the sheet's working area is the region");
            if (options.request.excludeEdgeBodies) {
                throw UsageFault("--exclude-edge-bodies",
                                 "a body on the sheet's outline is the picture's error");
            }
            // An automatic threshold over the working area unless one is given.
            if (threshold.empty()) options.request.thresholdMethod = ThresholdMethod::Otsu;
        }
        if (!arealDensity.empty()) {
            options.request.massSource = MassSource::ArealDensity;
            options.request.arealDensity = Positive("--areal-density", arealDensity, decimalMark);
        }
        if (!density.empty()) {
            options.request.massSource = MassSource::Density;
            options.request.density = Positive("--density", density, decimalMark);
            options.request.thickness = Positive("--thickness", thickness, decimalMark);
        }
        if (options.request.bodies == BodiesMode::Each &&
            options.request.massSource == MassSource::Mass) {
            options.request.massSource = MassSource::ArealDensity;
            options.request.arealDensity = 1;
            options.request.perArealDensity = true;
        }
        options.request.axisKind = AxisKindOf(axis);
        if (options.request.axisKind == AxisLine::Kind::Oblique && angle.empty())
            throw UsageFault("--axis", "oblique needs --angle");
        if (options.request.axisKind != AxisLine::Kind::Oblique && !angle.empty())
            throw UsageFault("--angle", "only the oblique axis takes an angle");
        if (!through.empty() && through != "centroid")
            options.request.through = Pair("--through", through, decimalMark);
        options.format = FormatOf(format);
        options.jobs =
            jobs.empty() ? std::max(1, cores) : static_cast<int>(Integer("--jobs", jobs, 1, 1024));
        if (options.pictures.empty() && options.filesFrom.empty())
            throw UsageFault("PICTURE", "no picture given");
    } catch (const UsageFault& fault) {
        parsed.action = ParsedCommandLine::Action::UsageError;
        parsed.text = fault.what();
        return parsed;
    }
    parsed.options = std::move(options);
    return parsed;
}

}  // namespace wirolit::cli
