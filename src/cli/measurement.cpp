/*
 * Measures one picture into a record: the two public entry points differ only in the FillSink that
 * delivers the pixels, and both run through MeasureInto, which turns failures into failed records.
 * Measure lets the sink build the mask, has StoredBodies choose the bodies, and gives each to
 * MeasureBody for its scale, mass and moment. The annotated picture and the window's moment
 * follow, both from the mask as StoredBodies left it. A picture measured on the sheet leaves this
 * path at the start for MeasureSheetPicture. Nothing is kept between calls; a call's state lives
 * in its record and its DetectedBody.
 */
#include "cli/measurement.h"

#include <algorithm>
#include <functional>
#include <map>
#include <set>

#include "axis/placement.h"
#include "cli/annotation.h"
#include "cli/body_selection.h"
#include "cli/sheet_measurement.h"
#include "detection/labelling.h"
#include "detection/segmentation.h"
#include "imaging/display_fitting.h"
#include "imaging/picture_loading.h"
#include "inertia/moment.h"
#include "numbers/number_text.h"
#include "platform/error_text.h"
#include "platform/errors.h"
#include "platform/interruption.h"
#include "platform/orientation.h"
#include "platform/pixel_box.h"
#include "platform/progress.h"
#include "properties/plate_scale.h"
#include "properties/upright_sums.h"

namespace wirolit::cli {

namespace {

// A picture that cannot be measured with the options given.
class PictureFault : public Exception {
  public:
    using Exception::Exception;
};

// Perpendicular leaves the switch and takes the final return, so there is a result for each kind.
TAxisKind WindowKind(AxisLine::Kind kind) {
    switch (kind) {
        case AxisLine::Kind::Vertical:
            return akVertical;
        case AxisLine::Kind::Horizontal:
            return akHorizontal;
        case AxisLine::Kind::Oblique:
            return akOblique;
        case AxisLine::Kind::Perpendicular:
            break;
    }
    return akPerpendicular;
}

// Metres per pixel for one body. `first` and `last` are that body's own upright rows and matter
// only for --length, where bodies of different heights get different sizes. Throws PictureFault
// when the chosen source yields no size.
double PixelSize(const Options& options, const std::optional<Resolution>& fileResolution,
                 std::int32_t first, std::int32_t last) {
    switch (options.scale) {
        case ScaleSource::Length:
            if (const auto size = PixelSizeFromLength(options.length, first, last)) return *size;
            throw PictureFault("the body lies in one row, so --length gives no pixel size");
        case ScaleSource::PixelSize:
        case ScaleSource::Points:
            return options.pixelSize;
        case ScaleSource::FileResolution:
            if (!fileResolution) throw PictureFault("the file states no resolution");
            if (const auto size = PixelSizeFromResolution(*fileResolution)) return *size;
            throw PictureFault("the file states no single resolution for square pixels");
        // PixelUnits takes a pixel as 1 m. Sheet does not get this far, since Measure hands such
        // pictures over before any body is measured.
        case ScaleSource::PixelUnits:
        case ScaleSource::Sheet:
            break;
    }
    return 1;
}

// The densities scale with the pixel count and the pixel size; a mass given outright is returned
// as it is, whatever the body's area.
double Mass(const Options& options, std::int64_t pixels, double pixelSize) {
    switch (options.massSource) {
        case MassSource::ArealDensity:
            return MassFromArealDensity(pixels, pixelSize, options.arealDensity);
        case MassSource::Density:
            return MassFromDensity(pixels, pixelSize, options.density, options.thickness);
        case MassSource::Mass:
            break;
    }
    return options.mass;
}

// The window after a load, a detection and a press at the window point: the same fitting, the
// same placement and the same sum, with the fields as the options typed them.
WindowResult WindowMoment(const WindowPoint& window, AxisLine::Kind kind, const Bitmap& mask,
                          std::int32_t count, std::int32_t first, std::int32_t last,
                          const std::string& decimalMark, std::optional<int> helperThreads) {
    // The window point is in pixels of the picture as displayed, not of the mask, so it is checked
    // against the displayed size: x from 0 to shownWidth - 1, y from 0 to DisplayHeight - 1.
    const std::int32_t shownWidth = DisplayWidth(mask.Width(), mask.Height());
    const auto [x, y] = window.point;
    if (x < 0 || y < 0 || x >= shownWidth || y >= DisplayHeight) {
        throw PictureFault("the window point " + std::to_string(x) + "," + std::to_string(y) +
                           " lies outside the picture shown, " + std::to_string(shownWidth) +
                           " x " + std::to_string(DisplayHeight));
    }
    AxisPlacement axis;
    axis.kind = WindowKind(kind);
    axis.x = x;
    axis.y = y;
    // Only an oblique axis needs a line equation; the other kinds are placed by x and y alone.
    if (axis.kind == akOblique) {
        axis.slope = ObliqueSlope(window.angle);
        axis.intercept = ObliqueIntercept(x, y, axis.slope);
    }
    NoProgress bar;
    WindowResult result;
    result.point = window.point;
    const double scale = DisplayScale(mask.Height());
    // This tests whether a number was given, not whether it is zero: a given 0 is passed on as 0
    // helpers, while an empty optional leaves the choice to ComputeMoment.
    result.moment = helperThreads
                        ? ComputeMoment(&mask, count, first, last, window.mass,
                                        window.referenceLength, axis, scale, bar, *helperThreads)
                        : ComputeMoment(&mask, count, first, last, window.mass,
                                        window.referenceLength, axis, scale, bar);
    result.text = NumberToText(result.moment, decimalMark);
    return result;
}

// The wording mirrors the tone: a light body is sought above the threshold, any other at or below
// it, so the threshold value itself counts as dark.
std::string NoBodyText(const Options& options, std::int32_t threshold) {
    std::string text = "no body found: no pixel ";
    text += options.tone == BodyTone::Light ? "above" : "at or below";
    text += " the threshold " + std::to_string(threshold);
    if (options.region) text += " in the region";
    return text;
}

// The region is read in the upright picture unless the stored layout is asked for, to match the
// turn that Measure applies to the results.
BodyRule RuleOf(const Options& options) {
    BodyRule rule;
    rule.tone = options.tone;
    rule.method = options.thresholdMethod;
    rule.threshold = options.threshold;
    rule.region = options.region;
    rule.regionUpright = !options.stored;
    return rule;
}

// Takes a body in stored coordinates and gives its results in the measured layout. The box is
// turned first because the pixel size may depend on the upright rows, and the mass in turn on the
// pixel size.
BodyMeasurement MeasureBody(const LabelledBody& stored, const PixelTurn& turn,
                            const Options& options, const DetectedBody& body) {
    BodyMeasurement result;
    result.box = UprightBox(stored.box, turn);
    result.firstRow = result.box.y;
    // The last row is inclusive: y 10 with height 5 gives rows 10 to 14.
    result.lastRow = result.box.y + result.box.height - 1;
    result.touchesEdge = stored.touchesEdge;
    const double pixelSize =
        PixelSize(options, body.fileResolution, result.firstRow, result.lastRow);
    const MaskSums sums = UprightSums(stored.sums, turn);
    result.properties =
        ComputeMassProperties(sums, pixelSize, Mass(options, sums.count, pixelSize));
    result.axis.kind = options.axisKind;
    // Without a given point the axis passes through this body's own centroid, so each body of a
    // picture gets its own axis.
    result.axis.throughPx = options.through.value_or(result.properties.centroidPx);
    result.axis.angleDeg = options.angle;
    result.axisMoment = MomentAbout(result.properties, result.axis);
    // The tensor needs the plate's thickness, which is used only with a volume density; for the
    // other mass sources it stays unset.
    if (options.massSource == MassSource::Density)
        result.tensor = PlateTensor(result.properties, options.thickness);
    return result;
}

// Fills `record` step by step and throws on failure, possibly leaving it half filled; MeasureInto
// then discards it.
void Measure(Measurement& record, const Options& options, const std::string& decimalMark,
             std::optional<int> helperThreads, const std::string& annotationPath,
             const FillSink& fill) {
    // The sheet's markers need the picture itself.
    if (options.scale == ScaleSource::Sheet) {
        MeasureSheetPicture(record, options, fill, annotationPath);
        return;
    }
    // Otherwise only the mask is needed: a JPEG's rows are detected as they are decoded, so that
    // the picture is never stored whole.
    MaskSink sink(RuleOf(options));
    // The sink must have received the whole picture before Finish is called for the mask, its
    // counts and the threshold used.
    fill(sink);
    DetectedBody body = sink.Finish();
    record.orientation = body.orientation;
    record.threshold = body.threshold;
    record.thresholdMethod = body.thresholdMethod;
    // With the stored layout TopLeft stands for no turn, while record.orientation still reports
    // what the file says.
    const Orientation turn = options.stored ? Orientation::TopLeft : body.orientation;
    const PixelTurn map(turn, body.width, body.height);
    const auto [width, height] = map.UprightSize();
    record.width = width;
    record.height = height;
    // This must precede StoredBodies, which relies on a mask that is not empty.
    if (body.objectPixelCount == 0) throw PictureFault(NoBodyText(options, body.threshold));

    record.pixelUnits = options.scale == ScaleSource::PixelUnits;
    // May replace body.mask with its filled form, so the annotation and the window's sum have to
    // come after it.
    const std::vector<NumberedBody> stored = StoredBodies(options, body, turn);
    record.bodies.reserve(stored.size());
    for (const NumberedBody& b : stored) {
        record.bodies.push_back(MeasureBody(b.body, map, options, body));
        record.bodies.back().number = b.number;
    }
    if (!annotationPath.empty()) {
        std::vector<AnnotatedBody> drawn;
        drawn.reserve(stored.size());
        // record.bodies was filled in the order of `stored`, so one index joins a body's results
        // to its first pixel, which stays in stored coordinates while the box is upright.
        for (std::size_t i = 0; i < stored.size(); ++i) {
            const BodyMeasurement& b = record.bodies[i];
            drawn.push_back({b.number, stored[i].body.firstPixel, b.box, b.properties, b.axis});
        }
        WriteAnnotatedPicture(annotationPath, body.mask, map, options.connectivity, drawn);
    }
    // One result for the picture rather than one per body: the sum gets the mask with the pixel
    // count and the row range from the detection.
    if (options.window) {
        record.window =
            WindowMoment(*options.window, options.axisKind, body.mask, body.objectPixelCount,
                         body.firstObjectRow, body.lastObjectRow, decimalMark, helperThreads);
    }
}

// Every failure but an interruption ends in a record that is not ok.
Measurement MeasureInto(const std::string& file, const Options& options,
                        const std::string& decimalMark, std::optional<int> helperThreads,
                        const std::string& annotationPath, const FillSink& fill) {
    Measurement record;
    record.file = file;
    record.threshold = options.threshold;
    std::string message;
    try {
        Measure(record, options, decimalMark, helperThreads, annotationPath, fill);
        record.ok = true;
        return record;
    } catch (const Interrupted&) {
        // Has to stand before the catch-all, which would otherwise turn a requested stop into an
        // ordinary failed record.
        throw;
    } catch (...) {
        // Read inside the handler, while the exception is still the current one.
        message = CurrentErrorMessage();
    }
    // A fresh record, so that sizes or bodies set before the failure do not appear beside the
    // error. It keeps the file and the threshold from the options.
    Measurement failed;
    failed.file = file;
    failed.threshold = options.threshold;
    failed.error = ErrorBoxText(message);
    return failed;
}

}  // namespace

// `folder` must not be empty, since its last character is read; main calls this only when a folder
// is given. The result has one path for each entry of `files`, at the same index. For folder
// "out", the files a/p.bmp, b/p.bmp, a/p.bmp give out/p.bmp.png, out/p.bmp-2.png, out/p.bmp.png.
std::vector<std::string> AnnotationPaths(const std::string& folder,
                                         const std::vector<std::string>& files) {
    const std::string prefix = folder + (folder.back() == '/' ? "" : "/");
    std::map<std::string, std::string> pathOfFile;
    std::set<std::string> taken;
    std::vector<std::string> paths;
    paths.reserve(files.size());
    for (const std::string& file : files) {
        // Files are the same only when their text is: p.bmp and ./p.bmp count as two, and the
        // second gets a suffix.
        auto [known, added] = pathOfFile.try_emplace(file);
        if (added) {
            const std::size_t slash = file.find_last_of('/');
            const std::string name = slash == std::string::npos ? file : file.substr(slash + 1);
            std::string path = prefix + name + ".png";
            // Each candidate is checked too, because a file's own name may already end in a
            // suffix: after a/x and b/x-2, the file c/x finds x.png and x-2.png taken and gets
            // x-3.png.
            for (int n = 2; taken.contains(path); ++n)
                path = prefix + name + "-" + std::to_string(n) + ".png";
            taken.insert(path);
            known->second = path;
        }
        paths.push_back(known->second);
    }
    return paths;
}

// The reader runs inside MeasureInto, so a file that cannot be loaded also ends as a failed
// record. The lambda may hold `file` by reference because it is not used after this call.
Measurement MeasurePicture(const std::string& file, const Options& options,
                           const std::string& decimalMark, std::optional<int> helperThreads,
                           const std::string& annotationPath) {
    return MeasureInto(file, options, decimalMark, helperThreads, annotationPath,
                       [&file](PictureSink& sink) { LoadPictureInto(file, sink); });
}

// The picture is moved into the sink, so this FillSink can deliver it only once.
Measurement MeasureBitmap(Bitmap picture, const std::string& name, const Options& options,
                          const std::string& decimalMark, std::optional<int> helperThreads,
                          const std::string& annotationPath) {
    return MeasureInto(name, options, decimalMark, helperThreads, annotationPath,
                       [&picture](PictureSink& sink) { sink.Take(std::move(picture)); });
}

}  // namespace wirolit::cli
