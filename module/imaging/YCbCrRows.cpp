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
void ChromaOffsets(int32_t nScale, int16_t aOffset[256][2]) {
    for (int c = 0; c < 256; ++c) {
        const int32_t t = (c - 128) * nScale;
        const int32_t whole = t >> 16;
        const int32_t fraction = t & 0xffff;
        for (int parity = 0; parity < 2; ++parity)
            aOffset[c][parity] = static_cast<int16_t>(
                whole + (fraction > 0x8000 || (fraction == 0x8000 && ((parity + whole) & 1))));
    }
}

// Means of chroma samples from their sum, rounded to nearest with ties to even.
inline BYTE MeanOf2(int s) {
    return static_cast<BYTE>((s + ((s >> 1) & 1)) >> 1);
}
inline BYTE MeanOf4(int s) {
    return static_cast<BYTE>((s + ((s >> 1) & 3)) >> 2);
}

// Keys of the offsets of a mean of two and of four samples (YCbCrRowLuma).
constexpr int kMean2Key = 256;
constexpr int kMean4Key = 767;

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
    // The 16-bit terms: a scale s in 65536 .. 2^17 (coefficients up to 0.5)
    // is m * 65536 + k with m = round(s / 65536), 1 or 2, and k even in
    // -32768 .. 32767, so (C - 128) * s splits into m * (C - 128) * 65536 plus
    // a 16 x 16-bit product (see TermsOf).
    auto split = [](int32_t nScale, int16_t* pMultiple, int16_t* pRest) {
        const int32_t m = (nScale + 32768) >> 16;
        *pMultiple = static_cast<int16_t>(m);
        *pRest = static_cast<int16_t>(nScale - m * 65536);
    };
    if (bVector && luma.nRed <= 32768 && luma.nBlue <= 32768 &&
        row.nGreenReciprocal <= 0xffffffffu) {
        row.bFused16 = true;
        split(row.nCrScale, &row.nCrMultiple, &row.nCrRest);
        split(row.nCbScale, &row.nCbMultiple, &row.nCbRest);
        // Halves arise only where (C - 128) * k ends in exactly 0x8000.
        for (int c = -128; c < 128 && !row.bFusedTies; ++c)
            row.bFusedTies =
                ((c * row.nCrRest) & 0xffff) == 0x8000 || ((c * row.nCbRest) & 0xffff) == 0x8000;
        row.nNegBlueRed =
            static_cast<int32_t>((static_cast<uint32_t>(-luma.nBlue) & 0xffff) |
                                 ((static_cast<uint32_t>(-luma.nRed) & 0xffff) << 16));
    }
    if (!bVector) {
        ChromaOffsets(row.nCrScale, row.aRedOffset);
        ChromaOffsets(row.nCbScale, row.aBlueOffset);
        row.bOffsets = true;
        row.bKeyedOffsets = true;
        for (int c = 0; c < 256; ++c)
            row.bKeyedOffsets = row.bKeyedOffsets && row.aRedOffset[c][0] == row.aRedOffset[c][1] &&
                                row.aBlueOffset[c][0] == row.aBlueOffset[c][1];
        if (row.bKeyedOffsets) {
            auto keyed = [](const int16_t aOffset[256][2], int16_t* pByKey) {
                for (int c = 0; c < 256; ++c)
                    pByKey[c] = aOffset[c][0];
                for (int sum = 0; sum <= 510; ++sum)
                    pByKey[kMean2Key + sum] = aOffset[MeanOf2(sum)][0];
                for (int sum = 0; sum <= 1020; ++sum)
                    pByKey[kMean4Key + sum] = aOffset[MeanOf4(sum)][0];
            };
            keyed(row.aRedOffset, row.aRedByKey);
            keyed(row.aBlueOffset, row.aBlueByKey);
        }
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

// The terms are held in locals: the byte stores could alias the luma record,
// which would make every pixel load them again.
template <int iRed, int iBlue, int nShift = 0>
void PixelsFrom(const YCbCrRowLuma& luma, BYTE* pOut, const BYTE* pY, const BYTE* pCb,
                const BYTE* pCr, LONG i, LONG n) {
    const int32_t nCrScale = luma.nCrScale, nCbScale = luma.nCbScale;
    const int32_t nRed = luma.nRed, nBlue = luma.nBlue, nHalfGreen = luma.nHalfGreen;
    const uint64_t nReciprocal = luma.nGreenReciprocal;
    for (pOut += 3 * i; i < n; ++i, pOut += 3) {
        const int32_t y = int32_t{pY[i]} << 16;
        const int32_t red = ClipRoundFixed32(y + (pCr[i >> nShift] - 128) * nCrScale);
        const int32_t blue = ClipRoundFixed32(y + (pCb[i >> nShift] - 128) * nCbScale);
        const int32_t g = y + nHalfGreen - nBlue * blue - nRed * red;
        const uint64_t q = (static_cast<uint64_t>(std::max(g, 0)) * nReciprocal) >> 40;
        pOut[iRed] = static_cast<BYTE>(red);
        pOut[1] = static_cast<BYTE>(std::min<uint64_t>(q, 255));
        pOut[iBlue] = static_cast<BYTE>(blue);
    }
}

// Stores one pixel whose red and blue are known: green follows from Y and
// them by the reciprocal of its coefficient.
template <int iRed, int iBlue>
inline void StorePixel(BYTE* pOut, int y, int32_t red, int32_t blue, int32_t nRed, int32_t nBlue,
                       int32_t nHalfGreen, uint64_t nReciprocal) {
    const int32_t g = (y << 16) + nHalfGreen - nBlue * blue - nRed * red;
    const uint64_t q = (static_cast<uint64_t>(std::max(g, 0)) * nReciprocal) >> 40;
    pOut[iRed] = static_cast<BYTE>(red);
    pOut[1] = static_cast<BYTE>(std::min<uint64_t>(q, 255));
    pOut[iBlue] = static_cast<BYTE>(blue);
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
        StorePixel<iRed, iBlue>(pOut, y, pClip[y + luma.aRedOffset[pCr[i]][y & 1]],
                                pClip[y + luma.aBlueOffset[pCb[i]][y & 1]], nRed, nBlue, nHalfGreen,
                                nReciprocal);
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

// Where the chroma of pixel x comes from, for the fused conversion: At(x) for
// any pixel, Pair(j) for pixels 2j and 2j + 1 of the first RegularPairs(n)
// pairs, and on x86 Vector16(x) for the 16 pixels from an even x while x + 16
// <= VectorEnd(n), as 16-bit lanes. The same means as the Expand functions.
struct OwnSamples {
    const BYTE* p;
    int At(LONG x) const { return p[x]; }
    int KeyAt(LONG x) const { return p[x]; }
    void PairKeys(LONG j, int* pEven, int* pOdd) const { Pair(j, pEven, pOdd); }
    void Pair(LONG j, int* pEven, int* pOdd) const {
        *pEven = p[2 * j];
        *pOdd = p[2 * j + 1];
    }
    LONG RegularPairs(LONG n) const { return n / 2; }
    LONG VectorEnd(LONG n) const { return n; }
#if QVLT_YCBCR_X86
    QVLT_AVX2 __m256i Vector16(LONG x) const {
        return _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + x)));
    }
#endif
};

struct SharedSamples {
    const BYTE* p;
    int At(LONG x) const { return p[x >> 1]; }
    int KeyAt(LONG x) const { return p[x >> 1]; }
    void PairKeys(LONG j, int* pEven, int* pOdd) const { Pair(j, pEven, pOdd); }
    void Pair(LONG j, int* pEven, int* pOdd) const { *pEven = *pOdd = p[j]; }
    LONG RegularPairs(LONG n) const { return n / 2; }
    LONG VectorEnd(LONG n) const { return n; }
#if QVLT_YCBCR_X86
    QVLT_AVX2 __m256i Vector16(LONG x) const {
        const __m128i s = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p + x / 2));
        return _mm256_cvtepu8_epi16(_mm_unpacklo_epi8(s, s));
    }
#endif
};

struct SamplesBetween {
    const BYTE* p;
    const BYTE* q;
    int At(LONG x) const { return MeanOf2(p[x] + q[x]); }
    int KeyAt(LONG x) const { return kMean2Key + p[x] + q[x]; }
    void PairKeys(LONG j, int* pEven, int* pOdd) const {
        *pEven = KeyAt(2 * j);
        *pOdd = KeyAt(2 * j + 1);
    }
    void Pair(LONG j, int* pEven, int* pOdd) const {
        *pEven = At(2 * j);
        *pOdd = At(2 * j + 1);
    }
    LONG RegularPairs(LONG n) const { return n / 2; }
    LONG VectorEnd(LONG n) const { return n; }
#if QVLT_YCBCR_X86
    QVLT_AVX2 __m256i Vector16(LONG x) const {
        const __m256i s = _mm256_add_epi16(
            _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + x))),
            _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(q + x))));
        return _mm256_srli_epi16(
            _mm256_add_epi16(s, _mm256_and_si256(_mm256_srli_epi16(s, 1), _mm256_set1_epi16(1))),
            1);
    }
#endif
};

struct InterpolatedSamples {
    const BYTE* p;
    LONG nPairs;
    int At(LONG x) const {
        const LONG j = x >> 1;
        return (x & 1) && j < nPairs ? MeanOf2(p[j] + p[j + 1]) : p[j];
    }
    int KeyAt(LONG x) const {
        const LONG j = x >> 1;
        return (x & 1) && j < nPairs ? kMean2Key + p[j] + p[j + 1] : p[j];
    }
    void PairKeys(LONG j, int* pEven, int* pOdd) const {
        *pEven = p[j];
        *pOdd = kMean2Key + p[j] + p[j + 1];
    }
    void Pair(LONG j, int* pEven, int* pOdd) const {
        *pEven = p[j];
        *pOdd = MeanOf2(p[j] + p[j + 1]);
    }
    LONG RegularPairs(LONG n) const { return std::min(nPairs, n / 2); }
    LONG VectorEnd(LONG n) const { return std::min(2 * nPairs, n); }
#if QVLT_YCBCR_X86
    QVLT_AVX2 __m256i Vector16(LONG x) const {
        const BYTE* s = p + x / 2;
        const __m128i here = Widen(Load8(s));
        const __m128i odd = MeanOf2x8(_mm_add_epi16(here, Widen(Load8(s + 1))));
        return _mm256_set_m128i(_mm_unpackhi_epi16(here, odd), _mm_unpacklo_epi16(here, odd));
    }
#endif
};

struct InterpolatedSamplesBetween {
    const BYTE* p;
    const BYTE* q;
    LONG nPairs;
    int At(LONG x) const {
        const LONG j = x >> 1;
        return (x & 1) && j < nPairs ? MeanOf4(p[j] + p[j + 1] + q[j] + q[j + 1])
                                     : MeanOf2(p[j] + q[j]);
    }
    int KeyAt(LONG x) const {
        const LONG j = x >> 1;
        return (x & 1) && j < nPairs ? kMean4Key + p[j] + p[j + 1] + q[j] + q[j + 1]
                                     : kMean2Key + p[j] + q[j];
    }
    void PairKeys(LONG j, int* pEven, int* pOdd) const {
        const int here = p[j] + q[j];
        *pEven = kMean2Key + here;
        *pOdd = kMean4Key + here + p[j + 1] + q[j + 1];
    }
    void Pair(LONG j, int* pEven, int* pOdd) const {
        const int here = p[j] + q[j];
        *pEven = MeanOf2(here);
        *pOdd = MeanOf4(here + p[j + 1] + q[j + 1]);
    }
    LONG RegularPairs(LONG n) const { return std::min(nPairs, n / 2); }
    LONG VectorEnd(LONG n) const { return std::min(2 * nPairs, n); }
#if QVLT_YCBCR_X86
    QVLT_AVX2 __m256i Vector16(LONG x) const {
        const LONG j = x / 2;
        const __m128i here = _mm_add_epi16(Widen(Load8(p + j)), Widen(Load8(q + j)));
        const __m128i next = _mm_add_epi16(Widen(Load8(p + j + 1)), Widen(Load8(q + j + 1)));
        const __m128i even = MeanOf2x8(here);
        const __m128i odd = MeanOf4x8(_mm_add_epi16(here, next));
        return _mm256_set_m128i(_mm_unpackhi_epi16(even, odd), _mm_unpacklo_epi16(even, odd));
    }
#endif
};

// One pixel from Y and the offset pairs of its chroma samples.
template <int iRed, int iBlue> struct OffsetPixel {
    const int16_t (*pRedOffset)[2];
    const int16_t (*pBlueOffset)[2];
    int32_t nRed, nBlue, nHalfGreen;
    uint64_t nReciprocal;
    const BYTE* pClip;

    void operator()(BYTE* pOut, int y, int cb, int cr) const {
        StorePixel<iRed, iBlue>(pOut, y, pClip[y + pRedOffset[cr][y & 1]],
                                pClip[y + pBlueOffset[cb][y & 1]], nRed, nBlue, nHalfGreen,
                                nReciprocal);
    }
};

// The plain fused loop: chroma by pairs of pixels, straight into the offset
// tables. The terms are copied into a local record: the byte stores could
// alias the caller's, which would make every pixel load them again.
template <int iRed, int iBlue, int nRows, typename Samples>
void FusedRowsByOffsets(const YCbCrRowLuma& luma, BYTE* const* apOut, const BYTE* const* apY,
                        Samples cb, Samples cr, LONG n) {
    const OffsetPixel<iRed, iBlue> pixel{
        luma.aRedOffset, luma.aBlueOffset,      luma.nRed,          luma.nBlue,
        luma.nHalfGreen, luma.nGreenReciprocal, kClip.a + kClipBase};
    BYTE* pOut0 = apOut[0];
    BYTE* pOut1 = apOut[nRows - 1];
    const BYTE* pY0 = apY[0];
    const BYTE* pY1 = apY[nRows - 1];
    const LONG nRegular = cb.RegularPairs(n);
    for (LONG j = 0; j < nRegular; ++j) {
        int cbEven, cbOdd, crEven, crOdd;
        cb.Pair(j, &cbEven, &cbOdd);
        cr.Pair(j, &crEven, &crOdd);
        const LONG x = 2 * j;
        pixel(pOut0 + 3 * x, pY0[x], cbEven, crEven);
        pixel(pOut0 + 3 * x + 3, pY0[x + 1], cbOdd, crOdd);
        if constexpr (nRows == 2) {
            pixel(pOut1 + 3 * x, pY1[x], cbEven, crEven);
            pixel(pOut1 + 3 * x + 3, pY1[x + 1], cbOdd, crOdd);
        }
    }
    for (LONG x = 2 * nRegular; x < n; ++x) {
        pixel(pOut0 + 3 * x, pY0[x], cb.At(x), cr.At(x));
        if constexpr (nRows == 2) pixel(pOut1 + 3 * x, pY1[x], cb.At(x), cr.At(x));
    }
}

// One pixel from Y and the parity-free offsets of its chroma.
template <int iRed, int iBlue> struct KeyedPixel {
    int32_t nRed, nBlue, nHalfGreen;
    uint64_t nReciprocal;
    const BYTE* pClip;

    void operator()(BYTE* pOut, int y, int nBlueOffset, int nRedOffset) const {
        StorePixel<iRed, iBlue>(pOut, y, pClip[y + nRedOffset], pClip[y + nBlueOffset], nRed, nBlue,
                                nHalfGreen, nReciprocal);
    }
};

// The plain fused loop for coefficients without exact halves: one offset
// lookup per chroma value, means included, and one clip lookup per channel.
template <int iRed, int iBlue, int nRows, typename Samples>
void FusedRowsByKeys(const YCbCrRowLuma& luma, BYTE* const* apOut, const BYTE* const* apY,
                     Samples cb, Samples cr, LONG n) {
    const KeyedPixel<iRed, iBlue> pixel{luma.nRed, luma.nBlue, luma.nHalfGreen,
                                        luma.nGreenReciprocal, kClip.a + kClipBase};
    const int16_t* pRed = luma.aRedByKey;
    const int16_t* pBlue = luma.aBlueByKey;
    BYTE* pOut0 = apOut[0];
    BYTE* pOut1 = apOut[nRows - 1];
    const BYTE* pY0 = apY[0];
    const BYTE* pY1 = apY[nRows - 1];
    const LONG nRegular = cb.RegularPairs(n);
    for (LONG j = 0; j < nRegular; ++j) {
        int cbEven, cbOdd, crEven, crOdd;
        cb.PairKeys(j, &cbEven, &cbOdd);
        cr.PairKeys(j, &crEven, &crOdd);
        const int blueEven = pBlue[cbEven], blueOdd = pBlue[cbOdd];
        const int redEven = pRed[crEven], redOdd = pRed[crOdd];
        const LONG x = 2 * j;
        pixel(pOut0 + 3 * x, pY0[x], blueEven, redEven);
        pixel(pOut0 + 3 * x + 3, pY0[x + 1], blueOdd, redOdd);
        if constexpr (nRows == 2) {
            pixel(pOut1 + 3 * x, pY1[x], blueEven, redEven);
            pixel(pOut1 + 3 * x + 3, pY1[x + 1], blueOdd, redOdd);
        }
    }
    for (LONG x = 2 * nRegular; x < n; ++x) {
        const int blue = pBlue[cb.KeyAt(x)], red = pRed[cr.KeyAt(x)];
        pixel(pOut0 + 3 * x, pY0[x], blue, red);
        if constexpr (nRows == 2) pixel(pOut1 + 3 * x, pY1[x], blue, red);
    }
}

// The 32-bit equations of PixelsFrom for pixels i .. n - 1.
template <int iRed, int iBlue, typename Samples>
void FusedRowByEquations(const YCbCrRowLuma& luma, BYTE* pOut, const BYTE* pY, Samples cb,
                         Samples cr, LONG i, LONG n) {
    for (pOut += 3 * i; i < n; ++i, pOut += 3) {
        const int32_t y = int32_t{pY[i]} << 16;
        const int32_t red = ClipRoundFixed32(y + (cr.At(i) - 128) * luma.nCrScale);
        const int32_t blue = ClipRoundFixed32(y + (cb.At(i) - 128) * luma.nCbScale);
        const int32_t g = y + luma.nHalfGreen - luma.nBlue * blue - luma.nRed * red;
        const uint64_t q = (static_cast<uint64_t>(std::max(g, 0)) * luma.nGreenReciprocal) >> 40;
        pOut[iRed] = static_cast<BYTE>(red);
        pOut[1] = static_cast<BYTE>(std::min<uint64_t>(q, 255));
        pOut[iBlue] = static_cast<BYTE>(blue);
    }
}

#if QVLT_YCBCR_X86

// Red (or blue) before clipping is round(Y + t / 65536) for the chroma term
// t = (C - 128) * scale, halves to even. With scale = m * 65536 + k (k even)
// the value rounded halves up is Y + m * (C - 128) + pmulhrsw(C - 128, k / 2),
// since pmulhrsw gives floor((a * b + 2^14) / 2^15); where the fraction of t
// is exactly one half the result is made even by clearing its lowest bit.
// Only some coefficients give such halves (bTies).
struct ChromaTerms16 {
    __m256i rounded;
    __m256i tie; // 1 where t ends in exactly one half
};

// The constants of one channel's terms, in registers for the whole row.
struct ChromaScale16 {
    __m128i multipleShift; // m - 1: (C - 128) * m as a shift
    __m256i halfRest;      // k / 2
    __m256i rest;          // k
};

QVLT_AVX2 inline ChromaScale16 ScaleOf(int16_t nMultiple, int16_t nRest) {
    return {_mm_cvtsi32_si128(nMultiple - 1), _mm256_set1_epi16(static_cast<int16_t>(nRest / 2)),
            _mm256_set1_epi16(nRest)};
}

template <bool bTies>
QVLT_AVX2 inline ChromaTerms16 TermsOf(__m256i samples, const ChromaScale16& scale) {
    const __m256i c = _mm256_sub_epi16(samples, _mm256_set1_epi16(128));
    ChromaTerms16 terms{_mm256_add_epi16(_mm256_sll_epi16(c, scale.multipleShift),
                                         _mm256_mulhrs_epi16(c, scale.halfRest)),
                        _mm256_setzero_si256()};
    if constexpr (bTies)
        terms.tie = _mm256_srli_epi16(
            _mm256_cmpeq_epi16(_mm256_mullo_epi16(c, scale.rest), _mm256_set1_epi16(-32768)), 15);
    return terms;
}

template <bool bTies> QVLT_AVX2 inline __m256i Channel16(__m256i y, const ChromaTerms16& terms) {
    __m256i v = _mm256_add_epi16(y, terms.rounded);
    if constexpr (bTies) v = _mm256_andnot_si256(terms.tie, v);
    return _mm256_min_epi16(_mm256_max_epi16(v, _mm256_setzero_si256()), _mm256_set1_epi16(255));
}

// floor(n / green) for 0 <= n < 2^24 on eight 32-bit lanes, as PixelsAvx2.
QVLT_AVX2 inline __m256i GreenQuotient(__m256i g, __m256i reciprocal) {
    const __m256i n = _mm256_max_epi32(g, _mm256_setzero_si256());
    const __m256i even = _mm256_srli_epi64(_mm256_mul_epu32(n, reciprocal), 40);
    const __m256i odd =
        _mm256_srli_epi64(_mm256_mul_epu32(_mm256_srli_epi64(n, 32), reciprocal), 8);
    return _mm256_blend_epi32(even, odd, 0xaa);
}

// 16 pixels of three 16-byte channel vectors as 48 bytes, first, green, last.
QVLT_AVX2 inline void Store48(BYTE* p, __m128i first, __m128i green, __m128i last) {
    // Output byte o takes byte o / 3 of channel o % 3; -1 elsewhere.
    const __m128i f0 = _mm_setr_epi8(0, -1, -1, 1, -1, -1, 2, -1, -1, 3, -1, -1, 4, -1, -1, 5);
    const __m128i g0 = _mm_setr_epi8(-1, 0, -1, -1, 1, -1, -1, 2, -1, -1, 3, -1, -1, 4, -1, -1);
    const __m128i l0 = _mm_setr_epi8(-1, -1, 0, -1, -1, 1, -1, -1, 2, -1, -1, 3, -1, -1, 4, -1);
    const __m128i f1 = _mm_setr_epi8(-1, -1, 6, -1, -1, 7, -1, -1, 8, -1, -1, 9, -1, -1, 10, -1);
    const __m128i g1 = _mm_setr_epi8(5, -1, -1, 6, -1, -1, 7, -1, -1, 8, -1, -1, 9, -1, -1, 10);
    const __m128i l1 = _mm_setr_epi8(-1, 5, -1, -1, 6, -1, -1, 7, -1, -1, 8, -1, -1, 9, -1, -1);
    const __m128i f2 =
        _mm_setr_epi8(-1, 11, -1, -1, 12, -1, -1, 13, -1, -1, 14, -1, -1, 15, -1, -1);
    const __m128i g2 =
        _mm_setr_epi8(-1, -1, 11, -1, -1, 12, -1, -1, 13, -1, -1, 14, -1, -1, 15, -1);
    const __m128i l2 =
        _mm_setr_epi8(10, -1, -1, 11, -1, -1, 12, -1, -1, 13, -1, -1, 14, -1, -1, 15);
    auto part = [&](__m128i mf, __m128i mg, __m128i ml) QVLT_AVX2 {
        return _mm_or_si128(_mm_or_si128(_mm_shuffle_epi8(first, mf), _mm_shuffle_epi8(green, mg)),
                            _mm_shuffle_epi8(last, ml));
    };
    _mm_storeu_si128(reinterpret_cast<__m128i*>(p), part(f0, g0, l0));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(p + 16), part(f1, g1, l1));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(p + 32), part(f2, g2, l2));
}

// 16 pixels a step, chroma from the samples' own 16-bit lanes; gives the
// number of pixels done from column 0.
template <bool bBlueFirst, bool bTies, int nRows, typename Samples>
QVLT_AVX2 LONG FusedRowsAvx2(const YCbCrRowLuma& luma, BYTE* const* apOut, const BYTE* const* apY,
                             Samples cb, Samples cr, LONG n) {
    // Green / 2 (at most 32768) as the low half of 32-bit lanes whose high
    // half is Y: Y * 65536 + green / 2 in one unpack.
    const __m256i halfGreen = _mm256_set1_epi16(static_cast<int16_t>(luma.nHalfGreen));
    const __m256i negBlueRed = _mm256_set1_epi32(luma.nNegBlueRed);
    const __m256i reciprocal = _mm256_set1_epi64x(static_cast<int64_t>(luma.nGreenReciprocal));
    const ChromaScale16 crScale = ScaleOf(luma.nCrMultiple, luma.nCrRest);
    const ChromaScale16 cbScale = ScaleOf(luma.nCbMultiple, luma.nCbRest);
    const BYTE* const apRowY[2] = {apY[0], apY[nRows - 1]};
    BYTE* const apRowOut[2] = {apOut[0], apOut[nRows - 1]};
    auto step = [&](LONG i) QVLT_AVX2 {
        const ChromaTerms16 red = TermsOf<bTies>(cr.Vector16(i), crScale);
        const ChromaTerms16 blue = TermsOf<bTies>(cb.Vector16(i), cbScale);
        for (int row = 0; row < nRows; ++row) {
            const __m256i y = _mm256_cvtepu8_epi16(
                _mm_loadu_si128(reinterpret_cast<const __m128i*>(apRowY[row] + i)));
            const __m256i r = Channel16<bTies>(y, red);
            const __m256i b = Channel16<bTies>(y, blue);
            // Y * 65536 + green / 2 - blue * LB - red * LR on 32-bit lanes,
            // pixels 0-3 and 8-11 in the low half, 4-7 and 12-15 in the high.
            const __m256i gLow =
                _mm256_add_epi32(_mm256_unpacklo_epi16(halfGreen, y),
                                 _mm256_madd_epi16(_mm256_unpacklo_epi16(b, r), negBlueRed));
            const __m256i gHigh =
                _mm256_add_epi32(_mm256_unpackhi_epi16(halfGreen, y),
                                 _mm256_madd_epi16(_mm256_unpackhi_epi16(b, r), negBlueRed));
            const __m256i g =
                _mm256_min_epu16(_mm256_packus_epi32(GreenQuotient(gLow, reciprocal),
                                                     GreenQuotient(gHigh, reciprocal)),
                                 _mm256_set1_epi16(255));
            // Bytes: first 0-7, green 0-7 | first 8-15, green 8-15; then last twice.
            const __m256i fg =
                _mm256_permute4x64_epi64(_mm256_packus_epi16(bBlueFirst ? b : r, g), 0xd8);
            const __m256i last = bBlueFirst ? r : b;
            const __m256i ll = _mm256_permute4x64_epi64(_mm256_packus_epi16(last, last), 0x08);
            Store48(apRowOut[row] + 3 * i, _mm256_castsi256_si128(fg),
                    _mm256_extracti128_si256(fg, 1), _mm256_castsi256_si128(ll));
        }
    };
    const LONG nEnd = cb.VectorEnd(n);
    if (nEnd < 16) return 0;
    LONG i = 0;
    for (; i + 16 <= nEnd; i += 16)
        step(i);
    // The pixels that whole steps leave: one more step from the last even
    // column that fits, which does some pixels again.
    if (i < nEnd) {
        i = (nEnd - 16) & ~LONG{1};
        step(i);
        i += 16;
    }
    return i;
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

namespace {

template <int iRed, int iBlue, typename Samples>
void FusedRows(const YCbCrRowLuma& luma, BYTE* const* apOut, const BYTE* const* apY, int nRows,
               Samples cb, Samples cr, LONG n) {
    if (luma.bKeyedOffsets) {
        if (nRows == 2)
            FusedRowsByKeys<iRed, iBlue, 2>(luma, apOut, apY, cb, cr, n);
        else
            FusedRowsByKeys<iRed, iBlue, 1>(luma, apOut, apY, cb, cr, n);
        return;
    }
    if (luma.bOffsets) {
        if (nRows == 2)
            FusedRowsByOffsets<iRed, iBlue, 2>(luma, apOut, apY, cb, cr, n);
        else
            FusedRowsByOffsets<iRed, iBlue, 1>(luma, apOut, apY, cb, cr, n);
        return;
    }
    LONG i = 0;
#if QVLT_YCBCR_X86
    constexpr bool bBlueFirst = iRed == 2;
    if (nRows == 2)
        i = luma.bFusedTies ? FusedRowsAvx2<bBlueFirst, true, 2>(luma, apOut, apY, cb, cr, n)
                            : FusedRowsAvx2<bBlueFirst, false, 2>(luma, apOut, apY, cb, cr, n);
    else
        i = luma.bFusedTies ? FusedRowsAvx2<bBlueFirst, true, 1>(luma, apOut, apY, cb, cr, n)
                            : FusedRowsAvx2<bBlueFirst, false, 1>(luma, apOut, apY, cb, cr, n);
#endif
    for (int row = 0; row < nRows; ++row)
        FusedRowByEquations<iRed, iBlue>(luma, apOut[row], apY[row], cb, cr, i, n);
}

template <int iRed, int iBlue>
void FusedRowsOf(const YCbCrRowLuma& luma, const YCbCrChromaRows& c, BYTE* const* apOut,
                 const BYTE* const* apY, int nRows, LONG n) {
    switch (c.layout) {
    case YCbCrChroma::Own:
        return FusedRows<iRed, iBlue>(luma, apOut, apY, nRows, OwnSamples{c.pCb}, OwnSamples{c.pCr},
                                      n);
    case YCbCrChroma::SharedPairs:
        return FusedRows<iRed, iBlue>(luma, apOut, apY, nRows, SharedSamples{c.pCb},
                                      SharedSamples{c.pCr}, n);
    case YCbCrChroma::Between:
        return FusedRows<iRed, iBlue>(luma, apOut, apY, nRows, SamplesBetween{c.pCb, c.pOtherCb},
                                      SamplesBetween{c.pCr, c.pOtherCr}, n);
    case YCbCrChroma::InterpolatedPairs:
        return FusedRows<iRed, iBlue>(luma, apOut, apY, nRows, InterpolatedSamples{c.pCb, c.nPairs},
                                      InterpolatedSamples{c.pCr, c.nPairs}, n);
    case YCbCrChroma::InterpolatedPairsBetween:
        return FusedRows<iRed, iBlue>(luma, apOut, apY, nRows,
                                      InterpolatedSamplesBetween{c.pCb, c.pOtherCb, c.nPairs},
                                      InterpolatedSamplesBetween{c.pCr, c.pOtherCr, c.nPairs}, n);
    }
}

} // namespace

bool YCbCrFusedRowsToPixels(const YCbCrRowLuma& luma, bool bBlueFirst,
                            const YCbCrChromaRows& chroma, BYTE* const* apOut,
                            const BYTE* const* apY, int nRows, LONG n) {
    if (!luma.bValid || nRows < 1 || nRows > 2 || n <= 0) return false;
    bool bFused = luma.bOffsets;
#if QVLT_YCBCR_X86
    bFused = bFused || (luma.bFused16 && g_bVectorRows && HaveAvx2());
#endif
    if (!bFused) return false;
    if (bBlueFirst)
        FusedRowsOf<2, 0>(luma, chroma, apOut, apY, nRows, n);
    else
        FusedRowsOf<0, 2>(luma, chroma, apOut, apY, nRows, n);
    return true;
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
