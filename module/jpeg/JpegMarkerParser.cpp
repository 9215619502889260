/*
 * Checks that a stream is a baseline JPEG, reads its header segments into tables and frame fields,
 * and decodes or checks the one scan that holds the picture. ParseHeader has to succeed first: it
 * stores the frame, the tables and the position of the scan header. StartScan then turns these
 * into a CJpegScanDecoder, and DecodeBand drives that decoder one MCU row at a time into a YCbCr
 * buffer. Whole-picture calls drop the decoder when they finish, while DecodeRows keeps it between
 * calls so that bands follow each other. The parser and the scan decoder share one stream, so its
 * position matters between steps.
 */
#include "module/jpeg/JpegMarkerParser.h"

#include "module/exif/ByteStream.h"
#include "module/jpeg/JpegScanDecoder.h"
#include "module/jpeg/JpegStatus.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>

namespace {

constexpr WORD kSof0 = 0xffc0;
constexpr WORD kDht = 0xffc4;
constexpr WORD kSoi = 0xffd8;
constexpr WORD kEoi = 0xffd9;
constexpr WORD kSos = 0xffda;
constexpr WORD kDqt = 0xffdb;
constexpr WORD kDri = 0xffdd;

inline WORD BigEndian16(const BYTE* p) {
    return static_cast<WORD>((p[0] << 8) | p[1]);
}

// The lookups last built on this thread with the tables they came from:
// the pictures of one camera, and most thumbnails, carry the same tables, and
// sharing a lookup costs nothing beside building its fast tables again.
struct BuiltLookups {
    // Four slots hold a full set for one picture: a DC and an AC table for each of two table ids.
    static constexpr int kCount = 4;
    std::vector<BYTE> aTable[kCount];
    bool abAc[kCount] = {};
    std::shared_ptr<const CHuffmanLookup> aspLookup[kCount];
    // The slot to replace next, in turn: the fifth different table goes into slot 0 again.
    int nNext = 0;
};

// Finds or builds the lookup for a table. The flag is part of the key, since the same bytes give a
// separate lookup for each value of it. The cache is per thread and so needs no lock, and the
// shared pointer keeps a lookup alive for its scan after its slot is replaced. The caller passes
// an empty spLookup, because the handler at the end tells success from failure by it.
int BuildLookup(std::shared_ptr<const CHuffmanLookup>& spLookup, const std::vector<BYTE>& table,
                bool bAc) {
    thread_local std::unique_ptr<BuiltLookups> spBuilt;
    try {
        if (!spBuilt) spBuilt = std::make_unique<BuiltLookups>();
        for (int i = 0; i < BuiltLookups::kCount; ++i) {
            if (spBuilt->aspLookup[i] && spBuilt->abAc[i] == bAc && spBuilt->aTable[i] == table) {
                spLookup = spBuilt->aspLookup[i];
                return TIFF_OK;
            }
        }
        auto spNew = std::make_shared<CHuffmanLookup>();
        const int status = spNew->Build(table.data(), table.size(), bAc);
        if (status != TIFF_OK) return status;
        // Handed to the caller before the cache is touched, so running out of memory while storing
        // the entry does not lose a lookup that is already built.
        spLookup = spNew;
        const int i = spBuilt->nNext;
        spBuilt->nNext = (i + 1) % BuiltLookups::kCount;
        // Emptied before the key changes: if copying the table throws, the slot is skipped by the
        // search instead of pairing an old lookup with a new key.
        spBuilt->aspLookup[i].reset();
        spBuilt->aTable[i] = table;
        spBuilt->abAc[i] = bAc;
        spBuilt->aspLookup[i] = std::move(spNew);
        return TIFF_OK;
    } catch (const std::bad_alloc&) {
        return spLookup ? TIFF_OK : TIFF_E_MEMORY;
    }
}

} // namespace

CJpegMarkerParser::CJpegMarkerParser(CByteStream* pStream) : m_pStream(pStream) {}

CJpegMarkerParser::~CJpegMarkerParser() = default;

void CJpegMarkerParser::Clear() {
    // The scan goes first, as its blocks hold raw pointers into the quantisation tables freed
    // next.
    m_spScan.reset();
    for (auto& pQuant : m_apQuant)
        pQuant.reset();
    for (auto& table : m_aHuffman)
        table.clear();
    m_nComponents = 0;
    m_wWidth = m_wHeight = 0;
    m_bMaxHorz = m_bMaxVert = 0;
    m_nScanPos = 0;
    m_wRestartInterval = 0;
}

// Walks the segment chain by length alone and succeeds when an SOF0 comes before the SOS. It
// stores nothing in the parser, so a stream of another kind is refused before any table is read.
// On success the stream stands at offset 2, just past SOI, where ParseHeader starts reading.
int CJpegMarkerParser::Prescan() {
    const LONGLONG nSize = m_pStream->GetSize();
    BYTE ab[4];
    if (nSize < 2 || m_pStream->Seek(0) != TIFF_OK || m_pStream->Read(2, ab) != TIFF_OK ||
        ab[0] != 0xff || ab[1] != 0xd8)
        return JPEG_E_NOT_JPEG;
    bool bBaseline = false;
    LONGLONG nPos = 2;
    int status = JPEG_E_NOT_JPEG;
    while (nPos + 4 <= nSize) {
        if (m_pStream->Seek(static_cast<DWORD>(nPos)) != TIFF_OK ||
            m_pStream->Read(4, ab) != TIFF_OK || ab[0] != 0xff)
            break;
        if (ab[1] == 0xff) {
            // A fill byte before a marker.
            ++nPos;
            if (nSize - nPos < 3) {
                if (bBaseline) status = TIFF_OK;
                break;
            }
            continue;
        }
        if (ab[1] == 0xda) {
            if (bBaseline) status = TIFF_OK;
            break;
        }
        if (ab[1] == 0xc0) bBaseline = true;
        // The length counts its own two bytes but not the marker. A segment at offset 2 with
        // length 67 puts the next marker at 2 + 67 + 2 = 71.
        nPos += BigEndian16(ab + 2) + 2;
        if (nPos > nSize) break;
    }
    if (m_pStream->Seek(2) != TIFF_OK) return JPEG_E_NOT_JPEG;
    return status;
}

// Reads segments until the scan header is reached. Each handler leaves the stream at the next
// marker, which is what lets the loop continue. Any failure clears everything, so m_nComponents is
// 0 and the decoding methods return TIFF_E_STATE.
int CJpegMarkerParser::ParseHeader() {
    Clear();
    int status = Prescan();
    while (status == TIFF_OK) {
        WORD wMarker = 0;
        status = ReadMarkerCode(&wMarker);
        if (status != TIFF_OK) break;
        if (wMarker == 0xffff) {
            // Fill byte: the second 0xff may start the marker.
            const LONGLONG nPos = m_pStream->Tell();
            if (nPos < 1 || m_pStream->Seek(static_cast<DWORD>(nPos - 1)) != TIFF_OK)
                status = JPEG_E_NOT_JPEG;
            continue;
        }
        status = HandleMarker(wMarker);
        if (status == TIFF_OK && wMarker == kSos) {
            // Quantisation tables may come after the frame header, so their presence can only be
            // judged once the SOS is met. Huffman tables are checked later, in StartScan, because
            // the scan header names them.
            status = CheckFrameTables();
            if (status == TIFF_OK) return TIFF_OK;
        }
    }
    Clear();
    return status;
}

int CJpegMarkerParser::CheckFrameTables() const {
    if (m_nComponents == 0) return JPEG_E_NOT_JPEG;
    for (int i = 0; i < m_nComponents; ++i)
        if (!m_apQuant[m_aComponents[i].bQuantTable]) return JPEG_E_SEGMENT;
    return TIFF_OK;
}

int CJpegMarkerParser::ReadMarkerCode(WORD* pwMarker) {
    BYTE ab[2];
    if (m_pStream->Read(2, ab) != TIFF_OK) return JPEG_E_NOT_JPEG;
    *pwMarker = BigEndian16(ab);
    return TIFF_OK;
}

// Reads a segment's length field; *pnEnd is the position just past the segment.
int CJpegMarkerParser::ReadSegmentLength(DWORD* pnEnd) {
    // Taken before the length is read, because the length counts its own two bytes: a field at 100
    // with value 67 ends the segment at 167. The stream is left just past the field, at the
    // segment's contents.
    const LONGLONG nPos = m_pStream->Tell();
    BYTE ab[2];
    if (nPos < 0 || m_pStream->Read(2, ab) != TIFF_OK) return JPEG_E_NOT_JPEG;
    const WORD wLength = BigEndian16(ab);
    if (wLength < 2) return JPEG_E_SEGMENT;
    const LONGLONG nEnd = nPos + wLength;
    if (nEnd > m_pStream->GetSize()) return JPEG_E_NOT_JPEG;
    *pnEnd = static_cast<DWORD>(nEnd);
    return TIFF_OK;
}

int CJpegMarkerParser::HandleMarker(WORD wMarker) {
    if ((wMarker >> 8) != 0xff) return JPEG_E_SEGMENT;
    switch (wMarker) {
    case kSof0:
        return ReadFrame();
    case kDht:
        return ReadHuffmanTables();
    case kDqt:
        return ReadQuantTables();
    case kDri:
        return ReadRestartInterval();
    case kSos: {
        // The position of the scan header's length field, just past the marker. StartScan and
        // GetBitsPerPixel seek back to it, so a picture can be decoded more than once.
        const LONGLONG nPos = m_pStream->Tell();
        if (nPos < 0) return JPEG_E_NOT_JPEG;
        m_nScanPos = static_cast<DWORD>(nPos);
        return TIFF_OK;
    }
    case kSoi:
    case kEoi:
        return JPEG_E_SEGMENT;
    default:
        return SkipSegment();
    }
}

int CJpegMarkerParser::SkipSegment() {
    DWORD nEnd = 0;
    const int status = ReadSegmentLength(&nEnd);
    if (status != TIFF_OK) return status;
    return m_pStream->Seek(nEnd) == TIFF_OK ? TIFF_OK : JPEG_E_NOT_JPEG;
}

// JPEG B.2.2 frame header.
int CJpegMarkerParser::ReadFrame() {
    // Zero means no frame. It is set first and replaced only after the whole segment has been
    // checked, so a bad frame header never leaves a half-filled frame behind.
    m_nComponents = 0;
    DWORD nEnd = 0;
    int status = ReadSegmentLength(&nEnd);
    if (status != TIFF_OK) return status;
    const LONGLONG nStart = m_pStream->Tell();
    BYTE ab[6];
    if (nStart + 6 > nEnd) return JPEG_E_SEGMENT;
    if (m_pStream->Read(6, ab) != TIFF_OK) return JPEG_E_NOT_JPEG;
    const WORD wHeight = BigEndian16(ab + 1);
    const WORD wWidth = BigEndian16(ab + 3);
    const int nComponents = ab[5];
    if (ab[0] != 8 || wHeight == 0 || wWidth == 0) return JPEG_E_SEGMENT;
    if (nComponents != 1 && nComponents != 3) return TIFF_E_UNSUPPORTED;
    // Each component takes three bytes: id, sampling factors and quantisation table number.
    if (nStart + 6 + 3 * nComponents > nEnd) return JPEG_E_SEGMENT;
    JpegComponent aComponents[3];
    BYTE bMaxHorz = 0, bMaxVert = 0;
    for (int i = 0; i < nComponents; ++i) {
        BYTE abComponent[3];
        if (m_pStream->Read(3, abComponent) != TIFF_OK) return JPEG_E_NOT_JPEG;
        const BYTE bHorz = abComponent[1] >> 4, bVert = abComponent[1] & 15;
        // The table number is limited to 3 here, which lets later code index m_apQuant with it
        // unchecked.
        if (bHorz < 1 || bHorz > 4 || bVert < 1 || bVert > 4 || abComponent[2] > 3)
            return JPEG_E_SEGMENT;
        aComponents[i] = {abComponent[0], bHorz, bVert, abComponent[2]};
        bMaxHorz = std::max(bMaxHorz, bHorz);
        bMaxVert = std::max(bMaxVert, bVert);
    }
    if (m_pStream->Seek(nEnd) != TIFF_OK) return JPEG_E_NOT_JPEG;
    std::copy(aComponents, aComponents + nComponents, m_aComponents);
    m_nComponents = nComponents;
    m_wHeight = wHeight;
    m_wWidth = wWidth;
    m_bMaxHorz = bMaxHorz;
    m_bMaxVert = bMaxVert;
    return TIFF_OK;
}

// JPEG B.2.4.2 define Huffman table segment.
int CJpegMarkerParser::ReadHuffmanTables() {
    DWORD nEnd = 0;
    int status = ReadSegmentLength(&nEnd);
    if (status != TIFF_OK) return status;
    for (;;) {
        const LONGLONG nPos = m_pStream->Tell();
        // The tables must fill the segment exactly; a segment with no tables is accepted.
        if (nPos == nEnd) return TIFF_OK;
        BYTE abHead[17];
        if (nPos + 17 > nEnd) return JPEG_E_SEGMENT;
        if (m_pStream->Read(17, abHead) != TIFF_OK) return JPEG_E_NOT_JPEG;
        // The high four bits give the class (0 for DC, 1 for AC) and the low four the table id;
        // baseline allows ids 0 and 1.
        const int nClass = abHead[0] >> 4, nId = abHead[0] & 15;
        if (nClass > 1 || nId > 1) return JPEG_E_SEGMENT;
        size_t nSymbols = 0;
        for (int i = 1; i <= 16; ++i)
            nSymbols += abHead[i];
        if (nPos + 17 + static_cast<LONGLONG>(nSymbols) > nEnd) return JPEG_E_SEGMENT;
        std::vector<BYTE> table;
        try {
            // Stored as the 16 code counts followed by the symbols. A defined table therefore has
            // at least 16 bytes, and an empty vector means not defined.
            table.resize(16 + nSymbols);
        } catch (const std::bad_alloc&) {
            return TIFF_E_MEMORY;
        }
        std::memcpy(table.data(), abHead + 1, 16);
        if (nSymbols != 0 &&
            m_pStream->Read(static_cast<DWORD>(nSymbols), table.data() + 16) != TIFF_OK)
            return JPEG_E_NOT_JPEG;
        // DC tables land at even and AC tables at odd indices: id 1 with class 1 gives 3.
        // StartScan relies on this order. A later table with the same id and class replaces the
        // earlier one.
        m_aHuffman[nId * 2 + nClass] = std::move(table);
    }
}

// JPEG B.2.4.1 define quantisation table segment; 8-bit tables only.
int CJpegMarkerParser::ReadQuantTables() {
    DWORD nEnd = 0;
    int status = ReadSegmentLength(&nEnd);
    if (status != TIFF_OK) return status;
    for (;;) {
        const LONGLONG nPos = m_pStream->Tell();
        if (nPos == nEnd) return TIFF_OK;
        BYTE ab[65];
        if (nPos + 65 > nEnd) return JPEG_E_SEGMENT;
        if (m_pStream->Read(65, ab) != TIFF_OK) return JPEG_E_NOT_JPEG;
        if ((ab[0] >> 4) != 0 || (ab[0] & 15) > 3) return JPEG_E_SEGMENT;
        auto& pTable = m_apQuant[ab[0] & 15];
        if (!pTable) {
            pTable.reset(new (std::nothrow) std::array<WORD, 64>);
            if (!pTable) return TIFF_E_MEMORY;
        }
        // The values are widened to WORD but stay in the order of the file. A table defined again
        // is overwritten in place.
        std::copy(ab + 1, ab + 65, pTable->begin());
    }
}

// JPEG B.2.4.4 restart interval definition.
int CJpegMarkerParser::ReadRestartInterval() {
    BYTE ab[4];
    if (m_pStream->Read(4, ab) != TIFF_OK) return JPEG_E_NOT_JPEG;
    // Two bytes for the length itself and two for the interval. An interval of 0 means no restart
    // markers.
    if (BigEndian16(ab) != 4) return JPEG_E_SEGMENT;
    m_wRestartInterval = BigEndian16(ab + 2);
    return TIFF_OK;
}

// Rows of samples in one MCU row. With a single component the MCU is one block whatever its
// sampling factors say, hence 8.
LONG CJpegMarkerParser::McuHeight() const {
    return m_nComponents == 1 ? 8 : 8 * m_bMaxVert;
}

// JPEG B.2.3 scan header, then the decoder of the scan.
int CJpegMarkerParser::StartScan(bool bCheckOnly) {
    m_spScan.reset();
    if (m_nComponents == 0) return TIFF_E_STATE;
    BYTE ab[2];
    if (m_pStream->Seek(m_nScanPos) != TIFF_OK || m_pStream->Read(2, ab) != TIFF_OK)
        return JPEG_E_NOT_JPEG;
    const WORD wLength = BigEndian16(ab);
    BYTE bCount = 0;
    if (m_pStream->Read(1, &bCount) != TIFF_OK) return JPEG_E_NOT_JPEG;
    // The scan must carry all components of the frame; a picture split into several scans is not
    // supported.
    if (bCount != m_nComponents) return TIFF_E_UNSUPPORTED;
    // Two bytes of length, one of count, two per component and three of spectral parameters: 12
    // for three components, 8 for one.
    if (wLength != 6 + 2 * bCount) return JPEG_E_SEGMENT;
    std::unique_ptr<CJpegScanDecoder> spScan(new (std::nothrow) CJpegScanDecoder);
    if (!spScan) return TIFF_E_MEMORY;
    spScan->m_nComponents = bCount;
    spScan->m_bSkipPixels = bCheckOnly;
    bool abUsed[4] = {};
    int anTables[3][2] = {}; // each component's DC and AC lookup
    for (int i = 0; i < bCount; ++i) {
        BYTE abComponent[2];
        if (m_pStream->Read(2, abComponent) != TIFF_OK) return JPEG_E_NOT_JPEG;
        int nFrame = 0;
        while (nFrame < m_nComponents && m_aComponents[nFrame].bId != abComponent[0])
            ++nFrame;
        if (nFrame == m_nComponents) return JPEG_E_SEGMENT;
        const int nDc = abComponent[1] >> 4, nAc = abComponent[1] & 15;
        if (nDc > 1 || nAc > 1 || m_aHuffman[nDc * 2].empty() || m_aHuffman[nAc * 2 + 1].empty())
            return JPEG_E_SEGMENT;
        const JpegComponent& component = m_aComponents[nFrame];
        if (!m_apQuant[component.bQuantTable]) return JPEG_E_SEGMENT;
        // Chroma is taken only once per MCU.
        if (i > 0 && (component.bHorz != 1 || component.bVert != 1)) return TIFF_E_UNSUPPORTED;
        if (i == 0 && bCount == 3) {
            spScan->m_nHorz = component.bHorz;
            spScan->m_nVert = component.bVert;
        }
        CJpegBlockDecoder& block = spScan->m_aBlocks[i];
        anTables[i][0] = nDc * 2;
        anTables[i][1] = nAc * 2 + 1;
        // Points into the parser's own table, which must therefore outlive the scan.
        block.pQuant = m_apQuant[component.bQuantTable]->data();
        abUsed[nDc * 2] = abUsed[nAc * 2 + 1] = true;
    }
    BYTE abSpectral[3];
    // Reading these three bytes brings the stream to the first byte of entropy-coded data, where
    // the reader starts.
    if (m_pStream->Read(3, abSpectral) != TIFF_OK) return JPEG_E_NOT_JPEG;
    // DecodeBand relies on this limit: it pads by at most one column and one row.
    if (bCount == 3 && (m_bMaxHorz > 2 || m_bMaxVert > 2)) return TIFF_E_UNSUPPORTED;

    // One MCU is one block in a scan of one component (JPEG A.2.2).
    const DWORD nMcuWidth = bCount == 1 ? 8 : 8u * m_bMaxHorz;
    const DWORD nMcuHeight = static_cast<DWORD>(McuHeight());
    spScan->m_nMcuColumns = (m_wWidth + nMcuWidth - 1) / nMcuWidth;
    spScan->m_nMcuRowsTotal = (m_wHeight + nMcuHeight - 1) / nMcuHeight;
    spScan->m_nPictureWidth = m_wWidth;
    spScan->m_wRestartInterval = m_wRestartInterval;
    // Every block takes at least two bits (a DC and an AC code), so data that
    // cannot hold the picture is refused before its planes are allocated.
    const uint64_t nBlocks = uint64_t{spScan->m_nMcuColumns} * spScan->m_nMcuRowsTotal *
                             (spScan->m_nHorz * spScan->m_nVert + bCount - 1);
    const LONGLONG nDataStart = static_cast<LONGLONG>(m_nScanPos) + wLength;
    const LONGLONG nData = m_pStream->GetSize() - nDataStart;
    // Two bits per block means at most four blocks per byte. A 640x480 picture with 16x16 MCUs has
    // 40 * 30 * 6 = 7200 blocks and needs at least 1800 bytes.
    if (nData < 0 || static_cast<uint64_t>(nData) * 4 < nBlocks) return JPEG_E_ENTROPY;
    for (int t = 0; t < 4; ++t) {
        if (!abUsed[t]) continue;
        // Only tables the scan uses are built. A check passes false for AC tables too, so its
        // lookups are cached apart from those for decoding.
        const int status =
            BuildLookup(spScan->m_aspLookups[t], m_aHuffman[t], (t & 1) != 0 && !bCheckOnly);
        if (status != TIFF_OK) return status;
    }
    for (int i = 0; i < bCount; ++i) {
        // The blocks hold plain pointers; ownership stays with m_aspLookups in the same decoder.
        spScan->m_aBlocks[i].pDc = spScan->m_aspLookups[anTables[i][0]].get();
        spScan->m_aBlocks[i].pAc = spScan->m_aspLookups[anTables[i][1]].get();
    }
    const int status = spScan->m_reader.Start(m_pStream);
    if (status != TIFF_OK) return status;
    m_spScan = std::move(spScan);
    return TIFF_OK;
}

// Decodes the next nRows rows of the scan into a new buffer; m_spScan must be set. Without a
// callback spBand is assigned only on success. With one it is assigned before decoding, so the
// callback can use it, and it holds a partial picture if decoding fails.
int CJpegMarkerParser::DecodeBand(LONG nRows, std::unique_ptr<CYCbCrBuffer>& spBand,
                                  const RowsDone* pRowsDone) {
    CJpegScanDecoder& scan = *m_spScan;
    // A grey picture gets chroma planes at half size in both directions, filled with the neutral
    // value 128 below, so callers receive the same kind of buffer as for colour.
    const WORD wHorz = m_nComponents == 1 ? 2 : m_bMaxHorz;
    const WORD wVert = m_nComponents == 1 ? 2 : m_bMaxVert;
    const LONG nWidth = m_wWidth;
    // Rounded up to a whole number of chroma samples: a width of 101 with wHorz 2 gives 102.
    const LONG nPaddedWidth = (nWidth + wHorz - 1) / wHorz * wHorz;
    const LONG nPaddedRows = (nRows + wVert - 1) / wVert * wVert;
    std::unique_ptr<CYCbCrBuffer> spPicture(new (std::nothrow) CYCbCrBuffer(wHorz, wVert));
    if (!spPicture) return TIFF_E_MEMORY;
    int status = spPicture->Allocate(nPaddedWidth, nPaddedRows);
    if (status != TIFF_OK) return status;
    CYCbCrBuffer& band = *spPicture;
    // Only the pointer's owner changes; the reference band stays valid.
    if (pRowsDone) spBand = std::move(spPicture);
    if (m_nComponents == 1 && !scan.m_bSkipPixels)
        std::memset(band.m_pCb, 128,
                    2 * static_cast<size_t>(band.m_nChromaWidth) * band.ChromaHeight());
    const LONG nMcuHeight = McuHeight();
    for (LONG nTop = 0; nTop < nRows; nTop += nMcuHeight) {
        status = scan.DecodeMcuRow(band, nTop, nRows);
        if (status != TIFF_OK) return status;
        // Reports the rows finished so far, without padding: 20 rows with an MCU height of 16 are
        // reported as 16, then 20. The padding below is not yet written at this point.
        if (pRowsDone) (*pRowsDone)(band, std::min(nTop + nMcuHeight, nRows));
    }
    // Padding repeats the last column and row of the picture.
    if (!scan.m_bSkipPixels) {
        // Must come before the row copy, which takes the padded last column along with it.
        if (nPaddedWidth > nWidth)
            for (LONG y = 0; y < nRows; ++y)
                band.YRow(y)[nWidth] = band.YRow(y)[nWidth - 1];
        if (nPaddedRows > nRows)
            std::memcpy(band.YRow(nRows), band.YRow(nRows - 1), static_cast<size_t>(nPaddedWidth));
    }
    if (!pRowsDone) spBand = std::move(spPicture);
    return TIFF_OK;
}

int CJpegMarkerParser::DecodeAll(std::unique_ptr<CYCbCrBuffer>& spPicture) {
    if (m_nComponents == 0) return TIFF_E_STATE;
    int status = StartScan();
    if (status == TIFF_OK) status = DecodeBand(m_wHeight, spPicture);
    m_spScan.reset();
    return status;
}

// The callback runs during decoding, after each MCU row, and so may have seen rows of a picture
// that later fails.
int CJpegMarkerParser::DecodeAll(std::unique_ptr<CYCbCrBuffer>& spPicture,
                                 const RowsDone& rowsDone) {
    if (m_nComponents == 0) return TIFF_E_STATE;
    int status = StartScan();
    if (status == TIFF_OK) status = DecodeBand(m_wHeight, spPicture, &rowsDone);
    m_spScan.reset();
    return status;
}

// Runs the same path as a full decode but keeps no picture, and returns the status that path
// gives.
int CJpegMarkerParser::CheckAll() {
    if (m_nComponents == 0) return TIFF_E_STATE;
    int status = StartScan(true);
    if (status == TIFF_OK) {
        // The planes are still allocated, so that a picture too large for
        // memory fails as it would when decoded.
        std::unique_ptr<CYCbCrBuffer> spPicture;
        status = DecodeBand(m_wHeight, spPicture);
    }
    m_spScan.reset();
    return status;
}

// Returns the next band of at most nMaxRows rows, always whole MCU rows except at the bottom. For
// a height of 100 and an MCU height of 16, asking for 50 gives bands of 48, 48 and 4 rows. The
// scan is kept between calls, so the stream must not be moved in between.
int CJpegMarkerParser::DecodeRows(LONG nMaxRows, std::unique_ptr<CYCbCrBuffer>& spBand) {
    if (m_nComponents == 0) return TIFF_E_STATE;
    const LONG nMcuHeight = McuHeight();
    if (nMaxRows < nMcuHeight) return TIFF_E_RANGE;
    if (!m_spScan) {
        const int status = StartScan();
        if (status != TIFF_OK) return status;
    }
    const LONG nDone = static_cast<LONG>(m_spScan->m_nMcuRowsDone) * nMcuHeight;
    const LONG nLeft = m_wHeight - nDone;
    const LONG nRows = std::min(nMaxRows / nMcuHeight * nMcuHeight, nLeft);
    const int status = DecodeBand(nRows, spBand);
    // After the last band or a failure the scan is dropped, so the next call starts again from the
    // top.
    if (status != TIFF_OK || m_spScan->m_nMcuRowsDone == m_spScan->m_nMcuRowsTotal)
        m_spScan.reset();
    return status;
}

int CJpegMarkerParser::GetBitsPerPixel() {
    // During a scan the count comes from the decoder, because seeking would move the stream that
    // its reader uses.
    if (m_spScan) return 8 * m_spScan->m_nComponents;
    BYTE ab[3]; // Ls, Ns
    // With no frame or an unreadable scan header the answer falls back to 24, the value for three
    // components.
    if (m_nComponents == 0 || m_pStream->Seek(m_nScanPos) != TIFF_OK ||
        m_pStream->Read(3, ab) != TIFF_OK)
        return 24;
    return 8 * ab[2];
}
