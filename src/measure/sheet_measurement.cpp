#include "measure/sheet_measurement.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "detection/auto_threshold.h"
#include "detection/body_walk.h"
#include "detection/local_background.h"
#include "detection/segmentation.h"
#include "measure/body_selection.h"
#include "measure/scene_painting.h"
#include "measure/sheet_annotation.h"
#include "platform/black_runs.h"
#include "platform/errors.h"
#include "platform/orientation.h"
#include "platform/pixel_box.h"
#include "sheet/camera.h"
#include "sheet/edge_shares.h"
#include "sheet/gray_picture.h"
#include "sheet/hard_shadow.h"
#include "sheet/homography.h"
#include "sheet/lens_fit.h"
#include "sheet/markers.h"
#include "sheet/paper_choice.h"
#include "sheet/paper_grain.h"
#include "sheet/paper_level.h"
#include "sheet/plane_sums.h"
#include "sheet/working_area.h"

namespace wirolit {

namespace {

// The paper's tiles are about this many metres of the sheet a side where its pixels are largest:
// small enough to follow the soft edge of a shadow.
constexpr double kPaperTileM = 0.0025;

// Which way the stored picture's axes run in the picture as measured.
LocalBackground::Reversed ReversedOf(const PixelTurn& turn) {
    LocalBackground::Reversed reversed;
    for (const AffineCoordinate& form : turn.UprightForms()) {
        if (form.alongX < 0) reversed.columns = true;
        if (form.alongY < 0) reversed.rows = true;
    }
    return reversed;
}

// A hard shadow is sought this far of the sheet around a part's core (a 5 mm part's under a
// lamp 45 degrees off vertical), and a part's edge pixels touch both the part and the lit paper.
constexpr double kShadowReachM = 0.005;
constexpr std::int32_t kEdgePixels = 1;

// The rule of a fixed threshold, or the contrast to the paper (its difference under
// BodyTone::Auto) that the automatic threshold picks over the working area, with the paper's
// grain checked under it and a hard shadow's split on the dark side.
PaperRule RuleOver(const GrayPicture& picture, const RowSpans& spans, const PixelBox& box,
                   const PaperLevel& paper, const MeasureRequest& request, double pixelSizeMinM) {
    PaperRule rule{.tone = request.tone,
                   .relative = request.thresholdMethod != ThresholdMethod::Fixed,
                   .threshold = request.threshold};
    const BodyTone side = request.tone == BodyTone::Light ? BodyTone::Light : BodyTone::Dark;
    if (!rule.relative) {
        CheckPaperGrain(picture, spans, box, rule.threshold, side);
        return rule;
    }
    const PaperHistograms histograms = HistogramsInside(picture, spans, paper);
    const bool anyTone = request.tone == BodyTone::Auto;
    if (anyTone) rule.colourGrain = histograms.ColourGrain();
    const std::optional<std::int32_t> threshold = AutomaticThreshold(
        request.thresholdMethod,
        anyTone ? histograms.ColouredContrasts(rule.colourGrain) : histograms.contrasts);
    if (!threshold) {
        throw Exception(
            "the working area is all of one colour: no automatic threshold separates a body "
            "from the sheet");
    }
    rule.threshold = *threshold;
    const std::int32_t dark = DarkContrastOf(rule.tone, rule.threshold);
    CheckPaperGrain(picture, spans, paper, dark, side);
    if (side == BodyTone::Dark) {
        rule.shadowSplit =
            ShadowSplit(histograms.NeutralContrasts(), dark, histograms.Coloured(dark));
        rule.shadowNear = kEdgePixels;
        rule.shadowReach =
            static_cast<std::int32_t>(std::max(1L, std::lround(kShadowReachM / pixelSizeMinM)));
    }
    return rule;
}

double MassOf(const MeasureRequest& request, double areaM2) {
    switch (request.massSource) {
        case MassSource::ArealDensity:
            return areaM2 * request.arealDensity;
        case MassSource::Density:
            return areaM2 * request.thickness * request.density;
        case MassSource::Mass:
            break;
    }
    return request.mass;
}

// A stored picture point, fractions allowed, in the picture as measured.
std::array<double, 2> Measured(const PixelTurn& turn, PlanePoint stored) {
    const std::array<AffineCoordinate, 2> forms = turn.UprightForms();
    std::array<double, 2> out{};
    for (std::size_t k = 0; k < 2; ++k) {
        const AffineCoordinate& f = forms[k];
        out[k] = static_cast<double>(f.alongX) * stored.x +
                 static_cast<double>(f.alongY) * stored.y + static_cast<double>(f.offset);
    }
    return out;
}

// What the runs of one body add up to on the sheet.
struct SheetBody {
    AreaMoments sums;
    double left = std::numeric_limits<double>::infinity();
    double top = std::numeric_limits<double>::infinity();
    double right = -std::numeric_limits<double>::infinity();
    double bottom = -std::numeric_limits<double>::infinity();
    bool touchesOutline = false;

    void AddRun(const SheetFit& fit, const RowSpans& spans, std::int32_t row, std::int64_t begin,
                std::int64_t end) {
        thread_local std::vector<SheetVertex> outline;
        PixelsOnSheet(fit, row, begin, end, outline);
        AddOutline(sums, outline);
        sums.pixels += end - begin;
        const auto extend = [&](double x, double y) {
            left = std::min(left, x);
            right = std::max(right, x);
            top = std::min(top, y);
            bottom = std::max(bottom, y);
        };
        if (fit.lens.Straight()) {
            // The rectangle's corners, in the fit's own arithmetic.
            for (const double x : {begin - 0.5, end - 0.5}) {
                for (const double y : {row - 0.5, row + 0.5}) {
                    const PlanePoint p = fit.ToSheet({x, y});
                    extend(p.x, p.y);
                }
            }
        } else {
            for (const SheetVertex& v : outline)
                extend(static_cast<double>(v.x), static_cast<double>(v.y));
        }
        // A pixel on the working area's border: at its row's end, or under or over a pixel
        // outside it.
        touchesOutline = touchesOutline || !spans.Covers(row, begin - 1, end + 1) ||
                         !spans.Covers(row - 1, begin, end) || !spans.Covers(row + 1, begin, end);
    }
};

// The body's sums with whole pixels, or, given `edges`, with the shares of its edge's pixels.
SheetBody SumBody(const NumberedBody& numbered, const Bitmap& mask, BodyWalk& walk,
                  const SheetFit& fit, const RowSpans& spans, const EdgeSurroundings* edges) {
    SheetBody body;
    std::vector<BodyRun> runs;
    if (numbered.parts.empty()) {
        for (std::int32_t y = 0; y < mask.Height(); ++y) {
            ForEachBlackRun(mask, y, [&](std::int64_t b, std::int64_t e) {
                body.AddRun(fit, spans, y, b, e);
                if (edges) {
                    runs.push_back({y, static_cast<std::int32_t>(b), static_cast<std::int32_t>(e)});
                }
            });
        }
    } else {
        for (const std::array<std::int32_t, 2>& seed : numbered.parts) {
            for (const BodyRun& run : walk.Runs(seed)) {
                body.AddRun(fit, spans, run[0], run[1], run[2]);
                if (edges) runs.push_back(run);
            }
        }
    }
    if (edges) {
        std::sort(runs.begin(), runs.end());
        body.sums = SharedSumsOnSheet(runs, *edges, fit);
    }
    OrientPositive(body.sums);
    return body;
}

std::string BodyName(std::int32_t number) {
    return number == 0 ? "the body" : "body " + std::to_string(number);
}

}  // namespace

bool MeasureSheetPicture(Measurement& record, const MeasureRequest& request, const FillSink& fill) {
    // The gray that the markers are searched in, with the rest of each pixel's R + G + B, is
    // made as the photo's rows are decoded; the photo itself is not kept.
    GraySink decoded;
    fill(decoded);
    GrayPicture gray = std::move(decoded.Gray());
    const std::int32_t width = gray.width;
    const std::int32_t height = gray.height;

    // Every paper's sheet has as many markers, so that the search is the same whether the paper
    // is given or found.
    const std::vector<DetectedMarker> detections = DetectMarkers(
        gray, request.findPaper ? MarkersOfAnySheet() : LayoutOf(request.paper).markers.size());
    Paper sheetPaper = request.paper;
    if (request.findPaper) {
        const std::optional<Paper> shown = PaperOfMarkers(detections);
        if (!shown) return false;
        sheetPaper = *shown;
    }
    record.orientation = decoded.FileOrientation();
    const Orientation turn = request.stored ? Orientation::TopLeft : decoded.FileOrientation();
    const PixelTurn map(turn, width, height);
    const auto [uprightWidth, uprightHeight] = map.UprightSize();
    record.width = uprightWidth;
    record.height = uprightHeight;

    const SheetLayout& layout = LayoutOf(sheetPaper);
    const std::vector<DetectedMarker> own = SheetMarkersOrError(detections, sheetPaper);
    std::optional<double> ignoredMm;
    const std::optional<double> exifFocal =
        FocalOfTags(decoded.FileCamera(), width, height, ignoredMm);
    const double lensScale = exifFocal.value_or(AssumedFocalPx(width, height));
    const SheetFit fit = request.lens == LensModel::Radial
                             ? FitSheetWithLens(own, layout, gray, lensScale)
                             : FitSheet(own, layout, width, height);
    const PlanePoint centre{(width - 1) / 2.0, (height - 1) / 2.0};
    const std::optional<double> planeFocal =
        exifFocal ? std::nullopt : FocalOfPlane(fit.sheetToPicture, centre, width, height);
    const double focalPx = exifFocal.value_or(planeFocal.value_or(lensScale));

    const RowSpans spans = WorkingAreaSpans(fit, layout, width, height);
    const std::optional<PixelBox> areaBox = spans.Box();
    if (!areaBox) throw Exception("the sheet's working area lies outside the picture");
    const auto radius =
        static_cast<std::int32_t>(std::max(4L, std::lround(kPaperTileM / 2 / fit.pixelSizeMaxM)));
    const PaperLevel paper(gray, spans, *areaBox, radius, ReversedOf(map));
    const PaperRule paperRule = RuleOver(gray, spans, *areaBox, paper, request, fit.pixelSizeMinM);

    // Only the working area's pixels that can be body are classified, from their sums.
    BodyRule rule;
    rule.region = UprightBox(*areaBox, map);
    rule.upright = !request.stored;
    const CandidateArea area = CandidateAreaOf(rule, width, height, record.orientation);
    DetectedBody body;
    PaperSplit split = BodyAgainstPaper(gray, spans, area, paper, paperRule);
    // An automatic threshold of contrast is the threshold of R + G + B at the paper's own level.
    const std::int32_t contrast = DarkContrastOf(paperRule.tone, paperRule.threshold);
    const std::int32_t threshold =
        paperRule.relative ? SumThresholdAt(contrast, split.level) : paperRule.threshold;
    record.threshold = threshold;
    record.thresholdMethod = request.thresholdMethod;
    body.mask = std::move(split.mask);
    body.candidates = area.Box();
    // The top view is drawn from the gray, and the shares of the bodies' edges are judged in it;
    // without either the gray goes before the bodies are summed.
    const bool shares = request.edges == EdgeRule::Share;
    if (!request.annotate && !request.view && !shares) gray = {};
    if (!BlackBox(body.mask)) {
        throw Exception(std::string("no body found: no pixel of the working area ") +
                        (request.tone == BodyTone::Light ? "above" : "at or below") +
                        " the threshold " + std::to_string(threshold));
    }

    const std::vector<NumberedBody> stored = StoredBodies(request, body, turn);
    BodyWalk walk(body.mask, request.connectivity);
    record.bodies.reserve(stored.size());
    std::vector<SheetAnnotatedBody> drawn;
    // Beside a hard shadow the shares keep the mask's edge, the shadow's split.
    const BitPlane nearShadow = shares ? split.shadow.Grown(kEdgeBand) : BitPlane(0, 0);
    const EdgeSurroundings surroundings{
        gray,      paper,        spans,
        body.mask, request.tone, nearShadow.Height() > 0 ? &nearShadow : nullptr};
    for (const NumberedBody& numbered : stored) {
        const SheetBody summed =
            SumBody(numbered, body.mask, walk, fit, spans, shares ? &surroundings : nullptr);
        if (summed.touchesOutline) {
            throw Exception(BodyName(numbered.number) +
                            " touches the working area's outline: lay every body inside it");
        }
        BodyMeasurement b;
        b.number = numbered.number;
        b.box = UprightBox(numbered.body.box, map);
        b.firstRow = b.box.y;
        b.lastRow = b.box.y + b.box.height - 1;
        b.properties = ComputeMassProperties(
            summed.sums, MassOf(request, static_cast<double>(summed.sums.area)));
        MassProperties& p = b.properties;
        p.centroidPx = Measured(map, fit.ToPicture({p.centroidM[0], p.centroidM[1]}));
        b.boxM = {summed.left, summed.top, summed.right - summed.left, summed.bottom - summed.top};

        // The axis in the sheet's plane: the moment about it from the centroid in metres.
        const std::array<double, 2> through = request.through.value_or(p.centroidM);
        MassProperties onSheet = p;
        onSheet.centroidPx = p.centroidM;
        onSheet.pixelSizeM = 1;
        AxisLine axisOnSheet{request.axisKind, through, request.angle};
        b.axisMoment = MomentAbout(onSheet, axisOnSheet);
        b.throughM = through;
        b.axis = axisOnSheet;
        b.axis.throughPx = Measured(map, fit.ToPicture({through[0], through[1]}));
        if (request.massSource == MassSource::Density) b.tensor = PlateTensor(p, request.thickness);
        record.bodies.push_back(b);
        if (request.annotate || request.view)
            drawn.push_back({b.number, numbered.parts, *b.boxM, p, axisOnSheet});
    }
    if (request.annotate || request.view) {
        ViewScene scene = SheetScene(gray, body.mask, fit, layout, request.connectivity, drawn);
        if (request.annotate) record.annotation = {PaintScene(scene), true};
        if (request.view) record.view = std::move(scene);
    }
    SheetSummary summary;
    summary.paper = sheetPaper;
    summary.markersFound = static_cast<int>(own.size());
    summary.rmsPx = fit.rmsPx;
    summary.pixelSizeMinM = fit.pixelSizeMinM;
    summary.pixelSizeMaxM = fit.pixelSizeMaxM;
    summary.paperLevel = split.level;
    summary.paperSpread = split.spread;
    summary.tone = request.tone;
    summary.edges = request.edges;
    const RadialLens lens = fit.lens.Rescaled(focalPx);
    summary.lens = request.lens;
    summary.k1 = lens.k1;
    summary.k2 = lens.k2;
    summary.rmsPxPlaneAlone = fit.rmsPxPlaneAlone;
    summary.focalPx = focalPx;
    summary.focalSource = exifFocal    ? FocalSource::Exif
                          : planeFocal ? FocalSource::Plane
                                       : FocalSource::Assumed;
    summary.cameraHeightM = CameraHeightM(fit.sheetToPicture, centre, focalPx);
    summary.ignoredExifFocalMm = ignoredMm;
    record.sheet = summary;
    return true;
}

}  // namespace wirolit
