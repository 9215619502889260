/*
 * Finds the maker's directory block in an AVI file by walking its RIFF lists, then reads tags or a
 * JPEG thumbnail out of it. LocateExif does the search once and keeps offset and size in the
 * reader; ReadTags and LoadThumbnail both go through it first. A size of 0 is the shared sign for
 * no usable block, set by a failed search and by either of them when the block proves bad. While a
 * block is being loaded, the codes 1 and -1 are passed on to the caller instead.
 */
#include "module/readers/media/AviReader.h"

#include <cstring>
#include <memory>

#include "module/exif/ExifTagStore.h"
#include "module/exif/KnownTags.h"
#include "module/readers/MediumReaderFactories.h"
#include "module/readers/media/MakerBlock.h"
#include "module/readers/media/RiffWalker.h"
#include "module/readerstream/ReaderStatus.h"
#include "module/runtime/DibBuffer.h"

namespace {

// AVISTREAMHEADER: fccType at 0, dwScale at 20, dwRate at 24.
constexpr DWORD kStreamHeaderBytes = 36;
// AVIMAINHEADER: dwStreams at 24.
constexpr DWORD kMainHeaderBytes = 40;
constexpr DWORD kStreamFormatBytes = 16;
constexpr DWORD kBlockHeadBytes = 8;
constexpr char kStreamName[] = "VELDRIAN AVI STREAM 0100"; // with its NUL: 25 bytes
constexpr DWORD kStreamNameBytes = sizeof(kStreamName);
static_assert(kStreamNameBytes == 25);

// The thumbnail pointer tags must each be one LONG to count.
bool ReadOneLong(const CIfd& dir, WORD tag, DWORD& value) {
    const IfdEntry* pEntry = dir.Find(tag);
    if (!pEntry || pEntry->type != TIFF_LONG || pEntry->count != 1) return false;
    value = pEntry->value.dword;
    return true;
}

// The block of a "vids" stream list: "strd" with "AVIF", then the maker's "strn".
void ReadVideoBlock(CRiffWalker& walker, int& nOffset, int& nSize) {
    DWORD nData = 0;
    if (!walker.FindChunk("strd", &nData)) return;
    if (nData < kBlockHeadBytes) {
        walker.Leave();
        return;
    }
    BYTE head[kBlockHeadBytes];
    walker.Read(kBlockHeadBytes, head);
    // The block starts behind the 8-byte head: chunk data of 1008 bytes at file offset 4000 gives
    // offset 4008 and size 1000.
    const ULONGLONG blockOffset = walker.GetPosition();
    const DWORD blockSize = nData - kBlockHeadBytes;
    walker.Leave();
    if (std::memcmp(head, "AVIF", 4) != 0) return;
    // Both values end up in ints, so a block beyond that range counts as absent.
    if (blockOffset > 0x7fffffff || blockSize > 0x7fffffff) return;

    DWORD nName = 0;
    if (!walker.FindChunk("strn", &nName)) return;
    bool bMatch = false;
    // A longer name is accepted too, since only its first 25 bytes, the NUL included, are
    // compared.
    if (nName >= kStreamNameBytes) {
        BYTE name[kStreamNameBytes];
        walker.Read(kStreamNameBytes, name);
        bMatch = std::memcmp(name, kStreamName, kStreamNameBytes) == 0;
    }
    walker.Leave();
    if (!bMatch) return;
    nOffset = static_cast<int>(blockOffset);
    nSize = static_cast<int>(blockSize);
}

} // namespace

void CAviReader::FindExifBlock(CReaderStream& file, int& nOffset, int& nSize) {
    nOffset = 0;
    nSize = 0;
    CRiffWalker walker(file);
    walker.EnterRiff("AVI ");
    if (!walker.FindList("hdrl")) throw READER_E_NOT_KIND;
    if (!walker.FindChunk("avih")) throw READER_E_NOT_KIND;
    BYTE mainHeader[kMainHeaderBytes];
    walker.Read(kMainHeaderBytes, mainHeader);
    walker.Leave();
    const DWORD nStreams = RiffDword(mainHeader + 24);

    // The count comes from the file; a stream list that cannot be found ends the loop with a
    // throw, however large the count is.
    for (DWORD i = 0; i < nStreams; ++i) {
        if (!walker.FindList("strl")) throw READER_E_NOT_KIND;
        if (!walker.FindChunk("strh")) throw READER_E_NOT_KIND;
        BYTE header[kStreamHeaderBytes];
        walker.Read(kStreamHeaderBytes, header);
        walker.Leave();
        if (std::memcmp(header, "vids", 4) == 0) {
            // A zero scale or rate makes the timing meaningless.
            if (RiffDword(header + 20) == 0 || RiffDword(header + 24) == 0) throw READER_E_DAMAGED;
            ReadVideoBlock(walker, nOffset, nSize);
        } else if (std::memcmp(header, "auds", 4) == 0) {
            DWORD nFormat = 0;
            if (walker.FindChunk("strf", &nFormat)) {
                BYTE format[kStreamFormatBytes];
                if (nFormat >= kStreamFormatBytes) walker.Read(kStreamFormatBytes, format);
                walker.Leave();
            }
        }
        walker.Leave();
    }
    // A block of zero length, from a chunk holding just the 8-byte head, also counts as none.
    if (nSize == 0) throw READER_E_NOT_KIND;
}

bool CAviReader::LocateExif(const std::string& path) {
    OpenStream(path);
    m_strPath = path;
    // Due only in the initial state, size 1 and offset 0. Both fields are zeroed before the file
    // is opened, so a failed search is not repeated by this reader.
    if (SearchDue()) {
        m_nExifOffset = 0;
        m_nExifSize = 0;
        try {
            std::unique_ptr<CReaderFileStream> pFile(OpenReaderFile(path));
            // The members are passed directly: if a later stream's structure throws after a match,
            // the block already found is kept.
            FindExifBlock(*pFile, m_nExifOffset, m_nExifSize);
        } catch (int) {
            // A broken or foreign structure only means there is no block.
        }
    }
    return m_nExifSize != 0;
}

int CAviReader::ReadTags(std::string path, CExifTagStore& tags) {
    tags.ClearAll();
    try {
        if (LocateExif(path) && !LoadMakerTags(path, static_cast<DWORD>(m_nExifOffset),
                                               static_cast<DWORD>(m_nExifSize), tags))
            m_nExifSize = 0;
    } catch (int code) {
        if (code == 1 || code == -1) throw;
        m_nExifSize = 0; // the tags are still empty
    }
    return m_nExifSize != 0 ? 1 : 0;
}

void CAviReader::LoadThumbnail(std::string path, CDibBuffer& picture) {
    try {
        if (LocateExif(path)) {
            CBareTiffStructure tiff;
            CExifTagStore tags;
            LoadMakerBlock(path, static_cast<DWORD>(m_nExifOffset), static_cast<DWORD>(m_nExifSize),
                           tiff, tags);
            DWORD nJpegOffset = 0;
            DWORD nJpegLength = 0;
            const CIfd* pPrimary = tiff.GetIfd(TIFF_IFD_PRIMARY);
            if (pPrimary && ReadOneLong(*pPrimary, TAG_JPEG_OFFSET, nJpegOffset) &&
                ReadOneLong(*pPrimary, TAG_JPEG_LENGTH, nJpegLength)) {
                // Added in 64 bits, because 0xFFFFFFF0 plus 0x20 would wrap to 0x10 in a DWORD and
                // pass the test. The offset counts from the start of the block, not of the file.
                if (ULONGLONG(nJpegOffset) + nJpegLength > ULONGLONG(m_nExifSize))
                    throw READER_E_DAMAGED;
                DecodeJpegToDib(tiff.GetBlock() + nJpegOffset, nJpegLength, picture);
            }
        }
    } catch (int code) {
        if (code == 1 || code == -1) throw;
        // The block is given up for this reader, so later tag and thumbnail calls skip it.
        m_nExifSize = 0;
    }
    if (!picture.m_pPixels) throw READER_NOTHING;
}

CMediumReader* CreateAviReader() {
    return NewMediumReader<CAviReader>();
}
