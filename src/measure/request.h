// What one measurement of a picture asks for: which pixels are body and which bodies are kept,
// how the picture is scaled and the bodies weighed, the axis, and what is drawn. Every front end
// fills one of these; none of its fields is about a front end's own input or output.
#pragma once

#include <array>
#include <cstdint>
#include <optional>

#include "detection/body_rule.h"
#include "detection/labelling.h"
#include "properties/mass_properties.h"
#include "sheet/sheet_layout.h"

namespace wirolit {

// Points: the pixel size of two points a known distance apart, worked out once they are read.
// Sheet: the printed sheet's markers give the plane and its scale.
enum class ScaleSource { PixelUnits, Length, PixelSize, FileResolution, Points, Sheet };
enum class MassSource { Mass, ArealDensity, Density };
// One body of all the body pixels (the window's), a record for each connected body, or the
// body with the most pixels.
enum class BodiesMode { One, Each, Largest };
// How a body's pixels on its edge count: by their share of it (sheet/edge_shares), or whole.
enum class EdgeRule { Share, Whole };
// With the sheet: the lens's radial distortion fitted with the plane, or the plane alone.
enum class LensModel { Radial, None };

// The window's own computation: the point pressed on the fitted picture and the numbers as the
// window's fields would read them.
struct WindowPoint {
    std::array<std::int32_t, 2> point{};  // display coordinates
    double mass = 1;                      // Edit1 as stored
    double referenceLength = 1;           // Edit2 as stored
    long double angle = 0;                // Edit4 as stored, for the oblique kind
};

struct MeasureRequest {
    std::int32_t threshold = 260;  // with ThresholdMethod::Fixed
    ThresholdMethod thresholdMethod = ThresholdMethod::Fixed;
    std::optional<std::int32_t> localRadius;  // with ThresholdMethod::Local; none: the default
    BodyTone tone = BodyTone::Dark;
    std::optional<PixelBox> region;  // in the picture as measured (upright unless `stored`)
    bool stored = false;             // measure the stored layout, not the upright picture

    BodiesMode bodies = BodiesMode::One;
    Connectivity connectivity = Connectivity::Eight;
    bool fillHoles = false;
    std::int64_t minPixels = 1;
    bool excludeEdgeBodies = false;
    std::int64_t maxBodies = 10000;

    ScaleSource scale = ScaleSource::PixelUnits;
    double length = 0;        // metres between the first and the last object row
    double pixelSize = 1;     // metres per pixel, also of ScaleSource::Points
    Paper paper = Paper::A4;  // with ScaleSource::Sheet, unless `findPaper`
    // --sheet auto: the paper is the one whose markers the photo shows; a photo that shows no
    // paper's markers is measured as without the sheet (WithoutSheet).
    bool findPaper = false;
    // A body's edge pixels by their share: the sheet's default; without the sheet only under an
    // automatic threshold, whose kept sums the shares are judged from, and only when asked.
    EdgeRule edges = EdgeRule::Whole;
    // The rule without the sheet of --sheet auto: the shares only when asked and automatic.
    EdgeRule edgesWithoutSheet = EdgeRule::Whole;
    // The threshold's method without the sheet, whose own default is an automatic one.
    ThresholdMethod methodWithoutSheet = ThresholdMethod::Fixed;
    // The body's tone without the sheet: what differs from the paper needs the paper, so a
    // picture without one takes its dark bodies (as without --sheet) unless light ones are asked.
    BodyTone toneWithoutSheet = BodyTone::Dark;
    LensModel lens = LensModel::Radial;  // with ScaleSource::Sheet

    MassSource massSource = MassSource::Mass;
    double mass = 1;
    bool perArealDensity = false;  // no mass given for several bodies: 1 kg/m^2
    double arealDensity = 0;
    double density = 0;
    double thickness = 0;

    AxisLine::Kind axisKind = AxisLine::Kind::Perpendicular;
    // Picture pixels, or sheet metres with the sheet; none: the centroid.
    std::optional<std::array<double, 2>> through;
    double angle = 0;

    std::optional<WindowPoint> window;

    // Draw the annotated picture (with the sheet, its top view) into the measurement.
    bool annotate = false;
    // Keep the annotated picture's scene, unpainted, in the measurement (Measurement::view).
    bool view = false;
};

// The request of --sheet auto for a photo that shows no paper's markers: the same options
// without --sheet, in pixel units.
inline MeasureRequest WithoutSheet(MeasureRequest request) {
    request.scale = ScaleSource::PixelUnits;
    request.findPaper = false;
    request.thresholdMethod = request.methodWithoutSheet;
    request.tone = request.toneWithoutSheet;
    request.edges = request.edgesWithoutSheet;
    return request;
}

}  // namespace wirolit
