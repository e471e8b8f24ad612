// Labelling: bytes make a small mask and the options. The bodies match the flood fill's, they
// share out the mask's body pixels and sums exactly, the filters keep the unfiltered bodies in
// order, and the largest body stays the same under filters that keep it.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "detection/labelling.h"
#include "properties/mass_properties.h"
#include "support/labelling_reference.h"

namespace {

using wirolit::LabelledBody;

bool Same(const wirolit::MaskSums& a, const wirolit::MaskSums& b) {
    return a.count == b.count && a.sumX == b.sumX && a.sumY == b.sumY && a.sumXX == b.sumXX &&
           a.sumYY == b.sumYY && a.sumXY == b.sumXY;
}

bool Same(const LabelledBody& a, const LabelledBody& b) {
    return Same(a.sums, b.sums) && a.box.x == b.box.x && a.box.y == b.box.y &&
           a.box.width == b.box.width && a.box.height == b.box.height &&
           a.touchesEdge == b.touchesEdge;
}

void Check(bool holds) {
    if (!holds) std::abort();
}

// The body with the most pixels, the first of them on a tie; none for no bodies.
const LabelledBody* Largest(const std::vector<LabelledBody>& bodies) {
    const LabelledBody* largest = nullptr;
    for (const LabelledBody& b : bodies)
        if (!largest || b.sums.count > largest->sums.count) largest = &b;
    return largest;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace wirolit;
    if (size < 8) return 0;
    // Bytes 0-1 the size, 2 the choices, 3 the filters, 4-7 the bounds, then the pixels a bit
    // each, row by row; pixels past the bytes are white.
    const std::int32_t width = 1 + data[0] % 90;
    const std::int32_t height = 1 + data[1] % 40;
    Bitmap mask(width, height, PixelFormat::Mask1);
    for (std::int64_t i = 0; i < std::int64_t{width} * height; ++i) {
        const auto byte = static_cast<std::size_t>(8 + i / 8);
        if (byte < size && (data[byte] >> (i % 8)) & 1)
            mask.SetPixel(i % width, i / width, clBlack);
    }
    LabellingOptions all;
    all.connectivity = (data[2] & 1) ? Connectivity::Four : Connectivity::Eight;
    all.fillHoles = (data[2] >> 1) & 1;
    all.order = static_cast<Orientation>(1 + ((data[2] >> 2) & 7));
    all.bounds = {data[4] % width - (data[4] >= 250), data[5] % height - (data[5] >= 250),
                  1 + data[6] % width, 1 + data[7] % height};
    all.maxBodies = INT64_MAX;

    const std::vector<LabelledBody> bodies = LabelBodies(mask, all);
    std::vector<LabelledBody> expected;
    Check(testing::ReferenceLabels(mask, all, expected));
    Check(bodies.size() == expected.size());
    for (std::size_t i = 0; i < bodies.size(); ++i) Check(Same(bodies[i], expected[i]));

    // Unfilled, the bodies hold each body pixel of the bounds once: their sums add up to those
    // of the mask cut to the bounds.
    if (!all.fillHoles) {
        Bitmap inside(width, height, PixelFormat::Mask1);
        for (std::int32_t y = 0; y < height; ++y)
            for (std::int32_t x = 0; x < width; ++x)
                if (x >= all.bounds.x && x < all.bounds.x + all.bounds.width && y >= all.bounds.y &&
                    y < all.bounds.y + all.bounds.height && mask.Pixel(x, y) == 0)
                    inside.SetPixel(x, y, clBlack);
        MaskSums total;
        for (const LabelledBody& b : bodies) total += b.sums;
        Check(Same(total, SumMask(inside)));
    }

    // The filters keep a subsequence of the unfiltered bodies, and raise past the limit.
    LabellingOptions some = all;
    some.minPixels = 1 + data[3] % 6;
    some.excludeEdgeBodies = (data[3] >> 3) & 1;
    some.maxBodies = (data[3] >> 4) == 15 ? INT64_MAX : data[3] >> 4;
    std::vector<LabelledBody> kept;
    for (const LabelledBody& b : bodies)
        if (b.sums.count >= some.minPixels && !(some.excludeEdgeBodies && b.touchesEdge))
            kept.push_back(b);
    try {
        const std::vector<LabelledBody> filtered = LabelBodies(mask, some);
        Check(filtered.size() == kept.size());
        for (std::size_t i = 0; i < kept.size(); ++i) Check(Same(filtered[i], kept[i]));
    } catch (const TooManyBodies& e) {
        Check(static_cast<std::int64_t>(kept.size()) > some.maxBodies);
        Check(e.Limit() == some.maxBodies);
    }

    // Filters that keep the largest body find it again as the largest.
    const LabelledBody* largest = Largest(bodies);
    if (largest) {
        LabellingOptions keeping = all;
        keeping.minPixels = 1 + data[3] % largest->sums.count;
        keeping.excludeEdgeBodies = !largest->touchesEdge && ((data[3] >> 3) & 1);
        const std::vector<LabelledBody> again = LabelBodies(mask, keeping);
        Check(Largest(again) && Same(*Largest(again), *largest));
    }
    return 0;
}
