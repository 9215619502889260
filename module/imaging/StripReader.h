// Uncompressed YCbCr pictures stored in strips of a TIFF directory (TIFF 6.0
// section 21): tag checks, strip tables, the separation of interleaved data
// units into the planes of a CYCbCrBuffer, and conversion to RGB. The tag
// checks and strip tables also serve RGB strip pictures; CStripCopier moves
// the strips of a picture into a TIFF structure being written.
#pragma once

#include <windows.h>

#include "module/imaging/YCbCrBuffer.h"

#include <memory>

class CIfd;
class CRgbBuffer;

class CStripReader {
public:
    // The directory's stream is read for the strips; the reader does not own it.
    explicit CStripReader(CIfd* pIfd);
    ~CStripReader();
    CStripReader(const CStripReader&) = delete;
    CStripReader& operator=(const CStripReader&) = delete;

    // 0; 1201 when PhotometricInterpretation differs from the expected value.
    [[nodiscard]] int CheckPhotometric(WORD wExpected);
    // Width, height, compression, resolution and planar configuration.
    [[nodiscard]] int ReadBasicTags(WORD* pwCompression, WORD* pwPlanar);
    // SamplesPerPixel must be nSamples; BitsPerSample (up to 3 values) out.
    [[nodiscard]] int ReadSampleTags(WORD nSamples, WORD* pwBits);
    // Coefficients, subsampling, positioning and reference black and white.
    [[nodiscard]] int ReadYCbCrTags();
    // StripOffsets, StripByteCounts and RowsPerStrip.
    [[nodiscard]] int ReadStripTables();
    // All checks for an uncompressed, chunky, 8-bit YCbCr picture. pRequired:
    // tags that must be present (0-terminated, may be null). On failure the
    // reader stays closed.
    [[nodiscard]] int OpenYCbCr(const WORD* pRequired);
    // The whole picture.
    [[nodiscard]] int ReadAll(std::unique_ptr<CYCbCrBuffer>& spPicture);
    // The next band of up to nRows rows (whole row groups).
    [[nodiscard]] int ReadBand(std::unique_ptr<CYCbCrBuffer>& spBand, LONG nRows);
    // The picture as red, green, blue (layout 0), converted band by band.
    [[nodiscard]] int ReadAsRgb(CRgbBuffer& rgb);
    void Close();

    bool IsOpen() const { return m_nWidth != 0; }
    LONG GetWidth() const { return static_cast<LONG>(m_nWidth); }
    LONG GetHeight() const { return static_cast<LONG>(m_nHeight); }
    DWORD GetRowsPerStrip() const { return m_nRowsPerStrip; }
    DWORD GetStripCount() const { return m_nStripCount; }
    const DWORD* GetStripOffsets() const { return m_pStripOffsets.get(); }
    const DWORD* GetStripByteCounts() const { return m_pStripByteCounts.get(); }
    WORD GetHorzFactor() const { return m_wHorzFactor; }
    WORD GetVertFactor() const { return m_wVertFactor; }

private:
    [[nodiscard]] int MakePicture(LONG nRows, std::unique_ptr<CYCbCrBuffer>& spPicture);
    [[nodiscard]] int FillRows(CYCbCrBuffer& picture, LONG nRows);

    CIfd* m_pIfd;
    DWORD m_nWidth = 0;
    DWORD m_nHeight = 0;
    DWORD m_nRowWidth = 0;
    DWORD m_nRowsPerStrip = 0;
    DWORD m_nStripCount = 0;
    std::unique_ptr<DWORD[]> m_pStripOffsets;
    std::unique_ptr<DWORD[]> m_pStripByteCounts;
    std::unique_ptr<BYTE[]> m_pStripBuffer;
    ULONGLONG m_cbStripBuffer = 0;    // what a strip may hold
    ULONGLONG m_cbStripAllocated = 0; // no more than the stream can fill
    DWORD m_nStripBytes = 0;          // bytes of the strip in the buffer
    DWORD m_nRowsRead = 0;
    YCbCrRational m_aCoefficients[3] = {{299, 1000}, {587, 1000}, {114, 1000}};
    WORD m_wPositioning = 1;
    WORD m_wHorzFactor = 2;
    WORD m_wVertFactor = 2;
};

// Copies the strips of a source picture to the end of a destination
// structure and points the destination's strip tags at the copies.
class CStripCopier {
public:
    CStripCopier(CIfd* pSource, CIfd* pDestination)
        : m_pSource(pSource), m_pDestination(pDestination) {}

    // 0; 1001 destination strip tags missing; 1002; 1202 an offset or count
    // that does not fit a SHORT entry; 1203; 1206; or a stream status.
    [[nodiscard]] int CopyStrips();

private:
    CIfd* m_pSource;
    CIfd* m_pDestination;
};
