// AVX2 forms of the middle part of the row pass and of the column pass. They
// compute exactly the integer sums of the plain loops (same products, same
// rounding, same clipping), two output columns per 256-bit register in the row
// pass and eight per iteration in the column pass.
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
QVLT_AVX2 int FilterMiddleAvx2(const uint8_t* row, int from, int to, int endByte,
                               int16_t* const rings[3], int slot, const int16_t* weights,
                               const int16_t* positions) {
    constexpr int left = TapsLeft(N);
    // Bytes a column's loads reach past its first tap: one or two 16-byte loads.
    constexpr int reach = N <= 4 ? 16 : 28;
    const __m256i pair0 = PairMask(0);
    const __m256i pair1 = PairMask(6);
    const __m256i round = _mm256_set1_epi32(ROW_ROUND);
    int16_t* const ring0 = rings[0];
    int16_t* const ring1 = rings[1];
    int16_t* const ring2 = rings[2];
    alignas(32) int32_t sums[8];
    int x = from;
    for (; x + 1 < to; x += 2) {
        const int p0 = 3 * (positions[x] - left);
        const int p1 = 3 * (positions[x + 1] - left);
        if (p1 + reach > endByte) break;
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
        _mm256_store_si256(reinterpret_cast<__m256i*>(sums), acc);
        ring0[RING_SLOTS * x + slot] = int16_t(sums[0]);
        ring1[RING_SLOTS * x + slot] = int16_t(sums[1]);
        ring2[RING_SLOTS * x + slot] = int16_t(sums[2]);
        ring0[RING_SLOTS * (x + 1) + slot] = int16_t(sums[4]);
        ring1[RING_SLOTS * (x + 1) + slot] = int16_t(sums[5]);
        ring2[RING_SLOTS * (x + 1) + slot] = int16_t(sums[6]);
    }
    return x;
}

// Sums of eight columns of one ring: ring slots times slot weights, rounded,
// shifted and saturated to bytes (the clipping of the plain loop: below 0 to 0,
// from 256 on to 255). The eight results are in the low 8 bytes, in column order.
QVLT_AVX2 __m128i ColumnSums8(const int16_t* ring, __m256i slotWeights) {
    const __m256i* r = reinterpret_cast<const __m256i*>(ring);
    const __m256i s01 = _mm256_madd_epi16(_mm256_loadu_si256(r), slotWeights);
    const __m256i s23 = _mm256_madd_epi16(_mm256_loadu_si256(r + 1), slotWeights);
    const __m256i s45 = _mm256_madd_epi16(_mm256_loadu_si256(r + 2), slotWeights);
    const __m256i s67 = _mm256_madd_epi16(_mm256_loadu_si256(r + 3), slotWeights);
    // Lanes after the two rounds of pairwise adds: x0 x2 x4 x6 | x1 x3 x5 x7.
    const __m256i h = _mm256_hadd_epi32(_mm256_hadd_epi32(s01, s23), _mm256_hadd_epi32(s45, s67));
    const __m256i ordered =
        _mm256_permutevar8x32_epi32(h, _mm256_setr_epi32(0, 4, 1, 5, 2, 6, 3, 7));
    const __m256i v =
        _mm256_srai_epi32(_mm256_add_epi32(ordered, _mm256_set1_epi32(COLUMN_ROUND)), COLUMN_SHIFT);
    const __m128i words =
        _mm_packs_epi32(_mm256_castsi256_si128(v), _mm256_extracti128_si256(v, 1));
    return _mm_packus_epi16(words, words);
}

QVLT_AVX2 int FilterColumnAvx2(uint8_t* destination, int width, int16_t* const rings[3],
                               const int16_t slotWeight[RING_SLOTS]) {
    const __m128i w = _mm_loadu_si128(reinterpret_cast<const __m128i*>(slotWeight));
    const __m256i slotWeights = _mm256_broadcastsi128_si256(w);
    const char z = char(0x80);
    // Interleave c0 (bytes 0-7) and c1 (bytes 8-15) of one register with c2 of another.
    const __m128i loFrom01 = _mm_setr_epi8(0, 8, z, 1, 9, z, 2, 10, z, 3, 11, z, 4, 12, z, 5);
    const __m128i loFrom2 = _mm_setr_epi8(z, z, 0, z, z, 1, z, z, 2, z, z, 3, z, z, 4, z);
    const __m128i hiFrom01 = _mm_setr_epi8(13, z, 6, 14, z, 7, 15, z, z, z, z, z, z, z, z, z);
    const __m128i hiFrom2 = _mm_setr_epi8(z, 5, z, z, 6, z, z, 7, z, z, z, z, z, z, z, z);
    int x = 0;
    for (; x + 8 <= width; x += 8) {
        const __m128i c0 = ColumnSums8(rings[0] + RING_SLOTS * x, slotWeights);
        const __m128i c1 = ColumnSums8(rings[1] + RING_SLOTS * x, slotWeights);
        const __m128i c2 = ColumnSums8(rings[2] + RING_SLOTS * x, slotWeights);
        const __m128i c01 = _mm_unpacklo_epi64(c0, c1);
        const __m128i lo =
            _mm_or_si128(_mm_shuffle_epi8(c01, loFrom01), _mm_shuffle_epi8(c2, loFrom2));
        const __m128i hi =
            _mm_or_si128(_mm_shuffle_epi8(c01, hiFrom01), _mm_shuffle_epi8(c2, hiFrom2));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(destination + 3 * x), lo);
        _mm_storel_epi64(reinterpret_cast<__m128i*>(destination + 3 * x + 16), hi);
    }
    return x;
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
