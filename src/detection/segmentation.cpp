#include "detection/segmentation.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "detection/local_threshold.h"
#include "detection/pixel_codes.h"
#include "detection/pixel_sums.h"
#include "detection/rgb24_sums.h"
#include "detection/sum_store.h"
#include "platform/cores.h"
#include "platform/errors.h"
#include "platform/extended.h"
#include "platform/helper_bands.h"
#include "platform/interruption.h"
#include "platform/orientation.h"
#include "platform/pixel_box.h"
#include "platform/sse.h"

namespace wirolit {

namespace {

// Mask bytes as the scan writes them.
constexpr std::uint8_t kObject = 0x00;
constexpr std::uint8_t kBackground = 0xFF;

// Each kernel classifies the picture pixels of columns [from, width) of one row into
// out[from..width) and returns how many of them are object pixels.

// Columns [from, width) of a row of pixels kBytes apart whose first three bytes are the
// channels: blue, green, red for 24 bits, the colour value's bytes for 32-bit words.
template <int kBytes>
std::int32_t ClassifyChannelSums(const std::uint8_t* row, std::int32_t from, std::int32_t width,
                                 std::int32_t threshold, std::uint8_t* out) {
    std::int32_t count = 0;
    for (std::int32_t x = from; x < width; ++x) {
        const std::uint8_t* p = row + kBytes * x;
        const std::int32_t sum = std::int32_t{p[0]} + p[1] + p[2];
        const std::uint8_t object = sum <= threshold;
        out[x] = static_cast<std::uint8_t>(object - 1);
        count += object;
    }
    return count;
}

#if WIROLIT_SSE
// The 24-bit rows for processors with byte shuffles, sixteen pixels at a time; the comparison's
// all-ones words pack straight into background bytes.
__attribute__((target("ssse3"))) std::int32_t ClassifyRgb24Ssse3(const std::uint8_t* row,
                                                                 std::int32_t from,
                                                                 std::int32_t width,
                                                                 std::int32_t threshold,
                                                                 std::uint8_t* out) {
    // Sums lie in [0, 765], so clamping keeps every comparison and fits 16-bit lanes.
    const __m128i limit = _mm_set1_epi16(static_cast<std::int16_t>(std::clamp(threshold, -1, 765)));
    std::int32_t x = from;
    std::int32_t background = 0;
    std::int32_t visited = 0;
    while (x + 16 <= width) {
        // Byte lanes count background pixels for at most 255 blocks before they are summed.
        __m128i lanes = _mm_setzero_si128();
        std::int32_t blocks = 0;
        for (; blocks < 255 && x + 16 <= width; ++blocks, x += 16) {
            __m128i sums0, sums1;
            SumsOf16Rgb24(row + 3 * x, sums0, sums1);
            const __m128i bytes =
                _mm_packs_epi16(_mm_cmpgt_epi16(sums0, limit), _mm_cmpgt_epi16(sums1, limit));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + x), bytes);
            lanes = _mm_sub_epi8(lanes, bytes);
        }
        const __m128i total = _mm_sad_epu8(lanes, _mm_setzero_si128());
        background += _mm_cvtsi128_si32(total) + _mm_extract_epi16(total, 4);
        visited += 16 * blocks;
    }
    return visited - background + ClassifyChannelSums<3>(row, x, width, threshold, out);
}
#endif

// ChannelField::Widen in a form without branches: ((word & mask) >> right << left) & keep.
struct ChannelExtract {
    std::uint32_t mask, right, left, keep;

    explicit ChannelExtract(const ChannelField& f)
        : mask(f.mask),
          right(static_cast<std::uint32_t>(f.width >= 8 ? f.shift + f.width - 8 : f.shift)),
          left(static_cast<std::uint32_t>(f.width >= 8 ? 0 : 8 - f.width)),
          keep(f.width == 0   ? 0
               : f.width >= 8 ? 0xFFFFFFFF
                              : 0xFF) {}
    std::uint32_t operator()(std::uint32_t word) const {
        return (((word & mask) >> right) << left) & keep;
    }
};

std::int32_t ClassifyMaskedWords(const std::uint8_t* row, std::int32_t from, std::int32_t width,
                                 std::int32_t threshold, const Bitmap& source, std::uint8_t* out) {
    const ChannelExtract red(source.RedField()), green(source.GreenField()),
        blue(source.BlueField());
    std::int32_t count = 0;
    for (std::int32_t x = from; x < width; ++x) {
        std::uint32_t word;
        std::memcpy(&word, row + 4 * x, 4);
        // The channels are joined into a colour value first, exactly as a pixel read does.
        const ColourValue c = red(word) | (green(word) << 8) | (blue(word) << 16);
        const auto sum = static_cast<std::int32_t>(RedOf(c) + GreenOf(c) + BlueOf(c));
        const std::uint8_t object = sum <= threshold;
        out[x] = static_cast<std::uint8_t>(object - 1);
        count += object;
    }
    return count;
}

// Pictures with few distinct pixel codes: a table from code to mask byte, built once per run.
// `codeOf(row, x)` reads the code of column x in the file's packing.
template <typename CodeOf>
std::int32_t ClassifyCodes(const std::uint8_t* row, std::int32_t from, std::int32_t width,
                           const std::uint8_t* table, std::uint8_t* out, CodeOf codeOf) {
    std::int32_t count = 0;
    for (std::int32_t x = from; x < width; ++x) {
        const std::uint8_t m = table[codeOf(row, x)];
        out[x] = m;
        count += m == kObject;
    }
    return count;
}

std::uint8_t MaskByte(ColourValue c, std::int32_t threshold) {
    const std::int32_t sum = static_cast<std::int32_t>(RedOf(c) + GreenOf(c) + BlueOf(c));
    return sum <= threshold ? kObject : kBackground;
}

// The mask byte of every pixel code of the source, where the source has few enough codes.
std::vector<std::uint8_t> CodeTable(const Bitmap& source, std::int32_t threshold) {
    std::vector<std::uint8_t> table;
    switch (source.Format()) {
        case PixelFormat::Indexed1:
        case PixelFormat::Indexed4:
        case PixelFormat::Indexed8:
            for (ColourValue c : source.Palette()) table.push_back(MaskByte(c, threshold));
            break;
        case PixelFormat::Mask1:
            table = {MaskByte(clWhite, threshold), MaskByte(clBlack, threshold)};
            break;
        case PixelFormat::Rgb16: {
            table.resize(65536);
            const ChannelField &r = source.RedField(), &g = source.GreenField(),
                               &b = source.BlueField();
            for (std::uint32_t w = 0; w < 65536; ++w) {
                table[w] = MaskByte(MakeColour(r.Widen(w), g.Widen(w), b.Widen(w)), threshold);
            }
            break;
        }
        default:
            break;
    }
    return table;
}

bool HasColourValueWords(const Bitmap& source) {
    const ChannelMasks m = source.Masks();
    return m.red == kColourValueMasks.red && m.green == kColourValueMasks.green &&
           m.blue == kColourValueMasks.blue;
}

// Bit i of the result set where block[i] is an object byte, for the 64 bytes at `block`.
std::uint64_t ObjectBits(const std::uint8_t* block) {
    std::uint64_t word = 0;
#if WIROLIT_SSE
    const __m128i object = _mm_set1_epi8(static_cast<char>(kObject));
    for (int q = 0; q < 4; ++q) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(block + 16 * q));
        const auto set =
            static_cast<std::uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, object)));
        word |= std::uint64_t{set} << (16 * q);
    }
#else
    for (int i = 0; i < 64; ++i) word |= std::uint64_t{block[i] == kObject} << i;
#endif
    return word;
}

// Writes the mask bytes out[0..end) of a row classified from column `from` on into the bits of a
// mask row; bit 0 (column 0) keeps its value unless column 0 was classified. `out` is readable up
// to the next multiple of 64 columns past `end`.
void PackMaskRow(const std::uint8_t* out, std::int32_t from, std::int32_t end, std::uint8_t* bits) {
    const std::int32_t words = (end + 63) / 64;
    for (std::int32_t w = 0; w < words; ++w) {
        std::uint64_t word = ObjectBits(out + 64 * static_cast<std::size_t>(w));
        if (w == words - 1 && end % 64 != 0) word &= (std::uint64_t{1} << (end % 64)) - 1;
        std::uint8_t* at = bits + 8 * static_cast<std::size_t>(w);
        if (w == 0 && from > 0) word = (word & ~std::uint64_t{1}) | (at[0] & 1);
        std::memcpy(at, &word, 8);
    }
}

// Classifies the columns [from, width) of rows of the source into the mask and counts their object
// pixels. Rows are independent of each other, so disjoint ranges of rows may be classified at the
// same time.
class RowClassifier {
  public:
    RowClassifier(const Bitmap& source, Bitmap& mask, std::int32_t threshold, std::int32_t from)
        : source_(source),
          mask_(mask),
          threshold_(threshold),
          from_(from),
          table_(CodeTable(source, threshold)),
          shuffles_(HasByteShuffles()),
          whole_(mask.Format() == PixelFormat::Mask1 && mask.Width() >= source.Width() &&
                 mask.Height() >= source.Height()) {}

    // True when the mask takes every row whole.
    bool Whole() const { return whole_; }

    // Rows [begin, end): found[y] := the number of object pixels of row y.
    void Classify(std::int32_t begin, std::int32_t end, std::int32_t* found) const {
        std::vector<std::uint8_t> buffer = NewBuffer();
        for (std::int32_t y = begin; y < end; ++y) found[y] = ClassifyInto(y, y, buffer.data());
    }

    // A row is classified into the bytes of a buffer, which the mask's bits are then packed
    // from; the bytes outside the classified columns stay background.
    std::vector<std::uint8_t> NewBuffer() const {
        const auto width = static_cast<std::size_t>(source_.Width());
        return std::vector<std::uint8_t>((width + 63) / 64 * 64, kBackground);
    }

    // Classifies source row `y` into mask row `maskRow` through `buffer` (from NewBuffer) and
    // returns its number of object pixels.
    std::int32_t ClassifyInto(std::int32_t y, std::int32_t maskRow, std::uint8_t* buffer) const {
        const std::int32_t found = ClassifyRow(y, buffer);
        WriteMaskRow(maskRow, buffer);
        return found;
    }

  private:
    std::int32_t ClassifyRow(std::int32_t y, std::uint8_t* out) const {
        const std::uint8_t* row = source_.Row(y);
        const std::int32_t width = source_.Width();
        const std::uint8_t* table = table_.data();
        switch (source_.Format()) {
            case PixelFormat::Rgb24:
#if WIROLIT_SSE
                if (shuffles_) return ClassifyRgb24Ssse3(row, from_, width, threshold_, out);
#endif
                return ClassifyChannelSums<3>(row, from_, width, threshold_, out);
            case PixelFormat::Rgb32:
                if (HasColourValueWords(source_)) {
                    return ClassifyChannelSums<4>(row, from_, width, threshold_, out);
                }
                return ClassifyMaskedWords(row, from_, width, threshold_, source_, out);
            case PixelFormat::Rgb16:
                return ClassifyCodes(row, from_, width, table, out, Word16Code);
            case PixelFormat::Indexed8:
                return ClassifyCodes(row, from_, width, table, out, ByteCode);
            case PixelFormat::Mask1:
                return ClassifyCodes(row, from_, width, table, out, MaskBitCode);
            case PixelFormat::Indexed4:
                return ClassifyCodes(row, from_, width, table, out, NibbleCode);
            case PixelFormat::Indexed1:
                return ClassifyCodes(row, from_, width, table, out, BitCode);
        }
        return 0;
    }

    // Writes out[from..width) of row y into the mask; pixels outside the mask are not written.
    void WriteMaskRow(std::int32_t y, const std::uint8_t* out) const {
        if (y >= mask_.Height()) return;
        const std::int32_t end = std::min(source_.Width(), mask_.Width());
        if (mask_.Format() == PixelFormat::Mask1) {
            if (end > from_) PackMaskRow(out, from_, end, mask_.Row(y));
            return;
        }
        for (std::int32_t x = from_; x < end; ++x) {
            mask_.SetPixel(x, y, out[x] == kObject ? clBlack : clWhite);
        }
    }

    const Bitmap& source_;
    Bitmap& mask_;
    const std::int32_t threshold_;
    const std::int32_t from_;
    const std::vector<std::uint8_t> table_;
    const bool shuffles_;
    const bool whole_;
};

// A large picture is classified in up to four bands of rows at once: one scan of a
// 24-megapixel picture is bound by how fast one core can stream it through memory.
constexpr std::int64_t kPixelsPerBand = std::int64_t{1} << 20;
constexpr std::int32_t kMaxBands = 4;

// The number of bands for classifying `visited` pixels.
std::int32_t BandCount(std::int64_t visited) {
    const std::int64_t cores = UsableCores();
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(
        visited / kPixelsPerBand, 1, std::min<std::int64_t>(kMaxBands, cores)));
}

// Rows [top, bottom) in `bands` bands at once (DoRowsInBands): classifyRows(begin, end) for each.
template <typename ClassifyRows>
void ClassifyInBands(std::int32_t top, std::int32_t bottom, std::int32_t bands,
                     const ClassifyRows& classifyRows) {
    DoRowsInBands(top, bottom, bands, [&](std::int32_t, std::int32_t begin, std::int32_t end) {
        classifyRows(begin, end);
    });
    CheckInterruption();
}

// The object pixel count of every row of the picture (index = row; 0 outside rows [top, bottom)),
// the columns [from, width) of the mask rows written.
std::vector<std::int32_t> ClassifyRows(const Bitmap& source, Bitmap& mask, std::int32_t threshold,
                                       std::int32_t top, std::int32_t bottom, std::int32_t from) {
    std::vector<std::int32_t> found(static_cast<std::size_t>(source.Height()));
    const RowClassifier classifier(source, mask, threshold, from);
    const std::int32_t bands =
        classifier.Whole()
            ? BandCount(std::int64_t{bottom - top} * (std::int64_t{source.Width()} - from))
            : 1;
    ClassifyInBands(top, bottom, bands, [&](std::int32_t begin, std::int32_t end) {
        classifier.Classify(begin, end, found.data());
    });
    return found;
}

// The object pixel counts of rows [first, height) (`found`, indexed by row, or empty when there
// are none) into the numbers and the bar, row by row in order.
void TallyRows(const std::vector<std::int32_t>& found, std::int32_t first, std::int32_t width,
               std::int32_t height, std::int32_t& objectPixelCount, std::int32_t& firstObjectRow,
               std::int32_t& lastObjectRow, ProgressSink& bar) {
    objectPixelCount = 0;
    firstObjectRow = 0;
    lastObjectRow = 0;
    bool firstPending = true;
    std::int32_t rowsDone = 0;
    const std::int32_t pixels = height * width;
    for (std::int32_t y = first; y < height; ++y) {
        const std::int32_t rowFound = found.empty() ? 0 : found[static_cast<std::size_t>(y)];
        if (rowFound > 0) {
            objectPixelCount += rowFound;
            if (firstPending) {
                firstObjectRow = y;
                firstPending = false;
                if (rowFound > 1) lastObjectRow = y;
            } else {
                lastObjectRow = y;
            }
        }
        rowsDone += width;
        bar.SetPosition(Round(Multiply(Divide(rowsDone, pixels), 100)));
    }
    bar.SetPosition(0);
}

// The classification at the threshold writes a dark body's bits in the columns from the area's
// left to the picture's right; a light body, or an area that ends before the right, changes that.
bool RuleChangesRows(const BodyRule& rule, const CandidateArea& area, std::int32_t width) {
    return rule.tone == BodyTone::Light || area.right < width;
}

// The bits of columns [from, to) within the 64 columns from `first` on.
std::uint64_t ColumnBits(std::int64_t first, std::int32_t from, std::int32_t to) {
    const std::int64_t a = std::clamp<std::int64_t>(from - first, 0, 64);
    const std::int64_t b = std::clamp<std::int64_t>(to - first, 0, 64);
    if (a >= b) return 0;
    const std::uint64_t below = b == 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << b) - 1;
    return below & ~((std::uint64_t{1} << a) - 1);
}

// Brings a mask row that the classification at the threshold wrote (a dark body's bits in
// columns [area.left, width)) to the rule: a light body's bits are the others of the area's
// columns, and no bit outside them stays. Returns the row's number of body pixels.
std::int32_t ApplyRuleToRow(std::uint8_t* row, std::size_t words, const CandidateArea& area,
                            BodyTone tone) {
    std::int32_t found = 0;
    for (std::size_t w = 0; w < words; ++w) {
        std::uint64_t word;
        std::memcpy(&word, row + 8 * w, 8);
        const std::uint64_t inside =
            ColumnBits(64 * static_cast<std::int64_t>(w), area.left, area.right);
        if (tone == BodyTone::Light) word ^= inside;
        word &= inside;
        found += std::popcount(word);
        std::memcpy(row + 8 * w, &word, 8);
    }
    return found;
}

}  // namespace

Bitmap BlankMask(std::int32_t width, std::int32_t height) {
    return Bitmap::White(width, height, PixelFormat::Mask1);
}

void DetectObject(const Bitmap& source, Bitmap& mask, std::int32_t threshold,
                  std::int32_t& objectPixelCount, std::int32_t& firstObjectRow,
                  std::int32_t& lastObjectRow, ProgressSink& bar) {
    const std::int32_t height = source.Height();
    const std::int32_t width = source.Width();
    // The pixels are classified first; the numbers and the bar then follow the rows in order,
    // exactly as a scan pixel by pixel would leave them after each row.
    // Row 0 and column 0 are never visited.
    const std::vector<std::int32_t> found =
        height > 1 && width > 1 ? ClassifyRows(source, mask, threshold, 1, height, 1)
                                : std::vector<std::int32_t>();
    TallyRows(found, 1, width, height, objectPixelCount, firstObjectRow, lastObjectRow, bar);
}

// Classifies the rows of the candidate area at the fixed threshold as they are written.
class MaskSink::FixedWriter final : public RowWriter {
  public:
    explicit FixedWriter(MaskSink& sink)
        : sink_(sink),
          rows_(RowsOfOneWrite(sink.body_.width, sink.body_.height, sink.format_, sink.palette_)),
          classifier_(rows_, sink.body_.mask, sink.rule_.threshold, sink.area_.left),
          buffer_(classifier_.NewBuffer()),
          changes_(RuleChangesRows(sink.rule_, sink.area_, sink.body_.width)) {}

    void Rows(std::int32_t, std::int32_t count, std::uint8_t** rows) override {
        for (std::int32_t i = 0; i < count; ++i) rows[i] = rows_.Row(i);
    }
    void Written(std::int32_t first, std::int32_t count) override {
        Bitmap& mask = sink_.body_.mask;
        for (std::int32_t i = 0; i < count; ++i) {
            const std::int32_t y = first + i;
            // Rows outside the area keep no body.
            if (!sink_.area_.HasRow(y)) continue;
            std::int32_t found = classifier_.ClassifyInto(i, y, buffer_.data());
            if (changes_) {
                found =
                    ApplyRuleToRow(mask.Row(y), mask.Stride() / 8, sink_.area_, sink_.rule_.tone);
            }
            sink_.found_[static_cast<std::size_t>(y)] = found;
        }
    }

  private:
    MaskSink& sink_;
    Bitmap rows_;
    RowClassifier classifier_;
    std::vector<std::uint8_t> buffer_;
    const bool changes_;
};

// Keeps the sums of the candidate area's pixels, and their histogram, as rows are written.
class MaskSink::SumWriter final : public RowWriter {
  public:
    SumWriter(MaskSink& sink, SumHistogram& histogram)
        : sink_(sink),
          rows_(RowsOfOneWrite(sink.body_.width, sink.body_.height, sink.format_, sink.palette_)),
          sumsOf_(rows_),
          appender_(*sink.store_),
          histogram_(histogram),
          sums_(static_cast<std::size_t>(std::max(0, sink.area_.right - sink.area_.left))) {}

    void Rows(std::int32_t, std::int32_t count, std::uint8_t** rows) override {
        for (std::int32_t i = 0; i < count; ++i) rows[i] = rows_.Row(i);
    }
    void Written(std::int32_t first, std::int32_t count) override {
        const CandidateArea& area = sink_.area_;
        const std::int32_t n = area.right - area.left;
        for (std::int32_t i = 0; i < count; ++i) {
            if (!area.HasRow(first + i)) continue;
            sumsOf_(rows_.Row(i), area.left, area.right, sums_.data());
            // Counts of 32 bits cannot overflow: a picture has at most 2^28 pixels.
            for (const std::uint16_t sum : sums_) ++counts_[sum];
            appender_.Add(first + i, sums_.data(), n);
        }
    }

    ~SumWriter() override {
        for (std::size_t v = 0; v < counts_.size(); ++v) histogram_[v] += counts_[v];
    }

  private:
    MaskSink& sink_;
    Bitmap rows_;
    RowSums sumsOf_;
    SumStore::Appender appender_;
    SumHistogram& histogram_;
    std::array<std::uint32_t, kMaxChannelSum + 1> counts_{};
    std::vector<std::uint16_t> sums_;
};

MaskSink::MaskSink(const BodyRule& rule) : rule_(rule) {}

MaskSink::MaskSink(std::int32_t threshold) {
    rule_.threshold = threshold;
}

MaskSink::~MaskSink() = default;

void MaskSink::Start(std::int32_t width, std::int32_t height, PixelFormat format) {
    body_.width = width;
    body_.height = height;
    format_ = format;
    found_.assign(static_cast<std::size_t>(height), 0);
    if (rule_.method == ThresholdMethod::Fixed) {
        body_.mask = BlankMask(width, height);
    } else {
        // The mask waits for the threshold, so that it and the sums are not held at once; the
        // size is refused as the mask's bitmap would refuse it.
        if (width < 0 || height < 0) throw EInvalidGraphic();
        if (std::int64_t{width} * height > kMaxBitmapPixels) throw EOutOfMemory();
        store_ = std::make_unique<SumStore>(height);
    }
}

void MaskSink::SetPalette(std::span<const ColourValue> colours) {
    palette_.assign(colours.begin(), colours.end());
}

void MaskSink::SetFileResolution(std::optional<Resolution> resolution) {
    body_.fileResolution = resolution;
}

void MaskSink::SetFileOrientation(Orientation orientation) {
    body_.orientation = orientation;
}

void MaskSink::PlaceArea() {
    if (placed_) return;
    area_ = CandidateAreaOf(rule_, body_.width, body_.height, body_.orientation);
    placed_ = true;
}

void MaskSink::CheckRegion() const {
    if (!rule_.region || !area_.Empty()) return;
    const PixelBox& r = *rule_.region;
    throw Exception("the region " + std::to_string(r.x) + "," + std::to_string(r.y) + "," +
                    std::to_string(r.width) + "," + std::to_string(r.height) +
                    " holds no pixel that can be body: it lies outside the picture, or in its "
                    "first row or column, which are never body");
}

std::unique_ptr<RowWriter> MaskSink::NewWriter() {
    const std::lock_guard<std::mutex> lock(histogramsMutex_);
    PlaceArea();
    if (!store_) return std::make_unique<FixedWriter>(*this);
    histograms_.push_back(std::make_unique<SumHistogram>());
    return std::make_unique<SumWriter>(*this, *histograms_.back());
}

void MaskSink::ApplyRule(std::vector<std::int32_t>& found) {
    if (!RuleChangesRows(rule_, area_, body_.width)) return;
    Bitmap& mask = body_.mask;
    for (std::int32_t y = area_.top; y < area_.bottom; ++y) {
        found[static_cast<std::size_t>(y)] =
            ApplyRuleToRow(mask.Row(y), mask.Stride() / 8, area_, rule_.tone);
    }
}

std::int32_t MaskSink::ThresholdOf(const SumHistogram& histogram) const {
    if (const std::optional<std::int32_t> threshold = AutomaticThreshold(rule_.method, histogram))
        return *threshold;
    const auto value = std::find_if(histogram.begin(), histogram.end(),
                                    [](std::uint64_t count) { return count > 0; });
    if (value == histogram.end())
        throw Exception("the automatic threshold separates nothing: no pixel can be body");
    throw Exception(
        "the automatic threshold separates nothing: every pixel that can be body has R + G + B "
        "= " +
        std::to_string(value - histogram.begin()));
}

void MaskSink::Take(Bitmap picture) {
    body_.width = picture.Width();
    body_.height = picture.Height();
    body_.fileResolution = picture.FileResolution();
    body_.orientation = picture.FileOrientation();
    PlaceArea();
    CheckRegion();
    std::int32_t threshold = rule_.threshold;
    const bool local = rule_.method == ThresholdMethod::Local;
    if (rule_.method != ThresholdMethod::Fixed) {
        SumHistogram histogram{};
        // The contrast against the background needs each sum again, from the store.
        if (local) store_ = std::make_unique<SumStore>(body_.height);
        if (!area_.Empty()) {
            const RowSums sumsOf(picture);
            std::vector<std::uint16_t> sums(static_cast<std::size_t>(area_.right - area_.left));
            std::optional<SumStore::Appender> appender;
            if (local) appender.emplace(*store_);
            const auto width = static_cast<std::size_t>(body_.width);
            if (rule_.keepSums)
                body_.sums.assign(width * static_cast<std::size_t>(body_.height), 0);
            for (std::int32_t y = area_.top; y < area_.bottom; ++y) {
                sumsOf(picture.Row(y), area_.left, area_.right, sums.data());
                for (const std::uint16_t sum : sums) ++histogram[sum];
                if (appender) appender->Add(y, sums.data(), area_.right - area_.left);
                if (rule_.keepSums) {
                    std::copy(sums.begin(), sums.end(),
                              body_.sums.begin() + static_cast<std::ptrdiff_t>(
                                                       static_cast<std::size_t>(y) * width +
                                                       static_cast<std::size_t>(area_.left)));
                }
            }
        }
        threshold = ThresholdOf(histogram);
    }
    body_.threshold = threshold;
    body_.thresholdMethod = rule_.method;
    body_.mask = BlankMask(body_.width, body_.height);
    std::vector<std::int32_t> found;
    if (local) {
        picture = {};
        found_.assign(static_cast<std::size_t>(body_.height), 0);
        if (!area_.Empty()) ClassifyLocally();
        store_.reset();
        found = std::move(found_);
    } else if (!area_.Empty()) {
        found = ClassifyRows(picture, body_.mask, threshold, area_.top, area_.bottom, area_.left);
        ApplyRule(found);
    }
    NoProgress bar;
    TallyRows(found, 0, body_.width, body_.height, body_.objectPixelCount, body_.firstObjectRow,
              body_.lastObjectRow, bar);
    tallied_ = true;
}

void MaskSink::ClassifyStored() {
    Bitmap& mask = body_.mask;
    const std::int64_t visited =
        std::int64_t{area_.bottom - area_.top} * (area_.right - area_.left);
    ClassifyInBands(
        area_.top, area_.bottom, BandCount(visited), [&](std::int32_t begin, std::int32_t end) {
            std::vector<std::uint64_t> words(mask.Stride() / 8 + 1);
            for (std::int32_t y = begin; y < end; ++y) {
                std::fill(words.begin(), words.end(), 0);
                found_[static_cast<std::size_t>(y)] =
                    store_->Classify(y, area_.left, rule_.tone, body_.threshold, words.data());
                std::memcpy(mask.Row(y), words.data(), mask.Stride());
            }
        });
}

void MaskSink::ClassifyLocally() {
    const LocalSplit split = ClassifyAgainstBackground(
        *store_, area_, rule_.tone, rule_.localRadius,
        rule_.upright ? body_.orientation : Orientation::TopLeft, body_.mask, found_);
    body_.threshold = split.threshold;
    body_.localRadius = split.radius;
    if (rule_.keepSums) body_.background = std::move(split.background);
}

void MaskSink::KeepSums() {
    if (!rule_.keepSums || area_.Empty()) return;
    const auto width = static_cast<std::size_t>(body_.width);
    body_.sums.assign(width * static_cast<std::size_t>(body_.height), 0);
    std::vector<std::uint16_t> row(static_cast<std::size_t>(area_.right - area_.left));
    for (std::int32_t y = area_.top; y < area_.bottom; ++y) {
        store_->Unpack(y, row.data());
        std::copy(row.begin(), row.end(),
                  body_.sums.begin() + static_cast<std::ptrdiff_t>(
                                           static_cast<std::size_t>(y) * width + area_.left));
    }
}

DetectedBody MaskSink::Finish() {
    if (!tallied_) {
        PlaceArea();
        CheckRegion();
        body_.thresholdMethod = rule_.method;
        body_.threshold = rule_.threshold;
        if (store_) {
            SumHistogram histogram{};
            for (const std::unique_ptr<SumHistogram>& h : histograms_)
                for (std::size_t v = 0; v < histogram.size(); ++v) histogram[v] += (*h)[v];
            body_.threshold = ThresholdOf(histogram);
            body_.mask = BlankMask(body_.width, body_.height);
            KeepSums();
            if (rule_.method == ThresholdMethod::Local) {
                ClassifyLocally();
            } else {
                ClassifyStored();
            }
            store_.reset();
        }
        // Rows the classification skips (all of them in a picture one pixel wide or high) kept
        // their count of 0, as DetectObject counts them.
        NoProgress bar;
        TallyRows(found_, 0, body_.width, body_.height, body_.objectPixelCount,
                  body_.firstObjectRow, body_.lastObjectRow, bar);
        tallied_ = true;
    }
    body_.candidates = area_.Box();
    return std::move(body_);
}

}  // namespace wirolit
