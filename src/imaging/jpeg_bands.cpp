#include "imaging/jpeg_bands.h"

#include <sys/mman.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

// After jpeglib.h (from jpeg_decompressor.h): the message codes and the macros that raise them.
#include <jerror.h>

#include "platform/arenas.h"
#include "platform/cores.h"
#include "platform/interruption.h"

namespace wirolit::jpeg_internal {

namespace {

// A baseline colour file in one interleaved scan decodes in bands of whole iMCU rows (the rows
// of MCUs), each band on a thread of its own with a decompressor of its own that reads the file
// through its own reads (see CodedInput). A band's decompressor starts either at the beginning of
// the file and passes over the rows before its band with jpeg_skip_scanlines, which still decodes
// their Huffman codes, or, where a restart marker begins an iMCU row, at that marker: the file's
// header with the frame's height shortened to the rows that follow, then the entropy-coded data
// from the marker on, the marker numbers counted again from 0. Either way it decodes the one iMCU
// row before its band in full and throws it away, so that the band's first rows see the samples
// above them exactly as a decoding of the whole picture does: each block's inverse DCT depends on
// that block alone, and the upsampling looks one row group up and down.

// One stretch of a band's input: bytes of its own (the rewritten header), then the file from an
// offset to its end.
struct BandInput {
    std::vector<std::uint8_t> header;
    off_t fileFrom = 0;
    // Restart marker numbers in the file's data are lowered by this much (mod 8).
    int restartShift = 0;
};

constexpr std::size_t kInputChunk = 1 << 16;

struct FreeMemory {
    void operator()(void* p) const { std::free(p); }
};

// The file's bytes from the picture's start on, read once by a thread of their own while the
// bands decode, and handed to the bands' decompressors where they lie, as far as they have been
// read: the bands pass over the same bytes at about the same time, and copying them for each
// band would cost the lowest band, which waits for no other, as much as its pass over one band.
struct SharedFile {
    std::unique_ptr<std::uint8_t, FreeMemory> bytes;
    std::size_t size = 0;
    off_t from = 0;
    // The count of bytes read, with kReadEnded set once no more will come.
    std::atomic<std::uint64_t> progress{0};
    // Set before kReadEnded is published.
    bool readFailed = false;
};

constexpr std::uint64_t kReadEnded = std::uint64_t{1} << 63;
// The first reads are small so that the bands can start at once, the later ones large.
constexpr std::size_t kFirstSharedChunk = std::size_t{1} << 16;
constexpr std::size_t kLargestSharedChunk = std::size_t{1} << 21;

void ReadSharedFile(SharedFile& shared, const CodedInput& coded) {
    std::size_t got = 0;
    std::size_t chunk = kFirstSharedChunk;
    while (got < shared.size) {
        const ssize_t n =
            coded.ReadSome(shared.from + static_cast<off_t>(got), shared.bytes.get() + got,
                           std::min(chunk, shared.size - got));
        if (n < 0) shared.readFailed = true;
        if (n <= 0) break;
        got += static_cast<std::size_t>(n);
        chunk = std::min(2 * chunk, kLargestSharedChunk);
        shared.progress.store(got, std::memory_order_release);
        shared.progress.notify_all();
    }
    shared.progress.store(got | kReadEnded, std::memory_order_release);
    shared.progress.notify_all();
}

// The bytes of the shared file at `at` and after, once they are read; empty at its end.
std::basic_string_view<std::uint8_t> AwaitSharedBytes(const SharedFile& shared, off_t at) {
    const auto offset = static_cast<std::uint64_t>(at - shared.from);
    std::uint64_t progress = shared.progress.load(std::memory_order_acquire);
    while ((progress & ~kReadEnded) <= offset && (progress & kReadEnded) == 0) {
        shared.progress.wait(progress, std::memory_order_acquire);
        progress = shared.progress.load(std::memory_order_acquire);
    }
    const std::uint64_t read = progress & ~kReadEnded;
    if (read <= offset) return {};
    return {shared.bytes.get() + offset, static_cast<std::size_t>(read - offset)};
}

// The source manager of one band: the header bytes, then the file from the shared bytes or by
// its own reads, chunk by chunk. At the end of the file it does what the library's own file source
// does: a warning and an inserted end-of-image marker.
struct BandSource {
    jpeg_source_mgr pub{};
    const CodedInput* coded = nullptr;
    const SharedFile* shared = nullptr;
    const BandInput* input = nullptr;
    std::size_t headerServed = 0;
    off_t next = 0;
    bool started = false;
    bool readFailed = false;
    bool lastWasFF = false;
    std::vector<std::uint8_t> buffer = std::vector<std::uint8_t>(kInputChunk);
};

BandSource& SourceOf(j_decompress_ptr cinfo) {
    return *reinterpret_cast<BandSource*>(cinfo->src);
}

void InitBandSource(j_decompress_ptr) {}
void TermBandSource(j_decompress_ptr) {}

boolean FillBandInput(j_decompress_ptr cinfo) {
    BandSource& source = SourceOf(cinfo);
    std::uint8_t* out = source.buffer.data();
    std::size_t got = 0;
    if (source.headerServed < source.input->header.size()) {
        got = std::min(kInputChunk, source.input->header.size() - source.headerServed);
        std::memcpy(out, source.input->header.data() + source.headerServed, got);
        source.headerServed += got;
    } else if (source.shared != nullptr) {
        // The library only reads its input: the shared bytes serve as they are.
        const std::basic_string_view<std::uint8_t> bytes =
            AwaitSharedBytes(*source.shared, source.next);
        if (!bytes.empty()) {
            source.next += static_cast<off_t>(bytes.size());
            source.started = true;
            source.pub.next_input_byte = bytes.data();
            source.pub.bytes_in_buffer = bytes.size();
            return TRUE;
        }
        if (source.shared->readFailed) source.readFailed = true;
    } else {
        const ssize_t n = source.coded->ReadSome(source.next, out, kInputChunk);
        if (n < 0) source.readFailed = true;
        got = n > 0 ? static_cast<std::size_t>(n) : 0;
        source.next += static_cast<off_t>(got);
        if (source.input->restartShift != 0) {
            // The marker code follows its 0xFF, possibly in the next chunk.
            for (std::size_t i = 0; i < got; ++i) {
                if (source.lastWasFF && out[i] >= 0xD0 && out[i] <= 0xD7) {
                    out[i] = static_cast<std::uint8_t>(
                        0xD0 + ((out[i] - 0xD0 - source.input->restartShift) & 7));
                }
                source.lastWasFF = out[i] == 0xFF;
            }
        }
    }
    if (got == 0) {
        if (!source.started) ERREXIT(cinfo, JERR_INPUT_EMPTY);
        WARNMS(cinfo, JWRN_JPEG_EOF);
        out[0] = 0xFF;
        out[1] = JPEG_EOI;
        got = 2;
    }
    source.started = true;
    source.pub.next_input_byte = out;
    source.pub.bytes_in_buffer = got;
    return TRUE;
}

void SkipBandInput(j_decompress_ptr cinfo, long count) {
    BandSource& source = SourceOf(cinfo);
    if (count <= 0) return;
    while (count > static_cast<long>(source.pub.bytes_in_buffer)) {
        count -= static_cast<long>(source.pub.bytes_in_buffer);
        FillBandInput(cinfo);
    }
    source.pub.next_input_byte += count;
    source.pub.bytes_in_buffer -= static_cast<std::size_t>(count);
}

void InstallBandSource(jpeg_decompress_struct& cinfo, BandSource& source) {
    source.pub.init_source = InitBandSource;
    source.pub.fill_input_buffer = FillBandInput;
    source.pub.skip_input_data = SkipBandInput;
    source.pub.resync_to_restart = jpeg_resync_to_restart;
    source.pub.term_source = TermBandSource;
    cinfo.src = &source.pub;
}

// One band: iMCU rows [first, end) of the picture, its input starting at iMCU row `from`.
struct Band {
    JDIMENSION first = 0;
    JDIMENSION end = 0;
    JDIMENSION from = 0;
    BandInput input;
};

// iMCU rows passed over per call, between which a band's decoding asks whether to stop: the
// lowest band passes over most of the picture.
constexpr JDIMENSION kImcuRowsPerSkip = 64;

// Decodes the band's rows into the writer with a decompressor of its own; it stops early, the
// band unfinished, when StopReading(stop) says so (see ReadRowsDirectly).
bool DecodeBand(Decompressor& decompressor, BandSource& source, const Band& band,
                ColourOutput colours, JDIMENSION rowsPerImcu, RowWriter& writer,
                const std::atomic<bool>* stop) {
    jpeg_decompress_struct& cinfo = decompressor.cinfo;
    return Guarded(decompressor, [&] {
        jpeg_create_decompress(&cinfo);
        InstallBandSource(cinfo, source);
        jpeg_read_header(&cinfo, TRUE);
        SetParameters(cinfo, colours);
        jpeg_start_decompress(&cinfo);
        // Output rows of this decompressor count from the band input's first row.
        const JDIMENSION offset = band.from * rowsPerImcu;
        const JDIMENSION context = (band.first - 1) * rowsPerImcu - offset;
        // Whole iMCU rows at a time, as one call would pass over them.
        while (cinfo.output_scanline < context) {
            if (StopReading(stop)) return;
            jpeg_skip_scanlines(
                &cinfo, std::min(kImcuRowsPerSkip * rowsPerImcu, context - cinfo.output_scanline));
        }
        const JSAMPARRAY discard =
            (*cinfo.mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(&cinfo), JPOOL_IMAGE,
                                       cinfo.output_width * 3, rowsPerImcu);
        while (cinfo.output_scanline < context + rowsPerImcu) {
            jpeg_read_scanlines(&cinfo, discard, context + rowsPerImcu - cinfo.output_scanline);
        }
        const JDIMENSION last = std::min(band.end * rowsPerImcu - offset, cinfo.output_height);
        ReadRowsDirectly(cinfo, writer, last, offset, stop);
        // The band that ends the picture also reads what follows its data up to the end of the
        // image, where a one-pass decoding can still meet a fatal error.
        if (cinfo.output_scanline == cinfo.output_height) jpeg_finish_decompress(&cinfo);
    });
}

// The time a file's Huffman codes take against the rest of its decoding, as measured on
// photo-like pictures from quality 75 to 98 in every chroma subsampling: the first grows with
// the coded bytes, the inverse DCT with the blocks, upsampling and colour conversion with the
// pixels. A detailed picture at quality 90 spends about 60% of its decoding on the Huffman
// codes, a smooth one at quality 75 about 45%.
constexpr double kHuffmanNsPerByte = 10.5;
constexpr double kInverseDctNsPerBlock = 24.0;
constexpr double kOutputNsPerPixel = 1.5;
// The bands are planned for a share this much below the estimate. Planned too high, the first
// band takes longer than the pass over the Huffman codes of the whole file that bounds the last
// band anyway; planned too low, a band that starts lower passes over more rows than planned,
// but costs at most what that pass costs, so only the number of bands grows. Besides, while the
// bands run together, the rows decoded in full slow down more than the rows passed over.
constexpr double kPlannedShareOfEstimate = 0.7;

// The share of a row's decoding time that its Huffman codes take, which jpeg_skip_scanlines
// still spends on the rows it passes over.
double HuffmanShare(std::uint64_t codedBytes, const jpeg_decompress_struct& cinfo) {
    double blocks = 0;
    for (int c = 0; c < cinfo.num_components; ++c) {
        blocks += static_cast<double>(cinfo.comp_info[c].width_in_blocks) *
                  cinfo.comp_info[c].height_in_blocks;
    }
    const double huffman = kHuffmanNsPerByte * static_cast<double>(codedBytes);
    const double rest =
        kInverseDctNsPerBlock * blocks +
        kOutputNsPerPixel * cinfo.image_width * static_cast<double>(cinfo.image_height);
    return std::clamp(kPlannedShareOfEstimate * huffman / (huffman + rest), 0.05, 0.95);
}

// Pictures smaller than this decode on the calling thread alone: the helpers would cost more
// than they save.
constexpr std::int64_t kPixelsForBands = std::int64_t{1} << 20;
constexpr int kMaxBands = 16;
// In rows of the budget of a band (see PlanBands).
constexpr double kBandSlack = 0.5;

std::uint32_t ReadBigEndian16(const std::uint8_t* p) {
    return (std::uint32_t{p[0]} << 8) | p[1];
}

// Where the file's frame height and its entropy-coded data are, found by walking its marker
// segments from `start` (the SOI) to the first SOS.
struct FrameLayout {
    std::vector<std::uint8_t> header;  // the bytes from SOI up to the data
    std::size_t heightAt = 0;          // offset of the frame's height in `header`
    off_t dataStart = 0;
};

constexpr std::size_t kMaxCopiedHeader = std::size_t{1} << 18;

std::optional<FrameLayout> ReadFrameLayout(const CodedInput& coded, off_t start) {
    FrameLayout layout;
    std::vector<std::uint8_t>& h = layout.header;
    auto need = [&](std::size_t size) {
        if (size > kMaxCopiedHeader) return false;
        if (h.size() >= size) return true;
        const std::size_t old = h.size();
        h.resize(size);
        const std::size_t got =
            coded.ReadAt(start + static_cast<off_t>(old), h.data() + old, size - old);
        h.resize(old + got);
        return h.size() >= size;
    };
    if (!need(2) || h[0] != 0xFF || h[1] != 0xD8) return std::nullopt;
    bool sawFrame = false;
    std::size_t at = 2;
    for (;;) {
        if (!need(at + 4) || h[at] != 0xFF) return std::nullopt;
        const std::uint8_t marker = h[at + 1];
        const std::size_t end = at + 2 + ReadBigEndian16(&h[at + 2]);
        if (!need(end)) return std::nullopt;
        if (marker == 0xC0 || marker == 0xC1) {
            if (end < at + 9) return std::nullopt;
            layout.heightAt = at + 5;
            sawFrame = true;
        }
        if (marker == 0xDA) {
            if (!sawFrame) return std::nullopt;
            h.resize(end);
            layout.dataStart = start + static_cast<off_t>(end);
            return layout;
        }
        at = end;
    }
}

// The offsets just past each restart marker of the scan that starts at `dataStart`, when the
// scan has exactly `expected` of them, numbered in order, and nothing but them up to its
// end-of-image marker; otherwise none.
std::optional<std::vector<off_t>> RestartOffsets(const CodedInput& coded, off_t dataStart,
                                                 std::size_t expected) {
    std::vector<off_t> offsets;
    offsets.reserve(expected);
    std::vector<std::uint8_t> chunk(std::size_t{1} << 20);
    bool afterFF = false;
    for (off_t at = dataStart;;) {
        const std::size_t got = coded.ReadAt(at, chunk.data(), chunk.size());
        if (got == 0) return std::nullopt;
        for (std::size_t i = 0; i < got; ++i) {
            if (!afterFF) {
                const void* ff = std::memchr(chunk.data() + i, 0xFF, got - i);
                if (ff == nullptr) break;
                i = static_cast<std::size_t>(static_cast<const std::uint8_t*>(ff) - chunk.data());
                afterFF = true;
                continue;
            }
            const std::uint8_t code = chunk[i];
            if (code == 0xFF) continue;
            afterFF = false;
            if (code == 0x00) continue;
            if (code == JPEG_EOI) {
                if (offsets.size() != expected) return std::nullopt;
                return offsets;
            }
            if (code != 0xD0 + offsets.size() % 8 || offsets.size() == expected) {
                return std::nullopt;
            }
            offsets.push_back(at + static_cast<off_t>(i) + 1);
        }
        at += static_cast<off_t>(got);
    }
}

// The bands for a file whose header the decompressor has read, or none when the file's layout
// does not decode in bands. `rows` iMCU rows of `mcusPerRow` MCUs each.
std::vector<Band> PlanBands(const jpeg_decompress_struct& cinfo, const CodedInput& coded,
                            off_t start, std::uint64_t codedBytes, int wanted,
                            JDIMENSION rowsPerImcu) {
    const JDIMENSION rows = (cinfo.image_height + rowsPerImcu - 1) / rowsPerImcu;
    const JDIMENSION mcusPerRow = (cinfo.image_width + cinfo.max_h_samp_factor * DCTSIZE - 1) /
                                  (cinfo.max_h_samp_factor * DCTSIZE);
    const int count = std::min<int>(wanted, static_cast<int>(rows / 2));
    if (count < 2) return {};
    const double huffmanShare = HuffmanShare(codedBytes, cinfo);

    // markerAt[r]: index of the restart marker that begins iMCU row r, or -1.
    std::vector<std::int64_t> markerAt(rows, -1);
    std::optional<FrameLayout> layout;
    std::optional<std::vector<off_t>> offsets;
    const std::uint64_t interval = cinfo.restart_interval;
    if (interval > 0) {
        layout = ReadFrameLayout(coded, start);
        const std::uint64_t mcus = std::uint64_t{rows} * mcusPerRow;
        if (layout) offsets = RestartOffsets(coded, layout->dataStart, (mcus - 1) / interval);
        if (offsets) {
            for (JDIMENSION r = 1; r < rows; ++r) {
                const std::uint64_t mcu = std::uint64_t{r} * mcusPerRow;
                if (mcu % interval == 0)
                    markerAt[r] = static_cast<std::int64_t>(mcu / interval) - 1;
            }
        }
    }
    // from[r]: the row a band input starts at for a band whose context row is r, the nearest
    // row at or above r that a marker begins (or the top).
    std::vector<JDIMENSION> from(rows, 0);
    for (JDIMENSION r = 1; r < rows; ++r) from[r] = markerAt[r] >= 0 ? r : from[r - 1];

    // Each band costs its rows, one row more for the context row, and the Huffman share of the
    // rows it passes over. For a budget of that cost, the bands are cut in turn as long as the
    // budget allows, so that the ones that start lower, which pass over more rows, are shorter;
    // without restart markers their lengths shrink geometrically towards the end.
    auto cut = [&](double budget, int limit, std::vector<JDIMENSION>& firsts) {
        firsts.assign(1, 0);
        JDIMENSION next = static_cast<JDIMENSION>(std::max(1.0, budget));
        while (next < rows && static_cast<int>(firsts.size()) < limit) {
            firsts.push_back(next);
            const double passed = huffmanShare * (next - 1 - from[next - 1]);
            const double length = std::floor(budget - 1 - passed);
            if (length < 1) return false;
            next += static_cast<JDIMENSION>(length);
        }
        return next >= rows;
    };
    // The least budget in which at most `limit` bands cover the picture.
    auto leastBudget = [&](int limit, std::vector<JDIMENSION>& firsts) {
        double low = static_cast<double>(rows) / limit, high = 2.0 * rows;
        for (int step = 0; step < 40; ++step) {
            const double middle = (low + high) / 2;
            (cut(middle, limit, firsts) ? high : low) = middle;
        }
        cut(high, limit, firsts);
        return high;
    };
    // Every band passes over the rows above it on a core of its own: the fewest bands whose
    // budget is within a fraction of a row of the least one leave the other cores alone.
    std::vector<JDIMENSION> firsts;
    const double least = leastBudget(count, firsts);
    int limit = 2;
    while (limit < count && leastBudget(limit, firsts) > least + kBandSlack) ++limit;
    if (limit == count) leastBudget(count, firsts);

    std::vector<Band> bands(firsts.size());
    for (std::size_t k = 0; k < bands.size(); ++k) {
        Band& band = bands[k];
        band.first = firsts[k];
        band.end = k + 1 < bands.size() ? firsts[k + 1] : rows;
        band.input.fileFrom = start;
        if (k == 0) continue;
        band.from = from[band.first - 1];
        if (band.from == 0) continue;
        const std::int64_t marker = markerAt[band.from];
        band.input.header = layout->header;
        const JDIMENSION height = cinfo.image_height - band.from * rowsPerImcu;
        band.input.header[layout->heightAt] = static_cast<std::uint8_t>(height >> 8);
        band.input.header[layout->heightAt + 1] = static_cast<std::uint8_t>(height & 0xFF);
        band.input.fileFrom = (*offsets)[static_cast<std::size_t>(marker)];
        band.input.restartShift = static_cast<int>((marker + 1) % 8);
    }
    return bands;
}

// The coded bytes from `start` (where the picture begins) to their end; none when there are none.
std::optional<std::uint64_t> CodedBytes(const CodedInput& coded, off_t start) {
    if (start < 0 || coded.Size() <= static_cast<std::uint64_t>(start)) return std::nullopt;
    return coded.Size() - static_cast<std::uint64_t>(start);
}

// A baseline three-component file in one interleaved scan, decoded to its colours.
bool DecodesInBands(const jpeg_decompress_struct& cinfo) {
    return cinfo.num_components == 3 && cinfo.out_color_space == JCS_EXT_BGR &&
           !cinfo.quantize_colors && !cinfo.progressive_mode && !cinfo.arith_code &&
           !jpeg_has_multiple_scans(const_cast<j_decompress_ptr>(&cinfo));
}

// The file from `start` to its end, to be read once for all bands, when every band passes over
// the rows above it from the top, a core is left over for the reader and the file is small
// beside the picture. None when a band starts at a restart marker, since it would wait for the
// bytes before its own, when the reader would take a band's core, when the file is large or the
// memory cannot be had, or when the bytes are in memory already: the bands then read them on
// their own.
std::unique_ptr<SharedFile> MakeSharedFile(const std::vector<Band>& bands, const CodedInput& coded,
                                           off_t start, std::uint64_t size,
                                           const jpeg_decompress_struct& cinfo) {
    if (coded.InMemory() || static_cast<int>(bands.size()) >= UsableCores()) return nullptr;
    for (const Band& band : bands) {
        if (band.from != 0) return nullptr;
    }
    const std::uint64_t pictureBytes = std::uint64_t{cinfo.image_width} * cinfo.image_height * 3;
    if (size > pictureBytes / 2) return nullptr;
    // A large file in huge pages, since the page faults of filling small ones would cost more
    // than the copying; but its first bytes, which every band waits for, in small ones, each
    // quicker to clear.
    constexpr std::size_t kHugePage = std::size_t{1} << 21;
    const std::size_t whole = (static_cast<std::size_t>(size) + kHugePage - 1) & ~(kHugePage - 1);
    const bool huge = whole > kHugePage;
    void* bytes =
        huge ? std::aligned_alloc(kHugePage, whole) : std::malloc(static_cast<std::size_t>(size));
    if (bytes == nullptr) return nullptr;
#ifdef MADV_HUGEPAGE
    if (huge) {
        madvise(static_cast<std::uint8_t*>(bytes) + kHugePage, whole - kHugePage, MADV_HUGEPAGE);
    }
#endif
    try {
        auto shared = std::make_unique<SharedFile>();
        shared->bytes.reset(static_cast<std::uint8_t*>(bytes));
        shared->size = static_cast<std::size_t>(size);
        shared->from = start;
        return shared;
    } catch (const std::bad_alloc&) {
        std::free(bytes);
        return nullptr;
    }
}

// Band 0 on the decompressor that read the header, the others on helper threads, the lowest
// band's first since it passes over the most rows; a band whose thread cannot be had is decoded
// here after band 0.
BandOutcome ReadInBands(Decompressor& decompressor, const std::vector<Band>& bands,
                        ColourOutput colours, JDIMENSION rowsPerImcu, std::FILE* file,
                        const CodedInput& coded, off_t start, std::uint64_t codedBytes,
                        PictureSink& sink) {
    const std::size_t count = bands.size();
    std::unique_ptr<SharedFile> shared =
        MakeSharedFile(bands, coded, start, codedBytes, decompressor.cinfo);
    std::vector<std::unique_ptr<Decompressor>> decompressors;
    std::vector<std::unique_ptr<BandSource>> sources;
    std::vector<std::unique_ptr<RowWriter>> writers;
    writers.push_back(sink.NewWriter());
    for (std::size_t k = 1; k < count; ++k) {
        writers.push_back(sink.NewWriter());
        decompressors.push_back(std::make_unique<Decompressor>());
        auto source = std::make_unique<BandSource>();
        source->coded = &coded;
        source->shared = shared.get();
        source->input = &bands[k].input;
        source->next = bands[k].input.fileFrom;
        sources.push_back(std::move(source));
    }
    std::vector<char> decoded(count, 0);
    // Set when the calling thread's interruption check stops the decoding: the helpers' bands
    // then end early too, and the call throws Interrupted once they have.
    std::atomic<bool> stop{false};
    auto decodeBand = [&](std::size_t k, const std::atomic<bool>* stopping) {
        decoded[k] = DecodeBand(*decompressors[k - 1], *sources[k - 1], bands[k], colours,
                                rowsPerImcu, *writers[k], stopping);
        decompressors[k - 1]->Release();
    };
    std::vector<std::thread> helpers;
    helpers.reserve(count);
    // Bands 1 to `unstarted` - 1 have no thread.
    std::size_t unstarted = count;
    try {
        if (shared) helpers.emplace_back([&] { ReadSharedFile(*shared, coded); });
        for (; unstarted > 1; --unstarted) helpers.emplace_back(decodeBand, unstarted - 1, &stop);
    } catch (const std::exception&) {
        // The bands not handed out are decoded below.
    }
    // Without a reader of their own, the bands that wait for the shared bytes have them first.
    if (shared && helpers.empty()) ReadSharedFile(*shared, coded);
    jpeg_decompress_struct& cinfo = decompressor.cinfo;
    // Band 0 goes on from the shared bytes too, where the reads of the file have got to, unless
    // they have met its end, where the library's own source gives an end-of-image marker.
    BandSource first;
    if (shared && !std::feof(file)) {
        const off_t at = ftello(file) - static_cast<off_t>(cinfo.src->bytes_in_buffer);
        if (at >= start) {
            first.coded = &coded;
            first.shared = shared.get();
            first.input = &bands[0].input;
            first.next = at;
            first.started = true;
            InstallBandSource(cinfo, first);
        }
    }
    bool interrupted = false;
    try {
        decoded[0] = Guarded(decompressor, [&] {
            ReadRowsDirectly(cinfo, *writers[0], bands[0].end * rowsPerImcu);
        });
        decompressor.Release();
        for (std::size_t rest = 1; rest < unstarted; ++rest) decodeBand(rest, nullptr);
    } catch (const Interrupted&) {
        interrupted = true;
        stop.store(true, std::memory_order_relaxed);
    }
    for (std::thread& helper : helpers) helper.join();
    if (interrupted) throw Interrupted();
    shared.reset();
    // The helpers' decoders lived in the allocator's per-thread arenas, which keep freed memory
    // for later; handed back now, it does not pile up over many loads.
    TrimArenas();

    BandOutcome outcome;
    for (std::size_t b = 0; b < count; ++b) {
        if ((b > 0 ? sources[b - 1]->readFailed : first.readFailed)) outcome.readFailed = true;
        if (!decoded[b] && !outcome.failed) {
            outcome.failed = true;
            outcome.code = (b == 0 ? decompressor : *decompressors[b - 1]).errors.pub.msg_code;
        }
    }
    return outcome;
}

}  // namespace

std::optional<BandOutcome> DecodeInBands(Decompressor& decompressor, std::FILE* file,
                                         const std::optional<CodedInput>& coded, off_t start,
                                         ColourOutput colours, int bands, PictureSink& sink) {
    const jpeg_decompress_struct& cinfo = decompressor.cinfo;
    const std::int64_t pixels = std::int64_t{cinfo.image_width} * cinfo.image_height;
    const int wanted =
        bands > 0 ? bands : (pixels >= kPixelsForBands ? std::min(UsableCores(), kMaxBands) : 1);
    const auto rowsPerImcu = static_cast<JDIMENSION>(cinfo.max_v_samp_factor * DCTSIZE);
    const std::optional<std::uint64_t> codedBytes =
        coded && wanted > 1 && DecodesInBands(cinfo) ? CodedBytes(*coded, start) : std::nullopt;
    const std::vector<Band> plan =
        codedBytes ? PlanBands(cinfo, *coded, start, *codedBytes, wanted, rowsPerImcu)
                   : std::vector<Band>();
    if (plan.empty()) return std::nullopt;
    return ReadInBands(decompressor, plan, colours, rowsPerImcu, file, *coded, start, *codedBytes,
                       sink);
}

}  // namespace wirolit::jpeg_internal
