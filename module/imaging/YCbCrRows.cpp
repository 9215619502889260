#include "module/imaging/YCbCrRows.h"

#include "module/runtime/Compiler.h"
#include "module/runtime/VectorUnit.h"

#include <cstring>

#include <algorithm>

#if QVLT_X86_VECTOR
#include <immintrin.h>
#define QVLT_YCBCR_X86 1
#define QVLT_AVX2 QVLT_TARGET_AVX2
#else
#define QVLT_YCBCR_X86 0
#endif

// The pixel equations in 32 bits. With coefficients in [0, 65536]:
//   r = Y * 65536 + (Cr - 128) * 2 * (65536 - LR), |r| < 2^25, likewise b;
//   n = Y * 65536 + LG / 2 - LB * blue - LR * red, -2^26 < n < 255 * 65536 + 32768 < 2^24.
// Green is n / LG truncated toward zero and limited to 0..255, so 0 for n <= 0.
// Scalar, and vector when M fits 32 bits (LG >= 257): floor(n * M / 2^40)
//   with M = ceil(2^40 / LG). M * LG = 2^40 + e with 0 <= e < LG <= 2^16, so
//   n * M / 2^40 = n / LG + n * e / (LG * 2^40), and n * e < 2^40 keeps the
//   excess below 1 / LG: the floor is exact.
// Vector otherwise: trunc(n * fl(1 / LG) + 2^-20) in double. Where the
//   quotient q is below 256 the product is off by less than 2^-43; a
//   non-integral q is at least 1 / LG >= 2^-16 away from the next integer, so
//   the bias neither lifts it there nor lets an integral q fall below itself.
namespace {

bool g_bVectorRows = true;
#if QVLT_YCBCR_X86
bool HaveAvx2();
#endif

// Red = clip((Y * 65536 + t + 0x7fff + parity) >> 16) with t = (Cr - 128) *
// scale and parity the lowest bit of Y + floor(t / 65536). Adding Y * 65536
// leaves the fraction of t alone, so the rounded value is Y + floor(t / 65536)
// + 1 when the fraction is above one half, or equal to it and the parity odd.
// The offset thus depends on the sample and on Y's parity only.
void ChromaOffsets(int32_t nScale, int16_t aOffset[2][256]) {
    for (int c = 0; c < 256; ++c) {
        const int32_t t = (c - 128) * nScale;
        const int32_t whole = t >> 16;
        const int32_t fraction = t & 0xffff;
        for (int parity = 0; parity < 2; ++parity)
            aOffset[parity][c] = static_cast<int16_t>(
                whole + (fraction > 0x8000 || (fraction == 0x8000 && ((parity + whole) & 1))));
    }
}

// Y + offset lies in -256 ... 511 for scales up to 2 * 65536.
constexpr int kClipBase = 256;
struct ClipTable {
    BYTE a[3 * 256];
    constexpr ClipTable() : a() {
        for (int i = 0; i < 3 * 256; ++i)
            a[i] = static_cast<BYTE>(i < kClipBase ? 0 : i - kClipBase > 255 ? 255 : i - kClipBase);
    }
};
constexpr ClipTable kClip;

} // namespace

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
    row.dGreenInverse = 1.0 / static_cast<double>(luma.nGreen);
#if QVLT_YCBCR_X86
    const bool bVector = g_bVectorRows && HaveAvx2();
#else
    const bool bVector = false;
#endif
    if (!bVector) {
        ChromaOffsets(row.nCrScale, row.aRedOffset);
        ChromaOffsets(row.nCbScale, row.aBlueOffset);
        row.bOffsets = true;
    }
    return row;
}

namespace {

// 16.16 fixed point to a byte, rounded to nearest with ties to even. Below 0
// the rounded value is at most 0 and from 0xff0000 on at least 255, so
// limiting after rounding gives the clipped byte.
inline int32_t ClipRoundFixed32(int32_t v) {
    return std::clamp((v + 0x7fff + ((v >> 16) & 1)) >> 16, 0, 255);
}

// Means of chroma samples from their sum, rounded to nearest with ties to even.
inline BYTE MeanOf2(int s) {
    return static_cast<BYTE>((s + ((s >> 1) & 1)) >> 1);
}
inline BYTE MeanOf4(int s) {
    return static_cast<BYTE>((s + ((s >> 1) & 3)) >> 2);
}

// The terms are held in locals: the byte stores could alias the luma record,
// which would make every pixel load them again.
template <int iRed, int iBlue>
void PixelsFrom(const YCbCrRowLuma& luma, BYTE* pOut, const BYTE* pY, const BYTE* pCb,
                const BYTE* pCr, LONG i, LONG n) {
    const int32_t nCrScale = luma.nCrScale, nCbScale = luma.nCbScale;
    const int32_t nRed = luma.nRed, nBlue = luma.nBlue, nHalfGreen = luma.nHalfGreen;
    const uint64_t nReciprocal = luma.nGreenReciprocal;
    for (pOut += 3 * i; i < n; ++i, pOut += 3) {
        const int32_t y = int32_t{pY[i]} << 16;
        const int32_t red = ClipRoundFixed32(y + (pCr[i] - 128) * nCrScale);
        const int32_t blue = ClipRoundFixed32(y + (pCb[i] - 128) * nCbScale);
        const int32_t g = y + nHalfGreen - nBlue * blue - nRed * red;
        const uint64_t q = (static_cast<uint64_t>(std::max(g, 0)) * nReciprocal) >> 40;
        pOut[iRed] = static_cast<BYTE>(red);
        pOut[1] = static_cast<BYTE>(std::min<uint64_t>(q, 255));
        pOut[iBlue] = static_cast<BYTE>(blue);
    }
}

// The plain loop with the chroma offsets: one table access per channel
// instead of the rounding and limiting of the equations.
template <int iRed, int iBlue>
void PixelsByOffsets(const YCbCrRowLuma& luma, BYTE* pOut, const BYTE* pY, const BYTE* pCb,
                     const BYTE* pCr, LONG n) {
    const int32_t nRed = luma.nRed, nBlue = luma.nBlue, nHalfGreen = luma.nHalfGreen;
    const uint64_t nReciprocal = luma.nGreenReciprocal;
    const BYTE* const pClip = kClip.a + kClipBase;
    for (LONG i = 0; i < n; ++i, pOut += 3) {
        const int y = pY[i];
        const int32_t red = pClip[y + luma.aRedOffset[y & 1][pCr[i]]];
        const int32_t blue = pClip[y + luma.aBlueOffset[y & 1][pCb[i]]];
        const int32_t g = (y << 16) + nHalfGreen - nBlue * blue - nRed * red;
        const uint64_t q = (static_cast<uint64_t>(std::max(g, 0)) * nReciprocal) >> 40;
        pOut[iRed] = static_cast<BYTE>(red);
        pOut[1] = static_cast<BYTE>(std::min<uint64_t>(q, 255));
        pOut[iBlue] = static_cast<BYTE>(blue);
    }
}

#if QVLT_YCBCR_X86

// Asked once, on first use, so that no static initialiser order matters.
bool HaveAvx2() {
    static const bool bHave = [] { return QvltCpuHasAvx2(); }();
    return bHave;
}

QVLT_AVX2 inline __m256i Bytes8(const BYTE* p) {
    return _mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)));
}

QVLT_AVX2 inline __m256i ClipRoundFixed8(__m256i v) {
    const __m256i parity = _mm256_and_si256(_mm256_srai_epi32(v, 16), _mm256_set1_epi32(1));
    const __m256i rounded = _mm256_srai_epi32(
        _mm256_add_epi32(_mm256_add_epi32(v, _mm256_set1_epi32(0x7fff)), parity), 16);
    return _mm256_min_epi32(_mm256_max_epi32(rounded, _mm256_setzero_si256()),
                            _mm256_set1_epi32(255));
}

// Eight pixels a step; gives the number of pixels done (all, or none of fewer than 8).
template <bool bBlueFirst, bool bIntegerGreen>
QVLT_AVX2 LONG PixelsAvx2(const YCbCrRowLuma& luma, BYTE* pOut, const BYTE* pY, const BYTE* pCb,
                          const BYTE* pCr, LONG n) {
    const __m256i k128 = _mm256_set1_epi32(128);
    const __m256i crScale = _mm256_set1_epi32(luma.nCrScale);
    const __m256i cbScale = _mm256_set1_epi32(luma.nCbScale);
    const __m256i lumaRed = _mm256_set1_epi32(luma.nRed);
    const __m256i lumaBlue = _mm256_set1_epi32(luma.nBlue);
    const __m256i halfGreen = _mm256_set1_epi32(luma.nHalfGreen);
    const __m256d inverse = _mm256_set1_pd(luma.dGreenInverse);
    const __m256d bias = _mm256_set1_pd(0x1p-20);
    const __m256i reciprocal = _mm256_set1_epi64x(static_cast<int64_t>(luma.nGreenReciprocal));
    // Bytes 0, 1, 2 of each 32-bit pixel, four pixels to 12 bytes per lane.
    const __m256i pack = _mm256_setr_epi8(0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1, 0,
                                          1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1);
    auto step = [&](LONG i) QVLT_AVX2 {
        const __m256i y = _mm256_slli_epi32(Bytes8(pY + i), 16);
        const __m256i cb = _mm256_sub_epi32(Bytes8(pCb + i), k128);
        const __m256i cr = _mm256_sub_epi32(Bytes8(pCr + i), k128);
        const __m256i red = ClipRoundFixed8(_mm256_add_epi32(y, _mm256_mullo_epi32(cr, crScale)));
        const __m256i blue = ClipRoundFixed8(_mm256_add_epi32(y, _mm256_mullo_epi32(cb, cbScale)));
        const __m256i g = _mm256_sub_epi32(
            _mm256_sub_epi32(_mm256_add_epi32(y, halfGreen), _mm256_mullo_epi32(lumaBlue, blue)),
            _mm256_mullo_epi32(lumaRed, red));
        __m256i green;
        if constexpr (bIntegerGreen) {
            // floor(n * M / 2^40), M below 2^32: pmuludq on the even and the
            // odd 32-bit lanes, the quotients put back in their lanes.
            const __m256i n = _mm256_max_epi32(g, _mm256_setzero_si256());
            const __m256i even = _mm256_srli_epi64(_mm256_mul_epu32(n, reciprocal), 40);
            const __m256i odd =
                _mm256_srli_epi64(_mm256_mul_epu32(_mm256_srli_epi64(n, 32), reciprocal), 8);
            green = _mm256_blend_epi32(even, odd, 0xaa);
        } else {
            const __m256d gLow = _mm256_add_pd(
                _mm256_mul_pd(_mm256_cvtepi32_pd(_mm256_castsi256_si128(g)), inverse), bias);
            const __m256d gHigh = _mm256_add_pd(
                _mm256_mul_pd(_mm256_cvtepi32_pd(_mm256_extracti128_si256(g, 1)), inverse), bias);
            green = _mm256_inserti128_si256(_mm256_castsi128_si256(_mm256_cvttpd_epi32(gLow)),
                                            _mm256_cvttpd_epi32(gHigh), 1);
        }
        green = _mm256_min_epi32(_mm256_max_epi32(green, _mm256_setzero_si256()),
                                 _mm256_set1_epi32(255));
        const __m256i first = bBlueFirst ? blue : red;
        const __m256i last = bBlueFirst ? red : blue;
        const __m256i pixels =
            _mm256_shuffle_epi8(_mm256_or_si256(_mm256_or_si256(first, _mm256_slli_epi32(green, 8)),
                                                _mm256_slli_epi32(last, 16)),
                                pack);
        // 24 bytes: the first lane's 16-byte store spills 4 bytes that the
        // second lane's 12 overwrite.
        BYTE* p = pOut + 3 * i;
        const __m128i high = _mm256_extracti128_si256(pixels, 1);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(p), _mm256_castsi256_si128(pixels));
        _mm_storel_epi64(reinterpret_cast<__m128i*>(p + 12), high);
        const int tail = _mm_cvtsi128_si32(_mm_srli_si128(high, 8));
        std::memcpy(p + 20, &tail, 4);
    };
    if (n < 8) return 0;
    LONG i = 0;
    for (; i + 8 <= n; i += 8)
        step(i);
    // The pixels that whole steps leave: the last eight, some again.
    if (i < n) step(n - 8);
    return n;
}

inline __m128i Load8(const BYTE* p) {
    return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p));
}
inline void Store16(BYTE* p, __m128i v) {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v);
}
inline __m128i Widen(__m128i v) {
    return _mm_unpacklo_epi8(v, _mm_setzero_si128());
}
inline __m128i MeanOf2x8(__m128i s) {
    return _mm_srli_epi16(_mm_add_epi16(s, _mm_and_si128(_mm_srli_epi16(s, 1), _mm_set1_epi16(1))),
                          1);
}
inline __m128i MeanOf4x8(__m128i s) {
    return _mm_srli_epi16(_mm_add_epi16(s, _mm_and_si128(_mm_srli_epi16(s, 1), _mm_set1_epi16(3))),
                          2);
}

#endif

} // namespace

void YCbCrRowToPixels(const YCbCrRowLuma& luma, bool bBlueFirst, BYTE* pOut, const BYTE* pY,
                      const BYTE* pCb, const BYTE* pCr, LONG n) {
    if (luma.bOffsets) {
        if (bBlueFirst)
            PixelsByOffsets<2, 0>(luma, pOut, pY, pCb, pCr, n);
        else
            PixelsByOffsets<0, 2>(luma, pOut, pY, pCb, pCr, n);
        return;
    }
    LONG i = 0;
#if QVLT_YCBCR_X86
    if (g_bVectorRows && HaveAvx2()) {
        // The reciprocal fits 32 bits from a green coefficient of 257 on.
        const bool bInteger = luma.nGreenReciprocal <= 0xffffffffu;
        if (bBlueFirst)
            i = bInteger ? PixelsAvx2<true, true>(luma, pOut, pY, pCb, pCr, n)
                         : PixelsAvx2<true, false>(luma, pOut, pY, pCb, pCr, n);
        else
            i = bInteger ? PixelsAvx2<false, true>(luma, pOut, pY, pCb, pCr, n)
                         : PixelsAvx2<false, false>(luma, pOut, pY, pCb, pCr, n);
    }
#endif
    if (bBlueFirst)
        PixelsFrom<2, 0>(luma, pOut, pY, pCb, pCr, i, n);
    else
        PixelsFrom<0, 2>(luma, pOut, pY, pCb, pCr, i, n);
}

// Vector blocks of 16 pixels from an even x take samples x / 2 .. x / 2 + 7;
// the interpolating forms also read sample x / 2 + 8 and need the block to
// end before the pixels after the last pair: x + 16 <= 2 * nPairs. The pixels
// that the whole blocks leave are done by one block that overlaps the last.
// Gives the number of pixels done (of the first `regular`).
template <typename Block> LONG Blocks16(LONG x0, LONG regular, Block block) {
    LONG i = 0;
#if QVLT_YCBCR_X86
    if (!g_bVectorRows || x0 % 2 != 0 || regular < 16) return 0;
    for (; i + 16 <= regular; i += 16)
        block(i);
    if (i < regular) {
        i = (regular - 16) & ~LONG{1};
        block(i);
        i += 16;
    }
#else
    (void)x0;
    (void)regular;
    (void)block;
#endif
    return i;
}

void ExpandSharedPairs(const BYTE* pSamples, LONG x0, LONG n, BYTE* pOut) {
    LONG i = Blocks16(x0, n, [&]([[maybe_unused]] LONG at) {
#if QVLT_YCBCR_X86
        const __m128i s = Load8(pSamples + (x0 + at) / 2);
        Store16(pOut + at, _mm_unpacklo_epi8(s, s));
#endif
    });
    for (; i < n; ++i)
        pOut[i] = pSamples[(x0 + i) >> 1];
}

// Pixels of the run before the two that may follow the last pair.
inline LONG RegularPixels(LONG nPairs, LONG x0, LONG n) {
    return std::clamp(2 * nPairs - x0, LONG{0}, n);
}

void ExpandInterpolatedPairs(const BYTE* pSamples, LONG nPairs, LONG x0, LONG n, BYTE* pOut) {
    LONG i = Blocks16(x0, RegularPixels(nPairs, x0, n), [&]([[maybe_unused]] LONG at) {
#if QVLT_YCBCR_X86
        const BYTE* p = pSamples + (x0 + at) / 2;
        const __m128i a = Load8(p);
        const __m128i mean = MeanOf2x8(_mm_add_epi16(Widen(a), Widen(Load8(p + 1))));
        Store16(pOut + at, _mm_unpacklo_epi8(a, _mm_packus_epi16(mean, mean)));
#endif
    });
    // Whole pairs of the regular part, an even pixel on sample j and the odd
    // one after it between j and j + 1; the rest pixel by pixel.
    const LONG regular = RegularPixels(nPairs, x0, n);
    if (i < regular && ((x0 + i) & 1) != 0) {
        const LONG j = (x0 + i) >> 1;
        pOut[i++] = MeanOf2(pSamples[j] + pSamples[j + 1]);
    }
    for (; i + 2 <= regular; i += 2) {
        const BYTE* p = pSamples + ((x0 + i) >> 1);
        pOut[i] = p[0];
        pOut[i + 1] = MeanOf2(p[0] + p[1]);
    }
    for (; i < n; ++i) {
        const LONG x = x0 + i, j = x >> 1;
        pOut[i] = (x & 1) && j < nPairs ? MeanOf2(pSamples[j] + pSamples[j + 1]) : pSamples[j];
    }
}

void ExpandBetween(const BYTE* pSamples, const BYTE* pOther, LONG x0, LONG n, BYTE* pOut) {
    LONG i = Blocks16(x0, n, [&]([[maybe_unused]] LONG at) {
#if QVLT_YCBCR_X86
        for (LONG half = 0; half < 16; half += 8) {
            const LONG x = x0 + at + half;
            const __m128i mean =
                MeanOf2x8(_mm_add_epi16(Widen(Load8(pSamples + x)), Widen(Load8(pOther + x))));
            _mm_storel_epi64(reinterpret_cast<__m128i*>(pOut + at + half),
                             _mm_packus_epi16(mean, mean));
        }
#endif
    });
    for (; i < n; ++i)
        pOut[i] = MeanOf2(pSamples[x0 + i] + pOther[x0 + i]);
}

void ExpandInterpolatedPairsBetween(const BYTE* pSamples, const BYTE* pOther, LONG nPairs, LONG x0,
                                    LONG n, BYTE* pOut) {
    LONG i = Blocks16(x0, RegularPixels(nPairs, x0, n), [&]([[maybe_unused]] LONG at) {
#if QVLT_YCBCR_X86
        const LONG j = (x0 + at) / 2;
        const __m128i here = _mm_add_epi16(Widen(Load8(pSamples + j)), Widen(Load8(pOther + j)));
        const __m128i next =
            _mm_add_epi16(Widen(Load8(pSamples + j + 1)), Widen(Load8(pOther + j + 1)));
        const __m128i even = MeanOf2x8(here);
        const __m128i odd = MeanOf4x8(_mm_add_epi16(here, next));
        Store16(pOut + at,
                _mm_unpacklo_epi8(_mm_packus_epi16(even, even), _mm_packus_epi16(odd, odd)));
#endif
    });
    const LONG regular = RegularPixels(nPairs, x0, n);
    if (i < regular && ((x0 + i) & 1) != 0) {
        const LONG j = (x0 + i) >> 1;
        pOut[i++] = MeanOf4(pSamples[j] + pSamples[j + 1] + pOther[j] + pOther[j + 1]);
    }
    if (i + 2 <= regular) {
        // The sum of the two rows at sample j serves pixels 2j - 1, 2j and 2j + 1.
        LONG j = (x0 + i) >> 1;
        int here = pSamples[j] + pOther[j];
        for (; i + 2 <= regular; i += 2, ++j) {
            const int next = pSamples[j + 1] + pOther[j + 1];
            pOut[i] = MeanOf2(here);
            pOut[i + 1] = MeanOf4(here + next);
            here = next;
        }
    }
    for (; i < n; ++i) {
        const LONG x = x0 + i, j = x >> 1;
        pOut[i] = (x & 1) && j < nPairs
                      ? MeanOf4(pSamples[j] + pSamples[j + 1] + pOther[j] + pOther[j + 1])
                      : MeanOf2(pSamples[j] + pOther[j]);
    }
}

void SetYCbCrVectorRows(bool bEnabled) {
    g_bVectorRows = bEnabled;
}

bool YCbCrVectorRowsAvailable() {
#if QVLT_YCBCR_X86
    return HaveAvx2();
#else
    return false;
#endif
}
