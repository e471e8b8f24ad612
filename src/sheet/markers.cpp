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

constexpr std::int64_t kDecimateFrom = std::int64_t{4} << 20;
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

// (R + G + B) / 3 of every pixel, rows of 24-bit pictures read straight from storage.
std::vector<std::uint8_t> Gray(const Bitmap& picture) {
    const std::int32_t w = picture.Width();
    std::vector<std::uint8_t> gray(static_cast<std::size_t>(w) *
                                   static_cast<std::size_t>(picture.Height()));
    for (std::int32_t y = 0; y < picture.Height(); ++y) {
        std::uint8_t* out = gray.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(w);
        if (picture.Format() == PixelFormat::Rgb24) {
            const std::uint8_t* in = picture.Row(y);
            for (std::int32_t x = 0; x < w; ++x, in += 3)
                out[x] = static_cast<std::uint8_t>((in[0] + in[1] + in[2]) / 3);
        } else {
            for (std::int32_t x = 0; x < w; ++x) {
                const ColourValue c = picture.Pixel(x, y);
                out[x] = static_cast<std::uint8_t>((RedOf(c) + GreenOf(c) + BlueOf(c)) / 3);
            }
        }
    }
    return gray;
}

std::string Count(std::size_t n, const char* one, const char* many) {
    return std::to_string(n) + " " + (n == 1 ? one : many);
}

}  // namespace

std::vector<DetectedMarker> DetectMarkers(const Bitmap& picture) {
    if (picture.Empty()) return {};
    std::vector<std::uint8_t> gray = Gray(picture);
    image_u8_t image{picture.Width(), picture.Height(), picture.Width(), gray.data()};

    std::unique_ptr<apriltag_family_t, FamilyDeleter> family(tag36h11_create());
    std::unique_ptr<apriltag_detector_t, DetectorDeleter> detector(apriltag_detector_create());
    if (!family || !detector) throw std::bad_alloc();
    apriltag_detector_add_family(detector.get(), family.get());
    const std::int64_t pixels = std::int64_t{picture.Width()} * picture.Height();
    detector->quad_decimate = pixels >= kDecimateFrom ? 2.0f : 1.0f;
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
