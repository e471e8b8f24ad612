// The shortest text that reads back to the same double, as the reports write every number.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace wirolit {

std::string ShortestText(double value);

// ShortestText(value) appended to `text`.
void AppendShortestText(std::string& text, double value);

// The double nearest to the whole of `text`, a decimal number with a point and an exponent
// where it has them ("-2.5e3"), whatever the C library's locale; none when it is no such text or
// lies beyond the doubles' range.
std::optional<double> ReadDecimalText(std::string_view text);

// The most characters that ShortestText gives.
inline constexpr std::size_t kShortestTextSize = 32;

// ShortestText(value) written to buffer[0 ..), which holds kShortestTextSize characters; returns
// how many were written.
std::size_t WriteShortestText(char* buffer, double value);

}  // namespace wirolit
