// A record as CSV: the columns of one body of a measurement (or of the picture's failure), the
// same for every record of a request, so that every picture of a batch shares one header.
#pragma once

#include <string>

#include "measure/measurement.h"
#include "measure/request.h"

namespace wirolit {

// The header line of the records of `request`.
std::string CsvHeader(const MeasureRequest& request);

// The line of body `b` of `r`, or of the failure of `r` when it is not ok; appended to `text`,
// its values written straight into it.
void AppendCsvRecord(std::string& text, const Measurement& r, const BodyMeasurement& b,
                     const MeasureRequest& request);
std::string CsvRecordLine(const Measurement& r, const BodyMeasurement& b,
                          const MeasureRequest& request);

}  // namespace wirolit
