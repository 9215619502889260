// YCbCr to RGB conversion with the TIFF equations (TIFF 6.0 section 21) and the
// luma coefficients stored with the picture. Chroma is upsampled by repetition
// when centred in its block and by interpolation when co-sited with the block's
// first pixel. A converter keeps its place in the target, so a picture may be
// converted in consecutive bands; the odd row of a co-sited, vertically
// subsampled pair that ends a band is held back until the next band brings the
// chroma row below it.
#pragma once

#include <windows.h>

#include "module/imaging/YCbCrBuffer.h"
#include "module/imaging/YCbCrRows.h"

#include <cstdint>

class CRgbBuffer;

// trunc(numerator * 65536 / denominator + 0.5); 0 for a denominator of 0.
int64_t YCbCrFixedCoefficient(YCbCrRational value);

class CYCbCrConverter {
public:
    virtual ~CYCbCrConverter();
    CYCbCrConverter(const CYCbCrConverter&) = delete;
    CYCbCrConverter& operator=(const CYCbCrConverter&) = delete;

    // 0; 1000 when the target is null or the rectangle is empty or leaves it.
    [[nodiscard]] virtual int SetTarget(CRgbBuffer* pTarget, LONG nLeft, LONG nTop, LONG nWidth,
                                        LONG nHeight);
    // Converts the rows of the source from (left, top) down, continuing where the
    // previous band ended. 0 or the status of BeginSource.
    [[nodiscard]] int Convert(const CYCbCrBuffer* pSource, LONG nLeft, LONG nTop);
    // Convert for one band of rows of a source that holds the whole picture:
    // the target's rows from (left, top) on, a last row that is the first of a
    // co-sited pair finished with the chroma row below it, as converting the
    // whole picture in one band would. So disjoint bands may run at once.
    [[nodiscard]] int ConvertBandOf(const CYCbCrBuffer* pSource, LONG nLeft, LONG nTop);

protected:
    CYCbCrConverter(int iRed, int iBlue);

    virtual void ConvertCentered(LONG nRows);
    virtual void Idle() {}
    virtual void ConvertCosited(LONG nRows);
    // 0; 1001 no target; 1000 bad source or alignment; 1004 a green coefficient
    // that rounds to 0 (the green equation divides by it).
    [[nodiscard]] virtual int BeginSource(const CYCbCrBuffer* pSource, LONG nLeft, LONG nTop,
                                          LONG* pnRows);
    virtual void PlainRow();
    virtual void SharedPairsRow();
    virtual void TwoRowsSharedChroma();
    virtual void TwoRowsSharedBlocks();
    virtual void PlainRowFrom(const BYTE* pY, const BYTE* pCb, const BYTE* pCr);
    virtual void InterpolatedPairsRow(const BYTE* pY, const BYTE* pCb, const BYTE* pCr);
    virtual void RowBetween(const BYTE* pY, const BYTE* pOtherCb, const BYTE* pOtherCr);
    virtual void InterpolatedPairsBetween(const BYTE* pY, const BYTE* pOtherCb,
                                          const BYTE* pOtherCr);

    // The target row for the next row written (the writer's row order), first column.
    virtual BYTE* NextTargetRow() = 0;

    BYTE* m_pTargetPixels = nullptr;
    LONG m_nTargetStride = 0;
    LONG m_nTargetHeight = 0;
    LONG m_nTargetLeft = 0;
    LONG m_nTargetRow = 0;

private:
    // The pixel equations with 64-bit terms, for any coefficients.
    void Pixel(BYTE* pOut, int y, int cb, int cr) const;
    // Pixels with their own chroma samples, pCb[i] and pCr[i] for pY[i].
    void ConvertRun(BYTE* pOut, const BYTE* pY, const BYTE* pCb, const BYTE* pCr, LONG n) const;
    // The rows in one pass from the chroma rows given (by default the
    // current ones); false when the terms need the separate forms.
    bool FusedRows(YCbCrChroma layout, BYTE* const* apOut, const BYTE* const* apY, int nRows,
                   const BYTE* pCb = nullptr, const BYTE* pCr = nullptr,
                   const BYTE* pOtherCb = nullptr, const BYTE* pOtherCr = nullptr);
    void KeepPendingRow();
    void WritePendingRowAlone();

    const int m_iRed; // byte offsets of red and blue inside a written pixel
    const int m_iBlue;
    CRgbBuffer* m_pTarget = nullptr;
    LONG m_nWidth = 0;
    LONG m_nRowsLeft = 0;
    int m_nHorzFlag = 0;
    int m_nVertFlag = 0;
    const CYCbCrBuffer* m_pSource = nullptr;
    const BYTE* m_pY = nullptr;
    const BYTE* m_pCb = nullptr;
    const BYTE* m_pCr = nullptr;
    size_t m_nYStride = 0;
    size_t m_nChromaStride = 0;
    BYTE* m_pPending = nullptr; // Y row, Cb row, Cr row of the held-back row
    bool m_bPending = false;
    bool m_bFinishFromBelow = false; // ConvertBandOf with source rows below the band
    YCbCrFixedLuma m_luma;
    YCbCrRowLuma m_rowLuma;
};

// Writes red, green, blue into the target rows top-down.
class CYCbCrToRgb : public CYCbCrConverter {
public:
    CYCbCrToRgb();

protected:
    BYTE* NextTargetRow() override;
};

// Writes blue, green, red into the target rows bottom-up, as a DIB stores them.
class CYCbCrToDib : public CYCbCrConverter {
public:
    CYCbCrToDib();

protected:
    BYTE* NextTargetRow() override;
};

// Writes blue, green, red into the target rows top-down, as a top-down DIB
// stores them.
class CYCbCrToBgr : public CYCbCrConverter {
public:
    CYCbCrToBgr();

protected:
    BYTE* NextTargetRow() override;
};

// New converters owned by the caller; null without memory. Every coefficient
// set gets the computed converter; the coefficients come from the source.
CYCbCrConverter* MakeRgbConverter(const YCbCrRational* pCoefficients);
CYCbCrConverter* MakeDibConverter(const YCbCrRational* pCoefficients);
CYCbCrConverter* MakeBgrConverter(const YCbCrRational* pCoefficients);
