#include "module/jpeg/JpegIdct.h"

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
// 0..7, unscaled (CONST_BITS fraction bits).
struct Idct1d {
    int64_t out[8];

    template <typename T> Idct1d(const T* s, int step) {
        // Even part: the rotator is sqrt(2) * c(-6).
        int64_t z2 = s[2 * step];
        int64_t z3 = s[6 * step];
        int64_t z1 = (z2 + z3) * FIX_0_541196100;
        int64_t tmp2 = z1 + z3 * -FIX_1_847759065;
        int64_t tmp3 = z1 + z2 * FIX_0_765366865;

        z2 = s[0];
        z3 = s[4 * step];
        int64_t tmp0 = (z2 + z3) * (int64_t{1} << CONST_BITS);
        int64_t tmp1 = (z2 - z3) * (int64_t{1} << CONST_BITS);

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

void JpegIdctIslow(const int32_t* pIn, BYTE* pOutput, size_t nStride) {
    // Pass 1 results are below 2^30 (budget above), so they fit 32 bits.
    int32_t workspace[64];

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
        const Idct1d t(p, 8);
        for (int row = 0; row < 8; ++row)
            workspace[row * 8 + col] =
                static_cast<int32_t>(Descale(t.out[row], CONST_BITS - PASS1_BITS));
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
        const Idct1d t(w, 1);
        for (int col = 0; col < 8; ++col)
            pOutput[col] = RangeLimit(Descale(t.out[col], CONST_BITS + PASS1_BITS + 3));
    }
}
