/*
 * Copies chosen Exif tags from a parsed TIFF structure into five tag sets and answers colour and
 * quality questions from those copies. A Load walks a table of passes; RunPass picks the set, its
 * template table and its directory, and LoadOneTag moves a single tag. The Exif passes run before
 * the maker note passes, because the note's bytes are taken from the Exif set when it has them and
 * from the Exif directory otherwise. Errors travel as thrown integers: a strict pass lets them out
 * to Load's caller, a tolerant one drops them tag by tag.
 */
#include "module/exif/ExifTagStore.h"

#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "module/exif/ByteStream.h"
#include "module/exif/KnownTags.h"
#include "module/exif/TiffStructure.h"
#include "module/readerstream/ReaderStatus.h"

// Only a view: an array it is pointed at must live as long as GetQualityClass may run.
std::span<const char* const> g_legacyQualityModels = kLegacyQualityModels;

namespace {

// The maker note: "VELDRIAN", a little-endian directory offset counted from
// the note's first byte, then the directory, always little-endian.
constexpr char kMakerSignature[8] = {'V', 'E', 'L', 'D', 'R', 'I', 'A', 'N'};
// Eight signature bytes and four offset bytes. Open uses bytes 8 to 11, so a shorter note is
// refused first.
constexpr size_t kMakerHeaderBytes = 12;

// Load lists of the full store.
constexpr WORD kPrimaryStrict[] = {0x0106, 0x010E, 0x010F, 0x0110, 0x011A, 0x011B, 0x0128, 0x8298};
constexpr WORD kPrimaryTolerant[] = {0x0112, 0x0131, 0x0132, 0x013B, 0x013E,
                                     0x013F, 0x0211, 0x8773, 0xC4A5};
constexpr WORD kExifStrict[] = {0x829A, 0x829D, 0x8827, 0x9003, 0x9102, 0x9201, 0x9202,
                                0x9207, 0x9208, 0x9209, 0x920A, 0x9286, 0x9204, 0x9000};
// 0x927C is the maker note itself, so the full store can have its bytes in the Exif set before the
// maker passes ask for them.
constexpr WORD kExifTolerant1[] = {0x8822, 0x8824, 0x8828, 0x9004, 0x9203, 0x9205, 0x9206, 0x927C,
                                   0x9290, 0x9291, 0x9292, 0xA004, 0xA20B, 0xA20C, 0xA20E, 0xA20F,
                                   0xA210, 0xA214, 0xA215, 0xA217, 0xA300, 0xA301, 0xA302};
constexpr WORD kExifTolerant2[] = {0xA300, 0xA401, 0xA402, 0xA404, 0xA406, 0xA408,
                                   0xA409, 0xA40A, 0x9214, 0xA403, 0xA405, 0xA407,
                                   0xA40B, 0xA40C, 0xA420, 0xA001, 0xA500};
constexpr WORD kInteropStrict[] = {0x0001};
constexpr WORD kGpsStrict[] = {0x0000, 0x0001, 0x0002, 0x0003, 0x0004,
                               0x0006, 0x0007, 0x0008, 0x0012};
constexpr WORD kGpsTolerant[] = {0x0005, 0x0009, 0x000A, 0x000B, 0x000C, 0x000D, 0x000E, 0x000F,
                                 0x0010, 0x0011, 0x0013, 0x0014, 0x0015, 0x0016, 0x0017, 0x0018,
                                 0x0019, 0x001A, 0x001B, 0x001C, 0x001D, 0x001E};
constexpr WORD kMakerTolerant1[] = {0x1000, 0x1002, 0x1003, 0x1020, 0x1021, 0x1031, 0x1001, 0x1011,
                                    0x1004, 0x1006, 0x1030, 0x1220, 0x1221, 0x0000, 0x0010, 0x0020,
                                    0x1005, 0x1010, 0x1022, 0x1023, 0x1032, 0x1100, 0x1101, 0x1200,
                                    0x1210, 0x1300, 0x1301, 0x1302, 0x8000, 0x8001, 0x8002, 0x8003,
                                    0x8004, 0x8005, 0x8020, 0x8021, 0x1400};
constexpr WORD kMakerTolerant2[] = {
    0x8800, 0x8801, 0x1401, 0x1402, 0x1403, 0x1404, 0x1405, 0x1406, 0x1407, 0x8030,
    0x8031, 0x8032, 0x8040, 0x1303, 0x1408, 0x1409, 0x140A, 0x4000, 0x4001, 0x4002,
    0x4003, 0x4004, 0x4005, 0x4006, 0x4007, 0x4008, 0x4009, 0x400A, 0x400B, 0x4100,
    0x4101, 0x4102, 0x4103, 0x4104, 0x4105, 0x4106, 0x4107, 0x4180, 0x4181, 0x1007,
    0x1008, 0x1009, 0x100A, 0x100B, 0x1024, 0x1025, 0x1410, 0x1420, 0x1421};

// Load lists of the minimal store.
constexpr WORD kMinimalPrimary[] = {0x0106, 0x010F, 0x0110, 0x011A, 0x011B, 0x0128};
// 0x927C is not listed, so the minimal store's maker pass reads the note from the Exif directory
// unless the set already holds a copy.
constexpr WORD kMinimalExif[] = {0x829A, 0x9201, 0x829D, 0x9202, 0x9003, 0x9102, 0x9000};
constexpr WORD kMinimalMaker[] = {0x1000};

// SubjectArea is a point (2), a circle (3) or a rectangle (4): Exif 2.2 4.6.5.
constexpr TagTemplate kSubjectAreaRows[] = {
    {TAG_SUBJECT_AREA, TIFF_SHORT, 2, nullptr},
    {TAG_SUBJECT_AREA, TIFF_SHORT, 3, nullptr},
    {TAG_SUBJECT_AREA, TIFF_SHORT, 4, nullptr},
};

// The casts keep a first byte of 0x80 or more from being shifted into the sign of an int. Bytes 00
// 00 01 02 give 258.
DWORD ReadBigEndian32(const BYTE* p) {
    return (DWORD(p[0]) << 24) | (DWORD(p[1]) << 16) | (DWORD(p[2]) << 8) | p[3];
}

// The maker note's bytes: the Exif set's copy, else the Exif directory's.
bool GetMakerNoteBytes(const CTagSet& exifSet, CIfd* pExif, std::vector<BYTE>& bytes) {
    try {
        // A copy in the set decides alone: if it has another type or no bytes, the directory is
        // not asked.
        if (const TagEntry* pEntry = exifSet.Find(TAG_MAKER_NOTE)) {
            if (pEntry->type != TIFF_UNDEFINED || !pEntry->pValue) return false;
            bytes.assign(pEntry->pValue, pEntry->pValue + pEntry->count);
            return true;
        }
        if (!pExif) return false;
        const IfdEntry* pEntry = pExif->Find(TAG_MAKER_NOTE);
        // The extent check comes before the resize, so a huge count in a short file is turned down
        // before memory is requested for it.
        if (!pEntry || pEntry->type != TIFF_UNDEFINED || pEntry->count == 0 ||
            pExif->CheckValueExtent(TAG_MAKER_NOTE) != TIFF_OK)
            return false;
        bytes.resize(pEntry->count);
        return pExif->ReadValue(TAG_MAKER_NOTE, bytes.data(), bytes.size()) == TIFF_OK;
    } catch (const std::bad_alloc&) {
        throw READER_E_SYSTEM;
    }
}

// The maker note as a little-endian TIFF structure in memory: its signature
// becomes a TIFF header whose first-directory offset is the note's own.
struct MakerNote {
    // dir works through io and io through stream, so this order destroys each user before the
    // thing it uses.
    CMemoryStream stream;
    CTiffIo io{&stream};
    CIfd dir{&io};

    // False when the bytes are not the maker's note; throws 0 when they are
    // but cannot be read.
    bool Open(const std::vector<BYTE>& bytes) {
        if (bytes.size() < kMakerHeaderBytes ||
            std::memcmp(bytes.data(), kMakerSignature, sizeof kMakerSignature) != 0)
            return false;
        if (bytes.size() > 0xFFFFFFFFu ||
            stream.Assign(DWORD(bytes.size()), bytes.data()) != TIFF_OK)
            throw READER_NOTHING;
        BYTE* p = stream.GetData();
        const BYTE header[8] = {'I', 'I', TIFF_MAGIC, 0, bytes[8], bytes[9], bytes[10], bytes[11]};
        // The eight header bytes replace the eight signature bytes in place, so nothing moves and
        // offsets counted from the note's first byte stay right. Offset bytes 0C 00 00 00 put the
        // directory at 12, just behind the note's own header. The "II" mark makes the note
        // little-endian whatever the order of the outer file.
        std::memcpy(p, header, sizeof header);
        if (io.ReadHeader() != TIFF_OK || dir.Load(io.GetFirstIfdOffset()) != TIFF_OK)
            throw READER_NOTHING;
        return true;
    }
};

} // namespace

void CExifTagStore::ClearAll() {
    m_tagsPrimary.Clear();
    m_tagsExif.Clear();
    m_tagsInterop.Clear();
    m_tagsGps.Clear();
    m_tagsMakerNote.Clear();
}

// Adds to the sets without clearing them, so a store that is used again needs ClearAll first. The
// last row's empty list is the end mark; a list emptied in the middle would cut off the passes
// after it.
void CExifTagStore::Load(CTiffStructure& tiff) {
    static constexpr LoadPass kPasses[] = {
        {TagSetId::Primary, true, kPrimaryStrict},
        {TagSetId::Primary, false, kPrimaryTolerant},
        {TagSetId::Exif, true, kExifStrict},
        {TagSetId::Exif, false, kExifTolerant1},
        {TagSetId::Exif, false, kExifTolerant2},
        {TagSetId::Interop, true, kInteropStrict},
        {TagSetId::Gps, true, kGpsStrict},
        {TagSetId::Gps, false, kGpsTolerant},
        {TagSetId::MakerNote, false, kMakerTolerant1},
        {TagSetId::MakerNote, false, kMakerTolerant2},
        {TagSetId::Primary, false, {}},
    };
    RunPasses(tiff, kPasses);
}

// Interoperability tags and the ICC profile are not loaded, so on a cleared store IsInteropR03 and
// IsIccAdobeRgb answer false after this.
void CMinimalExifTagStore::Load(CTiffStructure& tiff) {
    static constexpr LoadPass kPasses[] = {
        {TagSetId::Primary, true, kMinimalPrimary},
        {TagSetId::Exif, true, kMinimalExif},
        {TagSetId::MakerNote, true, kMinimalMaker},
        {TagSetId::Primary, false, {}},
    };
    RunPasses(tiff, kPasses);
}

void CExifTagStore::RunPasses(CTiffStructure& tiff, const LoadPass* pPasses) {
    for (const LoadPass* pPass = pPasses; !pPass->tags.empty(); ++pPass)
        RunPass(tiff, *pPass);
}

// A missing directory is no error, even in a strict pass. The strict flag governs only what
// loading the tags throws: a maker note that has the signature but cannot be opened throws 0 from
// a tolerant pass too.
void CExifTagStore::RunPass(CTiffStructure& tiff, const LoadPass& pass) {
    CTagSet* pSet = nullptr;
    const TagTemplate* pTable = nullptr;
    CIfd* pDir = nullptr;
    // Declared outside the switch because pDir points into it and must stay valid through the tag
    // loop.
    std::unique_ptr<MakerNote> pNote;
    switch (pass.set) {
    case TagSetId::Primary:
        pSet = &m_tagsPrimary;
        pTable = kPrimaryTagTable;
        pDir = tiff.GetIfd(TIFF_IFD_PRIMARY);
        break;
    case TagSetId::Exif:
        pSet = &m_tagsExif;
        pTable = kExifTagTable;
        pDir = tiff.GetIfd(TIFF_IFD_EXIF);
        break;
    case TagSetId::Interop:
        pSet = &m_tagsInterop;
        pTable = kInteropTagTable;
        pDir = tiff.GetIfd(TIFF_IFD_INTEROP);
        break;
    case TagSetId::Gps:
        pSet = &m_tagsGps;
        pTable = kGpsTagTable;
        pDir = tiff.GetIfd(TIFF_IFD_GPS);
        break;
    case TagSetId::MakerNote: {
        pSet = &m_tagsMakerNote;
        pTable = kMakerNoteTagTable;
        std::vector<BYTE> bytes;
        try {
            // No note, or a note without the signature, ends the pass quietly. The note is copied
            // and opened afresh for each maker pass.
            if (!GetMakerNoteBytes(m_tagsExif, tiff.GetIfd(TIFF_IFD_EXIF), bytes)) return;
            pNote.reset(new (std::nothrow) MakerNote);
            if (!pNote) throw READER_NOTHING;
            if (!pNote->Open(bytes)) return;
        } catch (int) {
            // Exhausted memory while copying reaches the caller as a bad note.
            throw READER_NOTHING;
        }
        pDir = &pNote->dir;
        break;
    }
    }
    if (!pDir) return;
    for (WORD tag : pass.tags) {
        // An integer thrown here leaves Load at once: sets filled by earlier passes keep their
        // tags, and later passes do not run.
        if (pass.strict) {
            LoadOneTag(*pSet, pass.set, pTable, pDir, tag);
            continue;
        }
        try {
            LoadOneTag(*pSet, pass.set, pTable, pDir, tag);
        } catch (int) {
            // A tolerant list skips a tag it cannot have.
        }
    }
}

// Copies one tag by its template row. Two tags are handled apart because one row cannot describe
// all the forms accepted for them. A tag without a row in pTable is passed over, in a strict pass
// as well.
void CExifTagStore::LoadOneTag(CTagSet& set, TagSetId id, const TagTemplate* pTable, CIfd* pDir,
                               WORD tag) {
    if (id == TagSetId::Exif && tag == TAG_SHUTTER_SPEED) {
        // APEX Tv is signed; some cameras write it as RATIONAL. Keep it as SRATIONAL.
        if (set.Find(tag)) return;
        const IfdEntry* pEntry = pDir->Find(tag);
        if (!pEntry) return;
        if (pEntry->count != 1 || (pEntry->type != TIFF_RATIONAL && pEntry->type != TIFF_SRATIONAL))
            throw READER_E_DAMAGED;
        // Both types are two 32-bit numbers, so only the type label changes: RATIONAL 6/1 is kept
        // as SRATIONAL 6/1.
        DWORD value[2];
        TiffStatus status = pDir->ReadValue(tag, value, sizeof value);
        if (status != TIFF_OK) ThrowTagStatus(status);
        set.Set(tag, TIFF_SRATIONAL, 1, value);
        return;
    }
    if (tag == TAG_SUBJECT_AREA) {
        // A count of 3 fails the first row and matches the second. Integers thrown by the rows
        // stop here, so a SubjectArea of an unlisted count is simply left out.
        for (const TagTemplate& row : kSubjectAreaRows) {
            try {
                set.LoadTag(row, pDir);
            } catch (int) {
                // Another count: the next row may match.
            }
        }
        return;
    }
    if (const TagTemplate* pRow = TagTemplate::Lookup(pTable, tag)) set.LoadTag(*pRow, pDir);
}

// Three sources are tried in order and the first one present decides: the photometric tag, the
// maker's quality text, then the compressed bits per pixel. A photometric value other than 2 or 6
// gives -1 at once, with no look at the other two.
int CExifTagStore::GetQualityClass() const {
    if (m_tagsPrimary.Find(TAG_PHOTOMETRIC)) {
        int photometric = m_tagsPrimary.GetShort(TAG_PHOTOMETRIC);
        return photometric == 2 ? 4 : photometric == 6 ? 3 : -1;
    }
    if (const TagEntry* pQuality = m_tagsMakerNote.Find(TAG_MAKER_QUALITY)) {
        // Compared with the terminating NUL, so "FINE" alone does not match.
        static const char* const kNames[] = {"BASIC  ", "NORMAL ", "FINE   "};
        // The index is returned as the class, so the order of kNames matters.
        for (int i = 0; i < 3; ++i)
            if (pQuality->count >= 8 && pQuality->pValue &&
                std::memcmp(pQuality->pValue, kNames[i], 8) == 0)
                return i;
        return -1;
    }
    const TagEntry* pBits = m_tagsExif.Find(TAG_COMPRESSED_BPP);
    if (!pBits || pBits->type != TIFF_RATIONAL || pBits->count < 1 || !pBits->pValue) return -1;
    DWORD ratio[2];
    std::memcpy(ratio, pBits->pValue, sizeof ratio);
    // Widened so that 5 * n and 7 * d cannot overflow, even with both numbers at 0xFFFFFFFF.
    ULONGLONG n = ratio[0];
    ULONGLONG d = ratio[1];
    if (d == 0) return -1;
    bool legacy = false;
    if (const TagEntry* pModel = m_tagsPrimary.Find(TAG_MODEL); pModel && pModel->pValue) {
        // The value may lack a NUL, so its count bounds the scan.
        size_t length = strnlen(reinterpret_cast<const char*>(pModel->pValue), pModel->count);
        for (const char* pszName : g_legacyQualityModels)
            if (std::strlen(pszName) == length && std::memcmp(pszName, pModel->pValue, length) == 0)
                legacy = true;
    }
    if (legacy) {
        // Multiplied crosswise to stay exact: 7/5 gives 35 on both sides and 14/10 gives 70.
        if (5 * n == 7 * d) // 1.4 bits per pixel
            return 1;
        // 2/1 is class 2 here, while the thresholds below would make it class 1.
        if (n % d == 0 && (n / d == 2 || n / d == 3)) return 2;
        return -1;
    }
    // 3/2 gives 1.5 and class 0, 2/1 gives class 1, 4/1 gives class 2.
    double bits = double(n) / double(d);
    return bits < 1.7 ? 0 : bits < 2.83 ? 1 : 2;
}

bool CExifTagStore::IsInteropR03() const {
    const TagEntry* pEntry = m_tagsInterop.Find(TAG_INTEROP_INDEX);
    // The fourth byte compared is the NUL, so a longer text that begins with R03 does not match.
    return pEntry && pEntry->count >= 4 && pEntry->pValue &&
           std::memcmp(pEntry->pValue, "R03", 4) == 0;
}

bool CExifTagStore::IsIccAdobeRgb() const {
    const TagEntry* pEntry = m_tagsPrimary.Find(TAG_ICC_PROFILE);
    return pEntry && pEntry->pValue && IsAdobeRgbProfile(pEntry->pValue, pEntry->count);
}

bool IsAdobeRgbProfile(const BYTE* p, size_t size) {
    // ICC.1: the tag count at byte 128, then 12-byte rows of signature,
    // offset and size, all big-endian.
    static constexpr char kText[] = "Adobe RGB (1998)";
    if (size < 132) return false;
    DWORD tags = ReadBigEndian32(p + 128);
    if (tags == 0 || tags >= 0x80000000u) return false;
    // The loop ends at the last row that fits, whatever the count claims: in 150 bytes only row 0,
    // at bytes 132 to 143, is looked at.
    for (ULONGLONG i = 0; i < tags; ++i) {
        ULONGLONG row = 132 + 12 * i;
        if (row + 12 > size) break;
        if (std::memcmp(p + row, "desc", 4) != 0) continue;
        // Sums are made in 64 bits, so an offset of 0xFFFFFFFF lands beyond size instead of
        // wrapping to a small number. A row that fails a test is skipped, and a later one may
        // still match.
        ULONGLONG offset = ReadBigEndian32(p + row + 4);
        // textDescriptionType: 'desc', 4 reserved bytes, ASCII length, text.
        if (offset + 12 > size || std::memcmp(p + offset, "desc\0\0\0\0", 8) != 0) continue;
        ULONGLONG length = ReadBigEndian32(p + offset + 8);
        if (offset + 12 + length > size) continue;
        const char* pText = reinterpret_cast<const char*>(p + offset + 12);
        // The stated length may include the NUL, so the scan stops there: a length of 17 can give
        // 16 characters, the size of kText without its own NUL.
        size_t textLength = strnlen(pText, static_cast<size_t>(length));
        if (textLength == sizeof kText - 1 && std::memcmp(pText, kText, textLength) == 0)
            return true;
    }
    return false;
}
