/*
 * Picks a body's fill from a fixed palette, cycling by number.
 */
#include "measure/view_colours.h"

#include <iterator>

namespace wirolit {

namespace {

constexpr ViewColour kBodyColours[] = {
    MakeViewColour(120, 170, 230), MakeViewColour(240, 170, 110), MakeViewColour(140, 210, 140),
    MakeViewColour(225, 140, 200), MakeViewColour(200, 190, 100), MakeViewColour(130, 200, 210),
    MakeViewColour(190, 150, 230), MakeViewColour(230, 130, 130),
};

}  // namespace

ViewColour BodyColour(std::int32_t number) {
    // Body 1 takes entry 0, and so does body 9: (9 - 1) % 8 = 0.
    return kBodyColours[static_cast<std::size_t>(number - 1) % std::size(kBodyColours)];
}

}  // namespace wirolit
