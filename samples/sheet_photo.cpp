#include "sheet_photo.h"

#include <apriltag.h>
#include <tag36h11.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <memory>
#include <numbers>
#include <random>
#include <thread>
#include <vector>

#include "sample_pictures.h"
#include "sheet/homography.h"

namespace wirolit::samples {

namespace {

constexpr double kPi = std::numbers::pi;
constexpr double kInkGrey = 25;
constexpr double kTableGrey = 120;
constexpr int kSamples = 3;  // a pixel's area sampled 3 x 3, unless an edge crosses it

using Matrix3 = std::array<double, 9>;
using Rgb = std::array<double, 3>;

// Row-major product; b acts on a point first, then a.
Matrix3 Multiply(const Matrix3& a, const Matrix3& b) {
    Matrix3 c{};
    for (int r = 0; r < 3; ++r)
        for (int k = 0; k < 3; ++k)
            for (int j = 0; j < 3; ++j) c[3 * r + j] += a[3 * r + k] * b[3 * k + j];
    return c;
}

Matrix3 AboutZ(double degrees) {
    const double a = degrees * kPi / 180;
    return {std::cos(a), -std::sin(a), 0, std::sin(a), std::cos(a), 0, 0, 0, 1};
}

Matrix3 AboutX(double degrees) {
    const double a = degrees * kPi / 180;
    return {1, 0, 0, 0, std::cos(a), -std::sin(a), 0, std::sin(a), std::cos(a)};
}

// The pin-hole camera: its map from the page's plane to the picture, and its centre in page
// millimetres, the page at z = 0 and the camera on the side of negative z.
struct Camera {
    Homography view;
    std::array<double, 3> centre{};
    double focal = 1;
};

Camera PinHole(const CameraPose& o, const SheetLayout& l) {
    const Matrix3 axes =
        Multiply(AboutZ(o.turnDeg), Multiply(AboutX(o.slantDeg), AboutZ(o.rollDeg)));
    const double distance = 500;
    const std::array<double, 3> target{l.pageWidthMm / 2, l.pageHeightMm / 2, 0};
    std::array<double, 3> centre{};
    for (int k = 0; k < 3; ++k) centre[k] = target[k] - distance * axes[3 * k + 2];
    Homography g;
    for (int r = 0; r < 3; ++r) {
        // World to camera is the transpose of the camera's axes.
        const double ax = axes[r], ay = axes[3 + r], az = axes[6 + r];
        g.m[3 * r] = ax;
        g.m[3 * r + 1] = ay;
        g.m[3 * r + 2] = -(ax * centre[0] + ay * centre[1] + az * centre[2]);
    }
    // The camera's axis meets the picture at its centre, where the page's centre is seen; the
    // focal length makes the page reach its share of the picture on the tighter side.
    double reachX = 0, reachY = 0;
    for (const PlanePoint c :
         {PlanePoint{0, 0}, PlanePoint{l.pageWidthMm, 0}, PlanePoint{l.pageWidthMm, l.pageHeightMm},
          PlanePoint{0, l.pageHeightMm}}) {
        const PlanePoint p = g.Map(c);
        reachX = std::max(reachX, std::abs(p.x));
        reachY = std::max(reachY, std::abs(p.y));
    }
    const double f = o.fill * std::min(o.width / (2 * reachX), o.height / (2 * reachY));
    const double cx = (o.width - 1) / 2.0;
    const double cy = (o.height - 1) / 2.0;
    g.m = Multiply({f, 0, cx, 0, f, cy, 0, 0, 1}, g.m);
    return {g, centre, f};
}

// Where the pin-hole shows the point that the lens shows at (x, y): the fixed point of
// p = c + (seen - c) / (1 + k1 r(p)^2 + k2 r(p)^4), found by iterating that map.
PlanePoint WithoutLens(const SheetPhotoOptions& o, double focal, double x, double y) {
    if (o.lensK1 == 0 && o.lensK2 == 0) return {x, y};
    const double cx = (o.width - 1) / 2.0, cy = (o.height - 1) / 2.0;
    const double dx = (x - cx) / focal, dy = (y - cy) / focal;
    double ux = dx, uy = dy;
    for (int i = 0; i < 16; ++i) {
        const double r2 = ux * ux + uy * uy;
        const double factor = 1 + o.lensK1 * r2 + o.lensK2 * r2 * r2;
        ux = dx / factor;
        uy = dy / factor;
    }
    return {cx + ux * focal, cy + uy * focal};
}

}  // namespace

Homography CameraView(const CameraPose& pose, const SheetLayout& layout) {
    return PinHole(pose, layout).view;
}

double CameraFocalPx(const CameraPose& pose, const SheetLayout& layout) {
    return PinHole(pose, layout).focal;
}

CameraPose PoseOf(const SheetPhotoOptions& o) {
    return {o.slantDeg, o.turnDeg, o.rollDeg, o.fill, o.width, o.height};
}

double LaidPart::AreaMm2() const {
    if (plate) return lengthMm * widthMm;
    return kPi * (radiusMm * radiusMm - holeRadiusMm * holeRadiusMm);
}

double LaidPart::PolarMm4() const {
    if (plate) return lengthMm * widthMm * (lengthMm * lengthMm + widthMm * widthMm) / 12;
    return kPi * (std::pow(radiusMm, 4) - std::pow(holeRadiusMm, 4)) / 2;
}

std::vector<LaidPart> LaidParts(const SheetPhotoOptions& o) {
    std::vector<LaidPart> parts;
    if (o.parts == SheetParts::Small) {
        for (const auto& [x, y, diameter, hole] : kSmallParts)
            parts.push_back(
                {.xMm = x, .yMm = y, .radiusMm = diameter / 2, .holeRadiusMm = hole / 2});
        return parts;
    }
    parts.push_back({.xMm = o.bodyOnOutline ? kDiscOnOutlineX : kDiscX,
                     .yMm = kDiscY,
                     .radiusMm = kDiscRadius});
    parts.push_back({.plate = true,
                     .xMm = kPlateX,
                     .yMm = kPlateY,
                     .lengthMm = kPlateLength,
                     .widthMm = kPlateWidth,
                     .turnDeg = kPlateTurnDeg});
    return parts;
}

namespace {

// The family comes from tag36h11_create and has to go back to the library's matching destroy
// function.
struct FamilyDeleter {
    void operator()(apriltag_family_t* f) const { tag36h11_destroy(f); }
};

// A printed marker: where its black square lies and which of its cells are white.
struct PrintedMarker {
    // Page millimetres; the square includes the black border but not the white margin around it.
    double left = 0;
    double top = 0;
    double cell = 0;
    int cells = 0;
    // Row by row, cells x cells entries.
    std::vector<bool> white;
};

PrintedMarker Print(const apriltag_family_t& family, const SheetMarker& place, int id) {
    PrintedMarker m{place.leftMm,
                    place.topMm,
                    place.sideMm / family.width_at_border,
                    family.width_at_border,
                    {}};
    // All cells start black, so the border, which no code bit addresses, stays black.
    m.white.assign(static_cast<std::size_t>(m.cells * m.cells), false);
    const std::uint64_t code = family.codes[id];
    for (std::uint32_t i = 0; i < family.nbits; ++i) {
        // The code's highest bit belongs to the first position in bit_x and bit_y. A set bit is a
        // white cell; with 8 cells to a side, cell (1, 1) is entry 9.
        if ((code >> (family.nbits - 1 - i)) & 1)
            m.white[family.bit_y[i] * static_cast<std::uint32_t>(m.cells) + family.bit_x[i]] = true;
    }
    return m;
}

// A part as the scene tests it: its outline, for a plate its turn, and the distance from its
// centre that holds all of it.
struct PartShape {
    LaidPart part;
    double cos = 1;
    double sin = 0;
    double reach = 0;

    bool Inside(double sx, double sy) const {
        const double dx = sx - part.xMm, dy = sy - part.yMm;
        const double d2 = dx * dx + dy * dy;
        if (d2 > reach * reach) return false;
        if (part.plate)
            return std::abs(dx * cos + dy * sin) <= part.lengthMm / 2 &&
                   std::abs(-dx * sin + dy * cos) <= part.widthMm / 2;
        return d2 <= part.radiusMm * part.radiusMm && d2 >= part.holeRadiusMm * part.holeRadiusMm;
    }

    // Whether any point of the segment from a to b (sheet mm), `length` long, is the part's.
    bool Crosses(PlanePoint a, PlanePoint b, double length) const {
        const double ax = a.x - part.xMm, ay = a.y - part.yMm;
        const double bx = b.x - part.xMm, by = b.y - part.yMm;
        const double span = length + reach;
        if (ax * ax + ay * ay > span * span) return false;
        if (!part.plate) {
            // The distances from the centre along the segment are every value between its
            // nearest point's and its farther end's.
            const double dx = bx - ax, dy = by - ay, length2 = dx * dx + dy * dy;
            const double t =
                length2 > 0 ? std::clamp(-(ax * dx + ay * dy) / length2, 0.0, 1.0) : 0.0;
            const double nx = ax + t * dx, ny = ay + t * dy;
            const double nearest2 = nx * nx + ny * ny;
            const double farthest2 = std::max(ax * ax + ay * ay, bx * bx + by * by);
            return nearest2 <= part.radiusMm * part.radiusMm &&
                   farthest2 >= part.holeRadiusMm * part.holeRadiusMm;
        }
        // Clipped to the plate's box in its own axes.
        const double au = ax * cos + ay * sin, av = -ax * sin + ay * cos;
        const double du = bx * cos + by * sin - au, dv = -bx * sin + by * cos - av;
        double from = 0, to = 1;
        const auto clip = [&](double p, double q) {
            if (p == 0) return q >= 0;
            const double r = q / p;
            if (p < 0) {
                if (r > to) return false;
                from = std::max(from, r);
            } else {
                if (r < from) return false;
                to = std::min(to, r);
            }
            return true;
        };
        const double halfL = part.lengthMm / 2, halfW = part.widthMm / 2;
        return clip(-du, au + halfL) && clip(du, halfL - au) && clip(-dv, av + halfW) &&
               clip(dv, halfW - av);
    }
};

// What a ray of the camera meets.
enum class Surface { Page, Shadow, Part };

class Scene {
  public:
    Scene(const SheetPhotoOptions& o, const std::array<double, 3>& camera)
        : o_(o), layout_(LayoutOf(o.paper)) {
        std::unique_ptr<apriltag_family_t, FamilyDeleter> family(tag36h11_create());
        const std::vector<SheetMarker>& places = layout_.markers;
        std::size_t count = places.size();
        if (o.print == SheetPrint::NoMarkers) count = 0;
        if (o.print == SheetPrint::OneMarker) count = 1;
        if (o.print == SheetPrint::MarkersOnALine) count = 4;
        for (std::size_t i = 0; i < count; ++i) {
            const int id =
                o.print == SheetPrint::DuplicatedId && i == 1 ? places[0].id : places[i].id;
            markers_.push_back(Print(*family, places[i], id));
        }
        for (const LaidPart& p : LaidParts(o)) {
            const double a = p.turnDeg * kPi / 180;
            const double reach = p.plate ? std::hypot(p.lengthMm, p.widthMm) / 2 : p.radiusMm;
            parts_.push_back({p, std::cos(a), std::sin(a), reach});
        }
        cameraX_ = camera[0] - layout_.workLeftMm;
        cameraY_ = camera[1] - layout_.workTopMm;
        rise_ = o.thicknessMm / std::abs(camera[2]);
        const double lamp = o.lampTurnDeg * kPi / 180;
        const double reach = o.thicknessMm * std::tan(o.lampFromVerticalDeg * kPi / 180);
        lampX_ = reach * std::cos(lamp);
        lampY_ = reach * std::sin(lamp);
    }

    // What the camera's ray that meets the page at page mm (x, y) sees, in levels: the part's
    // colour or the grey of paper, ink or table, times the light there; `surface` says which.
    Rgb At(double x, double y, Surface& surface) const {
        const double sx = x - layout_.workLeftMm, sy = y - layout_.workTopMm;
        surface = Surface::Part;
        if (o_.thicknessMm > 0) {
            // The ray at the height of the parts' tops.
            const PlanePoint foot{sx, sy};
            const PlanePoint top{sx + (cameraX_ - sx) * rise_, sy + (cameraY_ - sy) * rise_};
            if (InPart(top.x, top.y)) return Lit(o_.partColour, Light(x, y));
            if (CrossesPart(foot, top)) return Lit(o_.partColour, Light(x, y) * o_.shadowLight);
            const bool shadow = CrossesPart(foot, {sx + lampX_, sy + lampY_});
            surface = shadow ? Surface::Shadow : Surface::Page;
            return Lit(Grey(x, y), Light(x, y) * (shadow ? o_.shadowLight : 1));
        }
        if (InPart(sx, sy)) return Lit(o_.partColour, Light(x, y));
        surface = Surface::Page;
        return Lit(Grey(x, y), Light(x, y));
    }

  private:
    static Rgb Lit(double grey, double light) { return Lit({grey, grey, grey}, light); }
    static Rgb Lit(const Rgb& colour, double light) {
        return {colour[0] * light, colour[1] * light, colour[2] * light};
    }

    bool InPart(double sx, double sy) const {
        return std::any_of(parts_.begin(), parts_.end(),
                           [&](const PartShape& p) { return p.Inside(sx, sy); });
    }

    bool CrossesPart(PlanePoint a, PlanePoint b) const {
        const double length = std::sqrt((b.x - a.x) * (b.x - a.x) + (b.y - a.y) * (b.y - a.y));
        return std::any_of(parts_.begin(), parts_.end(),
                           [&](const PartShape& p) { return p.Crosses(a, b, length); });
    }

    // The lamp's light at page mm (x, y), 1 at its strongest.
    double Light(double x, double y) const {
        const SheetLayout& l = layout_;
        const double dx = x - l.pageWidthMm / 2, dy = y - l.pageHeightMm / 2;
        double light = 1;
        if (o_.fallOff > 0) {
            const double farthest = 1 - o_.fallOff;
            if (o_.fallOffShape == FallOff::Linear) {
                // The same share lost over each millimetre toward the far side.
                const double a = o_.fallOffTurnDeg * kPi / 180;
                const double c = std::cos(a), s = std::sin(a);
                const double half =
                    (l.pageWidthMm * std::abs(c) + l.pageHeightMm * std::abs(s)) / 2;
                light *= std::pow(farthest, (dx * c + dy * s + half) / (2 * half));
            } else {
                // A lamp straight above the page's centre, the cube of the cosine of its angle
                // from vertical, at the height where the corners get the far side's light.
                const double corner2 =
                    (l.pageWidthMm * l.pageWidthMm + l.pageHeightMm * l.pageHeightMm) / 4;
                const double height2 = corner2 / (std::pow(farthest, -2.0 / 3) - 1);
                light *= std::pow(1 + (dx * dx + dy * dy) / height2, -1.5);
            }
        }
        if (o_.bandDarkening > 0) {
            const double a = o_.bandTurnDeg * kPi / 180;
            const double c = std::cos(a), s = std::sin(a);
            const double across = -dx * s + dy * c;
            const double half =
                o_.bandShare * (l.pageWidthMm * std::abs(s) + l.pageHeightMm * std::abs(c)) / 2;
            const double soft = o_.bandSoftMm * std::numbers::sqrt2;
            const double shade =
                soft > 0 ? (std::erf((across + half) / soft) - std::erf((across - half) / soft)) / 2
                         : (std::abs(across) <= half ? 1.0 : 0.0);
            light *= 1 - o_.bandDarkening * shade;
        }
        return light;
    }

    // The grey of the page or of the table beyond it at page mm (x, y).
    double Grey(double x, double y) const {
        if (x < 0 || y < 0 || x > layout_.pageWidthMm || y > layout_.pageHeightMm)
            return kTableGrey;
        const double px = o_.print == SheetPrint::Mirrored ? layout_.pageWidthMm - x : x;
        return Ink(px, y) ? kInkGrey : kPaperLevel;
    }

    bool Ink(double x, double y) const {
        for (const PrintedMarker& m : markers_) {
            // floor, not a plain cast: a cast would round -0.5 up to cell 0 and widen the marker
            // to the left and top.
            const int cx = static_cast<int>(std::floor((x - m.left) / m.cell));
            const int cy = static_cast<int>(std::floor((y - m.top) / m.cell));
            if (cx >= 0 && cy >= 0 && cx < m.cells && cy < m.cells)
                return !m.white[static_cast<std::size_t>(cy * m.cells + cx)];
        }
        const SheetLayout& l = layout_;
        const double half = l.outlineWidthMm / 2;
        const double left = l.workLeftMm, top = l.workTopMm;
        const double right = left + l.workWidthMm, bottom = top + l.workHeightMm;
        const bool nearX = std::abs(x - left) <= half || std::abs(x - right) <= half;
        const bool nearY = std::abs(y - top) <= half || std::abs(y - bottom) <= half;
        // The line is centred on the working area's edge, and each side runs on by half its width
        // so that the corners are closed.
        if ((nearX && y >= top - half && y <= bottom + half) ||
            (nearY && x >= left - half && x <= right + half))
            return true;
        if (y >= l.scaleBarTopMm && y <= l.scaleBarTopMm + l.scaleBarHeightMm &&
            x >= l.scaleBarLeftMm && x < l.scaleBarLeftMm + l.scaleBarLengthMm)
            return static_cast<int>((x - l.scaleBarLeftMm) / 10) % 2 == 0;
        // Reached by plain paper. Along the scale bar, 10 mm blocks alternate starting with ink:
        // 25 mm in is block 2, black, and 15 mm in is block 1, paper.
        return false;
    }

    SheetPhotoOptions o_;
    const SheetLayout& layout_;
    std::vector<PrintedMarker> markers_;
    std::vector<PartShape> parts_;
    // The camera's foot on the page and the share of the way toward it that a ray moves, seen
    // from above, as it rises from the page to the parts' tops; the way toward the lamp that a
    // ray of its light covers, seen from above, between the parts' tops and the page.
    double cameraX_ = 0;
    double cameraY_ = 0;
    double rise_ = 0;
    double lampX_ = 0;
    double lampY_ = 0;
};

// How much of each colour a point of the page sends to the camera: all of it off a printed page;
// off a screen, only the colour of the stripe the point lies in, brightened so that a pixel's
// mean stays the page's grey.
class Screen {
  public:
    explicit Screen(const SheetPhotoOptions& o) : pitch_(o.screenPitchMm) {
        const double a = o.screenTurnDeg * kPi / 180;
        cos_ = std::cos(a);
        sin_ = std::sin(a);
    }

    std::array<double, 3> Lit(double x, double y) const {
        // A pitch of zero means a printed page, and returning here also keeps the divisions below
        // from dividing by zero.
        if (pitch_ <= 0) return {1, 1, 1};
        const double u = (x * cos_ + y * sin_) / pitch_;
        const double v = (-x * sin_ + y * cos_) / pitch_;
        // Subtracting the floor gives a place from 0 to 1 within the screen pixel for negative
        // coordinates too.
        const double across = u - std::floor(u), down = v - std::floor(v);
        std::array<double, 3> lit{};
        if (down < kLitShare && across < kLitShare) {
            const auto stripe = static_cast<std::size_t>(across / kLitShare * 3);
            // A stripe covers 0.8 / 3 by 0.8 of the screen pixel, about 0.213 of its area, and
            // 4.6875 times that is 1. The min guards against a quotient rounded up to 3.
            lit[std::min<std::size_t>(stripe, 2)] = 3 / (kLitShare * kLitShare);
        }
        return lit;
    }

  private:
    // The share of a screen pixel's side that its stripes light; the rest is the dark gap.
    static constexpr double kLitShare = 0.8;
    double pitch_;
    double cos_ = 1;
    double sin_ = 0;
};

// The sensor's reading of a row of light: the light falling by a fifth toward the picture's
// bottom right, a fixed pattern of noise of about two grey levels and the options' random
// noise, rounded to levels, and the warm light's blue a little weaker.
void Expose(const SheetPhotoOptions& o, int y, const std::vector<Rgb>& row,
            std::array<std::uint8_t, 3>* out) {
    const int w = o.width, h = o.height;
    std::mt19937 random(static_cast<unsigned>(y) * 2654435761u + 1);
    // Drawn from only when there is noise.
    std::normal_distribution<double> sensor(0, o.noiseLevels > 0 ? o.noiseLevels : 1);
    for (int x = 0; x < w; ++x) {
        const double light =
            1 - 0.2 * (static_cast<double>(x) / w + static_cast<double>(y) / h) / 2;
        const int noise =
            static_cast<int>((static_cast<unsigned>(x * 7919 + y * 104729) >> 4) % 5) - 2;
        std::array<std::uint8_t, 3>& pixel = out[x];
        for (std::size_t c = 0; c < 3; ++c) {
            const double grain = o.noiseLevels > 0 ? sensor(random) : 0.0;
            const double v = row[static_cast<std::size_t>(x)][c] * light + noise + grain;
            pixel[c] = static_cast<std::uint8_t>(std::clamp(std::lround(v), 0L, 255L));
        }
        pixel[2] = static_cast<std::uint8_t>(pixel[2] * 0.94);
    }
}

// Runs rows(begin, end) over [0, height) on a few threads.
void InRows(int height, const std::function<void(int, int)>& rows) {
    const int threads = static_cast<int>(std::clamp(std::thread::hardware_concurrency(), 1u, 6u));
    std::vector<std::thread> pool;
    for (int t = 0; t < threads; ++t)
        pool.emplace_back(rows, height * t / threads, height * (t + 1) / threads);
    for (std::thread& t : pool) t.join();
}

// The weights of a Gaussian of `sigma` pixels from its middle out to 3 sigma, summing to 1.
std::vector<double> GaussianWeights(double sigma) {
    const int reach = static_cast<int>(std::ceil(3 * sigma));
    std::vector<double> weights(static_cast<std::size_t>(2 * reach + 1));
    double total = 0;
    for (int k = -reach; k <= reach; ++k)
        total += weights[static_cast<std::size_t>(k + reach)] =
            std::exp(-k * k / (2 * sigma * sigma));
    for (double& weight : weights) weight /= total;
    return weights;
}

}  // namespace

SheetPhoto RenderSheetPhoto(const SheetPhotoOptions& o) {
    const SheetLayout& layout = LayoutOf(o.paper);
    const Camera camera = PinHole(PoseOf(o), layout);
    const Homography toPage = camera.view.Inverse();
    const Scene scene(o, camera.centre);
    const Screen screen(o);
    const int w = o.width, h = o.height;
    const auto uw = static_cast<std::size_t>(w);
    SheetPhoto photo{w, h,
                     std::vector<std::array<std::uint8_t, 3>>(uw * static_cast<std::size_t>(h))};
    // The light reaching each pixel, its area sampled n x n; whether the samples met more than one
    // surface.
    const auto area = [&](int x, int y, int n, Rgb& mean) {
        std::array<double, 3> sum{};
        std::array<bool, 3> met{};
        for (int j = 0; j < n; ++j) {
            for (int i = 0; i < n; ++i) {
                const PlanePoint p = toPage.Map(
                    WithoutLens(o, camera.focal, x - 0.5 + (i + 0.5) / n, y - 0.5 + (j + 0.5) / n));
                Surface surface = Surface::Page;
                const Rgb seen = scene.At(p.x, p.y, surface);
                const std::array<double, 3> lit = screen.Lit(p.x, p.y);
                for (std::size_t c = 0; c < 3; ++c) sum[c] += seen[c] * lit[c];
                met[static_cast<std::size_t>(surface)] = true;
            }
        }
        for (std::size_t c = 0; c < 3; ++c) mean[c] = sum[c] / (n * n);
        return std::count(met.begin(), met.end(), true) > 1;
    };
    const auto sample = [&](int y, std::vector<Rgb>& row) {
        for (int x = 0; x < w; ++x) {
            Rgb& mean = row[static_cast<std::size_t>(x)];
            if (area(x, y, kSamples, mean) && o.edgeSamples > kSamples)
                area(x, y, o.edgeSamples, mean);
        }
    };
    if (o.blurPx <= 0) {
        InRows(h, [&](int begin, int end) {
            std::vector<Rgb> row(uw);
            for (int y = begin; y < end; ++y) {
                sample(y, row);
                Expose(o, y, row, &photo.pixels[static_cast<std::size_t>(y) * uw]);
            }
        });
        return photo;
    }
    // The lens's blur, across each row as it is sampled and then down the columns.
    const std::vector<double> weights = GaussianWeights(o.blurPx);
    const int reach = static_cast<int>(weights.size() / 2);
    std::vector<std::array<float, 3>> across(uw * static_cast<std::size_t>(h));
    InRows(h, [&](int begin, int end) {
        std::vector<Rgb> row(uw);
        for (int y = begin; y < end; ++y) {
            sample(y, row);
            for (int x = 0; x < w; ++x) {
                Rgb sum{};
                for (int k = -reach; k <= reach; ++k) {
                    const Rgb& v = row[static_cast<std::size_t>(std::clamp(x + k, 0, w - 1))];
                    for (std::size_t c = 0; c < 3; ++c)
                        sum[c] += weights[static_cast<std::size_t>(k + reach)] * v[c];
                }
                for (std::size_t c = 0; c < 3; ++c)
                    across[static_cast<std::size_t>(y) * uw + static_cast<std::size_t>(x)][c] =
                        static_cast<float>(sum[c]);
            }
        }
    });
    InRows(h, [&](int begin, int end) {
        std::vector<Rgb> row(uw);
        for (int y = begin; y < end; ++y) {
            for (int x = 0; x < w; ++x) {
                Rgb sum{};
                for (int k = -reach; k <= reach; ++k) {
                    const auto& v =
                        across[static_cast<std::size_t>(std::clamp(y + k, 0, h - 1)) * uw +
                               static_cast<std::size_t>(x)];
                    for (std::size_t c = 0; c < 3; ++c)
                        sum[c] += weights[static_cast<std::size_t>(k + reach)] * v[c];
                }
                row[static_cast<std::size_t>(x)] = sum;
            }
            Expose(o, y, row, &photo.pixels[static_cast<std::size_t>(y) * uw]);
        }
    });
    return photo;
}

bool WriteSheetPhoto(const std::string& path, const SheetPhotoOptions& o) {
    const SheetPhoto photo = RenderSheetPhoto(o);
    return WriteJpeg(
        path, photo.width, photo.height, [&](int x, int y) { return photo.At(x, y); },
        o.jpegQuality);
}

}  // namespace wirolit::samples
