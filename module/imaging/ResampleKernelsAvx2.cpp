// AVX2 forms of the middle part of the row pass and of the column pass. They
// compute exactly the integer sums of the plain loops (same products, same
// rounding, same clipping), two output columns per 256-bit register in the row
// pass and sixteen samples per iteration in the column pass.
#include "module/imaging/ResampleKernelsVector.h"

#include "module/imaging/ResampleKernels.h"
#include "module/runtime/Compiler.h"
#include "module/runtime/VectorUnit.h"

#include <cstring>

#if QVLT_X86_VECTOR
#include <immintrin.h>

using namespace resample;

namespace {

#define QVLT_AVX2 QVLT_TARGET_AVX2

// Tap pair (j, j + 1) of one column as 16-bit lanes c0(j), c0(j+1), c1(j),
// c1(j+1), c2(j), c2(j+1), 0, 0, taken from the 6 bytes at 3j of a 16-byte load;
// pmaddwd with (wj, wj+1) repeated gives the three channel sums and a zero.
QVLT_AVX2 __m256i PairMask(int firstByte) {
    const char z = char(0x80);
    const char b = char(firstByte);
    return _mm256_setr_epi8(b, z, char(b + 3), z, char(b + 1), z, char(b + 4), z, char(b + 2), z,
                            char(b + 5), z, z, z, z, z, b, z, char(b + 3), z, char(b + 1), z,
                            char(b + 4), z, char(b + 2), z, char(b + 5), z, z, z, z, z);
}

template <int N>
QVLT_AVX2 int FilterMiddleAvx2(const uint8_t* row, int from, int to, int endByte, int16_t* out,
                               const int16_t* weights, const int16_t* positions) {
    constexpr int left = TapsLeft(N);
    // Bytes a column's loads reach past its first tap: one or two 16-byte loads.
    constexpr int reach = N <= 4 ? 16 : 28;
    const __m256i pair0 = PairMask(0);
    const __m256i pair1 = PairMask(6);
    const __m256i round = _mm256_set1_epi32(ROW_ROUND);
    // The low 16 bits of the three channel sums of each lane, in channel order
    // (the truncation of the plain loop's int16_t cast), then zeros.
    const char z = char(0x80);
    const __m256i low16 = _mm256_setr_epi8(0, 1, 4, 5, 8, 9, z, z, z, z, z, z, z, z, z, z, 0, 1, 4,
                                           5, 8, 9, z, z, z, z, z, z, z, z, z, z);
    // Positions never decrease, so the columns whose loads stay inside the row
    // end where the last one's do.
    while (to > from && 3 * (positions[to - 1] - left) + reach > endByte)
        --to;
    int x = from;
    for (; x + 1 < to; x += 2) {
        const int p0 = 3 * (positions[x] - left);
        const int p1 = 3 * (positions[x + 1] - left);
        const __m256i w = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(weights + 8 * x));
        const __m256i a = _mm256_loadu2_m128i(reinterpret_cast<const __m128i*>(row + p1),
                                              reinterpret_cast<const __m128i*>(row + p0));
        __m256i acc =
            _mm256_madd_epi16(_mm256_shuffle_epi8(a, pair0), _mm256_shuffle_epi32(w, 0x00));
        acc = _mm256_add_epi32(
            acc, _mm256_madd_epi16(_mm256_shuffle_epi8(a, pair1), _mm256_shuffle_epi32(w, 0x55)));
        if constexpr (N > 4) {
            const __m256i b = _mm256_loadu2_m128i(reinterpret_cast<const __m128i*>(row + p1 + 12),
                                                  reinterpret_cast<const __m128i*>(row + p0 + 12));
            acc = _mm256_add_epi32(acc, _mm256_madd_epi16(_mm256_shuffle_epi8(b, pair0),
                                                          _mm256_shuffle_epi32(w, 0xAA)));
            if constexpr (N > 6)
                acc = _mm256_add_epi32(acc, _mm256_madd_epi16(_mm256_shuffle_epi8(b, pair1),
                                                              _mm256_shuffle_epi32(w, 0xFF)));
        }
        acc = _mm256_srai_epi32(_mm256_add_epi32(acc, round), ROW_SHIFT);
        // Each 8-byte store puts one pixel's three samples and spills a zero
        // into the next pixel's first sample, which the next store overwrites.
        const __m256i samples = _mm256_shuffle_epi8(acc, low16);
        _mm_storel_epi64(reinterpret_cast<__m128i*>(out + 3 * x), _mm256_castsi256_si128(samples));
        _mm_storel_epi64(reinterpret_cast<__m128i*>(out + 3 * x + 3),
                         _mm256_extracti128_si256(samples, 1));
    }
    return x;
}

// One destination sample per 16-bit lane: slot pairs (k, k + 1) interleaved
// and multiplied by their weight pair with pmaddwd, summed in 32 bits,
// rounded, shifted and saturated to bytes (the clipping of the plain loop:
// below 0 to 0, from 256 on to 255). Pairs: (taps + 1) / 2; a slot without a
// tap has weight 0.
template <int Pairs>
QVLT_AVX2 int FilterColumnPairsAvx2(uint8_t* destination, int samples, const int16_t* ring,
                                    size_t stride, const int16_t slotWeight[RING_SLOTS]) {
    __m256i pairWeight[Pairs];
    for (int p = 0; p < Pairs; ++p) {
        int32_t both;
        std::memcpy(&both, slotWeight + 2 * p, sizeof both);
        pairWeight[p] = _mm256_set1_epi32(both);
    }
    const __m256i round = _mm256_set1_epi32(COLUMN_ROUND);
    int i = 0;
    for (; i + 16 <= samples; i += 16) {
        __m256i lo = round, hi = round;
        for (int p = 0; p < Pairs; ++p) {
            const int16_t* slot = ring + stride * size_t(2 * p) + i;
            const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(slot));
            const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(slot + stride));
            lo =
                _mm256_add_epi32(lo, _mm256_madd_epi16(_mm256_unpacklo_epi16(a, b), pairWeight[p]));
            hi =
                _mm256_add_epi32(hi, _mm256_madd_epi16(_mm256_unpackhi_epi16(a, b), pairWeight[p]));
        }
        // Per 128-bit lane lo holds samples 0-3 and hi 4-7 of that lane's eight,
        // so the packs restore sample order within each lane.
        const __m256i words = _mm256_packs_epi32(_mm256_srai_epi32(lo, COLUMN_SHIFT),
                                                 _mm256_srai_epi32(hi, COLUMN_SHIFT));
        const __m256i bytes = _mm256_permute4x64_epi64(_mm256_packus_epi16(words, words), 0x08);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(destination + i),
                         _mm256_castsi256_si128(bytes));
    }
    return i;
}

QVLT_AVX2 int FilterColumnAvx2(uint8_t* destination, int samples, const int16_t* ring,
                               size_t stride, const int16_t slotWeight[RING_SLOTS], int taps) {
    switch ((taps + 1) / 2) {
    case 2:
        return FilterColumnPairsAvx2<2>(destination, samples, ring, stride, slotWeight);
    case 3:
        return FilterColumnPairsAvx2<3>(destination, samples, ring, stride, slotWeight);
    case 4:
        return FilterColumnPairsAvx2<4>(destination, samples, ring, stride, slotWeight);
    default:
        return 0;
    }
}

// Eight pixels a step: each gather takes the four bytes at a pixel's offset
// (three channels and one byte that is dropped), the four sums of a channel
// are formed in 16 bits and the 3-byte pixels packed back.
QVLT_AVX2 int BoxPairsAvx2(const uint8_t* row0, const uint8_t* row1, const int32_t* first,
                           const int32_t* second, int count, int rowBytes, uint8_t* out) {
    const __m256i pack = _mm256_setr_epi8(0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1, 0,
                                          1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1);
    const __m256i zero = _mm256_setzero_si256();
    const int* p0 = reinterpret_cast<const int*>(row0);
    const int* p1 = reinterpret_cast<const int*>(row1);
    int j = 0;
    for (; j + 8 <= count && second[j + 7] + 4 <= rowBytes; j += 8) {
        const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(first + j));
        const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(second + j));
        const __m256i a0 = _mm256_i32gather_epi32(p0, a, 1);
        const __m256i b0 = _mm256_i32gather_epi32(p0, b, 1);
        const __m256i a1 = _mm256_i32gather_epi32(p1, a, 1);
        const __m256i b1 = _mm256_i32gather_epi32(p1, b, 1);
        const __m256i lo = _mm256_add_epi16(
            _mm256_add_epi16(_mm256_unpacklo_epi8(a0, zero), _mm256_unpacklo_epi8(b0, zero)),
            _mm256_add_epi16(_mm256_unpacklo_epi8(a1, zero), _mm256_unpacklo_epi8(b1, zero)));
        const __m256i hi = _mm256_add_epi16(
            _mm256_add_epi16(_mm256_unpackhi_epi8(a0, zero), _mm256_unpackhi_epi8(b0, zero)),
            _mm256_add_epi16(_mm256_unpackhi_epi8(a1, zero), _mm256_unpackhi_epi8(b1, zero)));
        const __m256i bytes =
            _mm256_packus_epi16(_mm256_srli_epi16(lo, 2), _mm256_srli_epi16(hi, 2));
        const __m256i pixels = _mm256_shuffle_epi8(bytes, pack);
        // 24 bytes: the first lane's 16-byte store spills 4 bytes that the
        // second lane's 12 overwrite.
        uint8_t* o = out + 3 * size_t(j);
        const __m128i high = _mm256_extracti128_si256(pixels, 1);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(o), _mm256_castsi256_si128(pixels));
        _mm_storel_epi64(reinterpret_cast<__m128i*>(o + 12), high);
        const int tail = _mm_cvtsi128_si32(_mm_srli_si128(high, 8));
        std::memcpy(o + 20, &tail, 4);
    }
    return j;
}

bool HaveAvx2() {
    return QvltCpuHasAvx2();
}

} // namespace

const VectorPasses* Avx2Passes() {
    static const VectorPasses passes = {
        {FilterMiddleAvx2<4>, FilterMiddleAvx2<5>, FilterMiddleAvx2<6>, FilterMiddleAvx2<7>,
         FilterMiddleAvx2<8>},
        FilterColumnAvx2,
        BoxPairsAvx2,
    };
    static const bool available = HaveAvx2();
    return available ? &passes : nullptr;
}

#else

const VectorPasses* Avx2Passes() {
    return nullptr;
}

#endif
