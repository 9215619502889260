/*
 * Turns planar YCbCr rows into three-byte pixels and writes them to consecutive rows of a target
 * rectangle. SetTarget must come first; then each Convert runs BeginSource, which checks the
 * source and sets the row pointers, and passes the rows to the centred or the co-sited path. Those
 * paths pick a row method by the subsampling flags. A row method takes its output from
 * NextTargetRow, tries FusedRows, and otherwise expands the chroma in short runs for ConvertRun.
 * The target row, the rows left and a possible held-back row carry over from band to band, so one
 * converter serves one sequence of bands at a time.
 */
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
    // The added bit is the lowest bit of the whole part, which decides ties: 0x8000 (0.5) gives
    // 0xffff >> 16 = 0, while 0x18000 (1.5) gives 0x20000 >> 16 = 2.
    return static_cast<int>((v + 0x7fff + ((v >> 16) & 1)) >> 16);
}

} // namespace

int64_t YCbCrFixedCoefficient(YCbCrRational value) {
    if (value.dwDenominator == 0) return 0;
    // Exact form of trunc(n * 65536 / d + 0.5) for non-negative values.
    const uint64_t n = static_cast<uint64_t>(value.dwNumerator) << 17;
    const uint64_t d = value.dwDenominator;
    // Adding d before dividing by 2 * d rounds halves up without floating point. For 299/1000:
    // (39190528 + 1000) / 2000 = 19595. The shifted numerator needs at most 49 bits, so nothing
    // overflows.
    return static_cast<int64_t>((n + d) / (2 * d));
}

CYCbCrConverter::CYCbCrConverter(int iRed, int iBlue) : m_iRed(iRed), m_iBlue(iBlue) {}

CYCbCrConverter::~CYCbCrConverter() {
    delete[] m_pPending;
}

// TIFF 6.0 section 21: R = Cr * (2 - 2 * LumaRed) + Y, B likewise, and
// G = (Y - LumaBlue * B - LumaRed * R) / LumaGreen from the clipped R and B.
void CYCbCrConverter::Pixel(BYTE* pOut, int y, int cb, int cr) const {
    // The factor 2 is taken out of both terms, so y * 32768 becomes y in 16.16 form. With cr = 128
    // the first term vanishes and red equals y.
    const int64_t r = 2 * ((cr - 128) * (65536 - m_luma.nRed) + y * int64_t{32768});
    const int64_t b = 2 * ((cb - 128) * (65536 - m_luma.nBlue) + y * int64_t{32768});
    const int red = ClipRoundFixed(r);
    const int blue = ClipRoundFixed(b);
    // Red and blue are whole bytes here, so their products with the 16.16 coefficients have the
    // same scale as y << 16, and the division leaves a whole byte. Half the divisor is added for
    // rounding. BeginSource must have refused a green coefficient of 0 before this runs.
    const int64_t g =
        ((int64_t{y} << 16) + (m_luma.nGreen >> 1) - m_luma.nBlue * blue - m_luma.nRed * red) /
        m_luma.nGreen;
    pOut[m_iRed] = static_cast<BYTE>(red);
    pOut[1] = static_cast<BYTE>(std::clamp<int64_t>(g, 0, 255));
    pOut[m_iBlue] = static_cast<BYTE>(blue);
}

namespace {

// Rows are converted in runs of this many pixels, their chroma expanded on the stack.
constexpr LONG kRun = 256;

} // namespace

void CYCbCrConverter::ConvertRun(BYTE* pOut, const BYTE* pY, const BYTE* pCb, const BYTE* pCr,
                                 LONG n) const {
    // The row routine is used only when the coefficients allow it; otherwise Pixel does the work
    // one pixel at a time. A nonzero red offset tells the routine that blue comes first.
    if (m_rowLuma.bValid) {
        YCbCrRowToPixels(m_rowLuma, m_iRed != 0, pOut, pY, pCb, pCr, n);
        return;
    }
    for (LONG i = 0; i < n; ++i, pOut += 3)
        Pixel(pOut, pY[i], pCb[i], pCr[i]);
}

int CYCbCrConverter::SetTarget(CRgbBuffer* pTarget, LONG nLeft, LONG nTop, LONG nWidth,
                               LONG nHeight) {
    if (pTarget == nullptr || nLeft < 0 || nTop < 0 || nWidth <= 0 || nHeight <= 0)
        return kStatusBadArgument;
    // The sums are widened to 64 bits, so a large offset plus a large size cannot wrap round and
    // pass the test.
    if (pTarget->m_pPixels == nullptr || int64_t{nLeft} + nWidth > pTarget->m_iWidth ||
        int64_t{nTop} + nHeight > pTarget->m_iHeight)
        return kStatusBadArgument;
    // Pointer, stride and height are copied from the target, so its pixels must stay allocated and
    // in place until the last band is converted.
    m_pTarget = pTarget;
    m_pTargetPixels = pTarget->m_pPixels;
    m_nTargetStride = pTarget->m_iStride;
    m_nTargetHeight = pTarget->m_iHeight;
    m_nTargetLeft = nLeft;
    m_nTargetRow = nTop;
    m_nWidth = nWidth;
    m_nRowsLeft = nHeight;
    // A row held back for an earlier target is dropped, not written.
    m_bPending = false;
    return kStatusOk;
}

int CYCbCrConverter::Convert(const CYCbCrBuffer* pSource, LONG nLeft, LONG nTop) {
    LONG nRows = 0;
    const int status = BeginSource(pSource, nLeft, nTop, &nRows);
    if (status != kStatusOk) return status;
    // A positioning value other than centred is handled as co-sited.
    if (pSource->m_dwPositioning == YCBCR_POSITION_CENTERED)
        ConvertCentered(nRows);
    else
        ConvertCosited(nRows);
    return kStatusOk;
}

int CYCbCrConverter::ConvertBandOf(const CYCbCrBuffer* pSource, LONG nLeft, LONG nTop) {
    // True when the source goes on below the last row this call will write. With 8 source rows, a
    // target of 4 rows and nTop 0, 0 + 4 < 8 holds, so row 3 can use chroma rows 1 and 2. The flag
    // is cleared after the call so that a later plain Convert holds its row back as usual.
    m_bFinishFromBelow = pSource != nullptr && int64_t{nTop} + m_nRowsLeft < pSource->m_nHeight;
    const int status = Convert(pSource, nLeft, nTop);
    m_bFinishFromBelow = false;
    return status;
}

int CYCbCrConverter::BeginSource(const CYCbCrBuffer* pSource, LONG nLeft, LONG nTop, LONG* pnRows) {
    *pnRows = 0;
    // This must come before the flags are replaced below: the held-back row is laid out by the old
    // m_nHorzFlag, which WritePendingRowAlone still reads. That row is converted with the
    // coefficients of the new band, which are already set.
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
    // The shorter of what the source has below nTop and what the target still needs. It is 0 when
    // either is used up, which is accepted, and negative when nTop lies below the source, which is
    // refused.
    const LONG nRows = std::min(pSource->m_nHeight - nTop, m_nRowsLeft);
    // The corner must fall on a chroma sample, since the chroma pointers below are found by
    // dividing nLeft and nTop by the factors.
    if (nLeft % nHorz != 0 || nTop % nVert != 0 || int64_t{nLeft} + m_nWidth > pSource->m_nWidth ||
        nRows < 0)
        return kStatusBadArgument;
    m_pSource = pSource;
    m_nYStride = static_cast<size_t>(pSource->m_nWidth);
    m_nChromaStride = static_cast<size_t>(pSource->m_nChromaWidth);
    m_pY = pSource->YRow(nTop) + nLeft;
    m_pCb = pSource->CbRow(nTop / nVert) + nLeft / nHorz;
    m_pCr = pSource->CrRow(nTop / nVert) + nLeft / nHorz;
    // Counted down before the rows are converted, so m_nRowsLeft == 0 in ConvertCosited means that
    // this band completes the target.
    m_nRowsLeft -= nRows;
    *pnRows = nRows;
    return kStatusOk;
}

void CYCbCrConverter::ConvertCentered(LONG nRows) {
    if (m_nVertFlag) {
        // Both rows of a pair use the same chroma row, so chroma moves one row for two luma rows.
        for (LONG i = 0; i < nRows / 2; ++i) {
            if (m_nHorzFlag)
                TwoRowsSharedBlocks();
            else
                TwoRowsSharedChroma();
            m_pY += 2 * m_nYStride;
            m_pCb += m_nChromaStride;
            m_pCr += m_nChromaStride;
        }
        // An odd count leaves one row, whose chroma row the loop has already reached: 5 rows are
        // two pairs and this one.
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
    // The chroma row at m_pCb is the one below the luma row and the other is the one above, so
    // m_pCb must already have moved on when this is called.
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
    // The held-back row goes out first because NextTargetRow hands out rows in call order. Its own
    // chroma is the row above, and the first chroma row of this band is the row below.
    if (m_bPending) {
        const size_t nChroma = static_cast<size_t>((m_nWidth + m_nHorzFlag) >> m_nHorzFlag);
        const BYTE* pY = m_pPending;
        vertical(pY, pY + m_nWidth, pY + m_nWidth + nChroma);
        m_bPending = false;
    }
    // The loop stops before the last one or two rows, since the second row of a pair needs a
    // further chroma row. With 6 rows it writes rows 0 to 3, row 4 follows below, and row 5 is
    // settled by the cases after it. With 5 rows it also writes 0 to 3, and row 4 ends the band.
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
        if (m_bFinishFromBelow) {
            // The chroma row below is in the source: the row is written as a
            // pair's second row, with the chroma rows above and below it.
            m_pCb += m_nChromaStride;
            m_pCr += m_nChromaStride;
            vertical(m_pY, m_pCb - m_nChromaStride, m_pCr - m_nChromaStride);
        } else if (m_nRowsLeft == 0)
            horizontal(m_pY, m_pCb, m_pCr);
        else
            KeepPendingRow();
    }
}

void CYCbCrConverter::KeepPendingRow() {
    // Rounded up, because an odd width still needs a sample for its last pixel: 5 pixels with
    // halved chroma have 3 samples, so Cb starts at byte 5 and Cr at byte 8.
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
    // The row is copied because the next band may come from another buffer. NextTargetRow is not
    // called, so the target row stays reserved until the row is written.
    std::memcpy(m_pPending, m_pY, static_cast<size_t>(m_nWidth));
    std::memcpy(m_pPending + m_nWidth, m_pCb, nChroma);
    std::memcpy(m_pPending + m_nWidth + nChroma, m_pCr, nChroma);
    m_bPending = true;
}

void CYCbCrConverter::WritePendingRowAlone() {
    const size_t nChroma = static_cast<size_t>((m_nWidth + m_nHorzFlag) >> m_nHorzFlag);
    const BYTE* pY = m_pPending;
    // Without a chroma row below, only the horizontal step is applied, to the saved samples.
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
    // NextTargetRow advances the target, so it is called exactly once per row and its result
    // serves both the fused attempt and the fallback.
    BYTE* pOut = NextTargetRow();
    if (FusedRows(YCbCrChroma::SharedPairs, &pOut, &m_pY, 1)) return;
    BYTE aCb[kRun], aCr[kRun];
    for (LONG x0 = 0; x0 < m_nWidth; x0 += kRun) {
        const LONG n = std::min(kRun, m_nWidth - x0);
        ExpandSharedPairs(m_pCb, x0, n, aCb);
        ExpandSharedPairs(m_pCr, x0, n, aCr);
        ConvertRun(pOut + 3 * x0, m_pY + x0, aCb, aCr, n);
    }
}

void CYCbCrConverter::TwoRowsSharedChroma() {
    // A braced list is evaluated from left to right, so the first entry is the upper row of the
    // pair.
    BYTE* apOut[2] = {NextTargetRow(), NextTargetRow()};
    const BYTE* apY[2] = {m_pY, m_pY + m_nYStride};
    if (FusedRows(YCbCrChroma::Own, apOut, apY, 2)) return;
    for (int row = 0; row < 2; ++row)
        ConvertRun(apOut[row], apY[row], m_pCb, m_pCr, m_nWidth);
}

void CYCbCrConverter::TwoRowsSharedBlocks() {
    BYTE* apOut[2] = {NextTargetRow(), NextTargetRow()};
    const BYTE* apY[2] = {m_pY, m_pY + m_nYStride};
    if (FusedRows(YCbCrChroma::SharedPairs, apOut, apY, 2)) return;
    BYTE aCb[kRun], aCr[kRun];
    // Each run of chroma is expanded once and used for both rows. The run length bounds the stack
    // arrays whatever the width.
    for (LONG x0 = 0; x0 < m_nWidth; x0 += kRun) {
        const LONG n = std::min(kRun, m_nWidth - x0);
        ExpandSharedPairs(m_pCb, x0, n, aCb);
        ExpandSharedPairs(m_pCr, x0, n, aCr);
        for (int row = 0; row < 2; ++row)
            ConvertRun(apOut[row] + 3 * x0, m_pY + row * m_nYStride + x0, aCb, aCr, n);
    }
}

bool CYCbCrConverter::FusedRows(YCbCrChroma layout, BYTE* const* apOut, const BYTE* const* apY,
                                int nRows, const BYTE* pCb, const BYTE* pCr, const BYTE* pOtherCb,
                                const BYTE* pOtherCr) {
    YCbCrChromaRows chroma;
    chroma.layout = layout;
    // Null chroma pointers stand for the current rows; callers with a saved row, as in
    // WritePendingRowAlone, pass their own.
    chroma.pCb = pCb ? pCb : m_pCb;
    chroma.pCr = pCr ? pCr : m_pCr;
    chroma.pOtherCb = pOtherCb;
    chroma.pOtherCr = pOtherCr;
    // Counts the pairs whose odd pixel has a sample to its right. Widths 5 and 6 both have 3
    // samples and give 2 pairs; the remaining one or two pixels have only the last sample.
    chroma.nPairs = (m_nWidth - 1) / 2;
    return YCbCrFusedRowsToPixels(m_rowLuma, m_iRed != 0, chroma, apOut, apY, nRows, m_nWidth);
}

void CYCbCrConverter::PlainRowFrom(const BYTE* pY, const BYTE* pCb, const BYTE* pCr) {
    BYTE* pOut = NextTargetRow();
    if (FusedRows(YCbCrChroma::Own, &pOut, &pY, 1, pCb, pCr)) return;
    ConvertRun(pOut, pY, pCb, pCr, m_nWidth);
}

// Co-sited chroma: even pixels sit on a sample, odd pixels between two.
void CYCbCrConverter::InterpolatedPairsRow(const BYTE* pY, const BYTE* pCb, const BYTE* pCr) {
    BYTE* pOut = NextTargetRow();
    if (FusedRows(YCbCrChroma::InterpolatedPairs, &pOut, &pY, 1, pCb, pCr)) return;
    // The same count as in FusedRows, so both ways treat the right edge alike.
    const LONG nPairs = (m_nWidth - 1) / 2;
    BYTE aCb[kRun], aCr[kRun];
    for (LONG x0 = 0; x0 < m_nWidth; x0 += kRun) {
        const LONG n = std::min(kRun, m_nWidth - x0);
        ExpandInterpolatedPairs(pCb, nPairs, x0, n, aCb);
        ExpandInterpolatedPairs(pCr, nPairs, x0, n, aCr);
        ConvertRun(pOut + 3 * x0, pY + x0, aCb, aCr, n);
    }
}

void CYCbCrConverter::RowBetween(const BYTE* pY, const BYTE* pOtherCb, const BYTE* pOtherCr) {
    BYTE* pOut = NextTargetRow();
    if (FusedRows(YCbCrChroma::Between, &pOut, &pY, 1, m_pCb, m_pCr, pOtherCb, pOtherCr)) return;
    BYTE aCb[kRun], aCr[kRun];
    for (LONG x0 = 0; x0 < m_nWidth; x0 += kRun) {
        const LONG n = std::min(kRun, m_nWidth - x0);
        // Blends the current chroma row with the other one, sample by sample; the chroma has full
        // width here, so no horizontal step is needed.
        ExpandBetween(m_pCb, pOtherCb, x0, n, aCb);
        ExpandBetween(m_pCr, pOtherCr, x0, n, aCr);
        ConvertRun(pOut + 3 * x0, pY + x0, aCb, aCr, n);
    }
}

void CYCbCrConverter::InterpolatedPairsBetween(const BYTE* pY, const BYTE* pOtherCb,
                                               const BYTE* pOtherCr) {
    BYTE* pOut = NextTargetRow();
    if (FusedRows(YCbCrChroma::InterpolatedPairsBetween, &pOut, &pY, 1, m_pCb, m_pCr, pOtherCb,
                  pOtherCr))
        return;
    const LONG nPairs = (m_nWidth - 1) / 2;
    BYTE aCb[kRun], aCr[kRun];
    for (LONG x0 = 0; x0 < m_nWidth; x0 += kRun) {
        const LONG n = std::min(kRun, m_nWidth - x0);
        // Needs samples from both chroma rows, and for odd pixels also their right-hand
        // neighbours, so the pair count limits reading in both rows.
        ExpandInterpolatedPairsBetween(m_pCb, pOtherCb, nPairs, x0, n, aCb);
        ExpandInterpolatedPairsBetween(m_pCr, pOtherCr, nPairs, x0, n, aCr);
        ConvertRun(pOut + 3 * x0, pY + x0, aCb, aCr, n);
    }
}

CYCbCrToRgb::CYCbCrToRgb() : CYCbCrConverter(0, 2) {}

BYTE* CYCbCrToRgb::NextTargetRow() {
    // The row is advanced for the next caller, and the left offset is three bytes per pixel.
    const LONG nRow = m_nTargetRow++;
    return m_pTargetPixels + static_cast<size_t>(nRow) * m_nTargetStride + 3 * m_nTargetLeft;
}

CYCbCrToDib::CYCbCrToDib() : CYCbCrConverter(2, 0) {}

BYTE* CYCbCrToDib::NextTargetRow() {
    // Rows are mirrored over the height of the whole target, not of the rectangle: in a target of
    // 10 rows, row 0 goes to 9 and a rectangle with top 2 starts at 7.
    const LONG nRow = m_nTargetHeight - 1 - m_nTargetRow++;
    return m_pTargetPixels + static_cast<size_t>(nRow) * m_nTargetStride + 3 * m_nTargetLeft;
}

// Shares the byte offsets of the DIB writer, red at 2 and blue at 0; the two differ only in
// NextTargetRow.
CYCbCrToBgr::CYCbCrToBgr() : CYCbCrConverter(2, 0) {}

BYTE* CYCbCrToBgr::NextTargetRow() {
    const LONG nRow = m_nTargetRow++;
    return m_pTargetPixels + static_cast<size_t>(nRow) * m_nTargetStride + 3 * m_nTargetLeft;
}

// The new converter has no target yet, so Convert returns 1001 until SetTarget has succeeded.
CYCbCrConverter* MakeRgbConverter(const YCbCrRational* /*pCoefficients*/) {
    return new (std::nothrow) CYCbCrToRgb();
}

CYCbCrConverter* MakeDibConverter(const YCbCrRational* /*pCoefficients*/) {
    return new (std::nothrow) CYCbCrToDib();
}

CYCbCrConverter* MakeBgrConverter(const YCbCrRational* /*pCoefficients*/) {
    return new (std::nothrow) CYCbCrToBgr();
}
