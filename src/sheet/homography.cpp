/*
 * Fits the projective map between the printed sheet and the photo from the corners of the markers
 * found, and judges whether the fit can be used. FitSheetPlane checks the markers, then FitCorners
 * scales the points, takes a first map from DirectLinear, improves it with Refine and undoes the
 * scaling. If one corner stands out, the fit is made again without each marker in turn.
 * CheckHorizon and SetPixelSizes need both directions of the map, so they run on the finished fit.
 * Markers or a plane that will not do end in a SheetError.
 */
#include "sheet/homography.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <span>
#include <string>

#include "sheet/sheet_error.h"

namespace wirolit {

namespace {

using Matrix3 = std::array<double, 9>;

// Matrices are stored row by row, and the product applies b first, then a.
Matrix3 Product(const Matrix3& a, const Matrix3& b) {
    Matrix3 c{};
    for (int r = 0; r < 3; ++r)
        for (int k = 0; k < 3; ++k)
            for (int j = 0; j < 3; ++j) c[3 * r + j] += a[3 * r + k] * b[3 * k + j];
    return c;
}

// A similarity that moves points to their centroid and scales them to a mean distance of
// sqrt 2 from it, so that the linear system is well conditioned whatever the units.
struct Normaliser {
    double cx = 0;
    double cy = 0;
    double scale = 1;

    PlanePoint Apply(PlanePoint p) const { return {(p.x - cx) * scale, (p.y - cy) * scale}; }
    Matrix3 Forward() const { return {scale, 0, -scale * cx, 0, scale, -scale * cy, 0, 0, 1}; }
    Matrix3 Backward() const { return {1 / scale, 0, cx, 0, 1 / scale, cy, 0, 0, 1}; }
};

// The points must not all coincide, since their mean distance from the centroid is divided by.
Normaliser NormaliserOf(std::span<const PlanePoint> points) {
    Normaliser n;
    for (const PlanePoint& p : points) {
        n.cx += p.x;
        n.cy += p.y;
    }
    n.cx /= static_cast<double>(points.size());
    n.cy /= static_cast<double>(points.size());
    double spread = 0;
    for (const PlanePoint& p : points) spread += std::hypot(p.x - n.cx, p.y - n.cy);
    spread /= static_cast<double>(points.size());
    n.scale = std::sqrt(2.0) / spread;
    return n;
}

// Whether w keeps one sign over `points`, clear of zero.
bool OffHorizon(const Homography& h, std::span<const PlanePoint> points) {
    // A homography's sign is arbitrary, so w may be all positive or all negative. Values from 0.5
    // to 2 pass; from -0.1 to 2 they fail, as the horizon, where w is 0, runs between the points.
    // The margin is relative to the largest size of w, so the matrix's scale does not matter.
    double least = INFINITY;
    double most = -INFINITY;
    for (const PlanePoint& p : points) {
        least = std::min(least, h.Denominator(p));
        most = std::max(most, h.Denominator(p));
    }
    const double reach = std::max(std::abs(least), std::abs(most));
    return (least > 1e-9 * reach || most < -1e-9 * reach) && std::isfinite(reach);
}

// Solves the n x n system `a` x = `b` in place by elimination with partial pivoting; false when
// it is singular, or so nearly that a pivot falls below 1e-12 of the largest diagonal entry.
template <std::size_t N>
bool Solve(std::array<std::array<long double, N>, N>& a, std::array<long double, N>& b) {
    // Measured before elimination changes the diagonal, so that every pivot is held to the same
    // scale.
    long double largest = 0;
    for (std::size_t c = 0; c < N; ++c) largest = std::max(largest, std::abs(a[c][c]));
    for (std::size_t c = 0; c < N; ++c) {
        std::size_t pivot = c;
        for (std::size_t r = c + 1; r < N; ++r)
            if (std::abs(a[r][c]) > std::abs(a[pivot][c])) pivot = r;
        // Written as a negation so that a pivot that is not a number fails as well.
        if (!(std::abs(a[pivot][c]) > 1e-12L * largest)) return false;
        std::swap(a[c], a[pivot]);
        std::swap(b[c], b[pivot]);
        for (std::size_t r = c + 1; r < N; ++r) {
            const long double f = a[r][c] / a[c][c];
            for (std::size_t k = c; k < N; ++k) a[r][k] -= f * a[c][k];
            b[r] -= f * b[c];
        }
    }
    // Back substitution from the last row up; `b` ends as the solution, while `a` is left
    // overwritten.
    for (std::size_t c = N; c-- > 0;) {
        for (std::size_t k = c + 1; k < N; ++k) b[c] -= a[c][k] * b[k];
        b[c] /= a[c][c];
    }
    return true;
}

// The direct linear transform with the last entry held at 1, which the normalised points allow:
// their centroid, the origin, lies in view and so off the horizon. Least squares through the
// normal equations; none when they do not fix the eight entries.
std::optional<Homography> DirectLinear(std::span<const PlanePoint> from,
                                       std::span<const PlanePoint> to) {
    std::array<std::array<long double, 8>, 8> normal{};
    std::array<long double, 8> right{};
    for (std::size_t i = 0; i < from.size(); ++i) {
        const long double x = from[i].x, y = from[i].y, u = to[i].x, v = to[i].y;
        // Multiplying u = (m0 x + m1 y + m2) / (m6 x + m7 y + 1) by its denominator makes it
        // linear in the eight entries, and likewise v. Each point so gives two rows: three markers
        // have 12 corners and give 24 rows for 8 unknowns.
        const std::array<std::array<long double, 8>, 2> rows{
            {{x, y, 1, 0, 0, 0, -u * x, -u * y}, {0, 0, 0, x, y, 1, -v * x, -v * y}}};
        const std::array<long double, 2> values{u, v};
        for (std::size_t k = 0; k < 2; ++k) {
            for (std::size_t r = 0; r < 8; ++r) {
                right[r] += rows[k][r] * values[k];
                for (std::size_t c = 0; c < 8; ++c) normal[r][c] += rows[k][r] * rows[k][c];
            }
        }
    }
    if (!Solve(normal, right)) return std::nullopt;
    Homography h;
    // Solve has put the solution in `right`.
    for (std::size_t r = 0; r < 8; ++r) h.m[r] = static_cast<double>(right[r]);
    h.m[8] = 1;
    return h;
}

long double SquaredError(const Homography& h, std::span<const PlanePoint> from,
                         std::span<const PlanePoint> to) {
    long double sum = 0;
    for (std::size_t i = 0; i < from.size(); ++i) {
        const PlanePoint p = h.Map(from[i]);
        sum += static_cast<long double>(p.x - to[i].x) * (p.x - to[i].x) +
               static_cast<long double>(p.y - to[i].y) * (p.y - to[i].y);
    }
    return sum;
}

// Levenberg-Marquardt steps on the eight entries of `h` (the ninth held at 1), least squares in
// the distances between h(from) and to. `h` must keep `from` off its horizon, and every step
// taken does too.
void Refine(Homography& h, std::span<const PlanePoint> from, std::span<const PlanePoint> to) {
    // The ninth entry is the last to be divided, so the other eight are still divided by its old
    // value.
    for (double& e : h.m) e /= h.m[8];
    long double error = SquaredError(h, from, to);
    // Small damping gives nearly a Gauss-Newton step; large damping gives a short one down the
    // slope of the error.
    long double damping = 1e-6L;
    // The normal equations at `h`, made again only once a step has moved it: a step refused
    // tries again from the same ones with more damping.
    std::array<std::array<long double, 8>, 8> normalAtH{};
    std::array<long double, 8> gradientAtH{};
    bool madeAtH = false;
    for (int iteration = 0; iteration < 50 && damping < 1e12L; ++iteration) {
        if (!madeAtH) {
            normalAtH = {};
            gradientAtH = {};
            for (std::size_t i = 0; i < from.size(); ++i) {
                const double x = from[i].x;
                const double y = from[i].y;
                const long double w = h.Denominator(from[i]);
                const long double u = (h.m[0] * x + h.m[1] * y + h.m[2]) / w;
                const long double v = (h.m[3] * x + h.m[4] * y + h.m[5]) / w;
                // The derivatives of u by the eight entries. The last two come through w, hence
                // the factor -u; in the row for v below it is -v.
                const std::array<long double, 8> du{x / w, y / w, 1 / w,      0,
                                                    0,     0,     -u * x / w, -u * y / w};
                const std::array<long double, 8> dv{0,     0,     0,          x / w,
                                                    y / w, 1 / w, -v * x / w, -v * y / w};
                const long double ru = u - to[i].x;
                const long double rv = v - to[i].y;
                for (std::size_t r = 0; r < 8; ++r) {
                    // Summed with a minus sign, so that the solution is the step to add to `h`,
                    // not to subtract.
                    gradientAtH[r] -= du[r] * ru + dv[r] * rv;
                    for (std::size_t c = 0; c < 8; ++c)
                        normalAtH[r][c] += du[r] * du[c] + dv[r] * dv[c];
                }
            }
            madeAtH = true;
        }
        // Copied because Solve destroys its input and a refused step needs the same equations
        // again.
        std::array<std::array<long double, 8>, 8> normal = normalAtH;
        std::array<long double, 8> gradient = gradientAtH;
        // Scaling each diagonal entry by its own size damps every unknown in proportion, though
        // the entries differ in magnitude.
        for (std::size_t r = 0; r < 8; ++r) normal[r][r] *= 1 + damping;
        if (!Solve(normal, gradient)) {
            damping *= 10;
            continue;
        }
        Homography next = h;
        for (std::size_t r = 0; r < 8; ++r) next.m[r] = static_cast<double>(h.m[r] + gradient[r]);
        // Beyond the horizon a mapped point comes back from the other side of infinity, so the
        // error there must not be allowed to accept the step.
        if (!OffHorizon(next, from)) {
            damping *= 10;
            continue;
        }
        const long double nextError = SquaredError(next, from, to);
        if (nextError < error) {
            // Judged before `error` is overwritten: a gain this small against the error means that
            // further steps are not worth taking.
            const bool settled = error - nextError <= 1e-14L * error;
            h = next;
            madeAtH = false;
            error = nextError;
            damping = std::max(damping / 10, 1e-9L);
            if (settled) break;
        } else {
            // A step that does not lower the error is refused, also at an exact fit. About
            // eighteen refusals in a row take the damping from 1e-6 to 1e12 and end the loop.
            damping *= 10;
        }
    }
}

// The residuals are distances in picture pixels, four for each marker in the order of the markers
// given; rms is taken over them.
struct PointFit {
    Homography sheetToPicture;
    std::vector<double> residuals;
    double rms = 0;
};

// The sheet-to-picture map of the corners of `markers`, fitted in normalised coordinates.
PointFit FitCorners(const std::vector<DetectedMarker>& markers, const SheetLayout& layout) {
    std::vector<PlanePoint> sheet;
    std::vector<PlanePoint> picture;
    for (const DetectedMarker& d : markers) {
        // FindMarker's result is used unchecked, so the ids must already be known to be the
        // layout's, as FitSheetPlane makes sure.
        const SheetMarker* printed = layout.FindMarker(d.id);
        for (std::size_t k = 0; k < 4; ++k) {
            sheet.push_back(printed->corners[k]);
            picture.push_back(d.corners[k]);
        }
    }
    const Normaliser ns = NormaliserOf(sheet);
    const Normaliser np = NormaliserOf(picture);
    std::vector<PlanePoint> from;
    std::vector<PlanePoint> to;
    for (const PlanePoint& p : sheet) from.push_back(ns.Apply(p));
    for (const PlanePoint& p : picture) to.push_back(np.Apply(p));
    std::optional<Homography> h = DirectLinear(from, to);
    if (!h) {
        throw SheetError(SheetFault::MarkersOnOneLine,
                         "The markers found do not fix the sheet's plane");
    }
    // Refine needs a start that keeps the points off the horizon, so this has to come before it.
    if (!OffHorizon(*h, from)) {
        throw SheetError(SheetFault::HorizonInPicture,
                         "The markers found do not lie on one plane seen by a camera");
    }
    Refine(*h, from, to);
    PointFit fit;
    // Read from the right: sheet point to normalised sheet, through the fitted map to normalised
    // picture, then back to pixels.
    fit.sheetToPicture.m = Product(np.Backward(), Product(h->m, ns.Forward()));
    long double sum = 0;
    for (std::size_t i = 0; i < sheet.size(); ++i) {
        // Measured with the finished map on the original points, so that the residuals are in
        // pixels and not in normalised units.
        const PlanePoint p = fit.sheetToPicture.Map(sheet[i]);
        const double r = std::hypot(p.x - picture[i].x, p.y - picture[i].y);
        fit.residuals.push_back(r);
        sum += static_cast<long double>(r) * r;
    }
    fit.rms = static_cast<double>(std::sqrt(sum / static_cast<long double>(sheet.size())));
    return fit;
}

// Whether the centres of the markers lie within half a marker of one line.
bool OnOneLine(const std::vector<DetectedMarker>& markers, const SheetLayout& layout) {
    std::vector<PlanePoint> centres;
    for (const DetectedMarker& d : markers) centres.push_back(layout.FindMarker(d.id)->centre);
    // The line is laid through the two centres farthest apart, which fixes its direction best. One
    // or two centres count as on a line, and so do centres that all coincide, since `longest` is
    // then 0.
    PlanePoint a = centres[0];
    PlanePoint b = centres[0];
    double longest = 0;
    for (const PlanePoint& p : centres)
        for (const PlanePoint& q : centres)
            if (double d = std::hypot(p.x - q.x, p.y - q.y); d > longest) {
                longest = d;
                a = p;
                b = q;
            }
    // Half a side, from millimetres to the sheet's metres: a 50 mm marker gives 0.025.
    const double half = layout.markers.front().sideMm / 2000;
    for (const PlanePoint& p : centres) {
        // The cross product is the distance from the line times the length a to b, so the limit is
        // multiplied by `longest` instead of dividing by a length that may be 0.
        const double off = std::abs((b.x - a.x) * (p.y - a.y) - (b.y - a.y) * (p.x - a.x));
        if (off > half * longest) return false;
    }
    return true;
}

std::string Pixels(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.2f", value);
    return text;
}

}  // namespace

// The point must be off the map's horizon, where w is 0.
PlanePoint Homography::Map(PlanePoint p) const {
    const double w = Denominator(p);
    return {(m[0] * p.x + m[1] * p.y + m[2]) / w, (m[3] * p.x + m[4] * p.y + m[5]) / w};
}

Homography Homography::Inverse() const {
    const auto& a = m;
    Homography inverse;
    inverse.m = {a[4] * a[8] - a[5] * a[7], a[2] * a[7] - a[1] * a[8], a[1] * a[5] - a[2] * a[4],
                 a[5] * a[6] - a[3] * a[8], a[0] * a[8] - a[2] * a[6], a[2] * a[3] - a[0] * a[5],
                 a[3] * a[7] - a[4] * a[6], a[1] * a[6] - a[0] * a[7], a[0] * a[4] - a[1] * a[3]};
    // The adjugate is the inverse up to scale; scaled so that its largest entry is near 1.
    double largest = 0;
    for (double e : inverse.m) largest = std::max(largest, std::abs(e));
    // Dividing by an absolute value keeps the signs; a matrix of zeros is left as it is.
    if (largest > 0)
        for (double& e : inverse.m) e /= largest;
    return inverse;
}

// Takes a point as the photo shows it, lens distortion included. The area that one pixel covers on
// the sheet is found first, and its square root is the side of a square of that area.
double SheetFit::PixelSideAt(PlanePoint seen) const {
    const double onPinHole = std::abs(pictureToSheet.AreaScale(lens.Undistort(seen)));
    if (lens.Straight()) return std::sqrt(onPinHole);
    // The lens's own scaling of areas there, from the images of the pixel's corners.
    const PlanePoint a = lens.Undistort({seen.x - 0.5, seen.y - 0.5});
    const PlanePoint b = lens.Undistort({seen.x + 0.5, seen.y - 0.5});
    const PlanePoint c = lens.Undistort({seen.x + 0.5, seen.y + 0.5});
    const PlanePoint d = lens.Undistort({seen.x - 0.5, seen.y + 0.5});
    // Half the cross product of the diagonals is the area of the four-cornered image. An
    // undistorted pixel has diagonals (1, 1) and (-1, 1), which gives 2 / 2 = 1.
    const double lensArea = std::abs((c.x - a.x) * (d.y - b.y) - (d.x - b.x) * (c.y - a.y)) / 2;
    return std::sqrt(onPinHole * lensArea);
}

// The Jacobian determinant of the map at p, negative where the map mirrors. A factor k on the
// matrix multiplies both the determinant and w cubed by k cubed, so the scale that Inverse picks
// drops out.
double Homography::AreaScale(PlanePoint p) const {
    const auto& a = m;
    const double det = a[0] * (a[4] * a[8] - a[5] * a[7]) - a[1] * (a[3] * a[8] - a[5] * a[6]) +
                       a[2] * (a[3] * a[7] - a[4] * a[6]);
    const double w = Denominator(p);
    return det / (w * w * w);
}

// Returns the fit however large its rms is; RefuseFitOffPlane is the separate step that judges it.
SheetFit FitSheetPlane(const std::vector<DetectedMarker>& markers, const SheetLayout& layout,
                       std::int32_t width, std::int32_t height) {
    if (markers.size() < 3) {
        throw SheetError(SheetFault::TooFewMarkers, "Only " + std::to_string(markers.size()) +
                                                        " markers of the " +
                                                        std::string(PaperTitle(layout.paper)) +
                                                        " sheet found; at least 3 are needed");
    }
    // Done before OnOneLine and FitCorners, which both use what FindMarker returns without a
    // check.
    for (const DetectedMarker& d : markers) {
        if (layout.FindMarker(d.id) == nullptr) {
            throw SheetError(SheetFault::OtherPaper,
                             "Marker " + std::to_string(d.id) + " is not one of the " +
                                 std::string(PaperTitle(layout.paper)) + " sheet's");
        }
    }
    if (OnOneLine(markers, layout)) {
        throw SheetError(SheetFault::MarkersOnOneLine,
                         "The markers found lie on one line; they do not fix the sheet's plane");
    }

    PointFit best = FitCorners(markers, layout);
    SheetFit fit;
    fit.markersUsed = static_cast<int>(markers.size());
    // One corner far off the others' plane (a misread corner, a fold, a shadow) takes its marker
    // out of the fit, if the rest then fit far better and still over-determine the plane.
    std::vector<double> sorted = best.residuals;
    // Works on a copy, as it reorders the values. For an even count this is the upper of the
    // middle two: with 16 corners, the ninth smallest.
    std::nth_element(sorted.begin(), sorted.begin() + sorted.size() / 2, sorted.end());
    const double median = sorted[sorted.size() / 2];
    const double worst = *std::max_element(best.residuals.begin(), best.residuals.end());
    // At least four markers, so that three remain. The worst corner must be more than 1 px off and
    // more than four times the median: a median of 0.1 px sets the limit at 1 px, one of 0.5 px at
    // 2 px.
    if (markers.size() >= 4 && worst > std::max(1.0, 4 * median)) {
        std::optional<PointFit> without;
        int droppedId = 0;
        // Every marker is tried, not just the one with the worst corner, because a bad corner
        // pulls the fit towards itself and spreads its error over the others.
        for (std::size_t leave = 0; leave < markers.size(); ++leave) {
            std::vector<DetectedMarker> rest = markers;
            rest.erase(rest.begin() + static_cast<std::ptrdiff_t>(leave));
            if (OnOneLine(rest, layout)) continue;
            try {
                PointFit f = FitCorners(rest, layout);
                if (!without || f.rms < without->rms) {
                    without = std::move(f);
                    droppedId = markers[leave].id;
                }
            } catch (const SheetError&) {
                // That choice of markers does not fix the plane; the others may.
            }
        }
        // From an rms of 1.2 px, a fit at 0.5 px is taken and one at 0.7 px is not, so that a
        // slight gain does not cost a marker.
        if (without && without->rms < best.rms / 2) {
            // From here on the rms is that of the remaining markers; the dropped one's corners no
            // longer count in it.
            best = std::move(*without);
            fit.droppedMarker = droppedId;
            fit.markersUsed -= 1;
        }
    }

    fit.sheetToPicture = best.sheetToPicture;
    fit.pictureToSheet = best.sheetToPicture.Inverse();
    fit.rmsPx = best.rms;
    fit.rmsPxPlaneAlone = best.rms;
    // The horizon is checked before the pixel sizes are worked out, as those divide by w.
    CheckHorizon(fit, layout, width, height);
    SetPixelSizes(fit, layout);
    return fit;
}

void CheckHorizon(const SheetFit& fit, const SheetLayout& layout, std::int32_t width,
                  std::int32_t height) {
    // Pixel centres lie at whole coordinates, so the picture's outer edges are half a pixel beyond
    // the first and last centres.
    const double right = width - 0.5;
    const double bottom = height - 0.5;
    std::array<PlanePoint, 4> frame{PlanePoint{-0.5, -0.5}, PlanePoint{right, -0.5},
                                    PlanePoint{right, bottom}, PlanePoint{-0.5, bottom}};
    // pictureToSheet takes points with the lens's distortion removed, so the corners have to pass
    // through the lens first.
    for (PlanePoint& corner : frame) corner = fit.lens.Undistort(corner);
    const std::array<PlanePoint, 4> area = layout.WorkingArea();
    // The denominator is linear in the point, so one sign at four corners holds all over the area
    // between them. Both directions are tested: the frame seen on the sheet and the working area
    // seen in the picture.
    if (!OffHorizon(fit.pictureToSheet, frame) || !OffHorizon(fit.sheetToPicture, area)) {
        throw SheetError(SheetFault::HorizonInPicture,
                         "The sheet's plane as fitted reaches its horizon inside the picture: "
                         "take the photo from more nearly straight above the sheet");
    }
}

void SetPixelSizes(SheetFit& fit, const SheetLayout& layout) {
    fit.pixelSizeMinM = INFINITY;
    fit.pixelSizeMaxM = 0;
    // With a straight lens the corners are enough: the area scale is the determinant over w cubed
    // and w is linear, so the smallest and largest pixels lie at corners of the working area.
    for (const PlanePoint& corner : layout.WorkingArea()) {
        const double size = fit.PixelSideAt(fit.ToPicture(corner));
        fit.pixelSizeMinM = std::min(fit.pixelSizeMinM, size);
        fit.pixelSizeMaxM = std::max(fit.pixelSizeMaxM, size);
    }
}

void RefuseFitOffPlane(const SheetFit& fit, bool lensFitted) {
    // A fit exactly at the limit is accepted. Whether the lens was fitted changes the cause named
    // in the message, not the limit.
    if (fit.rmsPx > kMaxSheetRmsPx) {
        const std::string cause = !lensFitted
                                      ? "the sheet does not lie flat, or the lens bends lines"
                                      : "the sheet does not lie flat, even with the lens's "
                                        "distortion fitted";
        throw SheetError(SheetFault::PoorFit, "The markers' corners lie " + Pixels(fit.rmsPx) +
                                                  " px off the sheet's plane (at most " +
                                                  Pixels(kMaxSheetRmsPx) + " px): " + cause);
    }
}

// The plane alone, without fitting a lens, and with a poor fit refused instead of returned.
SheetFit FitSheet(const std::vector<DetectedMarker>& markers, const SheetLayout& layout,
                  std::int32_t width, std::int32_t height) {
    SheetFit fit = FitSheetPlane(markers, layout, width, height);
    RefuseFitOffPlane(fit);
    return fit;
}

}  // namespace wirolit
