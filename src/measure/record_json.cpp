/*
 * Builds the JSON object of one measured body or of a picture's failure, and turns such an object
 * into a line of text. BodyRecordJson assembles the record and merges in the fields from
 * MassPropertiesJson; JsonLine then prints it. The object keeps its keys in the order they are
 * inserted, so the order of the assignments is the order in the output. Unlike a table with fixed
 * columns, most optional parts are left out when the measurement has no value for them. File names
 * and error texts first pass through Utf8Name, because the JSON writer throws on invalid UTF-8.
 */
#include "measure/record_json.h"

#include <string>

#include "measure/record_words.h"

namespace wirolit {

namespace {

using Json = RecordJson;

// The length of the UTF-8 sequence that starts `text` at `i`, or 0 when it is none: no overlong
// form, no surrogate, nothing past U+10FFFF.
std::size_t Utf8SequenceAt(const std::string& text, std::size_t i) {
    // A plain char may be signed, and bytes from 0x80 up would then compare as negative numbers.
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
    const unsigned char lead = byte(i);
    if (lead < 0x80) return 1;
    std::size_t length = 0;
    // The range allowed for the second byte. Some lead bytes narrow it: after E0 it starts at A0,
    // since less would be an overlong form, and after ED it ends at 9F, since ED A0 would begin
    // the surrogates.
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
        // Lands here for a continuation byte with no lead, for C0 and C1, which could only start
        // overlong forms, and for F5 and above.
        return 0;
    }
    // A sequence cut off by the end of the text counts as none. This test must come before the
    // loop, which reads up to `length` bytes.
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

// An absent value becomes null, so the key stays in the object.
Json Optional(const std::optional<double>& value) {
    return value ? Json(*value) : Json(nullptr);
}

}  // namespace

RecordJson BodyRecordJson(const Measurement& r, const BodyMeasurement& b,
                          const MeasureRequest& request) {
    Json out;
    out["file"] = Utf8Name(r.file);
    out["ok"] = r.ok;
    // A failure's record has just the three keys file, ok and error; nothing measured is read from
    // `r` or `b`.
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
    // Tests the method that the measurement reports, which can differ from the request's:
    // WithoutSheet replaces the method for a photo that shows no sheet.
    if (r.thresholdMethod == ThresholdMethod::Local) out["threshold_radius_px"] = r.localRadius;
    if (NamesBodies(request)) {
        out["body"] = b.number;
        out["bbox_px"] = {
            {"x", b.box.x}, {"y", b.box.y}, {"width", b.box.width}, {"height", b.box.height}};
        out["touches_edge"] = b.touchesEdge;
    }
    out["pixels"] = p.pixels;
    out["first_row"] = b.firstRow;
    out["last_row"] = b.lastRow;
    // The merged keys are new to `out`, so they are added at its end, between last_row and axis.
    out.update(MassPropertiesJson(p));
    out["axis"] = {{"kind", KindName(b.axis.kind)},
                   {"through_px", Pair(b.axis.throughPx)},
                   {"angle_deg", Optional(AxisAngle(b.axis))},
                   {"moment_kgm2", b.axisMoment}};
    // Has to follow the assignment of "axis", which would replace the whole object and drop this
    // key.
    if (b.throughM) out["axis"]["through_m"] = Pair(*b.throughM);
    if (b.boxM) {
        const auto& m = *b.boxM;
        out["bbox_m"] = {{"x", m[0]}, {"y", m[1]}, {"width", m[2]}, {"height", m[3]}};
    }
    if (r.edges) out["edges"] = EdgeRuleName(*r.edges);
    if (r.sheet) {
        out["sheet"] = {
            {"paper", PaperName(r.sheet->paper)},
            {"markers_found", r.sheet->markersFound},
            {"rms_px", r.sheet->rmsPx},
            {"pixel_size_m", {{"min", r.sheet->pixelSizeMinM}, {"max", r.sheet->pixelSizeMaxM}}},
            {"paper_tone", {{"level", r.sheet->paperLevel}, {"spread", r.sheet->paperSpread}}},
            {"body", ToneName(r.sheet->tone)},
            {"edges", EdgeRuleName(r.sheet->edges)},
            {"lens",
             {{"model", LensName(r.sheet->lens)},
              {"k1", r.sheet->k1},
              {"k2", r.sheet->k2},
              {"rms_px_before", r.sheet->rmsPxPlaneAlone},
              {"rms_px_after", r.sheet->rmsPx}}},
            {"camera",
             {{"focal_px", r.sheet->focalPx},
              {"source", FocalSourceName(r.sheet->focalSource)},
              {"height_m", r.sheet->cameraHeightM},
              {"exif_focal_ignored_mm", Optional(r.sheet->ignoredExifFocalMm)}}}};
    }
    if (r.window) {
        out["window"] = {{"point", Json::array({r.window->point[0], r.window->point[1]})},
                         {"moment_kgm2", r.window->moment},
                         {"text", r.window->text}};
    }
    if (b.tensor) out["tensor_kgm2"] = *b.tensor;
    return out;
}

RecordJson MassPropertiesJson(const MassProperties& p) {
    Json out;
    out["pixel_size_m"] = p.pixelSizeM;
    out["area_m2"] = p.areaM2;
    out["mass_kg"] = p.massKg;
    out["centroid_px"] = Pair(p.centroidPx);
    out["centroid_m"] = Pair(p.centroidM);
    out["inertia_centroid_kgm2"] = {
        {"xx", p.inertiaXX}, {"yy", p.inertiaYY}, {"xy", p.inertiaXY}, {"polar", p.inertiaPolar}};
    // Starts as an explicit array, so that it would print as [] and not as null if there were no
    // axes.
    Json principal = Json::array();
    for (const PrincipalAxis& a : p.principal)
        principal.push_back({{"angle_deg", a.angleDeg}, {"moment_kgm2", a.momentKgm2}});
    out["principal_axes"] = principal;
    return out;
}

std::string JsonLine(const RecordJson& record) {
    // dump() without an indent puts no line breaks between elements and escapes those inside
    // strings, so the added one is the only one in the line.
    return record.dump() + "\n";
}

std::string Utf8Name(const std::string& name) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    for (std::size_t i = 0; i < name.size();) {
        // Valid sequences are copied whole; otherwise a single byte is escaped and the scan
        // resumes at the next. A name ending in the cut-off sequence E2 82 thus ends in \xE2\x82.
        const std::size_t length = Utf8SequenceAt(name, i);
        if (length == 0) {
            const auto byte = static_cast<unsigned char>(name[i++]);
            // Adds one backslash and an x. The JSON writer escapes that backslash again, so the
            // byte FF appears as \\xFF in the printed line.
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

}  // namespace wirolit
