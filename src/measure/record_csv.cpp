/*
 * Writes one measured body, or a picture's failure, as a CSV line, and the header that goes with
 * it. Both come from the same walk over the columns, CsvColumns, which hands each name together
 * with its value to a CsvLine; the line's mode decides which of the two is written. Tests on the
 * request choose the columns, while a value that a picture lacks leaves an empty field, so the
 * header and the records of one request line up. The header walks default-constructed measurements
 * in names mode, a record walks real ones in values mode.
 */
#include "measure/record_csv.h"

#include <array>
#include <charconv>
#include <optional>
#include <string_view>

#include "measure/record_words.h"
#include "numbers/shortest_text.h"

namespace wirolit {

namespace {

// A CSV line written column by column: the header's names, or one record's values, each value
// written straight into the line.
class CsvLine {
  public:
    // Keeps a reference to the caller's string, which must outlive this object, and appends to
    // whatever the string already holds.
    CsvLine(std::string& line, bool names) : line_(line), names_(names) {}

    // A field quoted when it holds a separator, a quote or a line break; quotes doubled.
    void Text(std::string_view name, std::string_view value) {
        // Names pass through the same quoting as values. A file called 5" disc, for example, is
        // written as "5"" disc".
        const std::string_view text = names_ ? name : value;
        // The separator goes in before the text is looked at, so an empty field still gets its
        // comma and the columns after it keep their places.
        Separate();
        if (text.find_first_of(",\"\r\n") == std::string_view::npos) {
            line_ += text;
            return;
        }
        line_ += '"';
        for (const char c : text) {
            if (c == '"') line_ += '"';
            line_ += c;
        }
        line_ += '"';
    }
    // A number's text when it is known; an empty field when it is not.
    template <class Number>
    void Value(std::string_view name, bool known, Number value) {
        // Names mode is tested first, so the header gets its column even where the value is
        // unknown. In a record the empty text leaves the field blank, which keeps an unknown value
        // distinct from a known zero.
        if (names_ || !known) return Text(name, {});
        Separate();
        if constexpr (std::is_floating_point_v<Number>) {
            AppendShortestText(line_, value);
        } else {
            // The longest 64-bit integer, -9223372036854775808, has 20 characters, so 24 are
            // enough. to_chars writes no terminating zero, hence the append that stops at
            // `written.ptr`.
            char buffer[24];
            const auto written = std::to_chars(buffer, buffer + sizeof buffer, value);
            line_.append(buffer, written.ptr);
        }
    }

    void End() { line_ += '\n'; }

  private:
    // The first call adds no comma and each later one does, so n fields get n - 1 commas. The
    // state belongs to this object and is not read from the string, so a record appended after
    // earlier lines does not begin with a comma.
    void Separate() {
        if (started_) line_ += ',';
        started_ = true;
    }

    std::string& line_;
    bool names_;
    bool started_ = false;
};

// Indexed by an axis's place in `p.principal`, so there must be a row here for each entry of that
// container.
constexpr std::array<std::array<std::string_view, 2>, 2> kPrincipalColumns = {{
    {"principal_axes.0.angle_deg", "principal_axes.0.moment_kgm2"},
    {"principal_axes.1.angle_deg", "principal_axes.1.moment_kgm2"},
}};

constexpr std::array<std::array<std::string_view, 3>, 3> kTensorColumns = {{
    {"tensor_kgm2.0.0", "tensor_kgm2.0.1", "tensor_kgm2.0.2"},
    {"tensor_kgm2.1.0", "tensor_kgm2.1.1", "tensor_kgm2.1.2"},
    {"tensor_kgm2.2.0", "tensor_kgm2.2.1", "tensor_kgm2.2.2"},
}};

// The columns of a record, in order, into `line`.
void CsvColumns(const Measurement& r, const BodyMeasurement& b, const MeasureRequest& request,
                CsvLine& line) {
    const MassProperties& p = b.properties;
    const bool ok = r.ok;
    // On a failed measurement this helper and the two after it write empty fields, not the values
    // the record happens to hold. They still call the line, so the number of columns stays the
    // same.
    const auto word = [&](std::string_view name, std::string_view value) {
        line.Text(name, ok ? value : std::string_view());
    };
    const auto number = [&](std::string_view name, double v) { line.Value(name, ok, v); };
    const auto integer = [&](std::string_view name, std::int64_t v) { line.Value(name, ok, v); };
    const std::optional<double> angle = AxisAngle(b.axis);
    // These three bypass the helpers because a failure needs them too: its line begins with the
    // file, false and the error, and the helpers' fields after them are empty.
    line.Text("file", r.file);
    line.Text("ok", ok ? "true" : "false");
    line.Text("error", r.error);
    integer("width", r.width);
    integer("height", r.height);
    integer("orientation", OrientationTag(r.orientation));
    integer("threshold", r.threshold);
    word("threshold_method", MethodName(r.thresholdMethod));
    // This and the later choices of columns test the request and not the measurement. A column
    // that depended on one picture would shift that picture's fields against the shared header.
    if (request.thresholdMethod == ThresholdMethod::Local)
        integer("threshold_radius_px", r.localRadius);
    if (NamesBodies(request)) {
        integer("body", b.number);
        integer("bbox_px.x", b.box.x);
        integer("bbox_px.y", b.box.y);
        integer("bbox_px.width", b.box.width);
        integer("bbox_px.height", b.box.height);
        word("touches_edge", b.touchesEdge ? "true" : "false");
    }
    integer("pixels", p.pixels);
    integer("first_row", b.firstRow);
    integer("last_row", b.lastRow);
    number("pixel_size_m", p.pixelSizeM);
    number("area_m2", p.areaM2);
    number("mass_kg", p.massKg);
    number("centroid_px.x", p.centroidPx[0]);
    number("centroid_px.y", p.centroidPx[1]);
    number("centroid_m.x", p.centroidM[0]);
    number("centroid_m.y", p.centroidM[1]);
    number("inertia_centroid_kgm2.xx", p.inertiaXX);
    number("inertia_centroid_kgm2.yy", p.inertiaYY);
    number("inertia_centroid_kgm2.xy", p.inertiaXY);
    number("inertia_centroid_kgm2.polar", p.inertiaPolar);
    for (std::size_t i = 0; i < p.principal.size(); ++i) {
        number(kPrincipalColumns[i][0], p.principal[i].angleDeg);
        number(kPrincipalColumns[i][1], p.principal[i].momentKgm2);
    }
    word("axis.kind", KindName(b.axis.kind));
    number("axis.through_px.x", b.axis.throughPx[0]);
    number("axis.through_px.y", b.axis.throughPx[1]);
    // The perpendicular axis has no angle, so the field can be empty in a successful record. The 0
    // only fills the argument and is not written then; value_or returns a double, so a real angle
    // takes the floating-point path.
    line.Value("axis.angle_deg", ok && angle, angle.value_or(0));
    number("axis.moment_kgm2", b.axisMoment);
    if (request.scale == ScaleSource::Sheet) {
        // Empty for a picture of --sheet auto that shows no sheet.
        const bool onSheet = ok && r.sheet.has_value();
        const auto m = b.boxM.value_or(std::array<double, 4>{});
        const auto t = b.throughM.value_or(std::array<double, 2>{});
        // A default summary stands in when there is no sheet, so that the calls below have
        // something to read; `onSheet` keeps its contents out of the line.
        const SheetSummary sheet = r.sheet.value_or(SheetSummary{});
        const auto sheetNumber = [&](std::string_view name, double v) {
            line.Value(name, onSheet, v);
        };
        const auto sheetInteger = [&](std::string_view name, std::int64_t v) {
            line.Value(name, onSheet, v);
        };
        const auto sheetWord = [&](std::string_view name, std::string_view value) {
            line.Text(name, onSheet ? value : std::string_view());
        };
        sheetNumber("axis.through_m.x", t[0]);
        sheetNumber("axis.through_m.y", t[1]);
        sheetNumber("bbox_m.x", m[0]);
        sheetNumber("bbox_m.y", m[1]);
        sheetNumber("bbox_m.width", m[2]);
        sheetNumber("bbox_m.height", m[3]);
        sheetWord("sheet.paper", PaperName(sheet.paper));
        sheetInteger("sheet.markers_found", sheet.markersFound);
        sheetNumber("sheet.rms_px", sheet.rmsPx);
        sheetNumber("sheet.pixel_size_m.min", sheet.pixelSizeMinM);
        sheetNumber("sheet.pixel_size_m.max", sheet.pixelSizeMaxM);
        sheetInteger("sheet.paper_tone.level", sheet.paperLevel);
        sheetNumber("sheet.paper_tone.spread", sheet.paperSpread);
        sheetWord("sheet.body", ToneName(sheet.tone));
        sheetWord("sheet.edges", EdgeRuleName(sheet.edges));
        sheetWord("sheet.lens.model", LensName(sheet.lens));
        sheetNumber("sheet.lens.k1", sheet.k1);
        sheetNumber("sheet.lens.k2", sheet.k2);
        sheetNumber("sheet.lens.rms_px_before", sheet.rmsPxPlaneAlone);
        // Has the same source as sheet.rms_px, so the two columns must change together.
        sheetNumber("sheet.lens.rms_px_after", sheet.rmsPx);
        sheetNumber("sheet.camera.focal_px", sheet.focalPx);
        sheetWord("sheet.camera.source", FocalSourceName(sheet.focalSource));
        sheetNumber("sheet.camera.height_m", sheet.cameraHeightM);
        line.Value("sheet.camera.exif_focal_ignored_mm",
                   onSheet && sheet.ignoredExifFocalMm.has_value(),
                   sheet.ignoredExifFocalMm.value_or(0));
    }
    // With the sheet's scale the rule already has its column, sheet.edges; this one belongs to the
    // other scales, and only when shares are asked for.
    if (request.scale != ScaleSource::Sheet && request.edges == EdgeRule::Share)
        line.Text("edges", ok && r.edges ? EdgeRuleName(*r.edges) : std::string_view());
    if (request.window) {
        // Presence follows `r.window` itself and not `ok`, unlike the columns written through the
        // helpers.
        const bool known = r.window.has_value();
        const WindowResult window = r.window.value_or(WindowResult{});
        line.Value("window.point.x", known, window.point[0]);
        line.Value("window.point.y", known, window.point[1]);
        line.Value("window.moment_kgm2", known, window.moment);
        line.Text("window.text", window.text);
    }
    if (request.massSource == MassSource::Density) {
        // Written row by row, so tensor[0][1] lands under tensor_kgm2.0.1. A body without a tensor
        // gets nine empty fields, not the zeros of this default.
        const auto tensor = b.tensor.value_or(std::array<std::array<double, 3>, 3>{});
        for (std::size_t i = 0; i < 3; ++i)
            for (std::size_t j = 0; j < 3; ++j)
                line.Value(kTensorColumns[i][j], b.tensor.has_value(), tensor[i][j]);
    }
    line.End();
}

}  // namespace

std::string CsvHeader(const MeasureRequest& request) {
    std::string header;
    CsvLine line(header, true);
    // The default records only steer the walk, since names mode writes none of their values. The
    // columns must therefore not depend on what a real record holds.
    CsvColumns(Measurement{}, BodyMeasurement{}, request, line);
    return header;
}

// Only appends, line break included, so one string can collect the records of a whole batch.
void AppendCsvRecord(std::string& text, const Measurement& r, const BodyMeasurement& b,
                     const MeasureRequest& request) {
    CsvLine line(text, false);
    CsvColumns(r, b, request, line);
}

std::string CsvRecordLine(const Measurement& r, const BodyMeasurement& b,
                          const MeasureRequest& request) {
    std::string text;
    AppendCsvRecord(text, r, b, request);
    return text;
}

}  // namespace wirolit
