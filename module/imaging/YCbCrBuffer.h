// Planar YCbCr picture: a full-size Y plane and two chroma planes that may be
// subsampled by 2 in either direction, with the luma coefficients it was
// coded with (TIFF YCbCrCoefficients).
#pragma once

#include <windows.h>

class CRgbBuffer;

// Chroma sample placement inside its block (TIFF YCbCrPositioning).
enum : DWORD {
    YCBCR_POSITION_CENTERED = 1,
    YCBCR_POSITION_COSITED = 2,
};

struct YCbCrRational {
    DWORD dwNumerator;
    DWORD dwDenominator;
};

class CYCbCrBuffer {
public:
    // A factor of 0 is taken as 1; Allocate refuses factors other than 1 or 2.
    CYCbCrBuffer(WORD wHorzFactor, WORD wVertFactor);
    ~CYCbCrBuffer();
    CYCbCrBuffer(const CYCbCrBuffer&) = delete;
    CYCbCrBuffer& operator=(const CYCbCrBuffer&) = delete;

    // 0; 1004 when a denominator is 0 (nothing is changed then).
    [[nodiscard]] int SetCoefficients(YCbCrRational red, YCbCrRational green, YCbCrRational blue);
    // 0; 1003 bad factor; 1000 size 0 or not a multiple of its factor; 1002 no memory.
    // The planes' bytes are undefined until written.
    [[nodiscard]] int Allocate(LONG nWidth, LONG nHeight);
    // The block goes back to a one-block pool that the next Allocate of the
    // same size takes from, so that a series of equal pictures reuses its pages.
    void Release();
    // The picture as red, green, blue in a new buffer of layout 0 (caller owns it);
    // null without a block or on any failure.
    CRgbBuffer* ToRgbBuffer() const;

    BYTE* YRow(LONG y) const { return m_pBlock + static_cast<size_t>(y) * m_nWidth; }
    BYTE* CbRow(LONG y) const { return m_pCb + static_cast<size_t>(y) * m_nChromaWidth; }
    BYTE* CrRow(LONG y) const { return m_pCr + static_cast<size_t>(y) * m_nChromaWidth; }
    LONG ChromaHeight() const { return (m_nHeight + m_wVertFactor - 1) / m_wVertFactor; }

    LONG m_nWidth = 0;  // Y plane, pixels; 0 until allocated
    LONG m_nHeight = 0; // Y plane, rows
    WORD m_wHorzFactor;
    WORD m_wVertFactor;
    LONG m_nChromaWidth = 0; // ceil(width / horizontal factor), also the chroma stride
    DWORD m_dwPositioning = YCBCR_POSITION_COSITED;
    YCbCrRational m_aCoefficients[3] = {{299, 1000}, {587, 1000}, {114, 1000}};
    BYTE* m_pBlock = nullptr; // Y plane, then Cb, then Cr
    BYTE* m_pCb = nullptr;
    BYTE* m_pCr = nullptr;

private:
    size_t m_nBlockBytes = 0;
};
