// The WebAssembly module that a web page loads (in a Web Worker) to measure a picture with the
// same core: the option table for its controls, and one picture's records as wirolit-measure
// writes them. It converts arguments and results and holds no logic of its own: the options
// arrive as the option table's (name, text) pairs, and the records leave as the JSON or CSV
// report's text.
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
#include "measure/request_reading.h"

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

// The records of one picture as `wirolit-measure --format json|csv` writes them, as
// {records: text}; a usage error (an option, its value, the format) as {usageError: text}, the
// command line's message.
val Measure(const val& bytes, const val& options, const std::string& decimalMark,
            const std::string& format, const std::string& name) {
    MeasureRequest request;
    try {
        request = ReadRequest(GivenOf(options), decimalMark);
        if (format != "json" && format != "csv")
            throw RequestError("--format: '" + format + "' is none of json, csv");
    } catch (const RequestError& fault) {
        return Result("usageError", fault.what());
    }
    const std::vector<std::uint8_t> picture = BytesOf(bytes);
    const Measurement record = MeasureBytes(picture, name, request, decimalMark, std::nullopt);
    static const BodyMeasurement kNone;
    std::string text;
    if (format == "csv") {
        text = CsvHeader(request);
        if (!record.ok) AppendCsvRecord(text, record, kNone, request);
        for (const BodyMeasurement& body : record.bodies)
            AppendCsvRecord(text, record, body, request);
    } else {
        if (!record.ok) text += JsonLine(BodyRecordJson(record, kNone, request));
        for (const BodyMeasurement& body : record.bodies)
            text += JsonLine(BodyRecordJson(record, body, request));
    }
    return Result("records", text);
}

val MeasureUnnamed(const val& bytes, const val& options, const std::string& decimalMark,
                   const std::string& format) {
    return Measure(bytes, options, decimalMark, format, kBytesName);
}

}  // namespace

}  // namespace wirolit::web

EMSCRIPTEN_BINDINGS(wirolit) {
    using namespace wirolit::web;
    emscripten::function("options", &OptionsJson);
    emscripten::function("measure", &MeasureUnnamed);
    emscripten::function("measure", &Measure);
}
