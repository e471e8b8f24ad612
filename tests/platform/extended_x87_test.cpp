#include <gtest/gtest.h>

#include <cmath>

#include "platform/errors.h"
#include "platform/extended.h"

namespace wirolit {
namespace {

constexpr Extended kTwoTo63 = 9223372036854775808.0L;

TEST(Extended, TangentOfTwoTo63OrMoreRaisesEInvalidOp) {
    for (const Extended a : {kTwoTo63, -kTwoTo63}) {
        SCOPED_TRACE(static_cast<double>(a));
        try {
            Tangent(a);
            ADD_FAILURE() << "no error";
        } catch (const EInvalidOp& e) {
            EXPECT_EQ(e.Message(), "Invalid floating point operation");
        }
    }
}

TEST(Extended, TangentOfRightAnglesInDegrees) {
    EXPECT_EQ(StoreDouble(Tangent(Multiply(45, kDegreesToRadians))), 1.0);
    EXPECT_GE(std::fabs(Tangent(Multiply(90, kDegreesToRadians))), 1e19L);
    EXPECT_EQ(Tangent(0), 0);
    EXPECT_TRUE(std::isfinite(Tangent(kTwoTo63 - 1)));
}

TEST(Extended, TangentLeavesTheRegisterStackBalanced) {
    // Twenty calls in a row: a register left behind by each would overflow the eight-register
    // stack and turn the sum into a NaN.
    Extended sum = 0;
    for (int i = 1; i <= 20; ++i) sum = Add(sum, Tangent(Multiply(i, kDegreesToRadians)));
    Extended expected = 0;
    for (int i = 1; i <= 20; ++i) expected += std::tan(i * kDegreesToRadians);
    EXPECT_NEAR(static_cast<double>(sum), static_cast<double>(expected), 1e-15);
}

}  // namespace
}  // namespace wirolit
