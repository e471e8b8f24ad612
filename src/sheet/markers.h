// The sheet's markers found in a picture by the AprilTag library (family tag36h11).
//
// Picture coordinates put each pixel's centre on whole numbers: pixel (c, r) covers
// [c - 0.5, c + 0.5] x [r - 0.5, r + 0.5], as the mass properties take it.
#pragma once

#include <array>
#include <utility>
#include <vector>

#include "platform/bitmap.h"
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

// Every tag36h11 marker in `picture`, read as gray (R + G + B) / 3. A picture of 4 megapixels or
// more is searched for markers at half resolution, their edges then refined on the full one.
std::vector<DetectedMarker> DetectMarkers(const Bitmap& picture);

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
