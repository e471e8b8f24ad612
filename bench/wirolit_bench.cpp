// Speed and memory of the core on a generated picture.
//
//   wirolit_bench [--size=WIDTHxHEIGHT] [--pictures=FOLDER] [benchmark flags]
//   wirolit_bench --measure-once=PICTURE   one whole measurement; prints the peak resident
//                                          bytes and the moment
//   wirolit_bench --size=WIDTHxHEIGHT --write-bmp=FILE   writes only the 24-bit BMP
//   wirolit_bench --label-checkerboard-once=0|1   labels a checkerboard of 2^28 pixels (1: with
//                                          its holes filled); prints the peak resident bytes
//                                          beyond the board's
//
// The default picture is 6000 x 4000 (24 megapixels). `DjpegFloor` times the reference decoder
// on the same colour JPEG; bench/compare turns the medians into ratios against it, and those of
// the PNG reader against `SpngFloor`, libspng's own decode of the same PNG.
#include <benchmark/benchmark.h>
#include <spng.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// jpeglib.h needs size_t and FILE declared first.
#include <jpeglib.h>

#include "bench_flags.h"
#include "bench_pictures.h"
#include "detection/labelling.h"
#include "detection/segmentation.h"
#include "imaging/display_fitting.h"
#include "imaging/jpeg_reader.h"
#include "imaging/picture_loading.h"
#include "inertia/moment.h"

namespace wirolit::bench {
namespace {

PictureFiles& Files() {
    static PictureFiles files;
    return files;
}

struct Detected {
    Bitmap source;
    Bitmap mask;
    std::int32_t count = 0;
    std::int32_t first = 0;
    std::int32_t last = 0;
    double scale = 0;
};

Detected Detect(Bitmap source) {
    Detected d{std::move(source), Bitmap(), 0, 0, 0, 0};
    d.mask = BlankMask(d.source.Width(), d.source.Height());
    NoProgress bar;
    DetectObject(d.source, d.mask, kThreshold, d.count, d.first, d.last, bar);
    d.scale = static_cast<double>(DisplayHeight) / d.source.Height();
    return d;
}

const Detected& Measured() {
    static const Detected detected = Detect(LoadJpegFile(Files().colourJpeg));
    return detected;
}

AxisPlacement AxisAtCentre(TAxisKind kind) {
    const Detected& d = Measured();
    AxisPlacement axis;
    axis.kind = kind;
    axis.x = static_cast<std::int32_t>(d.source.Width() * d.scale / 2);
    axis.y = DisplayHeight / 2;
    if (kind == akOblique) {
        axis.slope = 0.5773502691896257;  // 30 degrees
        axis.intercept = axis.y - axis.x * axis.slope;
    }
    return axis;
}

double Moment(const Detected& d, const AxisPlacement& axis) {
    NoProgress bar;
    return ComputeMoment(&d.mask, d.count, d.first, d.last, 1.0, 1.0, axis, d.scale, bar);
}

void DjpegFloor(benchmark::State& state) {
    const std::string command = "djpeg -dct float -outfile /dev/null '" + Files().colourJpeg + "'";
    for (auto _ : state) {
        if (std::system(command.c_str()) != 0) state.SkipWithError("djpeg failed");
    }
}

void LoadJpegColour(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(LoadJpegFile(Files().colourJpeg));
}

// The same file on the calling thread alone: the decoding before it was banded.
void LoadJpegColourOneBand(benchmark::State& state) {
    for (auto _ : state) {
        std::FILE* file = std::fopen(Files().colourJpeg.c_str(), "rb");
        if (!file) {
            state.SkipWithError("cannot open the picture");
            return;
        }
        benchmark::DoNotOptimize(ReadJpegInBands(file, ColourOutput::TrueColour, 1));
        std::fclose(file);
    }
}

// The Huffman decoding of the colour file alone, which every band of a file without restart
// markers repeats for the rows above it: the bound of its banded decoding.
void HuffmanDecodingAlone(benchmark::State& state) {
    for (auto _ : state) {
        std::FILE* file = std::fopen(Files().colourJpeg.c_str(), "rb");
        if (!file) {
            state.SkipWithError("cannot open the picture");
            return;
        }
        jpeg_decompress_struct cinfo{};
        jpeg_error_mgr errors{};
        cinfo.err = jpeg_std_error(&errors);
        jpeg_create_decompress(&cinfo);
        jpeg_stdio_src(&cinfo, file);
        jpeg_read_header(&cinfo, TRUE);
        cinfo.dct_method = JDCT_FLOAT;
        cinfo.out_color_space = JCS_EXT_BGR;
        jpeg_start_decompress(&cinfo);
        std::vector<JSAMPLE> row(cinfo.output_width * 3);
        JSAMPROW rows[] = {row.data()};
        jpeg_skip_scanlines(&cinfo, cinfo.output_height - 1);
        jpeg_read_scanlines(&cinfo, rows, 1);
        jpeg_abort_decompress(&cinfo);
        jpeg_destroy_decompress(&cinfo);
        std::fclose(file);
    }
}

void LoadJpegColourRestarts(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(LoadJpegFile(Files().colourJpegRestarts));
}

void LoadJpegGray(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(LoadJpegFile(Files().grayJpeg));
}

void LoadBmp24(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(LoadBmpFile(Files().bmp24));
}

// The floor of the PNG reader: libspng's own whole-image decode of the same file into one
// buffer of RGB rows, opened and released each time as the reader does.
void SpngFloor(benchmark::State& state) {
    for (auto _ : state) {
        std::FILE* file = std::fopen(Files().png24.c_str(), "rb");
        spng_ctx* context = spng_ctx_new(0);
        std::size_t size = 0;
        if (!file || !context || spng_set_png_file(context, file) != 0 ||
            spng_decoded_image_size(context, SPNG_FMT_RGB8, &size) != 0) {
            state.SkipWithError("libspng cannot open the PNG");
            break;
        }
        const std::unique_ptr<std::uint8_t[]> rows(new std::uint8_t[size]);
        if (spng_decode_image(context, rows.get(), size, SPNG_FMT_RGB8, 0) != 0)
            state.SkipWithError("libspng cannot decode the PNG");
        benchmark::DoNotOptimize(rows[size - 1]);
        spng_ctx_free(context);
        std::fclose(file);
    }
}

void LoadPngColour(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(LoadPicture(Files().png24));
}

void ShowScaledPicture(benchmark::State& state) {
    const Bitmap& source = Measured().source;
    Bitmap target;
    double scale = 0;
    for (auto _ : state) benchmark::DoNotOptimize(ShowScaled(source, target, scale));
}

void DetectObjectPicture(benchmark::State& state) {
    const Detected& d = Measured();
    Bitmap mask = BlankMask(d.source.Width(), d.source.Height());
    NoProgress bar;
    std::int32_t count = 0, first = 0, last = 0;
    for (auto _ : state) DetectObject(d.source, mask, kThreshold, count, first, last, bar);
    state.counters["object_pixels"] = count;
}

void ComputeMomentKind(benchmark::State& state) {
    const AxisPlacement axis = AxisAtCentre(static_cast<TAxisKind>(state.range(0)));
    for (auto _ : state) benchmark::DoNotOptimize(Moment(Measured(), axis));
    state.counters["object_pixels"] = Measured().count;
}

// The bounds the measurement labels in: the picture without its row 0 and column 0.
LabellingOptions LabellingOf(const Bitmap& mask) {
    LabellingOptions options;
    options.bounds = {1, 1, mask.Width() - 1, mask.Height() - 1};
    return options;
}

// The bodies of the measured picture's mask; with the argument 1 its holes filled first.
void LabelBodiesPicture(benchmark::State& state) {
    const Bitmap& mask = Measured().mask;
    LabellingOptions options = LabellingOf(mask);
    options.fillHoles = state.range(0) != 0;
    std::size_t bodies = 0;
    for (auto _ : state) bodies = LabelBodies(mask, options).size();
    state.counters["bodies"] = static_cast<double>(bodies);
}

// One body every fourth column of every sixth row: a million at 24 megapixels.
void LabelBodiesDots(benchmark::State& state) {
    static const Bitmap mask = [] {
        Bitmap dots(Files().width, Files().height, PixelFormat::Mask1);
        for (std::int32_t y = 1; y < dots.Height(); y += 6)
            for (std::int32_t x = 1; x < dots.Width(); x += 4) dots.SetPixel(x, y, clBlack);
        return dots;
    }();
    LabellingOptions options = LabellingOf(mask);
    options.maxBodies = std::numeric_limits<std::int64_t>::max();
    std::size_t bodies = 0;
    for (auto _ : state) bodies = LabelBodies(mask, options).size();
    state.counters["bodies"] = static_cast<double>(bodies);
}

// 2^28 pixels of alternate black and white: 2^27 bodies by four neighbours.
Bitmap Checkerboard() {
    Bitmap board(16384, 16384, PixelFormat::Mask1);
    for (std::int32_t y = 0; y < board.Height(); ++y)
        std::memset(board.Row(y), (y % 2) ? 0xAA : 0x55, board.Stride());
    return board;
}

// Labels the checkerboard by four neighbours against the default limit of bodies, its holes
// filled first when asked; false if the limit is not reached.
bool LabelCheckerboard(const Bitmap& board, bool fillHoles) {
    LabellingOptions options = LabellingOf(board);
    options.connectivity = Connectivity::Four;
    options.fillHoles = fillHoles;
    try {
        LabelBodies(board, options);
    } catch (const TooManyBodies&) {
        return true;
    }
    return false;
}

// With the argument 1 the holes are filled first.
void LabelBodiesCheckerboard(benchmark::State& state) {
    static const Bitmap board = Checkerboard();
    for (auto _ : state) {
        if (!LabelCheckerboard(board, state.range(0) != 0))
            state.SkipWithError("the limit of bodies was not reached");
    }
}

// The peak resident memory of labelling the checkerboard beyond the board itself, in a fresh
// process of its own.
void LabelBodiesCheckerboardMemory(benchmark::State& state) {
    char self[4096];
    const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    if (n <= 0) {
        state.SkipWithError("cannot find the benchmark program");
        return;
    }
    self[n] = 0;
    std::string command = "'";
    command.append(self).append("' --label-checkerboard-once=");
    command.append(state.range(0) != 0 ? "1" : "0");
    double peak = 0;
    for (auto _ : state) {
        std::FILE* child = popen(command.c_str(), "r");
        if (!child || std::fscanf(child, "%lf", &peak) != 1 || pclose(child) != 0) {
            state.SkipWithError("the labelling process failed");
            return;
        }
    }
    state.counters["peak_beyond_board_bytes"] = peak;
}

// Sets the peak resident memory of the process to what is resident now.
bool ResetPeakResident() {
    std::FILE* refs = std::fopen("/proc/self/clear_refs", "w");
    if (!refs) return false;
    const bool written = std::fputs("5", refs) >= 0;
    return std::fclose(refs) == 0 && written;
}

double WholeMeasurement(const std::string& picture) {
    Detected d = Detect(LoadPicture(picture));
    AxisPlacement axis;
    axis.x = static_cast<std::int32_t>(d.source.Width() * d.scale / 2);
    axis.y = DisplayHeight / 2;
    Bitmap view;
    ShowScaled(d.mask, view, d.scale);
    return Moment(d, axis);
}

void WholeMeasurementTime(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(WholeMeasurement(Files().colourJpeg));
}

// The peak resident memory of one whole measurement, in a fresh process of its own.
void WholeMeasurementMemory(benchmark::State& state) {
    char self[4096];
    const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    if (n <= 0) {
        state.SkipWithError("cannot find the benchmark program");
        return;
    }
    self[n] = 0;
    std::string command = "'";
    command.append(self).append("' '--measure-once=").append(Files().colourJpeg).append("'");
    double peak = 0;
    for (auto _ : state) {
        std::FILE* child = popen(command.c_str(), "r");
        if (!child || std::fscanf(child, "%lf", &peak) != 1 || pclose(child) != 0) {
            state.SkipWithError("the measurement process failed");
            return;
        }
    }
    state.counters["peak_rss_bytes"] = peak;
    state.counters["pixels"] = double(Files().width) * Files().height;
}

BENCHMARK(DjpegFloor)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(LoadJpegColour)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(LoadJpegColourOneBand)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(HuffmanDecodingAlone)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(LoadJpegColourRestarts)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(LoadJpegGray)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(LoadBmp24)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(SpngFloor)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(LoadPngColour)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(ShowScaledPicture)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(DetectObjectPicture)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(ComputeMomentKind)
    ->ArgName("kind")
    ->DenseRange(akPerpendicular, akOblique)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(LabelBodiesPicture)
    ->Name("LabelBodies")
    ->ArgName("fill")
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(LabelBodiesDots)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(LabelBodiesCheckerboard)
    ->ArgName("fill")
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(LabelBodiesCheckerboardMemory)
    ->ArgName("fill")
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1);
BENCHMARK(WholeMeasurementTime)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(WholeMeasurementMemory)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

}  // namespace
}  // namespace wirolit::bench

int main(int argc, char** argv) {
    using namespace wirolit::bench;
    if (auto picture = TakeFlag(argc, argv, "--measure-once=")) {
        const double moment = WholeMeasurement(*picture);
        std::printf("%.0f %.17g\n", PeakResidentBytes(), moment);
        return moment > 0 ? 0 : 1;
    }
    if (auto fill = TakeFlag(argc, argv, "--label-checkerboard-once=")) {
        const wirolit::Bitmap board = Checkerboard();
        if (!ResetPeakResident()) return 1;
        const double before = PeakResidentBytes();
        if (!LabelCheckerboard(board, *fill == "1")) return 1;
        std::printf("%.0f\n", PeakResidentBytes() - before);
        return 0;
    }
    int width = 6000, height = 4000;
    if (auto size = TakeFlag(argc, argv, "--size=")) {
        if (std::sscanf(size->c_str(), "%dx%d", &width, &height) != 2 || width < 8 || height < 8) {
            std::fprintf(stderr, "--size takes WIDTHxHEIGHT\n");
            return 2;
        }
    }
    if (auto bmp = TakeFlag(argc, argv, "--write-bmp=")) {
        MakeBmp(*bmp, width, height);
        return 0;
    }
    const std::string folder =
        TakeFlag(argc, argv, "--pictures=").value_or("/tmp/wirolit-bench-pictures");
    Files() = MakePictures(folder, width, height);

    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 2;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
