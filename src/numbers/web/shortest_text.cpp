// The shortest text of a double in the web build, whose C++ library has no std::to_chars for
// floating point: the fewest significant digits that read back to the same double (the closest of
// them, as printf rounds), written as to_chars writes them, plainly or with an exponent,
// whichever is shorter, plainly on a tie.
#include "numbers/shortest_text.h"

#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace wirolit {

std::string ShortestText(double value) {
    if (std::isnan(value)) return std::signbit(value) ? "-nan" : "nan";
    if (std::isinf(value)) return value < 0 ? "-inf" : "inf";
    if (value == 0) return std::signbit(value) ? "-0" : "0";
    char buffer[40];
    int precision = 1;
    for (; precision < 17; ++precision) {
        std::snprintf(buffer, sizeof buffer, "%.*e", precision - 1, value);
        if (std::strtod(buffer, nullptr) == value) break;
    }
    std::snprintf(buffer, sizeof buffer, "%.*e", precision - 1, value);
    // buffer: [-]d[.ddd]e±xx
    std::string text(buffer);
    const bool negative = text[0] == '-';
    if (negative) text.erase(0, 1);
    const std::size_t e = text.find('e');
    const int exponent = std::atoi(text.c_str() + e + 1);
    std::string digits = text.substr(0, e);
    if (digits.size() > 1) digits.erase(1, 1);
    digits.erase(digits.find_last_not_of('0') + 1);
    const int n = static_cast<int>(digits.size());

    std::string scientific = digits.substr(0, 1);
    if (n > 1) scientific += "." + digits.substr(1);
    const int magnitude = std::abs(exponent);
    scientific += exponent < 0 ? "e-" : "e+";
    if (magnitude < 10) scientific += '0';
    scientific += std::to_string(magnitude);

    std::string plain;
    if (exponent < 0) {
        plain = "0." + std::string(static_cast<std::size_t>(-exponent - 1), '0') + digits;
    } else if (n <= exponent + 1) {
        plain = digits + std::string(static_cast<std::size_t>(exponent + 1 - n), '0');
    } else {
        plain = digits.substr(0, static_cast<std::size_t>(exponent + 1)) + "." +
                digits.substr(static_cast<std::size_t>(exponent + 1));
    }
    return (negative ? "-" : "") + (plain.size() <= scientific.size() ? plain : scientific);
}

void AppendShortestText(std::string& text, double value) {
    text += ShortestText(value);
}

// The web's C library reads in the "C" locale alone, which has the point: strtod, correctly
// rounded, from a copy that ends where the text does.
std::optional<double> ReadDecimalText(std::string_view text) {
    if (text.empty() || std::isspace(static_cast<unsigned char>(text.front()))) return std::nullopt;
    const std::string copy(text);
    char* stop = nullptr;
    errno = 0;
    const double value = std::strtod(copy.c_str(), &stop);
    if (stop != copy.c_str() + copy.size() || errno == ERANGE) return std::nullopt;
    return value;
}

std::size_t WriteShortestText(char* buffer, double value) {
    const std::string text = ShortestText(value);
    text.copy(buffer, text.size());
    return text.size();
}

}  // namespace wirolit
