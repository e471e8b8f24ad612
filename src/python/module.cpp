// The _wirolit extension: the core and the command line's library called from Python. It
// converts arguments and results and holds no logic of its own: the keyword options arrive as
// command-line arguments for ParseCommandLine, and a measurement leaves as ReportRecord's text.
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "cli/options.h"
#include "cli/report.h"
#include "imaging/picture_loading.h"
#include "measure/measurement.h"
#include "numbers/decimal_mark.h"
#include "platform/error_text.h"
#include "platform/errors.h"
#include "platform/orientation.h"
#include "properties/mass_properties.h"
#include "properties/plate_scale.h"
#include "python/array_pictures.h"
#include "python/python_signals.h"

namespace py = pybind11;

namespace wirolit::python {

namespace {

// The name an array's record gives as its file.
constexpr const char* kArrayName = "<array>";

// The options of `arguments` (the command line's, without the program and the picture), read
// as wirolit-measure reads them; a usage error is a ValueError with the command line's text.
cli::Options ParseArguments(const std::vector<std::string>& arguments, const std::string& picture,
                            const std::string& decimalMark) {
    std::vector<const char*> argv{"wirolit-measure"};
    for (const std::string& a : arguments) argv.push_back(a.c_str());
    argv.push_back("--");
    argv.push_back(picture.c_str());
    cli::ParsedCommandLine parsed =
        cli::ParseCommandLine(static_cast<int>(argv.size()), argv.data(), decimalMark, 1);
    if (parsed.action != cli::ParsedCommandLine::Action::Measure) {
        throw py::value_error(parsed.action == cli::ParsedCommandLine::Action::UsageError
                                  ? parsed.text
                                  : "the arguments ask for no measurement");
    }
    return std::move(parsed.options);
}

std::string HelpText() {
    const char* argv[] = {"wirolit-measure", "--help"};
    return cli::ParseCommandLine(2, argv, ".", 1).text;
}

// The report's header and the picture's records, in the format the arguments name. The
// arguments are read without the GIL too: reading them costs about a tenth of a millisecond,
// which threads measuring small pictures would otherwise take in turns.
std::pair<std::string, std::string> Report(const py::object& picture,
                                           const std::vector<std::string>& arguments) {
    const std::string decimalMark = ReadDecimalMark();
    if (py::isinstance<py::str>(picture)) {
        const std::string file = picture.cast<std::string>();
        return WithoutGil([&] {
            const cli::Options options = ParseArguments(arguments, file, decimalMark);
            const Measurement record =
                MeasurePicture(file, options.request, decimalMark, std::nullopt);
            return std::pair(cli::ReportHeader(options), cli::ReportRecord(record, options));
        });
    }
    const auto array = py::array::ensure(picture);
    if (!array) {
        throw py::type_error("picture: a path (str or os.PathLike) or a NumPy array, not " +
                             std::string(py::str(picture.get_type().attr("__name__"))));
    }
    const ArrayView view = PictureView(array, "picture");
    return WithoutGil([&] {
        const cli::Options options = ParseArguments(arguments, kArrayName, decimalMark);
        const Measurement record =
            MeasureBitmap(PictureOf(view), kArrayName, options.request, decimalMark, std::nullopt);
        return std::pair(cli::ReportHeader(options), cli::ReportRecord(record, options));
    });
}

// The report's header of `arguments`, once they are read as the command line reads them.
std::string CheckArguments(const std::vector<std::string>& arguments) {
    return cli::ReportHeader(ParseArguments(arguments, kArrayName, ReadDecimalMark()));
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

py::list Pair(const std::array<double, 2>& p) {
    py::list list;
    list.append(p[0]);
    list.append(p[1]);
    return list;
}

// The mass-property fields of the record, for every body pixel of the mask. The scale and the
// mass are the command line's --pixel-size and --mass or --areal-density in `arguments`.
py::dict MassPropertiesOf(const py::array& mask, const std::vector<std::string>& arguments) {
    const ArrayView view = MaskView(mask, "mask");
    const cli::Options options = ParseArguments(arguments, kArrayName, ".");
    const MassProperties p = WithoutGil([&] {
        const MaskSums sums = SumMask(OneBitMaskOf(view));
        if (sums.count == 0) throw py::value_error("mask: no element is body (nonzero)");
        const double mass = options.request.massSource == MassSource::ArealDensity
                                ? MassFromArealDensity(sums.count, options.request.pixelSize,
                                                       options.request.arealDensity)
                                : options.request.mass;
        return ComputeMassProperties(sums, options.request.pixelSize, mass);
    });
    py::dict out;
    out["pixels"] = p.pixels;
    out["pixel_size_m"] = p.pixelSizeM;
    out["area_m2"] = p.areaM2;
    out["mass_kg"] = p.massKg;
    out["centroid_px"] = Pair(p.centroidPx);
    out["centroid_m"] = Pair(p.centroidM);
    py::dict inertia;
    inertia["xx"] = p.inertiaXX;
    inertia["yy"] = p.inertiaYY;
    inertia["xy"] = p.inertiaXY;
    inertia["polar"] = p.inertiaPolar;
    out["inertia_centroid_kgm2"] = inertia;
    py::list principal;
    for (const PrincipalAxis& a : p.principal) {
        py::dict axis;
        axis["angle_deg"] = a.angleDeg;
        axis["moment_kgm2"] = a.momentKgm2;
        principal.append(axis);
    }
    out["principal_axes"] = principal;
    return out;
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
    m.def("help_text", &HelpText, "wirolit-measure's --help text.");
    m.def("report", &Report, py::arg("picture"), py::arg("arguments"),
          "The report header and the records of one picture (a path or an array) measured "
          "with wirolit-measure's arguments, in the format they name.");
    m.def("check_arguments", &CheckArguments, py::arg("arguments"),
          "The report header of wirolit-measure's arguments; a usage error is a ValueError.");
    m.def("read_picture", &ReadPicture, py::arg("path"), py::arg("orientation"),
          "The picture of a file as height x width x 3 uint8 RGB.");
    m.def("mass_properties", &MassPropertiesOf, py::arg("mask"), py::arg("arguments"),
          "The mass properties of every nonzero element of a 2-D mask.");
}
