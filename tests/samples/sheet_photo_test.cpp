// The renderer's photos of the printed sheet under each condition of light, colour, shadow and
// camera, read back pixel by pixel against the same photo without that condition.
#include "sheet_photo.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <string>
#include <vector>

namespace wirolit::samples {
namespace {

// Straight down, so that the page maps to the picture by a similarity, and small enough to be
// quick: about 3.4 pixels a millimetre.
SheetPhotoOptions FromAbove() {
    SheetPhotoOptions o;
    o.width = 900;
    o.height = 1200;
    o.slantDeg = 0;
    o.turnDeg = 0;
    o.rollDeg = 0;
    return o;
}

const SheetPhoto& Plain() {
    static const SheetPhoto photo = RenderSheetPhoto(FromAbove());
    return photo;
}

PlanePoint PixelOf(const SheetPhotoOptions& o, double pageX, double pageY) {
    return CameraView({o.slantDeg, o.turnDeg, o.rollDeg, o.fill, o.width, o.height},
                      LayoutOf(o.paper))
        .Map({pageX, pageY});
}

// The mean of `channel` over the (2 reach + 1)-pixel square around page mm (x, y).
double Mean(const SheetPhoto& photo, const SheetPhotoOptions& o, double x, double y,
            std::size_t channel = 1, int reach = 2) {
    const PlanePoint p = PixelOf(o, x, y);
    const int cx = static_cast<int>(std::lround(p.x)), cy = static_cast<int>(std::lround(p.y));
    double sum = 0;
    for (int j = -reach; j <= reach; ++j)
        for (int i = -reach; i <= reach; ++i) sum += photo.At(cx + i, cy + j)[channel];
    return sum / ((2 * reach + 1) * (2 * reach + 1));
}

double PageX(double sheetX) {
    return sheetX + LayoutOf(Paper::A4).workLeftMm;
}
double PageY(double sheetY) {
    return sheetY + LayoutOf(Paper::A4).workTopMm;
}

TEST(SheetPhotoConditions, TheLampsLightIsItsShareWeakerAtThePagesFarSide) {
    struct Case {
        const char* name;
        FallOff shape;
        double turnDeg;
        PlanePoint nearMm, farMm;  // page points of clear paper a millimetre from its edges
    };
    const Case cases[] = {
        {"linear, to the right", FallOff::Linear, 0, {1, 148.5}, {209, 148.5}},
        {"linear, down the page", FallOff::Linear, 90, {105, 1}, {105, 296}},
        {"radial", FallOff::Radial, 0, {105, 148.5}, {1, 1}},
    };
    // The small parts, so that the paper just around one of them has its light.
    SheetPhotoOptions plain = FromAbove();
    plain.parts = SheetParts::Small;
    const SheetPhoto evenly = RenderSheetPhoto(plain);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SheetPhotoOptions o = plain;
        o.fallOff = 0.55;
        o.fallOffShape = c.shape;
        o.fallOffTurnDeg = c.turnDeg;
        const SheetPhoto photo = RenderSheetPhoto(o);
        EXPECT_NEAR(Mean(photo, o, c.nearMm.x, c.nearMm.y), Mean(evenly, o, c.nearMm.x, c.nearMm.y),
                    1.5);
        EXPECT_NEAR(Mean(photo, o, c.farMm.x, c.farMm.y),
                    0.45 * Mean(evenly, o, c.farMm.x, c.farMm.y), 1.5);
        // A part is darkened as the paper around it is.
        const auto ratio = [&](double x, double y) {
            return Mean(photo, o, PageX(x), PageY(y), 1, 1) /
                   Mean(evenly, o, PageX(x), PageY(y), 1, 1);
        };
        const auto [x, y, diameter, hole] = kSmallParts.front();
        const double beside = diameter / 2 + 1.5;
        EXPECT_NEAR(ratio(x, y),
                    (ratio(x - beside, y) + ratio(x + beside, y) + ratio(x, y - beside) +
                     ratio(x, y + beside)) /
                        4,
                    0.01);
    }
}

TEST(SheetPhotoConditions, TheShadowBandDarkensTheMiddleThirdWithSoftEdges) {
    SheetPhotoOptions o = FromAbove();
    o.bandDarkening = 0.35;
    const SheetPhoto photo = RenderSheetPhoto(o);
    // Across the page: its edges at 99 and 198 mm down the A4 page, 3 mm soft.
    const auto ratio = [&](double y) { return Mean(photo, o, 150, y) / Mean(Plain(), o, 150, y); };
    EXPECT_NEAR(ratio(148.5), 0.65, 0.01);
    EXPECT_NEAR(ratio(50), 1, 0.01);
    EXPECT_NEAR(ratio(99), 1 - 0.35 / 2, 0.015);
    EXPECT_NEAR(ratio(198), 1 - 0.35 / 2, 0.015);
    // A millimetre-sharp edge would leave 3 mm outside it unshaded.
    EXPECT_GT(1 - ratio(96), 0.03);
    EXPECT_LT(1 - ratio(96), 0.1);
}

TEST(SheetPhotoConditions, PartsOfEachColourShowItAndLeaveThePaperWhite) {
    const std::map<std::string, std::array<double, 3>> colours{{"red", {200, 30, 35}},
                                                               {"green", {35, 150, 60}},
                                                               {"blue", {35, 60, 185}},
                                                               {"yellow", {230, 200, 30}},
                                                               {"mid grey", {128, 128, 128}}};
    for (const auto& [name, colour] : colours) {
        SCOPED_TRACE(name);
        SheetPhotoOptions o = FromAbove();
        o.partColour = colour;
        const SheetPhoto photo = RenderSheetPhoto(o);
        for (std::size_t c = 0; c < 3; ++c) {
            const double grey = Mean(Plain(), o, PageX(kPlateX), PageY(kPlateY), c);
            EXPECT_NEAR(Mean(photo, o, PageX(kPlateX), PageY(kPlateY), c),
                        grey * colour[c] / kGreyPart[c], 2)
                << "channel " << c;
            EXPECT_NEAR(Mean(photo, o, 150, 50, c), Mean(Plain(), o, 150, 50, c), 0.5)
                << "channel " << c;
        }
    }
}

TEST(SheetPhotoConditions, ThickPartsCastAHardShadowOfThePapersColourLighterThanThePart) {
    SheetPhotoOptions o = FromAbove();
    o.thicknessMm = 5;
    o.lampFromVerticalDeg = 30;
    o.lampTurnDeg = 225;  // up the page and to the left: the shadows fall down to the right
    const SheetPhoto photo = RenderSheetPhoto(o);
    // Along the diagonal down to the right from the disc's centre: 5 mm tan 30 deg = 2.9 mm of
    // shadow beyond its edge.
    const auto beyond = [&](double mm) {
        const double d = (kDiscRadius + mm) / std::sqrt(2.0);
        return PlanePoint{PageX(kDiscX + d), PageY(kDiscY + d)};
    };
    const PlanePoint shade = beyond(1.3), lit = beyond(5);
    for (std::size_t c = 0; c < 3; ++c) {
        SCOPED_TRACE(c);
        const double paper = Mean(Plain(), o, shade.x, shade.y, c, 1);
        EXPECT_NEAR(Mean(photo, o, shade.x, shade.y, c, 1), o.shadowLight * paper, 2.5);
        EXPECT_NEAR(Mean(photo, o, lit.x, lit.y, c, 1), Mean(Plain(), o, lit.x, lit.y, c, 1), 1);
        EXPECT_GT(Mean(photo, o, shade.x, shade.y, c, 1),
                  Mean(photo, o, PageX(kDiscX), PageY(kDiscY), c) + 20);
    }
    // The top face is lit as a thin part is.
    EXPECT_NEAR(Mean(photo, o, PageX(kDiscX), PageY(kDiscY)),
                Mean(Plain(), o, PageX(kDiscX), PageY(kDiscY)), 1);
}

// The distance over which the row's or column's levels rise from a quarter to three quarters of
// the way from the disc's to the paper's, leaving the disc's centre to the right or downward.
double EdgeRise(const SheetPhoto& photo, const SheetPhotoOptions& o, bool down) {
    const PlanePoint centre = PixelOf(o, PageX(kDiscX), PageY(kDiscY));
    const int cx = static_cast<int>(std::lround(centre.x));
    const int cy = static_cast<int>(std::lround(centre.y));
    std::vector<double> levels;
    for (int k = 0; k < 140; ++k)
        levels.push_back(down ? photo.At(cx, cy + k)[1] : photo.At(cx + k, cy)[1]);
    const double low = levels.front(), high = levels.back();
    const auto crossing = [&](double share) {
        const double level = low + share * (high - low);
        for (std::size_t k = 1; k < levels.size(); ++k)
            if (levels[k] >= level)
                return static_cast<double>(k) - (levels[k] - level) / (levels[k] - levels[k - 1]);
        return static_cast<double>(levels.size());
    };
    return crossing(0.75) - crossing(0.25);
}

TEST(SheetPhotoConditions, BlurSpreadsEdgesAsAGaussianOfItsWidthBothWays) {
    SheetPhotoOptions o = FromAbove();
    o.blurPx = 2;
    const SheetPhoto photo = RenderSheetPhoto(o);
    for (const bool down : {false, true}) {
        SCOPED_TRACE(down ? "down" : "across");
        // A Gaussian's quartiles lie 1.35 standard deviations apart.
        EXPECT_NEAR(EdgeRise(photo, o, down), 1.35 * 2, 0.3);
        EXPECT_LT(EdgeRise(Plain(), o, down), 1);
    }
}

TEST(SheetPhotoConditions, SensorNoiseHasItsStandardDeviation) {
    SheetPhotoOptions o = FromAbove();
    o.noiseLevels = 6;
    const SheetPhoto photo = RenderSheetPhoto(o);
    const PlanePoint clear = PixelOf(o, 150, 60);
    double sum = 0, squares = 0;
    int n = 0;
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 40; ++x)
            for (std::size_t c = 0; c < 2; ++c) {
                const int px = static_cast<int>(clear.x) + x, py = static_cast<int>(clear.y) + y;
                const double d = photo.At(px, py)[c] - Plain().At(px, py)[c];
                sum += d, squares += d * d, ++n;
            }
    const double mean = sum / n;
    EXPECT_NEAR(mean, 0, 0.3);
    EXPECT_NEAR(std::sqrt(squares / n - mean * mean), 6, 0.3);
}

TEST(SheetPhotoConditions, SmallPartsCoverTheirTrueAreaAndCentre) {
    // About 5 pixels a millimetre, the parts' size.
    SheetPhotoOptions o = FromAbove();
    o.width = 1200;
    o.height = 1600;
    o.fill = 0.95;
    o.parts = SheetParts::Small;
    o.edgeSamples = 16;
    const SheetPhoto photo = RenderSheetPhoto(o);
    // Parts of the paper's own white vanish into it: the empty sheet, lit as the other.
    SheetPhotoOptions empty = o;
    empty.partColour = {kPaperLevel, kPaperLevel, kPaperLevel};
    const SheetPhoto sheet = RenderSheetPhoto(empty);
    const PlanePoint origin = PixelOf(o, 0, 0), across = PixelOf(o, 100, 0);
    const double pxPerMm = std::hypot(across.x - origin.x, across.y - origin.y) / 100;
    ASSERT_GT(pxPerMm, 5);
    const std::vector<LaidPart> parts = LaidParts(o);
    ASSERT_EQ(parts.size(), kSmallParts.size());
    for (const LaidPart& part : parts) {
        SCOPED_TRACE(::testing::Message() << part.xMm << ", " << part.yMm);
        const PlanePoint c = PixelOf(o, PageX(part.xMm), PageY(part.yMm));
        const double within = (part.radiusMm + 1.5) * pxPerMm;
        const int reach = static_cast<int>(within) + 1;
        const int cx = static_cast<int>(std::lround(c.x)), cy = static_cast<int>(std::lround(c.y));
        // The levels the part takes from the paper where it covers whole pixels, away from its
        // edges: the photos' fixed pattern of noise is the same in both and drops out.
        const auto each = [&](const auto& visit) {
            for (int y = cy - reach; y <= cy + reach; ++y)
                for (int x = cx - reach; x <= cx + reach; ++x) {
                    const double r = std::hypot(x - c.x, y - c.y);
                    if (r < within) visit(x, y, r / pxPerMm, sheet.At(x, y)[1] - photo.At(x, y)[1]);
                }
        };
        double whole = 0;
        int inside = 0;
        each([&](int, int, double r, double taken) {
            if (r > part.holeRadiusMm + 0.6 && r < part.radiusMm - 0.6) whole += taken, ++inside;
        });
        whole /= inside;
        double area = 0, sumX = 0, sumY = 0, sumR2 = 0;
        each([&](int x, int y, double, double taken) {
            const double cover = taken / whole, dx = x - c.x, dy = y - c.y;
            area += cover, sumX += cover * dx, sumY += cover * dy;
            // A pixel's own square adds a sixth of its area to the polar moment.
            sumR2 += cover * (dx * dx + dy * dy + 1.0 / 6);
        });
        const double px2 = pxPerMm * pxPerMm;
        EXPECT_NEAR(area / px2 / part.AreaMm2(), 1, 0.002);
        // The picture's own light, falling across it, shifts the centre by a hundredth of a mm.
        const double shiftX = sumX / area, shiftY = sumY / area;
        EXPECT_NEAR(std::hypot(shiftX, shiftY) / pxPerMm, 0, 0.03);
        const double polar = sumR2 - area * (shiftX * shiftX + shiftY * shiftY);
        EXPECT_NEAR(polar / (px2 * px2) / part.PolarMm4(), 1, 0.004);
    }
}

}  // namespace
}  // namespace wirolit::samples
