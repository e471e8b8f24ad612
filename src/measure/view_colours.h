// The colours of a measurement's view, the same wherever it is drawn (the annotated pictures'
// painter, the web page): each numbered body's fill and the colour of each mark. A colour is a
// packed 0xAARRGGBB word, opaque, as Qt's QRgb lays it out.
#pragma once

#include <cstdint>

namespace wirolit {

using ViewColour = std::uint32_t;

constexpr ViewColour MakeViewColour(int red, int green, int blue) {
    return 0xFF000000u | (static_cast<ViewColour>(red & 0xFF) << 16) |
           (static_cast<ViewColour>(green & 0xFF) << 8) | static_cast<ViewColour>(blue & 0xFF);
}
constexpr int ViewRed(ViewColour c) {
    return static_cast<int>((c >> 16) & 0xFF);
}
constexpr int ViewGreen(ViewColour c) {
    return static_cast<int>((c >> 8) & 0xFF);
}
constexpr int ViewBlue(ViewColour c) {
    return static_cast<int>(c & 0xFF);
}

// The marks' colours.
inline constexpr ViewColour kCentroidColour = MakeViewColour(230, 0, 0);
inline constexpr ViewColour kLeastAxisColour = MakeViewColour(0, 90, 255);
inline constexpr ViewColour kLargestAxisColour = MakeViewColour(255, 140, 0);
inline constexpr ViewColour kAxisColour = MakeViewColour(0, 170, 0);
inline constexpr ViewColour kNumberColour = MakeViewColour(0, 0, 0);
// The outline of the sheet's working area in its top view.
inline constexpr ViewColour kOutlineColour = MakeViewColour(150, 0, 200);

// The fill of the numbered body `number` (1, 2, ...): light enough for the marks on it, far
// enough from its neighbours' to tell them apart.
ViewColour BodyColour(std::int32_t number);

}  // namespace wirolit
