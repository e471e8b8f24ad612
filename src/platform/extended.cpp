#include "platform/extended.h"

#include <cmath>

#include "platform/errors.h"

namespace wirolit {

namespace {

bool IsFinite(Extended a) {
    return std::isfinite(a);
}

// A NaN from operands that were numbers is an invalid operation; an infinity from finite
// operands is an overflow.
Extended Checked(Extended result, Extended a, Extended b) {
    if (std::isnan(result) && !std::isnan(a) && !std::isnan(b)) throw EInvalidOp();
    if (std::isinf(result) && IsFinite(a) && IsFinite(b)) throw EOverflow();
    return result;
}

constexpr Extended kTwoTo63 = 9223372036854775808.0L;

}  // namespace

Extended Add(Extended a, Extended b) {
    return Checked(a + b, a, b);
}

Extended Subtract(Extended a, Extended b) {
    return Checked(a - b, a, b);
}

Extended Multiply(Extended a, Extended b) {
    return Checked(a * b, a, b);
}

Extended Divide(Extended a, Extended b) {
    if (b == 0) {
        if (a == 0 || std::isnan(a)) throw EInvalidOp();
        throw EZeroDivide();
    }
    return Checked(a / b, a, b);
}

Extended SquareRoot(Extended a) {
    if (a < 0) throw EInvalidOp();
    return std::sqrt(a);
}

std::int64_t Round(Extended a) {
    // The current rounding mode is always to nearest, ties to even.
    const Extended r = std::nearbyint(a);
    if (!(r >= -kTwoTo63 && r < kTwoTo63)) throw EInvalidOp();
    return static_cast<std::int64_t>(r);
}

std::int32_t RoundTo32(Extended a) {
    return static_cast<std::int32_t>(Round(a));
}

double StoreDouble(Extended a) {
    const double d = static_cast<double>(a);
    if (std::isinf(d) && IsFinite(a)) throw EOverflow();
    return d;
}

}  // namespace wirolit
