// Speed and memory of the core on a generated picture.
//
//   wirolit_bench [--size=WIDTHxHEIGHT] [--pictures=FOLDER] [benchmark flags]
//   wirolit_bench --measure-once=PICTURE   one whole measurement; prints the peak resident
//                                          bytes and the moment
//   wirolit_bench --detect-once=RULE:PICTURE   the picture decoded into a mask sink under RULE
//                                          (fixed, otsu or triangle); prints the peak resident
//                                          bytes and the body's pixel count
//   wirolit_bench --size=WIDTHxHEIGHT --write-bmp=FILE   writes only the 24-bit BMP
//   wirolit_bench [--size=WIDTHxHEIGHT] [--pictures=FOLDER] --pairs=N   each case against its
//                                          floor in N interleaved pairs (paired_timing.h)
//   wirolit_bench --label-checkerboard-once=0|1   labels a checkerboard of 2^28 pixels (1: with
//                                          its holes filled); prints the peak resident bytes
//                                          beyond the board's
//
// The default picture is 6000 x 4000 (24 megapixels). `DjpegFloor` times the reference decoder
// on the same colour JPEG, `SpngFloor` libspng's own decode of the same PNG. With --pairs each
// case runs in pairs with its floor and prints one line "pair <case> <ms> <floor> <floor ms>
// <median ratio> <floor lowest ms> <floor highest ms>": the core's steps against djpeg, the PNG
// reader against libspng, and each kind of moment against the pixel-by-pixel sum of the tests,
// the slow and plain 80-bit loop whose speed follows the processor's x87 unit as the fast one's
// does.
#include <benchmark/benchmark.h>
#include <spng.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <stdexcept>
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
#include "paired_timing.h"
#include "platform/cores.h"
#include "platform/helper_bands.h"
#include "support/reference_moment.h"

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

double MomentReference(const Detected& d, const AxisPlacement& axis) {
    NoProgress bar;
    return testing::ReferenceMoment(
        testing::MomentInput{&d.mask, d.count, d.first, d.last, 1.0, 1.0, axis, d.scale}, bar);
}

bool RunDjpeg() {
    const std::string command = "djpeg -dct float -outfile /dev/null '" + Files().colourJpeg + "'";
    return std::system(command.c_str()) == 0;
}

void DjpegFloor(benchmark::State& state) {
    for (auto _ : state) {
        if (!RunDjpeg()) state.SkipWithError("djpeg failed");
    }
}

void LoadJpegColour(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(LoadJpegFile(Files().colourJpeg));
}

// The colour file on the calling thread alone: the decoding before it was banded.
bool DecodeInOneBand() {
    std::FILE* file = std::fopen(Files().colourJpeg.c_str(), "rb");
    if (!file) return false;
    benchmark::DoNotOptimize(ReadJpegInBands(file, ColourOutput::TrueColour, 1));
    std::fclose(file);
    return true;
}

void LoadJpegColourOneBand(benchmark::State& state) {
    for (auto _ : state) {
        if (!DecodeInOneBand()) {
            state.SkipWithError("cannot open the picture");
            return;
        }
    }
}

// The Huffman decoding of the colour file alone, which every band of a file without restart
// markers repeats for the rows above it: the bound of its banded decoding.
bool HuffmanPass() {
    std::FILE* file = std::fopen(Files().colourJpeg.c_str(), "rb");
    if (!file) return false;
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
    return true;
}

// The Huffman pass on every usable core at once, timed until the last is done. The load keeps
// every core busy while its last band passes over the Huffman codes of the whole file, and a
// processor runs one core alone faster than all of them at once, so the floor of that band is the
// pass at the clock of a busy processor.
bool HuffmanPassOnEveryCore() {
    std::atomic<bool> done{true};
    DoInBands(UsableCores(), [&done](std::int32_t) {
        if (!HuffmanPass()) done = false;
    });
    return done;
}

void HuffmanDecodingAlone(benchmark::State& state) {
    for (auto _ : state) {
        if (!HuffmanPass()) {
            state.SkipWithError("cannot open the picture");
            return;
        }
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
// Gives the error met, or nullptr.
const char* SpngDecode() {
    std::FILE* file = std::fopen(Files().png24.c_str(), "rb");
    spng_ctx* context = spng_ctx_new(0);
    std::size_t size = 0;
    const char* error = nullptr;
    if (!file || !context || spng_set_png_file(context, file) != 0 ||
        spng_decoded_image_size(context, SPNG_FMT_RGB8, &size) != 0) {
        error = "libspng cannot open the PNG";
    } else {
        const std::unique_ptr<std::uint8_t[]> rows(new std::uint8_t[size]);
        if (spng_decode_image(context, rows.get(), size, SPNG_FMT_RGB8, 0) != 0)
            error = "libspng cannot decode the PNG";
        benchmark::DoNotOptimize(rows[size - 1]);
    }
    if (context) spng_ctx_free(context);
    if (file) std::fclose(file);
    return error;
}

void SpngFloor(benchmark::State& state) {
    for (auto _ : state) {
        if (const char* error = SpngDecode()) {
            state.SkipWithError(error);
            break;
        }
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

// The rules of the mask sink cases, by the name --detect-once takes.
BodyRule SinkRule(const std::string& name) {
    BodyRule rule;
    rule.threshold = kThreshold;
    if (name == "otsu") rule.method = ThresholdMethod::Otsu;
    if (name == "triangle") rule.method = ThresholdMethod::Triangle;
    return rule;
}

constexpr const char* kSinkRules[] = {"fixed", "otsu", "triangle"};

DetectedBody DetectWhileLoading(const std::string& picture, const BodyRule& rule) {
    MaskSink sink(rule);
    LoadPictureInto(picture, sink);
    return sink.Finish();
}

// The colour JPEG detected while it is decoded, as wirolit-measure detects it, at the fixed
// threshold and at the automatic ones, whose sums are kept until the last row.
void MaskSinkJpeg(benchmark::State& state) {
    const BodyRule rule = SinkRule(kSinkRules[state.range(0)]);
    std::int32_t count = 0;
    for (auto _ : state) count = DetectWhileLoading(Files().colourJpeg, rule).objectPixelCount;
    state.SetLabel(kSinkRules[state.range(0)]);
    state.counters["object_pixels"] = count;
}

// Runs this program again, with `flag` (quoted for the shell), once per iteration of `state`,
// and gives the first number that run printed; none, with the error set on `state`, when the
// program cannot be found or the run fails.
std::optional<double> NumberOfFreshRun(benchmark::State& state, const std::string& flag,
                                       const char* failure) {
    char self[4096];
    const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    if (n <= 0) {
        state.SkipWithError("cannot find the benchmark program");
        return std::nullopt;
    }
    self[n] = 0;
    // Appended piece by piece: GCC 12 warns of an overlap that cannot be in a chain of +.
    std::string command = "'";
    command.append(self).append("' '").append(flag).append("'");
    double number = 0;
    for (auto _ : state) {
        std::FILE* child = popen(command.c_str(), "r");
        if (!child || std::fscanf(child, "%lf", &number) != 1 || pclose(child) != 0) {
            state.SkipWithError(failure);
            return std::nullopt;
        }
    }
    return number;
}

// The peak resident memory of the same in a fresh process of its own.
void MaskSinkJpegMemory(benchmark::State& state) {
    const std::string rule = kSinkRules[state.range(0)];
    const std::optional<double> peak = NumberOfFreshRun(
        state, "--detect-once=" + rule + ":" + Files().colourJpeg, "the detection process failed");
    if (!peak) return;
    state.SetLabel(rule);
    state.counters["peak_rss_bytes"] = *peak;
    state.counters["pixels"] = double(Files().width) * Files().height;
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
    const std::optional<double> peak = NumberOfFreshRun(
        state, std::string("--label-checkerboard-once=") + (state.range(0) != 0 ? "1" : "0"),
        "the labelling process failed");
    if (peak) state.counters["peak_beyond_board_bytes"] = *peak;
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
    const std::optional<double> peak = NumberOfFreshRun(
        state, "--measure-once=" + Files().colourJpeg, "the measurement process failed");
    if (!peak) return;
    state.counters["peak_rss_bytes"] = *peak;
    state.counters["pixels"] = double(Files().width) * Files().height;
}

struct PairedCase {
    std::string name;
    std::string floorName;
    std::function<void()> work;
    std::function<void()> floor;
};

// Every case against its floor in `pairs` interleaved pairs, then the line "floor DjpegFloor
// <median ms> <lowest ms> <highest ms>" over all of djpeg's calls.
void RunPairs(int pairs) {
    const std::function<void()> djpeg = [] {
        if (!RunDjpeg()) throw std::runtime_error("djpeg failed");
    };
    const std::function<void()> spng = [] {
        if (const char* error = SpngDecode()) throw std::runtime_error(error);
    };
    const auto checked = [](bool done) {
        if (!done) throw std::runtime_error("cannot open the picture");
    };
    Bitmap view;
    double viewScale = 0;
    Bitmap mask;
    std::int32_t count = 0, first = 0, last = 0;
    NoProgress bar;
    std::vector<PairedCase> cases = {
        {"LoadJpegColour", "DjpegFloor",
         [] { benchmark::DoNotOptimize(LoadJpegFile(Files().colourJpeg)); }, djpeg},
        {"LoadJpegColourOneBand", "DjpegFloor", [&] { checked(DecodeInOneBand()); }, djpeg},
        {"HuffmanDecodingAlone", "DjpegFloor", [&] { checked(HuffmanPass()); }, djpeg},
        {"LoadJpegColourVsHuffman", "HuffmanOnEveryCore",
         [] { benchmark::DoNotOptimize(LoadJpegFile(Files().colourJpeg)); },
         [&] { checked(HuffmanPassOnEveryCore()); }},
        {"LoadJpegColourRestarts", "DjpegFloor",
         [] { benchmark::DoNotOptimize(LoadJpegFile(Files().colourJpegRestarts)); }, djpeg},
        {"LoadJpegGray", "DjpegFloor",
         [] { benchmark::DoNotOptimize(LoadJpegFile(Files().grayJpeg)); }, djpeg},
        {"LoadBmp24", "DjpegFloor", [] { benchmark::DoNotOptimize(LoadBmpFile(Files().bmp24)); },
         djpeg},
        {"LoadPngColour", "SpngFloor", [] { benchmark::DoNotOptimize(LoadPicture(Files().png24)); },
         spng},
        {"ShowScaledPicture", "DjpegFloor",
         [&] { benchmark::DoNotOptimize(ShowScaled(Measured().source, view, viewScale)); }, djpeg},
        {"DetectObjectPicture", "DjpegFloor",
         [&] {
             const Detected& d = Measured();
             if (mask.Width() != d.source.Width()) {
                 mask = BlankMask(d.source.Width(), d.source.Height());
             }
             DetectObject(d.source, mask, kThreshold, count, first, last, bar);
         },
         djpeg},
    };
    for (int kind = akPerpendicular; kind <= akOblique; ++kind) {
        const AxisPlacement axis = AxisAtCentre(static_cast<TAxisKind>(kind));
        cases.push_back({"ComputeMomentKind/kind:" + std::to_string(kind), "PixelByPixelSum",
                         [axis] { benchmark::DoNotOptimize(Moment(Measured(), axis)); },
                         [axis] { benchmark::DoNotOptimize(MomentReference(Measured(), axis)); }});
    }
    cases.push_back({"WholeMeasurementTime", "DjpegFloor",
                     [] { benchmark::DoNotOptimize(WholeMeasurement(Files().colourJpeg)); },
                     djpeg});

    std::vector<double> djpegTimes;
    for (const PairedCase& c : cases) {
        const PairedTimes t = TimePairs(pairs, c.work, c.floor);
        PrintPairs("pair", c.name, c.floorName, t);
        if (c.floorName == "DjpegFloor") {
            djpegTimes.insert(djpegTimes.end(), t.floorTimes.begin(), t.floorTimes.end());
        }
    }
    const auto [lowest, highest] = std::minmax_element(djpegTimes.begin(), djpegTimes.end());
    std::printf("floor DjpegFloor %.3f %.3f %.3f\n", Median(djpegTimes), *lowest, *highest);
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
BENCHMARK(MaskSinkJpeg)
    ->ArgName("rule")
    ->DenseRange(0, 2)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(MaskSinkJpegMemory)
    ->ArgName("rule")
    ->DenseRange(0, 2)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1);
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
    if (auto detect = TakeFlag(argc, argv, "--detect-once=")) {
        const std::size_t colon = detect->find(':');
        const wirolit::DetectedBody body =
            DetectWhileLoading(detect->substr(colon + 1), SinkRule(detect->substr(0, colon)));
        std::printf("%.0f %d\n", PeakResidentBytes(), body.objectPixelCount);
        return body.objectPixelCount > 0 ? 0 : 1;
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
    if (auto pairs = TakeFlag(argc, argv, "--pairs=")) {
        try {
            RunPairs(std::max(1, std::atoi(pairs->c_str())));
        } catch (const std::exception& e) {
            std::fprintf(stderr, "%s\n", e.what());
            return 1;
        }
        return 0;
    }

    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 2;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
