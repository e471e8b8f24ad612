#include "sheet/lens_fit.h"

#include <Eigen/Core>
#include <algorithm>
#include <array>
#include <cmath>
#include <span>
#include <unsupported/Eigen/NonLinearOptimization>

#include "sheet/outline_trace.h"

namespace wirolit {

namespace {

using Vector = Eigen::VectorXd;

// The outline's stroke is searched this far from where the fit of the corners alone puts it,
// every few pixels of its length, and then at every pixel this far from where that fit puts it.
constexpr double kFirstSearchPx = 12;
constexpr int kFirstStridePx = 4;
constexpr double kSecondSearchPx = 3;
// Reweighting: residuals within kInlierScale robust deviations weigh fully, beyond it less
// (Huber's weights), and beyond kOutlierScale nothing.
constexpr double kInlierScale = 2;
constexpr double kOutlierScale = 6;
constexpr double kLeastDeviationPx = 0.1;
// The reweightings of the corners alone, of the outline searched for far and then near.
constexpr std::array<int, 3> kReweightings{3, 1, 1};
// The lens is kept only if it brings the residuals this many times nearer than the plane alone,
// residuals below kLeastGainPx taken as that: nearer than that is the detection's own noise.
constexpr double kKeptLensGain = 1.25;
constexpr double kLeastGainPx = 0.02;

// A corner seen and its printed position.
struct CornerPair {
    PlanePoint sheet;
    PlanePoint seen;
};

// The model's parameters: the sheet-to-picture map's entries, in the picture's pixels about
// `centre` over `unit` from the sheet's metres about its middle over `sheetUnit`, the ninth held
// at 1, then k1 and k2.
struct Frame {
    PlanePoint centre;
    double unit = 1;
    PlanePoint sheetMiddle;
    double sheetUnit = 1;

    Homography Denormalised(const Vector& x) const {
        const std::array<double, 9> n{x[0], x[1], x[2], x[3], x[4], x[5], x[6], x[7], 1};
        // picture = P n S, P = (unit, centre), S = (1 / sheetUnit, -middle / sheetUnit).
        const double s = 1 / sheetUnit;
        const std::array<double, 9> sheet{s, 0, -sheetMiddle.x * s, 0, s, -sheetMiddle.y * s, 0,
                                          0, 1};
        const std::array<double, 9> picture{unit, 0, centre.x, 0, unit, centre.y, 0, 0, 1};
        std::array<double, 9> ns{};
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 3; ++c)
                for (int k = 0; k < 3; ++k) ns[3 * r + c] += n[3 * r + k] * sheet[3 * k + c];
        Homography h;
        h.m = {};
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 3; ++c)
                for (int k = 0; k < 3; ++k) h.m[3 * r + c] += picture[3 * r + k] * ns[3 * k + c];
        return h;
    }

    Vector Normalised(const Homography& h) const {
        // n = P^-1 h S^-1.
        const std::array<double, 9> sheetBack{
            sheetUnit, 0, sheetMiddle.x, 0, sheetUnit, sheetMiddle.y, 0, 0, 1};
        const std::array<double, 9> pictureBack{
            1 / unit, 0, -centre.x / unit, 0, 1 / unit, -centre.y / unit, 0, 0, 1};
        std::array<double, 9> hs{};
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 3; ++c)
                for (int k = 0; k < 3; ++k) hs[3 * r + c] += h.m[3 * r + k] * sheetBack[3 * k + c];
        std::array<double, 9> n{};
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 3; ++c)
                for (int k = 0; k < 3; ++k) n[3 * r + c] += pictureBack[3 * r + k] * hs[3 * k + c];
        Vector x(10);
        for (int k = 0; k < 8; ++k) x[k] = n[static_cast<std::size_t>(k)] / n[8];
        x[8] = 0;
        x[9] = 0;
        return x;
    }
};

// A pin-hole picture point of the model and its derivatives along the plane's eight entries.
struct SeenPoint {
    PlanePoint u;
    std::array<double, 8> dx{};
    std::array<double, 8> dy{};
};

// An outline point through the lens of the model, and its derivatives along k1 and k2.
struct Undistorted {
    PlanePoint u;
    PlanePoint dk1;
    PlanePoint dk2;
};

Undistorted UndistortedOf(const RadialLens& lens, PlanePoint seen) {
    Undistorted out{lens.Undistort(seen), {}, {}};
    const double ex = seen.x - lens.cx, ey = seen.y - lens.cy;
    const double rd = std::hypot(ex, ey) / lens.scale;
    if (rd == 0) return out;
    // u (1 + k1 u^2 + k2 u^4) = rd, so du/dk1 = -u^3 / (1 + 3 k1 u^2 + 5 k2 u^4) and
    // du/dk2 = -u^5 / (...); the point moves along its radius by that.
    const double u = std::hypot(out.u.x - lens.cx, out.u.y - lens.cy) / lens.scale;
    const double u2 = u * u;
    const double slope = 1 + u2 * (3 * lens.k1 + 5 * lens.k2 * u2);
    const double along1 = -u * u2 / slope / rd, along2 = -u * u2 * u2 / slope / rd;
    out.dk1 = {ex * along1, ey * along1};
    out.dk2 = {ex * along2, ey * along2};
    return out;
}

// The residuals of every corner (two each) and outline point (one each), each times the square
// root of its weight, and their Jacobian.
struct Residuals {
    using Scalar = double;
    using InputType = Vector;
    using ValueType = Vector;
    using JacobianType = Eigen::MatrixXd;
    enum { InputsAtCompileTime = Eigen::Dynamic, ValuesAtCompileTime = Eigen::Dynamic };

    const Frame* frame = nullptr;
    RadialLens lensShape;
    std::span<const CornerPair> corners;
    std::span<const OutlinePoint> outline;
    std::array<std::array<PlanePoint, 2>, 4> sides{};  // each side's line on the sheet
    std::vector<double> cornerWeights;
    std::vector<double> outlineWeights;
    // The outline points through the lens of the last k1 and k2 asked for, which the steps
    // along the plane's entries keep.
    mutable std::array<double, 2> undistortedFor{NAN, NAN};
    mutable std::vector<Undistorted> undistorted;

    int inputs() const { return 10; }
    int values() const { return static_cast<int>(2 * corners.size() + outline.size()); }

    RadialLens LensOf(const Vector& x) const {
        RadialLens lens = lensShape;
        lens.k1 = x[8];
        lens.k2 = x[9];
        return lens;
    }

    SeenPoint PinHole(const Vector& x, PlanePoint s) const {
        const double sx = (s.x - frame->sheetMiddle.x) / frame->sheetUnit;
        const double sy = (s.y - frame->sheetMiddle.y) / frame->sheetUnit;
        const double qx = x[0] * sx + x[1] * sy + x[2];
        const double qy = x[3] * sx + x[4] * sy + x[5];
        const double qw = x[6] * sx + x[7] * sy + 1;
        const double vx = qx / qw, vy = qy / qw, k = frame->unit / qw;
        SeenPoint p;
        p.u = {frame->centre.x + frame->unit * vx, frame->centre.y + frame->unit * vy};
        p.dx = {k * sx, k * sy, k, 0, 0, 0, -k * vx * sx, -k * vx * sy};
        p.dy = {0, 0, 0, k * sx, k * sy, k, -k * vy * sx, -k * vy * sy};
        return p;
    }

    const std::vector<Undistorted>& OutlineThrough(const RadialLens& lens) const {
        if (!(undistortedFor[0] == lens.k1 && undistortedFor[1] == lens.k2) ||
            undistorted.size() != outline.size()) {
            undistorted.resize(outline.size());
            for (std::size_t k = 0; k < outline.size(); ++k)
                undistorted[k] = UndistortedOf(lens, outline[k].seen);
            undistortedFor = {lens.k1, lens.k2};
        }
        return undistorted;
    }

    int operator()(const Vector& x, Vector& f) const {
        const RadialLens lens = LensOf(x);
        Eigen::Index i = 0;
        for (std::size_t k = 0; k < corners.size(); ++k) {
            const PlanePoint p = lens.Distort(PinHole(x, corners[k].sheet).u);
            const double w = std::sqrt(cornerWeights[k]);
            f[i++] = w * (p.x - corners[k].seen.x);
            f[i++] = w * (p.y - corners[k].seen.y);
        }
        std::array<std::array<double, 3>, 4> lines{};
        for (std::size_t s = 0; s < 4; ++s) {
            const PlanePoint a = PinHole(x, sides[s][0]).u;
            const PlanePoint b = PinHole(x, sides[s][1]).u;
            const double length = std::hypot(b.x - a.x, b.y - a.y);
            const double nx = -(b.y - a.y) / length, ny = (b.x - a.x) / length;
            lines[s] = {nx, ny, -(nx * a.x + ny * a.y)};
        }
        const std::vector<Undistorted>& through = OutlineThrough(lens);
        for (std::size_t k = 0; k < outline.size(); ++k) {
            const PlanePoint u = through[k].u;
            const auto& l = lines[static_cast<std::size_t>(outline[k].side)];
            f[i++] = std::sqrt(outlineWeights[k]) * (l[0] * u.x + l[1] * u.y + l[2]);
        }
        return 0;
    }

    int df(const Vector& x, Eigen::MatrixXd& jacobian) const {
        const RadialLens lens = LensOf(x);
        const double s2 = lens.scale * lens.scale;
        Eigen::Index i = 0;
        for (std::size_t k = 0; k < corners.size(); ++k) {
            const SeenPoint p = PinHole(x, corners[k].sheet);
            const double w = std::sqrt(cornerWeights[k]);
            // Distort: c + d g(r^2), d = u - c; its derivative g I + d (dg/du)^T.
            const double dx = p.u.x - lens.cx, dy = p.u.y - lens.cy;
            const double r2 = (dx * dx + dy * dy) / s2;
            const double g = 1 + r2 * (lens.k1 + lens.k2 * r2);
            const double gp = 2 * (lens.k1 + 2 * lens.k2 * r2) / s2;
            const double xx = g + gp * dx * dx, xy = gp * dx * dy, yy = g + gp * dy * dy;
            for (Eigen::Index j = 0; j < 8; ++j) {
                const auto e = static_cast<std::size_t>(j);
                jacobian(i, j) = w * (xx * p.dx[e] + xy * p.dy[e]);
                jacobian(i + 1, j) = w * (xy * p.dx[e] + yy * p.dy[e]);
            }
            jacobian(i, 8) = w * dx * r2;
            jacobian(i, 9) = w * dx * r2 * r2;
            jacobian(i + 1, 8) = w * dy * r2;
            jacobian(i + 1, 9) = w * dy * r2 * r2;
            i += 2;
        }
        std::array<std::array<SeenPoint, 2>, 4> ends{};
        for (std::size_t s = 0; s < 4; ++s)
            ends[s] = {PinHole(x, sides[s][0]), PinHole(x, sides[s][1])};
        const std::vector<Undistorted>& through = OutlineThrough(lens);
        for (std::size_t k = 0; k < outline.size(); ++k) {
            // r = (d x w) / L, d = B - A, w = U - A, L = |d|.
            const auto& [a, b] = ends[static_cast<std::size_t>(outline[k].side)];
            const double w = std::sqrt(outlineWeights[k]);
            const double dx = b.u.x - a.u.x, dy = b.u.y - a.u.y;
            const double length = std::hypot(dx, dy), l2 = length * length;
            const PlanePoint u = through[k].u;
            const double wx = u.x - a.u.x, wy = u.y - a.u.y;
            const double r = (dx * wy - dy * wx) / length;
            const double bx = wy / length - r * dx / l2, by = -wx / length - r * dy / l2;
            const double ax = (dy - wy) / length + r * dx / l2;
            const double ay = (wx - dx) / length + r * dy / l2;
            for (Eigen::Index j = 0; j < 8; ++j) {
                const auto e = static_cast<std::size_t>(j);
                jacobian(i, j) = w * (ax * a.dx[e] + ay * a.dy[e] + bx * b.dx[e] + by * b.dy[e]);
            }
            const double ux = -dy / length, uy = dx / length;
            jacobian(i, 8) = w * (ux * through[k].dk1.x + uy * through[k].dk1.y);
            jacobian(i, 9) = w * (ux * through[k].dk2.x + uy * through[k].dk2.y);
            ++i;
        }
        return 0;
    }
};

// Huber's weights of `residuals` about their robust deviation, nothing beyond kOutlierScale.
void Reweigh(std::span<const double> residuals, std::vector<double>& weights) {
    std::vector<double> sorted(residuals.begin(), residuals.end());
    if (sorted.empty()) return;
    std::nth_element(sorted.begin(), sorted.begin() + sorted.size() / 2, sorted.end());
    const double deviation = std::max(1.4826 * sorted[sorted.size() / 2], kLeastDeviationPx);
    for (std::size_t k = 0; k < residuals.size(); ++k) {
        const double r = residuals[k] / deviation;
        weights[k] = r <= kInlierScale ? 1.0 : r <= kOutlierScale ? kInlierScale / r : 0.0;
    }
}

// The corners' own distances, and the outline points', at `x`.
void Distances(const Residuals& model, const Vector& x, std::vector<double>& corner,
               std::vector<double>& outline) {
    Residuals plain = model;
    std::fill(plain.cornerWeights.begin(), plain.cornerWeights.end(), 1.0);
    std::fill(plain.outlineWeights.begin(), plain.outlineWeights.end(), 1.0);
    Vector f(plain.values());
    plain(x, f);
    corner.resize(model.corners.size());
    outline.resize(model.outline.size());
    for (std::size_t k = 0; k < corner.size(); ++k)
        corner[k] = std::hypot(f[static_cast<Eigen::Index>(2 * k)],
                               f[static_cast<Eigen::Index>(2 * k + 1)]);
    for (std::size_t k = 0; k < outline.size(); ++k)
        outline[k] = std::abs(f[static_cast<Eigen::Index>(2 * corner.size() + k)]);
}

// The root mean square of the model's weighted residuals at `x`, over the weights' sum.
double WeightedRms(const Residuals& model, const Vector& x) {
    Vector f(model.values());
    model(x, f);
    double weights = 0;
    for (const double w : model.cornerWeights) weights += 2 * w;
    for (const double w : model.outlineWeights) weights += w;
    return std::sqrt(f.squaredNorm() / std::max(weights, 1.0));
}

void Minimise(Residuals& model, Vector& x) {
    Eigen::LevenbergMarquardt<Residuals> solver(model);
    solver.parameters.maxfev = 2000;
    // Steps of a millionth of the parameters move no point by more than some 0.003 px.
    solver.parameters.xtol = 1e-6;
    solver.parameters.ftol = 1e-8;
    solver.minimize(x);
}

// Fits `x` to the corners and outline points, reweighting `rounds` times.
void RobustFit(Residuals& model, Vector& x, int rounds) {
    model.cornerWeights.assign(model.corners.size(), 1.0);
    model.outlineWeights.assign(model.outline.size(), 1.0);
    std::vector<double> corner, outline;
    for (int round = 0; round < rounds; ++round) {
        Minimise(model, x);
        Distances(model, x, corner, outline);
        Reweigh(corner, model.cornerWeights);
        Reweigh(outline, model.outlineWeights);
    }
    Minimise(model, x);
}

}  // namespace

SheetFit FitSheetWithLens(const std::vector<DetectedMarker>& markers, const SheetLayout& layout,
                          const GrayPicture& gray, double focalPx) {
    SheetFit plane = FitSheetPlane(markers, layout, gray.width, gray.height);
    std::vector<CornerPair> corners;
    // Every marker's corners: the reweighting, not the plane alone, tells a misread one.
    for (const DetectedMarker& d : markers) {
        const SheetMarker* printed = layout.FindMarker(d.id);
        for (std::size_t k = 0; k < 4; ++k) corners.push_back({printed->corners[k], d.corners[k]});
    }
    const std::array<PlanePoint, 4> area = layout.WorkingArea();
    Frame frame;
    frame.centre = {(gray.width - 1) / 2.0, (gray.height - 1) / 2.0};
    frame.unit = std::hypot(gray.width, gray.height) / 2;
    frame.sheetMiddle = {area[2].x / 2, area[2].y / 2};
    frame.sheetUnit = std::hypot(area[2].x, area[2].y) / 2;

    Residuals model;
    model.frame = &frame;
    model.lensShape = CentredLens(gray.width, gray.height, focalPx);
    model.corners = corners;
    for (std::size_t s = 0; s < 4; ++s) model.sides[s] = {area[s], area[(s + 1) % 4]};
    Vector x = frame.Normalised(plane.sheetToPicture);

    SheetFit fit = plane;
    fit.droppedMarker.reset();
    fit.markersUsed = static_cast<int>(markers.size());
    const auto take = [&](const Vector& at) {
        fit.sheetToPicture = frame.Denormalised(at);
        fit.pictureToSheet = fit.sheetToPicture.Inverse();
        fit.lens = model.LensOf(at);
    };
    // The corners alone first, so that the outline is searched for where the lens puts it.
    RobustFit(model, x, kReweightings[0]);
    take(x);
    std::vector<OutlinePoint> outline;
    for (std::size_t stage = 1; stage <= 2; ++stage) {
        outline = stage == 1 ? TraceOutline(gray, fit, layout, kFirstSearchPx, kFirstStridePx)
                             : TraceOutline(gray, fit, layout, kSecondSearchPx);
        model.outline = outline;
        RobustFit(model, x, kReweightings[stage]);
        take(x);
    }

    // The lens is kept when it explains what the plane alone cannot: the corners and outline
    // points, each with its last weight, and the corners alone, each lie kKeptLensGain times
    // nearer its fit. A photo through a lens as straight as the detection can tell keeps the
    // plane alone, and with it the exact quadrilaterals, rather than fit the traces' own small
    // biases (the light falling across a stroke, the JPEG's blocks), which the corners do not
    // share.
    const double farthest = std::hypot(frame.centre.x + 0.5, frame.centre.y + 0.5);
    const Vector planeAlone = frame.Normalised(plane.sheetToPicture);
    Residuals cornersAlone = model;
    cornersAlone.outline = {};
    cornersAlone.outlineWeights.clear();
    const auto gains = [&](const Residuals& m) {
        return WeightedRms(m, planeAlone) >
               kKeptLensGain * std::max(WeightedRms(m, x), kLeastGainPx);
    };
    if (!(fit.lens.SeenReach() > farthest) || !gains(model) || !gains(cornersAlone)) {
        RefuseFitOffPlane(plane, true);
        return plane;
    }
    std::vector<double> cornerDistances, unused;
    model.outline = {};
    Distances(model, x, cornerDistances, unused);
    // As the plane alone does: one marker whose corner the reweighting left out (a misread
    // corner) is left out of the residual too, if at least three others remain; more than one
    // such marker is a sheet that is not flat, and every corner counts.
    std::vector<std::size_t> outliers;
    for (std::size_t m = 0; m < markers.size(); ++m) {
        for (std::size_t k = 0; k < 4; ++k) {
            if (model.cornerWeights[4 * m + k] == 0) {
                outliers.push_back(m);
                break;
            }
        }
    }
    const bool leaveOut = outliers.size() == 1 && markers.size() >= 4;
    if (leaveOut) {
        fit.droppedMarker = markers[outliers.front()].id;
        fit.markersUsed -= 1;
    }
    double sum = 0;
    std::size_t counted = 0;
    for (std::size_t i = 0; i < cornerDistances.size(); ++i) {
        if (leaveOut && i / 4 == outliers.front()) continue;
        sum += cornerDistances[i] * cornerDistances[i];
        ++counted;
    }
    fit.rmsPx = std::sqrt(sum / static_cast<double>(counted));
    fit.rmsPxPlaneAlone = plane.rmsPx;
    CheckHorizon(fit, layout, gray.width, gray.height);
    SetPixelSizes(fit, layout);
    RefuseFitOffPlane(fit, true);
    return fit;
}

}  // namespace wirolit
