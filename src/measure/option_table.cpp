/*
 * Holds one constant table of the measuring options, with the kind of value each takes, its
 * limits, its help and the options it excludes or needs, and spells names and help for two kinds
 * of front end. Names are stored once, with hyphens and without leading dashes. Help texts mark
 * each mention of another option with braces, which OptionHelp replaces through OptionName, so
 * that one text serves both spellings. The functions only read the table and check no values or
 * combinations themselves.
 */
#include "measure/option_table.h"

#include <array>
#include <cstdint>

namespace wirolit {

namespace {

using Names = std::string_view;

// Whom each option excludes or needs: both sides of every pair name each other, in the order of
// the table, so that the first fault found is the same whichever side a front end checks from.
constexpr Names kLengthExcludes[] = {"pixel-size", "file-resolution", "scale-points", "sheet"};
// Unlike length, a pixel size cannot go with window-point, so window-point stands in this list and
// pixel-size in kWindowPointExcludes. A change to one side has to be made on the other too.
constexpr Names kPixelSizeExcludes[] = {"length", "file-resolution", "scale-points", "sheet",
                                        "window-point"};
constexpr Names kFileResolutionExcludes[] = {"length", "pixel-size", "scale-points", "sheet",
                                             "window-point"};
constexpr Names kScalePointsExcludes[] = {"length", "pixel-size", "file-resolution", "sheet",
                                          "window-point"};
// The two scale options need each other. That is why scale-length has no list of exclusions: it
// calls for scale-points, whose own list already rules out the other sources of scale.
constexpr Names kScalePointsNeeds[] = {"scale-length"};
constexpr Names kScaleLengthNeeds[] = {"scale-points"};
constexpr Names kSheetExcludes[] = {"length", "pixel-size", "file-resolution", "scale-points",
                                    "window-point"};
// Used by the options that make sense only with sheet, not by sheet itself, which needs nothing.
constexpr Names kSheetNeeds[] = {"sheet"};
// Thickness is listed although it gives no mass alone: it needs density, which mass excludes as
// well.
constexpr Names kMassExcludes[] = {"areal-density", "density", "thickness"};
constexpr Names kArealDensityExcludes[] = {"mass", "density", "thickness", "window-point"};
constexpr Names kDensityExcludes[] = {"mass", "areal-density", "window-point"};
// Density and thickness are valid only as a pair, so each names the other as needed.
constexpr Names kDensityNeeds[] = {"thickness"};
constexpr Names kThicknessExcludes[] = {"mass", "areal-density", "window-point"};
constexpr Names kThicknessNeeds[] = {"density"};
// Length and mass are missing here on purpose: they are the one scale and the one mass option that
// may be given together with window-point.
constexpr Names kWindowPointExcludes[] = {"pixel-size", "file-resolution", "scale-points",
                                          "sheet",      "areal-density",   "density",
                                          "thickness"};

// The upper limit of the counts that have no bound of their own beyond the 64-bit type.
constexpr std::int64_t kMaxCount = INT64_MAX;

// The order of the entries is the order in which MeasureOptions gives them out. Fields that an
// entry leaves out keep the defaults of MeasureOption, so threshold, for one, states no kind of
// value. Choices are separated by single spaces, and choiceFault repeats them in words, so both
// change together. A default named in a help text is only text: no field here sets it. In help,
// "{name}" or "{name value}" refers to another option by its table name, and each opening brace
// must have its closing one.
constexpr MeasureOption kOptions[] = {
    {.name = "threshold",
     .shortName = 't',
     .valueName = "N",
     .help = "Body pixels have R + G + B at or below N (0 to 765, default 260), or above it with "
             "{body light}; auto (auto:otsu) or auto:triangle chooses N"},
    {.name = "body",
     .value = OptionValue::Choice,
     .valueName = "TONE",
     .help = "dark (default without {sheet}) or light: the body's side of the threshold; auto "
             "(the default with {sheet}, and only with it): whatever differs from the sheet's "
             "paper, darker, lighter or in colour",
     .choices = "dark light auto",
     .choiceFault = "is none of dark, light, auto"},
    {.name = "region", .valueName = "X,Y,W,H", .help = "Only these picture pixels can be body"},
    {.name = "bodies",
     .value = OptionValue::Choice,
     .valueName = "MODE",
     .help = "one (default: every body pixel), each (a record a connected body) or largest",
     .choices = "one each largest",
     .choiceFault = "is none of one, each, largest"},
    {.name = "connectivity",
     .value = OptionValue::Choice,
     .valueName = "N",
     .help = "8 (default) or 4: how body pixels connect",
     .choices = "8 4",
     .choiceFault = "is neither 4 nor 8"},
    {.name = "fill-holes", .value = OptionValue::Flag, .help = "Count the holes of a body as body"},
    {.name = "min-pixels",
     .value = OptionValue::Integer,
     .valueName = "N",
     .help = "Drop bodies of fewer than N pixels",
     .low = 0,
     .high = kMaxCount},
    {.name = "exclude-edge-bodies",
     .value = OptionValue::Flag,
     .help = "Drop bodies that touch the picture's or the region's border"},
    {.name = "max-bodies",
     .value = OptionValue::Integer,
     .valueName = "N",
     .help = "A picture with more bodies is an error (default 10000)",
     .low = 1,
     .high = kMaxCount},
    {.name = "orientation",
     .value = OptionValue::Choice,
     .valueName = "LAYOUT",
     .help = "upright (default: as the camera's orientation tag turns it) or stored",
     .choices = "upright stored",
     .choiceFault = "is neither upright nor stored"},
    {.name = "length",
     .value = OptionValue::Number,
     .valueName = "L",
     .help = "Metres between the body's first and last rows",
     .excludes = kLengthExcludes},
    {.name = "pixel-size",
     .value = OptionValue::Number,
     .valueName = "S",
     .help = "Metres per pixel",
     .excludes = kPixelSizeExcludes},
    {.name = "file-resolution",
     .value = OptionValue::Flag,
     .help = "Take the pixel size from the picture file",
     .excludes = kFileResolutionExcludes},
    {.name = "scale-points",
     .valueName = "X1,Y1,X2,Y2",
     .help = "Two picture points a known distance apart (needs {scale-length})",
     .excludes = kScalePointsExcludes,
     .needs = kScalePointsNeeds},
    {.name = "scale-length",
     .value = OptionValue::Number,
     .valueName = "D",
     .help = "Metres between the {scale-points}",
     .needs = kScaleLengthNeeds},
    {.name = "sheet",
     .value = OptionValue::Choice,
     .valueName = "PAPER",
     .help = "The photo shows the printed sheet of this paper (a4, letter, a3): measure in its "
             "plane; auto: the paper whose markers the photo shows, and a photo without any as "
             "without {sheet}",
     .choices = "a4 letter a3 auto",
     .choiceFault = "is none of a4, letter, a3, auto",
     .excludes = kSheetExcludes},
    {.name = "edges",
     .value = OptionValue::Choice,
     .valueName = "RULE",
     .help = "share or whole: a pixel on a body's edge counts by its share of the body, judged "
             "between the body's level and the paper's (the default with {sheet}), or whole (the "
             "default without it; share then needs an automatic {threshold})",
     .choices = "share whole",
     .choiceFault = "is neither share nor whole"},
    {.name = "lens",
     .value = OptionValue::Choice,
     .valueName = "MODEL",
     .help = "radial (default: the lens's radial distortion fitted with the sheet's plane) or "
             "none (the plane alone)",
     .choices = "radial none",
     .choiceFault = "is neither radial nor none",
     .needs = kSheetNeeds},
    {.name = "mass",
     .value = OptionValue::Number,
     .valueName = "M",
     .help = "Mass of the body in kg (default 1)",
     .excludes = kMassExcludes},
    {.name = "areal-density",
     .value = OptionValue::Number,
     .valueName = "RHO_A",
     .help = "Mass per area in kg/m²",
     .excludes = kArealDensityExcludes},
    {.name = "density",
     .value = OptionValue::Number,
     .valueName = "RHO",
     .help = "Density in kg/m³ (needs {thickness})",
     .excludes = kDensityExcludes,
     .needs = kDensityNeeds},
    {.name = "thickness",
     .value = OptionValue::Number,
     .valueName = "T",
     .help = "Plate thickness in metres",
     .excludes = kThicknessExcludes,
     .needs = kThicknessNeeds},
    {.name = "axis",
     .value = OptionValue::Choice,
     .valueName = "KIND",
     .help = "perpendicular (default), vertical, horizontal or oblique",
     .choices = "perpendicular vertical horizontal oblique",
     .choiceFault = "is none of perpendicular, vertical, horizontal, oblique"},
    {.name = "through",
     .valueName = "X,Y",
     .help = "Picture pixels (sheet metres with {sheet}) the axis passes through, or centroid"},
    {.name = "angle",
     .value = OptionValue::Number,
     .valueName = "DEG",
     .help = "Oblique axis: degrees from the horizontal, positive descending to the right"},
    {.name = "window-point",
     .valueName = "X,Y",
     .help = "Also give the window's result for a press at this display point",
     .excludes = kWindowPointExcludes},
};

}  // namespace

// The span views the constant table itself, so it stays valid for the whole run.
std::span<const MeasureOption> MeasureOptions() {
    return kOptions;
}

// Compares the whole name as the table spells it: "pixel-size" is found, while "--pixel-size" and
// "pixel_size" give null. The pointer leads into the constant table, so the caller never frees it.
const MeasureOption* FindMeasureOption(std::string_view name) {
    for (const MeasureOption& option : kOptions)
        if (option.name == name) return &option;
    return nullptr;
}

// Turns a table name into what the user types: "pixel-size" becomes "--pixel-size" on the command
// line and "pixel_size" otherwise, where a hyphen could not be part of an identifier.
std::string OptionName(std::string_view name, OptionLanguage language) {
    std::string spelt(name);
    if (language == OptionLanguage::CommandLine) return "--" + spelt;
    for (char& c : spelt)
        if (c == '-') c = '_';
    return spelt;
}

// Copies the help text and replaces each braced reference on the way. It searches bytes, which is
// harmless to the UTF-8 of "kg/m²", since braces and spaces never occur inside a multi-byte
// character.
std::string OptionHelp(const MeasureOption& option, OptionLanguage language) {
    std::string text;
    const std::string_view help = option.help;
    for (std::size_t i = 0; i < help.size();) {
        const std::size_t open = help.find('{', i);
        // Without a further reference the rest of the text is copied as it is, which is also the
        // whole work for a help text without braces.
        if (open == std::string_view::npos) {
            text += help.substr(i);
            break;
        }
        // Relies on the closing brace being there: with npos, the step past it at the end of the
        // loop would wrap to 0 and start the text over.
        const std::size_t close = help.find('}', open);
        text += help.substr(i, open - i);
        // The text between the braces, without them. In "Metres between the {scale-points}" the
        // braces are at 19 and 32, which leaves 32 - 19 - 1 = 12 characters.
        const std::string_view reference = help.substr(open + 1, close - open - 1);
        // The first space parts the name from a value. Without one, find gives npos and substr(0,
        // npos) below takes the whole reference as the name.
        const std::size_t space = reference.find(' ');
        const std::string name = OptionName(reference.substr(0, space), language);
        if (space == std::string_view::npos) {
            text += name;
        } else if (language == OptionLanguage::CommandLine) {
            // "{body light}" becomes "--body light" here, and body="light" in the branch below.
            text += name + " " + std::string(reference.substr(space + 1));
        } else {
            text += name + "=\"" + std::string(reference.substr(space + 1)) + "\"";
        }
        i = close + 1;
    }
    return text;
}

}  // namespace wirolit
