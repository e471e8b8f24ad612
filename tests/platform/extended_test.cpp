/*
 * Checks the arithmetic on Extended, where invalid operations, division by zero and overflow raise
 * errors of their own types while underflow passes silently. ExpectError runs one operation and
 * requires both the error type and its exact message. The remaining tests compare results exactly,
 * at the edges of the double and 64-bit integer ranges and at the last bit of the significand,
 * where a detour through double would show.
 */
#include "platform/extended.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "platform/errors.h"
#include "support/platform_traits.h"

namespace wirolit {
namespace {

// The first value above the 64-bit integer range; Extended holds it and its neighbours 2^63 - 1
// and -2^63 - 1 exactly.
constexpr Extended kTwoTo63 = 9223372036854775808.0L;

// Error cannot be deduced from the arguments, so each call names it.
template <typename Error>
void ExpectError(const std::function<void()>& operation, const std::string& message,
                 const std::string& what) {
    SCOPED_TRACE(what);
    try {
        operation();
        ADD_FAILURE() << "no error";
    } catch (const Error& e) {
        EXPECT_EQ(e.Message(), message);
    } catch (...) {
        ADD_FAILURE() << "another error";
    }
}

const std::string kInvalid = "Invalid floating point operation";
const std::string kZeroDivide = "Floating point division by zero";
const std::string kOverflow = "Floating point overflow";

TEST(Extended, InvalidOperationsRaiseEInvalidOp) {
    ExpectError<EInvalidOp>([] { Divide(0, 0); }, kInvalid, "0 / 0");
    ExpectError<EInvalidOp>([] { Divide(-0.0L, 0); }, kInvalid, "-0 / 0");
    ExpectError<EInvalidOp>([] { SquareRoot(-1); }, kInvalid, "sqrt(-1)");
    // Even the smallest negative number is invalid; only -0 has a root.
    ExpectError<EInvalidOp>([] { SquareRoot(-LDBL_TRUE_MIN); }, kInvalid, "sqrt(-denormal)");
    ExpectError<EInvalidOp>([] { Round(kTwoTo63); }, kInvalid, "Round(2^63)");
    // One below the lowest 64-bit integer; -2^63 itself is still accepted.
    ExpectError<EInvalidOp>([] { Round(-kTwoTo63 - 1); }, kInvalid, "Round(-2^63 - 1)");
    ExpectError<EInvalidOp>([] { Round(LDBL_MAX); }, kInvalid, "Round(max)");
    const Extended inf = std::numeric_limits<Extended>::infinity();
    ExpectError<EInvalidOp>([inf] { Subtract(inf, inf); }, kInvalid, "inf - inf");
    ExpectError<EInvalidOp>([inf] { Multiply(0, inf); }, kInvalid, "0 * inf");
}

// The numerator decides the error: 0 / 0 is an invalid operation, anything finite and nonzero over
// 0 is a division by zero.
TEST(Extended, NonzeroOverZeroRaisesEZeroDivide) {
    ExpectError<EZeroDivide>([] { Divide(1, 0); }, kZeroDivide, "1 / 0");
    ExpectError<EZeroDivide>([] { Divide(-1, -0.0L); }, kZeroDivide, "-1 / -0");
    ExpectError<EZeroDivide>([] { Divide(LDBL_TRUE_MIN, 0); }, kZeroDivide, "denormal / 0");
}

TEST(Extended, ResultsBeyondTheRangeRaiseEOverflow) {
    ExpectError<EOverflow>([] { Multiply(LDBL_MAX, 2); }, kOverflow, "max * 2");
    ExpectError<EOverflow>([] { Add(LDBL_MAX, LDBL_MAX); }, kOverflow, "max + max");
    ExpectError<EOverflow>([] { Subtract(-LDBL_MAX, LDBL_MAX); }, kOverflow, "-max - max");
    ExpectError<EOverflow>([] { Divide(LDBL_MAX, 0.5L); }, kOverflow, "max / 0.5");
    // Twice DBL_MAX is an ordinary Extended, so the overflow arises only on narrowing to double.
    ExpectError<EOverflow>([] { StoreDouble(Extended{DBL_MAX} * 2); }, kOverflow,
                           "store 2 DBL_MAX");
    ExpectError<EOverflow>([] { StoreDouble(-Extended{DBL_MAX} * 2); }, kOverflow,
                           "store -2 DBL_MAX");
}

TEST(Extended, StoreDoubleRoundsToTheEdgeOfTheRange) {
    EXPECT_EQ(StoreDouble(DBL_MAX), DBL_MAX);
    // Less than half a double step (2^970) above DBL_MAX rounds down to it; the halfway value
    // rounds to even, which is beyond the range.
    EXPECT_EQ(StoreDouble(Extended{DBL_MAX} + 0x1p969L), DBL_MAX);
    EXPECT_EQ(StoreDouble(-Extended{DBL_MAX} - 0x1p969L), -DBL_MAX);
    ExpectError<EOverflow>([] { StoreDouble(Extended{DBL_MAX} + 0x1p970L); }, kOverflow,
                           "store DBL_MAX + half a step");
}

TEST(Extended, UnderflowIsSilent) {
    // 1e-400 is far below half the smallest denormal double, so it becomes 0.
    EXPECT_EQ(StoreDouble(1e-400L), 0.0);
    EXPECT_EQ(StoreDouble(Extended{DBL_MIN} / 4), DBL_MIN / 4);
    EXPECT_EQ(Multiply(1e-3000L, 1e-3000L), 0);
    EXPECT_EQ(Divide(LDBL_MIN, 4), LDBL_MIN / 4);
    // The operands are neighbours, and their difference LDBL_MIN * LDBL_EPSILON is exactly the
    // smallest denormal. Flushing denormals to zero would give 0.
    EXPECT_EQ(Subtract(LDBL_MIN, LDBL_MIN * (1 + LDBL_EPSILON)), -LDBL_TRUE_MIN);
}

TEST(Extended, RoundsTiesToEven) {
    // The last two values differ from a tie by less than a double can hold. Narrowed first,
    // 2.5000000000000000003 would become 2.5 and round to 2.
    const std::vector<std::pair<Extended, std::int64_t>> cases = {
        {0.5L, 0},
        {1.5L, 2},
        {2.5L, 2},
        {3.5L, 4},
        {-0.5L, 0},
        {-1.5L, -2},
        {-2.5L, -2},
        {0.49999999999999999995L, 0},
        {2.5000000000000000003L, 3},
    };
    for (const auto& [value, rounded] : cases) EXPECT_EQ(Round(value), rounded) << value;
}

TEST(Extended, RoundCoversTheWholeInt64Range) {
    EXPECT_EQ(Round(kTwoTo63 - 1), std::numeric_limits<std::int64_t>::max());
    EXPECT_EQ(Round(-kTwoTo63), std::numeric_limits<std::int64_t>::min());
    // A tie between 2^63 - 2 and 2^63 - 1, which goes to the even 2^63 - 2.
    EXPECT_EQ(Round(kTwoTo63 - 1.5L), std::numeric_limits<std::int64_t>::max() - 1);
}

TEST(Extended, ArithmeticKeepsEveryBitOfTheSignificand) {
    // 1 + 2^-63 and 2^64 - 1 need the full x87 significand (LDBL_EPSILON is 2^-63 there; the
    // web's quadruple has 113 bits).
    EXPECT_NE(Add(1, LDBL_EPSILON), 1);
    if (testing::kX87LongDouble) {
        EXPECT_EQ(Subtract(0x1p64L, 1), 18446744073709551615.0L);
    }
    // top is 2 to the number of significand bits, so top - 1 needs all of them set; with one bit
    // fewer it would round back to top.
    const Extended top = std::ldexp(Extended{1}, std::numeric_limits<Extended>::digits);
    EXPECT_LT(Subtract(top, 1), top);
    // Ties to even at the last bit: 1 + LDBL_EPSILON / 2 lies halfway between 1 and its
    // successor.
    EXPECT_EQ(Add(1, LDBL_EPSILON / 2), 1);
    // The last bit of 1 + LDBL_EPSILON is odd, so this tie goes up where the one above goes down.
    EXPECT_EQ(Add(1 + LDBL_EPSILON, LDBL_EPSILON / 2), 1 + 2 * LDBL_EPSILON);
    EXPECT_EQ(SquareRoot(4), 2);
    EXPECT_TRUE(std::signbit(SquareRoot(-0.0L)));
}

}  // namespace
}  // namespace wirolit
