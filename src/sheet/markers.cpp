#include "sheet/markers.h"

#include <apriltag.h>
#include <tag36h11.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <memory>
#include <new>
#include <string>

#include "platform/cores.h"
#include "sheet/sheet_error.h"

namespace wirolit {

namespace {

constexpr std::int64_t kHalfFrom = std::int64_t{4} << 20;
constexpr std::int32_t kCoarseSide = 375;
constexpr std::int32_t kSmallestMarkerPx = 10;
constexpr int kMaxDetectorThreads = 4;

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

// The markers found in `image` reduced by `decimate` across and down, their edges refined on
// `image` itself.
std::vector<DetectedMarker> Search(image_u8_t& image, int decimate) {
    std::unique_ptr<apriltag_family_t, FamilyDeleter> family(tag36h11_create());
    std::unique_ptr<apriltag_detector_t, DetectorDeleter> detector(apriltag_detector_create());
    if (!family || !detector) throw std::bad_alloc();
    // One corrected bit: the library's table for two takes tens of megabytes and milliseconds to
    // build, and a printed marker seen well enough to measure by has no more.
    apriltag_detector_add_family_bits(detector.get(), family.get(), 1);
    detector->quad_decimate = static_cast<float>(decimate);
    detector->refine_edges = true;
    detector->nthreads =
        static_cast<int>(std::clamp<std::int64_t>(UsableCores(), 1, kMaxDetectorThreads));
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
        for (std::size_t k = 0; k < 4; ++k) m.corners[k] = {d->p[k][0] - 0.5, d->p[k][1] - 0.5};
        markers.push_back(m);
    }
    return markers;
}

}  // namespace

std::vector<DetectedMarker> DetectMarkers(const GrayPicture& gray, std::size_t enough) {
    // No marker fits in a picture narrower than its ten cells; the library does not search
    // pictures of fewer than three rows safely.
    if (std::min(gray.width, gray.height) < kSmallestMarkerPx) return {};
    image_u8_t image{gray.width, gray.height, gray.width, gray.pixels.get()};
    const std::int64_t pixels = std::int64_t{gray.width} * gray.height;
    const int finest =
        pixels >= kHalfFrom && std::min(gray.width, gray.height) >= 2 * kSmallestMarkerPx ? 2 : 1;
    int decimate = std::max(finest, std::min(gray.width, gray.height) / kCoarseSide);
    std::vector<DetectedMarker> best;
    for (;;) {
        std::vector<DetectedMarker> found = Search(image, decimate);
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
