#include "module/imaging/YCbCrConverter.h"

#include "module/toolkit/RgbBuffer.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace {

constexpr int kStatusOk = 0;
constexpr int kStatusBadArgument = 1000;
constexpr int kStatusNoTarget = 1001;
constexpr int kStatusBadCoefficient = 1004;

// 16.16 fixed point to a byte: clipped, rounded to nearest with ties to even.
inline int ClipRoundFixed(int64_t v) {
    if (v < 0) return 0;
    if (v >= 0xff0000) return 255;
    return static_cast<int>((v + 0x7fff + ((v >> 16) & 1)) >> 16);
}

// Means of chroma samples from their sum, rounded to nearest with ties to even.
inline int MeanOf2(int s) {
    return (s + ((s >> 1) & 1)) >> 1;
}
inline int MeanOf4(int s) {
    return (s + ((s >> 1) & 3)) >> 2;
}

} // namespace

int64_t YCbCrFixedCoefficient(YCbCrRational value) {
    if (value.dwDenominator == 0) return 0;
    // Exact form of trunc(n * 65536 / d + 0.5) for non-negative values.
    const uint64_t n = static_cast<uint64_t>(value.dwNumerator) << 17;
    const uint64_t d = value.dwDenominator;
    return static_cast<int64_t>((n + d) / (2 * d));
}

CYCbCrConverter::CYCbCrConverter(int iRed, int iBlue) : m_iRed(iRed), m_iBlue(iBlue) {}

CYCbCrConverter::~CYCbCrConverter() {
    delete[] m_pPending;
}

// TIFF 6.0 section 21: R = Cr * (2 - 2 * LumaRed) + Y, B likewise, and
// G = (Y - LumaBlue * B - LumaRed * R) / LumaGreen from the clipped R and B.
void CYCbCrConverter::Pixel(BYTE* pOut, int y, int cb, int cr) const {
    const int64_t r = 2 * ((cr - 128) * (65536 - m_luma.nRed) + y * int64_t{32768});
    const int64_t b = 2 * ((cb - 128) * (65536 - m_luma.nBlue) + y * int64_t{32768});
    const int red = ClipRoundFixed(r);
    const int blue = ClipRoundFixed(b);
    const int64_t g =
        ((int64_t{y} << 16) + (m_luma.nGreen >> 1) - m_luma.nBlue * blue - m_luma.nRed * red) /
        m_luma.nGreen;
    pOut[m_iRed] = static_cast<BYTE>(red);
    pOut[1] = static_cast<BYTE>(std::clamp<int64_t>(g, 0, 255));
    pOut[m_iBlue] = static_cast<BYTE>(blue);
}

int CYCbCrConverter::SetTarget(CRgbBuffer* pTarget, LONG nLeft, LONG nTop, LONG nWidth,
                               LONG nHeight) {
    if (pTarget == nullptr || nLeft < 0 || nTop < 0 || nWidth <= 0 || nHeight <= 0)
        return kStatusBadArgument;
    if (pTarget->m_pPixels == nullptr || int64_t{nLeft} + nWidth > pTarget->m_iWidth ||
        int64_t{nTop} + nHeight > pTarget->m_iHeight)
        return kStatusBadArgument;
    m_pTarget = pTarget;
    m_pTargetPixels = pTarget->m_pPixels;
    m_nTargetStride = pTarget->m_iStride;
    m_nTargetHeight = pTarget->m_iHeight;
    m_nTargetLeft = nLeft;
    m_nTargetRow = nTop;
    m_nWidth = nWidth;
    m_nRowsLeft = nHeight;
    m_bPending = false;
    return kStatusOk;
}

int CYCbCrConverter::Convert(const CYCbCrBuffer* pSource, LONG nLeft, LONG nTop) {
    LONG nRows = 0;
    const int status = BeginSource(pSource, nLeft, nTop, &nRows);
    if (status != kStatusOk) return status;
    if (pSource->m_dwPositioning == YCBCR_POSITION_CENTERED)
        ConvertCentered(nRows);
    else
        ConvertCosited(nRows);
    return kStatusOk;
}

int CYCbCrConverter::BeginSource(const CYCbCrBuffer* pSource, LONG nLeft, LONG nTop, LONG* pnRows) {
    *pnRows = 0;
    if (pSource != nullptr) {
        m_luma.nRed = YCbCrFixedCoefficient(pSource->m_aCoefficients[0]);
        m_luma.nGreen = YCbCrFixedCoefficient(pSource->m_aCoefficients[1]);
        m_luma.nBlue = YCbCrFixedCoefficient(pSource->m_aCoefficients[2]);
        // A band of other factors cannot continue the held-back row: write it
        // with the chroma it has.
        if (m_bPending && m_luma.nGreen != 0 &&
            (pSource->m_wHorzFactor - 1 != m_nHorzFlag ||
             pSource->m_wVertFactor - 1 != m_nVertFlag))
            WritePendingRowAlone();
    }
    if (m_pTarget == nullptr) return kStatusNoTarget;
    if (pSource == nullptr || nLeft < 0 || nTop < 0) return kStatusBadArgument;
    if (m_luma.nGreen == 0) return kStatusBadCoefficient;
    const int nHorz = pSource->m_wHorzFactor;
    const int nVert = pSource->m_wVertFactor;
    if (pSource->m_pBlock == nullptr || nHorz < 1 || nHorz > 2 || nVert < 1 || nVert > 2)
        return kStatusBadArgument;
    m_nHorzFlag = nHorz - 1;
    m_nVertFlag = nVert - 1;
    const LONG nRows = std::min(pSource->m_nHeight - nTop, m_nRowsLeft);
    if (nLeft % nHorz != 0 || nTop % nVert != 0 || int64_t{nLeft} + m_nWidth > pSource->m_nWidth ||
        nRows < 0)
        return kStatusBadArgument;
    m_pSource = pSource;
    m_nYStride = static_cast<size_t>(pSource->m_nWidth);
    m_nChromaStride = static_cast<size_t>(pSource->m_nChromaWidth);
    m_pY = pSource->YRow(nTop) + nLeft;
    m_pCb = pSource->CbRow(nTop / nVert) + nLeft / nHorz;
    m_pCr = pSource->CrRow(nTop / nVert) + nLeft / nHorz;
    m_nRowsLeft -= nRows;
    *pnRows = nRows;
    return kStatusOk;
}

void CYCbCrConverter::ConvertCentered(LONG nRows) {
    if (m_nVertFlag) {
        for (LONG i = 0; i < nRows / 2; ++i) {
            if (m_nHorzFlag)
                TwoRowsSharedBlocks();
            else
                TwoRowsSharedChroma();
            m_pY += 2 * m_nYStride;
            m_pCb += m_nChromaStride;
            m_pCr += m_nChromaStride;
        }
        if (nRows % 2) {
            if (m_nHorzFlag)
                SharedPairsRow();
            else
                PlainRow();
        }
        return;
    }
    for (LONG i = 0; i < nRows; ++i) {
        if (m_nHorzFlag)
            SharedPairsRow();
        else
            PlainRow();
        m_pY += m_nYStride;
        m_pCb += m_nChromaStride;
        m_pCr += m_nChromaStride;
    }
}

void CYCbCrConverter::ConvertCosited(LONG nRows) {
    auto horizontal = [this](const BYTE* pY, const BYTE* pCb, const BYTE* pCr) {
        if (m_nHorzFlag)
            InterpolatedPairsRow(pY, pCb, pCr);
        else
            PlainRowFrom(pY, pCb, pCr);
    };
    auto vertical = [this](const BYTE* pY, const BYTE* pOtherCb, const BYTE* pOtherCr) {
        if (m_nHorzFlag)
            InterpolatedPairsBetween(pY, pOtherCb, pOtherCr);
        else
            RowBetween(pY, pOtherCb, pOtherCr);
    };
    if (!m_nVertFlag) {
        for (LONG i = 0; i < nRows; ++i) {
            horizontal(m_pY, m_pCb, m_pCr);
            m_pY += m_nYStride;
            m_pCb += m_nChromaStride;
            m_pCr += m_nChromaStride;
        }
        return;
    }
    if (nRows <= 0) {
        // An empty last band cannot bring the chroma row below the held-back row.
        if (m_bPending && m_nRowsLeft == 0) WritePendingRowAlone();
        return;
    }
    if (m_bPending) {
        const size_t nChroma = static_cast<size_t>((m_nWidth + m_nHorzFlag) >> m_nHorzFlag);
        const BYTE* pY = m_pPending;
        vertical(pY, pY + m_nWidth, pY + m_nWidth + nChroma);
        m_bPending = false;
    }
    for (LONG i = 0; i < (nRows - 1) / 2; ++i) {
        horizontal(m_pY, m_pCb, m_pCr);
        m_pCb += m_nChromaStride;
        m_pCr += m_nChromaStride;
        vertical(m_pY + m_nYStride, m_pCb - m_nChromaStride, m_pCr - m_nChromaStride);
        m_pY += 2 * m_nYStride;
    }
    horizontal(m_pY, m_pCb, m_pCr);
    if (nRows % 2 == 0) {
        m_pY += m_nYStride;
        if (m_nRowsLeft == 0)
            horizontal(m_pY, m_pCb, m_pCr);
        else
            KeepPendingRow();
    }
}

void CYCbCrConverter::KeepPendingRow() {
    const size_t nChroma = static_cast<size_t>((m_nWidth + m_nHorzFlag) >> m_nHorzFlag);
    if (m_pPending == nullptr) {
        // Room for the widest case (no horizontal subsampling).
        m_pPending = new (std::nothrow) BYTE[3 * static_cast<size_t>(m_nWidth)];
        if (m_pPending == nullptr) {
            // Without memory the row goes out with the chroma it has now.
            if (m_nHorzFlag)
                InterpolatedPairsRow(m_pY, m_pCb, m_pCr);
            else
                PlainRowFrom(m_pY, m_pCb, m_pCr);
            return;
        }
    }
    std::memcpy(m_pPending, m_pY, static_cast<size_t>(m_nWidth));
    std::memcpy(m_pPending + m_nWidth, m_pCb, nChroma);
    std::memcpy(m_pPending + m_nWidth + nChroma, m_pCr, nChroma);
    m_bPending = true;
}

void CYCbCrConverter::WritePendingRowAlone() {
    const size_t nChroma = static_cast<size_t>((m_nWidth + m_nHorzFlag) >> m_nHorzFlag);
    const BYTE* pY = m_pPending;
    if (m_nHorzFlag)
        InterpolatedPairsRow(pY, pY + m_nWidth, pY + m_nWidth + nChroma);
    else
        PlainRowFrom(pY, pY + m_nWidth, pY + m_nWidth + nChroma);
    m_bPending = false;
}

void CYCbCrConverter::PlainRow() {
    PlainRowFrom(m_pY, m_pCb, m_pCr);
}

void CYCbCrConverter::SharedPairsRow() {
    BYTE* pOut = NextTargetRow();
    for (LONG x = 0; x < m_nWidth; ++x, pOut += 3)
        Pixel(pOut, m_pY[x], m_pCb[x >> 1], m_pCr[x >> 1]);
}

void CYCbCrConverter::TwoRowsSharedChroma() {
    for (int row = 0; row < 2; ++row) {
        const BYTE* pY = m_pY + row * m_nYStride;
        BYTE* pOut = NextTargetRow();
        for (LONG x = 0; x < m_nWidth; ++x, pOut += 3)
            Pixel(pOut, pY[x], m_pCb[x], m_pCr[x]);
    }
}

void CYCbCrConverter::TwoRowsSharedBlocks() {
    for (int row = 0; row < 2; ++row) {
        const BYTE* pY = m_pY + row * m_nYStride;
        BYTE* pOut = NextTargetRow();
        for (LONG x = 0; x < m_nWidth; ++x, pOut += 3)
            Pixel(pOut, pY[x], m_pCb[x >> 1], m_pCr[x >> 1]);
    }
}

void CYCbCrConverter::PlainRowFrom(const BYTE* pY, const BYTE* pCb, const BYTE* pCr) {
    BYTE* pOut = NextTargetRow();
    for (LONG x = 0; x < m_nWidth; ++x, pOut += 3)
        Pixel(pOut, pY[x], pCb[x], pCr[x]);
}

// Co-sited chroma: even pixels sit on a sample, odd pixels between two.
void CYCbCrConverter::InterpolatedPairsRow(const BYTE* pY, const BYTE* pCb, const BYTE* pCr) {
    BYTE* pOut = NextTargetRow();
    const LONG nPairs = (m_nWidth - 1) / 2;
    for (LONG j = 0; j < nPairs; ++j, pOut += 6) {
        Pixel(pOut, pY[2 * j], pCb[j], pCr[j]);
        Pixel(pOut + 3, pY[2 * j + 1], MeanOf2(pCb[j] + pCb[j + 1]), MeanOf2(pCr[j] + pCr[j + 1]));
    }
    Pixel(pOut, pY[2 * nPairs], pCb[nPairs], pCr[nPairs]);
    if (m_nWidth % 2 == 0) Pixel(pOut + 3, pY[2 * nPairs + 1], pCb[nPairs], pCr[nPairs]);
}

void CYCbCrConverter::RowBetween(const BYTE* pY, const BYTE* pOtherCb, const BYTE* pOtherCr) {
    BYTE* pOut = NextTargetRow();
    for (LONG x = 0; x < m_nWidth; ++x, pOut += 3)
        Pixel(pOut, pY[x], MeanOf2(m_pCb[x] + pOtherCb[x]), MeanOf2(m_pCr[x] + pOtherCr[x]));
}

void CYCbCrConverter::InterpolatedPairsBetween(const BYTE* pY, const BYTE* pOtherCb,
                                               const BYTE* pOtherCr) {
    const BYTE* pCb = m_pCb;
    const BYTE* pCr = m_pCr;
    BYTE* pOut = NextTargetRow();
    const LONG nPairs = (m_nWidth - 1) / 2;
    for (LONG j = 0; j < nPairs; ++j, pOut += 6) {
        Pixel(pOut, pY[2 * j], MeanOf2(pCb[j] + pOtherCb[j]), MeanOf2(pCr[j] + pOtherCr[j]));
        Pixel(pOut + 3, pY[2 * j + 1], MeanOf4(pCb[j] + pCb[j + 1] + pOtherCb[j] + pOtherCb[j + 1]),
              MeanOf4(pCr[j] + pCr[j + 1] + pOtherCr[j] + pOtherCr[j + 1]));
    }
    const int cb = MeanOf2(pCb[nPairs] + pOtherCb[nPairs]);
    const int cr = MeanOf2(pCr[nPairs] + pOtherCr[nPairs]);
    Pixel(pOut, pY[2 * nPairs], cb, cr);
    if (m_nWidth % 2 == 0) Pixel(pOut + 3, pY[2 * nPairs + 1], cb, cr);
}

CYCbCrToRgb::CYCbCrToRgb() : CYCbCrConverter(0, 2) {}

BYTE* CYCbCrToRgb::NextTargetRow() {
    const LONG nRow = m_nTargetRow++;
    return m_pTargetPixels + static_cast<size_t>(nRow) * m_nTargetStride + 3 * m_nTargetLeft;
}

CYCbCrToDib::CYCbCrToDib() : CYCbCrConverter(2, 0) {}

BYTE* CYCbCrToDib::NextTargetRow() {
    const LONG nRow = m_nTargetHeight - 1 - m_nTargetRow++;
    return m_pTargetPixels + static_cast<size_t>(nRow) * m_nTargetStride + 3 * m_nTargetLeft;
}

CYCbCrConverter* MakeRgbConverter(const YCbCrRational* /*pCoefficients*/) {
    return new (std::nothrow) CYCbCrToRgb();
}

CYCbCrConverter* MakeDibConverter(const YCbCrRational* /*pCoefficients*/) {
    return new (std::nothrow) CYCbCrToDib();
}
