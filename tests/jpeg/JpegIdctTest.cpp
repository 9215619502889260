// The inverse DCT against a plain 64-bit form of the same fixed-point
// transform, over coefficient magnitudes from ordinary ones to those only
// damaged data has, where the kernel must switch to wide arithmetic.
#include "module/jpeg/JpegIdct.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>

namespace {

// The slow integer IDCT written out directly: 13-bit constants, columns
// descaled by 11 bits, rows by 18 bits, level shift, limit to 0..255.
void Idct1d(const int64_t* s, int step, int64_t* out) {
    const int64_t y0 = s[0], y1 = s[step], y2 = s[2 * step], y3 = s[3 * step];
    const int64_t y4 = s[4 * step], y5 = s[5 * step], y6 = s[6 * step], y7 = s[7 * step];
    const int64_t z1 = (y2 + y6) * 4433;
    const int64_t even3 = z1 + y2 * 6270, even2 = z1 - y6 * 15137;
    const int64_t even0 = (y0 + y4) * 8192, even1 = (y0 - y4) * 8192;
    const int64_t z5 = (y7 + y3 + y5 + y1) * 9633;
    const int64_t za = -(y7 + y1) * 7373, zb = -(y5 + y3) * 20995;
    const int64_t zc = -(y7 + y3) * 16069 + z5, zd = -(y5 + y1) * 3196 + z5;
    const int64_t odd0 = y7 * 2446 + za + zc, odd1 = y5 * 16819 + zb + zd;
    const int64_t odd2 = y3 * 25172 + zb + zc, odd3 = y1 * 12299 + za + zd;
    out[0] = even0 + even3 + odd3;
    out[7] = even0 + even3 - odd3;
    out[1] = even1 + even2 + odd2;
    out[6] = even1 + even2 - odd2;
    out[2] = even1 - even2 + odd1;
    out[5] = even1 - even2 - odd1;
    out[3] = even0 - even3 + odd0;
    out[4] = even0 - even3 - odd0;
}

void ReferenceIdct(const int32_t* in, BYTE* out) {
    int64_t block[64], work[64], t[8];
    std::copy(in, in + 64, block);
    for (int col = 0; col < 8; ++col) {
        Idct1d(block + col, 8, t);
        for (int row = 0; row < 8; ++row)
            work[row * 8 + col] = (t[row] + 1024) >> 11;
    }
    for (int row = 0; row < 8; ++row) {
        Idct1d(work + row * 8, 1, t);
        for (int col = 0; col < 8; ++col)
            out[row * 8 + col] =
                static_cast<BYTE>(std::clamp<int64_t>(((t[col] + (1 << 17)) >> 18) + 128, 0, 255));
    }
}

struct IdctCase {
    const char* name;
    int32_t magnitude; // coefficients drawn from -magnitude..magnitude
    int used;          // how many coefficients (row-major) are non-zero
    bool extremes;     // only -magnitude and magnitude
};

void PrintTo(const IdctCase& c, std::ostream* os) {
    *os << c.name;
}

class Idct : public testing::TestWithParam<IdctCase> {};

void ExpectTheWideTransform(const IdctCase& c);

// Every form the build and the processor have: the plain one, SSE2, AVX2.
TEST_P(Idct, GivesTheSamplesOfTheWideFixedPointTransform) {
    const IdctCase& c = GetParam();
    for (const JpegIdctForm form : {JpegIdctForm::Plain, JpegIdctForm::Sse2, JpegIdctForm::Avx2}) {
        if (!SetJpegIdctForm(form)) continue;
        SCOPED_TRACE("form " + std::to_string(static_cast<int>(form)));
        ExpectTheWideTransform(c);
    }
    ResetJpegIdctForm();
}

void ExpectTheWideTransform(const IdctCase& c) {
    std::mt19937 random(7);
    std::uniform_int_distribution<int32_t> value(-c.magnitude, c.magnitude);
    for (int round = 0; round < 2000; ++round) {
        int32_t block[64] = {};
        for (int i = 0; i < c.used; ++i)
            block[i] = c.extremes ? ((random() & 1) ? c.magnitude : -c.magnitude) : value(random);
        BYTE want[64], got[8 * 10];
        ReferenceIdct(block, want);
        // A stride wider than a row: the bytes between rows stay untouched.
        std::fill(std::begin(got), std::end(got), BYTE{0x5a});
        JpegIdctIslow(block, got, 10);
        for (int row = 0; row < 8; ++row) {
            for (int col = 0; col < 8; ++col)
                ASSERT_EQ(want[row * 8 + col], got[row * 10 + col])
                    << "round " << round << " at (" << col << ", " << row << ")";
            if (row < 7) {
                ASSERT_EQ(0x5a, got[row * 10 + 8]);
                ASSERT_EQ(0x5a, got[row * 10 + 9]);
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Magnitudes, Idct,
                         testing::Values(IdctCase{"DcOnly", 1024, 1, false},
                                         IdctCase{"LowFrequencies", 600, 10, false},
                                         IdctCase{"PhotoRange", 2048, 64, false},
                                         IdctCase{"NearTheColumnPassLimit", 4096, 64, false},
                                         IdctCase{"SixteenBitExtremes", 32767, 64, true},
                                         IdctCase{"SixteenBitRange", 32768, 64, false},
                                         IdctCase{"JustPastSixteenBits", 32769, 64, true},
                                         IdctCase{"DamagedDataRange", (1 << 23) - 1, 64, false},
                                         IdctCase{"DamagedDataExtremes", (1 << 23) - 1, 64, true}),
                         [](const testing::TestParamInfo<IdctCase>& info) {
                             return std::string(info.param.name);
                         });

} // namespace
