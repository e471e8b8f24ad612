// Many pictures measured on several threads, their records written in the order given.
#pragma once

#include <atomic>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "cli/output.h"
#include "measure/measurement.h"

namespace wirolit::cli {

// Exit statuses of the program.
inline constexpr int kAllMeasured = 0;
inline constexpr int kSomeFailed = 1;
inline constexpr int kUsageError = 2;
inline constexpr int kOutputFailed = 3;
inline constexpr int kInterrupted = 130;

struct BatchResult {
    int status = kAllMeasured;
    bool closedPipe = false;  // the reader went away: the program ends quietly
};

using MeasureFunction = std::function<Measurement(const std::string& file)>;

// Measures `files` with up to `jobs` at once and writes `header` and then each record (by
// `format`) to `output` in the order of `files`; a record that is not ok also gives a line on
// `errors`. When `progress` is set, `errors` is a terminal and shows how far the batch is. Once
// `interrupted` is set, no further picture is started and no further record written.
BatchResult RunBatch(const std::vector<std::string>& files, int jobs,
                     const MeasureFunction& measure,
                     const std::function<std::string(const Measurement&)>& format,
                     const std::string& header, ReportOutput& output, std::FILE* errors,
                     bool progress, const std::atomic<bool>& interrupted);

}  // namespace wirolit::cli
