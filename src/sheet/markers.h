// The sheet's markers found in a picture by the AprilTag library (family tag36h11).
//
// Picture coordinates put each pixel's centre on whole numbers: pixel (c, r) covers
// [c - 0.5, c + 0.5] x [r - 0.5, r + 0.5], as the mass properties take it.
#pragma once

#include <array>
#include <cstddef>
#include <limits>
#include <utility>
#include <vector>

#include "platform/bitmap.h"
#include "sheet/gray_picture.h"
#include "sheet/plane_point.h"
#include "sheet/sheet_layout.h"

namespace wirolit {

struct DetectedMarker {
    int id = 0;
    // Sub-pixel corners of the black square, in the library's order (see SheetMarker::corners).
    std::array<PlanePoint, 4> corners{};
    int correctedBits = 0;
    double decisionMargin = 0;
};

// The tag36h11 markers in `gray`. A large picture is searched first at a coarse resolution (its
// shorter side reduced to some 400 pixels), and at twice the resolution each time while fewer than
// `enough` markers are found, down to half resolution for 4 megapixels or more and the full one
// below; the edges of the markers found are refined on the full resolution. The search that
// found the most markers gives them, the finer one of two that found as many.
std::vector<DetectedMarker> DetectMarkers(
    const GrayPicture& gray, std::size_t enough = std::numeric_limits<std::size_t>::max());

// DetectMarkers of the picture's gray (R + G + B) / 3.
std::vector<DetectedMarker> DetectMarkers(
    const Bitmap& picture, std::size_t enough = std::numeric_limits<std::size_t>::max());

// The detections sorted for one paper's sheet.
struct SheetMarkers {
    // The paper's own markers, each ID once, in ID order.
    std::vector<DetectedMarker> own;
    // IDs of the paper seen more than once; none of those detections is in `own`.
    std::vector<int> duplicated;
    // Markers of another paper's sheet, with that paper.
    std::vector<std::pair<int, Paper>> otherPaper;
};

SheetMarkers SortMarkers(const std::vector<DetectedMarker>& detections, Paper paper);

// Sorts the detections and raises the picture's error when they cannot make a fit: markers of
// another paper and none of this one, an ID seen twice, fewer than three markers.
std::vector<DetectedMarker> SheetMarkersOrError(const std::vector<DetectedMarker>& detections,
                                                Paper paper);

}  // namespace wirolit
