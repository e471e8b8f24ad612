#include "numbers/shortest_text.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>

namespace wirolit {
namespace {

// The texts std::to_chars gives: the fewest digits, plain or with an exponent, whichever is
// shorter. The native build writes them with to_chars, the web build with its own code.
TEST(ShortestText, WritesTheFewestDigitsPlainlyOrWithAnExponent) {
    const struct {
        double value;
        const char* text;
    } cases[] = {
        {0.0, "0"},
        {-0.0, "-0"},
        {1.0, "1"},
        {0.1, "0.1"},
        {-2.5, "-2.5"},
        {1.0 / 3, "0.3333333333333333"},
        {0.30000000000000004, "0.30000000000000004"},
        {123456789.0, "123456789"},
        {1e15, "1e+15"},
        {123456789012345680.0, "123456789012345680"},
        {1e21, "1e+21"},
        {0.001, "0.001"},
        {0.0001, "1e-04"},
        {1e-5, "1e-05"},
        {1.5e-7, "1.5e-07"},
        {1e100, "1e+100"},
        {DBL_MAX, "1.7976931348623157e+308"},
        {DBL_TRUE_MIN, "5e-324"},
        {100.0, "100"},
        {1200.0, "1200"},
        {12000.0, "12000"},
        {120000.0, "120000"},
    };
    for (const auto& c : cases) EXPECT_EQ(ShortestText(c.value), c.text) << c.value;
}

TEST(ShortestText, ReadsBackToTheSameDouble) {
    std::mt19937_64 random(7);
    for (int i = 0; i < 20000; ++i) {
        const std::uint64_t bits = random();
        double value;
        static_assert(sizeof value == sizeof bits);
        std::memcpy(&value, &bits, sizeof value);
        if (!std::isfinite(value)) continue;
        const std::string text = ShortestText(value);
        EXPECT_EQ(std::strtod(text.c_str(), nullptr), value) << text;
    }
}

}  // namespace
}  // namespace wirolit
