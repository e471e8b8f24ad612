// Which paper's sheet a photo shows, from the markers found in it (--sheet auto): each paper's
// sheet carries markers of its own IDs (sheet/sheet_layout).
#pragma once

#include <optional>
#include <vector>

#include "sheet/markers.h"
#include "sheet/sheet_layout.h"

namespace wirolit {

// The paper of which the detections hold the most different marker IDs, the first of kPapers
// among papers with as many; none when no detection is a marker of any paper's sheet.
std::optional<Paper> PaperOfMarkers(const std::vector<DetectedMarker>& detections);

// How many markers the search for a sheet of unknown paper looks for before it stops refining:
// the most that one paper's sheet has.
std::size_t MarkersOfAnySheet();

}  // namespace wirolit
