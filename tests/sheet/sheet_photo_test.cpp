// Photographs of the printed sheet with bodies of known geometry on it, rendered by a pin-hole
// camera from the rasterised PDF, and measured back through the markers, the fit and the plane
// sums; beside them the same bodies measured with one pixel size taken from one marker.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <numbers>
#include <random>
#include <thread>

#include "detection/segmentation.h"
#include "imaging/picture_loading.h"
#include "platform/progress.h"
#include "sheet/gray_picture.h"
#include "sheet/lens_fit.h"
#include "sheet/markers.h"
#include "sheet/plane_sums.h"
#include "sheet/working_area.h"
#include "sheet_photo.h"
#include "sheet_raster.h"
#include "support/triangle_moments.h"

using namespace wirolit;
using namespace wirolit::testing;

namespace {

constexpr double kPi = std::numbers::pi;
// This is 15.7 pixels per mm. The photos show the page more coarsely: 0.9 x 4000 pixels over A4's
// 297 mm is 12.1 per mm at no slant.
constexpr int kTextureDpi = 400;
constexpr double kPaperGrey = 235;
constexpr double kInkGrey = 20;
constexpr double kBodyGrey = 50;
constexpr double kTableGrey = 100;

// A body lying on the sheet, in page millimetres.
struct Body {
    const char* name;
    // Several rendering threads call this at once, so it must not change any state.
    std::function<bool(double, double)> inside;
    AreaMoments truth;  // sheet metres
    // False for the disc and the ring: their two principal moments are equal, so there is no axis
    // direction to compare.
    bool hasAxis;
    // Used only to look up the lighting around the body, so it need not lie on the body itself;
    // the L plate's and the ring's do not.
    PlanePoint centreMm;
};

// The area integrals of a polygon given in page mm, in sheet metres.
AreaMoments PolygonTruth(const std::vector<PlanePoint>& mm, const SheetLayout& layout) {
    AreaMoments m;
    std::vector<PlanePoint> p;
    for (const PlanePoint& q : mm) p.push_back(layout.SheetFromPage(q.x, q.y));
    // A fan from the first corner, right only for convex outlines: four corners give the triangles
    // 0-1-2 and 0-2-3.
    for (std::size_t i = 1; i + 1 < p.size(); ++i) AddTriangle(m, p[0], p[i], p[i + 1]);
    return m;
}

Body Annulus(const char* name, PlanePoint c, double outer, double inner,
             const SheetLayout& layout) {
    const PlanePoint s = layout.SheetFromPage(c.x, c.y);
    // Radii arrive in millimetres, so their squares are divided by 1e6 to give square metres. An
    // inner radius of 0 makes a full disc.
    const double r2 = outer * outer / 1e6, q2 = inner * inner / 1e6;
    AreaMoments m;
    m.area = kPi * (r2 - q2);
    m.sumX = m.area * s.x;
    m.sumY = m.area * s.y;
    // The second moment about the ring's own centre, pi (R^4 - r^4) / 4, is the same for both
    // axes. The parallel-axis term area x s^2 then moves it to the sheet's origin. The mixed
    // moment has only that second term, because a ring is symmetric about its centre.
    const long double central = kPi * (r2 * r2 - q2 * q2) / 4;
    m.sumXX = central + m.area * s.x * s.x;
    m.sumYY = central + m.area * s.y * s.y;
    m.sumXY = m.area * s.x * s.y;
    return {name,
            [=](double x, double y) {
                const double d = (x - c.x) * (x - c.x) + (y - c.y) * (y - c.y);
                return d <= outer * outer && d >= inner * inner;
            },
            m, false, c};
}

Body TurnedRectangle(PlanePoint c, double length, double width, double degrees,
                     const SheetLayout& layout) {
    const double a = degrees * kPi / 180, ca = std::cos(a), sa = std::sin(a);
    std::vector<PlanePoint> corners;
    // The corners are listed going round the rectangle, as the fan needs. For 55 x 22 mm at 30
    // degrees, the corner (1, 1) starts at (27.5, 11) from the centre and lands at (18.3, 23.3).
    for (const auto& [u, v] : {std::pair{-1, -1}, {1, -1}, {1, 1}, {-1, 1}}) {
        const double lx = u * length / 2, ly = v * width / 2;
        corners.push_back({c.x + lx * ca - ly * sa, c.y + lx * sa + ly * ca});
    }
    return {"rectangle",
            [=](double x, double y) {
                // The point is turned back by the same angle into the rectangle's own frame, where
                // the test is a plain comparison with half the length and half the width. The
                // signs must stay the inverse of the corners' rotation above, or the drawn body
                // and its true moments part.
                const double dx = x - c.x, dy = y - c.y;
                return std::abs(dx * ca + dy * sa) <= length / 2 &&
                       std::abs(-dx * sa + dy * ca) <= width / 2;
            },
            PolygonTruth(corners, layout), true, c};
}

// An L of two legs `leg` thick, `width` across and `height` down, its corner at the top left.
Body LPlate(PlanePoint topLeft, double width, double height, double leg,
            const SheetLayout& layout) {
    const double x0 = topLeft.x, y0 = topLeft.y;
    const std::vector<PlanePoint> outline{{x0, y0},
                                          {x0 + width, y0},
                                          {x0 + width, y0 + leg},
                                          {x0 + leg, y0 + leg},
                                          {x0 + leg, y0 + height},
                                          {x0, y0 + height}};
    // The fan from the first corner covers the L only if it is convex; split into two
    // rectangles instead.
    AreaMoments m = PolygonTruth({outline[0], outline[1], outline[2], {x0, y0 + leg}}, layout);
    // The second rectangle begins below the first, so the corner square is counted once: 56 x 16 +
    // 16 x 32 = 1408 square mm for the plate used here.
    const AreaMoments lower =
        PolygonTruth({{x0, y0 + leg}, outline[3], outline[4], outline[5]}, layout);
    m.area += lower.area;
    m.sumX += lower.sumX;
    m.sumY += lower.sumY;
    m.sumXX += lower.sumXX;
    m.sumYY += lower.sumYY;
    m.sumXY += lower.sumXY;
    return {"L plate",
            [=](double x, double y) {
                // These two rectangles do overlap in the corner square, which does no harm to a
                // yes-or-no test.
                return x >= x0 && y >= y0 &&
                       ((x <= x0 + width && y <= y0 + leg) || (x <= x0 + leg && y <= y0 + height));
            },
            m, true, PlanePoint{x0 + width / 2, y0 + height / 2}};
}

// The four bodies, one in each quarter of the A4 working area.
std::vector<Body> Bodies(const SheetLayout& l) {
    const double midX = l.workLeftMm + l.workWidthMm / 2, midY = l.workTopMm + l.workHeightMm / 2;
    // The order is part of the contract with Quarter, which finds a body's quarter from its index:
    // top left, top right, bottom left, bottom right.
    return {Annulus("disc", {midX - 35, midY - 55}, 28, 0, l),
            Annulus("ring", {midX + 35, midY - 55}, 30, 16, l),
            TurnedRectangle({midX - 35, midY + 55}, 55, 22, 30, l),
            LPlate({midX + 8, midY + 30}, 56, 48, 16, l)};
}

// The quarter of the working area that holds body `i`, in sheet metres.
std::pair<PlanePoint, PlanePoint> Quarter(std::size_t i, const SheetLayout& l) {
    const double inset = l.bodyInsetMm / 1000;
    const double w = l.workWidthMm / 1000, h = l.workHeightMm / 1000;
    // Odd indices take the right half and indices from 2 on the lower half, so index 2 is the
    // bottom left. The inset trims only the outer sides; the inner ones meet at the middle of the
    // working area.
    const double left = i % 2 == 0 ? inset : w / 2, top = i < 2 ? inset : h / 2;
    const double right = i % 2 == 0 ? w / 2 : w - inset, bottom = i < 2 ? h / 2 : h - inset;
    return {{left, top}, {right, bottom}};
}

struct Shot {
    double slantDeg;
    double turnDeg;  // the direction of the slant
    double rollDeg;  // the camera turned about its axis
    double fill;     // the page's share of the picture's width or height, whichever is tighter
    int width;
    int height;
    // From 0 to 3: bottom right, bottom left, top right and top left, as Lighting reads it.
    int darkCorner;
};

// Runs rows(begin, end) over [0, height) on a few threads.
void InRows(int height, const std::function<void(int, int)>& rows) {
    // The integer bounds join without gap or overlap, and the last one is the height itself: 3001
    // rows end with a band from 2500 to 3001. There is no locking, so a callback may write only to
    // its own rows. All threads are joined before the return, which keeps the callers' captured
    // references valid and lets the next pass read every row.
    const int threads = 6;
    std::vector<std::thread> pool;
    for (int t = 0; t < threads; ++t)
        pool.emplace_back(rows, height * t / threads, height * (t + 1) / threads);
    for (std::thread& th : pool) th.join();
}

double PaperAt(const Pnm& page, double xMm, double yMm) {
    const double s = kTextureDpi / 25.4;
    // Texture pixel centres lie on whole numbers, half a pixel in from the page's edge.
    const double u = xMm * s - 0.5, v = yMm * s - 0.5;
    // Anything off the page is table. The upper limits also guarantee that x + 1 and y + 1 exist
    // for the interpolation, and the lower ones that the casts below round down.
    if (u < 0 || v < 0 || u >= page.width - 1 || v >= page.height - 1) return kTableGrey;
    const int x = static_cast<int>(u), y = static_cast<int>(v);
    const double fx = u - x, fy = v - y;
    const double t = (1 - fy) * ((1 - fx) * *page.At(x, y) + fx * *page.At(x + 1, y)) +
                     fy * ((1 - fx) * *page.At(x, y + 1) + fx * *page.At(x + 1, y + 1));
    // Texture values from 0 to 255 are stretched between the ink's and the paper's grey, so 0
    // gives 20 and 255 gives 235.
    return kInkGrey + (kPaperGrey - kInkGrey) * t / 255;
}

double Lighting(const Shot& shot, double x, double y) {
    // Both fractions are 0 in the brightest corner and 1 in the opposite one, so the light falls
    // linearly from 1 to 0.7. With darkCorner 0 they grow to the right and down.
    const double fx = shot.darkCorner % 2 == 0 ? x / shot.width : 1 - x / shot.width;
    const double fy = shot.darkCorner < 2 ? y / shot.height : 1 - y / shot.height;
    return 1 - 0.3 * (fx + fy) / 2;
}

// A lens's radial distortion of coordinates normalised by `focal` about the picture's centre:
// the point a pin-hole shows at p shows at c + (p - c)(1 + k1 r^2).
struct Lens {
    // The defaults describe a pin-hole: with k1 at 0 the iteration in Photograph is skipped, and a
    // focal of 1 keeps the division defined.
    double k1 = 0;
    double focal = 1;
};

// The photograph: area sampled (8 x 8 where a body's edge crosses the pixel, 2 x 2 over the
// print), blurred by a Gaussian of 1 px, lit unevenly, with noise of 3 grey levels, saved as a
// JPEG of quality 85 and read back; through `lens`, each sample's pin-hole point found by
// iterating p = c + (seen - c) / (1 + k1 r(p)^2).
Bitmap Photograph(const Shot& shot, const Homography& pageToPicture,
                  const std::vector<Body>& bodies, const ScratchFolder& folder,
                  const Lens& lens = {}) {
    const Pnm& page = RasterisedSheet(Paper::A4, kTextureDpi);
    // Rendering runs backwards, from each picture point to the page, so every pixel gets a value
    // whatever the slant.
    const Homography pinHoleToPage = pageToPicture.Inverse();
    const int w = shot.width, h = shot.height;
    // With pixel centres on whole numbers, 4000 columns run from 0 to 3999 and their middle is
    // 1999.5.
    const double cx = (w - 1) / 2.0, cy = (h - 1) / 2.0;
    const auto toPage = [&](PlanePoint seen) {
        PlanePoint p = seen;
        // Without distortion the loop does not run and the seen point is used as it is. Otherwise
        // it stops once a step moves the point by less than 1e-9 pixels, or after 30 rounds.
        for (int i = 0; i < 30 && lens.k1 != 0; ++i) {
            const double r2 =
                ((p.x - cx) * (p.x - cx) + (p.y - cy) * (p.y - cy)) / (lens.focal * lens.focal);
            const PlanePoint next{cx + (seen.x - cx) / (1 + lens.k1 * r2),
                                  cy + (seen.y - cy) / (1 + lens.k1 * r2)};
            const bool settled = std::abs(next.x - p.x) + std::abs(next.y - p.y) < 1e-9;
            p = next;
            if (settled) break;
        }
        return pinHoleToPage.Map(p);
    };
    const auto bodyAt = [&](double x, double y) {
        const PlanePoint p = toPage({x, y});
        for (const Body& b : bodies)
            if (b.inside(p.x, p.y)) return true;
        return false;
    };
    // One entry for each pixel corner, hence one row and one column more than the picture;
    // neighbouring pixels share them instead of testing again. The elements are char because
    // vector<bool> packs its bits, and threads writing neighbouring entries could then touch the
    // same byte.
    std::vector<char> corner(static_cast<std::size_t>(w + 1) * (h + 1));
    InRows(h + 1, [&](int begin, int end) {
        for (int y = begin; y < end; ++y)
            for (int x = 0; x <= w; ++x)
                corner[static_cast<std::size_t>(y) * (w + 1) + x] = bodyAt(x - 0.5, y - 0.5);
    });
    std::vector<float> scene(static_cast<std::size_t>(w) * h);
    InRows(h, [&](int begin, int end) {
        for (int y = begin; y < end; ++y) {
            for (int x = 0; x < w; ++x) {
                const std::size_t c = static_cast<std::size_t>(y) * (w + 1) + x;
                // Row length here is w + 1, so the corners below are at c + w + 1 and c + w + 2.
                const int corners =
                    corner[c] + corner[c + 1] + corner[c + w + 1] + corner[c + w + 2];
                double cover = corners / 4.0;
                // Four equal corners are taken as wholly inside or outside. That holds because the
                // bodies are many pixels across; a detail smaller than a pixel could slip between
                // the corners.
                if (corners != 0 && corners != 4) {
                    int inside = 0;
                    for (int j = 0; j < 8; ++j)
                        for (int i = 0; i < 8; ++i)
                            inside += bodyAt(x - 0.5 + (i + 0.5) / 8, y - 0.5 + (j + 0.5) / 8);
                    cover = inside / 64.0;
                }
                double paper = 0;
                // A fully covered pixel has no paper in it, so the sampling is skipped and its
                // weight below is 0.
                if (cover < 1) {
                    for (int j = 0; j < 2; ++j)
                        for (int i = 0; i < 2; ++i) {
                            const PlanePoint p = toPage({x - 0.25 + 0.5 * i, y - 0.25 + 0.5 * j});
                            paper += PaperAt(page, p.x, p.y) / 4;
                        }
                }
                scene[static_cast<std::size_t>(y) * w + x] =
                    static_cast<float>(cover * kBodyGrey + (1 - cover) * paper);
            }
        }
    });
    // The Gaussian blur, across and then down.
    std::array<double, 7> kernel{};
    double total = 0;
    // The weights are cut off at three pixels, where they have dropped to 0.011 of the middle one,
    // and then divided by their sum so that an even area keeps its grey.
    for (int k = -3; k <= 3; ++k) total += kernel[k + 3] = std::exp(-k * k / 2.0);
    for (double& k : kernel) k /= total;
    // The blurred rows go into a second buffer, since blurring in place would feed already changed
    // pixels into their neighbours. The vertical step reads rows that belong to other bands, so
    // this pass has to be finished first.
    std::vector<float> across(scene.size());
    InRows(h, [&](int begin, int end) {
        for (int y = begin; y < end; ++y)
            for (int x = 0; x < w; ++x) {
                double s = 0;
                for (int k = -3; k <= 3; ++k)
                    s += kernel[k + 3] *
                         scene[static_cast<std::size_t>(y) * w + std::clamp(x + k, 0, w - 1)];
                across[static_cast<std::size_t>(y) * w + x] = static_cast<float>(s);
            }
    });
    Pnm photo{w, h, 3, Bytes(static_cast<std::size_t>(w) * h * 3)};
    InRows(h, [&](int begin, int end) {
        // Each band has its own generator, seeded by its first row. The threads then share no
        // state and the noise does not depend on their timing, but another number of threads would
        // give another picture.
        std::mt19937 random(static_cast<unsigned>(begin + 1));
        std::normal_distribution<double> noise(0, 3);
        for (int y = begin; y < end; ++y)
            for (int x = 0; x < w; ++x) {
                double s = 0;
                for (int k = -3; k <= 3; ++k)
                    s += kernel[k + 3] *
                         across[static_cast<std::size_t>(std::clamp(y + k, 0, h - 1)) * w + x];
                // Light scales the scene before the noise is added, so the noise is as strong in
                // the dark corner as in the bright one.
                const double v = s * Lighting(shot, x, y) + noise(random);
                // Clamping comes before the narrowing cast: a value of 260 would otherwise wrap
                // round to 4.
                const auto grey = static_cast<std::uint8_t>(std::clamp(std::lround(v), 0l, 255l));
                std::uint8_t* out = &photo.samples[(static_cast<std::size_t>(y) * w + x) * 3];
                out[0] = out[1] = out[2] = grey;
            }
    });
    return LoadJpegFile(EncodeWithCjpeg(folder, "photo", photo, "-quality 85"));
}

// The mask of body `i` of the photo: the pixels at most the threshold halfway between the body's
// and the paper's grey as lit where the body lies, kept inside the body's quarter of the sheet.
Bitmap BodyMask(const Bitmap& photo, const Shot& shot, const Homography& view, const Body& body,
                std::size_t i, const SheetLayout& layout, const SheetFit& fit) {
    // This is the pin-hole position, also for photos taken through a lens. The light changes so
    // slowly across the picture that the shift does not matter for a threshold.
    const PlanePoint seen = view.Map(body.centreMm);
    const auto threshold = static_cast<std::int32_t>(3 * Lighting(shot, seen.x, seen.y) *
                                                     (kBodyGrey + kPaperGrey) / 2);
    // The threshold is a sum of three channels, hence the factor 3. In full light it is 3 x 142.5
    // = 427 after truncation, and at a light of 0.7 it is 299, between the body's 105 and the
    // paper's 493.
    Bitmap mask = BlankMask(photo.Width(), photo.Height());
    std::int32_t count = 0, first = 0, last = 0;
    NoProgress progress;
    DetectObject(photo, mask, threshold, count, first, last, progress);
    const auto [topLeft, bottomRight] = Quarter(i, layout);
    // Ink and table are darker than the threshold as well, and so are the other bodies, so the raw
    // mask contains them too. Cutting it to the quarter leaves this body alone.
    KeepInside(mask, fit, topLeft, bottomRight);
    return mask;
}

double AngleDifference(double a, double b) {
    // An axis is the same after half a turn, so 179 and 1 degrees differ by 178 at first and by 2
    // in the end.
    double d = std::fmod(std::abs(a - b), 180.0);
    return std::min(d, 180 - d);
}

}  // namespace

TEST(SheetPhoto, MeasuresBodiesOnSlantedPhotosWithinTheTolerances) {
    const SheetLayout& layout = LayoutOf(Paper::A4);
    const std::vector<Body> bodies = Bodies(layout);
    const std::vector<Shot> shots{
        {0, 0, 12, 0.9, 4000, 3000, 0},    {15, 120, 250, 0.75, 4000, 3000, 1},
        {30, 230, 75, 0.8, 4000, 3000, 2}, {40, 320, 160, 0.9, 4000, 3000, 3},
        {40, 50, 300, 0.5, 4000, 3000, 0},
    };
    std::printf("%-6s %-5s %-10s | %8s %8s %9s %9s | %10s %10s | %11s %11s\n", "slant", "fill",
                "body", "area %", "polar %", "centre mm", "angle deg", "1-mk area%", "1-mk polar%",
                "plane area%", "plane polar%");
    for (const Shot& shot : shots) {
        SCOPED_TRACE(::testing::Message() << shot.slantDeg << " deg, fill " << shot.fill);
        ScratchFolder folder;
        const samples::CameraPose pose{shot.slantDeg, shot.turnDeg, shot.rollDeg,
                                       shot.fill,     shot.width,   shot.height};
        const Homography view = samples::CameraView(pose, layout);
        const Bitmap photo = Photograph(shot, view, bodies, folder);
        const std::vector<DetectedMarker> own =
            SheetMarkersOrError(DetectMarkers(photo, layout.markers.size()), Paper::A4);
        EXPECT_EQ(own.size(), layout.markers.size());
        // As the program fits it: with the lens, which a pin-hole's photo shows straight.
        const SheetFit fit =
            FitSheetWithLens(own, layout, GrayOf(photo), samples::CameraFocalPx(pose, layout));
        EXPECT_LT(fit.rmsPx, 1.0);
        EXPECT_LT(std::abs(fit.lens.k1), 0.005);
        // Beside it, the plane alone (--lens none).
        const SheetFit plane = FitSheet(own, layout, photo.Width(), photo.Height());
        for (std::size_t i = 0; i < bodies.size(); ++i) {
            const Body& body = bodies[i];
            SCOPED_TRACE(body.name);
            const Bitmap mask = BodyMask(photo, shot, view, body, i, layout, fit);

            const MassProperties measured = MeasureOnSheet(mask, fit, 1.0);
            const MassProperties truth = ComputeMassProperties(body.truth, 1.0);
            // The errors keep their sign for the printed table, which shows whether a body came
            // out too large or too small; only the checks take the absolute value.
            const double areaError = (measured.areaM2 - truth.areaM2) / truth.areaM2;
            const double polarError =
                (measured.inertiaPolar - truth.inertiaPolar) / truth.inertiaPolar;
            const double centreError =
                1000 * std::hypot(measured.centroidM[0] - truth.centroidM[0],
                                  measured.centroidM[1] - truth.centroidM[1]);
            EXPECT_LT(std::abs(areaError), 0.003);
            EXPECT_LT(std::abs(polarError), 0.005);
            EXPECT_LT(centreError, 0.5);
            double angleError = 0;
            if (body.hasAxis) {
                angleError =
                    AngleDifference(measured.principal[0].angleDeg, truth.principal[0].angleDeg);
                EXPECT_LT(angleError, 0.5);
            }

            // The common method: one pixel size from the marker nearest the body.
            const DetectedMarker* nearest = &own.front();
            double nearestDistance = INFINITY;
            for (const DetectedMarker& d : own) {
                // Distance is taken from each marker's first corner, which is near enough to
                // choose one.
                const double dist = std::hypot(d.corners[0].x - measured.centroidPx[0],
                                               d.corners[0].y - measured.centroidPx[1]);
                if (dist < nearestDistance) nearestDistance = dist, nearest = &d;
            }
            // The mean length of the marker's four sides in pixels, since a slant makes them
            // unequal.
            double side = 0;
            for (std::size_t k = 0; k < 4; ++k) {
                const PlanePoint a = nearest->corners[k], b = nearest->corners[(k + 1) % 4];
                side += std::hypot(b.x - a.x, b.y - a.y) / 4;
            }
            // Metres per pixel. The first marker's printed side stands for whichever marker is
            // nearest, so the layout's markers must share one size. A 20 mm side seen as 160
            // pixels would give 1.25e-4 m.
            const double pixelSize = layout.markers.front().sideMm / 1000 / side;
            const MassProperties common = ComputeMassProperties(SumMask(mask), pixelSize, 1.0);
            // All three methods measure the same mask, so the printed differences come from the
            // conversion to metres and not from segmentation. This result and the single-marker
            // one are only printed, not checked.
            const MassProperties alone = MeasureOnSheet(mask, plane, 1.0);
            std::printf(
                "%-6.0f %-5.0f %-10s | %8.3f %8.3f %9.3f %9.3f | %10.2f %10.2f | %11.3f %11.3f\n",
                shot.slantDeg, 100 * shot.fill, body.name, 100 * areaError, 100 * polarError,
                centreError, angleError, 100 * (common.areaM2 - truth.areaM2) / truth.areaM2,
                100 * (common.inertiaPolar - truth.inertiaPolar) / truth.inertiaPolar,
                100 * (alone.areaM2 - truth.areaM2) / truth.areaM2,
                100 * (alone.inertiaPolar - truth.inertiaPolar) / truth.inertiaPolar);
        }
    }
}

TEST(SheetPhoto, MeasuresBodiesThroughABarrelOrPincushionLensWithinTheTolerances) {
    // k1 of -0.08 and 0.08 at slants of 0, 20 and 35 degrees, the lens fitted from the print's
    // own corners and outline: every body within 0.5 % of its area, 1 % of its polar moment and
    // 0.5 mm, as through a straight lens; k1 as drawn.
    const SheetLayout& layout = LayoutOf(Paper::A4);
    const std::vector<Body> bodies = Bodies(layout);
    const struct {
        Shot shot;
        double k1;
    } cases[] = {
        {{0, 0, 12, 0.85, 4000, 3000, 0}, -0.08},
        {{20, 120, 250, 0.7, 4000, 3000, 1}, 0.08},
        {{35, 230, 75, 0.75, 4000, 3000, 2}, -0.08},
        {{35, 320, 160, 0.65, 4000, 3000, 3}, 0.08},
    };
    std::printf("%-6s %-6s %-10s | %8s %8s %9s\n", "slant", "k1", "body", "area %", "polar %",
                "centre mm");
    for (const auto& [shot, k1] : cases) {
        SCOPED_TRACE(::testing::Message() << shot.slantDeg << " deg, k1 " << k1);
        ScratchFolder folder;
        const samples::CameraPose pose{shot.slantDeg, shot.turnDeg, shot.rollDeg,
                                       shot.fill,     shot.width,   shot.height};
        const Homography view = samples::CameraView(pose, layout);
        const double focal = samples::CameraFocalPx(pose, layout);
        // The focal length used for drawing is handed to the fit below as well. Since k1 is
        // defined on coordinates divided by it, the fitted k1 can be compared directly with the
        // drawn one.
        const Bitmap photo = Photograph(shot, view, bodies, folder, {k1, focal});
        const std::vector<DetectedMarker> own =
            SheetMarkersOrError(DetectMarkers(photo, layout.markers.size()), Paper::A4);
        const SheetFit fit = FitSheetWithLens(own, layout, GrayOf(photo), focal);
        EXPECT_LT(fit.rmsPx, 0.5);
        // The plane alone must fit at least twice as badly. This proves that the distortion is
        // really visible in the photo, so the checks below cannot pass on a picture that is in
        // effect straight.
        EXPECT_GT(fit.rmsPxPlaneAlone, 2 * fit.rmsPx);
        EXPECT_NEAR(fit.lens.k1, k1, 0.01);
        for (std::size_t i = 0; i < bodies.size(); ++i) {
            const Body& body = bodies[i];
            SCOPED_TRACE(body.name);
            const Bitmap mask = BodyMask(photo, shot, view, body, i, layout, fit);
            const MassProperties measured = MeasureOnSheet(mask, fit, 1.0);
            const MassProperties truth = ComputeMassProperties(body.truth, 1.0);
            std::printf("%-6.0f %-6.2f %-10s | %8.3f %8.3f %9.3f\n", shot.slantDeg, k1, body.name,
                        100 * (measured.areaM2 / truth.areaM2 - 1),
                        100 * (measured.inertiaPolar / truth.inertiaPolar - 1),
                        1000 * std::hypot(measured.centroidM[0] - truth.centroidM[0],
                                          measured.centroidM[1] - truth.centroidM[1]));
            // Ratios to the true values, so 0.005 is half a percent in either direction. The
            // bounds on area and polar moment are wider than in the test without distortion, while
            // those on centroid and axis are the same.
            EXPECT_NEAR(measured.areaM2 / truth.areaM2, 1, 0.005);
            EXPECT_NEAR(measured.inertiaPolar / truth.inertiaPolar, 1, 0.01);
            EXPECT_LT(1000 * std::hypot(measured.centroidM[0] - truth.centroidM[0],
                                        measured.centroidM[1] - truth.centroidM[1]),
                      0.5);
            if (body.hasAxis) {
                EXPECT_LT(
                    AngleDifference(measured.principal[0].angleDeg, truth.principal[0].angleDeg),
                    0.5);
            }
        }
    }
}
