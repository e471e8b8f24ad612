// Many pictures measured on several threads, their records written in the order given.
#pragma once

#include <atomic>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "cli/output.h"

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

// Where one picture's report goes while the picture is measured.
class RecordStream {
  public:
    virtual ~RecordStream() = default;
    // Adds whole records to the picture's report. Throws Interrupted once the batch stops.
    virtual void Put(std::string records) = 0;
};

// Measures one picture, putting its records to `records` as they are made, and returns the line
// for the error stream when the picture failed (empty when it was measured).
using MeasureFunction = std::function<std::string(const std::string& file, RecordStream& records)>;

// Measures `files` with up to `jobs` at once and writes `header` and then each picture's
// records to `output` in the order of `files`; a picture that failed also gives its line on
// `errors`. The picture whose turn it is goes straight to `output` as its records are put (its
// worker waits while a few MiB of them are not written yet); the records of later pictures are
// kept until their turn. When `progress` is set, `errors` is a terminal and shows how far the
// batch is. Once `interrupted` is set, no further picture is started and no further record
// written.
BatchResult RunBatch(const std::vector<std::string>& files, int jobs,
                     const MeasureFunction& measure, const std::string& header,
                     ReportOutput& output, std::FILE* errors, bool progress,
                     const std::atomic<bool>& interrupted);

}  // namespace wirolit::cli
