/*
 * Renders a photo of the sheet by going backwards from the picture: each pixel is sampled at
 * several points, the inverse of the camera's map takes each point to page millimetres, and the
 * scene gives the grey there. A screen model then splits that grey into red, green and blue, and
 * light and noise are applied to the pixel's mean. Threads fill a shared buffer by bands of rows,
 * and only after they have all finished does the JPEG writer read it. The camera's map is also
 * offered on its own, so that a caller can tell where a page point falls in the picture.
 */
#include "sheet_photo.h"

#include <apriltag.h>
#include <tag36h11.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <numbers>
#include <thread>
#include <vector>

#include "sample_pictures.h"
#include "sheet/homography.h"

namespace wirolit::samples {

namespace {

constexpr double kPi = std::numbers::pi;
constexpr double kPaperGrey = 232;
constexpr double kInkGrey = 25;
constexpr double kBodyGrey = 70;
constexpr double kTableGrey = 120;
constexpr int kSamples = 3;  // a pixel's area sampled 3 x 3

using Matrix3 = std::array<double, 9>;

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

}  // namespace

Homography CameraView(const CameraPose& o, const SheetLayout& l) {
    // The columns are the camera's right, down and viewing directions in page coordinates. The
    // roll acts first, about the camera's own axis, then the slant, then the turn that points the
    // slant.
    const Matrix3 axes =
        Multiply(AboutZ(o.turnDeg), Multiply(AboutX(o.slantDeg), AboutZ(o.rollDeg)));
    const double distance = 500;
    const std::array<double, 3> target{l.pageWidthMm / 2, l.pageHeightMm / 2, 0};
    std::array<double, 3> centre{};
    // The page's z axis points away from the viewer, so the camera sits at negative z. With a
    // slant of 20 and a turn of 30 degrees it stands at (-85.5, 148.1, -469.8) mm from the page's
    // centre.
    for (int k = 0; k < 3; ++k) centre[k] = target[k] - distance * axes[3 * k + 2];
    Homography g;
    for (int r = 0; r < 3; ++r) {
        // World to camera is the transpose of the camera's axes.
        const double ax = axes[r], ay = axes[3 + r], az = axes[6 + r];
        // Page points have z = 0, so the column for z drops out of the projection and the
        // translation takes its place. That leaves a 3 x 3 matrix from page to picture plane.
        g.m[3 * r] = ax;
        g.m[3 * r + 1] = ay;
        g.m[3 * r + 2] = -(ax * centre[0] + ay * centre[1] + az * centre[2]);
    }
    // The view so far has focal length 1. The page's image is a convex quadrilateral, so its four
    // corners give its whole bounding box.
    double minX = INFINITY, maxX = -INFINITY, minY = INFINITY, maxY = -INFINITY;
    for (const PlanePoint c :
         {PlanePoint{0, 0}, PlanePoint{l.pageWidthMm, 0}, PlanePoint{l.pageWidthMm, l.pageHeightMm},
          PlanePoint{0, l.pageHeightMm}}) {
        const PlanePoint p = g.Map(c);
        minX = std::min(minX, p.x), maxX = std::max(maxX, p.x);
        minY = std::min(minY, p.y), maxY = std::max(maxY, p.y);
    }
    // The smaller ratio keeps both sides within their share. Seen from straight above, a page 200
    // mm wide spans 200 / 500 = 0.4; if the width is the tighter side, 2400 pixels and a fill of
    // 0.85 give f = 5100, and the page is 2040 pixels wide.
    const double f = o.fill * std::min(o.width / (maxX - minX), o.height / (maxY - minY));
    // Pixel centres are whole numbers, so the picture's middle is (width - 1) / 2; the middle of
    // the page's bounding box is moved there.
    const double cx = (o.width - 1) / 2.0 - f * (minX + maxX) / 2;
    const double cy = (o.height - 1) / 2.0 - f * (minY + maxY) / 2;
    g.m = Multiply({f, 0, cx, 0, f, cy, 0, 0, 1}, g.m);
    return g;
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

class Scene {
  public:
    Scene(const SheetPhotoOptions& o) : o_(o), layout_(LayoutOf(o.paper)) {
        // Needed only while the markers are printed: Print copies the cells out, so the family may
        // be freed at the end of the constructor.
        std::unique_ptr<apriltag_family_t, FamilyDeleter> family(tag36h11_create());
        const std::vector<SheetMarker>& places = layout_.markers;
        std::size_t count = places.size();
        if (o.print == SheetPrint::NoMarkers) count = 0;
        if (o.print == SheetPrint::OneMarker) count = 1;
        // These counts rely on the layout listing at least that many markers, those along the top
        // first.
        if (o.print == SheetPrint::MarkersOnALine) count = 4;
        for (std::size_t i = 0; i < count; ++i) {
            const int id =
                o.print == SheetPrint::DuplicatedId && i == 1 ? places[0].id : places[i].id;
            markers_.push_back(Print(*family, places[i], id));
        }
        const double a = kPlateTurnDeg * kPi / 180;
        cos_ = std::cos(a);
        sin_ = std::sin(a);
    }

    // The grey of the scene at page mm (x, y).
    double At(double x, double y) const {
        // The bodies are placed from the working area's corner, the print from the page's. The
        // bodies are tested first because they lie on top of the paper and hide its ink, as when
        // the disc, spanning -18 to 38 mm, crosses the left outline at 0.
        const double sx = x - layout_.workLeftMm, sy = y - layout_.workTopMm;
        const double discX = o_.bodyOnOutline ? kDiscOnOutlineX : kDiscX;
        if ((sx - discX) * (sx - discX) + (sy - kDiscY) * (sy - kDiscY) <=
            kDiscRadius * kDiscRadius)
            return kBodyGrey;
        const double dx = sx - kPlateX, dy = sy - kPlateY;
        // The offset is turned into the plate's own axes and compared with its half sides, 30 and
        // 12.5 mm. An offset of (20, 10) becomes about (22.3, -1.3), which is inside.
        if (std::abs(dx * cos_ + dy * sin_) <= kPlateLength / 2 &&
            std::abs(-dx * sin_ + dy * cos_) <= kPlateWidth / 2)
            return kBodyGrey;
        if (x < 0 || y < 0 || x > layout_.pageWidthMm || y > layout_.pageHeightMm)
            return kTableGrey;
        // Only the print is mirrored; the bodies stay where they are.
        const double px = o_.print == SheetPrint::Mirrored ? layout_.pageWidthMm - x : x;
        return Ink(px, y) ? kInkGrey : kPaperGrey;
    }

  private:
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
    double cos_ = 1;
    double sin_ = 0;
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

}  // namespace

bool WriteSheetPhoto(const std::string& path, const SheetPhotoOptions& o) {
    const SheetLayout& layout = LayoutOf(o.paper);
    const Homography toPage =
        CameraView({o.slantDeg, o.turnDeg, o.rollDeg, o.fill, o.width, o.height}, layout).Inverse();
    const Scene scene(o);
    const Screen screen(o);
    const int w = o.width, h = o.height;
    std::vector<std::array<std::uint8_t, 3>> colours(static_cast<std::size_t>(w) *
                                                     static_cast<std::size_t>(h));
    const auto rows = [&](int begin, int end) {
        for (int y = begin; y < end; ++y) {
            for (int x = 0; x < w; ++x) {
                std::array<double, 3> sum{};
                for (int j = 0; j < kSamples; ++j) {
                    for (int i = 0; i < kSamples; ++i) {
                        // With three samples a side the offsets from the pixel's centre are -1/3,
                        // 0 and 1/3.
                        const PlanePoint p = toPage.Map(
                            {x - 0.5 + (i + 0.5) / kSamples, y - 0.5 + (j + 0.5) / kSamples});
                        const double grey = scene.At(p.x, p.y);
                        const std::array<double, 3> lit = screen.Lit(p.x, p.y);
                        for (std::size_t c = 0; c < 3; ++c) sum[c] += grey * lit[c];
                    }
                }
                // The light falls off by a fifth toward the bottom right; a fixed pattern of
                // noise of about two grey levels.
                const double light =
                    1 - 0.2 * (static_cast<double>(x) / w + static_cast<double>(y) / h) / 2;
                // From -2 to 2 and repeatable: pixel (0, 0) gives -2, and pixel (1, 0) gives 7919
                // >> 4 = 494, 494 % 5 = 4, so 2.
                const int noise =
                    static_cast<int>((static_cast<unsigned>(x * 7919 + y * 104729) >> 4) % 5) - 2;
                std::array<std::uint8_t, 3>& out =
                    colours[static_cast<std::size_t>(y) * static_cast<std::size_t>(w) +
                            static_cast<std::size_t>(x)];
                for (std::size_t c = 0; c < 3; ++c) {
                    const double v = sum[c] / (kSamples * kSamples) * light + noise;
                    // The clamp matters for screen photos: samples that all fall in one stripe of
                    // white paper average 232 x 4.6875, far above 255.
                    out[c] = static_cast<std::uint8_t>(std::clamp(std::lround(v), 0L, 255L));
                }
                // A warm light: the paper a little yellow.
                out[2] = static_cast<std::uint8_t>(out[2] * 0.94);
            }
        }
    };
    // hardware_concurrency may return 0 when the number is unknown; the lower bound still gives
    // one thread.
    const int threads = static_cast<int>(std::clamp(std::thread::hardware_concurrency(), 1u, 6u));
    std::vector<std::thread> pool;
    // Each band ends where the next begins and the last ends at h, so every row is written by
    // exactly one thread and the buffer needs no lock. For 1000 rows and 6 threads the first bands
    // are 0 to 166 and 166 to 333, ends excluded.
    for (int t = 0; t < threads; ++t)
        pool.emplace_back(rows, h * t / threads, h * (t + 1) / threads);
    // The threads use this function's locals by reference, so they must be joined before the
    // buffer is read or the function returns.
    for (std::thread& t : pool) t.join();
    return WriteJpeg(path, w, h, [&](int x, int y) {
        return colours[static_cast<std::size_t>(y) * static_cast<std::size_t>(w) +
                       static_cast<std::size_t>(x)];
    });
}

}  // namespace wirolit::samples
