#include "imaging/bmp_reader.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

#include "platform/errors.h"

namespace wirolit {
namespace {

constexpr std::uint32_t kBiRgb = 0;
constexpr std::uint32_t kBiRle8 = 1;
constexpr std::uint32_t kBiRle4 = 2;
constexpr std::uint32_t kBiBitfields = 3;
constexpr std::uint32_t kBiAlphaBitfields = 6;

constexpr std::size_t kFileHeaderSize = 14;
constexpr std::uint32_t kCoreHeaderSize = 12;
constexpr std::uint32_t kInfoHeaderSize = 40;
// The longest header whose fields are read; longer headers are skipped past.
constexpr std::uint32_t kLongestHeader = 124;

// Rows of the bottom-up copy buffer, in bytes; a longer row is read straight into place.
constexpr std::size_t kCopyBufferBytes = std::size_t{1} << 20;
constexpr std::size_t kRleBufferBytes = std::size_t{1} << 16;

std::uint32_t U16(const std::uint8_t* p) {
    return p[0] | (std::uint32_t{p[1]} << 8);
}
std::uint32_t U32(const std::uint8_t* p) {
    return p[0] | (std::uint32_t{p[1]} << 8) | (std::uint32_t{p[2]} << 16) |
           (std::uint32_t{p[3]} << 24);
}
std::int64_t I32(const std::uint8_t* p) {
    return static_cast<std::int32_t>(U32(p));
}

// The stream with the number of bytes taken from it, and its length when it can be found, so
// that a skip over a hostile count ends at once instead of reading to the end.
class Input {
  public:
    explicit Input(std::FILE* file) : file_(file) {
        const long start = std::ftell(file);
        if (start < 0 || std::fseek(file, 0, SEEK_END) != 0) return;
        const long end = std::ftell(file);
        if (std::fseek(file, start, SEEK_SET) != 0) return;
        if (end >= start) length_ = end - start;
    }

    // A failed read is an error even where the end of the file is not: what the file lacks
    // reads as zeros, what could not be read does not.
    std::size_t Read(void* to, std::size_t count) {
        const std::size_t got = std::fread(to, 1, count, file_);
        if (got != count && std::ferror(file_)) throw EReadError();
        position_ += got;
        return got;
    }
    void ReadExactly(void* to, std::size_t count) {
        if (Read(to, count) != count) throw EReadError();
    }
    // Moves `count` bytes on; false when the stream ends first.
    bool Skip(std::uint64_t count) {
        if (length_ >= 0) {
            const std::uint64_t length = static_cast<std::uint64_t>(length_);
            const std::uint64_t left = position_ < length ? length - position_ : 0;
            if (count > left) return false;
            if (count == 0) return true;
            if (std::fseek(file_, static_cast<long>(count), SEEK_CUR) == 0) {
                position_ += count;
                return true;
            }
        }
        std::array<std::uint8_t, 4096> scratch;
        while (count > 0) {
            const std::size_t step =
                static_cast<std::size_t>(std::min<std::uint64_t>(count, scratch.size()));
            const std::size_t got = Read(scratch.data(), step);
            count -= got;
            if (got != step) return false;
        }
        return true;
    }
    std::uint64_t Position() const { return position_; }

  private:
    std::FILE* file_;
    std::uint64_t position_ = 0;
    std::int64_t length_ = -1;
};

// One byte at a time from a bounded buffer; -1 at the end of the stream.
class ByteSource {
  public:
    explicit ByteSource(Input& input) : input_(input), buffer_(kRleBufferBytes) {}
    int Next() {
        if (at_ == filled_) {
            filled_ = input_.Read(buffer_.data(), buffer_.size());
            at_ = 0;
            if (filled_ == 0) return -1;
        }
        return buffer_[at_++];
    }

  private:
    Input& input_;
    std::vector<std::uint8_t> buffer_;
    std::size_t filled_ = 0;
    std::size_t at_ = 0;
};

struct Header {
    std::uint32_t size = 0;
    bool core = false;  // 12-byte header: 16-bit sizes, 3-byte colour table entries
    bool os2 = false;   // OS/2 2.x: compression 3 and 4 mean other codings
    std::int64_t width = 0;
    std::int64_t height = 0;
    std::uint32_t planes = 0;
    std::uint32_t bits = 0;
    std::uint32_t compression = kBiRgb;
    std::uint32_t coloursUsed = 0;  // 0 where the header has no count
    std::array<std::uint32_t, 3> masks{};
    std::uint32_t xPixelsPerMetre = 0;  // 0 where the header gives no resolution
    std::uint32_t yPixelsPerMetre = 0;
};

Header ReadHeader(Input& input) {
    std::array<std::uint8_t, kLongestHeader> h{};
    input.ReadExactly(h.data(), 4);
    Header header;
    header.size = U32(h.data());
    if (header.size < kCoreHeaderSize || (header.size > kCoreHeaderSize && header.size < 16))
        throw EInvalidGraphic();
    input.ReadExactly(h.data() + 4, std::min(header.size, kLongestHeader) - 4);
    if (header.size > kLongestHeader && !input.Skip(header.size - kLongestHeader))
        throw EReadError();

    if (header.size == kCoreHeaderSize) {
        header.core = true;
        header.width = U16(h.data() + 4);
        header.height = U16(h.data() + 6);
        header.planes = U16(h.data() + 8);
        header.bits = U16(h.data() + 10);
        return header;
    }
    // OS/2 2.x headers run from 16 to 64 bytes; 40 is read as the Windows header it equals.
    header.os2 = header.size < kInfoHeaderSize || header.size == 64;
    header.width = I32(h.data() + 4);
    header.height = I32(h.data() + 8);
    header.planes = U16(h.data() + 12);
    header.bits = U16(h.data() + 14);
    header.compression = U32(h.data() + 16);
    header.xPixelsPerMetre = U32(h.data() + 24);
    header.yPixelsPerMetre = U32(h.data() + 28);
    header.coloursUsed = U32(h.data() + 32);
    if (!header.os2 && header.size >= 52)
        header.masks = {U32(h.data() + 40), U32(h.data() + 44), U32(h.data() + 48)};
    return header;
}

void Validate(const Header& header) {
    if (header.planes != 1) throw EInvalidGraphic();
    switch (header.bits) {
        case 1:
        case 4:
        case 8:
        case 16:
        case 24:
        case 32:
            break;
        default:
            throw EInvalidGraphic();
    }
    const std::uint32_t c = header.compression;
    const bool fits = c == kBiRgb || (c == kBiRle8 && header.bits == 8) ||
                      (c == kBiRle4 && header.bits == 4) ||
                      ((c == kBiBitfields || c == kBiAlphaBitfields) && !header.os2 &&
                       (header.bits == 16 || header.bits == 32));
    if (!fits) throw EInvalidGraphic();
    if (header.width <= 0) throw EInvalidGraphic();
    if (header.height == 0 || header.height == std::numeric_limits<std::int32_t>::min())
        throw EInvalidGraphic();
}

// The lowest contiguous run of a mask's bits: a channel is one field of the pixel word.
std::uint32_t ContiguousPart(std::uint32_t mask) {
    if (mask == 0) return 0;
    const int shift = std::countr_zero(mask);
    const int width = std::countr_one(mask >> shift);
    const std::uint32_t run = width >= 32 ? ~std::uint32_t{0} : (std::uint32_t{1} << width) - 1;
    return run << shift;
}

ChannelMasks ReadMasks(Input& input, const Header& header) {
    if (header.compression != kBiBitfields && header.compression != kBiAlphaBitfields) {
        return header.bits == 16 ? kRgb555Masks : ChannelMasks{0x00FF0000, 0x0000FF00, 0x000000FF};
    }
    std::array<std::uint32_t, 3> m = header.masks;
    if (header.size < 52) {
        // An alpha mask follows the three colour masks when the compression says so.
        std::array<std::uint8_t, 16> raw;
        input.ReadExactly(raw.data(), header.compression == kBiAlphaBitfields ? 16 : 12);
        m = {U32(raw.data()), U32(raw.data() + 4), U32(raw.data() + 8)};
    }
    return {ContiguousPart(m[0]), ContiguousPart(m[1]), ContiguousPart(m[2])};
}

std::vector<ColourValue> ReadColourTable(Input& input, const Header& header,
                                         std::uint32_t pixelOffset) {
    const std::uint64_t entrySize = header.core ? 3 : 4;
    std::uint64_t declared = header.coloursUsed;
    if (declared == 0 && header.bits <= 8) declared = std::uint64_t{1} << header.bits;
    if (header.size < 36) {
        // Headers this short have no colour count; a pixel offset inside the full table
        // shortens it.
        const std::uint64_t tableStart = input.Position();
        if (pixelOffset > tableStart && pixelOffset < tableStart + declared * entrySize)
            declared = (pixelOffset - tableStart) / entrySize;
    }
    const std::uint64_t used =
        header.bits <= 8 ? std::min<std::uint64_t>(declared, std::uint64_t{1} << header.bits) : 0;
    std::array<std::uint8_t, 256 * 4> raw;
    input.ReadExactly(raw.data(), static_cast<std::size_t>(used * entrySize));
    if (!input.Skip((declared - used) * entrySize)) throw EReadError();

    std::vector<ColourValue> colours(static_cast<std::size_t>(used));
    for (std::size_t i = 0; i < colours.size(); ++i) {
        const std::uint8_t* e = raw.data() + i * entrySize;
        colours[i] = MakeColour(e[2], e[1], e[0]);
    }
    return colours;
}

PixelFormat FormatFor(std::uint32_t bits) {
    switch (bits) {
        case 1:
            return PixelFormat::Indexed1;
        case 4:
            return PixelFormat::Indexed4;
        case 8:
            return PixelFormat::Indexed8;
        case 16:
            return PixelFormat::Rgb16;
        case 24:
            return PixelFormat::Rgb24;
        default:
            return PixelFormat::Rgb32;
    }
}

// File rows have the same 4-byte padded length as the bitmap's rows, so they are read straight
// in: all at once when top-down, through a bounded buffer when they must be turned over.
void ReadUncompressed(Input& input, Bitmap& picture, bool topDown) {
    const std::size_t stride = picture.Stride();
    const std::int32_t rows = picture.Height();
    if (topDown) {
        input.Read(picture.Bits(), stride * static_cast<std::size_t>(rows));
        return;
    }
    if (stride > kCopyBufferBytes) {
        for (std::int32_t r = 0; r < rows; ++r) {
            if (input.Read(picture.Row(rows - 1 - r), stride) != stride) return;
        }
        return;
    }
    const std::size_t rowsPerChunk = kCopyBufferBytes / stride;
    std::vector<std::uint8_t> buffer(std::min(rowsPerChunk, static_cast<std::size_t>(rows)) *
                                     stride);
    for (std::int32_t r = 0; r < rows;) {
        const std::size_t want =
            std::min(rowsPerChunk, static_cast<std::size_t>(rows - r)) * stride;
        const std::size_t got = input.Read(buffer.data(), want);
        for (std::size_t at = 0; at < got; at += stride, ++r) {
            std::memcpy(picture.Row(rows - 1 - r), buffer.data() + at, std::min(stride, got - at));
        }
        if (got != want) return;
    }
}

void PutIndex(Bitmap& picture, bool fourBits, std::int32_t row, std::int64_t x, int index) {
    std::uint8_t* p = picture.Row(row);
    if (!fourBits) {
        p[x] = static_cast<std::uint8_t>(index);
        return;
    }
    std::uint8_t& byte = p[x >> 1];
    byte = (x & 1) ? static_cast<std::uint8_t>((byte & 0xF0) | index)
                   : static_cast<std::uint8_t>((byte & 0x0F) | (index << 4));
}

// Run-length coded indices, 8 or 4 bits. Pixels outside the picture are dropped; the stream
// ends at its end mark, at the end of the file or once a move leaves the last row.
void ReadRle(Input& input, Bitmap& picture, bool topDown, bool fourBits) {
    ByteSource source(input);
    const std::int64_t width = picture.Width();
    const std::int64_t rows = picture.Height();
    std::int64_t x = 0;
    std::int64_t y = 0;  // rows in file order
    auto row = [&] { return static_cast<std::int32_t>(topDown ? y : rows - 1 - y); };
    for (;;) {
        const int count = source.Next();
        const int value = source.Next();
        if (value < 0) return;
        if (count > 0) {
            const std::int32_t r = row();
            const std::int64_t end = std::min(width, x + count);
            for (std::int64_t i = x; i < end; ++i) {
                const int index = !fourBits ? value : ((i - x) & 1) ? value & 0x0F : value >> 4;
                PutIndex(picture, fourBits, r, i, index);
            }
            x += count;
            continue;
        }
        if (value == 0) {
            x = 0;
            if (++y >= rows) return;
        } else if (value == 1) {
            return;
        } else if (value == 2) {
            const int dx = source.Next();
            const int dy = source.Next();
            if (dy < 0) return;
            x += dx;
            y += dy;
            if (y >= rows) return;
        } else {
            const std::int32_t r = row();
            const int bytes = fourBits ? (value + 1) / 2 : value;
            int byte = 0;
            for (int i = 0; i < value; ++i) {
                if (!fourBits || (i & 1) == 0) {
                    byte = source.Next();
                    if (byte < 0) return;
                }
                const int index = !fourBits ? byte : (i & 1) ? byte & 0x0F : byte >> 4;
                if (x < width) PutIndex(picture, fourBits, r, x, index);
                ++x;
            }
            if ((bytes & 1) != 0 && source.Next() < 0) return;
        }
    }
}

}  // namespace

Bitmap ReadBmp(std::FILE* file) {
    Input input(file);
    std::array<std::uint8_t, kFileHeaderSize> fileHeader;
    const std::size_t got = input.Read(fileHeader.data(), fileHeader.size());
    if (got == 0) return Bitmap();
    if (got != fileHeader.size()) throw EReadError();
    if (fileHeader[0] != 'B' || fileHeader[1] != 'M') throw EInvalidGraphic();
    const std::uint32_t pixelOffset = U32(fileHeader.data() + 10);

    const Header header = ReadHeader(input);
    Validate(header);
    const PixelFormat format = FormatFor(header.bits);
    ChannelMasks masks{};
    if (header.bits == 16 || header.bits == 32) masks = ReadMasks(input, header);
    const std::vector<ColourValue> colours = ReadColourTable(input, header, pixelOffset);

    const bool topDown = header.height < 0;
    const std::int64_t rows = topDown ? -header.height : header.height;
    Bitmap picture(static_cast<std::int32_t>(header.width), static_cast<std::int32_t>(rows),
                   format);
    if (header.bits <= 8) picture.SetPalette(colours);
    if (header.bits == 16 || header.bits == 32) picture.SetMasks(masks);
    // The resolution fields are signed; a file states a resolution only with both positive.
    const auto xPerMetre = static_cast<std::int32_t>(header.xPixelsPerMetre);
    const auto yPerMetre = static_cast<std::int32_t>(header.yPixelsPerMetre);
    if (xPerMetre > 0 && yPerMetre > 0)
        picture.SetFileResolution(
            Resolution{static_cast<double>(xPerMetre), static_cast<double>(yPerMetre)});

    if (pixelOffset > input.Position() && !input.Skip(pixelOffset - input.Position()))
        return picture;
    if (header.compression == kBiRle8 || header.compression == kBiRle4) {
        ReadRle(input, picture, topDown, header.compression == kBiRle4);
    } else {
        ReadUncompressed(input, picture, topDown);
    }
    return picture;
}

}  // namespace wirolit
