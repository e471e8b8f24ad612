/*
 * Turns the texts of the given options into one MeasureRequest, or throws a RequestError at the
 * first fault met. ReadRequest works in a fixed order: unknown names, then what the table says
 * options need or exclude, then the values, with the checks across options placed after the fields
 * they test are set. The small readers above it each take one value's text and report a bad one
 * under its option's name. Numbers go through ParseDecimal, except that --mass, --length and
 * --angle go through WindowNumber when --window-point is given.
 */
#include "measure/request_reading.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <system_error>

#include "measure/option_table.h"
#include "numbers/number_text.h"
#include "numbers/shortest_text.h"
#include "platform/errors.h"
#include "platform/extended.h"
#include "properties/plate_scale.h"

namespace wirolit {

namespace {

// A fault of one option's value, reported as "<option>: <fault>".
class UsageFault : public RequestError {
  public:
    UsageFault(std::string_view option, const std::string& fault)
        : RequestError(std::string(option) + ": " + fault) {}
};

double Number(std::string_view option, const std::string& text, std::string_view decimalMark) {
    if (const std::optional<double> value = ParseDecimal(text, decimalMark)) return *value;
    throw UsageFault(option, "'" + text + "' is not a number within the range of a double");
}

// Number has already refused infinities and texts that are no number, so what is left to refuse
// here is zero and below.
double Positive(std::string_view option, const std::string& text, std::string_view decimalMark) {
    const double value = Number(option, text, decimalMark);
    if (!(value > 0)) throw UsageFault(option, "'" + text + "' is not greater than zero");
    return value;
}

// "X,Y" as two numbers. With the comma as the decimal mark the pair is split at the one comma
// that leaves two numbers; a text that splits into two pairs in more than one way is refused.
std::array<double, 2> Pair(std::string_view option, const std::string& text,
                           std::string_view decimalMark) {
    // Every comma is tried as the separator and each split that gives two numbers is kept. With
    // "," as the mark, "1,5,2" reads as (1, 5.2) and as (1.5, 2), so it is refused; with "." as
    // the mark a second comma makes one half unreadable.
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
    // Splitting at the first comma is enough, since whole numbers hold no decimal mark. In "1,2,3"
    // the second half is "2,3", which ReadInteger refuses because its parse stops before the end.
    const std::size_t comma = text.find(',');
    if (comma == std::string::npos) throw UsageFault(option, "'" + text + "' is not a point X,Y");
    // These limits go to ReadInteger, so its 64-bit result fits and the casts below lose nothing.
    constexpr std::int64_t kLow = INT32_MIN;
    constexpr std::int64_t kHigh = INT32_MAX;
    return {static_cast<std::int32_t>(ReadInteger(option, text.substr(0, comma), kLow, kHigh)),
            static_cast<std::int32_t>(ReadInteger(option, text.substr(comma + 1), kLow, kHigh))};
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
        // The message quotes the text as it was given, not `typed`, whose points have been
        // replaced by the mark.
        throw UsageFault(option, EConvertError::InvalidFloat(text).Message());
    }
}

double WindowDouble(std::string_view option, const std::string& text,
                    std::string_view decimalMark) {
    const Extended value = WindowNumber(option, text, decimalMark);
    try {
        // A number can fit an Extended and still be too large for a double; that overflow becomes
        // a fault of the option like any other.
        return StoreDouble(value);
    } catch (const EOverflow& overflow) {
        throw UsageFault(option, overflow.Message());
    }
}

// The value of a choice, one of the words the table gives it.
const std::string& Choice(std::string_view name, const std::string& text) {
    // The lookup is dereferenced unchecked, so `name` must be a name in the table, without the
    // command line's dashes. The result refers to the caller's `text`, which has to outlive it.
    const MeasureOption& option = *FindMeasureOption(name);
    // Walks the words between single spaces. For "each one" the first pass compares [0, 4), the
    // second [5, 8), and begin = 9 then ends the loop. A missing space gives npos, which min turns
    // into the end of the string.
    for (std::size_t begin = 0; begin <= option.choices.size();) {
        const std::size_t end = std::min(option.choices.find(' ', begin), option.choices.size());
        if (option.choices.substr(begin, end - begin) == text) return text;
        begin = end + 1;
    }
    throw UsageFault(OptionName(name, OptionLanguage::CommandLine),
                     "'" + text + "' " + std::string(option.choiceFault));
}

// The value of an integer option, within the table's range.
std::int64_t Count(std::string_view name, const std::string& text) {
    // As in Choice, `name` must be in the table, because the result of the lookup is not tested.
    const MeasureOption& option = *FindMeasureOption(name);
    return ReadInteger(OptionName(name, OptionLanguage::CommandLine), text, option.low,
                       option.high);
}

AxisLine::Kind AxisKindOf(const std::string& text) {
    const std::string& kind = Choice("axis", text);
    if (kind == "vertical") return AxisLine::Kind::Vertical;
    if (kind == "horizontal") return AxisLine::Kind::Horizontal;
    if (kind == "oblique") return AxisLine::Kind::Oblique;
    // Choice has refused words outside the table, so the remaining word is taken as perpendicular.
    // A word added to the table needs its own line above, or it is read as this one; BodiesOf and
    // ToneOf end the same way.
    return AxisLine::Kind::Perpendicular;
}

// "N", "auto", "auto:otsu", "auto:triangle", "auto:local" or "auto:local:RADIUS".
void ReadThreshold(const std::string& text, MeasureRequest& request) {
    // The order of the tests matters: the exact words first, then this prefix, then anything else
    // that begins with "auto", which gets a message listing the forms. What remains is read as a
    // number.
    constexpr std::string_view kLocal = "auto:local:";
    if (text == "auto" || text == "auto:otsu") {
        request.thresholdMethod = ThresholdMethod::Otsu;
    } else if (text == "auto:triangle") {
        request.thresholdMethod = ThresholdMethod::Triangle;
    } else if (text == "auto:local") {
        request.thresholdMethod = ThresholdMethod::Local;
    } else if (text.starts_with(kLocal)) {
        const std::string radius = text.substr(kLocal.size());
        std::int64_t pixels = 0;
        const char* const end = radius.data() + radius.size();
        const auto [stop, error] = std::from_chars(radius.data(), end, pixels);
        // The whole rest must be digits: "2.5" stops at the point and fails, and so does a number
        // too large for 64 bits.
        if (radius.empty() || error != std::errc() || stop != end)
            throw UsageFault("--threshold", "'" + text + "' has no radius in whole pixels");
        if (pixels < 1)
            throw UsageFault("--threshold", "'" + text + "' has a radius of less than 1 pixel");
        request.thresholdMethod = ThresholdMethod::Local;
        // A radius beyond 32 bits is cut to the largest one instead of being refused: 3000000000
        // becomes 2147483647.
        request.localRadius = static_cast<std::int32_t>(std::min<std::int64_t>(pixels, INT32_MAX));
    } else if (text.starts_with("auto")) {
        throw UsageFault("--threshold", "'" + text +
                                            "' is none of auto, auto:otsu, auto:triangle, "
                                            "auto:local, auto:local:RADIUS");
    } else {
        request.thresholdMethod = ThresholdMethod::Fixed;
        // Both ends are allowed: 0 and 765 are taken, -1 and 766 are refused.
        request.threshold = static_cast<std::int32_t>(ReadInteger("--threshold", text, 0, 765));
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
    // The rest after the last comma is a piece too, so there is one piece more than there are
    // commas: "1,,3" gives "1", "" and "3", and an empty text gives one empty piece. Callers can
    // therefore check the form by the count, and an empty piece fails as a number instead of
    // shifting the others.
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
        numbers[i] = static_cast<std::int32_t>(ReadInteger("--region", parts[i], kLow, kHigh));
    // X and Y may be negative; the size alone is limited here, and nothing compares the rectangle
    // with a picture.
    if (numbers[2] < 1 || numbers[3] < 1)
        throw UsageFault("--region", "'" + text + "' has a width or height less than 1");
    return {numbers[0], numbers[1], numbers[2], numbers[3]};
}

// "X1,Y1,X2,Y2": four numbers split at the commas, so that they are written with a point when the
// comma is the decimal mark.
std::array<double, 4> PointsOf(const std::string& text, std::string_view decimalMark) {
    const std::vector<std::string> parts = SplitAtCommas(text);
    std::array<double, 4> numbers{};
    // The count is tested before any piece is touched, and the loop stops at the first piece that
    // is no number. With "," as the mark, "1,5,2,3,4" has five pieces and fails, while "1.5,2,3,4"
    // is read.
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

// The paper of --sheet, or none for auto.
std::optional<Paper> PaperOf(const std::string& text) {
    // Choice refuses unknown words first, so an empty result here means auto and not a misspelt
    // paper.
    return PaperFromName(Choice("sheet", text));
}

BodiesMode BodiesOf(const std::string& text) {
    const std::string& mode = Choice("bodies", text);
    if (mode == "each") return BodiesMode::Each;
    if (mode == "largest") return BodiesMode::Largest;
    return BodiesMode::One;
}

BodyTone ToneOf(const std::string& text) {
    const std::string& tone = Choice("body", text);
    if (tone == "auto") return BodyTone::Auto;
    return tone == "light" ? BodyTone::Light : BodyTone::Dark;
}

// The options that exclude or need each other, by the table: the first such fault of `given`.
std::optional<std::string> CombinationFault(const GivenOptions& given) {
    // As the command line checks them: option by option, what it needs before what it excludes.
    for (const MeasureOption& option : MeasureOptions()) {
        // Each given option is tested against its own two lists, and the walk follows the table's
        // order, not the order in which the options were given. With several faults, the table's
        // order therefore decides which one is reported.
        if (!given.Has(option.name)) continue;
        const std::string name = OptionName(option.name, OptionLanguage::CommandLine);
        for (const std::string_view other : option.needs)
            if (!given.Has(other))
                return name + " requires " + OptionName(other, OptionLanguage::CommandLine);
        for (const std::string_view other : option.excludes)
            if (given.Has(other))
                return name + " excludes " + OptionName(other, OptionLanguage::CommandLine);
    }
    return std::nullopt;
}

}  // namespace

std::int64_t ReadInteger(std::string_view option, const std::string& text, std::int64_t low,
                         std::int64_t high) {
    std::int64_t value = 0;
    const char* const end = text.data() + text.size();
    // from_chars takes a minus but no plus and no leading space, so "+5" and " 5" are refused, and
    // "12a" is refused because the parse stops at the "a". A number beyond 64 bits also sets an
    // error, so it is reported as no integer and not as out of range.
    const auto [stop, error] = std::from_chars(text.data(), end, value);
    if (text.empty() || error != std::errc() || stop != end)
        throw UsageFault(option, "'" + text + "' is not an integer");
    if (value < low || value > high) {
        throw UsageFault(option, "'" + text + "' is outside " + std::to_string(low) + " to " +
                                     std::to_string(high));
    }
    return value;
}

void GivenOptions::Set(std::string_view name, std::string text) {
    // A repeated name has its text replaced in place, so it keeps the position of its first use in
    // All() and each name occurs once.
    for (auto& [known, value] : given_) {
        if (known == name) {
            value = std::move(text);
            return;
        }
    }
    given_.emplace_back(name, std::move(text));
}

// Tells a flag that was given from one that was not, which Text cannot do, as both have an empty
// text.
bool GivenOptions::Has(std::string_view name) const {
    return std::any_of(given_.begin(), given_.end(),
                       [&](const auto& option) { return option.first == name; });
}

const std::string& GivenOptions::Text(std::string_view name) const {
    // Static, so that the reference returned for an option not given stays valid. A reference to a
    // stored text is valid until Set changes that text or grows the list.
    static const std::string kNone;
    for (const auto& [known, value] : given_)
        if (known == name) return value;
    return kNone;
}

std::optional<double> ParseDecimal(std::string_view text, std::string_view decimalMark) {
    // The mark becomes a point; then only a plain decimal is taken: no hexadecimal, no infinity.
    std::string plain;
    for (std::size_t i = 0; i < text.size();) {
        // The mark may be longer than one byte, so it is compared and skipped as a whole. An empty
        // mark has to be ruled out first: it would match at every position and move `i` by
        // nothing, and the loop would not end.
        if (!decimalMark.empty() && text.substr(i, decimalMark.size()) == decimalMark) {
            plain += '.';
            i += decimalMark.size();
        } else {
            plain += text[i++];
        }
    }
    std::string_view digits = plain;
    // The sign is set aside for the checks, and a digit or a point must follow it. This stops
    // "inf", "nan" and "-e5", and also "+-5", which would otherwise read as -5 once the plus is
    // dropped below.
    if (!digits.empty() && (digits.front() == '+' || digits.front() == '-'))
        digits.remove_prefix(1);
    if (digits.empty() ||
        !(std::isdigit(static_cast<unsigned char>(digits.front())) || digits.front() == '.'))
        return std::nullopt;
    // Checks the characters and not their order: "1.2.3" passes this loop and is left to
    // ReadDecimalText.
    for (const char c : digits) {
        if (!std::isdigit(static_cast<unsigned char>(c)) && c != '.' && c != 'e' && c != 'E' &&
            c != '+' && c != '-')
            return std::nullopt;
    }
    std::string_view number = plain;
    if (number.front() == '+') number.remove_prefix(1);
    const std::optional<double> value = ReadDecimalText(number);
    if (!value || !std::isfinite(*value)) return std::nullopt;
    return value;
}

MeasureRequest ReadRequest(const GivenOptions& given, std::string_view decimalMark) {
    // Has to come first: CombinationFault walks the table and would pass over a name that is not
    // in it.
    for (const auto& [name, value] : given.All()) {
        if (FindMeasureOption(name) == nullptr)
            throw RequestError(OptionName(name, OptionLanguage::CommandLine) + ": no such option");
    }
    if (const std::optional<std::string> fault = CombinationFault(given))
        throw RequestError(*fault);
    // The fallback stands in for an option that was not given. One given with an empty text keeps
    // the empty text, which the tests for empty() below treat as not given.
    const auto text = [&](std::string_view name, const char* fallback = "") {
        return given.Has(name) ? given.Text(name) : std::string(fallback);
    };
    // These copies live to the end of the function, which the references returned by Choice rely
    // on. The tone's default depends on the sheet: auto with --sheet, dark without.
    const std::string threshold = text("threshold"),
                      tone = text("body", given.Has("sheet") ? "auto" : "dark"),
                      region = text("region"), bodies = text("bodies", "one"),
                      connectivity = text("connectivity"), minPixels = text("min-pixels"),
                      maxBodies = text("max-bodies"), orientation = text("orientation", "upright"),
                      length = text("length"), pixelSize = text("pixel-size"),
                      scalePoints = text("scale-points"), scaleLength = text("scale-length"),
                      sheet = text("sheet"), edges = text("edges", "share"),
                      lens = text("lens", "radial"), mass = text("mass"),
                      arealDensity = text("areal-density"), density = text("density"),
                      thickness = text("thickness"), axis = text("axis", "perpendicular"),
                      through = text("through"), angle = text("angle"),
                      windowPoint = text("window-point");
    const bool fileResolution = given.Has("file-resolution");
    MeasureRequest request;
    request.fillHoles = given.Has("fill-holes");
    request.excludeEdgeBodies = given.Has("exclude-edge-bodies");
    const bool windowMode = !windowPoint.empty();
    if (!threshold.empty()) ReadThreshold(threshold, request);
    request.tone = ToneOf(tone);
    if (!region.empty()) request.region = RegionOf(region);
    request.bodies = BodiesOf(bodies);
    if (!connectivity.empty()) {
        request.connectivity =
            Choice("connectivity", connectivity) == "4" ? Connectivity::Four : Connectivity::Eight;
    }
    if (!minPixels.empty()) request.minPixels = Count("min-pixels", minPixels);
    if (!maxBodies.empty()) request.maxBodies = Count("max-bodies", maxBodies);
    request.stored = Choice("orientation", orientation) == "stored";
    // Tested before the numbers are read, so even an unreadable --mass gets this explanation when
    // many bodies are measured.
    if (request.bodies == BodiesMode::Each) {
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
        if (request.bodies != BodiesMode::One || request.tone != BodyTone::Dark || request.region ||
            request.fillHoles || request.minPixels > 1 || request.excludeEdgeBodies) {
            throw UsageFault("--window-point",
                             "the window measures every dark pixel as one body: it takes "
                             "none of --bodies each or largest, --body light, --region, "
                             "--fill-holes, --min-pixels, --exclude-edge-bodies");
        }
        WindowPoint window;
        window.point = PixelPair("--window-point", windowPoint);
        if (!mass.empty()) {
            window.mass = WindowDouble("--mass", mass, decimalMark);
            // The sign is tested after the value has been stored as a double, so the test is made
            // on the very number the request keeps.
            if (!(window.mass > 0))
                throw UsageFault("--mass", "'" + mass + "' is not greater than zero");
        }
        if (!length.empty()) {
            window.referenceLength = WindowDouble("--length", length, decimalMark);
            if (!(window.referenceLength > 0))
                throw UsageFault("--length", "'" + length + "' is not greater than zero");
        }
        if (!angle.empty()) window.angle = WindowNumber("--angle", angle, decimalMark);
        // Copied even without --mass, so the request then takes WindowPoint's initial mass. The
        // length is copied when it was given, because it also selects the scale.
        request.mass = window.mass;
        if (!length.empty()) {
            request.scale = ScaleSource::Length;
            request.length = window.referenceLength;
        }
        // The window keeps the angle as an Extended; the request's own angle is that value as a
        // double.
        request.angle = static_cast<double>(window.angle);
        request.window = window;
    } else {
        if (!mass.empty()) request.mass = Positive("--mass", mass, decimalMark);
        if (!length.empty()) {
            request.scale = ScaleSource::Length;
            request.length = Positive("--length", length, decimalMark);
        }
        if (!angle.empty()) request.angle = Number("--angle", angle, decimalMark);
    }
    // From here each scale option given overwrites request.scale, in the order pixel size, file
    // resolution, points, sheet. If more than one gets this far, the last decides.
    if (!pixelSize.empty()) {
        request.scale = ScaleSource::PixelSize;
        request.pixelSize = Positive("--pixel-size", pixelSize, decimalMark);
    }
    if (fileResolution) request.scale = ScaleSource::FileResolution;
    if (!scalePoints.empty()) {
        const auto [x1, y1, x2, y2] = PointsOf(scalePoints, decimalMark);
        // Compared exactly: points that differ at all go on to the size computation, whose failure
        // is handled below.
        if (x1 == x2 && y1 == y2)
            throw UsageFault("--scale-points", "'" + scalePoints + "' names one point twice");
        const double distance = Positive("--scale-length", scaleLength, decimalMark);
        std::optional<double> size;
        // An exception from the computation and a size that is not above zero end in the same
        // message, which quotes both texts because either may be the cause.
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
        request.scale = ScaleSource::Points;
        request.pixelSize = *size;
    }
    // Without a sheet the rule must have been asked for by name: `edges` falls back to "share", so
    // testing the text alone would refuse a fixed threshold even when --edges was not given.
    if (sheet.empty() && given.Has("edges") && Choice("edges", edges) == "share") {
        if (request.thresholdMethod == ThresholdMethod::Fixed) {
            throw UsageFault("--edges",
                             "share judges each edge pixel from its R + G + B, which only an "
                             "automatic threshold (auto, auto:otsu, auto:triangle, auto:local) "
                             "or --sheet keeps; a fixed threshold counts whole pixels");
        }
        request.edges = EdgeRule::Share;
    }
    if (!sheet.empty()) {
        request.scale = ScaleSource::Sheet;
        const std::optional<Paper> paper = PaperOf(sheet);
        // For auto the paper is still to be found, and A4 just fills the field; findPaper tells
        // the two cases apart.
        request.findPaper = !paper;
        request.paper = paper.value_or(Paper::A4);
        // Saved before the method is changed to Otsu below, so that the request still holds the
        // choice that applies without the sheet.
        request.methodWithoutSheet = request.thresholdMethod;
        if (request.tone == BodyTone::Light) request.toneWithoutSheet = BodyTone::Light;
        request.edges = Choice("edges", edges) == "whole" ? EdgeRule::Whole : EdgeRule::Share;
        request.lens = Choice("lens", lens) == "none" ? LensModel::None : LensModel::Radial;
        // Follows the rule for pictures without a sheet above: edges carry over when they were
        // asked for and the threshold is not fixed.
        if (given.Has("edges") && request.methodWithoutSheet != ThresholdMethod::Fixed)
            request.edgesWithoutSheet = request.edges;
        // The working area is the region.
        if (request.region) throw UsageFault("--region", "the sheet's working area is the region");
        if (request.excludeEdgeBodies) {
            throw UsageFault("--exclude-edge-bodies",
                             "a body on the sheet's outline is the picture's error");
        }
        // An automatic threshold over the working area unless one is given.
        if (threshold.empty()) request.thresholdMethod = ThresholdMethod::Otsu;
        // Tested after the default is filled in, so a request without --threshold has Otsu by now
        // and passes.
        if (request.thresholdMethod == ThresholdMethod::Local) {
            throw UsageFault("--threshold",
                             "auto:local is for pictures without the sheet, whose paper the "
                             "threshold is chosen over");
        }
    }
    if (sheet.empty() && request.tone == BodyTone::Auto) {
        throw UsageFault("--body",
                         "auto is what differs from the printed sheet's paper: it needs --sheet "
                         "(without it, dark or light)");
    }
    if (!arealDensity.empty()) {
        request.massSource = MassSource::ArealDensity;
        request.arealDensity = Positive("--areal-density", arealDensity, decimalMark);
    }
    // --thickness is read here alone, together with --density; an empty one fails as not a number.
    if (!density.empty()) {
        request.massSource = MassSource::Density;
        request.density = Positive("--density", density, decimalMark);
        request.thickness = Positive("--thickness", thickness, decimalMark);
    }
    // The source is still Mass when neither density option was given, and --mass was refused above
    // for this mode. Each body is then measured with an areal density of 1, and perArealDensity
    // marks the results as relative to it.
    if (request.bodies == BodiesMode::Each && request.massSource == MassSource::Mass) {
        request.massSource = MassSource::ArealDensity;
        request.arealDensity = 1;
        request.perArealDensity = true;
    }
    // The axis and the angle are checked both ways. As the axis defaults to perpendicular,
    // "--angle 30" alone is refused, and so is "--axis oblique" alone.
    request.axisKind = AxisKindOf(axis);
    if (request.axisKind == AxisLine::Kind::Oblique && angle.empty())
        throw UsageFault("--axis", "oblique needs --angle");
    if (request.axisKind != AxisLine::Kind::Oblique && !angle.empty())
        throw UsageFault("--angle", "only the oblique axis takes an angle");
    // "centroid" leaves request.through as it was initialised, just as leaving the option out
    // does.
    if (!through.empty() && through != "centroid")
        request.through = Pair("--through", through, decimalMark);
    return request;
}

}  // namespace wirolit
