/*
 * Checks the conversion between text and Extended in both directions, under a comma, a point and a
 * mark of two bytes. The tables are written once with placeholders, which WithMark fills in for
 * each mark. Convert turns the expected conversion error into an empty optional and checks its
 * message on the way, so accepted and refused texts run through the same comparisons. Random texts
 * are held against ModelValue, a separate reading built on a regular expression and strtold.
 * Writing is tested by exact text, then by reading the text and writing it again.
 */
#include "numbers/number_text.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <optional>
#include <random>
#include <regex>
#include <string>
#include <vector>

#include "platform/errors.h"
#include "support/platform_traits.h"

namespace wirolit {
namespace {

// The texts of the tables are written with "#" standing for the decimal mark in force and "@"
// for a mark that is not in force.
std::string WithMark(std::string_view text, std::string_view mark) {
    // The mark not in force is a point under the comma, and a comma under the other two marks.
    const std::string other = mark == "," ? "." : ",";
    std::string result;
    // Going byte by byte is fine for UTF-8, since the bytes of a multi-byte character never equal
    // '#' or '@'.
    for (const char c : text) {
        if (c == '#')
            result.append(mark);
        else if (c == '@')
            result.append(other);
        else
            result += c;
    }
    return result;
}

// The message quotes the text as it was given, with its blanks.
std::string InvalidMessage(std::string_view text) {
    std::string message = "'";
    message.append(text).append("' is not a valid floating point value");
    return message;
}

// The value of the text, or nothing when it raises the conversion error with the exact message.
// Anything else that comes out of the conversion fails the test.
std::optional<Extended> Convert(std::string_view text, std::string_view mark) {
    try {
        return TextToNumber(text, mark);
    } catch (const EConvertError& e) {
        // EXPECT and not ASSERT: ASSERT returns without a value, which does not compile in a
        // function that has a result.
        EXPECT_EQ(e.Message(), InvalidMessage(text));
        return std::nullopt;
    } catch (...) {
        // The failure is recorded here because the empty result alone would look like an ordinary
        // refusal to the caller.
        ADD_FAILURE() << "an error other than EConvertError for '" << text << "'";
        return std::nullopt;
    }
}

// The two-byte mark shows that a mark is handled as a string and not as a single character.
const std::vector<std::string> kMarks = {",", ".", "\xD9\xAB"};  // the last is U+066B

// An empty value means that the text must raise the conversion error.
struct TextCase {
    std::string text;
    std::optional<Extended> value;
};

// Spaces may surround a number, tabs may not, and a lone mark reads as 0. An exponent without
// digits counts as none. Exponent digits are taken while the exponent is below 500: in 4999 the
// first three give 499, so the fourth is taken, while in 5000 they give 500 and the last 0 is left
// over as a stray character. So 0e4999 is 0 but 0e5000 is refused. 1e4999 is well formed and fails
// only because its value is too large, while 1e-4999 falls to 0.
const std::vector<TextCase> kTextCases = {
    {"1", 1},
    {"  2#5  ", 2.5L},
    {"2@5", std::nullopt},
    {"", std::nullopt},
    {"#", 0},
    {"-#5", -0.5L},
    {"5#", 5},
    {"+5", 5},
    {"1e3", 1000},
    {"1E+3", 1000},
    {"1e0003", 1000},
    {"1#5e-2", 0.015L},
    {"1e", 1},
    {"1e+", 1},
    {"1e-", 1},
    {"e5", std::nullopt},
    {"#e5", 0},
    {"1# 000", std::nullopt},
    {"\t5", std::nullopt},
    {"5\t", std::nullopt},
    {"--5", std::nullopt},
    {"5-", std::nullopt},
    {"- 5", std::nullopt},
    {"+", std::nullopt},
    {"   ", std::nullopt},
    {"1e5000", std::nullopt},
    {"1e4999", std::nullopt},
    {"1e499", 1e499L},
    {"1e00000000500", 1e500L},
    {"1e-5000", std::nullopt},
    {"1e-4999", 0},
    {"0e4999", 0},
    {"0e5000", std::nullopt},
    {"1#1897314953572317e4932", 1.1897314953572317e4932L},
    {"1#2e4932", std::nullopt},
    {"0#1", 0.1L},
    {"123#456", 123.456L},
    {"1e-20", 1e-20L},
    {"-12345678901234567890", -12345678901234567890.0L},
    {"2#5\xE2\x82\xAC", std::nullopt},  // a euro sign after the number
    {"\xC2\xA0"
     "5",
     std::nullopt},  // a no-break space is not a space
    {"5\x01", std::nullopt},
    {"1e5x", std::nullopt},
    {"0x10", std::nullopt},
    {"inf", std::nullopt},
    {"nan", std::nullopt},
};

TEST(TextToNumber, ReadsTheTableUnderEveryMark) {
    for (const std::string& mark : kMarks) {
        for (const TextCase& c : kTextCases) {
            const std::string text = WithMark(c.text, mark);
            SCOPED_TRACE("mark " + mark + ", text '" + text + "'");
            const std::optional<Extended> value = Convert(text, mark);
            ASSERT_EQ(value.has_value(), c.value.has_value());
            // The tolerance is relative, so an expected 0 must be met exactly.
            if (value) {
                // Powers of ten beyond 10^27 are not exact, so large exponents round more than
                // once.
                EXPECT_LE(std::fabs(*value - *c.value), std::fabs(*c.value) * 0x1p-62L);
            }
        }
    }
}

// Exact equality is fair here because each value is a whole number scaled by an exactly held power
// of ten, with a single rounding: -7,77e-25 is 777 divided by 10^27.
TEST(TextToNumber, ShortDecimalsAreCorrectlyRounded) {
    const std::vector<std::pair<std::string, Extended>> cases = {
        {"0,1", 0.1L},
        {"2,5", 2.5L},
        {"0,3", 0.3L},
        {"1,5e-2", 0.015L},
        {"123,456", 123.456L},
        {"1e-20", 1e-20L},
        {"1e27", 1e27L},
        {"3,141592653589793238", 3.141592653589793238L},
        {"-7,77e-25", -7.77e-25L},
    };
    for (const auto& [text, value] : cases) EXPECT_EQ(TextToNumber(text, ","), value) << text;
}

// 0 and -0 compare equal, so only signbit can tell them apart.
TEST(TextToNumber, KeepsTheSignOfZero) {
    EXPECT_TRUE(std::signbit(TextToNumber("-0", ",")));
    EXPECT_FALSE(std::signbit(TextToNumber("0", ",")));
}

// Either byte of the mark alone is refused, and so is a comma while another mark is in force. The
// literals are split because a hex escape would take the following 5 as one more hex digit.
TEST(TextToNumber, AcceptsOnlyTheWholeMark) {
    const std::string mark = "\xD9\xAB";
    EXPECT_FALSE(
        Convert("2\xD9"
                "5",
                mark));
    EXPECT_FALSE(
        Convert("2\xAB"
                "5",
                mark));
    EXPECT_FALSE(Convert("2,5", mark));
}

// head, then count copies of digit, then tail.
std::string DigitRun(std::string_view head, std::size_t count, char digit, std::string_view tail) {
    std::string text(head);
    text.append(count, digit);
    text.append(tail);
    return text;
}

TEST(TextToNumber, LongDigitRunsOverflowOnlyWhenTheValueDoes) {
    // All digits, before the mark and after it, are accumulated into one value.
    EXPECT_FALSE(Convert(DigitRun("1", 10000, '0', ""), ","));
    // The text stands for 1, but its digits taken together make 10^10000, beyond the range of
    // Extended, so it is refused.
    EXPECT_FALSE(Convert(DigitRun("1,", 10000, '0', ""), ","));
    EXPECT_FALSE(Convert(DigitRun("", 10000, '9', ""), ","));
    // The zeros keep the running value at 0. The final 1 then stands for 10^-10001, which
    // underflows to 0 without an error.
    EXPECT_EQ(Convert(DigitRun("0,", 10000, '0', "1"), ","), 0);
    EXPECT_EQ(Convert(DigitRun("", 10000, '0', "7"), ","), 7);
    // 10^4900 is still within the range, and the exponent brings it back to about 1. Such large
    // powers are rounded, hence the tolerance.
    const std::optional<Extended> big = Convert(DigitRun("1", 4900, '0', "e-4900"), ",");
    ASSERT_TRUE(big);
    EXPECT_NEAR(static_cast<double>(*big), 1.0, 1e-15);
}

TEST(TextToNumber, TinyResultsUnderflowWithoutError) {
    // The expected texts and multiples of the smallest denormal below hold only for the x87
    // format.
    if (!testing::kX87LongDouble) GTEST_SKIP() << testing::kNotX87;
    const std::optional<Extended> tiny = Convert("3,6e-4951", ",");
    ASSERT_TRUE(tiny);
    EXPECT_EQ(*tiny, std::numeric_limits<Extended>::denorm_min());
    // The smallest denormal is about 3.645e-4951, so 1e-4950 is 2.74 of them and rounds to 3.
    EXPECT_EQ(Convert("1e-4950", ","), std::numeric_limits<Extended>::denorm_min() * 3);
    EXPECT_EQ(NumberToText(std::numeric_limits<Extended>::denorm_min(), ","),
              "3,64519953188247E-4951");
    const std::optional<Extended> scaled =
        Convert(DigitRun("1", 4000, '0', "e-4999"), ",");  // 10^-999 in two steps
    ASSERT_TRUE(scaled);
    // 10^-999 would be 0 as a double, so it is scaled back to about 1 before the cast.
    EXPECT_NEAR(static_cast<double>(*scaled * 1e999L), 1.0, 1e-15);
}

// The grammar of a number text with "," as the mark, and its value as the C library reads the
// same digits. The exponent takes digits until it reaches 500; any digit after that is left over.
std::optional<Extended> ModelValue(const std::string& text, long& exponent) {
    // The groups are sign, whole digits, mark, fraction digits, exponent sign and exponent digits.
    // The expression is static so that it is compiled once for all the random texts.
    static const std::regex grammar(" *([+-]?)([0-9]*)(,?)([0-9]*)(?:[eE]([+-]?)([0-9]*))? *");
    std::smatch m;
    if (!std::regex_match(text, m, grammar)) return std::nullopt;
    // A lone mark is enough for a number, but a text with neither whole digits nor a mark is
    // refused, such as "e5" or "+".
    if (m[2].length() == 0 && m[3].length() == 0) return std::nullopt;
    if (m[3].length() == 0 && m[4].length() != 0) return std::nullopt;
    long exponentValue = 0;
    for (const char c : m[6].str()) {
        if (exponentValue >= 500) return std::nullopt;
        exponentValue = exponentValue * 10 + (c - '0');
    }
    // The fraction digits are moved into the whole number and taken off the exponent: "1,5e-2"
    // becomes 015e-3.
    exponent = (m[5] == "-" ? -exponentValue : exponentValue) - static_cast<long>(m[4].length());
    // The leading 0 gives strtold a digit when the text is only a mark. With no decimal mark in
    // the string, the locale cannot change the reading.
    const std::string digits = "0" + m[2].str() + m[4].str();
    const Extended value = std::strtold((digits + "e" + std::to_string(exponent)).c_str(), nullptr);
    return m[1] == "-" ? -value : value;
}

TEST(TextToNumber, AnyTextGivesANumberOrTheConversionError) {
    // The comma and the space stand in the alphabet three times each, so they are drawn more often
    // than the other characters.
    const std::string alphabet = "0123456789,,,.eE+-   \t\x01\xC3\xA9xX";
    // A fixed seed repeats the same texts on each run with the same standard library, so a failure
    // can be reproduced.
    std::mt19937 random(20261222);
    std::uniform_int_distribution<std::size_t> length(0, 9);
    std::uniform_int_distribution<std::size_t> pick(0, alphabet.size() - 1);
    for (int i = 0; i < 50000; ++i) {
        std::string text;
        for (std::size_t n = length(random); n > 0; --n) text += alphabet[pick(random)];
        SCOPED_TRACE("text '" + text + "'");
        const std::optional<Extended> value = Convert(text, ",");
        long exponent = 0;
        const std::optional<Extended> model = ModelValue(text, exponent);
        ASSERT_EQ(value.has_value(), model.has_value());
        if (!value) continue;
        ASSERT_TRUE(std::isfinite(*value));
        // The exponent already has the fraction digits taken off: "1,5e28" counts as 27 and must
        // match exactly.
        if (std::labs(exponent) <= 27) {
            // At most nine digits and an exact power of ten: one rounding, the correct one.
            ASSERT_EQ(*value, *model);
        } else {
            ASSERT_LE(std::fabs(*value - *model), std::fabs(*model) * 0x1p-61L);
        }
    }
}

struct ValueCase {
    Extended value;
    std::string text;
};

// Texts carry at most 15 significant digits. Values from 1E15 up and below 0.0001 take an
// exponent, and rounding comes before that choice: 1e15 - 0.1 becomes 1E15. A 16th digit of 5
// rounds up, so 1234567890123445 ends in 345. Minus zero loses its sign.
const std::vector<ValueCase> kValueCases = {
    {0, "0"},
    {-0.0L, "0"},
    {100, "100"},
    {-2.5L, "-2#5"},
    {1.0 / 3.0, "0#333333333333333"},
    {2.0 / 3.0, "0#666666666666667"},
    {0.0001, "0#0001"},
    {0.00012, "0#00012"},
    {0.00001, "1E-5"},
    {0.000012345, "1#2345E-5"},
    {1e15 - 1, "999999999999999"},
    {1e15, "1E15"},
    {1e15 - 0.1, "1E15"},
    {1234567890123456.0, "1#23456789012346E15"},
    {1234567890123445.0, "1#23456789012345E15"},
    {1.5e-300L, "1#5E-300"},
    {1e14, "100000000000000"},
    {123456789012345.6, "123456789012346"},
    {-0.5L, "-0#5"},
    {12.5L, "12#5"},
    {1e100L, "1E100"},
    {-1.25e-8L, "-1#25E-8"},
    {LDBL_MAX, "1#18973149535723E4932"},
    // Digits 16 to 18 round to 500 first, so the 16th digit 5 rounds the 15 digits up.
    {1.234567890123454999999L, "1#23456789012346"},
};

TEST(NumberToText, WritesTheTableUnderEveryMark) {
    for (const std::string& mark : kMarks) {
        for (const ValueCase& c : kValueCases) {
            SCOPED_TRACE("mark " + mark + ", expected " + c.text);
            EXPECT_EQ(NumberToText(c.value, mark), WithMark(c.text, mark));
        }
    }
}

// The texts are compared, not the values: 15 digits do not hold a full Extended, so one third
// reads back as a slightly different number that must still give the same text.
TEST(NumberToText, TextReadsBackToTheSameText) {
    for (const std::string& mark : kMarks) {
        for (const ValueCase& c : kValueCases) {
            const std::string text = NumberToText(c.value, mark);
            SCOPED_TRACE("mark " + mark + ", text " + text);
            EXPECT_EQ(NumberToText(TextToNumber(text, mark), mark), text);
        }
    }
}

}  // namespace
}  // namespace wirolit
