// The WebAssembly module that a web page loads (in a Web Worker) to measure a picture with the
// same core: the option table for its controls, one picture's records as wirolit-measure writes
// them, and the view the page draws. It converts arguments and results and holds no logic of its
// own: the options arrive as the option table's (name, text) pairs, the records leave as the JSON
// or CSV report's text and the view as the measurement's scene (measure/view_scene).
#include <emscripten/bind.h>
#include <emscripten/val.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "measure/measurement.h"
#include "measure/option_table.h"
#include "measure/record_csv.h"
#include "measure/record_json.h"
#include "measure/record_words.h"
#include "measure/request_reading.h"
#include "measure/view_scene.h"
#include "platform/progress.h"

namespace wirolit::web {

namespace {

using emscripten::val;

// The record's file when the page names none.
constexpr const char* kBytesName = "<picture>";

// The words of a choice, or of the names of other options, as a JSON array.
RecordJson WordsOf(std::string_view words) {
    RecordJson out = RecordJson::array();
    for (std::size_t i = 0; i < words.size();) {
        const std::size_t space = std::min(words.find(' ', i), words.size());
        if (space > i) out.push_back(std::string(words.substr(i, space - i)));
        i = space + 1;
    }
    return out;
}

RecordJson NamesOf(std::span<const std::string_view> names) {
    RecordJson out = RecordJson::array();
    for (const std::string_view name : names) out.push_back(std::string(name));
    return out;
}

// The option table as JSON text, an object an option, in the order the help lists them, with
// the help in the command line's words, its numbers written as the records' are.
std::string OptionsJson() {
    static constexpr const char* kKinds[] = {"flag", "integer", "number", "choice", "text"};
    RecordJson out = RecordJson::array();
    for (const MeasureOption& option : MeasureOptions()) {
        RecordJson entry;
        entry["name"] = std::string(option.name);
        entry["option"] = OptionName(option.name, OptionLanguage::CommandLine);
        entry["value"] = kKinds[static_cast<int>(option.value)];
        entry["value_name"] = std::string(option.valueName);
        entry["choices"] = WordsOf(option.choices);
        if (option.value == OptionValue::Integer) {
            entry["low"] = option.low;
            entry["high"] = option.high;
        }
        entry["excludes"] = NamesOf(option.excludes);
        entry["needs"] = NamesOf(option.needs);
        entry["help"] = OptionHelp(option, OptionLanguage::CommandLine);
        out.push_back(std::move(entry));
    }
    return JsonLine(out);
}

// An option's value from the page: text as it is; a flag given as true, left out as false; a
// number as JavaScript writes it.
std::optional<std::string> OptionText(const val& value) {
    if (value.isTrue()) return std::string();
    if (value.isFalse() || value.isNull() || value.isUndefined()) return std::nullopt;
    if (value.isString()) return value.as<std::string>();
    return val::global("String")(value).as<std::string>();
}

// The options as (name, value) pairs: an array of [name, value] or an object of them.
GivenOptions GivenOf(const val& options) {
    GivenOptions given;
    if (options.isNull() || options.isUndefined()) return given;
    const val pairs = val::global("Array").call<bool>("isArray", options)
                          ? options
                          : val::global("Object").call<val>("entries", options);
    const auto count = pairs["length"].as<std::uint32_t>();
    for (std::uint32_t i = 0; i < count; ++i) {
        const val pair = pairs[i];
        const std::optional<std::string> text = OptionText(pair[1]);
        if (text) given.Set(pair[0].as<std::string>(), *text);
    }
    return given;
}

// The bytes of a Uint8Array (or any array of bytes), copied into the module's memory.
std::vector<std::uint8_t> BytesOf(const val& bytes) {
    return emscripten::convertJSArrayToNumberVector<std::uint8_t>(bytes);
}

val Result(const char* kind, const std::string& text) {
    val result = val::object();
    result.set(kind, text);
    return result;
}

// The records of a measurement as `wirolit-measure --format json|csv` writes them.
std::string RecordsText(const Measurement& record, const MeasureRequest& request, bool csv) {
    static const BodyMeasurement kNone;
    std::string text;
    if (csv) {
        text = CsvHeader(request);
        if (!record.ok) AppendCsvRecord(text, record, kNone, request);
        for (const BodyMeasurement& body : record.bodies)
            AppendCsvRecord(text, record, body, request);
    } else {
        if (!record.ok) text += JsonLine(BodyRecordJson(record, kNone, request));
        for (const BodyMeasurement& body : record.bodies)
            text += JsonLine(BodyRecordJson(record, body, request));
    }
    return text;
}

// The request of the page's options, or the usage error's message.
std::optional<std::string> ReadOptions(const val& options, const std::string& decimalMark,
                                       MeasureRequest& request) {
    try {
        request = ReadRequest(GivenOf(options), decimalMark);
    } catch (const RequestError& fault) {
        return fault.what();
    }
    return std::nullopt;
}

// The records of one picture as `wirolit-measure --format json|csv` writes them, as
// {records: text}; a usage error (an option, its value, the format) as {usageError: text}, the
// command line's message.
val Measure(const val& bytes, const val& options, const std::string& decimalMark,
            const std::string& format, const std::string& name) {
    MeasureRequest request;
    if (const std::optional<std::string> fault = ReadOptions(options, decimalMark, request))
        return Result("usageError", *fault);
    if (format != "json" && format != "csv")
        return Result("usageError", "--format: '" + format + "' is none of json, csv");
    const std::vector<std::uint8_t> picture = BytesOf(bytes);
    const Measurement record = MeasureBytes(picture, name, request, decimalMark, std::nullopt);
    return Result("records", RecordsText(record, request, format == "csv"));
}

// Reports to the page's function, with the fraction done (0 to 1).
class PageProgress final : public ProgressSink {
  public:
    explicit PageProgress(val report) : report_(std::move(report)) {}
    void SetPosition(std::int64_t position) override {
        report_(static_cast<double>(std::clamp<std::int64_t>(position, 0, 100)) / 100);
    }

  private:
    val report_;
};

val PairOf(const std::array<double, 2>& p) {
    val out = val::array();
    out.call<void>("push", p[0]);
    out.call<void>("push", p[1]);
    return out;
}

template <typename T>
val ArrayOf(const T& values) {
    val out = val::array();
    for (const auto& v : values) out.call<void>("push", v);
    return out;
}

// A typed array of the page's own (`type`) with a copy of `values`.
template <typename T>
val TypedCopy(const char* type, const std::vector<T>& values) {
    val out = val::global(type).new_(values.size());
    out.call<void>("set", val(emscripten::typed_memory_view(values.size(), values.data())));
    return out;
}

val BodyOf(const ViewBody& body) {
    val out = val::object();
    out.set("number", body.number);
    out.set("colour", ArrayOf(std::array<int, 3>{ViewRed(body.colour), ViewGreen(body.colour),
                                                 ViewBlue(body.colour)}));
    out.set("centroid", PairOf(body.centroid));
    out.set("principalDeg", PairOf(body.principalDeg));
    val axis = val::object();
    axis.set("kind", std::string(KindName(body.axisKind)));
    axis.set("through", PairOf(body.through));
    axis.set("angleDeg", body.axisAngleDeg);
    out.set("axis", axis);
    out.set("reach", body.reach);
    out.set("box", ArrayOf(body.box));
    return out;
}

// The view as the page draws it: RGBA pixels, the body each shows (0 for none or one not drawn,
// k for bodies[k - 1]), the marks, the legend's scale and the map to --through's coordinates.
val ViewOf(ViewScene& scene) {
    val view = val::object();
    view.set("kind", std::string(scene.kind == ViewScene::Kind::Sheet ? "sheet" : "picture"));
    view.set("width", scene.width);
    view.set("height", scene.height);
    std::vector<std::uint8_t> rgba(scene.pixels.size() * 4);
    for (std::size_t i = 0; i < scene.pixels.size(); ++i) {
        const ViewColour c = scene.pixels[i];
        rgba[4 * i] = static_cast<std::uint8_t>(ViewRed(c));
        rgba[4 * i + 1] = static_cast<std::uint8_t>(ViewGreen(c));
        rgba[4 * i + 2] = static_cast<std::uint8_t>(ViewBlue(c));
        rgba[4 * i + 3] = 255;
    }
    scene.pixels = {};
    view.set("pixels", TypedCopy("Uint8Array", rgba));
    rgba = {};
    for (std::int32_t& h : scene.hit) h = std::max(h, 0);
    view.set("hit", TypedCopy("Int32Array", scene.hit));
    val bodies = val::array();
    for (const ViewBody& body : scene.bodies) bodies.call<void>("push", BodyOf(body));
    view.set("bodies", bodies);
    view.set("pixelsPerM", scene.legend.pixelsPerM ? val(*scene.legend.pixelsPerM) : val::null());
    view.set("toThrough", ArrayOf(scene.toThrough));
    val outline = val::array();
    for (const auto& corner : scene.outline) outline.call<void>("push", PairOf(corner));
    view.set("outline", outline);
    view.set("penWidth", scene.penWidth);
    return view;
}

// One measurement of a picture for the page: {json, csv, view}, the records as measure(...)
// writes them in either format and the view (null when the record is an error), or
// {usageError: text}. `progress`, a function or undefined, is told the fraction of the picture
// decoded now and then, and 1 at the end.
val MeasureView(const val& bytes, const val& options, const std::string& decimalMark,
                const std::string& name, const val& progress) {
    MeasureRequest request;
    if (const std::optional<std::string> fault = ReadOptions(options, decimalMark, request))
        return Result("usageError", *fault);
    request.view = true;
    std::optional<PageProgress> reported;
    NoProgress none;
    if (progress.typeOf().as<std::string>() == "function") reported.emplace(progress);
    ProgressSink& sink = reported ? static_cast<ProgressSink&>(*reported) : none;
    Measurement record;
    {
        const std::vector<std::uint8_t> picture = BytesOf(bytes);
        record = MeasureBytes(picture, name, request, decimalMark, std::nullopt, sink);
    }
    val result = val::object();
    result.set("json", RecordsText(record, request, false));
    result.set("csv", RecordsText(record, request, true));
    result.set("view", record.ok && record.view ? ViewOf(*record.view) : val::null());
    sink.SetPosition(100);
    return result;
}

val MeasureUnnamed(const val& bytes, const val& options, const std::string& decimalMark,
                   const std::string& format) {
    return Measure(bytes, options, decimalMark, format, kBytesName);
}

val MeasureViewQuietly(const val& bytes, const val& options, const std::string& decimalMark,
                       const std::string& name) {
    return MeasureView(bytes, options, decimalMark, name, val::undefined());
}

}  // namespace

}  // namespace wirolit::web

EMSCRIPTEN_BINDINGS(wirolit) {
    using namespace wirolit::web;
    emscripten::function("options", &OptionsJson);
    emscripten::function("measure", &MeasureUnnamed);
    emscripten::function("measure", &Measure);
    emscripten::function("measureView", &MeasureViewQuietly);
    emscripten::function("measureView", &MeasureView);
}
