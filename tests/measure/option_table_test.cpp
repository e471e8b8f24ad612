// The one table of a measurement's options, and the request every front end reads from it.
#include "measure/option_table.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "measure/request_reading.h"

namespace wirolit {
namespace {

// Also serves as a bare check: callers that drop the result use it only to fail the test, with the
// name in the message, when the table has no such option.
const MeasureOption& Entry(std::string_view name) {
    const MeasureOption* option = FindMeasureOption(name);
    EXPECT_NE(option, nullptr) << name;
    return *option;
}

// A mistake in the table shows here before any front end offers it.
TEST(OptionTable, EveryEntryIsWhole) {
    std::set<std::string_view> names;
    for (const MeasureOption& option : MeasureOptions()) {
        SCOPED_TRACE(std::string(option.name));
        // The second member of what insert returns is false when the name is already in the set,
        // so the later of two entries with one name is reported.
        EXPECT_TRUE(names.insert(option.name).second) << "named twice";
        EXPECT_FALSE(option.help.empty());
        // Comparing the two truth values checks both directions at once: a flag must have no value
        // name, and every other kind must have one. The next two lines tie the choices and their
        // fault text to the Choice kind in the same way.
        EXPECT_EQ(option.valueName.empty(), option.value == OptionValue::Flag);
        EXPECT_EQ(option.choices.empty(), option.value != OptionValue::Choice);
        EXPECT_EQ(option.choiceFault.empty(), option.value != OptionValue::Choice);
        if (option.value == OptionValue::Integer) {
            // Equal bounds pass, leaving a range of one value.
            EXPECT_LE(option.low, option.high);
        }
        // Both sides of an exclusion name each other; a need names an option of the table.
        for (const std::string_view other : option.excludes) {
            // If a lists b as excluded, b's own entry is fetched and its list searched for a, so
            // an exclusion written on one side only fails here.
            const MeasureOption& excluded = Entry(other);
            EXPECT_NE(std::find(excluded.excludes.begin(), excluded.excludes.end(), option.name),
                      excluded.excludes.end())
                << other << " does not exclude it back";
        }
        // A need runs one way, so only the existence of the needed option is checked, not a
        // mention back.
        for (const std::string_view other : option.needs) Entry(other);
        // Every reference of the help is an option of the table.
        for (std::size_t open = option.help.find('{'); open != std::string_view::npos;
             open = option.help.find('{', open + 1)) {
            // The name runs from after the brace to the first space or closing brace, and words
            // after a space are not looked up. For "{scale-length}" at position 0 the closing
            // brace is at 13, so 13 - 0 - 1 = 12 characters are taken.
            const std::string_view reference =
                option.help.substr(open + 1, option.help.find_first_of(" }", open) - open - 1);
            Entry(reference);
        }
    }
}

TEST(OptionTable, EachFrontEndWritesTheHelpInItsOwnLanguage) {
    struct Case {
        const char* option;
        OptionLanguage language;
        const char* part;
    };
    // Where an option appears for both languages, its parts are the same passage written twice, so
    // a reference must change its dashes, its underscores and the way its value is attached.
    const Case cases[] = {
        {"threshold", OptionLanguage::CommandLine, "or above it with --body light;"},
        {"threshold", OptionLanguage::Python, "or above it with body=\"light\";"},
        {"scale-points", OptionLanguage::CommandLine, "(needs --scale-length)"},
        {"scale-points", OptionLanguage::Python, "(needs scale_length)"},
        {"through", OptionLanguage::Python, "(sheet metres with sheet)"},
    };
    for (const Case& c : cases) {
        const std::string help = OptionHelp(Entry(c.option), c.language);
        EXPECT_NE(help.find(c.part), std::string::npos) << help;
        // A brace left over would mean a reference that was copied out instead of being replaced
        // by the option's name.
        EXPECT_EQ(help.find('{'), std::string::npos) << help;
    }
    EXPECT_EQ(OptionName("pixel-size", OptionLanguage::CommandLine), "--pixel-size");
    EXPECT_EQ(OptionName("pixel-size", OptionLanguage::Python), "pixel_size");
}

// Names go in as the table spells them, without leading dashes, and in the order of the list. The
// list is taken by value so that its texts can be moved out.
GivenOptions Given(std::vector<std::pair<std::string, std::string>> options) {
    GivenOptions given;
    for (auto& [name, text] : options) given.Set(name, std::move(text));
    return given;
}

// Gives the message of the refusal, or an empty text when the request is accepted. Only
// RequestError is caught, so another kind of exception fails the test instead of passing for a
// refusal.
std::string FaultOf(std::vector<std::pair<std::string, std::string>> options) {
    try {
        ReadRequest(Given(std::move(options)), ".");
    } catch (const RequestError& fault) {
        return fault.what();
    }
    return "";
}

TEST(ReadRequest, RefusesWhatTheTableRefusesAsTheCommandLineSaysIt) {
    // Whole messages are compared, so a change of wording in the reader or in the table's fault
    // texts must be repeated here. Share is refused both with no threshold given and with a fixed
    // one, while the last two cases show that an unknown word for the edges gets its own message
    // even where share would be allowed.
    const std::pair<std::vector<std::pair<std::string, std::string>>, std::string> cases[] = {
        {{{"colour", "red"}}, "--colour: no such option"},
        {{{"pixel-size", "0.1"}, {"length", "2"}}, "--length excludes --pixel-size"},
        {{{"density", "2"}}, "--density requires --thickness"},
        {{{"thickness", "2"}, {"mass", "1"}}, "--mass excludes --thickness"},
        {{{"body", "grey"}}, "--body: 'grey' is none of dark, light, auto"},
        {{{"body", "auto"}},
         "--body: auto is what differs from the printed sheet's paper: it needs --sheet (without "
         "it, dark or light)"},
        {{{"connectivity", "6"}}, "--connectivity: '6' is neither 4 nor 8"},
        {{{"sheet", "a5"}}, "--sheet: 'a5' is none of a4, letter, a3, auto"},
        {{{"max-bodies", "0"}}, "--max-bodies: '0' is outside 1 to 9223372036854775807"},
        {{{"min-pixels", "2.5"}}, "--min-pixels: '2.5' is not an integer"},
        {{{"axis", "oblique"}}, "--axis: oblique needs --angle"},
        {{{"edges", "share"}},
         "--edges: share judges each edge pixel from its R + G + B, which only an automatic "
         "threshold (auto, auto:otsu, auto:triangle, auto:local) or --sheet keeps; a fixed "
         "threshold counts whole pixels"},
        {{{"threshold", "100"}, {"edges", "share"}},
         "--edges: share judges each edge pixel from its R + G + B, which only an automatic "
         "threshold (auto, auto:otsu, auto:triangle, auto:local) or --sheet keeps; a fixed "
         "threshold counts whole pixels"},
        {{{"threshold", "auto"}, {"edges", "half"}}, "--edges: 'half' is neither share nor whole"},
        {{{"sheet", "a4"}, {"edges", "half"}}, "--edges: 'half' is neither share nor whole"},
    };
    for (const auto& [options, fault] : cases) EXPECT_EQ(FaultOf(options), fault);
}

TEST(ReadRequest, TakesEveryKindOfValue) {
    // A flag such as fill-holes comes with an empty text: being given is what switches it on. The
    // angle has to accompany the oblique axis, which is refused without it.
    GivenOptions given = Given({{"threshold", "auto:triangle"},
                                {"bodies", "each"},
                                {"connectivity", "4"},
                                {"fill-holes", ""},
                                {"min-pixels", "20"},
                                {"pixel-size", "0,5"},
                                {"axis", "oblique"},
                                {"angle", "30"}});
    given.Set("min-pixels", "30");  // given again: the last value counts
    // The second argument is the decimal mark, so "0,5" is read as 0.5 here, where the other tests
    // pass a point.
    const MeasureRequest request = ReadRequest(given, ",");
    EXPECT_EQ(request.thresholdMethod, ThresholdMethod::Triangle);
    EXPECT_EQ(request.bodies, BodiesMode::Each);
    EXPECT_EQ(request.connectivity, Connectivity::Four);
    EXPECT_TRUE(request.fillHoles);
    EXPECT_EQ(request.minPixels, 30);
    // No option names the scale's source directly: giving pixel-size is what selects it.
    EXPECT_EQ(request.scale, ScaleSource::PixelSize);
    EXPECT_EQ(request.pixelSize, 0.5);
    // No mass given for many bodies: per kg/m^2 of areal density.
    EXPECT_TRUE(request.perArealDensity);
    EXPECT_EQ(request.axisKind, AxisLine::Kind::Oblique);
    EXPECT_EQ(request.angle, 30);
}

TEST(ReadRequest, TheSheetsEdgesCountByTheirSharesUnlessAskedWhole) {
    // The same sheet is read twice, first with the edges left out to show the default, then with
    // whole to show that an explicit choice overrides it.
    EXPECT_EQ(ReadRequest(Given({{"sheet", "a4"}}), ".").edges, EdgeRule::Share);
    EXPECT_EQ(ReadRequest(Given({{"sheet", "a4"}, {"edges", "whole"}}), ".").edges,
              EdgeRule::Whole);
}

TEST(ReadRequest, WithoutTheSheetEdgesCountWholeUnlessSharesAreAskedOfAnAutomaticThreshold) {
    // An automatic threshold alone does not bring shares: "auto" without edges still gives Whole,
    // and only the case that asks for share gets it. Whole is accepted with a fixed threshold too,
    // where share would be refused.
    const struct {
        std::vector<std::pair<std::string, std::string>> options;
        EdgeRule edges;
    } cases[] = {
        {{}, EdgeRule::Whole},
        {{{"threshold", "auto"}}, EdgeRule::Whole},
        {{{"threshold", "auto:local"}, {"edges", "share"}}, EdgeRule::Share},
        {{{"threshold", "auto:triangle"}, {"edges", "whole"}}, EdgeRule::Whole},
        {{{"threshold", "200"}, {"edges", "whole"}}, EdgeRule::Whole},
    };
    for (const auto& [options, edges] : cases)
        EXPECT_EQ(ReadRequest(Given(options), ".").edges, edges) << options.size();
    // --sheet auto on a photo without the sheet: shares only when asked of an automatic one.
    EXPECT_EQ(WithoutSheet(ReadRequest(Given({{"sheet", "auto"}}), ".")).edges, EdgeRule::Whole);
    // Here share was asked for by name and the automatic threshold remains once the sheet is
    // dropped, so it is kept. In the check above it came only from the sheet's default and goes
    // with the sheet.
    EXPECT_EQ(
        WithoutSheet(
            ReadRequest(Given({{"sheet", "auto"}, {"threshold", "auto"}, {"edges", "share"}}), "."))
            .edges,
        EdgeRule::Share);
}

}  // namespace
}  // namespace wirolit
