// The moment of inertia by its rules followed one pixel at a time through the checked 80-bit
// operations: the plain sum that the fast paths of ComputeMoment are compared with, bit for bit
// in the tests and for speed in the benchmark.
#pragma once

#include <cstdint>
#include <cstdlib>

#include "inertia/moment.h"
#include "platform/bitmap.h"
#include "platform/extended.h"
#include "platform/progress.h"

namespace wirolit::testing {

// Rows `first` to `last` are both included. The axis point and the intercept are divided by
// `scale` to reach pixels, while the slope is a ratio and is used unscaled. With a null mask the
// moment is 0, though each row still reports progress.
struct MomentInput {
    const Bitmap* mask = nullptr;
    std::int32_t count = 0;
    std::int32_t first = 0;
    std::int32_t last = 0;
    double mass = 0;
    double length = 0;
    AxisPlacement axis;
    double scale = 0;
};

inline double ReferenceMoment(const MomentInput& in, ProgressSink& bar) {
    const std::int32_t ax = RoundTo32(Divide(in.axis.x, in.scale));
    const std::int32_t ay = RoundTo32(Divide(in.axis.y, in.scale));
    const double massPerPixel = StoreDouble(Divide(in.mass, in.count));
    // The distance between the end rows, not their number: rows 10 to 14 give 4. The subtraction
    // is done in 64 bits so that it cannot overflow.
    const std::int32_t e =
        static_cast<std::int32_t>(std::llabs(std::int64_t{in.first} - std::int64_t{in.last}));
    const double lengthPerPixel = StoreDouble(Divide(in.length, e));
    const Extended k = in.axis.slope;
    const Extended q = Divide(in.axis.intercept, in.scale);
    double total = 0;
    if (in.last >= in.first) {
        std::int64_t n = 0;
        for (std::int64_t r = in.first; r <= in.last; ++r) {
            ++n;
            const std::int32_t width = in.mask != nullptr ? in.mask->Width() : 0;
            for (std::int32_t c = 1; c < width; ++c) {
                if (!in.mask->Contains(c, r)) continue;
                // Pixels of value 0 make up the body; others add nothing.
                if (in.mask->Pixel(c, static_cast<std::int32_t>(r)) != 0) continue;
                const std::int64_t dx = std::int64_t{ax} - c;
                const std::int64_t dy = std::int64_t{ay} - r;
                Extended d = 0;
                switch (in.axis.kind) {
                    case akPerpendicular:
                        d = SquareRoot(static_cast<Extended>(dx * dx + dy * dy));
                        break;
                    case akVertical:
                        d = std::llabs(dx);
                        break;
                    case akHorizontal:
                        d = std::llabs(dy);
                        break;
                    case akOblique: {
                        // Signed distance to the line y = kx + q; squaring drops the sign. With k
                        // = 0.75, q = 0, c = 4 and r = 8 it is (3 - 8) / 1.25 = -4.
                        const Extended norm = SquareRoot(Add(Multiply(k, k), 1));
                        d = Divide(Add(Subtract(Multiply(k, c), r), q), norm);
                        break;
                    }
                }
                const Extended length = Multiply(d, lengthPerPixel);
                const Extended term = Multiply(Multiply(length, length), massPerPixel);
                // The sum is rounded to double after each pixel, so visiting pixels in another
                // order or adding row subtotals can change the last bits.
                total = StoreDouble(Add(total, term));
            }
            // n counts rows and e the distance, so rows 10 to 14 report 25, 50, 75, 100 and 125.
            bar.SetPosition(Round(Multiply(Divide(n, e), 100)));
        }
    }
    bar.SetPosition(0);
    return total;
}

}  // namespace wirolit::testing
