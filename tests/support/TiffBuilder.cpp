/*
 * Turns descriptions of TIFF directories into bytes. The TiffDir methods merely record entries in
 * call order; TiffWriter.EmitDir later walks them, reserves the table and appends the values,
 * subdirectories and following directories behind it. Offsets count from the start of the writer's
 * buffer, so a header or prefix has to be in the buffer before the first directory is emitted, and
 * its fields are patched once the offsets are known. The ICC profile builder borrows the same
 * writer for its big-endian numbers, while the last functions wrap or save finished bytes.
 */
#include "tests/support/TiffBuilder.h"

#include <cstring>
#include <fstream>
#include <stdexcept>

namespace qvlt::test {

namespace {

constexpr uint16_t kShort = 3;
constexpr uint16_t kLong = 4;

// Types run from 1 to 12. An unknown type counts as one byte per element, so entries with invalid
// types can still be encoded.
uint32_t TypeSize(uint16_t type) {
    static const uint32_t sizes[13] = {0, 1, 1, 2, 4, 8, 1, 1, 2, 4, 8, 4, 8};
    return type <= 12 ? sizes[type] : 1;
}

// Element size of the numbers that make up a type (rationals are two LONGs).
uint32_t ElementSize(uint16_t type) {
    // Byte order applies to numerator and denominator separately; one 8-byte number would swap the
    // two halves in one of the orders.
    switch (type) {
    case 5:
    case 10:
        return 4;
    default:
        return TypeSize(type);
    }
}

} // namespace

// Lays a description out into bytes.
class TiffWriter {
public:
    // The prefix counts in offsets: after 8 bytes of header the first directory lands at 8.
    TiffWriter(bool big, Bytes prefix) : m_big(big), m_out(std::move(prefix)) {}

    // Overwrites bytes that must already exist and keeps the low size bytes of v. 0x0112 in two
    // bytes becomes 01 12 in big-endian and 12 01 in little-endian order.
    void Put(size_t pos, uint64_t v, uint32_t size) {
        for (uint32_t i = 0; i < size; ++i) {
            uint32_t shift = m_big ? 8 * (size - 1 - i) : 8 * i;
            m_out[pos + i] = static_cast<uint8_t>(v >> shift);
        }
    }
    // TIFF wants directories and values at even offsets.
    void Align() {
        if (m_out.size() & 1) m_out.push_back(0);
    }
    // The offset is taken after the alignment, so it points at the data and not at the pad byte.
    uint32_t Append(const Bytes& b) {
        Align();
        uint32_t off = static_cast<uint32_t>(m_out.size());
        m_out.insert(m_out.end(), b.begin(), b.end());
        return off;
    }
    Bytes Encode(uint16_t type, const std::vector<uint64_t>& nums) const {
        uint32_t size = ElementSize(type);
        Bytes b(nums.size() * size);
        for (size_t i = 0; i < nums.size(); ++i)
            for (uint32_t k = 0; k < size; ++k) {
                uint32_t shift = m_big ? 8 * (size - 1 - k) : 8 * k;
                b[i * size + k] = static_cast<uint8_t>(nums[i] >> shift);
            }
        return b;
    }
    // The 4-byte field for value bytes: inline when they fit, else appended.
    void PutValue(size_t fieldPos, const Bytes& b) {
        // Inline values start at the left of the field in both byte orders, and the rest stays
        // zero: a big-endian SHORT 1 is 00 01 00 00. Five bytes or more go behind the table.
        if (b.size() <= 4) {
            for (size_t i = 0; i < b.size(); ++i)
                m_out[fieldPos + i] = b[i];
        } else {
            uint32_t off = Append(b);
            Put(fieldPos, off, 4);
        }
    }

    // Returns the directory's offset for the caller to store. Positions are kept as indices rather
    // than pointers, because the appends below can move the buffer.
    uint32_t EmitDir(const TiffDir& dir, TiffLayout* pLayout) {
        Align();
        uint32_t dirOff = static_cast<uint32_t>(m_out.size());
        size_t n = dir.m_entries.size();
        // Reserves count, rows and next offset in one piece before any value is appended, so the
        // table stays contiguous. Three entries at offset 8 take 2 + 36 + 4 = 42 bytes, and values
        // start at 50.
        m_out.resize(m_out.size() + 2 + 12 * n + 4, 0);
        if (pLayout && !dir.m_label.empty()) pLayout->dirs[dir.m_label] = dirOff;
        // A claimed count alters this number alone; the real rows and the next offset stay where
        // they are.
        Put(dirOff, dir.m_hasClaim ? dir.m_claim : n, 2);
        for (size_t i = 0; i < n; ++i) {
            const TiffDir::Entry& e = dir.m_entries[i];
            size_t pos = dirOff + 2 + 12 * i;
            Put(pos, e.tag, 2);
            Put(pos + 2, e.type, 2);
            // Taken as recorded and not checked against the value bytes, so the two may disagree.
            Put(pos + 4, e.count, 4);
            size_t field = pos + 8;
            switch (e.kind) {
            case TiffDir::Kind::Values:
                PutValue(field, e.isRaw ? e.raw : Encode(e.type, e.numbers));
                break;
            case TiffDir::Kind::Field:
                Put(field, e.field, 4);
                break;
            case TiffDir::Kind::Sub:
                // The whole subtree is appended before its offset is stored here, ahead of the
                // values of later entries.
                Put(field, EmitDir(*e.sub, pLayout), 4);
                break;
            case TiffDir::Kind::Blob:
                Put(field, Append(e.raw), 4);
                break;
            case TiffDir::Kind::Strips: {
                std::vector<uint64_t> offsets;
                // Strip data goes in first, because the table is made of the resulting offsets. A
                // single LONG offset then fits inline; two or more are appended after the strips.
                for (const Bytes& strip : e.strips)
                    offsets.push_back(Append(strip));
                PutValue(field, Encode(e.type, offsets));
                break;
            }
            }
        }
        size_t nextPos = dirOff + 2 + 12 * n;
        // A directory from Next wins over a number from NextOffset. With neither, the field keeps
        // its zero, which ends the chain.
        if (dir.m_next)
            Put(nextPos, EmitDir(*dir.m_next, pLayout), 4);
        else if (dir.m_hasRawNext)
            Put(nextPos, dir.m_rawNext, 4);
        return dirOff;
    }

    Bytes& Out() { return m_out; }

private:
    bool m_big;
    Bytes m_out;
};

// Members get their defaults first, then the assignment does the copying, so the deep copy is
// written once.
TiffDir::TiffDir(const TiffDir& other) {
    *this = other;
}

TiffDir& TiffDir::operator=(const TiffDir& other) {
    // Without this test, clearing the entries would empty the source as well.
    if (this == &other) return *this;
    m_entries.clear();
    for (const Entry& e : other.m_entries) {
        Entry copy{e.tag, e.type,  e.count, e.kind,  e.numbers,
                   e.raw, e.isRaw, e.field, nullptr, e.strips};
        // An entry owns its subdirectory through a unique_ptr, so the subtree is cloned and the
        // copy can be changed independently.
        if (e.sub) copy.sub = std::make_unique<TiffDir>(*e.sub);
        m_entries.push_back(std::move(copy));
    }
    m_next = other.m_next ? std::make_unique<TiffDir>(*other.m_next) : nullptr;
    m_hasRawNext = other.m_hasRawNext;
    m_rawNext = other.m_rawNext;
    m_hasClaim = other.m_hasClaim;
    m_claim = other.m_claim;
    m_label = other.m_label;
    return *this;
}

// count is in units of the type and can differ from nums.size(): a rational has two numbers per
// unit.
TiffDir& TiffDir::AddNumbers(uint16_t tag, uint16_t type, uint32_t count,
                             std::vector<uint64_t> nums) {
    Entry e{tag, type, count, Kind::Values, std::move(nums), {}, false, 0, nullptr, {}};
    m_entries.push_back(std::move(e));
    return *this;
}

TiffDir& TiffDir::Byte(uint16_t tag, std::vector<uint8_t> values) {
    return AddNumbers(tag, 1, static_cast<uint32_t>(values.size()), {values.begin(), values.end()});
}

TiffDir& TiffDir::SByte(uint16_t tag, std::vector<int8_t> values) {
    std::vector<uint64_t> nums;
    for (int8_t v : values)
        nums.push_back(static_cast<uint8_t>(v));
    return AddNumbers(tag, 6, static_cast<uint32_t>(values.size()), std::move(nums));
}

// The count includes the terminating zero: "abc" has count 4 and still fits inline.
TiffDir& TiffDir::Ascii(uint16_t tag, std::string_view text) {
    Bytes b(text.begin(), text.end());
    b.push_back(0);
    uint32_t count = static_cast<uint32_t>(b.size());
    return Typed(tag, 2, count, std::move(b));
}

// Adds no terminating zero, so text with a missing or an embedded one can be written.
TiffDir& TiffDir::AsciiRaw(uint16_t tag, std::string_view bytes) {
    return Typed(tag, 2, static_cast<uint32_t>(bytes.size()), Bytes(bytes.begin(), bytes.end()));
}

TiffDir& TiffDir::Short(uint16_t tag, std::vector<uint16_t> values) {
    return AddNumbers(tag, kShort, static_cast<uint32_t>(values.size()),
                      {values.begin(), values.end()});
}

TiffDir& TiffDir::SShort(uint16_t tag, std::vector<int16_t> values) {
    std::vector<uint64_t> nums;
    for (int16_t v : values)
        nums.push_back(static_cast<uint16_t>(v));
    return AddNumbers(tag, 8, static_cast<uint32_t>(values.size()), std::move(nums));
}

TiffDir& TiffDir::Long(uint16_t tag, std::vector<uint32_t> values) {
    return AddNumbers(tag, kLong, static_cast<uint32_t>(values.size()),
                      {values.begin(), values.end()});
}

TiffDir& TiffDir::SLong(uint16_t tag, std::vector<int32_t> values) {
    std::vector<uint64_t> nums;
    for (int32_t v : values)
        nums.push_back(static_cast<uint32_t>(v));
    return AddNumbers(tag, 9, static_cast<uint32_t>(values.size()), std::move(nums));
}

// {1, 250} is stored as two numbers with count 1. Its 8 bytes exceed the field, so a rational goes
// behind the table.
TiffDir& TiffDir::Rational(uint16_t tag, std::vector<std::pair<uint32_t, uint32_t>> values) {
    std::vector<uint64_t> nums;
    for (auto [n, d] : values) {
        nums.push_back(n);
        nums.push_back(d);
    }
    return AddNumbers(tag, 5, static_cast<uint32_t>(values.size()), std::move(nums));
}

TiffDir& TiffDir::SRational(uint16_t tag, std::vector<std::pair<int32_t, int32_t>> values) {
    std::vector<uint64_t> nums;
    for (auto [n, d] : values) {
        nums.push_back(static_cast<uint32_t>(n));
        nums.push_back(static_cast<uint32_t>(d));
    }
    return AddNumbers(tag, 10, static_cast<uint32_t>(values.size()), std::move(nums));
}

TiffDir& TiffDir::Undefined(uint16_t tag, Bytes bytes) {
    uint32_t count = static_cast<uint32_t>(bytes.size());
    return Typed(tag, 7, count, std::move(bytes));
}

// The bytes go out as they are in either byte order, so multi-byte values must already be in the
// order of the file.
TiffDir& TiffDir::Typed(uint16_t tag, uint16_t type, uint32_t count, Bytes valueBytes) {
    Entry e{tag, type, count, Kind::Values, {}, std::move(valueBytes), true, 0, nullptr, {}};
    m_entries.push_back(std::move(e));
    return *this;
}

// The field is written as one 32-bit number in the file's order and nothing is appended, so it can
// serve as an offset to any place, even past the end.
TiffDir& TiffDir::RawField(uint16_t tag, uint16_t type, uint32_t count, uint32_t field) {
    Entry e{tag, type, count, Kind::Field, {}, {}, false, field, nullptr, {}};
    m_entries.push_back(std::move(e));
    return *this;
}

// Returns the new child, not this directory, so chained calls go on inside the child. The
// reference survives later entries, since the child lives on the heap and only its pointer moves.
TiffDir& TiffDir::Sub(uint16_t tag) {
    Entry e{tag, kLong, 1, Kind::Sub, {}, {}, false, 0, std::make_unique<TiffDir>(), {}};
    m_entries.push_back(std::move(e));
    return *m_entries.back().sub;
}

// Stores an offset even for a blob of 4 bytes or fewer, which Undefined would place inline.
TiffDir& TiffDir::OffsetTo(uint16_t tag, Bytes blob) {
    Entry e{tag, kLong, 1, Kind::Blob, {}, std::move(blob), false, 0, nullptr, {}};
    m_entries.push_back(std::move(e));
    return *this;
}

TiffDir& TiffDir::JpegThumbnail(Bytes jpeg) {
    // Read before the move below hands the bytes over.
    uint32_t size = static_cast<uint32_t>(jpeg.size());
    OffsetTo(0x0201, std::move(jpeg));
    return Long(0x0202, {size});
}

// Adds StripOffsets and StripByteCounts with the same type and count. Entries are not sorted, so a
// caller who wants the ascending tags of the TIFF rules must add tags between 0x0111 and 0x0117
// elsewhere.
TiffDir& TiffDir::Strips(std::vector<Bytes> strips, uint16_t type) {
    if (type != kShort && type != kLong)
        throw std::invalid_argument("strip tables are SHORT or LONG");
    uint32_t count = static_cast<uint32_t>(strips.size());
    std::vector<uint64_t> sizes;
    for (const Bytes& s : strips)
        sizes.push_back(s.size());
    Entry e{0x0111, type, count, Kind::Strips, {}, {}, false, 0, nullptr, std::move(strips)};
    m_entries.push_back(std::move(e));
    return AddNumbers(0x0117, type, count, std::move(sizes));
}

// Created on first use; later calls return the same directory, so it can be filled in several
// steps.
TiffDir& TiffDir::Next() {
    if (!m_next) m_next = std::make_unique<TiffDir>();
    return *m_next;
}

TiffDir& TiffDir::NextOffset(uint32_t offset) {
    m_hasRawNext = true;
    m_rawNext = offset;
    return *this;
}

TiffDir& TiffDir::ClaimCount(uint16_t count) {
    m_hasClaim = true;
    m_claim = count;
    return *this;
}

// The key under which EmitDir reports the offset in the layout; when two directories share a name,
// the one emitted last is kept.
TiffDir& TiffDir::Label(std::string name) {
    m_label = std::move(name);
    return *this;
}

TiffBuilder& TiffBuilder::Magic(uint16_t magic) {
    m_magic = magic;
    return *this;
}

TiffBuilder& TiffBuilder::OrderMark(uint8_t first, uint8_t second) {
    m_hasMark = true;
    m_mark[0] = first;
    m_mark[1] = second;
    return *this;
}

TiffBuilder& TiffBuilder::FirstOffset(uint32_t offset) {
    m_hasFirst = true;
    m_first = offset;
    return *this;
}

Bytes TiffBuilder::Build(TiffLayout* pLayout) const {
    bool big = m_order == TiffOrder::Big;
    TiffWriter w(big, Bytes(8, 0));
    // The directory goes first because its offset belongs in the header, whose 8 bytes were
    // reserved as zeros.
    uint32_t ifd0 = w.EmitDir(m_ifd0, pLayout);
    Bytes& out = w.Out();
    // An override changes just these two bytes; the numbers keep the builder's own order, so mark
    // and content can contradict each other.
    out[0] = m_hasMark ? m_mark[0] : (big ? 'M' : 'I');
    out[1] = m_hasMark ? m_mark[1] : (big ? 'M' : 'I');
    w.Put(2, m_magic, 2);
    w.Put(4, m_hasFirst ? m_first : ifd0, 4);
    if (pLayout) pLayout->dirs["ifd0"] = ifd0;
    return out;
}

// Little-endian with no header in front, so the directory starts at offset 0 and its offsets count
// from there.
Bytes BuildBareDirectory(const TiffDir& dir, TiffLayout* pLayout) {
    TiffWriter w(false, Bytes());
    uint32_t placed = w.EmitDir(dir, pLayout);
    if (pLayout) pLayout->dirs["ifd0"] = placed;
    return w.Out();
}

// Layout: 8 signature bytes, cut or filled with zeros, a 4-byte directory offset, then the
// directory at 12. Offsets count from the start of the note. A negative dirOffset stands for the
// real position.
Bytes BuildMakerNote(const TiffDir& dir, std::string_view signature, int64_t dirOffset) {
    Bytes prefix(12, 0);
    for (size_t i = 0; i < 8 && i < signature.size(); ++i)
        prefix[i] = static_cast<uint8_t>(signature[i]);
    TiffWriter w(false, std::move(prefix));
    uint32_t placed = w.EmitDir(dir, nullptr);
    w.Put(8, dirOffset >= 0 ? static_cast<uint32_t>(dirOffset) : placed, 4);
    return w.Out();
}

Bytes BuildIccProfile(const IccOptions& options) {
    TiffWriter w(true, Bytes(128, 0));
    // Refers to the vector rather than its bytes, so it stays valid when Append reallocates;
    // data() has to be fetched anew after growth.
    Bytes& out = w.Out();
    std::memcpy(out.data() + 36, "acsp", 4);
    uint32_t tags = options.leadingTag ? 2 : 1;
    uint32_t tableAt = 128;
    // The table is a count and 12-byte rows of signature, offset and size. It ends at 144 with one
    // tag and at 156 with two.
    out.resize(tableAt + 4 + 12 * tags, 0);
    w.Put(tableAt, options.tagCount >= 0 ? static_cast<uint32_t>(options.tagCount) : tags, 4);
    size_t row = tableAt + 4;
    if (options.leadingTag) {
        Bytes cprt = {'t', 'e', 'x', 't', 0, 0, 0, 0, 'x', 0};
        uint32_t off = w.Append(cprt);
        std::memcpy(out.data() + row, "cprt", 4);
        w.Put(row + 4, off, 4);
        w.Put(row + 8, cprt.size(), 4);
        row += 12;
    }
    // textDescriptionType (ICC.1:2001-04 6.5.17): 'desc', reserved, ASCII count, text.
    Bytes desc = {'d', 'e', 's', 'c', 0, 0, 0, 0, 0, 0, 0, 0};
    // The ASCII count includes the terminating zero: a description of 4 characters gives 5.
    uint32_t textLength = options.textLength >= 0
                              ? static_cast<uint32_t>(options.textLength)
                              : static_cast<uint32_t>(options.description.size() + 1);
    for (int i = 0; i < 4; ++i)
        desc[8 + i] = static_cast<uint8_t>(textLength >> (24 - 8 * i));
    desc.insert(desc.end(), options.description.begin(), options.description.end());
    desc.push_back(0);
    desc.resize(desc.size() + 12, 0); // Unicode and ScriptCode parts, empty
    // ICC tag data starts at multiples of 4, while Append aligns to 2. The 10 bytes of the leading
    // tag end at 166, so two zeros bring this one to 168.
    while (out.size() % 4)
        out.push_back(0);
    uint32_t off = w.Append(desc);
    std::memcpy(out.data() + row, "desc", 4);
    w.Put(row + 4, options.descOffset >= 0 ? static_cast<uint32_t>(options.descOffset) : off, 4);
    w.Put(row + 8, desc.size(), 4);
    // The profile size comes last, when nothing more will be appended.
    w.Put(0, out.size(), 4);
    return out;
}

Bytes BuildExifApp1(const Bytes& tiff) {
    // The segment length counts its own two bytes and the six of the Exif identifier, but not the
    // marker: 100 bytes of TIFF give 108, stored as 00 6C.
    size_t length = 2 + 6 + tiff.size();
    if (length > 0xFFFF) throw std::invalid_argument("an APP1 segment holds at most 65533 bytes");
    Bytes out = {0xFF,
                 0xE1,
                 static_cast<uint8_t>(length >> 8),
                 static_cast<uint8_t>(length),
                 'E',
                 'x',
                 'i',
                 'f',
                 0,
                 0};
    out.insert(out.end(), tiff.begin(), tiff.end());
    return out;
}

void WriteFileBytes(const std::string& path, const Bytes& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    // Also catches a failed open, since the stream stays in its failed state through the write.
    if (!out) throw std::runtime_error("cannot write " + path);
}

} // namespace qvlt::test
