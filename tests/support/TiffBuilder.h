// Builders of TIFF/Exif byte blocks for tests, so fixtures are made in code
// rather than committed as binaries.
//
// A TiffBuilder describes one structure: the 8-byte header and a tree of
// directories (TiffDir) with any entries, sub-directories reached through
// pointer tags, a next directory (IFD1), strips, a JPEG thumbnail and out-of-
// line blobs. Build() lays it out in either byte order: each directory, then
// its out-of-line values, then its sub-directories and its next directory, all
// at even offsets. Entries are written in the order they were added (add them
// out of order to test sorting).
//
//   TiffBuilder tiff(TiffOrder::Big);
//   tiff.Ifd0().Ascii(0x010F, "Maker").Short(0x0112, {6});
//   TiffDir& exif = tiff.Ifd0().Sub(0x8769);
//   exif.Rational(0x829A, {{1, 250}});
//   exif.Undefined(0x927C, BuildMakerNote(TiffDir().Ascii(0x1000, "FINE   ")));
//   tiff.Ifd0().Next().JpegThumbnail(jpegBytes);
//   std::vector<uint8_t> bytes = tiff.Build();
//
// Broken structures: Typed() writes any type and count with any value bytes,
// RawField() any value field (an offset past the end), ClaimCount() a false
// entry count, NextOffset() a raw next pointer, and Magic(), OrderMark(),
// FirstOffset() a bad header; TiffLayout reports where each labelled
// directory landed so a test can patch bytes afterwards.
//
// Also: BuildMakerNote (the maker's note: 8-byte signature, little-endian
// offset, little-endian directory with offsets from the note's first byte),
// BuildIccProfile (an ICC profile with a 'desc' tag), BuildExifApp1 (a JPEG
// APP1 segment around a structure) and WriteFileBytes.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace qvlt::test {

enum class TiffOrder { Little, Big };

using Bytes = std::vector<uint8_t>;

class TiffDir {
public:
    TiffDir() = default;
    TiffDir(const TiffDir& other);
    TiffDir& operator=(const TiffDir& other);
    TiffDir(TiffDir&&) = default;
    TiffDir& operator=(TiffDir&&) = default;

    TiffDir& Byte(uint16_t tag, std::vector<uint8_t> values);
    TiffDir& SByte(uint16_t tag, std::vector<int8_t> values);
    // The text plus a terminating NUL.
    TiffDir& Ascii(uint16_t tag, std::string_view text);
    // Exactly these bytes, no NUL added.
    TiffDir& AsciiRaw(uint16_t tag, std::string_view bytes);
    TiffDir& Short(uint16_t tag, std::vector<uint16_t> values);
    TiffDir& SShort(uint16_t tag, std::vector<int16_t> values);
    TiffDir& Long(uint16_t tag, std::vector<uint32_t> values);
    TiffDir& SLong(uint16_t tag, std::vector<int32_t> values);
    TiffDir& Rational(uint16_t tag, std::vector<std::pair<uint32_t, uint32_t>> values);
    TiffDir& SRational(uint16_t tag, std::vector<std::pair<int32_t, int32_t>> values);
    TiffDir& Undefined(uint16_t tag, Bytes bytes);
    // Any type and count; the value bytes are taken as already in file order,
    // inline when they are 4 bytes or fewer, else out of line.
    TiffDir& Typed(uint16_t tag, uint16_t type, uint32_t count, Bytes valueBytes);
    // Any type and count with the 4-byte value field given as a number
    // (written in the structure's order), e.g. an offset past the end.
    TiffDir& RawField(uint16_t tag, uint16_t type, uint32_t count, uint32_t field);
    // A LONG pointer tag to a new sub-directory, returned for filling.
    TiffDir& Sub(uint16_t tag);
    // A LONG tag holding the offset of a blob laid out after the directory.
    TiffDir& OffsetTo(uint16_t tag, Bytes blob);
    // JPEGInterchangeFormat (513) and its length (514).
    TiffDir& JpegThumbnail(Bytes jpeg);
    // StripOffsets (273) and StripByteCounts (279) of these strips, as LONG or SHORT.
    TiffDir& Strips(std::vector<Bytes> strips, uint16_t type = 4);
    // The next directory in the chain (IFD1 after IFD0), returned for filling.
    TiffDir& Next();
    // A raw next-directory offset instead of a built one.
    TiffDir& NextOffset(uint32_t offset);
    // An entry count to write instead of the real one.
    TiffDir& ClaimCount(uint16_t count);
    // A name under which TiffLayout reports the directory's offset.
    TiffDir& Label(std::string name);

    size_t EntryCount() const { return m_entries.size(); }

private:
    friend class TiffWriter;
    enum class Kind { Values, Field, Sub, Blob, Strips };
    struct Entry {
        uint16_t tag;
        uint16_t type;
        uint32_t count;
        Kind kind;
        std::vector<uint64_t> numbers; // Values: one per element (2 per rational)
        Bytes raw;                     // Values given as raw bytes; Blob contents
        bool isRaw = false;
        uint32_t field = 0;
        std::unique_ptr<TiffDir> sub;
        std::vector<Bytes> strips;
    };
    TiffDir& AddNumbers(uint16_t tag, uint16_t type, uint32_t count, std::vector<uint64_t> nums);

    std::vector<Entry> m_entries;
    std::unique_ptr<TiffDir> m_next;
    bool m_hasRawNext = false;
    uint32_t m_rawNext = 0;
    bool m_hasClaim = false;
    uint16_t m_claim = 0;
    std::string m_label;
};

// Offsets of labelled directories after Build.
struct TiffLayout {
    std::map<std::string, uint32_t> dirs;
};

class TiffBuilder {
public:
    explicit TiffBuilder(TiffOrder order = TiffOrder::Little) : m_order(order) {}

    TiffDir& Ifd0() { return m_ifd0; }
    // Header overrides for broken structures.
    TiffBuilder& Magic(uint16_t magic);
    TiffBuilder& OrderMark(uint8_t first, uint8_t second);
    TiffBuilder& FirstOffset(uint32_t offset);

    Bytes Build(TiffLayout* pLayout = nullptr) const;

private:
    TiffOrder m_order;
    TiffDir m_ifd0;
    uint16_t m_magic = 42;
    bool m_hasMark = false;
    uint8_t m_mark[2] = {0, 0};
    bool m_hasFirst = false;
    uint32_t m_first = 0;
};

// A directory block without a header, as the maker's movie files carry it:
// little-endian, the directory at offset 0 and every offset counted from the
// block's first byte.
Bytes BuildBareDirectory(const TiffDir& dir, TiffLayout* pLayout = nullptr);

// The maker note: signature (8 bytes, padded with NULs), the little-endian
// offset of its directory (dirOffset, or 12 where the directory is placed),
// then the directory, little-endian, offsets counted from the note's first byte.
Bytes BuildMakerNote(const TiffDir& dir, std::string_view signature = "VELDRIAN",
                     int64_t dirOffset = -1);

struct IccOptions {
    // Description text of the 'desc' tag.
    std::string description = "Adobe RGB (1998)";
    // Text length written (default: text plus NUL).
    int64_t textLength = -1;
    // Offset written in the tag table row (default: where the tag is placed).
    int64_t descOffset = -1;
    // Tag count written at byte 128 (default: the real count).
    int64_t tagCount = -1;
    // A tag to place before 'desc' (signature 'cprt'), so 'desc' is the second row.
    bool leadingTag = false;
};

// A minimal ICC profile: 128-byte header, tag table, a textDescriptionType 'desc'.
Bytes BuildIccProfile(const IccOptions& options = {});

// JPEG APP1 segment: FF E1, length, "Exif\0\0", the structure.
Bytes BuildExifApp1(const Bytes& tiff);

void WriteFileBytes(const std::string& path, const Bytes& bytes);

} // namespace qvlt::test
