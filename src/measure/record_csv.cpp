#include "measure/record_csv.h"

#include <optional>
#include <vector>

#include "measure/record_words.h"
#include "numbers/shortest_text.h"

namespace wirolit {

namespace {

// One CSV column: its dotted name and its text in a record.
struct Column {
    std::string name;
    std::string value;
};

std::vector<Column> CsvColumns(const Measurement& r, const BodyMeasurement& b,
                               const MeasureRequest& request) {
    const MassProperties& p = b.properties;
    const auto number = [&](double v) { return r.ok ? ShortestText(v) : std::string(); };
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
    if (request.thresholdMethod == ThresholdMethod::Local)
        columns.push_back({"threshold_radius_px", integer(r.localRadius)});
    if (NamesBodies(request)) {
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
    if (request.scale == ScaleSource::Sheet) {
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
    if (request.window) {
        const bool known = r.window.has_value();
        columns.push_back({"window.point.x", known ? std::to_string(r.window->point[0]) : ""});
        columns.push_back({"window.point.y", known ? std::to_string(r.window->point[1]) : ""});
        columns.push_back({"window.moment_kgm2", known ? ShortestText(r.window->moment) : ""});
        columns.push_back({"window.text", known ? r.window->text : ""});
    }
    if (request.massSource == MassSource::Density) {
        for (std::size_t i = 0; i < 3; ++i) {
            for (std::size_t j = 0; j < 3; ++j) {
                columns.push_back({"tensor_kgm2." + std::to_string(i) + "." + std::to_string(j),
                                   b.tensor ? ShortestText((*b.tensor)[i][j]) : std::string()});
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

}  // namespace

std::string CsvHeader(const MeasureRequest& request) {
    return CsvLine(CsvColumns(Measurement{}, BodyMeasurement{}, request), true);
}

std::string CsvRecordLine(const Measurement& r, const BodyMeasurement& b,
                          const MeasureRequest& request) {
    return CsvLine(CsvColumns(r, b, request), false);
}

}  // namespace wirolit
