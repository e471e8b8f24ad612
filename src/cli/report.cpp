/*
 * Turns measured pictures into report text in the format the options choose. ReportHeader gives
 * what stands before the first record; ReportRecord goes through the bodies of one picture and
 * passes each to AppendRecord, which picks the writer by format. The JSON and CSV lines come from
 * the shared writers in measure/, while the text block is put together here. Nothing is kept
 * between calls, so a caller may also append the bodies one at a time.
 */
#include "cli/report.h"

#include <charconv>

#include "measure/record_csv.h"
#include "measure/record_json.h"
#include "measure/record_words.h"

namespace wirolit::cli {

namespace {

// `value` to `digits` significant digits, without the zeros that end a fraction.
std::string DigitsText(double value, int digits) {
    char buffer[64];
    // The general format turns to an exponent for very small numbers and for those with more
    // digits before the point than asked for: with 6 digits, 0.5 gives "0.5" and 1234567 gives
    // "1.23457e+06". std::to_chars ignores the locale, so the decimal mark is the point whatever
    // the user's settings.
    const auto written =
        std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::general, digits);
    // No terminating null is written, so the end of the text has to come from the returned
    // pointer.
    return std::string(buffer, written.ptr);
}

// What the picture line says of how the body pixels were told from the rest, beyond the
// threshold of a dark body that the window uses too.
std::string RuleText(const Measurement& r, const Options& options) {
    // Each part brings its own leading separator, so that the result can follow the threshold
    // number directly. A fixed threshold, a tone other than Light and the orientation TopLeft add
    // nothing.
    std::string text;
    if (r.thresholdMethod == ThresholdMethod::Local) {
        text += " (local, radius " + std::to_string(r.localRadius) + " px)";
    } else if (r.thresholdMethod != ThresholdMethod::Fixed) {
        text += std::string(" (") + MethodName(r.thresholdMethod) + ")";
    }
    if (options.request.tone == BodyTone::Light) text += ", light bodies";
    if (r.edges) text += std::string(", edges ") + EdgeRuleName(*r.edges);
    if (r.orientation != Orientation::TopLeft) {
        text += ", orientation " + std::to_string(OrientationTag(r.orientation));
        text += options.request.stored ? " (measured as stored)" : " (measured upright)";
    }
    return text;
}

std::string TextBlock(const Measurement& r, const BodyMeasurement& b, std::size_t bodies,
                      const Options& options) {
    const MassProperties& p = b.properties;
    // Without a scale, the fields named for metres are printed as they stand and only the unit
    // words change to pixels; nothing is converted here.
    const std::string length = r.pixelUnits ? "px" : "m";
    const std::string area = r.pixelUnits ? "px^2" : "m^2";
    const std::string moment = r.pixelUnits ? "kg px^2" : "kg m^2";
    // The digits option governs the floating-point values alone: pixel counts, rows and thresholds
    // go through std::to_string and appear in full.
    const auto n = [&](double value) { return DigitsText(value, options.digits); };
    const auto pair = [&](const std::array<double, 2>& v) { return n(v[0]) + ", " + n(v[1]); };
    std::string text = r.file;
    if (NamesBodies(options.request)) {
        text += ", body " + std::to_string(b.number);
        if (options.request.bodies == BodiesMode::Each) text += " of " + std::to_string(bodies);
        if (options.request.bodies == BodiesMode::Largest) text += " (the largest)";
    }
    text += "\n";
    text += "  picture         " + std::to_string(r.width) + " x " + std::to_string(r.height) +
            " px, threshold " + std::to_string(r.threshold) + RuleText(r, options) + "\n";
    text += "  body            " + std::to_string(p.pixels) + " px, rows " +
            std::to_string(b.firstRow) + " to " + std::to_string(b.lastRow);
    if (NamesBodies(options.request)) {
        text += ", box " + std::to_string(b.box.x) + ", " + std::to_string(b.box.y) + ", " +
                std::to_string(b.box.width) + " x " + std::to_string(b.box.height) + " px";
        if (b.touchesEdge) text += ", touches the edge";
    }
    text += "\n";
    if (r.sheet) {
        text += "  sheet           " + std::string(PaperTitle(r.sheet->paper)) + ", " +
                std::to_string(r.sheet->markersFound) + " markers, fit RMS " + n(r.sheet->rmsPx) +
                " px, paper " + std::to_string(r.sheet->paperLevel) + " spread " +
                n(r.sheet->paperSpread) + ", edges " + EdgeRuleName(r.sheet->edges) + "\n";
        text += "  lens            " + std::string(LensName(r.sheet->lens));
        if (r.sheet->lens == LensModel::Radial) {
            text += ", k1 " + n(r.sheet->k1) + ", k2 " + n(r.sheet->k2) + ", corners " +
                    n(r.sheet->rmsPxPlaneAlone) + " px off the plane alone";
        }
        text += "\n";
        text += "  camera          focal " + n(r.sheet->focalPx) + " px (" +
                FocalSourceName(r.sheet->focalSource) + "), " + n(r.sheet->cameraHeightM) +
                " m above the sheet\n";
        if (r.sheet->ignoredExifFocalMm) {
            text += "  warning         the EXIF focal length " + n(*r.sheet->ignoredExifFocalMm) +
                    " mm is no camera's: ignored\n";
        }
        if (r.sheet->focalSource == FocalSource::Assumed) {
            text +=
                "  warning         focal length assumed (a phone's 26 mm equivalent): the "
                "photo records none and is too square-on to fix it\n";
        }
        // In a photo of the sheet the size of a pixel varies from place to place, so the value on
        // the body comes with the range over the working area. Without a sheet one size is given.
        text += "  pixel size      " + n(p.pixelSizeM) + " m on the body, " +
                n(r.sheet->pixelSizeMinM) + " to " + n(r.sheet->pixelSizeMaxM) +
                " m over the working area\n";
    } else {
        text += r.pixelUnits ? "  pixel size      1 px (no scale given: lengths in pixels)\n"
                             : "  pixel size      " + n(p.pixelSizeM) + " m\n";
    }
    text += "  area            " + n(p.areaM2) + " " + area + "\n";
    text += "  mass            " + n(p.massKg) + " kg";
    // The note tells the reader to multiply by the real areal density: at 3 kg/m^2, a printed
    // moment of 0.5 stands for 1.5 kg m^2.
    if (options.request.perArealDensity) {
        text += " (no mass given: masses and moments are per kg/" + area + " of areal density)";
    }
    text += "\n";
    text += "  centroid        " + pair(p.centroidPx) + " px";
    if (!r.pixelUnits) text += " = " + pair(p.centroidM) + " m";
    if (r.sheet) text += " on the sheet";
    text += "\n";
    if (b.boxM) {
        const auto& m = *b.boxM;
        text += "  box on sheet    " + n(m[0]) + ", " + n(m[1]) + ", " + n(m[2]) + " x " + n(m[3]) +
                " m\n";
    }
    text += "  about centroid  xx " + n(p.inertiaXX) + ", yy " + n(p.inertiaYY) + ", xy " +
            n(p.inertiaXY) + ", polar " + n(p.inertiaPolar) + " " + moment + "\n";
    text += "  principal axes  " + n(p.principal[0].angleDeg) +
            " deg: " + n(p.principal[0].momentKgm2) + ", " + n(p.principal[1].angleDeg) +
            " deg: " + n(p.principal[1].momentKgm2) + " " + moment + "\n";
    text += std::string("  axis            ") + KindName(b.axis.kind);
    // Only an oblique axis needs its angle printed; for the other kinds the name says enough.
    if (b.axis.kind == AxisLine::Kind::Oblique) text += " at " + n(b.axis.angleDeg) + " deg";
    // The point on the axis is given in metres when the body has one in metres, and otherwise in
    // picture pixels.
    text += " through " + (b.throughM ? pair(*b.throughM) + " m" : pair(b.axis.throughPx) + " px") +
            ": " + n(b.axisMoment) + " " + moment + "\n";
    // The window's value is text already and goes in unchanged: neither the digits option nor the
    // pixel units chosen above touch it, and its unit is fixed.
    if (r.window) {
        text += "  window          press at " + std::to_string(r.window->point[0]) + ", " +
                std::to_string(r.window->point[1]) + ": " + r.window->text + " kg*m^2\n";
    }
    if (b.tensor) {
        text += "  tensor         ";
        for (const auto& row : *b.tensor)
            text += " [" + n(row[0]) + ", " + n(row[1]) + ", " + n(row[2]) + "]";
        text += " " + moment + "\n";
    }
    // The empty line keeps the blocks of successive bodies apart.
    return text + "\n";
}

}  // namespace

std::string ReportHeader(const Options& options) {
    // JSON Lines and the text format have no header, so an empty string comes back for them.
    if (options.format != ReportFormat::Csv) return {};
    return CsvHeader(options.request);
}

void AppendRecord(std::string& text, const Measurement& picture, std::size_t bodies,
                  const BodyMeasurement& body, const Options& options) {
    // JSON and CSV get their lines even for a picture that failed, so that its error has a record;
    // the text format then leaves `text` as it was.
    switch (options.format) {
        case ReportFormat::Json:
            text += JsonLine(BodyRecordJson(picture, body, options.request));
            break;
        case ReportFormat::Csv:
            AppendCsvRecord(text, picture, body, options.request);
            break;
        case ReportFormat::Text:
            if (picture.ok) text += TextBlock(picture, body, bodies, options);
            break;
    }
}

std::string ReportRecord(const Measurement& record, const Options& options) {
    // A picture that failed has one record that says why, and none of its bodies.
    std::string text;
    if (!record.ok) {
        // The empty body and the count of 0 merely fill the parameters. A picture that is ok but
        // has no bodies skips this branch and gives an empty string.
        AppendRecord(text, record, 0, BodyMeasurement{}, options);
        return text;
    }
    for (const BodyMeasurement& body : record.bodies)
        AppendRecord(text, record, record.bodies.size(), body, options);
    return text;
}

}  // namespace wirolit::cli
