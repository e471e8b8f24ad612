// The command line of wirolit-measure: what to measure, how to scale and weigh it, and where the
// report goes.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "measure/request.h"
#include "measure/request_reading.h"

namespace wirolit::cli {

enum class ReportFormat { Text, Json, Csv };

struct Options {
    MeasureRequest request;

    ReportFormat format = ReportFormat::Text;
    int digits = 6;              // significant digits of the text format's numbers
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

}  // namespace wirolit::cli
