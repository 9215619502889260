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

// The pixel equations in 32 bits. With coefficients in [0, 65536]:
//   r = Y * 65536 + (Cr - 128) * 2 * (65536 - LR), |r| < 2^25, likewise b;
//   n = Y * 65536 + LG / 2 - LB * blue - LR * red, n <= 255 * 65536 + 32768 < 2^24.
// Green is n / LG truncated and limited to 0..255: 0 for n <= 0, else
// floor(n * M / 2^40) with M = ceil(2^40 / LG). M * LG = 2^40 + e with
// 0 <= e < LG <= 2^16, so n * M / 2^40 = n / LG + n * e / (LG * 2^40), and
// n * e < 2^40 keeps the excess below 1 / LG: the floor is exact.
YCbCrRowLuma YCbCrRowLumaOf(const YCbCrFixedLuma& luma) {
    YCbCrRowLuma row;
    constexpr int64_t kOne = 65536;
    if (luma.nRed < 0 || luma.nRed > kOne || luma.nBlue < 0 || luma.nBlue > kOne ||
        luma.nGreen < 1 || luma.nGreen > kOne)
        return row;
    row.bValid = true;
    row.nCrScale = static_cast<int32_t>(2 * (kOne - luma.nRed));
    row.nCbScale = static_cast<int32_t>(2 * (kOne - luma.nBlue));
    row.nRed = static_cast<int32_t>(luma.nRed);
    row.nBlue = static_cast<int32_t>(luma.nBlue);
    row.nHalfGreen = static_cast<int32_t>(luma.nGreen >> 1);
    row.nGreenReciprocal = ((uint64_t{1} << 40) + static_cast<uint64_t>(luma.nGreen) - 1) /
                           static_cast<uint64_t>(luma.nGreen);
    return row;
}

namespace {

// ClipRoundFixed for the 32-bit sums, without branches: below 0 the rounded
// value is at most 0 and from 0xff0000 on at least 255, so limiting it after
// rounding gives the same byte.
inline int32_t ClipRoundFixed32(int32_t v) {
    return std::clamp((v + 0x7fff + ((v >> 16) & 1)) >> 16, 0, 255);
}

template <int iRed, int iBlue>
void RowLumaRun(const YCbCrRowLuma& luma, BYTE* pOut, const BYTE* pY, const BYTE* pCb,
                const BYTE* pCr, LONG n) {
    for (LONG i = 0; i < n; ++i, pOut += 3) {
        const int32_t y = int32_t{pY[i]} << 16;
        const int32_t red = ClipRoundFixed32(y + (pCr[i] - 128) * luma.nCrScale);
        const int32_t blue = ClipRoundFixed32(y + (pCb[i] - 128) * luma.nCbScale);
        const int32_t g = y + luma.nHalfGreen - luma.nBlue * blue - luma.nRed * red;
        const uint64_t q = (static_cast<uint64_t>(std::max(g, 0)) * luma.nGreenReciprocal) >> 40;
        pOut[iRed] = static_cast<BYTE>(red);
        pOut[1] = static_cast<BYTE>(std::min<uint64_t>(q, 255));
        pOut[iBlue] = static_cast<BYTE>(blue);
    }
}

// Rows are converted in runs of this many pixels, their chroma expanded on the stack.
constexpr LONG kRun = 256;

} // namespace

void CYCbCrConverter::ConvertRun(BYTE* pOut, const BYTE* pY, const BYTE* pCb, const BYTE* pCr,
                                 LONG n) const {
    if (m_rowLuma.bValid) {
        if (m_iRed == 0)
            RowLumaRun<0, 2>(m_rowLuma, pOut, pY, pCb, pCr, n);
        else
            RowLumaRun<2, 0>(m_rowLuma, pOut, pY, pCb, pCr, n);
        return;
    }
    for (LONG i = 0; i < n; ++i, pOut += 3)
        Pixel(pOut, pY[i], pCb[i], pCr[i]);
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
        m_rowLuma = YCbCrRowLumaOf(m_luma);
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
    BYTE aCb[kRun], aCr[kRun];
    for (LONG x0 = 0; x0 < m_nWidth; x0 += kRun) {
        const LONG n = std::min(kRun, m_nWidth - x0);
        for (LONG i = 0; i < n; ++i) {
            aCb[i] = m_pCb[(x0 + i) >> 1];
            aCr[i] = m_pCr[(x0 + i) >> 1];
        }
        ConvertRun(pOut + 3 * x0, m_pY + x0, aCb, aCr, n);
    }
}

void CYCbCrConverter::TwoRowsSharedChroma() {
    for (int row = 0; row < 2; ++row)
        ConvertRun(NextTargetRow(), m_pY + row * m_nYStride, m_pCb, m_pCr, m_nWidth);
}

void CYCbCrConverter::TwoRowsSharedBlocks() {
    BYTE* apOut[2] = {NextTargetRow(), NextTargetRow()};
    BYTE aCb[kRun], aCr[kRun];
    for (LONG x0 = 0; x0 < m_nWidth; x0 += kRun) {
        const LONG n = std::min(kRun, m_nWidth - x0);
        for (LONG i = 0; i < n; ++i) {
            aCb[i] = m_pCb[(x0 + i) >> 1];
            aCr[i] = m_pCr[(x0 + i) >> 1];
        }
        for (int row = 0; row < 2; ++row)
            ConvertRun(apOut[row] + 3 * x0, m_pY + row * m_nYStride + x0, aCb, aCr, n);
    }
}

void CYCbCrConverter::PlainRowFrom(const BYTE* pY, const BYTE* pCb, const BYTE* pCr) {
    ConvertRun(NextTargetRow(), pY, pCb, pCr, m_nWidth);
}

// Co-sited chroma: even pixels sit on a sample, odd pixels between two. Pixel
// 2j + 1 for j < (w - 1) / 2 takes the mean of samples j and j + 1; the pixels
// after the last such pair take the last sample they reach.
void CYCbCrConverter::InterpolatedPairsRow(const BYTE* pY, const BYTE* pCb, const BYTE* pCr) {
    BYTE* pOut = NextTargetRow();
    const LONG nPairs = (m_nWidth - 1) / 2;
    BYTE aCb[kRun], aCr[kRun];
    for (LONG x0 = 0; x0 < m_nWidth; x0 += kRun) {
        const LONG n = std::min(kRun, m_nWidth - x0);
        for (LONG i = 0; i < n; ++i) {
            const LONG x = x0 + i, j = x >> 1;
            if ((x & 1) && j < nPairs) {
                aCb[i] = static_cast<BYTE>(MeanOf2(pCb[j] + pCb[j + 1]));
                aCr[i] = static_cast<BYTE>(MeanOf2(pCr[j] + pCr[j + 1]));
            } else {
                aCb[i] = pCb[j];
                aCr[i] = pCr[j];
            }
        }
        ConvertRun(pOut + 3 * x0, pY + x0, aCb, aCr, n);
    }
}

void CYCbCrConverter::RowBetween(const BYTE* pY, const BYTE* pOtherCb, const BYTE* pOtherCr) {
    BYTE* pOut = NextTargetRow();
    BYTE aCb[kRun], aCr[kRun];
    for (LONG x0 = 0; x0 < m_nWidth; x0 += kRun) {
        const LONG n = std::min(kRun, m_nWidth - x0);
        for (LONG i = 0; i < n; ++i) {
            aCb[i] = static_cast<BYTE>(MeanOf2(m_pCb[x0 + i] + pOtherCb[x0 + i]));
            aCr[i] = static_cast<BYTE>(MeanOf2(m_pCr[x0 + i] + pOtherCr[x0 + i]));
        }
        ConvertRun(pOut + 3 * x0, pY + x0, aCb, aCr, n);
    }
}

void CYCbCrConverter::InterpolatedPairsBetween(const BYTE* pY, const BYTE* pOtherCb,
                                               const BYTE* pOtherCr) {
    const BYTE* pCb = m_pCb;
    const BYTE* pCr = m_pCr;
    BYTE* pOut = NextTargetRow();
    const LONG nPairs = (m_nWidth - 1) / 2;
    BYTE aCb[kRun], aCr[kRun];
    for (LONG x0 = 0; x0 < m_nWidth; x0 += kRun) {
        const LONG n = std::min(kRun, m_nWidth - x0);
        for (LONG i = 0; i < n; ++i) {
            const LONG x = x0 + i, j = x >> 1;
            if ((x & 1) && j < nPairs) {
                aCb[i] =
                    static_cast<BYTE>(MeanOf4(pCb[j] + pCb[j + 1] + pOtherCb[j] + pOtherCb[j + 1]));
                aCr[i] =
                    static_cast<BYTE>(MeanOf4(pCr[j] + pCr[j + 1] + pOtherCr[j] + pOtherCr[j + 1]));
            } else {
                aCb[i] = static_cast<BYTE>(MeanOf2(pCb[j] + pOtherCb[j]));
                aCr[i] = static_cast<BYTE>(MeanOf2(pCr[j] + pOtherCr[j]));
            }
        }
        ConvertRun(pOut + 3 * x0, pY + x0, aCb, aCr, n);
    }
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
