// A record as JSON: one body of a measurement (or the picture's failure) as the JSON Lines report
// writes it, the same object that other front ends turn into their own values.
#pragma once

#include <nlohmann/json.hpp>
#include <string>

#include "measure/measurement.h"
#include "measure/request.h"

namespace wirolit {

using RecordJson = nlohmann::ordered_json;

// The record of body `b` of `r`, or of the failure of `r` when it is not ok.
RecordJson BodyRecordJson(const Measurement& r, const BodyMeasurement& b,
                          const MeasureRequest& request);

// The fields of a record that the mass properties give, from pixel_size_m to principal_axes.
RecordJson MassPropertiesJson(const MassProperties& p);

// The record as one line of JSON, ending in a line break: every number the shortest text that
// reads back to the same double.
std::string JsonLine(const RecordJson& record);

// A file name as valid UTF-8: bytes that are no part of a UTF-8 sequence are written \xHH.
std::string Utf8Name(const std::string& name);

}  // namespace wirolit
