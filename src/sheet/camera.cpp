#include "sheet/camera.h"

#include <array>
#include <cmath>
#include <numbers>

namespace wirolit {

namespace {

using Vector3 = std::array<double, 3>;

double Diagonal(std::int32_t width, std::int32_t height) {
    return std::hypot(static_cast<double>(width), static_cast<double>(height));
}

// The 35 mm equivalent of `focalPx`.
double Equivalent(double focalPx, std::int32_t width, std::int32_t height) {
    return focalPx / Diagonal(width, height) * kFilmDiagonalMm;
}

bool Plausible(double focalPx, std::int32_t width, std::int32_t height) {
    const double mm = Equivalent(focalPx, width, height);
    return std::isfinite(mm) && mm >= kLeastFocal35mm && mm <= kMostFocal35mm;
}

// The columns of K^-1 H: the pin-hole's view with its principal point moved to the origin and
// its focal length taken out.
std::array<Vector3, 3> Columns(const Homography& h, PlanePoint centre, double focalPx) {
    std::array<Vector3, 3> c{};
    for (std::size_t k = 0; k < 3; ++k) {
        const double x = h.m[k], y = h.m[3 + k], w = h.m[6 + k];
        c[k] = {(x - centre.x * w) / focalPx, (y - centre.y * w) / focalPx, w};
    }
    return c;
}

double Dot(const Vector3& a, const Vector3& b) {
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

Vector3 Cross(const Vector3& a, const Vector3& b) {
    return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}

}  // namespace

std::optional<double> FocalOfTags(const CameraTags& tags, std::int32_t width, std::int32_t height,
                                  std::optional<double>& ignoredMm) {
    ignoredMm.reset();
    if (tags.focal35mm) {
        const double px = *tags.focal35mm / kFilmDiagonalMm * Diagonal(width, height);
        if (Plausible(px, width, height)) return px;
        ignoredMm = *tags.focal35mm;
    }
    if (!tags.focalMm) return std::nullopt;
    // A lens's own focal length is never longer than its 35 mm equivalent's range.
    const bool absurd = !(*tags.focalMm > 0 && *tags.focalMm <= kMostFocal35mm);
    if (!absurd && tags.planeXPerUnit && tags.planeUnitMm) {
        const double across =
            tags.pixelXDimension && *tags.pixelXDimension > 0 ? width / *tags.pixelXDimension : 1.0;
        const double px = *tags.focalMm * *tags.planeXPerUnit / *tags.planeUnitMm * across;
        if (Plausible(px, width, height)) return px;
    }
    if (absurd && !ignoredMm) ignoredMm = *tags.focalMm;
    return std::nullopt;
}

double AssumedFocalPx(std::int32_t width, std::int32_t height) {
    return kAssumedFocal35mm / kFilmDiagonalMm * Diagonal(width, height);
}

std::optional<double> FocalOfPlane(const Homography& sheetToPicture, PlanePoint centre,
                                   std::int32_t width, std::int32_t height) {
    // With a = K0^-1 H (K0 the principal point's shift alone), a rotation's columns give
    //   (a11 a12 + a21 a22) u + a31 a32 = 0   and   (a11^2 + a21^2 - a12^2 - a22^2) u + a31^2 -
    //   a32^2 = 0
    // in u = 1 / f^2.
    const std::array<Vector3, 3> a = Columns(sheetToPicture, centre, 1);
    const double p1 = a[0][0] * a[1][0] + a[0][1] * a[1][1];
    const double q1 = a[0][2] * a[1][2];
    const double p2 = a[0][0] * a[0][0] + a[0][1] * a[0][1] - a[1][0] * a[1][0] - a[1][1] * a[1][1];
    const double q2 = a[0][2] * a[0][2] - a[1][2] * a[1][2];
    const double u = -(p1 * q1 + p2 * q2) / (p1 * p1 + p2 * p2);
    if (!(u > 0)) return std::nullopt;
    const double focal = 1 / std::sqrt(u);
    if (!Plausible(focal, width, height)) return std::nullopt;
    // The slant: the sheet's normal against the camera's axis.
    const std::array<Vector3, 3> r = Columns(sheetToPicture, centre, focal);
    const Vector3 normal = Cross(r[0], r[1]);
    const double slant =
        std::acos(std::abs(normal[2]) / std::sqrt(Dot(normal, normal))) * 180 / std::numbers::pi;
    if (!(slant >= kLeastSlantForFocalDeg)) return std::nullopt;
    return focal;
}

double CameraHeightM(const Homography& sheetToPicture, PlanePoint centre, double focalPx) {
    const std::array<Vector3, 3> c = Columns(sheetToPicture, centre, focalPx);
    // The columns are the rotation's first two and the translation, times one scale.
    const double scale = (std::sqrt(Dot(c[0], c[0])) + std::sqrt(Dot(c[1], c[1]))) / 2;
    Vector3 normal = Cross(c[0], c[1]);
    const double length = std::sqrt(Dot(normal, normal));
    for (double& e : normal) e /= length;
    return std::abs(Dot(normal, c[2])) / scale;
}

}  // namespace wirolit
