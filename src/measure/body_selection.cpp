#include "measure/body_selection.h"

#include <algorithm>

#include "platform/errors.h"
#include "platform/pixel_box.h"

namespace wirolit {

namespace {

// Labelling is needed to tell bodies apart, and to fill or filter them.
bool NeedsLabelling(const MeasureRequest& request) {
    return request.bodies != BodiesMode::One || request.fillHoles || request.minPixels > 1 ||
           request.excludeEdgeBodies;
}

}  // namespace

std::vector<NumberedBody> StoredBodies(const MeasureRequest& request, DetectedBody& body,
                                       Orientation turn) {
    if (!NeedsLabelling(request)) {
        LabelledBody whole;
        whole.sums = SumMask(body.mask);
        whole.box = *BlackBox(body.mask);
        whole.touchesEdge = TouchesBorder(whole.box, body.candidates);
        return {{0, whole, {}}};
    }
    // Holes are filled in the mask itself, so that the annotated picture shows them as body.
    if (request.fillHoles)
        body.mask = FilledHoles(body.mask, body.candidates, request.connectivity);
    LabellingOptions labelling;
    labelling.connectivity = request.connectivity;
    labelling.bounds = body.candidates;
    labelling.minPixels = request.minPixels;
    labelling.excludeEdgeBodies = request.excludeEdgeBodies;
    labelling.maxBodies = request.maxBodies;
    labelling.order = turn;
    std::vector<LabelledBody> bodies;
    try {
        bodies = LabelBodies(body.mask, labelling);
    } catch (const TooManyBodies&) {
        throw Exception("more than " + std::to_string(request.maxBodies) +
                        " bodies: drop small ones with --min-pixels, or allow more with "
                        "--max-bodies");
    }
    if (bodies.empty()) {
        throw Exception(
            "no body found: every body was dropped by --min-pixels or "
            "--exclude-edge-bodies");
    }
    if (request.bodies == BodiesMode::Largest) {
        // The first of the largest, in the order of the numbers.
        const auto largest = std::max_element(bodies.begin(), bodies.end(),
                                              [](const LabelledBody& a, const LabelledBody& b) {
                                                  return a.sums.count < b.sums.count;
                                              });
        return {{static_cast<std::int32_t>(largest - bodies.begin() + 1),
                 *largest,
                 {largest->firstPixel}}};
    }
    if (request.bodies == BodiesMode::One) {
        LabelledBody all = bodies.front();
        std::vector<std::array<std::int32_t, 2>> parts{all.firstPixel};
        for (std::size_t i = 1; i < bodies.size(); ++i) {
            all.sums += bodies[i].sums;
            all.box = Union(all.box, bodies[i].box);
            all.touchesEdge = all.touchesEdge || bodies[i].touchesEdge;
            parts.push_back(bodies[i].firstPixel);
        }
        return {{0, all, parts}};
    }
    std::vector<NumberedBody> numbered;
    numbered.reserve(bodies.size());
    for (std::size_t i = 0; i < bodies.size(); ++i)
        numbered.push_back({static_cast<std::int32_t>(i + 1), bodies[i], {bodies[i].firstPixel}});
    return numbered;
}

}  // namespace wirolit
