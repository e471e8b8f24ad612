#include "cli/report.h"

#include <array>
#include <charconv>
#include <nlohmann/json.hpp>
#include <optional>
#include <string_view>

// The JSON writer's own number text is the shortest in nearly every case and written "1.0" for
// one; the report's numbers are the same text in every format, the shortest that reads back to
// the same double, as std::to_chars gives it. The writer's float step is given that text here.
NLOHMANN_JSON_NAMESPACE_BEGIN
namespace detail {
template <>
inline void serializer<ordered_json>::dump_float(double x, std::true_type) {
    const auto written =
        std::to_chars(number_buffer.data(), number_buffer.data() + number_buffer.size(), x);
    o->write_characters(number_buffer.data(),
                        static_cast<std::size_t>(written.ptr - number_buffer.data()));
}
}  // namespace detail
NLOHMANN_JSON_NAMESPACE_END

namespace wirolit::cli {

namespace {

using Json = nlohmann::ordered_json;

const char* KindName(AxisLine::Kind kind) {
    switch (kind) {
        case AxisLine::Kind::Vertical:
            return "vertical";
        case AxisLine::Kind::Horizontal:
            return "horizontal";
        case AxisLine::Kind::Oblique:
            return "oblique";
        case AxisLine::Kind::Perpendicular:
            break;
    }
    return "perpendicular";
}

// The angle of the named axis in the window's convention; the perpendicular axis has none.
std::optional<double> AxisAngle(const AxisLine& axis) {
    switch (axis.kind) {
        case AxisLine::Kind::Vertical:
            return 90.0;
        case AxisLine::Kind::Horizontal:
            return 0.0;
        case AxisLine::Kind::Oblique:
            return axis.angleDeg;
        case AxisLine::Kind::Perpendicular:
            break;
    }
    return std::nullopt;
}

// The length of the UTF-8 sequence that starts `text` at `i`, or 0 when it is none: no overlong
// form, no surrogate, nothing past U+10FFFF.
std::size_t Utf8SequenceAt(const std::string& text, std::size_t i) {
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
    const unsigned char lead = byte(i);
    if (lead < 0x80) return 1;
    std::size_t length = 0;
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        if (lead == 0xE0) low = 0xA0;
        if (lead == 0xED) high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0) low = 0x90;
        if (lead == 0xF4) high = 0x8F;
    } else {
        return 0;
    }
    if (i + length > text.size()) return 0;
    for (std::size_t k = 1; k < length; ++k) {
        const unsigned char next = byte(i + k);
        if (next < (k == 1 ? low : 0x80) || next > (k == 1 ? high : 0xBF)) return 0;
    }
    return length;
}

Json Pair(const std::array<double, 2>& p) {
    return Json::array({p[0], p[1]});
}

Json Optional(const std::optional<double>& value) {
    return value ? Json(*value) : Json(nullptr);
}

const char* MethodName(ThresholdMethod method) {
    switch (method) {
        case ThresholdMethod::Otsu:
            return "otsu";
        case ThresholdMethod::Triangle:
            return "triangle";
        case ThresholdMethod::Fixed:
            break;
    }
    return "fixed";
}

int OrientationTag(Orientation orientation) {
    return static_cast<int>(orientation);
}

// Records of --bodies each and largest name their body and where it lies.
bool NamesBodies(const Options& options) {
    return options.request.bodies != BodiesMode::One;
}

Json JsonRecord(const Measurement& r, const BodyMeasurement& b, const Options& options) {
    Json out;
    out["file"] = Utf8Name(r.file);
    out["ok"] = r.ok;
    if (!r.ok) {
        out["error"] = Utf8Name(r.error);
        return out;
    }
    const MassProperties& p = b.properties;
    out["width"] = r.width;
    out["height"] = r.height;
    out["orientation"] = OrientationTag(r.orientation);
    out["threshold"] = r.threshold;
    out["threshold_method"] = MethodName(r.thresholdMethod);
    if (NamesBodies(options)) {
        out["body"] = b.number;
        out["bbox_px"] = {
            {"x", b.box.x}, {"y", b.box.y}, {"width", b.box.width}, {"height", b.box.height}};
        out["touches_edge"] = b.touchesEdge;
    }
    out["pixels"] = p.pixels;
    out["first_row"] = b.firstRow;
    out["last_row"] = b.lastRow;
    out["pixel_size_m"] = p.pixelSizeM;
    out["area_m2"] = p.areaM2;
    out["mass_kg"] = p.massKg;
    out["centroid_px"] = Pair(p.centroidPx);
    out["centroid_m"] = Pair(p.centroidM);
    out["inertia_centroid_kgm2"] = {
        {"xx", p.inertiaXX}, {"yy", p.inertiaYY}, {"xy", p.inertiaXY}, {"polar", p.inertiaPolar}};
    Json principal = Json::array();
    for (const PrincipalAxis& a : p.principal)
        principal.push_back({{"angle_deg", a.angleDeg}, {"moment_kgm2", a.momentKgm2}});
    out["principal_axes"] = principal;
    out["axis"] = {{"kind", KindName(b.axis.kind)},
                   {"through_px", Pair(b.axis.throughPx)},
                   {"angle_deg", Optional(AxisAngle(b.axis))},
                   {"moment_kgm2", b.axisMoment}};
    if (b.throughM) out["axis"]["through_m"] = Pair(*b.throughM);
    if (b.boxM) {
        const auto& m = *b.boxM;
        out["bbox_m"] = {{"x", m[0]}, {"y", m[1]}, {"width", m[2]}, {"height", m[3]}};
    }
    if (r.sheet) {
        out["sheet"] = {
            {"paper", PaperName(r.sheet->paper)},
            {"markers_found", r.sheet->markersFound},
            {"rms_px", r.sheet->rmsPx},
            {"pixel_size_m", {{"min", r.sheet->pixelSizeMinM}, {"max", r.sheet->pixelSizeMaxM}}}};
    }
    if (r.window) {
        out["window"] = {{"point", Json::array({r.window->point[0], r.window->point[1]})},
                         {"moment_kgm2", r.window->moment},
                         {"text", r.window->text}};
    }
    if (b.tensor) out["tensor_kgm2"] = *b.tensor;
    return out;
}

// A CSV line written column by column: the header's names, or one record's values, each value
// written straight into the line.
class CsvLine {
  public:
    CsvLine(std::string& line, bool names) : line_(line), names_(names) {}

    // A field quoted when it holds a separator, a quote or a line break; quotes doubled.
    void Text(std::string_view name, std::string_view value) {
        const std::string_view text = names_ ? name : value;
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
        if (names_ || !known) return Text(name, {});
        Separate();
        char buffer[32];
        const auto written = std::to_chars(buffer, buffer + sizeof buffer, value);
        line_.append(buffer, written.ptr);
    }

    void End() { line_ += '\n'; }

  private:
    void Separate() {
        if (started_) line_ += ',';
        started_ = true;
    }

    std::string& line_;
    bool names_;
    bool started_ = false;
};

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
void CsvColumns(const Measurement& r, const BodyMeasurement& b, const Options& options,
                CsvLine& line) {
    const MassProperties& p = b.properties;
    const bool ok = r.ok;
    const auto word = [&](std::string_view name, std::string_view value) {
        line.Text(name, ok ? value : std::string_view());
    };
    const auto number = [&](std::string_view name, double v) { line.Value(name, ok, v); };
    const auto integer = [&](std::string_view name, std::int64_t v) { line.Value(name, ok, v); };
    const std::optional<double> angle = AxisAngle(b.axis);
    line.Text("file", r.file);
    line.Text("ok", ok ? "true" : "false");
    line.Text("error", r.error);
    integer("width", r.width);
    integer("height", r.height);
    integer("orientation", OrientationTag(r.orientation));
    integer("threshold", r.threshold);
    word("threshold_method", MethodName(r.thresholdMethod));
    if (NamesBodies(options)) {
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
    line.Value("axis.angle_deg", ok && angle, angle.value_or(0));
    number("axis.moment_kgm2", b.axisMoment);
    if (options.request.scale == ScaleSource::Sheet) {
        const auto m = b.boxM.value_or(std::array<double, 4>{});
        const auto t = b.throughM.value_or(std::array<double, 2>{});
        const SheetSummary sheet = r.sheet.value_or(SheetSummary{});
        number("axis.through_m.x", t[0]);
        number("axis.through_m.y", t[1]);
        number("bbox_m.x", m[0]);
        number("bbox_m.y", m[1]);
        number("bbox_m.width", m[2]);
        number("bbox_m.height", m[3]);
        word("sheet.paper", PaperName(sheet.paper));
        integer("sheet.markers_found", sheet.markersFound);
        number("sheet.rms_px", sheet.rmsPx);
        number("sheet.pixel_size_m.min", sheet.pixelSizeMinM);
        number("sheet.pixel_size_m.max", sheet.pixelSizeMaxM);
    }
    if (options.request.window) {
        const bool known = r.window.has_value();
        const WindowResult window = r.window.value_or(WindowResult{});
        line.Value("window.point.x", known, window.point[0]);
        line.Value("window.point.y", known, window.point[1]);
        line.Value("window.moment_kgm2", known, window.moment);
        line.Text("window.text", window.text);
    }
    if (options.request.massSource == MassSource::Density) {
        const auto tensor = b.tensor.value_or(std::array<std::array<double, 3>, 3>{});
        for (std::size_t i = 0; i < 3; ++i)
            for (std::size_t j = 0; j < 3; ++j)
                line.Value(kTensorColumns[i][j], b.tensor.has_value(), tensor[i][j]);
    }
    line.End();
}

// What the picture line says of how the body pixels were told from the rest, beyond the
// threshold of a dark body that the window uses too.
std::string RuleText(const Measurement& r, const Options& options) {
    std::string text;
    if (r.thresholdMethod != ThresholdMethod::Fixed)
        text += std::string(" (") + MethodName(r.thresholdMethod) + ")";
    if (options.request.tone == BodyTone::Light) text += ", light bodies";
    if (r.orientation != Orientation::TopLeft) {
        text += ", orientation " + std::to_string(OrientationTag(r.orientation));
        text += options.request.stored ? " (measured as stored)" : " (measured upright)";
    }
    return text;
}

std::string TextBlock(const Measurement& r, const BodyMeasurement& b, std::size_t bodies,
                      const Options& options) {
    const MassProperties& p = b.properties;
    const std::string length = r.pixelUnits ? "px" : "m";
    const std::string area = r.pixelUnits ? "px^2" : "m^2";
    const std::string moment = r.pixelUnits ? "kg px^2" : "kg m^2";
    const auto n = NumberText;
    const auto pair = [&](const std::array<double, 2>& v) { return n(v[0]) + ", " + n(v[1]); };
    std::string text = r.file;
    if (NamesBodies(options)) {
        text += ", body " + std::to_string(b.number);
        if (options.request.bodies == BodiesMode::Each) text += " of " + std::to_string(bodies);
        if (options.request.bodies == BodiesMode::Largest) text += " (the largest)";
    }
    text += "\n";
    text += "  picture         " + std::to_string(r.width) + " x " + std::to_string(r.height) +
            " px, threshold " + std::to_string(r.threshold) + RuleText(r, options) + "\n";
    text += "  body            " + std::to_string(p.pixels) + " px, rows " +
            std::to_string(b.firstRow) + " to " + std::to_string(b.lastRow);
    if (NamesBodies(options)) {
        text += ", box " + std::to_string(b.box.x) + ", " + std::to_string(b.box.y) + ", " +
                std::to_string(b.box.width) + " x " + std::to_string(b.box.height) + " px";
        if (b.touchesEdge) text += ", touches the edge";
    }
    text += "\n";
    if (r.sheet) {
        text += "  sheet           " + std::string(PaperTitle(r.sheet->paper)) + ", " +
                std::to_string(r.sheet->markersFound) + " markers, fit RMS " + n(r.sheet->rmsPx) +
                " px\n";
        text += "  pixel size      " + n(p.pixelSizeM) + " m on the body, " +
                n(r.sheet->pixelSizeMinM) + " to " + n(r.sheet->pixelSizeMaxM) +
                " m over the working area\n";
    } else {
        text += r.pixelUnits ? "  pixel size      1 px (no scale given: lengths in pixels)\n"
                             : "  pixel size      " + n(p.pixelSizeM) + " m\n";
    }
    text += "  area            " + n(p.areaM2) + " " + area + "\n";
    text += "  mass            " + n(p.massKg) + " kg";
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
    if (b.axis.kind == AxisLine::Kind::Oblique) text += " at " + n(b.axis.angleDeg) + " deg";
    text += " through " + (b.throughM ? pair(*b.throughM) + " m" : pair(b.axis.throughPx) + " px") +
            ": " + n(b.axisMoment) + " " + moment + "\n";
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
    return text + "\n";
}

}  // namespace

std::string NumberText(double value) {
    char buffer[32];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string(buffer, result.ptr);
}

std::string Utf8Name(const std::string& name) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    for (std::size_t i = 0; i < name.size();) {
        const std::size_t length = Utf8SequenceAt(name, i);
        if (length == 0) {
            const auto byte = static_cast<unsigned char>(name[i++]);
            out += "\\x";
            out += kHex[byte >> 4];
            out += kHex[byte & 0xF];
        } else {
            out.append(name, i, length);
            i += length;
        }
    }
    return out;
}

std::string ReportHeader(const Options& options) {
    if (options.format != ReportFormat::Csv) return {};
    std::string header;
    CsvLine line(header, true);
    CsvColumns(Measurement{}, BodyMeasurement{}, options, line);
    return header;
}

void AppendRecord(std::string& text, const Measurement& picture, std::size_t bodies,
                  const BodyMeasurement& body, const Options& options) {
    switch (options.format) {
        case ReportFormat::Json:
            text += JsonRecord(picture, body, options).dump();
            text += '\n';
            break;
        case ReportFormat::Csv: {
            CsvLine line(text, false);
            CsvColumns(picture, body, options, line);
            break;
        }
        case ReportFormat::Text:
            if (picture.ok) text += TextBlock(picture, body, bodies, options);
            break;
    }
}

std::string ReportRecord(const Measurement& record, const Options& options) {
    // A picture that failed has one record that says why, and none of its bodies.
    std::string text;
    if (!record.ok) {
        AppendRecord(text, record, 0, BodyMeasurement{}, options);
        return text;
    }
    for (const BodyMeasurement& body : record.bodies)
        AppendRecord(text, record, record.bodies.size(), body, options);
    return text;
}

}  // namespace wirolit::cli
