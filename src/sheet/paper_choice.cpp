/*
 * Tallies detections into one ID set per paper and picks the fullest; separately takes the largest
 * marker count over the layouts.
 */
#include "sheet/paper_choice.h"

#include <algorithm>
#include <array>
#include <set>

namespace wirolit {

std::optional<Paper> PaperOfMarkers(const std::vector<DetectedMarker>& detections) {
    // Indexed by the Paper's value, which must stay below kPapers.size(); a set counts an ID
    // detected twice once.
    std::array<std::set<int>, kPapers.size()> ids;
    for (const DetectedMarker& d : detections) {
        if (const std::optional<Paper> paper = PaperOfMarker(d.id))
            ids[static_cast<std::size_t>(*paper)].insert(d.id);
    }
    std::optional<Paper> best;
    std::size_t most = 0;
    for (const Paper paper : kPapers) {
        const std::size_t seen = ids[static_cast<std::size_t>(paper)].size();
        // Strict, so at 3 against 3 the earlier paper stays, and 0 leaves `best` empty.
        if (seen > most) {
            most = seen;
            best = paper;
        }
    }
    return best;
}

std::size_t MarkersOfAnySheet() {
    std::size_t most = 0;
    for (const Paper paper : kPapers) most = std::max(most, LayoutOf(paper).markers.size());
    return most;
}

}  // namespace wirolit
