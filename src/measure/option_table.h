// The options of a measurement, one entry each: what every front end offers (the command line's
// options and help, the Python keywords and their docstring, the web page's controls) and what
// each checks. A front end names an option by its entry and gives its value as text;
// ReadRequest (measure/request_reading.h) makes the request of them.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace wirolit {

// What an option's value is, for a front end to offer and check it before it becomes text.
enum class OptionValue {
    Flag,     // given or not
    Integer,  // a whole number within [low, high]
    Number,   // a decimal number
    Choice,   // one word of `choices`
    Text,     // text read by the option's own rule (a threshold, a point, a box ...)
};

struct MeasureOption {
    std::string_view name{};  // as the command line spells it: "pixel-size"
    char shortName = 0;       // the command line's one letter, or 0
    OptionValue value = OptionValue::Text;
    std::string_view valueName{};  // the value's name in help texts ("N"); empty for a flag
    // What the option does. "{body light}" names another option with a value and "{sheet}" one
    // alone; each front end writes them in its own language (see OptionHelp).
    std::string_view help{};
    // The words of a choice, separated by spaces, and how a value that is none of them reads
    // after its quoted text: "is none of dark, light, auto".
    std::string_view choices{};
    std::string_view choiceFault{};
    // An integer's range.
    std::int64_t low = 0;
    std::int64_t high = 0;
    // The options that this one cannot be given with, and those it needs, by name.
    std::span<const std::string_view> excludes{};
    std::span<const std::string_view> needs{};
};

// How a name that is none of the papers reads after its quoted text, where a paper alone is
// named (the printable sheet's).
inline constexpr std::string_view kPaperFault = "is none of a4, letter, a3";

// Every option of a measurement, in the order the help lists them.
std::span<const MeasureOption> MeasureOptions();

// The entry of `name`, or none.
const MeasureOption* FindMeasureOption(std::string_view name);

// How a front end writes a reference to an option in a help text.
enum class OptionLanguage {
    CommandLine,  // --body light, --scale-length
    Python,       // body="light", scale_length
};

// The option's name as the front end spells it: "--pixel-size", or "pixel_size".
std::string OptionName(std::string_view name, OptionLanguage language);

// `option.help` with its references written for the front end.
std::string OptionHelp(const MeasureOption& option, OptionLanguage language);

}  // namespace wirolit
