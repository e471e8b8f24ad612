#include "measure/measurement.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <functional>
#include <new>
#include <optional>
#include <utility>

#include "detection/body_walk.h"
#include "detection/edge_weights.h"
#include "detection/labelling.h"
#include "detection/segmentation.h"
#include "imaging/picture_loading.h"
#include "measure/annotation.h"
#include "measure/body_selection.h"
#include "measure/decoding_progress.h"
#include "measure/memory_limit.h"
#include "measure/scene_painting.h"
#include "measure/sheet_measurement.h"
#include "measure/window_detection.h"
#include "measure/window_moment.h"
#include "platform/black_runs.h"
#include "platform/error_text.h"
#include "platform/errors.h"
#include "platform/extended.h"
#include "platform/interruption.h"
#include "platform/orientation.h"
#include "platform/pixel_box.h"
#include "properties/plate_scale.h"
#include "properties/upright_sums.h"

namespace wirolit {

namespace {

// A picture that cannot be measured with the options given.
class PictureFault : public Exception {
  public:
    using Exception::Exception;
};

double PixelSize(const MeasureRequest& request, const std::optional<Resolution>& fileResolution,
                 std::int32_t first, std::int32_t last) {
    switch (request.scale) {
        case ScaleSource::Length:
            if (const auto size = PixelSizeFromLength(request.length, first, last)) return *size;
            throw PictureFault("the body lies in one row, so --length gives no pixel size");
        case ScaleSource::PixelSize:
        case ScaleSource::Points:
            return request.pixelSize;
        case ScaleSource::FileResolution:
            if (!fileResolution) throw PictureFault("the file states no resolution");
            if (const auto size = PixelSizeFromResolution(*fileResolution)) return *size;
            throw PictureFault("the file states no single resolution for square pixels");
        case ScaleSource::PixelUnits:
        case ScaleSource::Sheet:
            break;
    }
    return 1;
}

// The mass of `pixels` counted in 1 / unit.
double Mass(const MeasureRequest& request, std::int64_t pixels, double pixelSize,
            std::int64_t unit) {
    switch (request.massSource) {
        case MassSource::ArealDensity:
            return MassFromArealDensity(pixels, pixelSize, request.arealDensity, unit);
        case MassSource::Density:
            return MassFromDensity(pixels, pixelSize, request.density, request.thickness, unit);
        case MassSource::Mass:
            break;
    }
    return request.mass;
}

std::string NoBodyText(const MeasureRequest& request, std::int32_t threshold) {
    std::string text = "no body found: no pixel ";
    text += request.tone == BodyTone::Light ? "above" : "at or below";
    text += " the threshold " + std::to_string(threshold);
    if (request.region) text += " in the region";
    return text;
}

BodyRule RuleOf(const MeasureRequest& request) {
    BodyRule rule;
    rule.tone = request.tone;
    rule.method = request.thresholdMethod;
    rule.threshold = request.threshold;
    rule.localRadius = request.localRadius;
    rule.region = request.region;
    rule.upright = !request.stored;
    rule.keepSums = request.edges == EdgeRule::Share;
    return rule;
}

// The sums of a body with its edge's pixels weighed by their shares, in 1 / kWeightOne, from the
// runs of each of its parts found again in the mask (by `walk`, which finds each body once).
MaskSums SharedSums(const NumberedBody& numbered, const DetectedBody& body, BodyWalk& walk) {
    EdgeScene scene{body.sums, body.width, body.candidates, body.mask, {}};
    if (body.background) {
        scene.background = [&body](std::int32_t y, std::int32_t begin, std::int32_t end,
                                   std::int32_t* levels) {
            body.background->Levels(y, begin, end, levels);
        };
    }
    // Each labelled part has levels of its own; the one body of every black pixel has each of
    // the mask's bodies as a part, found from the first pixel of each run not yet walked.
    MaskSums sums;
    for (const std::array<std::int32_t, 2>& seed : numbered.parts)
        sums += WeightedSums(walk.Runs(seed), scene);
    if (numbered.parts.empty()) {
        for (std::int32_t y = 0; y < body.mask.Height(); ++y) {
            ForEachBlackRun(body.mask, y, [&](std::int64_t begin, std::int64_t) {
                sums += WeightedSums(walk.Runs({static_cast<std::int32_t>(begin), y}), scene);
            });
        }
    }
    return sums;
}

// Measures a body by whole pixels, or, given `walk` and the sums the detection kept, with the
// shares of its edge's pixels.
BodyMeasurement MeasureBody(const NumberedBody& numbered, const PixelTurn& turn,
                            const MeasureRequest& request, const DetectedBody& body,
                            BodyWalk* walk) {
    const LabelledBody& stored = numbered.body;
    BodyMeasurement result;
    result.box = UprightBox(stored.box, turn);
    result.firstRow = result.box.y;
    result.lastRow = result.box.y + result.box.height - 1;
    result.touchesEdge = stored.touchesEdge;
    const double pixelSize =
        PixelSize(request, body.fileResolution, result.firstRow, result.lastRow);
    const bool shared = walk != nullptr && !body.sums.empty();
    const std::int64_t unit = shared ? kWeightOne : 1;
    const MaskSums sums =
        UprightSums(shared ? SharedSums(numbered, body, *walk) : stored.sums, turn);
    result.properties =
        ComputeMassProperties(sums, pixelSize, Mass(request, sums.count, pixelSize, unit), unit);
    result.properties.pixels = stored.sums.count;
    result.axis.kind = request.axisKind;
    result.axis.throughPx = request.through.value_or(result.properties.centroidPx);
    result.axis.angleDeg = request.angle;
    result.axisMoment = MomentAbout(result.properties, result.axis);
    if (request.massSource == MassSource::Density)
        result.tensor = PlateTensor(result.properties, request.thickness);
    return result;
}

// The pixel size of a body, which is all of its measurement that can fail when no body can
// overflow (see NoBodyOverflows).
void CheckScale(const LabelledBody& stored, const PixelTurn& turn, const MeasureRequest& request,
                const DetectedBody& body) {
    const PixelBox box = UprightBox(stored.box, turn);
    PixelSize(request, body.fileResolution, box.y, box.y + box.height - 1);
}

// True when no body of a picture of `width` x `height` can raise EOverflow in MeasureBody. Every
// value it stores is at most the largest of the picture's area, the mass, the longest distance
// and mass x (pixel size^2 x (8 D^2 + 1) + thickness^2), with D the picture's longer side plus
// the axis point's largest coordinate plus one, in pixels, and the mass at most the one given or
// the densities times the picture's area; and no other error of the arithmetic can come from
// finite values of that size. The bound is worked out in extended precision, far from its range.
bool NoBodyOverflows(const MeasureRequest& request, const DetectedBody& body, std::int32_t width,
                     std::int32_t height) {
    Extended size = 1;
    switch (request.scale) {
        case ScaleSource::Length:
            // length / rows, with at least one row between the first and the last
            size = request.length;
            break;
        case ScaleSource::PixelSize:
        case ScaleSource::Points:
            size = request.pixelSize;
            break;
        case ScaleSource::FileResolution: {
            if (!body.fileResolution) return false;
            const std::optional<double> fromFile = PixelSizeFromResolution(*body.fileResolution);
            if (!fromFile) return false;
            size = *fromFile;
            break;
        }
        case ScaleSource::PixelUnits:
        case ScaleSource::Sheet:
            break;
    }
    const Extended area = static_cast<Extended>(width) * height * size * size;
    Extended mass = request.mass;
    Extended thickness = 0;
    switch (request.massSource) {
        case MassSource::ArealDensity:
            mass = area * request.arealDensity;
            break;
        case MassSource::Density:
            mass = area * request.density * request.thickness;
            thickness = request.thickness;
            break;
        case MassSource::Mass:
            break;
    }
    Extended far = 0;
    if (request.through)
        far = std::max(std::fabs(Extended{(*request.through)[0]}),
                       std::fabs(Extended{(*request.through)[1]}));
    const Extended reach = std::max(width, height) + far + 1;
    const Extended moment = mass * (size * size * (8 * reach * reach + 1) + thickness * thickness);
    return std::max({area, mass, reach * size, moment}) < Extended{1e300};
}

// Hands a picture measured whole to the sink.
void HandOver(Measurement& record, MeasurementSink& sink) {
    const std::vector<BodyMeasurement> bodies = std::move(record.bodies);
    record.bodies.clear();
    sink.Picture(record, bodies.size());
    for (const BodyMeasurement& b : bodies) sink.Body(b);
}

// The first pass of --bodies each: the number of bodies, and every error that the collected
// bodies would raise, in the same order (the labelling's, then the first body's that cannot be
// measured, in the order of the numbers), before any body is handed out. `check` raises what
// measuring a body would.
std::size_t CountMeasurable(const MeasureRequest& request, const DetectedBody& body,
                            Orientation turn,
                            const std::function<void(const NumberedBody&)>& check) {
    std::size_t count = 0;
    std::exception_ptr failure;
    ForEachSelectedBody(request, body, turn, !body.sums.empty(), [&](const NumberedBody& b) {
        ++count;
        if (failure) return;
        try {
            check(b);
        } catch (const Interrupted&) {
            throw;
        } catch (...) {
            failure = std::current_exception();
        }
    });
    if (failure) std::rethrow_exception(failure);
    return count;
}

void Measure(Measurement& record, const MeasureRequest& request, const std::string& decimalMark,
             std::optional<int> helperThreads, const FillSink& fill, MeasurementSink& sink) {
    // The sheet's markers need the picture itself. Its few bodies are collected, since one on the
    // working area's outline fails the picture after others were summed.
    if (request.scale == ScaleSource::Sheet) {
        if (MeasureSheetPicture(record, request, fill)) {
            HandOver(record, sink);
            return;
        }
        // --sheet auto, and the photo shows no sheet: the picture is read again.
        Measure(record, WithoutSheet(request), decimalMark, helperThreads, fill, sink);
        return;
    }
    // Otherwise only the mask is needed: a JPEG's rows are detected as they are decoded, so that
    // the picture is never stored whole.
    DetectedBody body;
    // The window's own press detects the stored picture, as the window does.
    std::optional<DetectedBody> windowBody;
    if (request.window) {
        WindowDetectionSink detection(RuleOf(request));
        fill(detection);
        MeasuredAndWindowBodies bodies = detection.Finish();
        body = std::move(bodies.measured);
        windowBody = std::move(bodies.window);
    } else {
        MaskSink detection(RuleOf(request));
        fill(detection);
        body = detection.Finish();
    }
    record.orientation = body.orientation;
    record.threshold = body.threshold;
    record.thresholdMethod = body.thresholdMethod;
    record.localRadius = body.localRadius;
    // The shares walk each body's parts.
    const bool shares = !body.sums.empty();
    if (shares) record.edges = EdgeRule::Share;
    // The shares find each body's runs again, once in each pass over the bodies.
    const auto newWalk = [&]() -> std::optional<BodyWalk> {
        if (body.sums.empty()) return std::nullopt;
        return std::optional<BodyWalk>(std::in_place, body.mask, request.connectivity);
    };
    const auto walkOf = [](std::optional<BodyWalk>& walk) { return walk ? &*walk : nullptr; };
    const Orientation turn = request.stored ? Orientation::TopLeft : body.orientation;
    const PixelTurn map(turn, body.width, body.height);
    const auto [width, height] = map.UprightSize();
    record.width = width;
    record.height = height;
    if (body.objectPixelCount == 0) throw PictureFault(NoBodyText(request, body.threshold));

    record.pixelUnits = request.scale == ScaleSource::PixelUnits;
    const auto window = [&] {
        if (!request.window) return;
        const DetectedBody& seen = windowBody ? *windowBody : body;
        record.window =
            WindowMoment(*request.window, request.axisKind, seen.mask, seen.objectPixelCount,
                         seen.firstObjectRow, seen.lastObjectRow, decimalMark, helperThreads);
    };
    if (request.annotate || request.view) {
        // The drawing needs every body's marks: the bodies are measured whole first.
        const std::vector<NumberedBody> stored = StoredBodies(request, body, turn);
        record.bodies.reserve(stored.size());
        std::optional<BodyWalk> walk = newWalk();
        for (const NumberedBody& b : stored) {
            record.bodies.push_back(MeasureBody(b, map, request, body, walkOf(walk)));
            record.bodies.back().number = b.number;
        }
        std::vector<AnnotatedBody> drawn;
        drawn.reserve(stored.size());
        for (std::size_t i = 0; i < stored.size(); ++i) {
            const BodyMeasurement& b = record.bodies[i];
            drawn.push_back({b.number, stored[i].body.firstPixel, b.box, b.properties, b.axis});
        }
        ViewScene scene =
            AnnotationScene(body.mask, map, request.connectivity, drawn, !record.pixelUnits);
        if (request.annotate) record.annotation = {PaintScene(scene)};
        if (request.view) record.view = std::move(scene);
        window();
        HandOver(record, sink);
        return;
    }
    FillHolesIfAsked(request, body);
    const auto measure = [&](const NumberedBody& b, std::optional<BodyWalk>& walk) {
        BodyMeasurement measured = MeasureBody(b, map, request, body, walkOf(walk));
        measured.number = b.number;
        return measured;
    };
    if (request.bodies == BodiesMode::Each) {
        const bool cannotOverflow = NoBodyOverflows(request, body, width, height);
        std::optional<BodyWalk> checkWalk = cannotOverflow ? std::nullopt : newWalk();
        const std::size_t count = CountMeasurable(request, body, turn, [&](const NumberedBody& b) {
            if (cannotOverflow) {
                CheckScale(b.body, map, request, body);
            } else {
                measure(b, checkWalk);
            }
        });
        checkWalk.reset();
        window();
        sink.Picture(record, count);
        std::optional<BodyWalk> walk = newWalk();
        ForEachSelectedBody(request, body, turn, shares,
                            [&](const NumberedBody& b) { sink.Body(measure(b, walk)); });
        return;
    }
    // The one body, or the largest, once the labelling has seen every body.
    std::optional<BodyMeasurement> only;
    std::optional<BodyWalk> walk = newWalk();
    ForEachSelectedBody(request, body, turn, shares,
                        [&](const NumberedBody& b) { only = measure(b, walk); });
    window();
    sink.Picture(record, 1);
    sink.Body(*only);
}

// Keeps every body in the record.
class CollectedBodies : public MeasurementSink {
  public:
    void Picture(const Measurement&, std::size_t bodies) override { bodies_.reserve(bodies); }
    void Body(const BodyMeasurement& body) override { bodies_.push_back(body); }

    std::vector<BodyMeasurement> bodies_;
};

// Every failure but an interruption ends in a record that is not ok.
Measurement MeasureInto(const std::string& file, const MeasureRequest& request,
                        const std::string& decimalMark, std::optional<int> helperThreads,
                        const FillSink& fill, MeasurementSink& sink) {
    Measurement record;
    record.file = file;
    record.threshold = request.threshold;
    // The sink sees the record as it will be, once the measurement gets that far.
    record.ok = true;
    std::string message;
    try {
        Measure(record, request, decimalMark, helperThreads, fill, sink);
        return record;
    } catch (const Interrupted&) {
        throw;
    } catch (const EOutOfMemory&) {
        message = OutOfMemoryText();
    } catch (const std::bad_alloc&) {
        message = OutOfMemoryText();
    } catch (...) {
        message = CurrentErrorMessage();
    }
    Measurement failed;
    failed.file = file;
    failed.threshold = request.threshold;
    failed.error = ErrorBoxText(message);
    return failed;
}

// MeasureInto with the bodies collected into the record.
Measurement MeasureCollected(const std::string& file, const MeasureRequest& request,
                             const std::string& decimalMark, std::optional<int> helperThreads,
                             const FillSink& fill) {
    CollectedBodies collected;
    Measurement record = MeasureInto(file, request, decimalMark, helperThreads, fill, collected);
    if (record.ok) record.bodies = std::move(collected.bodies_);
    return record;
}

}  // namespace

Measurement MeasurePicture(const std::string& file, const MeasureRequest& request,
                           const std::string& decimalMark, std::optional<int> helperThreads,
                           MeasurementSink& sink) {
    return MeasureInto(
        file, request, decimalMark, helperThreads,
        [&file](PictureSink& picture) { LoadPictureInto(file, picture); }, sink);
}

Measurement MeasurePicture(const std::string& file, const MeasureRequest& request,
                           const std::string& decimalMark, std::optional<int> helperThreads) {
    return MeasureCollected(file, request, decimalMark, helperThreads,
                            [&file](PictureSink& sink) { LoadPictureInto(file, sink); });
}

Measurement MeasureBytes(std::span<const std::uint8_t> bytes, const std::string& name,
                         const MeasureRequest& request, const std::string& decimalMark,
                         std::optional<int> helperThreads) {
    return MeasureCollected(name, request, decimalMark, helperThreads,
                            [&](PictureSink& sink) { LoadBytesInto(bytes, name, sink); });
}

Measurement MeasureBytes(std::span<const std::uint8_t> bytes, const std::string& name,
                         const MeasureRequest& request, const std::string& decimalMark,
                         std::optional<int> helperThreads, ProgressSink& progress) {
    return MeasureCollected(name, request, decimalMark, helperThreads, [&](PictureSink& sink) {
        DecodingProgress reported(sink, progress);
        LoadBytesInto(bytes, name, reported);
    });
}

Measurement MeasureBitmap(Bitmap picture, const std::string& name, const MeasureRequest& request,
                          const std::string& decimalMark, std::optional<int> helperThreads) {
    // With --sheet auto a photo that shows no sheet is read twice: the first time a copy.
    bool again = request.scale == ScaleSource::Sheet && request.findPaper;
    return MeasureCollected(name, request, decimalMark, helperThreads, [&](PictureSink& sink) {
        if (std::exchange(again, false)) {
            sink.Take(picture.Clone());
        } else {
            sink.Take(std::move(picture));
        }
    });
}

}  // namespace wirolit
