#include "module/jpeg/JpegIdct.h"

#include "module/runtime/Compiler.h"
#include "module/runtime/VectorUnit.h"

#if QVLT_X86_VECTOR && defined(__SSE2__)
#include <immintrin.h>

#include <initializer_list>
#endif

// Fixed point: the constants carry CONST_BITS fraction bits. Pass 1 (columns)
// keeps PASS1_BITS extra bits of precision in its output and so descales by
// CONST_BITS - PASS1_BITS = 11; pass 2 (rows) removes those and the factor 8 of
// the 2-D transform, descaling by CONST_BITS + PASS1_BITS + 3 = 18.
//
// Overflow budget: inputs are below 2^23 (a 16-bit coefficient times an 8-bit
// quantiser). Pass 1 sums at most 2^23 * 2^3 * 2^15 = 2^41 (2^30 after its
// descale) and pass 2 at most 2^30 * 2^3 * 2^15 = 2^48, so 64-bit
// intermediates never overflow; valid data stays
// far inside 32 bits (the IJG budget 8 + CONST_BITS + PASS1_BITS <= 26), and
// 64 bits only keep damaged data defined. Results are identical either way.

namespace {

constexpr int CONST_BITS = 13;
constexpr int PASS1_BITS = 2;

constexpr int64_t FIX_0_298631336 = 2446;  // FIX(0.298631336)
constexpr int64_t FIX_0_390180644 = 3196;  // FIX(0.390180644)
constexpr int64_t FIX_0_541196100 = 4433;  // FIX(0.541196100)
constexpr int64_t FIX_0_765366865 = 6270;  // FIX(0.765366865)
constexpr int64_t FIX_0_899976223 = 7373;  // FIX(0.899976223)
constexpr int64_t FIX_1_175875602 = 9633;  // FIX(1.175875602)
constexpr int64_t FIX_1_501321110 = 12299; // FIX(1.501321110)
constexpr int64_t FIX_1_847759065 = 15137; // FIX(1.847759065)
constexpr int64_t FIX_1_961570560 = 16069; // FIX(1.961570560)
constexpr int64_t FIX_2_053119869 = 16819; // FIX(2.053119869)
constexpr int64_t FIX_2_562915447 = 20995; // FIX(2.562915447)
constexpr int64_t FIX_3_072711026 = 25172; // FIX(3.072711026)

// Right shift by n with rounding to nearest (arithmetic shift for negatives).
constexpr int64_t Descale(int64_t x, int n) {
    return (x + (int64_t{1} << (n - 1))) >> n;
}

// The one place samples are limited: level shift, then 0..255.
inline BYTE RangeLimit(int64_t x) {
    x += 128;
    return static_cast<BYTE>(x < 0 ? 0 : x > 255 ? 255 : x);
}

// One 1-D IDCT of eight inputs s0..s7 (s[k * step]); results in the order
// 0..7, unscaled (CONST_BITS fraction bits), each plus `bias`. Every output
// takes the DC part of the even half exactly once, so a rounding constant
// (and a level shift) added there reaches all eight with two additions.
struct Idct1d {
    int64_t out[8];

    template <typename T> Idct1d(const T* s, int step, int64_t bias = 0) {
        // Even part: the rotator is sqrt(2) * c(-6).
        int64_t z2 = s[2 * step];
        int64_t z3 = s[6 * step];
        int64_t z1 = (z2 + z3) * FIX_0_541196100;
        int64_t tmp2 = z1 + z3 * -FIX_1_847759065;
        int64_t tmp3 = z1 + z2 * FIX_0_765366865;

        z2 = s[0];
        z3 = s[4 * step];
        int64_t tmp0 = (z2 + z3) * (int64_t{1} << CONST_BITS) + bias;
        int64_t tmp1 = (z2 - z3) * (int64_t{1} << CONST_BITS) + bias;

        const int64_t tmp10 = tmp0 + tmp3;
        const int64_t tmp13 = tmp0 - tmp3;
        const int64_t tmp11 = tmp1 + tmp2;
        const int64_t tmp12 = tmp1 - tmp2;

        // Odd part: inputs y7, y5, y3, y1.
        tmp0 = s[7 * step];
        tmp1 = s[5 * step];
        tmp2 = s[3 * step];
        tmp3 = s[1 * step];

        z1 = tmp0 + tmp3;
        z2 = tmp1 + tmp2;
        z3 = tmp0 + tmp2;
        int64_t z4 = tmp1 + tmp3;
        const int64_t z5 = (z3 + z4) * FIX_1_175875602; // sqrt(2) * c3

        tmp0 *= FIX_0_298631336; // sqrt(2) * (-c1+c3+c5-c7)
        tmp1 *= FIX_2_053119869; // sqrt(2) * ( c1+c3-c5+c7)
        tmp2 *= FIX_3_072711026; // sqrt(2) * ( c1+c3+c5-c7)
        tmp3 *= FIX_1_501321110; // sqrt(2) * ( c1+c3-c5-c7)
        z1 *= -FIX_0_899976223;  // sqrt(2) * ( c7-c3)
        z2 *= -FIX_2_562915447;  // sqrt(2) * (-c1-c3)
        z3 *= -FIX_1_961570560;  // sqrt(2) * (-c3-c5)
        z4 *= -FIX_0_390180644;  // sqrt(2) * ( c5-c3)

        z3 += z5;
        z4 += z5;
        tmp0 += z1 + z3;
        tmp1 += z2 + z4;
        tmp2 += z2 + z3;
        tmp3 += z1 + z4;

        out[0] = tmp10 + tmp3;
        out[7] = tmp10 - tmp3;
        out[1] = tmp11 + tmp2;
        out[6] = tmp11 - tmp2;
        out[2] = tmp12 + tmp1;
        out[5] = tmp12 - tmp1;
        out[3] = tmp13 + tmp0;
        out[4] = tmp13 - tmp0;
    }
};

} // namespace

namespace {

// A sample already level-shifted, limited to 0..255; one comparison when it
// is inside.
inline BYTE Limit(int64_t x) {
    if (static_cast<uint64_t>(x) > 255) x = x < 0 ? 0 : 255;
    return static_cast<BYTE>(x);
}

void IdctScalar(const int32_t* pIn, BYTE* pOutput, size_t nStride) {
    // Pass 1 results are below 2^30 (budget above), so they fit 32 bits.
    int32_t workspace[64];
    constexpr int kPass1Shift = CONST_BITS - PASS1_BITS;
    constexpr int kPass2Shift = CONST_BITS + PASS1_BITS + 3;
    // Descale's rounding, and in pass 2 the level shift by 128 too.
    constexpr int64_t kPass1Bias = int64_t{1} << (kPass1Shift - 1);
    constexpr int64_t kPass2Bias =
        (int64_t{1} << (kPass2Shift - 1)) + (int64_t{128} << kPass2Shift);

    // Pass 1: columns from the input into the workspace.
    for (int col = 0; col < 8; ++col) {
        const int32_t* p = pIn + col;
        if ((p[8] | p[16] | p[24] | p[32] | p[40] | p[48] | p[56]) == 0) {
            // Only the DC term: the column is flat, and this is exactly what
            // the full computation would give.
            const int32_t dc = p[0] * (1 << PASS1_BITS);
            for (int row = 0; row < 8; ++row)
                workspace[row * 8 + col] = dc;
            continue;
        }
        const Idct1d t(p, 8, kPass1Bias);
        for (int row = 0; row < 8; ++row)
            workspace[row * 8 + col] = static_cast<int32_t>(t.out[row] >> kPass1Shift);
    }

    // Pass 2: rows from the workspace into the output.
    for (int row = 0; row < 8; ++row, pOutput += nStride) {
        const int32_t* w = workspace + row * 8;
        if ((w[1] | w[2] | w[3] | w[4] | w[5] | w[6] | w[7]) == 0) {
            const BYTE flat = RangeLimit(Descale(w[0], PASS1_BITS + 3));
            for (int col = 0; col < 8; ++col)
                pOutput[col] = flat;
            continue;
        }
        const Idct1d t(w, 1, kPass2Bias);
        for (int col = 0; col < 8; ++col)
            pOutput[col] = Limit(t.out[col] >> kPass2Shift);
    }
}

#if QVLT_X86_VECTOR && defined(__SSE2__)

// The same transform on eight columns (then rows) at once. Each output is a
// sum of products of the inputs with integer constants, so it is regrouped as
// pairs of inputs times pairs of constants (pmaddwd) and gives exactly the
// scalar results as long as nothing overflows. Inputs of 16 bits (|y| <=
// 2^15) keep every sum below 61214 * 2^15 + rounding < 2^31 (61214 being the
// largest sum of the magnitudes of an output's constants). Pass 1 takes 16-bit
// inputs and must give 16-bit results; blocks outside those bounds (damaged
// data only) take the scalar path.

// Constants of a pair of inputs, as pmaddwd takes them.
inline __m128i Pair(int64_t a, int64_t b) {
    return _mm_set1_epi32(static_cast<int32_t>((static_cast<uint32_t>(b) << 16) |
                                               (static_cast<uint32_t>(a) & 0xffff)));
}

// Even part over (y0, y4) and (y2, y6).
constexpr int64_t kC0 = int64_t{1} << CONST_BITS;
constexpr int64_t kC2 = FIX_0_541196100 + FIX_0_765366865; // tmp3 = kC2 * y2 + FIX_0_541 * y6
constexpr int64_t kC6 = FIX_0_541196100 - FIX_1_847759065; // tmp2 = FIX_0_541 * y2 + kC6 * y6

// Odd part: z5 and the rotations folded into one constant per input.
constexpr int64_t kZ5 = FIX_1_175875602;
// tmp0 = y7 * FIX_0_298 - (y7 + y1) * FIX_0_899 - (y7 + y3) * FIX_1_961 + z5
constexpr int64_t kT0y1 = kZ5 - FIX_0_899976223;
constexpr int64_t kT0y3 = kZ5 - FIX_1_961570560;
constexpr int64_t kT0y5 = kZ5;
constexpr int64_t kT0y7 = kZ5 + FIX_0_298631336 - FIX_0_899976223 - FIX_1_961570560;
// tmp1 = y5 * FIX_2_053 - (y5 + y3) * FIX_2_562 - (y5 + y1) * FIX_0_390 + z5
constexpr int64_t kT1y1 = kZ5 - FIX_0_390180644;
constexpr int64_t kT1y3 = kZ5 - FIX_2_562915447;
constexpr int64_t kT1y5 = kZ5 + FIX_2_053119869 - FIX_2_562915447 - FIX_0_390180644;
constexpr int64_t kT1y7 = kZ5;
// tmp2 = y3 * FIX_3_072 - (y5 + y3) * FIX_2_562 - (y7 + y3) * FIX_1_961 + z5
constexpr int64_t kT2y1 = kZ5;
constexpr int64_t kT2y3 = kZ5 + FIX_3_072711026 - FIX_2_562915447 - FIX_1_961570560;
constexpr int64_t kT2y5 = kZ5 - FIX_2_562915447;
constexpr int64_t kT2y7 = kZ5 - FIX_1_961570560;
// tmp3 = y1 * FIX_1_501 - (y7 + y1) * FIX_0_899 - (y5 + y1) * FIX_0_390 + z5
constexpr int64_t kT3y1 = kZ5 + FIX_1_501321110 - FIX_0_899976223 - FIX_0_390180644;
constexpr int64_t kT3y3 = kZ5;
constexpr int64_t kT3y5 = kZ5 - FIX_0_390180644;
constexpr int64_t kT3y7 = kZ5 - FIX_0_899976223;

constexpr bool FitsPmaddwd(std::initializer_list<int64_t> constants) {
    for (const int64_t c : constants)
        if (c < -32768 || c > 32767) return false;
    return true;
}
static_assert(FitsPmaddwd({kC0,   -kC0,  kC2,   kC6,   kT0y1, kT0y3, kT0y5, kT0y7, kT1y1, kT1y3,
                           kT1y5, kT1y7, kT2y1, kT2y3, kT2y5, kT2y7, kT3y1, kT3y3, kT3y5, kT3y7}));

// One half (four lanes) of the 1-D transform: p04, p26, p13, p57 are the
// interleaved input pairs; out[0..7] before the descale.
inline void Idct4Lanes(__m128i p04, __m128i p26, __m128i p13, __m128i p57, __m128i* out) {
    const __m128i a = _mm_madd_epi16(p04, Pair(kC0, kC0));
    const __m128i b = _mm_madd_epi16(p04, Pair(kC0, -kC0));
    const __m128i c = _mm_madd_epi16(p26, Pair(kC2, FIX_0_541196100));
    const __m128i d = _mm_madd_epi16(p26, Pair(FIX_0_541196100, kC6));
    const __m128i tmp10 = _mm_add_epi32(a, c);
    const __m128i tmp13 = _mm_sub_epi32(a, c);
    const __m128i tmp11 = _mm_add_epi32(b, d);
    const __m128i tmp12 = _mm_sub_epi32(b, d);

    const __m128i tmp0 = _mm_add_epi32(_mm_madd_epi16(p13, Pair(kT0y1, kT0y3)),
                                       _mm_madd_epi16(p57, Pair(kT0y5, kT0y7)));
    const __m128i tmp1 = _mm_add_epi32(_mm_madd_epi16(p13, Pair(kT1y1, kT1y3)),
                                       _mm_madd_epi16(p57, Pair(kT1y5, kT1y7)));
    const __m128i tmp2 = _mm_add_epi32(_mm_madd_epi16(p13, Pair(kT2y1, kT2y3)),
                                       _mm_madd_epi16(p57, Pair(kT2y5, kT2y7)));
    const __m128i tmp3 = _mm_add_epi32(_mm_madd_epi16(p13, Pair(kT3y1, kT3y3)),
                                       _mm_madd_epi16(p57, Pair(kT3y5, kT3y7)));

    out[0] = _mm_add_epi32(tmp10, tmp3);
    out[7] = _mm_sub_epi32(tmp10, tmp3);
    out[1] = _mm_add_epi32(tmp11, tmp2);
    out[6] = _mm_sub_epi32(tmp11, tmp2);
    out[2] = _mm_add_epi32(tmp12, tmp1);
    out[5] = _mm_sub_epi32(tmp12, tmp1);
    out[3] = _mm_add_epi32(tmp13, tmp0);
    out[4] = _mm_sub_epi32(tmp13, tmp0);
}

// The 1-D transform of y[0..7] (eight lanes of 16 bits), descaled by nShift
// with nRound added first; results packed to 16 bits in out. Returns a value
// whose high 16 bits of each lane are 0 when every result fitted 16 bits.
inline __m128i Idct8Lanes(const __m128i* y, __m128i* out, __m128i nRound, int nShift) {
    __m128i lo[8], hi[8];
    Idct4Lanes(_mm_unpacklo_epi16(y[0], y[4]), _mm_unpacklo_epi16(y[2], y[6]),
               _mm_unpacklo_epi16(y[1], y[3]), _mm_unpacklo_epi16(y[5], y[7]), lo);
    Idct4Lanes(_mm_unpackhi_epi16(y[0], y[4]), _mm_unpackhi_epi16(y[2], y[6]),
               _mm_unpackhi_epi16(y[1], y[3]), _mm_unpackhi_epi16(y[5], y[7]), hi);
    const __m128i bias = _mm_set1_epi32(0x8000);
    __m128i range = _mm_setzero_si128();
    for (int i = 0; i < 8; ++i) {
        lo[i] = _mm_srai_epi32(_mm_add_epi32(lo[i], nRound), nShift);
        hi[i] = _mm_srai_epi32(_mm_add_epi32(hi[i], nRound), nShift);
        range = _mm_or_si128(range,
                             _mm_or_si128(_mm_add_epi32(lo[i], bias), _mm_add_epi32(hi[i], bias)));
        out[i] = _mm_packs_epi32(lo[i], hi[i]);
    }
    return range;
}

inline void Transpose8x8(__m128i* r) {
    const __m128i a0 = _mm_unpacklo_epi16(r[0], r[1]);
    const __m128i a1 = _mm_unpackhi_epi16(r[0], r[1]);
    const __m128i a2 = _mm_unpacklo_epi16(r[2], r[3]);
    const __m128i a3 = _mm_unpackhi_epi16(r[2], r[3]);
    const __m128i a4 = _mm_unpacklo_epi16(r[4], r[5]);
    const __m128i a5 = _mm_unpackhi_epi16(r[4], r[5]);
    const __m128i a6 = _mm_unpacklo_epi16(r[6], r[7]);
    const __m128i a7 = _mm_unpackhi_epi16(r[6], r[7]);
    const __m128i b0 = _mm_unpacklo_epi32(a0, a2);
    const __m128i b1 = _mm_unpackhi_epi32(a0, a2);
    const __m128i b2 = _mm_unpacklo_epi32(a1, a3);
    const __m128i b3 = _mm_unpackhi_epi32(a1, a3);
    const __m128i b4 = _mm_unpacklo_epi32(a4, a6);
    const __m128i b5 = _mm_unpackhi_epi32(a4, a6);
    const __m128i b6 = _mm_unpacklo_epi32(a5, a7);
    const __m128i b7 = _mm_unpackhi_epi32(a5, a7);
    r[0] = _mm_unpacklo_epi64(b0, b4);
    r[1] = _mm_unpackhi_epi64(b0, b4);
    r[2] = _mm_unpacklo_epi64(b1, b5);
    r[3] = _mm_unpackhi_epi64(b1, b5);
    r[4] = _mm_unpacklo_epi64(b2, b6);
    r[5] = _mm_unpackhi_epi64(b2, b6);
    r[6] = _mm_unpacklo_epi64(b3, b7);
    r[7] = _mm_unpackhi_epi64(b3, b7);
}

bool IdctSse2(const int32_t* pIn, BYTE* pOutput, size_t nStride) {
    const __m128i bias = _mm_set1_epi32(0x8000);
    __m128i range = _mm_setzero_si128();
    __m128i rows[8];
    for (int i = 0; i < 8; ++i) {
        const __m128i lo = _mm_loadu_si128(reinterpret_cast<const __m128i*>(pIn + 8 * i));
        const __m128i hi = _mm_loadu_si128(reinterpret_cast<const __m128i*>(pIn + 8 * i + 4));
        range = _mm_or_si128(range, _mm_or_si128(_mm_add_epi32(lo, bias), _mm_add_epi32(hi, bias)));
        rows[i] = _mm_packs_epi32(lo, hi);
    }
    if (_mm_movemask_epi8(_mm_cmpeq_epi16(_mm_srli_epi32(range, 16), _mm_setzero_si128())) !=
        0xffff)
        return false;

    // Pass 1: columns; lanes are the columns, rows[k] the k-th inputs.
    __m128i work[8];
    range = Idct8Lanes(rows, work, _mm_set1_epi32(int32_t{1} << (CONST_BITS - PASS1_BITS - 1)),
                       CONST_BITS - PASS1_BITS);
    if (_mm_movemask_epi8(_mm_cmpeq_epi16(_mm_srli_epi32(range, 16), _mm_setzero_si128())) !=
        0xffff)
        return false;

    // Pass 2: rows; after the transpose the lanes are the rows. The level
    // shift of 128 is added as 128 << 18 before the shift, which is exact.
    constexpr int kShift = CONST_BITS + PASS1_BITS + 3;
    Transpose8x8(work);
    __m128i out[8];
    (void)Idct8Lanes(
        work, out, _mm_set1_epi32((int32_t{1} << (kShift - 1)) + (int32_t{128} << kShift)), kShift);
    Transpose8x8(out);
    for (int i = 0; i < 8; i += 2) {
        // Unsigned saturation limits the samples to 0..255.
        const __m128i bytes = _mm_packus_epi16(out[i], out[i + 1]);
        _mm_storel_epi64(reinterpret_cast<__m128i*>(pOutput + i * nStride), bytes);
        _mm_storel_epi64(reinterpret_cast<__m128i*>(pOutput + (i + 1) * nStride),
                         _mm_srli_si128(bytes, 8));
    }
    return true;
}

#endif

#if QVLT_X86_VECTOR && defined(__SSE2__)

#define QVLT_AVX2 QVLT_TARGET_AVX2

// The SSE2 arithmetic on all eight lanes at once: the same pmaddwd pairs and
// constants, the same 32-bit sums, descales and 16-bit bounds, so the same
// samples. Each 32-bit lane of a pair register holds one input in its low and
// the other in its high 16 bits.

QVLT_AVX2 inline __m256i PairOf(__m256i low, __m256i high) {
    return _mm256_or_si256(_mm256_and_si256(low, _mm256_set1_epi32(0xffff)),
                           _mm256_slli_epi32(high, 16));
}

QVLT_AVX2 inline __m256i Pair8(int64_t a, int64_t b) {
    return _mm256_set1_epi32(static_cast<int32_t>((static_cast<uint32_t>(b) << 16) |
                                                  (static_cast<uint32_t>(a) & 0xffff)));
}

// Bits 16..31 of every lane of (v + 0x8000) collected: zero when every value fits 16 bits.
QVLT_AVX2 inline __m256i OutsideInt16(__m256i v) {
    return _mm256_srli_epi32(_mm256_add_epi32(v, _mm256_set1_epi32(0x8000)), 16);
}

// The 1-D transform of y[0..7] (eight 32-bit lanes each, every value within
// 16 bits), descaled by nShift after adding nRound.
QVLT_AVX2 inline void Idct8x32(const __m256i* y, __m256i* out, __m256i round, int nShift) {
    const __m256i p04 = PairOf(y[0], y[4]);
    const __m256i p26 = PairOf(y[2], y[6]);
    const __m256i p13 = PairOf(y[1], y[3]);
    const __m256i p57 = PairOf(y[5], y[7]);
    const __m256i a = _mm256_madd_epi16(p04, Pair8(kC0, kC0));
    const __m256i b = _mm256_madd_epi16(p04, Pair8(kC0, -kC0));
    const __m256i c = _mm256_madd_epi16(p26, Pair8(kC2, FIX_0_541196100));
    const __m256i d = _mm256_madd_epi16(p26, Pair8(FIX_0_541196100, kC6));
    const __m256i tmp10 = _mm256_add_epi32(a, c);
    const __m256i tmp13 = _mm256_sub_epi32(a, c);
    const __m256i tmp11 = _mm256_add_epi32(b, d);
    const __m256i tmp12 = _mm256_sub_epi32(b, d);
    const __m256i tmp0 = _mm256_add_epi32(_mm256_madd_epi16(p13, Pair8(kT0y1, kT0y3)),
                                          _mm256_madd_epi16(p57, Pair8(kT0y5, kT0y7)));
    const __m256i tmp1 = _mm256_add_epi32(_mm256_madd_epi16(p13, Pair8(kT1y1, kT1y3)),
                                          _mm256_madd_epi16(p57, Pair8(kT1y5, kT1y7)));
    const __m256i tmp2 = _mm256_add_epi32(_mm256_madd_epi16(p13, Pair8(kT2y1, kT2y3)),
                                          _mm256_madd_epi16(p57, Pair8(kT2y5, kT2y7)));
    const __m256i tmp3 = _mm256_add_epi32(_mm256_madd_epi16(p13, Pair8(kT3y1, kT3y3)),
                                          _mm256_madd_epi16(p57, Pair8(kT3y5, kT3y7)));
    const __m128i shift = _mm_cvtsi32_si128(nShift);
    auto descale = [&](__m256i v)
                       QVLT_AVX2 { return _mm256_sra_epi32(_mm256_add_epi32(v, round), shift); };
    out[0] = descale(_mm256_add_epi32(tmp10, tmp3));
    out[7] = descale(_mm256_sub_epi32(tmp10, tmp3));
    out[1] = descale(_mm256_add_epi32(tmp11, tmp2));
    out[6] = descale(_mm256_sub_epi32(tmp11, tmp2));
    out[2] = descale(_mm256_add_epi32(tmp12, tmp1));
    out[5] = descale(_mm256_sub_epi32(tmp12, tmp1));
    out[3] = descale(_mm256_add_epi32(tmp13, tmp0));
    out[4] = descale(_mm256_sub_epi32(tmp13, tmp0));
}

// 8 x 8 transpose of 32-bit values.
QVLT_AVX2 inline void Transpose8x32(__m256i* r) {
    const __m256i a0 = _mm256_unpacklo_epi32(r[0], r[1]);
    const __m256i a1 = _mm256_unpackhi_epi32(r[0], r[1]);
    const __m256i a2 = _mm256_unpacklo_epi32(r[2], r[3]);
    const __m256i a3 = _mm256_unpackhi_epi32(r[2], r[3]);
    const __m256i a4 = _mm256_unpacklo_epi32(r[4], r[5]);
    const __m256i a5 = _mm256_unpackhi_epi32(r[4], r[5]);
    const __m256i a6 = _mm256_unpacklo_epi32(r[6], r[7]);
    const __m256i a7 = _mm256_unpackhi_epi32(r[6], r[7]);
    const __m256i b0 = _mm256_unpacklo_epi64(a0, a2);
    const __m256i b1 = _mm256_unpackhi_epi64(a0, a2);
    const __m256i b2 = _mm256_unpacklo_epi64(a1, a3);
    const __m256i b3 = _mm256_unpackhi_epi64(a1, a3);
    const __m256i b4 = _mm256_unpacklo_epi64(a4, a6);
    const __m256i b5 = _mm256_unpackhi_epi64(a4, a6);
    const __m256i b6 = _mm256_unpacklo_epi64(a5, a7);
    const __m256i b7 = _mm256_unpackhi_epi64(a5, a7);
    r[0] = _mm256_permute2x128_si256(b0, b4, 0x20);
    r[1] = _mm256_permute2x128_si256(b1, b5, 0x20);
    r[2] = _mm256_permute2x128_si256(b2, b6, 0x20);
    r[3] = _mm256_permute2x128_si256(b3, b7, 0x20);
    r[4] = _mm256_permute2x128_si256(b0, b4, 0x31);
    r[5] = _mm256_permute2x128_si256(b1, b5, 0x31);
    r[6] = _mm256_permute2x128_si256(b2, b6, 0x31);
    r[7] = _mm256_permute2x128_si256(b3, b7, 0x31);
}

QVLT_AVX2 bool IdctAvx2(const int32_t* pIn, BYTE* pOutput, size_t nStride) {
    __m256i rows[8];
    __m256i outside = _mm256_setzero_si256();
    for (int i = 0; i < 8; ++i) {
        rows[i] = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(pIn + 8 * i));
        outside = _mm256_or_si256(outside, OutsideInt16(rows[i]));
    }
    if (!_mm256_testz_si256(outside, outside)) return false;

    // Pass 1: columns; lane c of rows[k] is input k of column c.
    __m256i work[8];
    Idct8x32(rows, work, _mm256_set1_epi32(int32_t{1} << (CONST_BITS - PASS1_BITS - 1)),
             CONST_BITS - PASS1_BITS);
    for (int i = 0; i < 8; ++i)
        outside = _mm256_or_si256(outside, OutsideInt16(work[i]));
    if (!_mm256_testz_si256(outside, outside)) return false;

    // Pass 2: rows; after the transpose lane r of work[k] is input k of row r.
    constexpr int kShift = CONST_BITS + PASS1_BITS + 3;
    Transpose8x32(work);
    __m256i out[8];
    Idct8x32(work, out, _mm256_set1_epi32((int32_t{1} << (kShift - 1)) + (int32_t{128} << kShift)),
             kShift);
    Transpose8x32(out);
    // Saturation to 16 and then to 8 unsigned bits limits the samples to
    // 0..255; the packs interleave four rows by 128-bit lane, the permutation
    // puts each row's eight bytes together.
    const __m256i order = _mm256_setr_epi32(0, 4, 1, 5, 2, 6, 3, 7);
    for (int i = 0; i < 8; i += 4) {
        const __m256i bytes = _mm256_permutevar8x32_epi32(
            _mm256_packus_epi16(_mm256_packs_epi32(out[i], out[i + 1]),
                                _mm256_packs_epi32(out[i + 2], out[i + 3])),
            order);
        const __m128i low = _mm256_castsi256_si128(bytes);
        const __m128i high = _mm256_extracti128_si256(bytes, 1);
        _mm_storel_epi64(reinterpret_cast<__m128i*>(pOutput + i * nStride), low);
        _mm_storel_epi64(reinterpret_cast<__m128i*>(pOutput + (i + 1) * nStride),
                         _mm_unpackhi_epi64(low, low));
        _mm_storel_epi64(reinterpret_cast<__m128i*>(pOutput + (i + 2) * nStride), high);
        _mm_storel_epi64(reinterpret_cast<__m128i*>(pOutput + (i + 3) * nStride),
                         _mm_unpackhi_epi64(high, high));
    }
    return true;
}

bool HaveAvx2() {
    static const bool bHave = [] { return QvltCpuHasAvx2(); }();
    return bHave;
}

void TransformSse2(const int32_t* pIn, BYTE* pOutput, size_t nStride) {
    if (!IdctSse2(pIn, pOutput, nStride)) IdctScalar(pIn, pOutput, nStride);
}

void TransformAvx2(const int32_t* pIn, BYTE* pOutput, size_t nStride) {
    if (!IdctAvx2(pIn, pOutput, nStride)) IdctScalar(pIn, pOutput, nStride);
}

#endif

using TransformFn = void (*)(const int32_t*, BYTE*, size_t);

TransformFn TransformOf(JpegIdctForm form) {
    switch (form) {
    case JpegIdctForm::Plain:
        return IdctScalar;
#if QVLT_X86_VECTOR && defined(__SSE2__)
    case JpegIdctForm::Sse2:
        return TransformSse2;
    case JpegIdctForm::Avx2:
        return HaveAvx2() ? TransformAvx2 : nullptr;
#else
    default:
        return nullptr;
#endif
    }
    return nullptr;
}

TransformFn WidestTransform() {
    for (const JpegIdctForm form : {JpegIdctForm::Avx2, JpegIdctForm::Sse2, JpegIdctForm::Plain})
        if (const TransformFn fn = TransformOf(form)) return fn;
    return IdctScalar;
}

TransformFn g_pfnTransform = WidestTransform();

} // namespace

void JpegIdctIslow(const int32_t* pIn, BYTE* pOutput, size_t nStride) {
    g_pfnTransform(pIn, pOutput, nStride);
}

bool SetJpegIdctForm(JpegIdctForm form) {
    const TransformFn fn = TransformOf(form);
    if (fn == nullptr) return false;
    g_pfnTransform = fn;
    return true;
}

void ResetJpegIdctForm() {
    g_pfnTransform = WidestTransform();
}
