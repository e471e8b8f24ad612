// A record as JSON: one body of a measurement (or the picture's failure) as the JSON Lines report
// writes it, the same object that other front ends turn into their own values.
#pragma once

#include <nlohmann/json.hpp>
#include <string>

#include "measure/measurement.h"
#include "measure/request.h"
#include "numbers/shortest_text.h"

// The JSON writer's own number text is the shortest in nearly every case and written "1.0" for
// one; the records' numbers are the same text in every format, the shortest that reads back to
// the same double. The writer's float step is given that text here, where every file that writes
// a record sees it.
NLOHMANN_JSON_NAMESPACE_BEGIN
namespace detail {
template <>
inline void serializer<ordered_json>::dump_float(double x, std::true_type) {
    static_assert(sizeof number_buffer >= wirolit::kShortestTextSize);
    o->write_characters(number_buffer.data(), wirolit::WriteShortestText(number_buffer.data(), x));
}
}  // namespace detail
NLOHMANN_JSON_NAMESPACE_END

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
