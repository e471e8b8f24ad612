// The _wirolit extension: the measurement layer called from Python. It converts arguments and
// results and holds no logic of its own: the keyword options arrive as the option table's
// (name, text) pairs, and a measurement leaves as the JSON report's values.
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "imaging/picture_loading.h"
#include "measure/measurement.h"
#include "measure/option_table.h"
#include "measure/record_csv.h"
#include "measure/record_json.h"
#include "measure/request_reading.h"
#include "numbers/decimal_mark.h"
#include "platform/error_text.h"
#include "platform/errors.h"
#include "platform/orientation.h"
#include "properties/mass_properties.h"
#include "properties/plate_scale.h"
#include "python/array_pictures.h"
#include "python/python_signals.h"
#include "sheet/sheet_pdf.h"

namespace py = pybind11;

namespace wirolit::python {

namespace {

// The name an array's record gives as its file.
constexpr const char* kArrayName = "<array>";

// The keyword options as (name, text) pairs, read as every front end reads them; a usage error
// is a ValueError with the command line's text.
MeasureRequest RequestOf(const std::vector<std::pair<std::string, std::string>>& options,
                         const std::string& decimalMark) {
    GivenOptions given;
    for (const auto& [name, text] : options) given.Set(name, text);
    try {
        return ReadRequest(given, decimalMark);
    } catch (const RequestError& fault) {
        throw py::value_error(fault.what());
    }
}

// A record's JSON as the values Python's json module would make of its text.
py::object PythonValue(const RecordJson& value) {
    switch (value.type()) {
        case RecordJson::value_t::null:
            return py::none();
        case RecordJson::value_t::boolean:
            return py::bool_(value.get<bool>());
        case RecordJson::value_t::number_integer:
            return py::int_(value.get<std::int64_t>());
        case RecordJson::value_t::number_unsigned:
            return py::int_(value.get<std::uint64_t>());
        case RecordJson::value_t::number_float:
            return py::float_(value.get<double>());
        case RecordJson::value_t::string:
            return py::str(value.get_ref<const std::string&>());
        case RecordJson::value_t::array: {
            py::list list;
            for (const RecordJson& item : value) list.append(PythonValue(item));
            return list;
        }
        case RecordJson::value_t::object: {
            py::dict dict;
            for (const auto& [key, item] : value.items()) dict[py::str(key)] = PythonValue(item);
            return dict;
        }
        case RecordJson::value_t::binary:
        case RecordJson::value_t::discarded:
            break;
    }
    return py::none();
}

// Every record of a measurement: one a body, or the one that says why it failed.
std::vector<RecordJson> RecordsOf(const Measurement& record, const MeasureRequest& request) {
    static const BodyMeasurement kNone;
    std::vector<RecordJson> records;
    if (!record.ok) {
        records.push_back(BodyRecordJson(record, kNone, request));
        return records;
    }
    records.reserve(record.bodies.size());
    for (const BodyMeasurement& body : record.bodies)
        records.push_back(BodyRecordJson(record, body, request));
    return records;
}

// The measurement of a path or an array, without the GIL: the options are read without it too,
// since reading them costs about a tenth of a millisecond, which threads measuring small
// pictures would otherwise take in turns.
Measurement MeasureObject(const py::object& picture,
                          const std::vector<std::pair<std::string, std::string>>& options,
                          MeasureRequest& request) {
    const std::string decimalMark = ReadDecimalMark();
    if (py::isinstance<py::str>(picture)) {
        const std::string file = picture.cast<std::string>();
        return WithoutGil([&] {
            request = RequestOf(options, decimalMark);
            return MeasurePicture(file, request, decimalMark, std::nullopt);
        });
    }
    const auto array = py::array::ensure(picture);
    if (!array) {
        throw py::type_error("picture: a path (str or os.PathLike) or a NumPy array, not " +
                             std::string(py::str(picture.get_type().attr("__name__"))));
    }
    const ArrayView view = PictureView(array, "picture");
    return WithoutGil([&] {
        request = RequestOf(options, decimalMark);
        return MeasureBitmap(PictureOf(view), kArrayName, request, decimalMark, std::nullopt);
    });
}

// The records of one picture (a path or an array) as dicts, the JSON report's values.
py::list Measure(const py::object& picture,
                 const std::vector<std::pair<std::string, std::string>>& options) {
    MeasureRequest request;
    const Measurement record = MeasureObject(picture, options, request);
    const std::vector<RecordJson> records = RecordsOf(record, request);
    py::list out;
    for (const RecordJson& r : records) out.append(PythonValue(r));
    return out;
}

// The CSV report's lines of each of `paths`, a line a body (or a failed picture), in order.
std::string CsvRecords(const std::vector<std::string>& paths,
                       const std::vector<std::pair<std::string, std::string>>& options) {
    return WithoutGil([&] {
        const std::string decimalMark = ReadDecimalMark();
        const MeasureRequest request = RequestOf(options, decimalMark);
        static const BodyMeasurement kNone;
        std::string text;
        for (const std::string& path : paths) {
            const Measurement record = MeasurePicture(path, request, decimalMark, std::nullopt);
            if (!record.ok) text += CsvRecordLine(record, kNone, request);
            for (const BodyMeasurement& body : record.bodies)
                text += CsvRecordLine(record, body, request);
        }
        return text;
    });
}

// The CSV report's header of the options, once they are read as every front end reads them.
std::string CsvHeaderOf(const std::vector<std::pair<std::string, std::string>>& options) {
    return CsvHeader(RequestOf(options, ReadDecimalMark()));
}

// The printable sheet of `paper` (a4, letter or a3) written to `path` as a PDF.
void PrintSheet(const std::string& paper, const std::string& path) {
    const std::optional<Paper> known = PaperFromName(paper);
    if (!known) {
        throw py::value_error("paper: '" + paper + "' " + std::string(kPaperFault));
    }
    WriteSheetPdfWithoutDisplay(path, *known);
}

// The option table as the Python layer offers it: each option's keyword and what its value is.
py::list OptionList() {
    py::list out;
    for (const MeasureOption& option : MeasureOptions()) {
        static constexpr const char* kKinds[] = {"flag", "integer", "number", "choice", "text"};
        py::dict entry;
        entry["name"] = std::string(option.name);
        entry["keyword"] = OptionName(option.name, OptionLanguage::Python);
        entry["value"] = kKinds[static_cast<int>(option.value)];
        entry["value_name"] = std::string(option.valueName);
        entry["help"] = OptionHelp(option, OptionLanguage::Python);
        out.append(entry);
    }
    return out;
}

py::array_t<std::uint8_t> ReadPicture(const std::string& file, const std::string& orientation) {
    if (orientation != "upright" && orientation != "stored") {
        throw py::value_error("orientation: '" + orientation + "' is neither upright nor stored");
    }
    const Bitmap picture = WithoutGil([&] { return LoadPicture(file); });
    const PixelTurn turn(orientation == "stored" ? Orientation::TopLeft : picture.FileOrientation(),
                         picture.Width(), picture.Height());
    const auto [width, height] = turn.UprightSize();
    py::array_t<std::uint8_t> out({py::ssize_t{height}, py::ssize_t{width}, py::ssize_t{3}});
    std::uint8_t* const pixels = out.mutable_data();
    WithoutGil([&] {
        for (std::int32_t y = 0; y < height; ++y) {
            CheckInterruption();
            std::uint8_t* row = pixels + std::size_t{3} * static_cast<std::size_t>(width) *
                                             static_cast<std::size_t>(y);
            for (std::int32_t x = 0; x < width; ++x, row += 3) {
                const auto [sx, sy] = turn.Stored(x, y);
                const ColourValue colour =
                    picture.Pixel(static_cast<std::int32_t>(sx), static_cast<std::int32_t>(sy));
                row[0] = static_cast<std::uint8_t>(RedOf(colour));
                row[1] = static_cast<std::uint8_t>(GreenOf(colour));
                row[2] = static_cast<std::uint8_t>(BlueOf(colour));
            }
        }
        return 0;
    });
    return out;
}

// The mass-property fields of the record, for every body pixel of the mask. The scale and the
// mass are the command line's --pixel-size and --mass or --areal-density in `arguments`.
py::object MassPropertiesOf(const py::array& mask,
                            const std::vector<std::pair<std::string, std::string>>& options) {
    const ArrayView view = MaskView(mask, "mask");
    const MeasureRequest request = RequestOf(options, ".");
    const MassProperties p = WithoutGil([&] {
        const MaskSums sums = SumMask(OneBitMaskOf(view));
        if (sums.count == 0) throw py::value_error("mask: no element is body (nonzero)");
        const double mass =
            request.massSource == MassSource::ArealDensity
                ? MassFromArealDensity(sums.count, request.pixelSize, request.arealDensity)
                : request.mass;
        return ComputeMassProperties(sums, request.pixelSize, mass);
    });
    RecordJson out;
    out["pixels"] = p.pixels;
    out.update(MassPropertiesJson(p));
    return PythonValue(out);
}

}  // namespace

}  // namespace wirolit::python

PYBIND11_MODULE(_wirolit, m) {
    using namespace wirolit::python;
    m.doc() = "The compiled core of the wirolit package; use the package itself.";
    m.attr("__version__") = WIROLIT_VERSION;
    static py::exception<wirolit::Exception> pictureError(m, "PictureError", PyExc_ValueError);
    py::register_exception_translator([](std::exception_ptr fault) {
        try {
            if (fault) std::rethrow_exception(fault);
        } catch (const wirolit::Exception& error) {
            pictureError(wirolit::ErrorBoxText(error.Message()).c_str());
        }
    });
    m.def("options", &OptionList, "The measurement's options: keyword, value kind, help.");
    m.def("measure", &Measure, py::arg("picture"), py::arg("options"),
          "The records of one picture (a path or an array) as dicts, one a body, measured with "
          "the (option, text) pairs given.");
    m.def("csv_header", &CsvHeaderOf, py::arg("options"),
          "The CSV report's header of the (option, text) pairs; a usage error is a ValueError.");
    m.def("csv_records", &CsvRecords, py::arg("paths"), py::arg("options"),
          "The CSV report's lines of the pictures of `paths`, in their order.");
    m.def("print_sheet", &PrintSheet, py::arg("paper"), py::arg("path"),
          "Writes the printable sheet of a paper as a PDF.");
    m.def("read_picture", &ReadPicture, py::arg("path"), py::arg("orientation"),
          "The picture of a file as height x width x 3 uint8 RGB.");
    m.def("mass_properties", &MassPropertiesOf, py::arg("mask"), py::arg("options"),
          "The mass properties of every nonzero element of a 2-D mask.");
}
