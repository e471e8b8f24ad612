// One picture measured: loaded and detected as the window does, then its mass properties.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "detection/labelling.h"
#include "imaging/picture_sink.h"
#include "measure/request.h"
#include "measure/view_scene.h"
#include "platform/bitmap.h"
#include "platform/orientation.h"
#include "platform/progress.h"
#include "properties/mass_properties.h"
#include "sheet/camera.h"

namespace wirolit {

// A drawn picture of a measurement, for a front end to show or save.
struct AnnotatedPicture {
    Bitmap pixels;  // Rgb24
    // A photo's grain (the sheet's top view) rather than flat colours.
    bool photographic = false;
};

struct WindowResult {
    std::array<std::int32_t, 2> point{};
    double moment = 0;
    std::string text;  // the result field's text under the decimal mark in use
};

// One body of a picture, in the picture as measured (upright unless the stored layout is asked).
struct BodyMeasurement {
    std::int32_t number = 0;  // 1, 2, ... with --bodies each or largest; 0 for the one body
    std::int32_t firstRow = 0;
    std::int32_t lastRow = 0;
    PixelBox box;
    bool touchesEdge = false;
    MassProperties properties;
    AxisLine axis;
    double axisMoment = 0;
    std::optional<std::array<std::array<double, 3>, 3>> tensor;
    // Measured on the sheet: the body's box in sheet metres (x, y, width, height) and the point
    // the axis passes through in sheet metres; the axis's point above is where it is seen.
    std::optional<std::array<double, 4>> boxM;
    std::optional<std::array<double, 2>> throughM;
};

// How the picture of the sheet was understood.
struct SheetSummary {
    Paper paper = Paper::A4;
    int markersFound = 0;
    double rmsPx = 0;
    double pixelSizeMinM = 0;
    double pixelSizeMaxM = 0;
    // The working area's paper: the median of its R + G + B, and the interquartile range of its
    // pixels' contrast to the paper's level beneath each (sheet/paper_level), over that level.
    int paperLevel = 0;
    double paperSpread = 0;
    // The body's tone that the working area was classified under.
    BodyTone tone = BodyTone::Auto;
    EdgeRule edges = EdgeRule::Share;
    // The lens as fitted: its coefficients normalised by the camera's focal length (zero with
    // LensModel::None), and the corners' RMS residual by the plane alone; rmsPx is with the lens.
    LensModel lens = LensModel::Radial;
    double k1 = 0;
    double k2 = 0;
    double rmsPxPlaneAlone = 0;
    // The camera: its focal length in pixels, where that came from, its height above the sheet,
    // and the millimetres of an absurd EXIF focal length that was ignored.
    double focalPx = 0;
    FocalSource focalSource = FocalSource::Assumed;
    double cameraHeightM = 0;
    std::optional<double> ignoredExifFocalMm;
};

struct Measurement {
    std::string file;
    bool ok = false;
    std::string error;  // when not ok: the message as the window's error box shows it

    std::int32_t width = 0;  // of the picture as measured
    std::int32_t height = 0;
    Orientation orientation = Orientation::TopLeft;  // as the file records it
    std::int32_t threshold = 0;
    ThresholdMethod thresholdMethod = ThresholdMethod::Fixed;
    std::int32_t localRadius = 0;  // the background's radius with ThresholdMethod::Local
    bool pixelUnits = false;       // no scale given: a pixel is 1 m
    // Without the sheet, under an automatic threshold: the rule of the bodies' edge pixels when
    // they count by their shares (none: whole pixels, as always before).
    std::optional<EdgeRule> edges;
    std::vector<BodyMeasurement> bodies;
    std::optional<WindowResult> window;
    std::optional<SheetSummary> sheet;
    // With MeasureRequest::annotate: the annotated picture, or the sheet's top view.
    std::optional<AnnotatedPicture> annotation;
    // With MeasureRequest::view: the scene of the same picture, for a front end to draw.
    std::optional<ViewScene> view;
};

// Hands a picture to a sink: a file's reader, or a picture already in memory. Called once, or
// twice for --sheet auto on a photo that shows no sheet (see MeasureRequest::findPaper).
using FillSink = std::function<void(PictureSink& sink)>;

// Receives one picture's measurement as it is made, so that a front end can pass each body on
// and keep none of them.
class MeasurementSink {
  public:
    virtual ~MeasurementSink() = default;
    // Every field of `picture` but its bodies (the annotated picture too), before the first
    // body; `bodies` of them follow. `picture` stays, unchanged, until the last body is handed
    // out. A throw fails the picture before any body.
    virtual void Picture(const Measurement& picture, std::size_t bodies) = 0;
    // Each body, in the order of the numbers.
    virtual void Body(const BodyMeasurement& body) = 0;
};

// Measures one picture, handing it to `sink` as it is measured, and returns its record without
// the bodies. Every failure that the measurement can raise (the limit of bodies, a body that
// cannot be measured, the window point, the sink's Picture) comes before the sink gets
// anything: with --bodies each the bodies are labelled twice, the first time to count them
// and to measure each without handing it out. Only a failure that no pass foresees (memory
// running out) can come after bodies were handed out; the record returned is then not ok too.
// The labelling hands bodies out as soon as their numbers are known (see ForEachBody), so
// memory holds no body beyond those; a picture of the sheet, whose bodies can fail after others
// were summed, and one with MeasureRequest::annotate, whose drawing needs every body's marks,
// are measured whole before the first body is handed out.
// Every failure ends in a record that is not ok; only Interrupted (see platform/interruption.h)
// is thrown, when the caller asked the call to stop. `helperThreads` is what the window's moment
// sum may use besides the caller (see ComputeMoment); none lets it choose by the picture and the
// machine. `decimalMark` is the one of the window's result text.
Measurement MeasurePicture(const std::string& file, const MeasureRequest& request,
                           const std::string& decimalMark, std::optional<int> helperThreads,
                           MeasurementSink& sink);

// MeasurePicture with every body collected into the record.
Measurement MeasurePicture(const std::string& file, const MeasureRequest& request,
                           const std::string& decimalMark, std::optional<int> helperThreads);

// MeasurePicture of a file's bytes in memory, read by the reader their content names, with
// `name` as the record's file.
Measurement MeasureBytes(std::span<const std::uint8_t> bytes, const std::string& name,
                         const MeasureRequest& request, const std::string& decimalMark,
                         std::optional<int> helperThreads);

// MeasureBytes that reports to `progress` (0 to 100, on the calling thread) how much of the
// picture is decoded.
Measurement MeasureBytes(std::span<const std::uint8_t> bytes, const std::string& name,
                         const MeasureRequest& request, const std::string& decimalMark,
                         std::optional<int> helperThreads, ProgressSink& progress);

// MeasurePicture of a picture already in memory, handed over whole to the detection, with
// `name` as the record's file.
Measurement MeasureBitmap(Bitmap picture, const std::string& name, const MeasureRequest& request,
                          const std::string& decimalMark, std::optional<int> helperThreads);

}  // namespace wirolit
