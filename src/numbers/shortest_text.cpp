/*
 * Converts doubles to and from text with the locale-independent charconv functions; the
 * string-building forms all go through WriteShortestText.
 */
#include "numbers/shortest_text.h"

#include <charconv>

namespace wirolit {

std::string ShortestText(double value) {
    std::string text;
    AppendShortestText(text, value);
    return text;
}

void AppendShortestText(std::string& text, double value) {
    char buffer[kShortestTextSize];
    text.append(buffer, WriteShortestText(buffer, value));
}

std::optional<double> ReadDecimalText(std::string_view text) {
    double value = 0;
    const char* const end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, value, std::chars_format::general);
    // Requiring the stop at the end rejects trailing characters: "1.5x" parses as 1.5 but stops at
    // the x.
    if (error != std::errc() || stop != end) return std::nullopt;
    return value;
}

std::size_t WriteShortestText(char* buffer, double value) {
    // No terminating zero is written, so callers need the returned length.
    const auto result = std::to_chars(buffer, buffer + kShortestTextSize, value);
    return static_cast<std::size_t>(result.ptr - buffer);
}

}  // namespace wirolit
