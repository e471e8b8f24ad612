// The report formats: a readable block, JSON Lines, CSV (the last two as every front end writes
// them, measure/record_json and record_csv). Each record is whole lines of text.
#pragma once

#include <cstddef>
#include <string>

#include "cli/options.h"
#include "measure/measurement.h"

namespace wirolit::cli {

// What comes before the first record (the CSV header) and each record's lines. A record that
// is not ok has no text block: its error goes to the error stream alone.
std::string ReportHeader(const Options& options);
std::string ReportRecord(const Measurement& record, const Options& options);

// The lines of the record of one of the `bodies` bodies of `picture`, whose own bodies are not
// read, appended to `text`; for a picture that is not ok, its one record, whatever `body` is.
void AppendRecord(std::string& text, const Measurement& picture, std::size_t bodies,
                  const BodyMeasurement& body, const Options& options);

}  // namespace wirolit::cli
