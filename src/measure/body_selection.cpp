/*
 * Turns a detected mask into the bodies that the request asks for and hands each to a callback. A
 * plain request for one body is answered by summing the mask directly; other requests go through
 * ForEachBody, whose labelled bodies are passed on at once, compared for the largest, or merged
 * into one. Holes have to be filled before the bodies are taken, because ForEachSelectedBody only
 * reads the mask; StoredBodies does both in that order and collects the results.
 */
#include "measure/body_selection.h"

#include <optional>
#include <string>

#include "platform/errors.h"
#include "platform/pixel_box.h"

namespace wirolit {

namespace {

// Labelling is needed to tell bodies apart, and to fill or filter them.
bool NeedsLabelling(const MeasureRequest& request) {
    // A least size of 1 drops nothing, so only larger values call for labelling.
    return request.bodies != BodiesMode::One || request.fillHoles || request.minPixels > 1 ||
           request.excludeEdgeBodies;
}

}  // namespace

void FillHolesIfAsked(const MeasureRequest& request, DetectedBody& body) {
    if (request.fillHoles)
        body.mask = FilledHoles(body.mask, body.candidates, request.connectivity);
}

void ForEachSelectedBody(const MeasureRequest& request, const DetectedBody& body, Orientation turn,
                         bool withParts, const std::function<void(const NumberedBody&)>& receive) {
    if (!NeedsLabelling(request)) {
        NumberedBody whole;
        whole.body.sums = SumMask(body.mask);
        // The mask must have at least one black pixel here, as the box is taken without a test.
        whole.body.box = *BlackBox(body.mask);
        whole.body.touchesEdge = TouchesBorder(whole.body.box, body.candidates);
        receive(whole);
        return;
    }
    LabellingOptions labelling;
    labelling.connectivity = request.connectivity;
    labelling.bounds = body.candidates;
    labelling.minPixels = request.minPixels;
    labelling.excludeEdgeBodies = request.excludeEdgeBodies;
    labelling.maxBodies = request.maxBodies;
    labelling.order = turn;
    std::int32_t count = 0;
    // The body of --bodies one or largest, as it grows or changes.
    std::optional<NumberedBody> chosen;
    const auto take = [&](const LabelledBody& labelled) {
        // Counts each body the labelling hands over, chosen or not, so the largest keeps its
        // number among all. With 40, 90 and 90 pixels, number 2 is chosen: the third is not larger
        // and does not replace it.
        ++count;
        switch (request.bodies) {
            case BodiesMode::Each:
                receive({count, labelled, {labelled.firstPixel}});
                break;
            case BodiesMode::Largest:
                // The first of the largest, in the order of the numbers.
                if (!chosen || labelled.sums.count > chosen->body.sums.count)
                    chosen = NumberedBody{count, labelled, {labelled.firstPixel}};
                break;
            case BodiesMode::One:
                if (!chosen) {
                    chosen = NumberedBody{0, labelled, {}};
                } else {
                    // The first body starts the total under number 0 and later ones are added to
                    // it, so the sums, box and edge flag cover just the bodies that passed the
                    // filters.
                    LabelledBody& all = chosen->body;
                    all.sums += labelled.sums;
                    all.box = Union(all.box, labelled.box);
                    all.touchesEdge = all.touchesEdge || labelled.touchesEdge;
                }
                if (withParts) chosen->parts.push_back(labelled.firstPixel);
                break;
        }
    };
    try {
        ForEachBody(body.mask, labelling, take);
    } catch (const TooManyBodies&) {
        throw Exception("more than " + std::to_string(request.maxBodies) +
                        " bodies: drop small ones with --min-pixels, or allow more with "
                        "--max-bodies");
    }
    if (count == 0) {
        throw Exception(
            "no body found: every body was dropped by --min-pixels or "
            "--exclude-edge-bodies");
    }
    // Only the one and largest modes set this, and neither is final before the scan ends. In the
    // mode for each body it is empty, so nothing is handed out twice.
    if (chosen) receive(*chosen);
}

std::vector<NumberedBody> StoredBodies(const MeasureRequest& request, DetectedBody& body,
                                       Orientation turn) {
    FillHolesIfAsked(request, body);
    std::vector<NumberedBody> bodies;
    ForEachSelectedBody(request, body, turn, true,
                        [&bodies](const NumberedBody& b) { bodies.push_back(b); });
    return bodies;
}

}  // namespace wirolit
