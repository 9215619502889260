/*
 * Turns the uncompressed 8-bit YCbCr strips of a TIFF directory into planar pictures or an RGB
 * buffer, and copies strip data from one directory to another as plain bytes. Opening checks the
 * tags in a fixed order, loads the strip tables and allocates one strip buffer. The read calls
 * then share that buffer and the row counter m_nRowsRead: a strip is loaded when the counter
 * stands on its first row and is reused for its later rows. Bands therefore continue where the
 * last one ended, while a whole-picture read starts again at row 0. The copier keeps apart from
 * this state: it appends the data first and writes the offset and count tables last.
 */
#include "module/imaging/StripReader.h"

#include "module/exif/ByteStream.h"
#include "module/exif/Ifd.h"
#include "module/exif/KnownTags.h"
#include "module/exif/TagTemplate.h"
#include "module/imaging/YCbCrConverter.h"
#include "module/readerstream/TiffStatus.h"
#include "module/toolkit/RgbBuffer.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace {

constexpr WORD kTagImageWidth = 256;
constexpr WORD kTagImageLength = 257;
constexpr WORD kTagBitsPerSample = 258;
constexpr WORD kTagCompression = 259;
constexpr WORD kTagPhotometric = 262;
constexpr WORD kTagStripOffsets = 273;
constexpr WORD kTagSamplesPerPixel = 277;
constexpr WORD kTagRowsPerStrip = 278;
constexpr WORD kTagStripByteCounts = 279;
constexpr WORD kTagXResolution = 282;
constexpr WORD kTagYResolution = 283;
constexpr WORD kTagPlanarConfiguration = 284;
constexpr WORD kTagResolutionUnit = 296;
constexpr WORD kTagYCbCrCoefficients = 529;
constexpr WORD kTagYCbCrSubSampling = 530;
constexpr WORD kTagYCbCrPositioning = 531;
constexpr WORD kTagReferenceBlackWhite = 532;

// A multiple of the accepted vertical factors 1, 2 and 4, so ReadBand does not round it down.
constexpr LONG kRgbBandRows = 16;

// A tag through its known-tag row: the entry's value, or the row's default.
int GetTag(CIfd& ifd, WORD tag, void* pBuffer) {
    return TagTemplate::FindAndGetValue(kPrimaryTagTable, tag, pBuffer, ifd);
}

// Reads a SHORT or LONG table of count values after checking that the data
// holds it.
int ReadTable(CIfd& ifd, WORD tag, DWORD count, std::unique_ptr<DWORD[]>& spValues) {
    // The count comes from the file, so the extent check has to precede the allocation; otherwise
    // a tiny file could ask for gigabytes.
    int status = ifd.CheckValueExtent(tag);
    if (status != TIFF_OK) return status;
    spValues.reset(new (std::nothrow) DWORD[count]);
    if (!spValues) return TIFF_E_MEMORY;
    status = ifd.ReadUInts(tag, spValues.get(), count);
    // A table that was only partly read is dropped, so after a failed read the caller holds null
    // and not undefined values.
    if (status != TIFF_OK) spValues.reset();
    return status;
}

} // namespace

CStripReader::CStripReader(CIfd* pIfd) : m_pIfd(pIfd) {}

CStripReader::~CStripReader() {
    Close();
}

// Drops the strip tables and the buffer but keeps m_pIfd and the picture size. The same reader can
// thus be opened again, and OpenYCbCr clears the size itself.
void CStripReader::Close() {
    m_pStripOffsets.reset();
    m_pStripByteCounts.reset();
    m_pStripBuffer.reset();
    m_cbStripBuffer = m_cbStripAllocated = 0;
    m_nStripBytes = 0;
    m_nStripCount = 0;
}

// A tag that can't be read returns its own status; TIFF_E_TAG_MISMATCH means that it was read and
// names another colour model.
int CStripReader::CheckPhotometric(WORD wExpected) {
    WORD wValue = 0;
    const int status = GetTag(*m_pIfd, kTagPhotometric, &wValue);
    if (status != TIFF_OK) return status;
    return wValue == wExpected ? TIFF_OK : TIFF_E_TAG_MISMATCH;
}

// The first failing tag ends the chain and its status is returned. The size members are written
// only after every check has passed, and ReadYCbCrTags needs them, so this must run before it.
int CStripReader::ReadBasicTags(WORD* pwCompression, WORD* pwPlanar) {
    DWORD nWidth = 0, nHeight = 0;
    WORD wUnit = 0;
    int status = GetTag(*m_pIfd, kTagImageWidth, &nWidth);
    if (status == TIFF_OK) status = GetTag(*m_pIfd, kTagImageLength, &nHeight);
    if (status == TIFF_OK) status = GetTag(*m_pIfd, kTagCompression, pwCompression);
    // The resolutions are asked for without a buffer: only the status matters here, as their
    // values are not used.
    if (status == TIFF_OK) status = GetTag(*m_pIfd, kTagXResolution, nullptr);
    if (status == TIFF_OK) status = GetTag(*m_pIfd, kTagYResolution, nullptr);
    if (status == TIFF_OK) status = GetTag(*m_pIfd, kTagPlanarConfiguration, pwPlanar);
    if (status == TIFF_OK) status = GetTag(*m_pIfd, kTagResolutionUnit, &wUnit);
    if (status != TIFF_OK) return status;
    // Planes are addressed with signed 32-bit sizes.
    if (nWidth == 0 || nHeight == 0 || nWidth > 0x7fffffff || nHeight > 0x7fffffff)
        return TIFF_E_TAG_VALUE;
    // Both planar layouts pass here because this is only a range check; OpenYCbCr narrows the
    // choice to 1, interleaved samples.
    if ((*pwPlanar != 1 && *pwPlanar != 2) || wUnit < 1 || wUnit > 3) return TIFF_E_TAG_VALUE;
    m_nWidth = nWidth;
    m_nHeight = nHeight;
    m_nRowWidth = nWidth;
    return TIFF_OK;
}

// pwBits must have room for nSamples values. More than 3 samples are refused, which matches the
// three-element array OpenYCbCr passes.
int CStripReader::ReadSampleTags(WORD nSamples, WORD* pwBits) {
    WORD wSamples = 0;
    int status = GetTag(*m_pIfd, kTagSamplesPerPixel, &wSamples);
    if (status != TIFF_OK) return status;
    if (wSamples != nSamples || nSamples > 3) return TIFF_E_UNSUPPORTED;
    // TIFF defines a missing BitsPerSample as 1 bit, which is accepted for a single sample only.
    if (m_pIfd->Find(kTagBitsPerSample) == nullptr) {
        if (nSamples != 1) return TIFF_E_COUNT;
        pwBits[0] = 1;
        return TIFF_OK;
    }
    // Count and type are checked before the read because its size is given in bytes: three SHORT
    // values are exactly the 6 bytes that pwBits can take.
    if (m_pIfd->GetCount(kTagBitsPerSample) != nSamples) return TIFF_E_COUNT;
    if (m_pIfd->GetType(kTagBitsPerSample) != TIFF_SHORT) return TIFF_E_TYPE;
    return m_pIfd->ReadValue(kTagBitsPerSample, pwBits, nSamples * sizeof(WORD));
}

// Rationals arrive as numerator and denominator pairs, so 3 coefficients fill 6 DWORDs and 6
// reference values fill 12, with the denominators at the odd indexes. Members are set only once
// everything is valid. The reference values are checked but not kept.
int CStripReader::ReadYCbCrTags() {
    DWORD aCoefficients[6] = {};
    WORD aFactors[2] = {};
    WORD wPositioning = 0;
    DWORD aReference[12] = {};
    int status = GetTag(*m_pIfd, kTagYCbCrCoefficients, aCoefficients);
    if (status == TIFF_OK) status = GetTag(*m_pIfd, kTagYCbCrSubSampling, aFactors);
    if (status == TIFF_OK) status = GetTag(*m_pIfd, kTagYCbCrPositioning, &wPositioning);
    if (status == TIFF_OK) status = GetTag(*m_pIfd, kTagReferenceBlackWhite, aReference);
    if (status != TIFF_OK) return status;
    for (int i = 0; i < 3; ++i)
        if (aCoefficients[2 * i + 1] == 0) return TIFF_E_TAG_VALUE;
    for (WORD wFactor : aFactors)
        if (wFactor != 1 && wFactor != 2 && wFactor != 4) return TIFF_E_TAG_VALUE;
    const WORD wHorz = aFactors[0], wVert = aFactors[1];
    // Reading divides the picture into whole units of wHorz by wVert pixels, so both sides must
    // divide evenly: with factors 2 and 2, a width of 101 is refused and 102 is accepted. This
    // relies on the size that ReadBasicTags stored.
    if (wHorz < wVert || m_nWidth % wHorz != 0 || m_nHeight % wVert != 0) return TIFF_E_TAG_VALUE;
    if (wPositioning != 1 && wPositioning != 2) return TIFF_E_TAG_VALUE;
    for (int i = 0; i < 6; ++i)
        if (aReference[2 * i + 1] == 0) return TIFF_E_TAG_VALUE;
    for (int i = 0; i < 3; ++i)
        m_aCoefficients[i] = {aCoefficients[2 * i], aCoefficients[2 * i + 1]};
    m_wHorzFactor = wHorz;
    m_wVertFactor = wVert;
    m_wPositioning = wPositioning;
    return TIFF_OK;
}

// Both tables need the same non-zero number of entries, since one index serves for a strip's
// offset and its length. m_nStripCount stays 0 until all steps succeed, and a failure frees both
// tables.
int CStripReader::ReadStripTables() {
    m_pStripOffsets.reset();
    m_pStripByteCounts.reset();
    m_nStripCount = 0;
    if (m_pIfd->Find(kTagStripOffsets) == nullptr || m_pIfd->Find(kTagStripByteCounts) == nullptr)
        return TIFF_E_TAG_ABSENT;
    const DWORD nCount = m_pIfd->GetCount(kTagStripOffsets);
    if (nCount != m_pIfd->GetCount(kTagStripByteCounts) || nCount == 0) return TIFF_E_COUNT;
    int status = ReadTable(*m_pIfd, kTagStripOffsets, nCount, m_pStripOffsets);
    if (status == TIFF_OK)
        status = ReadTable(*m_pIfd, kTagStripByteCounts, nCount, m_pStripByteCounts);
    DWORD nRowsPerStrip = 0;
    if (status == TIFF_OK) status = GetTag(*m_pIfd, kTagRowsPerStrip, &nRowsPerStrip);
    if (status == TIFF_OK && nRowsPerStrip == 0) status = TIFF_E_TAG_VALUE;
    if (status != TIFF_OK) {
        m_pStripOffsets.reset();
        m_pStripByteCounts.reset();
        return status;
    }
    m_nStripCount = nCount;
    // RowsPerStrip may exceed the height; its TIFF default of 2^32 - 1 means one strip for the
    // whole picture. The clamp must come before OpenYCbCr tests divisibility by the vertical
    // factor: the odd default would fail for factor 2, while the height has already been found to
    // be a multiple.
    m_nRowsPerStrip = std::min(nRowsPerStrip, m_nHeight);
    return TIFF_OK;
}

// pRequired is a list of tags that must be present, ended by 0, or null for none. Each step runs
// only if the ones before it succeeded, and any failure leaves the reader closed with a size of 0
// by 0.
int CStripReader::OpenYCbCr(const WORD* pRequired) {
    Close();
    m_nWidth = m_nHeight = 0;
    int status = CheckPhotometric(6);
    for (const WORD* p = pRequired; status == TIFF_OK && p && *p; ++p)
        if (m_pIfd->Find(*p) == nullptr) status = TIFF_E_TAG_ABSENT;
    WORD wCompression = 0, wPlanar = 0, aBits[3] = {};
    if (status == TIFF_OK) status = ReadBasicTags(&wCompression, &wPlanar);
    if (status == TIFF_OK) status = ReadSampleTags(3, aBits);
    if (status == TIFF_OK) status = ReadYCbCrTags();
    if (status == TIFF_OK &&
        (wCompression != 1 || wPlanar != 1 || aBits[0] != 8 || aBits[1] != 8 || aBits[2] != 8))
        status = TIFF_E_UNSUPPORTED;
    if (status == TIFF_OK) status = ReadStripTables();
    // A row group must not straddle two strips.
    if (status == TIFF_OK && m_nRowsPerStrip % m_wVertFactor != 0) status = TIFF_E_TAG_VALUE;
    if (status == TIFF_OK) {
        // Size of a full strip, with the chroma counted as extra rows. For factors 2 and 2, width
        // 640 and 16 rows this gives 16 + 8 * 1 = 24 rows, or 15360 bytes, the same as 8 groups of
        // 320 units of 6 bytes. With both sides below 2^31 the product fits in 64 bits.
        const ULONGLONG nRowsPerStrip = m_nRowsPerStrip;
        const ULONGLONG nGroupRows =
            nRowsPerStrip + nRowsPerStrip / m_wVertFactor * (2 / m_wHorzFactor);
        m_cbStripBuffer = nGroupRows * m_nWidth;
        // The data must hold the picture before planes are made for it, and no
        // strip read can be larger than the stream.
        const LONGLONG nStreamSize = m_pIfd->GetIo()->GetStream()->GetSize();
        // Units down times units across times bytes per unit: a 640 by 480 picture with factors 2
        // and 2 needs 240 * 320 * 6 = 460800 bytes.
        const ULONGLONG nPictureBytes = ULONGLONG{m_nHeight} / m_wVertFactor *
                                        (m_nWidth / m_wHorzFactor) *
                                        (ULONGLONG{m_wHorzFactor} * m_wVertFactor + 2);
        if (nStreamSize < 0 || nPictureBytes > static_cast<ULONGLONG>(nStreamSize))
            status = TIFF_E_TAG_VALUE;
        else
            m_cbStripAllocated = std::min<ULONGLONG>(m_cbStripBuffer, nStreamSize);
    }
    if (status == TIFF_OK) {
        // The buffer may be smaller than m_cbStripBuffer when the stream is short, so FillRows has
        // to test a strip's length against both sizes.
        m_pStripBuffer.reset(new (std::nothrow) BYTE[m_cbStripAllocated]);
        if (!m_pStripBuffer) status = TIFF_E_MEMORY;
    }
    if (status != TIFF_OK) {
        Close();
        m_nWidth = m_nHeight = 0;
        return status;
    }
    m_nRowsRead = 0;
    return TIFF_OK;
}

// Fills the planes one row group at a time, a group being nVert luma rows and one row of each
// chroma plane. m_nRowsRead advances by whole groups and so stays a multiple of nVert. On failure
// it keeps the groups already done, and MakePicture puts it back.
int CStripReader::FillRows(CYCbCrBuffer& picture, LONG nRows) {
    const DWORD nHorz = m_wHorzFactor, nVert = m_wVertFactor;
    const DWORD nUnits = m_nWidth / nHorz;
    // A unit stores its nHorz * nVert Y bytes first, then one Cb and one Cr. At width 640 with
    // factors 2 and 2, a group is 320 units of 6 bytes, 1920 in all.
    const ULONGLONG cbGroup = ULONGLONG{nUnits} * (nHorz * nVert + 2);
    for (LONG nGroup = 0; nGroup < nRows / static_cast<LONG>(nVert); ++nGroup) {
        ULONGLONG nPos = 0;
        if (m_nRowsRead % m_nRowsPerStrip == 0) {
            const DWORD nStrip = m_nRowsRead / m_nRowsPerStrip;
            // Opening does not compare the number of strips with the height, so a short table is
            // caught here: 100 rows at 16 per strip need 7 strips, and with only 6 the read stops
            // at row 96.
            if (nStrip >= m_nStripCount) return TIFF_E_TAG_VALUE;
            const DWORD cbStrip = m_pStripByteCounts[nStrip];
            if (cbStrip > m_cbStripBuffer) return TIFF_E_TAG_VALUE;
            if (cbStrip > m_cbStripAllocated) return TIFF_E_RANGE; // larger than the whole stream
            CTiffIo* pIo = m_pIfd->GetIo();
            int status = pIo->Seek(m_pStripOffsets[nStrip]);
            if (status == TIFF_OK) status = pIo->ReadBytes(cbStrip, m_pStripBuffer.get());
            if (status != TIFF_OK) return status;
            m_nStripBytes = cbStrip;
        } else {
            // The strip is still in the buffer from an earlier group or call. At row 20 with 16
            // rows per strip and nVert 2, the group starts 4 / 2 = 2 groups in, at byte 3840 for a
            // cbGroup of 1920.
            nPos = ULONGLONG{m_nRowsRead % m_nRowsPerStrip} / nVert * cbGroup;
        }
        // A strip shorter than its rows would leave them undefined.
        if (nPos + cbGroup > m_nStripBytes) return TIFF_E_TAG_VALUE;
        const BYTE* pUnit = m_pStripBuffer.get() + nPos;
        BYTE* pY0 = picture.YRow(nGroup * nVert);
        BYTE* pY1 = nVert == 2 ? picture.YRow(nGroup * nVert + 1) : nullptr;
        BYTE* pCb = picture.CbRow(nGroup);
        BYTE* pCr = picture.CrRow(nGroup);
        for (DWORD u = 0; u < nUnits; ++u) {
            for (DWORD r = 0; r < nVert; ++r) {
                BYTE* pY = (r == 0 ? pY0 : pY1) + u * nHorz;
                std::memcpy(pY, pUnit, nHorz);
                pUnit += nHorz;
            }
            pCb[u] = *pUnit++;
            pCr[u] = *pUnit++;
        }
        m_nRowsRead += nVert;
    }
    return TIFF_OK;
}

// The picture is built in a local pointer, so spPicture changes only on success. The row counter
// is restored if filling fails partway.
int CStripReader::MakePicture(LONG nRows, std::unique_ptr<CYCbCrBuffer>& spPicture) {
    std::unique_ptr<CYCbCrBuffer> sp(new (std::nothrow) CYCbCrBuffer(m_wHorzFactor, m_wVertFactor));
    if (!sp) return TIFF_E_MEMORY;
    sp->m_dwPositioning = m_wPositioning;
    int status = sp->SetCoefficients(m_aCoefficients[0], m_aCoefficients[1], m_aCoefficients[2]);
    if (status == TIFF_OK) status = sp->Allocate(static_cast<LONG>(m_nWidth), nRows);
    if (status != TIFF_OK) return status;
    const DWORD nRowsRead = m_nRowsRead;
    status = FillRows(*sp, nRows);
    if (status != TIFF_OK) {
        m_nRowsRead = nRowsRead;
        return status;
    }
    spPicture = std::move(sp);
    return TIFF_OK;
}

// Rewinds to row 0 whatever bands were read before. Success leaves the counter at the height, so a
// following ReadBand returns TIFF_E_STATE. MakePicture can only restore the 0 set here, hence the
// second restore of the caller's position.
int CStripReader::ReadAll(std::unique_ptr<CYCbCrBuffer>& spPicture) {
    if (!IsOpen()) return TIFF_E_STATE;
    const DWORD nRowsRead = m_nRowsRead;
    m_nRowsRead = 0;
    const int status = MakePicture(static_cast<LONG>(m_nHeight), spPicture);
    if (status != TIFF_OK) m_nRowsRead = nRowsRead;
    return status;
}

int CStripReader::ReadBand(std::unique_ptr<CYCbCrBuffer>& spBand, LONG nRows) {
    if (!IsOpen()) return TIFF_E_STATE;
    if (nRows < m_wVertFactor) return TIFF_E_RANGE;
    const LONG nLeft = static_cast<LONG>(m_nHeight - m_nRowsRead);
    // Rounds down to whole groups, then limits to what is left: with factor 2, a request for 17
    // rows gives 16, and with 96 of 100 rows read it gives 4. The remainder is itself whole
    // groups, because the height and the counter are both multiples of the factor.
    nRows = std::min(nRows / m_wVertFactor * m_wVertFactor, nLeft);
    if (nRows <= 0) return TIFF_E_STATE;
    return MakePicture(nRows, spBand);
}

// Restarts at row 0 and converts band by band, so the planes of at most 16 rows exist at a time
// instead of those of the whole picture. The casts to int hold because ReadBasicTags limits both
// sides to 0x7fffffff.
int CStripReader::ReadAsRgb(CRgbBuffer& rgb) {
    if (!IsOpen()) return TIFF_E_STATE;
    int status = rgb.Allocate(static_cast<int>(m_nWidth), static_cast<int>(m_nHeight), 0);
    if (status != TIFF_OK) return status;
    std::unique_ptr<CYCbCrConverter> spConverter(MakeRgbConverter(m_aCoefficients));
    if (!spConverter) status = TIFF_E_MEMORY;
    if (status == TIFF_OK)
        status = spConverter->SetTarget(&rgb, 0, 0, static_cast<LONG>(m_nWidth),
                                        static_cast<LONG>(m_nHeight));
    m_nRowsRead = 0;
    // The loop ends because each successful ReadBand advances the counter by at least one row
    // group.
    while (status == TIFF_OK && m_nRowsRead < m_nHeight) {
        std::unique_ptr<CYCbCrBuffer> spBand;
        status = ReadBand(spBand, kRgbBandRows);
        if (status == TIFF_OK) status = spConverter->Convert(spBand.get(), 0, 0);
    }
    // A failure in any band frees the whole target, so the caller does not get a half-converted
    // picture.
    if (status != TIFF_OK) rgb.Release();
    return status;
}

// The destination must already have both strip entries, with as many values as the source has
// strips. The data is copied without being interpreted, so its compression does not matter here.
int CStripCopier::CopyStrips() {
    const IfdEntry* pDestOffsets = m_pDestination->Find(kTagStripOffsets);
    const IfdEntry* pDestCounts = m_pDestination->Find(kTagStripByteCounts);
    if (!pDestOffsets || !pDestCounts) return TIFF_E_STATE;
    const DWORD nCount = m_pSource->GetCount(kTagStripOffsets);
    if (nCount == 0) return TIFF_E_TAG_ABSENT;
    if (pDestOffsets->count != nCount || pDestCounts->count != nCount ||
        m_pSource->GetCount(kTagStripByteCounts) != nCount)
        return TIFF_E_COUNT;
    std::unique_ptr<DWORD[]> spOffsets, spCounts;
    int status = ReadTable(*m_pSource, kTagStripOffsets, nCount, spOffsets);
    if (status == TIFF_OK) status = ReadTable(*m_pSource, kTagStripByteCounts, nCount, spCounts);
    if (status != TIFF_OK) return status;

    CTiffIo* pIn = m_pSource->GetIo();
    CTiffIo* pOut = m_pDestination->GetIo();
    constexpr DWORD kChunk = 16384;
    std::unique_ptr<BYTE[]> spChunk(new (std::nothrow) BYTE[kChunk]);
    if (!spChunk) return TIFF_E_MEMORY;
    status = pOut->SeekToEnd();
    for (DWORD i = 0; i < nCount && status == TIFF_OK; ++i) {
        DWORD nLeft = spCounts[i];
        // The source offset is taken before spOffsets[i] is overwritten with the new one below;
        // the same array serves as input and output.
        DWORD nFrom = spOffsets[i];
        while (nLeft > 0 && status == TIFF_OK) {
            // A strip of 40000 bytes goes over in pieces of 16384, 16384 and 7232.
            const DWORD cb = std::min(nLeft, kChunk);
            // Each piece is read at its place: the two streams may be one.
            const LONGLONG nTo = pOut->Tell();
            status = pIn->Seek(nFrom);
            if (status == TIFF_OK) status = pIn->ReadBytes(cb, spChunk.get());
            if (status == TIFF_OK && nTo >= 0) status = pOut->Seek(static_cast<DWORD>(nTo));
            if (status == TIFF_OK) status = pOut->WriteBytes(cb, spChunk.get());
            nFrom += cb;
            nLeft -= cb;
        }
        if (status == TIFF_OK) {
            // The strip's new offset is found backwards from the end of the write: an end at 50000
            // and a length of 40000 give 10000. Offsets are 32-bit values, so an end past
            // 0xffffffff is refused.
            const LONGLONG nEnd = pOut->Tell();
            if (nEnd < spCounts[i] || nEnd > 0xffffffffll)
                status = TIFF_E_RANGE;
            else
                spOffsets[i] = static_cast<DWORD>(nEnd - spCounts[i]);
        }
    }
    if (status != TIFF_OK) return status;

    // The tables can be written only now, when every strip's new place is known.
    for (const IfdEntry* pEntry : {pDestOffsets, pDestCounts}) {
        const DWORD* pValues = pEntry == pDestOffsets ? spOffsets.get() : spCounts.get();
        // The values are held as DWORDs and must be narrowed for a SHORT entry. An offset of 70000
        // does not fit in 16 bits and ends the copy with TIFF_E_TAG_VALUE instead of being cut to
        // 4464.
        if (pEntry->type == TIFF_SHORT) {
            std::unique_ptr<WORD[]> spShort(new (std::nothrow) WORD[nCount]);
            if (!spShort) return TIFF_E_MEMORY;
            for (DWORD i = 0; i < nCount; ++i) {
                if (pValues[i] > 0xffff) return TIFF_E_TAG_VALUE;
                spShort[i] = static_cast<WORD>(pValues[i]);
            }
            status = m_pDestination->WriteValue(pEntry->tag, spShort.get());
        } else {
            status = m_pDestination->WriteValue(pEntry->tag, pValues);
        }
        if (status != TIFF_OK) return status;
    }
    return TIFF_OK;
}
