// The command line's numbers and points, under the point and under the comma.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cli/options.h"
#include "measure/option_table.h"

namespace wirolit::cli {
namespace {

// Builds an argv as main would receive it, with the program's name in front. The pointers refer to
// the strings in args, so the name is inserted before any pointer is taken; a later insertion
// could leave them dangling. The closing 4 is the job count that the defaults test expects back.
ParsedCommandLine Parse(std::vector<std::string> args, const std::string& mark) {
    args.insert(args.begin(), "wirolit-measure");
    std::vector<const char*> argv;
    for (const std::string& a : args) argv.push_back(a.c_str());
    return ParseCommandLine(static_cast<int>(argv.size()), argv.data(), mark, 4);
}

TEST(ParseDecimal, TakesThePointAlwaysAndTheLocaleMarkToo) {
    struct Case {
        const char* text;
        const char* mark;
        std::optional<double> value;
    };
    // An empty value means the text is refused. The point is read under either mark, but a comma
    // only when it is the mark. The whole text has to be one finite decimal number: spaces at
    // either end, a second point or sign, hexadecimal, an exponent without digits and 1e5000,
    // which is too large for a double, all give nothing.
    const Case cases[] = {
        {"0.37", ".", 0.37},    {"0,37", ",", 0.37}, {"0.37", ",", 0.37}, {"0,37", ".", {}},
        {"-2.5e3", ".", -2500}, {"+5", ".", 5},      {".5", ".", 0.5},    {"1e5000", ".", {}},
        {"inf", ".", {}},       {"nan", ".", {}},    {"0x10", ".", {}},   {"", ".", {}},
        {" 1", ".", {}},        {"1 ", ".", {}},     {"1.2.3", ".", {}},  {"--1", ".", {}},
        {"1e", ".", {}},
    };
    for (const Case& c : cases) EXPECT_EQ(ParseDecimal(c.text, c.mark), c.value) << c.text;
}

TEST(ParseCommandLine, SplitsAPointAtTheCommaThatLeavesTwoNumbers) {
    // Of the three commas only the middle one leaves a number on both sides, 1,5 and 2,5; cutting
    // at the first would leave 5,2,5, which is no number.
    const ParsedCommandLine polish = Parse({"--through", "1,5,2,5", "p.bmp"}, ",");
    ASSERT_EQ(polish.action, ParsedCommandLine::Action::Measure) << polish.text;
    EXPECT_EQ(polish.options.request.through, (std::array<double, 2>{1.5, 2.5}));
    const ParsedCommandLine plain = Parse({"--through=3.25,-4", "p.bmp"}, ".");
    EXPECT_EQ(plain.options.request.through, (std::array<double, 2>{3.25, -4}));
    // Here two cuts work, giving either 1 and 5,2 or 1,5 and 2, so the text is refused instead of
    // one reading being picked.
    const ParsedCommandLine ambiguous = Parse({"--through", "1,5,2", "p.bmp"}, ",");
    EXPECT_EQ(ambiguous.action, ParsedCommandLine::Action::UsageError);
    EXPECT_NE(ambiguous.text.find("more than one point"), std::string::npos);
    // The word centroid is accepted in place of a point and leaves the request's point empty.
    EXPECT_FALSE(Parse({"--through", "centroid", "p.bmp"}, ".").options.request.through);
}

// With the window's point the numbers are what the window's fields make of the same text.
TEST(ParseCommandLine, WindowPointReadsTheNumbersAsTheWindowsFields) {
    const ParsedCommandLine parsed = Parse({"--window-point", "10,20", "--mass", "2,5", "--length",
                                            "0.5", "--axis", "oblique", "--angle", "1e1", "p.bmp"},
                                           ",");
    // Stops the test when parsing failed, because the window's values are dereferenced below
    // without a check of their own.
    ASSERT_EQ(parsed.action, ParsedCommandLine::Action::Measure) << parsed.text;
    const WindowPoint& window = *parsed.options.request.window;
    EXPECT_EQ(window.point, (std::array<std::int32_t, 2>{10, 20}));
    EXPECT_EQ(window.mass, 2.5);
    EXPECT_EQ(window.referenceLength, 0.5);
    EXPECT_EQ(window.angle, 10.0L);
    // The mass is stored twice, in the window's values and in the request itself, and both have to
    // agree. Giving a length also selects the scale by length.
    EXPECT_EQ(parsed.options.request.mass, 2.5);
    EXPECT_EQ(parsed.options.request.scale, ScaleSource::Length);
    // The window's rule: an exponent without digits is none; elsewhere such a text is refused.
    const ParsedCommandLine loose =
        Parse({"--window-point", "0,0", "--mass", "5,", "--length", "2e", "p.bmp"}, ",");
    EXPECT_EQ(loose.options.request.window->mass, 5);
    EXPECT_EQ(loose.options.request.window->referenceLength, 2);
    // The same 2e that reads as 2 beside a window point is a usage error without one.
    const ParsedCommandLine strict = Parse({"--length", "2e", "p.bmp"}, ",");
    EXPECT_EQ(strict.action, ParsedCommandLine::Action::UsageError);
}

TEST(ParseCommandLine, AnOptionGivenAgainOverridesTheEarlierValue) {
    // The attached form --mass=3 and the separate form --mass 4 set the same value, so the later
    // one wins across forms. Pictures are not overridden but collected in their order.
    const Options options =
        Parse({"-t", "100", "--mass=3", "-t", "200", "--mass", "4", "a.bmp", "b.bmp"}, ".").options;
    EXPECT_EQ(options.request.threshold, 200);
    EXPECT_EQ(options.request.mass, 4);
    EXPECT_EQ(options.pictures, (std::vector<std::string>{"a.bmp", "b.bmp"}));
}

TEST(ParseCommandLine, DefaultsAreTheWindowsOnes) {
    const Options options = Parse({"p.bmp"}, ".").options;
    EXPECT_EQ(options.request.threshold, 260);
    EXPECT_EQ(options.request.scale, ScaleSource::PixelUnits);
    EXPECT_EQ(options.request.mass, 1);
    EXPECT_EQ(options.request.axisKind, AxisLine::Kind::Perpendicular);
    EXPECT_EQ(options.format, ReportFormat::Text);
    EXPECT_EQ(options.jobs, 4);
}

// Every option of the measurement's table is the command line's, listed in its help with its
// value and its words, and read into the request: a bad value is that option's error.
TEST(ParseCommandLine, OffersEveryOptionOfTheTable) {
    const std::string help = Parse({"--help"}, ".").text;
    // Walking the table means that an option added to it is checked here without a change to this
    // test, provided bad,value is wrong for it.
    for (const MeasureOption& option : MeasureOptions()) {
        const std::string name = OptionName(option.name, OptionLanguage::CommandLine);
        SCOPED_TRACE(name);
        // An option with a value must stand in the help as its name, one space and the value's
        // name; a flag is looked up by its bare name.
        EXPECT_NE(
            help.find(name + (option.valueName.empty() ? "" : " ") + std::string(option.valueName)),
            std::string::npos);
        EXPECT_NE(help.find(OptionHelp(option, OptionLanguage::CommandLine)), std::string::npos);
        std::vector<std::string> args{name};
        // The comma lets this text be split like a point, yet neither half is a number. A flag
        // gets no value, since the text would then be taken for something else on the line.
        if (option.value != OptionValue::Flag) args.push_back("bad,value");
        args.push_back("p.bmp");
        const ParsedCommandLine parsed = Parse(args, ".");
        if (option.value == OptionValue::Flag) {
            EXPECT_EQ(parsed.action, ParsedCommandLine::Action::Measure) << parsed.text;
        } else {
            EXPECT_EQ(parsed.action, ParsedCommandLine::Action::UsageError);
            // rfind from position 0 can match only at the very start, so the error has to begin
            // with the option's name, not merely mention it.
            EXPECT_EQ(parsed.text.rfind(name, 0), 0u) << parsed.text;
        }
    }
}

TEST(ParseCommandLine, DigitsOfTheTextFormatRunFromOneToSeventeen) {
    EXPECT_EQ(Parse({"p.bmp"}, ".").options.digits, 6);
    EXPECT_EQ(Parse({"--digits", "17", "p.bmp"}, ".").options.digits, 17);
    // Both ends are tested from each side: 17 is accepted, while 0 and 18 are refused with a
    // message that quotes the text as given.
    EXPECT_EQ(Parse({"--digits", "0", "p.bmp"}, ".").text, "--digits: '0' is outside 1 to 17");
    EXPECT_EQ(Parse({"--digits", "18", "p.bmp"}, ".").text, "--digits: '18' is outside 1 to 17");
}

}  // namespace
}  // namespace wirolit::cli
