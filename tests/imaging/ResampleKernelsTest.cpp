/*
 * Tests the fixed-point building blocks of the cubic resampler one at a time. A sampled kernel
 * table feeds the weight builder, which writes weights, positions and run counts for an axis; the
 * row pass uses these to filter a source row into one slot of a ring of 16-bit samples, and the
 * column pass combines slots into output bytes. Weights carry a scale of 1024 and ring samples a
 * scale of 64, so most expected values are worked out by hand from the weights actually built. The
 * tap counts 4 to 8 share their test bodies through a table of function pointers.
 */
#include "module/imaging/ResampleKernels.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <numeric>
#include <vector>

using namespace resample;

namespace {

using BuildWeightsFn = void (*)(int, int, int, float, int16_t*, int16_t*, int16_t*, const float*);
using FilterRowFn = void (*)(const uint8_t*, RowSpan, int, int16_t*, int, const int16_t*,
                             const int16_t*, const int16_t*);
using FilterColumnFn = void (*)(uint8_t*, int, const int16_t*, const int16_t*, int, int);

// The functions of one entry belong together: the row pass has to read weights built for its own
// tap count.
struct TapKernels {
    int taps;
    BuildWeightsFn build;
    FilterRowFn row;
    FilterColumnFn column;
};

// Ordered by tap count, and tests rely on it: index 0 is the 4-tap set and index 4 the 8-tap set.
const TapKernels kTapKernels[] = {
    {4, BuildWeights4, FilterRow4, FilterColumn4}, {5, BuildWeights5, FilterRow5, FilterColumn5},
    {6, BuildWeights6, FilterRow6, FilterColumn6}, {7, BuildWeights7, FilterRow7, FilterColumn7},
    {8, BuildWeights8, FilterRow8, FilterColumn8},
};

std::vector<float> CubicKernel() {
    // Prefilled with a value the kernel cannot take, so that a test can tell which entries were
    // written.
    std::vector<float> kernel(KERNEL_ENTRIES, -99.0f);
    BuildCubicKernel(-0.75, kernel.data());
    return kernel;
}

// Weight, position and run tables for n outputs over m source positions.
struct Tables {
    // Each output owns WEIGHT_SLOTS weights, even if it has fewer taps. The runs have one entry
    // more than there are source positions, because entry 0 counts outputs whose base is -1 and
    // entry b + 1 those with base b.
    std::vector<int16_t> weights, positions, runs;
    Tables(const TapKernels& k, int offset, int n, int m, float s, const float* kernel)
        : weights(WEIGHT_SLOTS * n), positions(n), runs(m + 1) {
        k.build(offset, n, m, s, weights.data(), positions.data(), runs.data(), kernel);
    }
    const int16_t* W(int i) const { return weights.data() + WEIGHT_SLOTS * i; }
};

// A ring of `width` columns.
struct Ring {
    int width;
    std::vector<int16_t> samples;
    explicit Ring(int w) : width(w), samples(RingSamples(w)) {}
    int16_t* p() { return samples.data(); }
    // Slots lie RingStride apart, and the channels of a column are adjacent within a slot.
    int16_t& At(int channel, int x, int slot) {
        return samples[RingStride(width) * slot + 3 * x + channel];
    }
    // The 3 * width samples of one slot.
    std::vector<int16_t> Slot(int slot) const {
        const auto first = samples.begin() + std::ptrdiff_t(RingStride(width) * slot);
        return std::vector<int16_t>(first, first + 3 * width);
    }
};

// GoogleTest finds this through the argument's namespace and uses it in failure messages, where
// the raw bytes of the struct would say little.
void PrintTo(const TapKernels& k, std::ostream* os) {
    *os << k.taps << " taps";
}

} // namespace

TEST(CubicKernel, IsOneAtZeroZeroAtOneAndTwoWithANegativeOuterLobe) {
    const std::vector<float> kernel = CubicKernel();
    EXPECT_EQ(1.0f, kernel[0]);
    // The table has 4096 steps per unit of distance, so entry 4096 is K(1), 2048 is K(0.5) and
    // 6144 is K(1.5).
    EXPECT_EQ(0.0f, kernel[4096]);
    // K(0.5) = 1.25 / 8 - 2.25 / 4 + 1 and K(1.5) = -0.75 * (1/8 - 1/2 + 1/2) for a = -0.75.
    EXPECT_FLOAT_EQ(0.59375f, kernel[2048]);
    EXPECT_FLOAT_EQ(-0.09375f, kernel[6144]);
    for (int i = 4097; i < 8192; ++i)
        ASSERT_LT(kernel[i], 0.0f) << i;
    for (int i = 8192; i < KERNEL_FILLED; ++i)
        ASSERT_EQ(0.0f, kernel[i]) << i;
    // Entries past the filled part are not the kernel's business.
    EXPECT_EQ(-99.0f, kernel[KERNEL_FILLED]);
}

TEST(BuildWeights, FourTapsAtAWholePixelPickTheBasePixelOnly) {
    const std::vector<float> kernel = CubicKernel();
    // s = 1: f(i) = i, every fraction is 0.
    const Tables t(kTapKernels[0], 7, 6, 6, 1.0f, kernel.data());
    for (int i = 0; i < 6; ++i) {
        // 1024 stands for a weight of 1. It sits in slot 1 because a 4-tap window starts one pixel
        // before the base.
        EXPECT_EQ((std::vector<int16_t>{0, 1024, 0, 0, 0, 0, 0, 0}),
                  std::vector<int16_t>(t.W(i), t.W(i) + 8))
            << i;
        EXPECT_EQ(7 + i, t.positions[i]);
    }
    // No output has base -1 and each of the six pixels is the base of one output.
    EXPECT_EQ((std::vector<int16_t>{0, 1, 1, 1, 1, 1, 1}), t.runs);
}

TEST(BuildWeights, RunsCountTheOutputsOfEachBaseIndex) {
    const std::vector<float> kernel = CubicKernel();
    // s = 2: f = -0.25, 0.25, 0.75, ..., 3.25; -0.25 truncates to the first pixel.
    const Tables up(kTapKernels[0], 5, 8, 4, 2.0f, kernel.data());
    EXPECT_EQ((std::vector<int16_t>{5, 5, 5, 6, 6, 7, 7, 8}), up.positions);
    // The leading 1 is the output at -0.25: its position is clamped to the first pixel, but the
    // run table still counts it under base -1. The entries add up to the 8 outputs.
    EXPECT_EQ((std::vector<int16_t>{1, 2, 2, 2, 1}), up.runs);
    // s = 0.5: f = 0.5, 2.5, 4.5, 6.5.
    const Tables down(kTapKernels[4], 0, 4, 8, 0.5f, kernel.data());
    EXPECT_EQ((std::vector<int16_t>{0, 2, 4, 6}), down.positions);
    EXPECT_EQ((std::vector<int16_t>{0, 1, 0, 1, 0, 1, 0, 1, 0}), down.runs);
}

class WeightsPerTapCount : public testing::TestWithParam<TapKernels> {};

TEST_P(WeightsPerTapCount, StretchedKernelsAreRenormalisedAndUnusedSlotsStayZero) {
    const TapKernels& k = GetParam();
    const std::vector<float> kernel = CubicKernel();
    const int n = 64;
    // The last output samples at 63.5 / 0.3173 - 0.5 = 199.6, just within the 200 source
    // positions.
    const Tables t(k, 0, n, 200, 0.3173f, kernel.data());
    for (int i = 0; i < n; ++i) {
        const int sum = std::accumulate(t.W(i), t.W(i) + k.taps, 0);
        if (k.taps == 4) {
            // The sampled Keys kernel sums to 1 up to table steps and truncation.
            EXPECT_NEAR(1024, sum, 6) << i;
        } else {
            // Each weight truncates toward zero, so the sum may fall short by the tap count.
            EXPECT_LE(sum, 1024 + k.taps) << i;
            EXPECT_GE(sum, 1024 - k.taps) << i;
        }
        for (int j = k.taps; j < WEIGHT_SLOTS; ++j)
            EXPECT_EQ(0, t.W(i)[j]);
    }
}

// The pixels outside the span are never read: the same ring slot comes out whatever
// they hold, and the span sits at the very ends of an exactly sized block.
TEST_P(WeightsPerTapCount, RowPassReadsNothingOutsideTheSpan) {
    const TapKernels& k = GetParam();
    const std::vector<float> kernel = CubicKernel();
    struct Case {
        int spanWidth, outWidth;
    };
    // Enlargements, s = 1 (outputs on whole pixels, the last one on the last pixel) and reductions.
    const Case cases[] = {{9, 40}, {10, 10}, {33, 33}, {40, 21}, {50, 17}, {12, 97}};
    for (const Case& c : cases) {
        const float s = static_cast<float>(c.outWidth) / c.spanWidth;
        for (int offset : {0, 3}) {
            // With offset 0 the row consists of the span alone, so its ends are the ends of the
            // block. With offset 3 there are three pixels before the span and two after it that
            // hold the fill value.
            const int rowWidth = offset + c.spanWidth + (offset ? 2 : 0);
            const Tables t(k, offset, c.outWidth, rowWidth, s, kernel.data());
            std::vector<std::vector<int16_t>> results;
            for (int fill : {0, 255}) {
                std::unique_ptr<uint8_t[]> row(new uint8_t[3 * rowWidth]);
                for (int i = 0; i < 3 * rowWidth; ++i)
                    row[i] = static_cast<uint8_t>(fill);
                // Same values for both fills, between 20 and 219, so the two results can differ
                // through pixels outside the span and through nothing else.
                for (int i = 0; i < 3 * c.spanWidth; ++i)
                    row[3 * offset + i] = static_cast<uint8_t>((i * 37) % 200 + 20);
                Ring ring(c.outWidth);
                k.row(row.get(), RowSpan{offset, c.spanWidth}, c.outWidth, ring.p(), 2,
                      t.weights.data(), t.positions.data(), t.runs.data());
                results.push_back(ring.Slot(2));
            }
            EXPECT_EQ(results[0], results[1])
                << c.spanWidth << " -> " << c.outWidth << " offset " << offset;
        }
    }
}

TEST_P(WeightsPerTapCount, FlatRowGivesSixtyFourTimesTheValueInEveryColumn) {
    const TapKernels& k = GetParam();
    const std::vector<float> kernel = CubicKernel();
    const int span = 30, out = 23;
    const Tables t(k, 0, out, span, static_cast<float>(out) / span, kernel.data());
    std::vector<uint8_t> row(3 * span);
    for (int i = 0; i < span; ++i) {
        row[3 * i] = 200;
        row[3 * i + 1] = 0;
        row[3 * i + 2] = 17;
    }
    Ring ring(out);
    k.row(row.data(), RowSpan{0, span}, out, ring.p(), 0, t.weights.data(), t.positions.data(),
          t.runs.data());
    for (int x = 0; x < out; ++x) {
        const int sum = std::accumulate(t.W(x), t.W(x) + k.taps, 0);
        // The actual weight sum is used because truncation may keep it off 1024. With a full sum
        // the value is (200 * 1024 + 4) >> 4 = 12800, which is 64 * 200. Different values per
        // channel also reveal swapped channels.
        EXPECT_EQ((200 * sum + 4) >> 4, ring.At(0, x, 0)) << x;
        EXPECT_EQ(0, ring.At(1, x, 0)) << x;
        EXPECT_EQ((17 * sum + 4) >> 4, ring.At(2, x, 0)) << x;
    }
}

INSTANTIATE_TEST_SUITE_P(TapCounts, WeightsPerTapCount, testing::ValuesIn(kTapKernels),
                         [](const testing::TestParamInfo<TapKernels>& info) {
                             // GoogleTest accepts just letters, digits and underscores in these
                             // names, so the text with a space from PrintTo cannot serve here.
                             return std::to_string(info.param.taps) + "Taps";
                         });

// An enlargement by 2.5 puts output 0 at f = -0.3 (base -1, fraction 0.7) and
// the last output of a 20-pixel row at f = 7.3 (base 7, the last pixel).
TEST(FilterRow, EdgeTapsOfBaseMinusOneAndOfTheLastPixelMergeIntoTheEdgePixel) {
    const std::vector<float> kernel = CubicKernel();
    const int span = 8, out = 20;
    std::vector<uint8_t> row(3 * span);
    const int p[span] = {10, 200, 30, 140, 50, 160, 70, 250};
    for (int i = 0; i < span; ++i)
        row[3 * i + 1] = static_cast<uint8_t>(p[i]);
    auto ringValue = [](int sum) { return static_cast<int16_t>((sum + 4) >> 4); };

    const Tables t8(kTapKernels[4], 0, out, span, 2.5f, kernel.data());
    // Output 1 already samples at 1.5 / 2.5 - 0.5 = 0.1, so output 0 is the single one with base
    // -1.
    ASSERT_EQ(1, t8.runs[0]);
    Ring r8(out);
    FilterRow8(row.data(), RowSpan{0, span}, out, r8.p(), 5, t8.weights.data(), t8.positions.data(),
               t8.runs.data());
    const int16_t* w = t8.W(0);
    // Eight taps start three pixels before the base, here at -4. Weights 0 to 3 fall left of the
    // row and weight 4 on pixel 0, so these five act on p[0].
    EXPECT_EQ(ringValue((w[0] + w[1] + w[2] + w[3] + w[4]) * p[0] + w[5] * p[1] + w[6] * p[2] +
                        w[7] * p[3]),
              r8.At(1, 0, 5));
    w = t8.W(out - 1);
    // With base 7 the taps cover pixels 4 to 11, so weights 3 to 7 all act on the last pixel.
    EXPECT_EQ(ringValue((w[3] + w[4] + w[5] + w[6] + w[7]) * p[7] + w[2] * p[6] + w[1] * p[5] +
                        w[0] * p[4]),
              r8.At(1, out - 1, 5));

    const Tables t4(kTapKernels[0], 0, out, span, 2.5f, kernel.data());
    Ring r4(out);
    FilterRow4(row.data(), RowSpan{0, span}, out, r4.p(), 0, t4.weights.data(), t4.positions.data(),
               t4.runs.data());
    w = t4.W(0);
    // The 4-tap window starts at -2: two weights lie outside and join the one on pixel 0.
    EXPECT_EQ(ringValue((w[0] + w[1] + w[2]) * p[0] + w[3] * p[1]), r4.At(1, 0, 0));
    w = t4.W(out - 1);
    EXPECT_EQ(ringValue(w[0] * p[6] + (w[1] + w[2] + w[3]) * p[7]), r4.At(1, out - 1, 0));
}

TEST(FilterColumn, SlotKTakesWeightPhasePlusKModuloTheTapCount) {
    for (const TapKernels& k : kTapKernels) {
        for (int phase = 0; phase < k.taps; ++phase) {
            // Only weight 0 is set, so the output is the slot that takes it.
            std::vector<int16_t> weights(WEIGHT_SLOTS * 2, 0);
            // The weight goes into the second set, which the last argument of the call selects.
            // The first set is all zero, so reading it by mistake would give black.
            weights[WEIGHT_SLOTS] = 1024;
            Ring ring(1);
            for (int slot = 0; slot < RING_SLOTS; ++slot) {
                ring.At(0, 0, slot) = static_cast<int16_t>(64 * (10 + slot));
                ring.At(1, 0, slot) = static_cast<int16_t>(64 * (100 + slot));
                ring.At(2, 0, slot) = static_cast<int16_t>(64 * (200 + slot));
            }
            uint8_t out[3] = {};
            k.column(out, 1, ring.p(), weights.data(), phase, 1);
            // The slot whose sum with the phase is a multiple of the tap count takes weight 0. For
            // 5 taps and phase 2 that is slot 3, so the first channel gives 13.
            const int slot = (k.taps - phase) % k.taps;
            EXPECT_EQ(10 + slot, out[0]) << k.taps << " taps, phase " << phase;
            EXPECT_EQ(100 + slot, out[1]) << k.taps << " taps, phase " << phase;
            EXPECT_EQ(200 + slot, out[2]) << k.taps << " taps, phase " << phase;
        }
    }
}

TEST(FilterColumn, RoundsToNearestAndClipsToTheByteRange) {
    struct Case {
        int16_t ring;
        uint8_t expected;
    };
    // One grey level is 64 ring units, so 31 above a level rounds down and 32 rounds up. Negative
    // samples clip to 0, and 64 * 256 would be 256 and clips to 255.
    const Case cases[] = {
        {64 * 10 + 31, 10}, {64 * 10 + 32, 11},   {-1, 0},         {-3000, 0},
        {64 * 255, 255},    {64 * 255 + 31, 255}, {64 * 256, 255}, {19000, 255},
    };
    // The weight of 1 sits at index 1, which slot 1 takes at phase 0; the tested sample is stored
    // there.
    const std::vector<int16_t> weights = {0, 1024, 0, 0, 0, 0, 0, 0};
    for (const Case& c : cases) {
        Ring ring(1);
        ring.At(0, 0, 1) = ring.At(1, 0, 1) = ring.At(2, 0, 1) = c.ring;
        uint8_t out[3] = {1, 2, 3};
        FilterColumn4(out, 1, ring.p(), weights.data(), 0, 0);
        EXPECT_EQ(c.expected, out[0]) << c.ring;
        EXPECT_EQ(c.expected, out[2]) << c.ring;
    }
}
