#include "sheet/markers.h"

#include <apriltag.h>
#include <tag36h11.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <exception>
#include <map>
#include <memory>
#include <new>
#include <string>

#include "platform/helper_bands.h"
#include "sheet/sheet_error.h"

namespace wirolit {

namespace {

constexpr std::int64_t kHalfFrom = std::int64_t{4} << 20;
constexpr std::int32_t kCoarseSide = 375;
constexpr std::int32_t kSmallestMarkerPx = 10;
constexpr std::int64_t kTilesFrom = std::int64_t{4} << 20;
constexpr int kLeastMarkerContrast = 20;

struct FamilyDeleter {
    void operator()(apriltag_family_t* f) const { tag36h11_destroy(f); }
};
struct DetectorDeleter {
    void operator()(apriltag_detector_t* d) const { apriltag_detector_destroy(d); }
};
struct DetectionsDeleter {
    void operator()(zarray_t* d) const { apriltag_detections_destroy(d); }
};

std::string Count(std::size_t n, const char* one, const char* many) {
    return std::to_string(n) + " " + (n == 1 ? one : many);
}

// A part of the picture searched on its own.
struct Tile {
    std::int32_t left = 0;
    std::int32_t top = 0;
    std::int32_t width = 0;
    std::int32_t height = 0;
};

// The markers found in `tile` of `gray` reduced by `decimate` across and down, their edges
// refined on the full resolution, in the whole picture's coordinates.
std::vector<DetectedMarker> Search(const GrayPicture& gray, const Tile& tile, int decimate) {
    std::unique_ptr<apriltag_family_t, FamilyDeleter> family(tag36h11_create());
    std::unique_ptr<apriltag_detector_t, DetectorDeleter> detector(apriltag_detector_create());
    if (!family || !detector) throw std::bad_alloc();
    // One corrected bit: the library's table for two takes tens of megabytes and milliseconds to
    // build, and a printed marker seen well enough to measure by has no more.
    apriltag_detector_add_family_bits(detector.get(), family.get(), 1);
    detector->quad_decimate = static_cast<float>(decimate);
    detector->refine_edges = true;
    // Parts of the decimated picture whose gray spans fewer levels than this are left out of the
    // search: the paper, its grain and the sensor's noise, which would otherwise make most of the
    // library's clusters. A printed marker's black against the paper spans far more in any light.
    detector->qtp.min_white_black_diff = kLeastMarkerContrast;
    // On the calling thread alone: the library's pool of helper threads can hand a task to a
    // helper that has not yet started waiting and return before it is done (a crash the fuzz
    // target met). The tiles are searched on threads of their own instead.
    detector->nthreads = 1;
    image_u8_t image{tile.width, tile.height, gray.width,
                     gray.pixels.get() +
                         static_cast<std::size_t>(tile.top) * static_cast<std::size_t>(gray.width) +
                         static_cast<std::size_t>(tile.left)};
    std::unique_ptr<zarray_t, DetectionsDeleter> found(
        apriltag_detector_detect(detector.get(), &image));
    if (!found) throw std::bad_alloc();

    std::vector<DetectedMarker> markers;
    for (int i = 0; i < zarray_size(found.get()); ++i) {
        apriltag_detection_t* d = nullptr;
        zarray_get(found.get(), i, &d);
        DetectedMarker m;
        m.id = d->id;
        m.correctedBits = d->hamming;
        m.decisionMargin = d->decision_margin;
        // The library puts pixel centres at half-integers.
        for (std::size_t k = 0; k < 4; ++k)
            m.corners[k] = {d->p[k][0] - 0.5 + tile.left, d->p[k][1] - 0.5 + tile.top};
        markers.push_back(m);
    }
    return markers;
}

PlanePoint Centre(const DetectedMarker& m) {
    PlanePoint c{0, 0};
    for (const PlanePoint& p : m.corners) c = {c.x + p.x / 4, c.y + p.y / 4};
    return c;
}

double Side(const DetectedMarker& m) {
    return std::hypot(m.corners[1].x - m.corners[0].x, m.corners[1].y - m.corners[0].y);
}

// The tiles of a picture: the whole one, or for a large picture two rows of three along its
// longer side, neighbours overlapping by a fifth of the shorter side, so that a marker of less
// than that with its quiet zone lies wholly in one. The tiles are the same on every machine,
// however many cores it has: where a marker is found, and so the fit, depends on the tile it is
// searched in.
std::vector<Tile> TilesOf(const GrayPicture& gray) {
    const std::int64_t pixels = std::int64_t{gray.width} * gray.height;
    if (pixels < kTilesFrom) return {{0, 0, gray.width, gray.height}};
    constexpr int along = 3, across = 2;
    const bool wide = gray.width >= gray.height;
    const std::int32_t reach = std::min(gray.width, gray.height) / 10;
    const auto parts = [&](std::int32_t length, int count) {
        std::vector<std::pair<std::int32_t, std::int32_t>> ranges;
        for (int k = 0; k < count; ++k) {
            ranges.emplace_back(k == 0 ? 0 : length * k / count - reach,
                                k == count - 1 ? length : length * (k + 1) / count + reach);
        }
        return ranges;
    };
    std::vector<Tile> tiles;
    for (const auto& [top, bottom] : parts(gray.height, wide ? across : along)) {
        for (const auto& [left, right] : parts(gray.width, wide ? along : across))
            tiles.push_back({left, top, right - left, bottom - top});
    }
    return tiles;
}

// The markers of every tile searched at `decimate`, each tile on a thread of its own; a marker
// found in two tiles where they overlap is kept once. Two markers of one ID in different places
// are both kept.
std::vector<DetectedMarker> SearchInTiles(const GrayPicture& gray, int decimate) {
    const std::vector<Tile> tiles = TilesOf(gray);
    std::vector<std::vector<DetectedMarker>> found(tiles.size());
    std::vector<std::exception_ptr> failures(tiles.size());
    const auto search = [&](std::size_t t) {
        try {
            found[t] = Search(gray, tiles[t], decimate);
        } catch (...) {
            failures[t] = std::current_exception();
        }
    };
    DoInBands(static_cast<std::int32_t>(tiles.size()),
              [&](std::int32_t t) { search(static_cast<std::size_t>(t)); });
    for (const std::exception_ptr& failure : failures)
        if (failure) std::rethrow_exception(failure);

    std::vector<DetectedMarker> markers;
    for (const std::vector<DetectedMarker>& inTile : found) {
        for (const DetectedMarker& m : inTile) {
            const PlanePoint c = Centre(m);
            const bool seen = std::any_of(markers.begin(), markers.end(), [&](const auto& k) {
                const PlanePoint o = Centre(k);
                return k.id == m.id && std::hypot(o.x - c.x, o.y - c.y) < Side(k) / 4;
            });
            if (!seen) markers.push_back(m);
        }
    }
    return markers;
}

}  // namespace

std::vector<DetectedMarker> DetectMarkers(const GrayPicture& gray, std::size_t enough) {
    // No marker fits in a picture narrower than its ten cells; the library does not search
    // pictures of fewer than three rows safely.
    if (std::min(gray.width, gray.height) < kSmallestMarkerPx) return {};
    const std::int64_t pixels = std::int64_t{gray.width} * gray.height;
    const int finest =
        pixels >= kHalfFrom && std::min(gray.width, gray.height) >= 2 * kSmallestMarkerPx ? 2 : 1;
    int decimate = std::max(finest, std::min(gray.width, gray.height) / kCoarseSide);
    std::vector<DetectedMarker> best;
    for (;;) {
        std::vector<DetectedMarker> found = SearchInTiles(gray, decimate);
        if (found.size() >= best.size()) best = std::move(found);
        if (best.size() >= enough || decimate == finest) return best;
        decimate = std::max(finest, decimate / 2);
    }
}

std::vector<DetectedMarker> DetectMarkers(const Bitmap& picture, std::size_t enough) {
    return DetectMarkers(GrayOf(picture), enough);
}

SheetMarkers SortMarkers(const std::vector<DetectedMarker>& detections, Paper paper) {
    std::map<int, std::vector<const DetectedMarker*>> byId;
    SheetMarkers sorted;
    for (const DetectedMarker& d : detections) {
        const std::optional<Paper> of = PaperOfMarker(d.id);
        if (!of) continue;
        if (*of == paper) {
            byId[d.id].push_back(&d);
        } else {
            sorted.otherPaper.emplace_back(d.id, *of);
        }
    }
    for (const auto& [id, seen] : byId) {
        if (seen.size() == 1) {
            sorted.own.push_back(*seen.front());
        } else {
            sorted.duplicated.push_back(id);
        }
    }
    std::sort(sorted.otherPaper.begin(), sorted.otherPaper.end());
    return sorted;
}

std::vector<DetectedMarker> SheetMarkersOrError(const std::vector<DetectedMarker>& detections,
                                                Paper paper) {
    SheetMarkers sorted = SortMarkers(detections, paper);
    if (!sorted.duplicated.empty()) {
        std::string ids;
        for (int id : sorted.duplicated) ids += (ids.empty() ? "" : ", ") + std::to_string(id);
        throw SheetError(SheetFault::DuplicatedMarkers,
                         std::string(sorted.duplicated.size() == 1 ? "Marker " : "Markers ") + ids +
                             " of the " + std::string(PaperTitle(paper)) + " sheet " +
                             (sorted.duplicated.size() == 1 ? "is" : "are") +
                             " seen more than once");
    }
    if (sorted.own.empty() && !sorted.otherPaper.empty()) {
        throw SheetError(SheetFault::OtherPaper,
                         "The markers are those of the " +
                             std::string(PaperTitle(sorted.otherPaper.front().second)) +
                             " sheet, not of the " + std::string(PaperTitle(paper)) + " sheet");
    }
    if (sorted.own.size() < 3) {
        throw SheetError(
            SheetFault::TooFewMarkers,
            (sorted.own.empty() ? std::string("No marker")
                                : "Only " + Count(sorted.own.size(), "marker", "markers")) +
                " of the " + std::string(PaperTitle(paper)) +
                " sheet found; at least 3 are needed");
    }
    return std::move(sorted.own);
}

}  // namespace wirolit
