/*
 * Checks that the paper is chosen by how many different marker IDs of it are seen, and that there
 * is none when no ID belongs to a paper.
 */
#include "sheet/paper_choice.h"

#include <gtest/gtest.h>

#include <vector>

#include "sheet/sheet_layout.h"

using namespace wirolit;

namespace {

std::vector<DetectedMarker> Detections(const std::vector<int>& ids) {
    std::vector<DetectedMarker> out;
    for (const int id : ids) out.push_back({id, {}, 0, 0});
    return out;
}

// Reading the IDs from the layout keeps the cases independent of the numbering; `k` must be below
// the paper's marker count.
int IdOf(Paper paper, std::size_t k) {
    return LayoutOf(paper).markers[k].id;
}

TEST(PaperOfMarkers, ThePaperWithTheMostDifferentIdsOrNone) {
    const int a4 = IdOf(Paper::A4, 0), a4b = IdOf(Paper::A4, 1);
    const int letter = IdOf(Paper::Letter, 0), letterB = IdOf(Paper::Letter, 1);
    const int a3 = IdOf(Paper::A3, 0);
    // An ID of no sheet, past every paper's.
    int foreign = 0;
    while (PaperOfMarker(foreign)) ++foreign;
    // In the last case A4 and Letter tie with two IDs each, while A3, though seen first, has one.
    const struct {
        std::vector<int> ids;
        std::optional<Paper> paper;
    } cases[] = {
        {{}, std::nullopt},
        {{foreign}, std::nullopt},
        {{a3, foreign}, Paper::A3},
        {{letter, a4, letterB}, Paper::Letter},
        // One ID seen twice counts once.
        {{a4, a4, letter, letterB}, Paper::Letter},
        // As many: the first paper.
        {{a3, a4b, letter, a4, letterB}, Paper::A4},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.ids));
        EXPECT_EQ(PaperOfMarkers(Detections(c.ids)), c.paper);
    }
}

}  // namespace
