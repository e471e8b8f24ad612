// The turn that makes a stored picture upright, as a camera records it (the orientation tag of
// EXIF and TIFF, numbered 1 to 8), and the map of pixel coordinates that goes with it.
#pragma once

#include <array>
#include <cstdint>
#include <optional>

namespace wirolit {

// Where the stored first row and first column lie in the upright picture.
enum class Orientation : std::uint8_t {
    TopLeft = 1,      // as stored
    TopRight = 2,     // mirrored left to right
    BottomRight = 3,  // turned half round
    BottomLeft = 4,   // mirrored top to bottom
    LeftTop = 5,      // rows and columns swapped (transposed)
    RightTop = 6,     // turned a quarter clockwise to be upright
    RightBottom = 7,  // transposed across the other diagonal
    LeftBottom = 8,   // turned a quarter anticlockwise to be upright
};

// The orientation a tag value names; none for a value outside 1 to 8.
std::optional<Orientation> OrientationFromTag(std::int64_t tag);

// True when the upright picture's rows are the stored picture's columns.
constexpr bool SwapsAxes(Orientation o) {
    return static_cast<int>(o) >= 5;
}

// The upright picture's width and height for a stored picture of `width` x `height`.
constexpr std::array<std::int32_t, 2> UprightSize(Orientation o, std::int32_t width,
                                                  std::int32_t height) {
    return SwapsAxes(o) ? std::array{height, width} : std::array{width, height};
}

// One coordinate of a turn as an affine form of the coordinates it comes from: alongX x +
// alongY y + offset, with one of alongX and alongY 0 and the other 1 or -1.
struct AffineCoordinate {
    std::int64_t alongX = 0;
    std::int64_t alongY = 0;
    std::int64_t offset = 0;
};

// An exact map of pixel coordinates between the stored and the upright picture: each upright
// coordinate is a stored one, or the last index less one, of the other axis where the axes swap.
// Pixel centres stay pixel centres, so integer sums over pixels map exactly.
class PixelTurn {
  public:
    PixelTurn(Orientation orientation, std::int32_t storedWidth, std::int32_t storedHeight);

    Orientation Turn() const { return orientation_; }
    std::array<std::int32_t, 2> UprightSize() const;

    // Stored (x, y) to upright, and upright to stored.
    std::array<std::int64_t, 2> Upright(std::int64_t x, std::int64_t y) const;
    std::array<std::int64_t, 2> Stored(std::int64_t x, std::int64_t y) const;

    // The two coordinates of Upright and of Stored as affine forms.
    std::array<AffineCoordinate, 2> UprightForms() const;
    std::array<AffineCoordinate, 2> StoredForms() const;

  private:
    Orientation orientation_;
    std::int64_t lastX_;  // storedWidth - 1
    std::int64_t lastY_;  // storedHeight - 1
};

}  // namespace wirolit
