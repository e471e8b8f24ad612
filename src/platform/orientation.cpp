/*
 * Moves pixel coordinates between a stored picture and its upright form, for eight orientations.
 * PixelTurn keeps the orientation and the stored picture's last column and row, and its results
 * all follow from these. Upright and Stored are separate switches that must stay inverses, case by
 * case. The affine forms are sampled from those switches, so they follow an edit there.
 */
#include "platform/orientation.h"

namespace wirolit {

namespace {

// The two coordinates of `map` as affine forms, read off its values at three points.
template <typename Map>
std::array<AffineCoordinate, 2> AffineForms(Map map) {
    // The map does no range check, so these points work even for a picture one pixel wide.
    // RightTop with a stored height of 3 maps them to (2, 0), (2, 1) and (1, 0), giving forms {0,
    // -1, 2} and {1, 0, 0}.
    const std::array<std::int64_t, 2> origin = map(0, 0);
    const std::array<std::int64_t, 2> stepX = map(1, 0);
    const std::array<std::int64_t, 2> stepY = map(0, 1);
    std::array<AffineCoordinate, 2> forms;
    for (std::size_t i = 0; i < 2; ++i) {
        forms[i] = {stepX[i] - origin[i], stepY[i] - origin[i], origin[i]};
    }
    return forms;
}

}  // namespace

std::optional<Orientation> OrientationFromTag(std::int64_t tag) {
    // Checked before the cast, since the enum holds 8 bits and 257 would wrap to 1.
    if (tag < 1 || tag > 8) return std::nullopt;
    return static_cast<Orientation>(tag);
}

PixelTurn::PixelTurn(Orientation orientation, std::int32_t storedWidth, std::int32_t storedHeight)
    : orientation_(orientation),
      lastX_(std::int64_t{storedWidth} - 1),
      lastY_(std::int64_t{storedHeight} - 1) {}

std::array<std::int32_t, 2> PixelTurn::UprightSize() const {
    // The qualifier is needed because the member hides the free function of the same name.
    return wirolit::UprightSize(orientation_, static_cast<std::int32_t>(lastX_ + 1),
                                static_cast<std::int32_t>(lastY_ + 1));
}

std::array<std::int64_t, 2> PixelTurn::Upright(std::int64_t x, std::int64_t y) const {
    switch (orientation_) {
        case Orientation::TopLeft:
            break;
        case Orientation::TopRight:
            return {lastX_ - x, y};
        case Orientation::BottomRight:
            return {lastX_ - x, lastY_ - y};
        case Orientation::BottomLeft:
            return {x, lastY_ - y};
        case Orientation::LeftTop:
            return {y, x};
        case Orientation::RightTop:
            return {lastY_ - y, x};
        case Orientation::RightBottom:
            return {lastY_ - y, lastX_ - x};
        case Orientation::LeftBottom:
            return {y, lastX_ - x};
    }
    return {x, y};
}

// Here x and y are upright coordinates, so when the axes swap, x is measured against lastY_ and y
// against lastX_.
std::array<std::int64_t, 2> PixelTurn::Stored(std::int64_t x, std::int64_t y) const {
    switch (orientation_) {
        case Orientation::TopLeft:
            break;
        case Orientation::TopRight:
            return {lastX_ - x, y};
        case Orientation::BottomRight:
            return {lastX_ - x, lastY_ - y};
        case Orientation::BottomLeft:
            return {x, lastY_ - y};
        case Orientation::LeftTop:
            return {y, x};
        case Orientation::RightTop:
            return {y, lastY_ - x};
        case Orientation::RightBottom:
            return {lastX_ - y, lastY_ - x};
        case Orientation::LeftBottom:
            return {lastX_ - y, x};
    }
    return {x, y};
}

std::array<AffineCoordinate, 2> PixelTurn::UprightForms() const {
    return AffineForms([this](std::int64_t x, std::int64_t y) { return Upright(x, y); });
}

std::array<AffineCoordinate, 2> PixelTurn::StoredForms() const {
    return AffineForms([this](std::int64_t x, std::int64_t y) { return Stored(x, y); });
}

}  // namespace wirolit
