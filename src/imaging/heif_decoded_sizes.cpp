/*
 * Works out which picture sizes decoding would produce by walking the file's boxes and HEVC
 * parameter sets. DecodedPictureSizes loads the top-level metadata box, ReadItems turns it into an
 * Items table, DecodedItems follows references from the primary image, and the sizes then come
 * from grid or overlay descriptions or from sequence parameter sets. Both readers keep a failure
 * flag that stays set, so a parser can read several fields and test once before it stores the
 * result. The spans in Items point into the Metadata buffer, which has to outlive them. Malformed
 * input ends the walk of the structure concerned and leaves earlier finds in place.
 */
#include "imaging/heif_decoded_sizes.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <map>
#include <set>
#include <string_view>

namespace wirolit {

namespace {

// The NAL unit type is bits 1 to 6 of the first header byte: 0x42 >> 1 & 0x3F gives 33.
constexpr int kSequenceParameterSet = 33;
// Enough of a sequence parameter set to reach the picture size past the largest profile, tier
// and level structure, with room for emulation prevention bytes.
constexpr std::size_t kSequenceParameterSetPrefix = 512;
// The metadata box is read whole; one larger than this is not followed.
constexpr std::uint64_t kLargestMetadata = std::uint64_t{64} << 20;

// The payload of a NAL unit without its header and emulation prevention bytes.
std::vector<std::uint8_t> Payload(std::span<const std::uint8_t> nal) {
    std::vector<std::uint8_t> payload;
    int zeros = 0;
    // Starts at 2 to pass the NAL header; a unit of two bytes or fewer gives an empty payload.
    for (std::size_t i = 2; i < nal.size(); ++i) {
        // A 3 after two zeros was inserted by the encoder and is dropped: 00 00 03 01 becomes 00
        // 00 01. The zero count restarts there, so in 00 00 03 00 00 03 both threes go.
        if (zeros >= 2 && nal[i] == 3) {
            zeros = 0;
            continue;
        }
        payload.push_back(nal[i]);
        zeros = nal[i] == 0 ? zeros + 1 : 0;
    }
    return payload;
}

// Reads bits from the most significant end of each byte. It views the bytes without owning them,
// so the buffer must outlive the reader. Past the end, bits read as 0 and Failed() stays true,
// which makes a value usable once Failed() has been checked.
class BitReader {
  public:
    explicit BitReader(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}

    bool Failed() const { return failed_; }

    // The result has 32 bits, so `count` may be at most 32; a higher count would push the first
    // bits out.
    std::uint32_t Bits(int count) {
        std::uint32_t value = 0;
        for (int i = 0; i < count; ++i) value = value << 1 | Bit();
        return value;
    }

    void Skip(int count) {
        for (int i = 0; i < count; ++i) Bit();
    }

    // An unsigned Exp-Golomb code.
    std::uint64_t Golomb() {
        // Counts the zeros before the first 1, then reads that many more bits. For 00101 there are
        // two zeros and the rest is 01, giving 4 - 1 + 1 = 4.
        int zeros = 0;
        while (Bit() == 0) {
            // The limit of 32 zeros keeps Bits() within its range and the result at or below 2^33
            // - 2, so the 64-bit sum cannot overflow.
            if (failed_ || ++zeros > 32) {
                failed_ = true;
                return 0;
            }
        }
        const std::uint64_t rest = Bits(zeros);
        return (std::uint64_t{1} << zeros) - 1 + rest;
    }

  private:
    std::uint32_t Bit() {
        if (at_ / 8 >= bytes_.size()) {
            failed_ = true;
            return 0;
        }
        // `at_` counts bits: position 10 is in byte 1, shifted right by 5.
        const std::uint32_t bit = bytes_[at_ / 8] >> (7 - at_ % 8) & 1u;
        ++at_;
        return bit;
    }

    std::span<const std::uint8_t> bytes_;
    std::size_t at_ = 0;
    bool failed_ = false;
};

// Big-endian reads within a span; a read past the end marks the reader failed and gives 0.
class ByteReader {
  public:
    explicit ByteReader(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}

    bool Failed() const { return failed_; }
    std::size_t Left() const { return bytes_.size() - at_; }

    // A count of 0 reads nothing, gives 0 and does not fail; ReadLocations relies on this for
    // fields whose stated size is zero.
    std::uint64_t Be(std::size_t count) {
        if (count > Left()) {
            failed_ = true;
            // Moving to the end leaves nothing for later reads, so a loop over Left() ends as
            // well.
            at_ = bytes_.size();
            return 0;
        }
        std::uint64_t value = 0;
        for (std::size_t i = 0; i < count; ++i) value = value << 8 | bytes_[at_ + i];
        at_ += count;
        return value;
    }

    // The returned span views the reader's own bytes; nothing is copied.
    std::span<const std::uint8_t> Take(std::size_t count) {
        if (count > Left()) {
            failed_ = true;
            at_ = bytes_.size();
            return {};
        }
        const auto taken = bytes_.subspan(at_, count);
        at_ += count;
        return taken;
    }

  private:
    std::span<const std::uint8_t> bytes_;
    // Does not pass bytes_.size(), since both reads compare with Left() first; the subtraction in
    // Left() therefore cannot wrap.
    std::size_t at_ = 0;
    bool failed_ = false;
};

using FourCc = std::array<char, 4>;

// Copies four characters without a length check, so `text` must hold at least four.
FourCc TypeOf(std::string_view text) {
    FourCc type{};
    std::memcpy(type.data(), text.data(), 4);
    return type;
}

// The body is a view into the bytes the box was parsed from and is valid as long as they are.
struct Box {
    FourCc type{};
    std::span<const std::uint8_t> body;
};

// The boxes one after another in `bytes`, up to the first that does not fit.
std::vector<Box> Children(std::span<const std::uint8_t> bytes) {
    std::vector<Box> boxes;
    ByteReader in(bytes);
    while (in.Left() >= 8) {
        std::uint64_t size = in.Be(4);
        Box box;
        // The loop condition ensured eight bytes, so neither the size nor the type can fall short
        // and the copy below has its four bytes.
        const auto type = in.Take(4);
        std::memcpy(box.type.data(), type.data(), 4);
        std::uint64_t header = 8;
        // A size of 1 means that the real size follows in 64 bits, and a size of 0 that the box
        // runs to the end of its parent.
        if (size == 1) {
            size = in.Be(8);
            header = 16;
        } else if (size == 0) {
            size = in.Left() + header;
        }
        // The stated size includes the header. Testing it against `header` first keeps the
        // subtraction from wrapping: a size of 20 leaves a body of 12, while a size of 5 ends the
        // walk.
        if (in.Failed() || size < header || size - header > in.Left()) break;
        box.body = in.Take(static_cast<std::size_t>(size - header));
        boxes.push_back(box);
    }
    return boxes;
}

// The body of a full box past its version and flags.
struct FullBox {
    std::uint32_t version = 0;
    std::uint32_t flags = 0;
    std::span<const std::uint8_t> body;
};

// The first byte is the version and the next three are the flags; a body too short for these four
// gives nothing.
std::optional<FullBox> Full(std::span<const std::uint8_t> body) {
    if (body.size() < 4) return std::nullopt;
    return FullBox{body[0], std::uint32_t{body[1]} << 16 | std::uint32_t{body[2]} << 8 | body[3],
                   body.subspan(4)};
}

// The offset already includes the item's base offset. What it counts from depends on the method in
// Location.
struct Extent {
    std::uint64_t offset = 0;
    std::uint64_t length = 0;
};

// Method 0 counts extents from the start of the file and method 1 from the inline data body.
// DecodedPictureSizes reads no item data for other methods.
struct Location {
    std::uint32_t method = 0;
    std::vector<Extent> extents;
};

// Which end is the part depends on the type: "dimg" goes from a derived image to its inputs,
// "auxl" from an auxiliary image to the one it belongs to.
struct Reference {
    FourCc type{};
    std::uint32_t from = 0;
    std::vector<std::uint32_t> to;
};

// What the metadata box tells of the items.
struct Items {
    std::optional<std::uint32_t> primary;
    std::map<std::uint32_t, FourCc> types;
    std::map<std::uint32_t, Location> locations;
    std::vector<Reference> references;
    // The order is that of the file, because associations refer to properties by position.
    std::vector<Box> properties;
    // For each item, positions in `properties` counted from 1; 0 refers to no property.
    std::map<std::uint32_t, std::vector<std::uint32_t>> associations;
    // Where the inline data box's body starts in the file.
    std::optional<std::uint64_t> inlineData;
};

void ReadPrimary(std::span<const std::uint8_t> body, Items& items) {
    const auto box = Full(body);
    if (!box) return;
    ByteReader in(box->body);
    // Version 0 has a 16-bit item id, later versions a 32-bit one. The id is stored after the
    // failure check, so a truncated box does not make item 0 the primary.
    const auto id = static_cast<std::uint32_t>(in.Be(box->version == 0 ? 2 : 4));
    if (!in.Failed()) items.primary = id;
}

void ReadInfo(std::span<const std::uint8_t> body, Items& items) {
    const auto box = Full(body);
    if (!box) return;
    ByteReader in(box->body);
    // The entry count is read just to make sure it is there; the entries are found by their own
    // box sizes.
    in.Be(box->version == 0 ? 2 : 4);
    if (in.Failed()) return;
    for (const Box& entry : Children(box->body.subspan(box->version == 0 ? 2 : 4))) {
        if (entry.type != TypeOf("infe")) continue;
        const auto info = Full(entry.body);
        // Entries before version 2 have no four-character item type in this layout.
        if (!info || info->version < 2) continue;
        ByteReader fields(info->body);
        const auto id = static_cast<std::uint32_t>(fields.Be(info->version == 2 ? 2 : 4));
        // Passes the protection index, which lies between the id and the type.
        fields.Be(2);
        const auto type = fields.Take(4);
        // Skips the damaged entry alone, since the next one starts at its own box boundary.
        if (fields.Failed()) continue;
        std::memcpy(items.types[id].data(), type.data(), 4);
    }
}

void ReadLocations(std::span<const std::uint8_t> body, Items& items) {
    const auto box = Full(body);
    if (!box || box->version > 2) return;
    ByteReader in(box->body);
    // Four 4-bit field widths in bytes: 0x4400 means 4-byte offsets, 4-byte lengths and no base
    // offset or extent index. In version 0 the last four bits are not an index width.
    const auto sizes = in.Be(2);
    const std::size_t offsetSize = sizes >> 12 & 15;
    const std::size_t lengthSize = sizes >> 8 & 15;
    const std::size_t baseSize = sizes >> 4 & 15;
    const std::size_t indexSize = box->version == 0 ? 0 : sizes & 15;
    const auto count = in.Be(box->version < 2 ? 2 : 4);
    for (std::uint64_t i = 0; i < count && !in.Failed(); ++i) {
        const auto id = static_cast<std::uint32_t>(in.Be(box->version < 2 ? 2 : 4));
        Location location;
        if (box->version > 0) location.method = static_cast<std::uint32_t>(in.Be(2) & 15);
        // Passes the data reference index, which has to be consumed to reach the base offset.
        in.Be(2);
        const std::uint64_t base = in.Be(baseSize);
        const auto extents = in.Be(2);
        for (std::uint64_t e = 0; e < extents && !in.Failed(); ++e) {
            in.Be(indexSize);
            Extent extent;
            extent.offset = base + in.Be(offsetSize);
            extent.length = in.Be(lengthSize);
            location.extents.push_back(extent);
        }
        // An item cut off midway is not stored. Entries have no box boundaries of their own, so a
        // failure also ends the outer loop.
        if (!in.Failed()) items.locations[id] = std::move(location);
    }
}

void ReadReferences(std::span<const std::uint8_t> body, Items& items) {
    const auto box = Full(body);
    if (!box) return;
    // The version of the outer box sets the id width for the references inside it, which have no
    // version themselves.
    const std::size_t idSize = box->version == 0 ? 2 : 4;
    for (const Box& entry : Children(box->body)) {
        ByteReader in(entry.body);
        Reference reference;
        reference.type = entry.type;
        reference.from = static_cast<std::uint32_t>(in.Be(idSize));
        const auto count = in.Be(2);
        for (std::uint64_t i = 0; i < count && !in.Failed(); ++i)
            reference.to.push_back(static_cast<std::uint32_t>(in.Be(idSize)));
        if (!in.Failed()) items.references.push_back(std::move(reference));
    }
}

void ReadProperties(std::span<const std::uint8_t> body, Items& items) {
    for (const Box& child : Children(body)) {
        if (child.type == TypeOf("ipco")) {
            // Boxes of unneeded kinds are kept too; dropping one would shift the positions that
            // associations use.
            items.properties = Children(child.body);
        } else if (child.type == TypeOf("ipma")) {
            const auto box = Full(child.body);
            if (!box) continue;
            ByteReader in(box->body);
            const auto count = in.Be(4);
            for (std::uint64_t i = 0; i < count && !in.Failed(); ++i) {
                const auto id = static_cast<std::uint32_t>(in.Be(box->version < 1 ? 2 : 4));
                const auto associations = in.Be(1);
                std::vector<std::uint32_t> indices;
                for (std::uint64_t a = 0; a < associations && !in.Failed(); ++a) {
                    // Flag bit 0 selects two-byte entries. The top bit marks a property as
                    // essential and is masked off: 0x8003 and the one-byte 0x83 both mean property
                    // 3.
                    indices.push_back((box->flags & 1) != 0
                                          ? static_cast<std::uint32_t>(in.Be(2) & 0x7FFF)
                                          : static_cast<std::uint32_t>(in.Be(1) & 0x7F));
                }
                if (!in.Failed()) items.associations[id] = std::move(indices);
            }
        }
    }
}

// `meta` is the metadata box's body past its version and flags, from `metaStart` in the file.
Items ReadItems(std::span<const std::uint8_t> meta, std::uint64_t metaStart) {
    Items items;
    // The children may come in any order, as they are put in separate tables here and joined by
    // item id later.
    for (const Box& box : Children(meta)) {
        if (box.type == TypeOf("pitm")) {
            ReadPrimary(box.body, items);
        } else if (box.type == TypeOf("iinf")) {
            ReadInfo(box.body, items);
        } else if (box.type == TypeOf("iloc")) {
            ReadLocations(box.body, items);
        } else if (box.type == TypeOf("iref")) {
            ReadReferences(box.body, items);
        } else if (box.type == TypeOf("iprp")) {
            ReadProperties(box.body, items);
        } else if (box.type == TypeOf("idat")) {
            // Both pointers are into the same buffer, so their distance is the body's offset in
            // it: 100 bytes in, with `metaStart` at 44, gives 144.
            items.inlineData =
                metaStart + static_cast<std::uint64_t>(box.body.data() - meta.data());
        }
    }
    return items;
}

// The primary image and the images it is made of or has as auxiliaries, each once.
std::set<std::uint32_t> DecodedItems(const Items& items) {
    std::set<std::uint32_t> decoded;
    if (!items.primary) return decoded;
    // Maps an item to those that decoding it brings in. "auxl" links are turned round, because the
    // auxiliary image names its master and the walk starts from the master.
    std::multimap<std::uint32_t, std::uint32_t> next;
    for (const Reference& reference : items.references) {
        if (reference.type == TypeOf("dimg")) {
            for (const std::uint32_t to : reference.to) next.emplace(reference.from, to);
        } else if (reference.type == TypeOf("auxl")) {
            for (const std::uint32_t to : reference.to) next.emplace(to, reference.from);
        }
    }
    std::vector<std::uint32_t> pending = {*items.primary};
    while (!pending.empty()) {
        const std::uint32_t item = pending.back();
        pending.pop_back();
        // An item seen before is not expanded again, which ends the walk when references form a
        // loop such as 1 to 2 to 1.
        if (!decoded.insert(item).second) continue;
        const auto [first, last] = next.equal_range(item);
        for (auto link = first; link != last; ++link) pending.push_back(link->second);
    }
    return decoded;
}

// The item's data, read piece by piece across its extents. Extents in the inline data box count
// from its body's start, and are read on past its end as the library reads them.
class ItemData {
  public:
    ItemData(const std::vector<Extent>& extents, std::uint64_t base, const FileBytes& read,
             std::uint64_t fileSize)
        : read_(read), base_(base) {
        // Needs `base` to be at most `fileSize`, or the difference wraps. The caller passes 0 or
        // an inline data start that it has checked.
        const std::uint64_t whole = fileSize - base;
        for (Extent extent : extents) {
            // An extent that starts outside the file also drops those after it, since the item's
            // later bytes could no longer be placed.
            if (extent.offset > whole) break;
            // A length of zero reaches to the end.
            if (extent.length == 0 || extent.length > whole - extent.offset)
                extent.length = whole - extent.offset;
            extents_.push_back(extent);
            size_ += extent.length;
        }
    }

    std::uint64_t Size() const { return size_; }

    // `at` counts from the item's first byte across its extents. With extents of 10 and 20 bytes,
    // reading 5 bytes at 8 takes 2 from the first and 3 from the start of the second.
    bool Read(std::uint64_t at, std::span<std::uint8_t> out) const {
        for (const Extent& extent : extents_) {
            if (out.empty()) return true;
            if (at >= extent.length) {
                at -= extent.length;
                continue;
            }
            const auto count =
                static_cast<std::size_t>(std::min<std::uint64_t>(out.size(), extent.length - at));
            if (!read_(base_ + extent.offset + at, out.first(count))) return false;
            out = out.subspan(count);
            at = 0;
        }
        // False when the extents ran out before `out` was filled.
        return out.empty();
    }

  private:
    // A reference, so the caller's function must outlive this object.
    const FileBytes& read_;
    std::uint64_t base_;
    std::vector<Extent> extents_;
    std::uint64_t size_ = 0;
};

// The canvas size that a grid or overlay description states.
std::optional<PictureSize> CanvasSize(const ItemData& data, bool overlay) {
    std::array<std::uint8_t, 28> start{};
    // 28 bytes are more than enough: the longest layout read here takes 2 + 8 + 2 * 4 = 18. A
    // shorter item is read as far as it goes and fails below if the size is missing.
    const auto count = static_cast<std::size_t>(std::min<std::uint64_t>(data.Size(), 28));
    if (!data.Read(0, std::span(start).first(count))) return std::nullopt;
    const std::span<const std::uint8_t> bytes = std::span(start).first(count);
    ByteReader in(bytes);
    in.Be(1);
    // Bit 0 of the flags selects 32-bit sizes in place of 16-bit ones.
    const std::size_t field = (in.Be(1) & 1) != 0 ? 4 : 2;
    // A grid has its rows and columns next; an overlay its fill colour, four 16-bit values.
    in.Take(overlay ? 8 : 2);
    PictureSize size;
    size.width = in.Be(field);
    size.height = in.Be(field);
    if (in.Failed()) return std::nullopt;
    return size;
}

void AddSize(std::span<const std::uint8_t> nal, std::vector<PictureSize>& sizes) {
    if (const auto size = SequenceParameterSetSize(nal)) sizes.push_back(*size);
}

// The sequence parameter sets among the NAL units of `data`, each after a big-endian length
// of `lengthSize` bytes.
void AddCodedSizes(const ItemData& data, std::size_t lengthSize, std::vector<PictureSize>& sizes) {
    std::array<std::uint8_t, 4> length{};
    std::vector<std::uint8_t> nal;
    // `at` stays within Size(), because a unit's length is checked before it is stepped over, so
    // the difference cannot wrap. Even an empty unit advances by its length field, so the loop
    // ends.
    for (std::uint64_t at = 0; data.Size() - at >= lengthSize;) {
        if (!data.Read(at, std::span(length).first(lengthSize))) return;
        at += lengthSize;
        std::uint64_t count = 0;
        for (std::size_t i = 0; i < lengthSize; ++i) count = count << 8 | length[i];
        if (count > data.Size() - at) return;
        if (count >= 2) {
            // Reads the two header bytes first, so that the bulk of the picture data is stepped
            // over without being loaded.
            nal.resize(2);
            if (!data.Read(at, nal)) return;
            if ((nal[0] >> 1 & 0x3F) == kSequenceParameterSet) {
                nal.resize(static_cast<std::size_t>(
                    std::min<std::uint64_t>(count, kSequenceParameterSetPrefix)));
                if (!data.Read(at, nal)) return;
                AddSize(nal, sizes);
            }
        }
        at += count;
    }
}

// The sequence parameter sets of a configuration box; the size of the NAL unit lengths in the
// coded data, or nothing for a box that cannot be read.
std::optional<std::size_t> AddConfiguredSizes(std::span<const std::uint8_t> body,
                                              std::vector<PictureSize>& sizes) {
    ByteReader in(body);
    // Passes the fixed fields up to the byte whose low two bits hold the length size less one:
    // 0xFF gives 4.
    in.Take(21);
    const std::size_t lengthSize = (in.Be(1) & 3) + 1;
    const auto arrays = in.Be(1);
    if (in.Failed()) return std::nullopt;
    for (std::uint64_t a = 0; a < arrays && !in.Failed(); ++a) {
        // The array's own NAL type is not relied on; SequenceParameterSetSize checks the type in
        // each unit's header.
        in.Be(1);
        const auto count = in.Be(2);
        for (std::uint64_t n = 0; n < count && !in.Failed(); ++n) {
            const auto nal = in.Take(static_cast<std::size_t>(in.Be(2)));
            if (!in.Failed()) AddSize(nal, sizes);
        }
    }
    // Returned even when the arrays broke off midway, as the length size was read before them.
    return lengthSize;
}

// The buffer behind the spans in Items. The body still begins with the box's version and flags,
// and `start` is the position of that first byte.
struct Metadata {
    std::vector<std::uint8_t> body;
    std::uint64_t start = 0;  // of the body in the file
};

// The metadata box at the top level of the file, read whole; nothing when there is none.
std::optional<Metadata> ReadMetadata(const FileBytes& read, std::uint64_t fileSize) {
    std::array<std::uint8_t, 16> header{};
    // Steps from box to box by reading headers alone. The size check below keeps `at` within the
    // file, so the difference cannot wrap.
    for (std::uint64_t at = 0; fileSize - at >= 8;) {
        if (!read(at, std::span(header).first(8))) return std::nullopt;
        std::uint64_t size = ByteReader(header).Be(4);
        std::uint64_t headerSize = 8;
        if (size == 1) {
            if (fileSize - at < 16 || !read(at + 8, std::span(header).subspan(8))) {
                return std::nullopt;
            }
            size = ByteReader(std::span(header).subspan(8)).Be(8);
            headerSize = 16;
        } else if (size == 0) {
            size = fileSize - at;
        }
        // A size below the header would stall the walk or wrap the body length, and one past the
        // end of the file cannot be followed.
        if (size < headerSize || size > fileSize - at) return std::nullopt;
        if (std::memcmp(header.data() + 4, "meta", 4) == 0) {
            // Tested before the buffer is allocated, so the declared size cannot ask for more than
            // the limit.
            if (size - headerSize > kLargestMetadata) return std::nullopt;
            Metadata meta;
            meta.start = at + headerSize;
            meta.body.resize(static_cast<std::size_t>(size - headerSize));
            if (!read(meta.start, meta.body)) return std::nullopt;
            return meta;
        }
        at += size;
    }
    return std::nullopt;
}

}  // namespace

std::optional<PictureSize> SequenceParameterSetSize(std::span<const std::uint8_t> nal) {
    if (nal.size() < 2 || (nal[0] >> 1 & 0x3F) != kSequenceParameterSet) return std::nullopt;
    // Kept in a named local because BitReader merely views it.
    const std::vector<std::uint8_t> payload = Payload(nal);
    BitReader in(payload);
    // The video parameter set id.
    in.Skip(4);
    // The number of sub-layers less one; three bits give at most 7, which fits the arrays of 8
    // below.
    const int subLayers = static_cast<int>(in.Bits(3));
    in.Skip(1);
    // The general profile, tier and level, then which of them each sub-layer repeats.
    in.Skip(88 + 8);
    std::array<bool, 8> profilePresent{};
    std::array<bool, 8> levelPresent{};
    for (int i = 0; i < subLayers; ++i) {
        profilePresent[i] = in.Bits(1) != 0;
        levelPresent[i] = in.Bits(1) != 0;
    }
    // With sub-layers present, the flag pairs are padded to eight: 2 sub-layers leave 12 bits to
    // pass.
    if (subLayers > 0) in.Skip(2 * (8 - subLayers));
    for (int i = 0; i < subLayers; ++i) {
        if (profilePresent[i]) in.Skip(88);
        if (levelPresent[i]) in.Skip(8);
    }
    // The id of this parameter set, read to get past its variable length.
    in.Golomb();
    // Chroma format 3, which is 4:4:4, has one extra flag for separately coded colour planes.
    if (in.Golomb() == 3) in.Skip(1);
    PictureSize size;
    size.width = in.Golomb();
    size.height = in.Golomb();
    // One check covers the whole parse, since a failure at an earlier field stays recorded.
    if (in.Failed()) return std::nullopt;
    return size;
}

std::vector<PictureSize> DecodedPictureSizes(const FileBytes& read, std::uint64_t fileSize) {
    std::vector<PictureSize> sizes;
    const auto meta = ReadMetadata(read, fileSize);
    if (!meta) return sizes;
    const auto full = Full(meta->body);
    if (!full) return sizes;
    // Full() removed four bytes of version and flags, so the position in the file moves on by the
    // same four.
    const Items items = ReadItems(full->body, meta->start + 4);
    for (const std::uint32_t item : DecodedItems(items)) {
        const auto type = items.types.find(item);
        const auto location = items.locations.find(item);
        if (type == items.types.end()) continue;
        std::optional<ItemData> data;
        if (location != items.locations.end()) {
            const std::uint32_t method = location->second.method;
            if (method == 0) {
                data.emplace(location->second.extents, 0, read, fileSize);
            } else if (method == 1 && items.inlineData && *items.inlineData <= fileSize) {
                // The comparison with the file size above meets ItemData's condition on its base.
                data.emplace(location->second.extents, *items.inlineData, read, fileSize);
            }
        }
        if (type->second == TypeOf("grid") || type->second == TypeOf("iovl")) {
            // Without readable data there is no description to take a canvas size from. The inputs
            // of the grid or overlay are separate items in this loop.
            if (!data) continue;
            if (const auto size = CanvasSize(*data, type->second == TypeOf("iovl")))
                sizes.push_back(*size);
            continue;
        }
        if (type->second != TypeOf("hvc1")) continue;
        std::optional<std::size_t> lengthSize;
        if (const auto associated = items.associations.find(item);
            associated != items.associations.end()) {
            for (const std::uint32_t index : associated->second) {
                // Property positions count from 1, so 0 and positions past the end are passed
                // over.
                if (index == 0 || index > items.properties.size()) continue;
                const Box& property = items.properties[index - 1];
                if (property.type != TypeOf("hvcC")) continue;
                lengthSize = AddConfiguredSizes(property.body, sizes);
                // The first configuration box among the item's properties settles the length size.
                break;
            }
        }
        // Sizes found in the configuration box stay in the result even when the coded data cannot
        // be located.
        if (!data) continue;
        // The decoder is handed lengths of four bytes, whatever the configuration says.
        AddCodedSizes(*data, 4, sizes);
        // Read again with the configured length size, as the unit boundaries then fall elsewhere.
        // Both readings add to the result, so it can hold duplicates.
        if (lengthSize && *lengthSize != 4) AddCodedSizes(*data, *lengthSize, sizes);
    }
    return sizes;
}

}  // namespace wirolit
