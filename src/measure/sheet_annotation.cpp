#include "measure/sheet_annotation.h"

#include <algorithm>
#include <cmath>
#include <optional>

#include "detection/body_walk.h"
#include "measure/annotation.h"
#include "measure/scene_painting.h"
#include "platform/cores.h"
#include "platform/helper_bands.h"

namespace wirolit {

namespace {

// What the photo keeps of its contrast in the view: the gray g is shown as 255 - kFade (255 - g).
constexpr double kFade = 0.5;
constexpr ViewColour kUnseen = MakeViewColour(80, 80, 80);
// Body pixels of no body drawn (left out by the choice of bodies).
constexpr ViewColour kOtherBody = MakeViewColour(170, 170, 170);
// The view takes some 0.2 s to resample on one core; four share it.
constexpr int kMaxBands = 4;

// The view's scale and extent: the working area and the margin around it, the long side
// kAnnotationLongSide pixels.
struct Frame {
    double marginM = kTopViewMarginM;
    double pixelsPerM = 0;
    int width = 0;
    int height = 0;

    explicit Frame(const SheetLayout& layout) {
        const double spanX = layout.workWidthMm / 1000 + 2 * marginM;
        const double spanY = layout.workHeightMm / 1000 + 2 * marginM;
        pixelsPerM = kAnnotationLongSide / std::max(spanX, spanY);
        width = std::max(1, static_cast<int>(std::lround(spanX * pixelsPerM)));
        height = std::max(1, static_cast<int>(std::lround(spanY * pixelsPerM)));
    }
    // The sheet point (metres) in the view's coordinates.
    std::array<double, 2> Place(std::array<double, 2> m) const {
        return {(m[0] + marginM) * pixelsPerM, (m[1] + marginM) * pixelsPerM};
    }
    // The sheet point under the centre of view pixel (i, j).
    PlanePoint Sheet(int i, int j) const {
        return {(i + 0.5) / pixelsPerM - marginM, (j + 0.5) / pixelsPerM - marginM};
    }
};

// The numbered bodies' runs in each row of the stored mask, ordered by their first column, for
// finding which body a pixel belongs to: bodies[k - 1] as k.
class NumberedRuns {
  public:
    NumberedRuns(const Bitmap& mask, Connectivity connectivity,
                 const std::vector<SheetAnnotatedBody>& bodies)
        : rows_(static_cast<std::size_t>(mask.Height())) {
        BodyWalk walk(mask, connectivity);
        for (std::size_t k = 0; k < bodies.size(); ++k) {
            for (const std::array<std::int32_t, 2>& seed : bodies[k].seeds) {
                for (const auto& [row, begin, end] : walk.Runs(seed)) {
                    rows_[static_cast<std::size_t>(row)].push_back(
                        {begin, end, static_cast<std::int32_t>(k + 1)});
                }
            }
        }
        for (auto& runs : rows_) std::sort(runs.begin(), runs.end());
    }

    // The body that holds pixel (x, y), or 0.
    std::int32_t At(std::int32_t x, std::int32_t y) const {
        const auto& runs = rows_[static_cast<std::size_t>(y)];
        const auto after =
            std::upper_bound(runs.begin(), runs.end(), x,
                             [](std::int32_t c, const auto& run) { return c < run[0]; });
        if (after == runs.begin()) return 0;
        const auto& run = *(after - 1);
        return x < run[1] ? run[2] : 0;
    }

  private:
    std::vector<std::vector<std::array<std::int32_t, 3>>> rows_;
};

ViewColour Tinted(ViewColour colour, double shade) {
    return MakeViewColour(static_cast<int>(ViewRed(colour) * shade),
                          static_cast<int>(ViewGreen(colour) * shade),
                          static_cast<int>(ViewBlue(colour) * shade));
}

// The gray at the picture point (x, y), pixel centres on whole numbers, which must lie inside the
// picture's pixels.
double Bilinear(const GrayPicture& gray, double x, double y) {
    const std::int32_t x0 = std::clamp(static_cast<std::int32_t>(std::floor(x)), 0, gray.width - 1);
    const std::int32_t y0 =
        std::clamp(static_cast<std::int32_t>(std::floor(y)), 0, gray.height - 1);
    const std::int32_t x1 = std::min(x0 + 1, gray.width - 1);
    const std::int32_t y1 = std::min(y0 + 1, gray.height - 1);
    const double fx = std::clamp(x - x0, 0.0, 1.0);
    const double fy = std::clamp(y - y0, 0.0, 1.0);
    const std::uint8_t* top = gray.Row(y0);
    const std::uint8_t* bottom = gray.Row(y1);
    return (1 - fy) * ((1 - fx) * top[x0] + fx * top[x1]) +
           fy * ((1 - fx) * bottom[x0] + fx * bottom[x1]);
}

// Where the photo shows the points of the sheet's plane.
class Sight {
  public:
    Sight(const SheetFit& fit, const SheetLayout& layout, const GrayPicture& gray,
          const Bitmap& mask)
        : fit_(fit), gray_(gray), mask_(mask), reach_(fit.lens.Reach()) {
        const std::array<PlanePoint, 4> area = layout.WorkingArea();
        side_ = fit_.sheetToPicture.Denominator({area[2].x / 2, area[2].y / 2});
    }

    // The photo point that shows sheet point `s`, or none: beyond the horizon (on the other side
    // of it than the working area), beyond the lens's reach or outside the photo's pixels.
    std::optional<PlanePoint> Seen(PlanePoint s) const {
        if (!(fit_.sheetToPicture.Denominator(s) * side_ > 0)) return std::nullopt;
        const PlanePoint pinHole = fit_.sheetToPicture.Map(s);
        if (!fit_.lens.Straight() &&
            !(std::hypot(pinHole.x - fit_.lens.cx, pinHole.y - fit_.lens.cy) < reach_))
            return std::nullopt;
        const PlanePoint p = fit_.lens.Distort(pinHole);
        if (!(p.x >= -0.5 && p.y >= -0.5 && p.x <= gray_.width - 0.5 && p.y <= gray_.height - 0.5))
            return std::nullopt;
        return p;
    }

    // The mask pixel that holds photo point `p`, one that Seen gave.
    std::array<std::int32_t, 2> MaskPixel(PlanePoint p) const {
        return {std::min(static_cast<std::int32_t>(std::floor(p.x + 0.5)), mask_.Width() - 1),
                std::min(static_cast<std::int32_t>(std::floor(p.y + 0.5)), mask_.Height() - 1)};
    }

  private:
    const SheetFit& fit_;
    const GrayPicture& gray_;
    const Bitmap& mask_;
    double reach_ = 0;
    double side_ = 0;
};

// The view's pixels, the photo resampled through the fit with body pixels tinted, and which
// body each shows.
void Resample(const Frame& frame, const Sight& sight, const GrayPicture& gray, const Bitmap& mask,
              Connectivity connectivity, const std::vector<SheetAnnotatedBody>& bodies,
              ViewScene& scene) {
    // Every body pixel is the one body's, unless the bodies are numbered.
    const NumberedRuns runs(mask, connectivity, bodies);
    const bool one = !bodies.empty() && bodies.front().number == 0;
    const ViewColour unnumbered = one ? BodyColour(1) : kOtherBody;
    const auto ViewPixel = [&](PlanePoint s, std::int32_t& hit) {
        hit = 0;
        const std::optional<PlanePoint> p = sight.Seen(s);
        if (!p) return kUnseen;
        const double shade = (255 - kFade * (255 - Bilinear(gray, p->x, p->y))) / 255;
        const auto [c, r] = sight.MaskPixel(*p);
        ViewColour colour = MakeViewColour(255, 255, 255);
        if (mask.Pixel(c, r) == 0) {
            const std::int32_t k = one ? 0 : runs.At(c, r);
            colour =
                k > 0 ? BodyColour(bodies[static_cast<std::size_t>(k - 1)].number) : unnumbered;
            hit = one ? 1 : k > 0 ? k : kUndrawnBody;
        }
        return Tinted(colour, shade);
    };

    const auto size =
        static_cast<std::size_t>(frame.width) * static_cast<std::size_t>(frame.height);
    scene.pixels.resize(size);
    scene.hit.resize(size);
    const auto rows = [&](int first, int last) {
        for (int j = first; j < last; ++j) {
            const std::size_t line =
                static_cast<std::size_t>(j) * static_cast<std::size_t>(frame.width);
            for (int i = 0; i < frame.width; ++i)
                scene.pixels[line + i] = ViewPixel(frame.Sheet(i, j), scene.hit[line + i]);
        }
    };
    // In a band of rows for each of up to four cores.
    const int bands = std::clamp(UsableCores(), 1, std::min(kMaxBands, frame.height));
    DoRowsInBands(0, frame.height, bands,
                  [&](std::int32_t, std::int32_t first, std::int32_t last) { rows(first, last); });
}

}  // namespace

ViewScene SheetScene(const GrayPicture& gray, const Bitmap& mask, const SheetFit& fit,
                     const SheetLayout& layout, Connectivity connectivity,
                     const std::vector<SheetAnnotatedBody>& bodies) {
    const Frame frame(layout);
    const Sight sight(fit, layout, gray, mask);
    ViewScene scene;
    scene.kind = ViewScene::Kind::Sheet;
    scene.width = frame.width;
    scene.height = frame.height;
    Resample(frame, sight, gray, mask, connectivity, bodies, scene);
    if (!bodies.empty()) {
        scene.legend.axisKind = bodies.front().axis.kind;
        scene.legend.numbered = bodies.front().number > 0;
    }
    scene.legend.pixelsPerM = frame.pixelsPerM;
    for (const PlanePoint& corner : layout.WorkingArea())
        scene.outline.push_back(frame.Place({corner.x, corner.y}));
    scene.toThrough = {1 / frame.pixelsPerM, 0, -frame.marginM, 0, 1 / frame.pixelsPerM,
                       -frame.marginM};

    scene.penWidth = std::max(1.0, std::max(frame.width, frame.height) / 400.0);
    const double mark = MarkSize(scene.penWidth);
    // One body's lines cross the whole view; several bodies' lines cross their own boxes.
    const double wholeReach = 2.0 * (frame.width + frame.height);
    for (const SheetAnnotatedBody& body : bodies) {
        const MassProperties& p = body.properties;
        const double reach =
            body.number == 0
                ? wholeReach
                : 0.6 * std::hypot(body.boxM[2], body.boxM[3]) * frame.pixelsPerM + mark;
        const std::array<double, 2> corner = frame.Place({body.boxM[0], body.boxM[1]});
        scene.bodies.push_back({body.number,
                                body.number == 0 ? BodyColour(1) : BodyColour(body.number),
                                frame.Place(p.centroidM),
                                {p.principal[0].angleDeg, p.principal[1].angleDeg},
                                body.axis.kind,
                                frame.Place(body.axis.throughPx),
                                body.axis.angleDeg,
                                reach,
                                {corner[0], corner[1], body.boxM[2] * frame.pixelsPerM,
                                 body.boxM[3] * frame.pixelsPerM}});
    }
    return scene;
}

Bitmap DrawSheetTopView(const GrayPicture& gray, const Bitmap& mask, const SheetFit& fit,
                        const SheetLayout& layout, Connectivity connectivity,
                        const std::vector<SheetAnnotatedBody>& bodies) {
    return PaintScene(SheetScene(gray, mask, fit, layout, connectivity, bodies));
}

}  // namespace wirolit
