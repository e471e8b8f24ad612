// The one operation of the extended arithmetic that is the x87 unit's own instruction. Built for
// x86 alone: WebAssembly has no such instruction, and the web build nothing that needs it (the
// window's oblique axis).
#include <cmath>
#include <limits>

#include "platform/errors.h"
#include "platform/extended.h"

namespace wirolit {

static_assert(std::numeric_limits<Extended>::digits == 64,
              "The tangent is the x87's FPTAN of an 80-bit extended argument (x86 or x86-64)");

constexpr Extended kTwoTo63 = 9223372036854775808.0L;

Extended Tangent(Extended a) {
    // FPTAN leaves an argument of magnitude 2^63 or more unreduced and reports it through C2;
    // such an argument has no tangent.
    if (!(std::fabs(a) < kTwoTo63)) throw EInvalidOp();
    // FPTAN pushes a 1 above the tangent, so it needs a free register beside its argument.
    Extended result;
    asm("fptan\n\tfstp %%st(0)" : "=t"(result) : "0"(a) : "st(1)");
    return result;
}

}  // namespace wirolit
