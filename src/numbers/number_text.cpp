#include "numbers/number_text.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "platform/errors.h"

namespace wirolit {

namespace {

// Reading stops right after the exponent digit that brings the exponent to this value or more.
constexpr int kExponentLimit = 500;

// 10^(2^i), each correctly rounded; up to 10^16 they are exact.
constexpr Extended kBinaryPowersOfTen[] = {1e1L,   1e2L,   1e4L,   1e8L,    1e16L,   1e32L,  1e64L,
                                           1e128L, 1e256L, 1e512L, 1e1024L, 1e2048L, 1e4096L};
constexpr int kLargestPowerStep = 4096;

// 10^n for 0 <= n <= 4096. Every partial product up to 10^27 is exact, so for n <= 27 the result
// is exact and scaling by it rounds only once.
Extended PowerOfTen(int n) {
    Extended power = 1;
    for (int i = 0; n != 0; ++i, n >>= 1)
        if ((n & 1) != 0) power = Multiply(power, kBinaryPowersOfTen[i]);
    return power;
}

// value × 10^exponent. A negative exponent divides by the power, so that short decimal fractions
// such as 25 × 10^-1 come out correctly rounded; exponents beyond one power's range are applied
// in steps that only move towards the final result, so none of them can overflow where the
// result does not.
Extended ScaleByPowerOfTen(Extended value, std::int64_t exponent) {
    const bool up = exponent > 0;
    std::int64_t remaining = std::llabs(exponent);
    while (remaining > kLargestPowerStep) {
        value = up ? Multiply(value, 1e4096L) : Divide(value, 1e4096L);
        remaining -= kLargestPowerStep;
    }
    const Extended power = PowerOfTen(static_cast<int>(remaining));
    return up ? Multiply(value, power) : Divide(value, power);
}

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

class TextReader {
  public:
    explicit TextReader(std::string_view text) : text_(text) {}

    bool AtEnd() const { return pos_ == text_.size(); }
    bool Peek(char c) const { return !AtEnd() && text_[pos_] == c; }
    bool PeekDigit() const { return !AtEnd() && IsDigit(text_[pos_]); }
    bool Take(char c) {
        if (!Peek(c)) return false;
        ++pos_;
        return true;
    }
    bool Take(std::string_view s) {
        if (s.empty() || text_.substr(pos_, s.size()) != s) return false;
        pos_ += s.size();
        return true;
    }
    int TakeDigit() { return text_[pos_++] - '0'; }
    void SkipSpaces() {
        while (Take(' ')) {
        }
    }

  private:
    std::string_view text_;
    std::size_t pos_ = 0;
};

// Reads the digit run into value; returns the number of digits read.
std::int64_t ReadDigits(TextReader& reader, Extended& value) {
    std::int64_t count = 0;
    while (reader.PeekDigit()) {
        value = Add(Multiply(value, 10), reader.TakeDigit());
        ++count;
    }
    return count;
}

bool ReadNumber(std::string_view text, std::string_view decimalMark, Extended& result) {
    TextReader reader(text);
    reader.SkipSpaces();
    const bool negative = reader.Take('-');
    if (!negative) reader.Take('+');

    Extended value = 0;
    std::int64_t exponent = 0;
    const std::int64_t integerDigits = ReadDigits(reader, value);
    const bool hasMark = reader.Take(decimalMark);
    if (hasMark) exponent = -ReadDigits(reader, value);
    if (integerDigits == 0 && !hasMark) return false;

    if (reader.Take('E') || reader.Take('e')) {
        const bool negativeExponent = reader.Take('-');
        if (!negativeExponent) reader.Take('+');
        int exponentValue = 0;
        while (exponentValue < kExponentLimit && reader.PeekDigit())
            exponentValue = exponentValue * 10 + reader.TakeDigit();
        exponent += negativeExponent ? -exponentValue : exponentValue;
    }

    reader.SkipSpaces();
    if (!reader.AtEnd()) return false;

    value = ScaleByPowerOfTen(value, exponent);
    result = negative ? -value : value;
    return true;
}

}  // namespace

Extended TextToNumber(std::string_view text, std::string_view decimalMark) {
    Extended result = 0;
    bool valid = false;
    try {
        valid = ReadNumber(text, decimalMark, result);
    } catch (const EMathError&) {
        // An overflow or invalid operation while reading means the text is not a number.
        valid = false;
    }
    if (!valid) throw EConvertError::InvalidFloat(std::string(text));
    return result;
}

std::string NumberToText(Extended value, std::string_view decimalMark) {
    if (value == 0) return "0";
    if (std::isnan(value)) return "NAN";
    if (std::isinf(value)) return value < 0 ? "-INF" : "INF";

    // 18 significant digits, exactly rounded to nearest with ties to even: d.ddddddddddddddddde±x.
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.17Le", std::fabs(value));
    const std::string eighteen = std::string(1, buffer[0]) + std::string(buffer + 2, 17);
    int e = std::atoi(buffer + 20) + 1;  // |value| = 0.eighteen × 10^e

    // Keep 15 digits, rounding up on a 16th digit of 5 or more; a carry out of the 15th digit
    // leaves 1 followed by zeros, one decimal place higher.
    std::uint64_t kept = std::stoull(eighteen.substr(0, 15));
    if (eighteen[15] >= '5') ++kept;
    constexpr std::uint64_t kFifteenDigits = 1000000000000000;
    if (kept == kFifteenDigits) {
        kept /= 10;
        ++e;
    }
    std::string digits = std::to_string(kept);
    digits.erase(digits.find_last_not_of('0') + 1);
    const int n = static_cast<int>(digits.size());

    std::string text = value < 0 ? "-" : "";
    if (e >= 1 && e <= 15) {
        text += digits.substr(0, e);
        if (n < e) text.append(e - n, '0');
        if (n > e) text.append(decimalMark).append(digits.substr(e));
    } else if (e >= -3 && e <= 0) {
        text.append("0").append(decimalMark).append(-e, '0').append(digits);
    } else {
        text += digits[0];
        if (n > 1) text.append(decimalMark).append(digits.substr(1));
        text += 'E';
        if (e - 1 < 0) text += '-';
        text += std::to_string(std::abs(e - 1));
    }
    return text;
}

}  // namespace wirolit
