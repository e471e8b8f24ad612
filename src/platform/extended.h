// The 80-bit extended arithmetic that every calculation of the product goes through.
//
// Intermediate results are x87 extended values (64-bit significand), rounding is to nearest
// with ties to even, and the three floating-point errors are raised as exceptions:
//   EInvalidOp  - 0 / 0, the square root of a negative number, rounding outside the int64 range,
//                 the tangent of an argument of magnitude 2^63 or more;
//   EZeroDivide - a nonzero number divided by zero;
//   EOverflow   - a result, or a value stored into a double, beyond the largest finite value.
// Underflow, denormal operands and inexact results pass silently.
//
// Each checked operation classifies its own result (an infinity or NaN that finite operands
// produced), which is exactly what the x87 status flags would report for a single operation,
// and which the compiler cannot move away from the operation the way it can a flag test.
#pragma once

#include <cstdint>
#include <limits>

namespace wirolit {

using Extended = long double;

// On x86 long double is the x87 format itself; the rooms that rely on its 64-bit significand
// (the tangent, the window's moment sum) check for exactly that. WebAssembly's long double is
// IEEE quadruple (113 bits, in software): the web build carries the same steps more precisely,
// so its doubles can differ in the last bit where an 80-bit result would round twice.
static_assert(std::numeric_limits<Extended>::radix == 2 &&
                  std::numeric_limits<Extended>::digits >= 64,
              "Wirolit needs long double at least as precise as the x87 80-bit extended format");

// The extended value nearest to pi / 180, in digits enough for the web's quadruple too.
inline constexpr Extended kDegreesToRadians = 0.0174532925199432957692369076848861271344L;

Extended Add(Extended a, Extended b);
Extended Subtract(Extended a, Extended b);
Extended Multiply(Extended a, Extended b);
Extended Divide(Extended a, Extended b);
Extended SquareRoot(Extended a);
// The processor's own tangent of an extended argument (x86 alone: platform/extended_x87.cpp).
Extended Tangent(Extended a);

// Nearest integer, ties to even, as a 64-bit signed integer.
std::int64_t Round(Extended a);
// Rounds to a 32-bit field; the value must already lie in the 64-bit range.
std::int32_t RoundTo32(Extended a);

// Stores an extended value into a 64-bit double field, rounding to nearest.
double StoreDouble(Extended a);

}  // namespace wirolit
