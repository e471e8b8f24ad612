#include "cli/report.h"

#include <charconv>
#include <nlohmann/json.hpp>
#include <vector>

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

// One CSV column: its dotted name and its text in a record.
struct Column {
    std::string name;
    std::string value;
};

std::vector<Column> CsvColumns(const Measurement& r, const BodyMeasurement& b,
                               const Options& options) {
    const MassProperties& p = b.properties;
    const auto number = [&](double v) { return r.ok ? NumberText(v) : std::string(); };
    const auto integer = [&](std::int64_t v) { return r.ok ? std::to_string(v) : std::string(); };
    const std::optional<double> angle = AxisAngle(b.axis);
    std::vector<Column> columns = {
        {"file", r.file},
        {"ok", r.ok ? "true" : "false"},
        {"error", r.error},
        {"width", integer(r.width)},
        {"height", integer(r.height)},
        {"orientation", integer(OrientationTag(r.orientation))},
        {"threshold", integer(r.threshold)},
        {"threshold_method", r.ok ? MethodName(r.thresholdMethod) : ""},
    };
    if (NamesBodies(options)) {
        columns.push_back({"body", integer(b.number)});
        columns.push_back({"bbox_px.x", integer(b.box.x)});
        columns.push_back({"bbox_px.y", integer(b.box.y)});
        columns.push_back({"bbox_px.width", integer(b.box.width)});
        columns.push_back({"bbox_px.height", integer(b.box.height)});
        columns.push_back({"touches_edge", r.ok ? (b.touchesEdge ? "true" : "false") : ""});
    }
    const std::vector<Column> measured = {
        {"pixels", integer(p.pixels)},
        {"first_row", integer(b.firstRow)},
        {"last_row", integer(b.lastRow)},
        {"pixel_size_m", number(p.pixelSizeM)},
        {"area_m2", number(p.areaM2)},
        {"mass_kg", number(p.massKg)},
        {"centroid_px.x", number(p.centroidPx[0])},
        {"centroid_px.y", number(p.centroidPx[1])},
        {"centroid_m.x", number(p.centroidM[0])},
        {"centroid_m.y", number(p.centroidM[1])},
        {"inertia_centroid_kgm2.xx", number(p.inertiaXX)},
        {"inertia_centroid_kgm2.yy", number(p.inertiaYY)},
        {"inertia_centroid_kgm2.xy", number(p.inertiaXY)},
        {"inertia_centroid_kgm2.polar", number(p.inertiaPolar)},
    };
    columns.insert(columns.end(), measured.begin(), measured.end());
    for (std::size_t i = 0; i < p.principal.size(); ++i) {
        const std::string prefix = "principal_axes." + std::to_string(i) + ".";
        columns.push_back({prefix + "angle_deg", number(p.principal[i].angleDeg)});
        columns.push_back({prefix + "moment_kgm2", number(p.principal[i].momentKgm2)});
    }
    columns.push_back({"axis.kind", r.ok ? KindName(b.axis.kind) : ""});
    columns.push_back({"axis.through_px.x", number(b.axis.throughPx[0])});
    columns.push_back({"axis.through_px.y", number(b.axis.throughPx[1])});
    columns.push_back({"axis.angle_deg", angle ? number(*angle) : std::string()});
    columns.push_back({"axis.moment_kgm2", number(b.axisMoment)});
    if (options.request.scale == ScaleSource::Sheet) {
        const auto m = b.boxM.value_or(std::array<double, 4>{});
        const auto t = b.throughM.value_or(std::array<double, 2>{});
        const SheetSummary sheet = r.sheet.value_or(SheetSummary{});
        const std::vector<Column> onSheet = {
            {"axis.through_m.x", number(t[0])},
            {"axis.through_m.y", number(t[1])},
            {"bbox_m.x", number(m[0])},
            {"bbox_m.y", number(m[1])},
            {"bbox_m.width", number(m[2])},
            {"bbox_m.height", number(m[3])},
            {"sheet.paper", r.ok ? std::string(PaperName(sheet.paper)) : ""},
            {"sheet.markers_found", integer(sheet.markersFound)},
            {"sheet.rms_px", number(sheet.rmsPx)},
            {"sheet.pixel_size_m.min", number(sheet.pixelSizeMinM)},
            {"sheet.pixel_size_m.max", number(sheet.pixelSizeMaxM)},
        };
        columns.insert(columns.end(), onSheet.begin(), onSheet.end());
    }
    if (options.request.window) {
        const bool known = r.window.has_value();
        columns.push_back({"window.point.x", known ? std::to_string(r.window->point[0]) : ""});
        columns.push_back({"window.point.y", known ? std::to_string(r.window->point[1]) : ""});
        columns.push_back({"window.moment_kgm2", known ? NumberText(r.window->moment) : ""});
        columns.push_back({"window.text", known ? r.window->text : ""});
    }
    if (options.request.massSource == MassSource::Density) {
        for (std::size_t i = 0; i < 3; ++i) {
            for (std::size_t j = 0; j < 3; ++j) {
                columns.push_back({"tensor_kgm2." + std::to_string(i) + "." + std::to_string(j),
                                   b.tensor ? NumberText((*b.tensor)[i][j]) : std::string()});
            }
        }
    }
    return columns;
}

// A field quoted when it holds a separator, a quote or a line break; quotes doubled.
std::string CsvField(const std::string& text) {
    if (text.find_first_of(",\"\r\n") == std::string::npos) return text;
    std::string quoted = "\"";
    for (const char c : text) {
        if (c == '"') quoted += '"';
        quoted += c;
    }
    return quoted + '"';
}

std::string CsvLine(const std::vector<Column>& columns, bool names) {
    std::string line;
    for (std::size_t i = 0; i < columns.size(); ++i) {
        if (i > 0) line += ',';
        line += CsvField(names ? columns[i].name : columns[i].value);
    }
    return line + "\n";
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

std::string TextBlock(const Measurement& r, const BodyMeasurement& b, const Options& options) {
    const MassProperties& p = b.properties;
    const std::string length = r.pixelUnits ? "px" : "m";
    const std::string area = r.pixelUnits ? "px^2" : "m^2";
    const std::string moment = r.pixelUnits ? "kg px^2" : "kg m^2";
    const auto n = NumberText;
    const auto pair = [&](const std::array<double, 2>& v) { return n(v[0]) + ", " + n(v[1]); };
    std::string text = r.file;
    if (NamesBodies(options)) {
        text += ", body " + std::to_string(b.number);
        if (options.request.bodies == BodiesMode::Each)
            text += " of " + std::to_string(r.bodies.size());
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
    return CsvLine(CsvColumns(Measurement{}, BodyMeasurement{}, options), true);
}

std::string ReportRecord(const Measurement& record, const Options& options) {
    // A picture that failed has one record that says why, and none of its bodies.
    static const BodyMeasurement kNone;
    std::string text;
    const std::size_t count = record.ok ? record.bodies.size() : 1;
    for (std::size_t i = 0; i < count; ++i) {
        const BodyMeasurement& body = record.ok ? record.bodies[i] : kNone;
        switch (options.format) {
            case ReportFormat::Json:
                text += JsonRecord(record, body, options).dump() + "\n";
                break;
            case ReportFormat::Csv:
                text += CsvLine(CsvColumns(record, body, options), false);
                break;
            case ReportFormat::Text:
                if (record.ok) text += TextBlock(record, body, options);
                break;
        }
    }
    return text;
}

}  // namespace wirolit::cli
