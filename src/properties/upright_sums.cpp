#include "properties/upright_sums.h"

#include <array>

namespace wirolit {

namespace {

// One coordinate of a turn as an affine form of the coordinates it comes from: alongX x +
// alongY y + offset, with one of alongX and alongY 0 and the other 1 or -1.
struct AffineCoordinate {
    std::int64_t alongX = 0;
    std::int64_t alongY = 0;
    std::int64_t offset = 0;
};

// The two coordinates of `map` (PixelTurn::Upright or PixelTurn::Stored) as affine forms, read
// off its values at three points.
template <typename Map>
std::array<AffineCoordinate, 2> AffineForms(Map map) {
    const std::array<std::int64_t, 2> origin = map(0, 0);
    const std::array<std::int64_t, 2> stepX = map(1, 0);
    const std::array<std::int64_t, 2> stepY = map(0, 1);
    std::array<AffineCoordinate, 2> forms;
    for (std::size_t i = 0; i < 2; ++i) {
        forms[i] = {stepX[i] - origin[i], stepY[i] - origin[i], origin[i]};
    }
    return forms;
}

std::array<AffineCoordinate, 2> UprightForms(const PixelTurn& turn) {
    return AffineForms([&](std::int64_t x, std::int64_t y) { return turn.Upright(x, y); });
}

std::array<AffineCoordinate, 2> StoredForms(const PixelTurn& turn) {
    return AffineForms([&](std::int64_t x, std::int64_t y) { return turn.Stored(x, y); });
}

// The sum over the pixels of the form's values.
Int128 SumOf(const MaskSums& s, const AffineCoordinate& u) {
    return u.alongX * s.sumX + u.alongY * s.sumY + Int128{u.offset} * s.count;
}

// The sum over the pixels of the product of two forms' values.
Int128 SumOfProduct(const MaskSums& s, const AffineCoordinate& u, const AffineCoordinate& v) {
    const Int128 ux = u.alongX;
    const Int128 uy = u.alongY;
    const Int128 u0 = u.offset;
    const Int128 vx = v.alongX;
    const Int128 vy = v.alongY;
    const Int128 v0 = v.offset;
    return ux * vx * s.sumXX + (ux * vy + uy * vx) * s.sumXY + uy * vy * s.sumYY +
           (ux * v0 + u0 * vx) * s.sumX + (uy * v0 + u0 * vy) * s.sumY + u0 * v0 * s.count;
}

// The box the forms carry `box` to: along each new axis the old axis it reads, forwards or
// backwards.
PixelBox Carry(const PixelBox& box, const std::array<AffineCoordinate, 2>& forms) {
    std::array<std::int64_t, 2> start{};
    std::array<std::int64_t, 2> length{};
    for (std::size_t i = 0; i < 2; ++i) {
        const AffineCoordinate& f = forms[i];
        const bool fromX = f.alongX != 0;
        const std::int64_t from = fromX ? box.x : box.y;
        length[i] = fromX ? box.width : box.height;
        const std::int64_t sign = fromX ? f.alongX : f.alongY;
        // Backwards, the old box's last pixel is the new box's first.
        start[i] = sign > 0 ? f.offset + from : f.offset - (from + length[i] - 1);
    }
    // A box of a picture's pixels stays within the picture's 32-bit sides.
    return {static_cast<std::int32_t>(start[0]), static_cast<std::int32_t>(start[1]),
            static_cast<std::int32_t>(length[0]), static_cast<std::int32_t>(length[1])};
}

}  // namespace

MaskSums UprightSums(const MaskSums& stored, const PixelTurn& turn) {
    const auto [u, v] = UprightForms(turn);
    MaskSums upright;
    upright.count = stored.count;
    upright.sumX = SumOf(stored, u);
    upright.sumY = SumOf(stored, v);
    upright.sumXX = SumOfProduct(stored, u, u);
    upright.sumYY = SumOfProduct(stored, v, v);
    upright.sumXY = SumOfProduct(stored, u, v);
    return upright;
}

PixelBox UprightBox(const PixelBox& stored, const PixelTurn& turn) {
    return Carry(stored, UprightForms(turn));
}

PixelBox StoredBox(const PixelBox& upright, const PixelTurn& turn) {
    return Carry(upright, StoredForms(turn));
}

}  // namespace wirolit
