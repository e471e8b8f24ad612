// The command line of wirolit-measure: what to measure, how to scale and weigh it, and where the
// report goes.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "measure/request.h"

namespace wirolit::cli {

enum class ReportFormat { Text, Json, Csv };

struct Options {
    MeasureRequest request;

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
