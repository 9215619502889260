// Row kernels of the YCbCr to RGB conversion: the pixel equations over a run
// of pixels that carry their own chroma samples, and the chroma expansions
// that give every pixel of a subsampled row its sample, and both in one pass
// (16-bit AVX2 lanes, or a plain loop by table). Vector forms (SSE2 for the expansions, AVX2 for
// the equations, chosen at run time) compute exactly the bytes of the plain loops.
#pragma once

#include <windows.h>

#include <cstdint>

// Luma coefficients in 16.16 fixed point. 64-bit: they come from files and a
// numerator above its denominator must not overflow the pixel equations.
struct YCbCrFixedLuma {
    int64_t nRed = 0;
    int64_t nGreen = 0;
    int64_t nBlue = 0;
};

// The terms of the pixel equations in 32 bits, for coefficients of at most 1.0
// (65536) and a green coefficient of at least 1: then every sum stays below
// 2^26 and the division by the green coefficient becomes a multiplication by
// its reciprocal (see YCbCrRows.cpp for why that is exact).
struct YCbCrRowLuma {
    bool bValid = false;
    int32_t nCrScale = 0; // 2 * (65536 - red)
    int32_t nCbScale = 0; // 2 * (65536 - blue)
    int32_t nRed = 0;
    int32_t nBlue = 0;
    int32_t nHalfGreen = 0;
    uint64_t nGreenReciprocal = 0; // ceil(2^40 / green)
    double dGreenInverse = 0;      // 1 / green, rounded
    // For the plain loop (made when the vector forms are off): red and blue
    // are Y plus an offset by chroma sample and Y's parity, which carries the
    // ties-to-even rounding, limited by a table; see YCbCrRows.cpp.
    bool bOffsets = false;
    int16_t aRedOffset[256][2] = {}; // [sample][parity of Y]
    int16_t aBlueOffset[256][2] = {};
    // Without exact halves the offsets do not depend on Y's parity; then
    // they are kept by key: a sample (0 .. 255), 256 + the sum of two
    // samples, 767 + the sum of four, the latter two for their rounded mean.
    bool bKeyedOffsets = false;
    int16_t aRedByKey[1788] = {};
    int16_t aBlueByKey[1788] = {};
    // For the fused vector form, which works in 16-bit lanes: red and blue
    // scales as multiple * 65536 + rest with rest a 16-bit value, and the
    // negated red and blue coefficients as a pair of 16-bit values. Only for
    // red and blue coefficients up to 0.5 and a reciprocal in 32 bits.
    bool bFused16 = false;
    bool bFusedTies = false; // some chroma terms end in exactly one half
    int16_t nCrMultiple = 0, nCrRest = 0;
    int16_t nCbMultiple = 0, nCbRest = 0;
    int32_t nNegBlueRed = 0; // -blue in the low 16 bits, -red in the high 16
};

// The 32-bit terms of a coefficient set; bValid false outside that range.
YCbCrRowLuma YCbCrRowLumaOf(const YCbCrFixedLuma& luma);

// n pixels of 3 bytes, red first (or blue first when bBlueFirst), from pY[i],
// pCb[i], pCr[i]. The terms must be valid.
void YCbCrRowToPixels(const YCbCrRowLuma& luma, bool bBlueFirst, BYTE* pOut, const BYTE* pY,
                      const BYTE* pCb, const BYTE* pCr, LONG n);

// Where a row's chroma comes from, as the Expand functions below give it.
enum class YCbCrChroma {
    Own,                      // pCb[x]
    SharedPairs,              // ExpandSharedPairs
    Between,                  // ExpandBetween with the other row
    InterpolatedPairs,        // ExpandInterpolatedPairs
    InterpolatedPairsBetween, // ExpandInterpolatedPairsBetween with the other row
};

struct YCbCrChromaRows {
    YCbCrChroma layout = YCbCrChroma::Own;
    const BYTE* pCb = nullptr;
    const BYTE* pCr = nullptr;
    const BYTE* pOtherCb = nullptr; // the chroma rows below, for the Between layouts
    const BYTE* pOtherCr = nullptr;
    LONG nPairs = 0; // (width - 1) / 2, for the interpolating layouts
};

// The n pixels of nRows (1 or 2) rows from column 0 that take the same chroma:
// the bytes of the row's expansion and YCbCrRowToPixels in one pass, without
// the expanded row (16-bit AVX2 lanes, or the plain loop by table). False,
// with nothing written, for terms that only the separate forms take.
bool YCbCrFusedRowsToPixels(const YCbCrRowLuma& luma, bool bBlueFirst,
                            const YCbCrChromaRows& chroma, BYTE* const* apOut,
                            const BYTE* const* apY, int nRows, LONG n);

// Chroma of pixels x0 .. x0 + n - 1 of a row into pOut[0 .. n - 1].
// Pairs of pixels sharing sample x / 2.
void ExpandSharedPairs(const BYTE* pSamples, LONG x0, LONG n, BYTE* pOut);
// Co-sited samples of a row with nPairs = (width - 1) / 2: pixel 2j + 1 for
// j < nPairs takes the mean of samples j and j + 1, every other pixel x the
// sample x / 2.
void ExpandInterpolatedPairs(const BYTE* pSamples, LONG nPairs, LONG x0, LONG n, BYTE* pOut);
// The mean of sample x of two chroma rows.
void ExpandBetween(const BYTE* pSamples, const BYTE* pOther, LONG x0, LONG n, BYTE* pOut);
// ExpandInterpolatedPairs with every sample the mean of the two rows' samples
// (a mean of four for the pixels between two samples).
void ExpandInterpolatedPairsBetween(const BYTE* pSamples, const BYTE* pOther, LONG nPairs, LONG x0,
                                    LONG n, BYTE* pOut);

// Vector forms on (where the processor has them) or off; for tests.
void SetYCbCrVectorRows(bool bEnabled);
bool YCbCrVectorRowsAvailable();
