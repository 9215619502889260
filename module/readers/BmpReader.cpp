#include "module/readers/BmpReader.h"

#include "module/readers/MediumReaderFactories.h"
#include "module/readerstream/ReaderFileStream.h"
#include "module/runtime/DibBuffer.h"

#include <cstring>
#include <vector>

CMediumReader* CreateBmpReader() {
    return NewMediumReader<CBmpReader>();
}

namespace {

inline DWORD Le32(const BYTE* p) {
    return p[0] | p[1] << 8 | p[2] << 16 | DWORD{p[3]} << 24;
}
inline WORD Le16(const BYTE* p) {
    return static_cast<WORD>(p[0] | p[1] << 8);
}

} // namespace

void CBmpReader::Open(const std::string& path) {
    if (m_spFile) return;
    std::shared_ptr<CReaderFileStream> spFile(OpenReaderFile(path));
    BYTE ab[40];
    // BITMAPFILEHEADER: "BM", size, two reserved words, offset of the pixels.
    if (spFile->Read(14, ab) != 14 || ab[0] != 'B' || ab[1] != 'M') throw READER_NOTHING;
    m_dwPixelOffset = Le32(ab + 10);
    if (spFile->Read(4, ab) != 4) throw READER_NOTHING;
    m_dwHeaderSize = Le32(ab);
    if (m_dwHeaderSize == 12) {
        // BITMAPCOREHEADER: 16-bit width and height, planes, bit count.
        if (spFile->Read(8, ab) != 8) throw READER_NOTHING;
        m_nWidth = Le16(ab);
        m_nHeight = Le16(ab + 2);
        m_wPlanes = Le16(ab + 4);
        m_wBitCount = Le16(ab + 6);
    } else if (m_dwHeaderSize == 40) {
        if (spFile->Read(36, ab) != 36) throw READER_NOTHING;
        m_nWidth = static_cast<LONG>(Le32(ab));
        m_nHeight = static_cast<LONG>(Le32(ab + 4));
        m_wPlanes = Le16(ab + 8);
        m_wBitCount = Le16(ab + 10);
        m_dwCompression = Le32(ab + 12);
        std::memcpy(m_abRest, ab + 16, sizeof(m_abRest));
    } else {
        throw READER_NOTHING; // later header versions (108, 124 bytes) included
    }
    if (m_nWidth <= 0 || m_nHeight == 0) throw READER_NOTHING;
    m_spFile = std::move(spFile);
}

int CBmpReader::ReadInfo(std::string path, MediumInfo& info, CExifTagStore* /*pTags*/) {
    Open(path);
    info.nWidth = m_nWidth;
    // A negative height marks a top-down bitmap; INT_MIN has no positive twin.
    info.nHeight = m_nHeight < 0 ? (m_nHeight == INT32_MIN ? INT32_MAX : -m_nHeight) : m_nHeight;
    info.nBitsPerPixel = m_wBitCount;
    return 1;
}

// The picture library's part: uncompressed 24-bit bitmaps are copied into the
// caller's picture; anything else leaves it as it is.
void CBmpReader::LoadPicture(std::string path, CDibBuffer& picture) {
    Open(path);
    if (m_dwHeaderSize != 40 || m_wBitCount != 24 || m_dwCompression != 0) return;
    if (m_nHeight == INT32_MIN) return;
    const LONG nRows = m_nHeight < 0 ? -m_nHeight : m_nHeight;
    const ULONGLONG nStride = (ULONGLONG{static_cast<DWORD>(m_nWidth)} * 3 + 3) / 4 * 4;
    IReaderSeekable* pSeek = m_spFile->GetSeekable();
    const ULONGLONG nSize = pSeek->SeekToEnd();
    if (nRows <= 0 || ULONGLONG{m_dwPixelOffset} + nStride * nRows > nSize) return;
    std::vector<BYTE> row(static_cast<size_t>(nStride));
    CDibBuffer loaded;
    if (!loaded.Create(m_nWidth, nRows, 24)) return;
    pSeek->SeekFromStart(m_dwPixelOffset);
    for (LONG i = 0; i < nRows; ++i) {
        if (m_spFile->Read(static_cast<DWORD>(nStride), row.data()) != nStride) return;
        // Bottom-up files store the last row first.
        const LONG y = m_nHeight > 0 ? nRows - 1 - i : i;
        std::memcpy(loaded.m_pPixels + static_cast<size_t>(y) * loaded.m_nStride, row.data(),
                    static_cast<size_t>(m_nWidth) * 3);
    }
    if (picture.CopyFrom(loaded.m_pInfo, loaded.m_pPixels)) return;
}
