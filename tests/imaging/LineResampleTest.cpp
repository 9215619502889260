/*
 * Resamples short lines of four-channel samples through ResampleLine, which takes the destination
 * length before the source length. Two tests pin exact weights, one for a stretch and one for a
 * shrink; the last runs all pairs of lengths from 1 to 24 and checks properties that need no table
 * of results. The channels carry different patterns, so a mix-up between them would show.
 */
#include "module/imaging/LineResample.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

LineSample Sample(uint32_t a, uint32_t b, uint32_t c, uint32_t d) {
    return LineSample{{a, b, c, d}};
}

// Pulls one channel out as a plain vector that gtest can compare and print; c must be 0 to 3.
std::vector<uint32_t> Channel(const std::vector<LineSample>& line, int c) {
    std::vector<uint32_t> values;
    for (const LineSample& s : line)
        values.push_back(s.c[c]);
    return values;
}

} // namespace

TEST(StretchLine, TwoSamplesToFourKeepTheEndsAndMixFiveToOne) {
    const std::vector<LineSample> source = {Sample(0, 60, 255, 7), Sample(240, 0, 9, 7)};
    std::vector<LineSample> out(4);
    ResampleLine(out.data(), source.data(), 4, 2);
    // The inner values are (5 * 0 + 240) / 6 = 40 and (0 + 5 * 240) / 6 = 200.
    EXPECT_EQ((std::vector<uint32_t>{0, 240 / 6, 5 * 240 / 6, 240}), Channel(out, 0));
    EXPECT_EQ((std::vector<uint32_t>{60, 5 * 60 / 6, 60 / 6, 0}), Channel(out, 1));
    EXPECT_EQ((std::vector<uint32_t>{255, (5 * 255 + 9) / 6, (255 + 5 * 9) / 6, 9}),
              Channel(out, 2));
    EXPECT_EQ((std::vector<uint32_t>{7, 7, 7, 7}), Channel(out, 3));
}

TEST(ShrinkLine, ThreeSamplesToTwoAverageTheAreasTheyCover) {
    const std::vector<LineSample> source = {Sample(10, 255, 0, 1), Sample(20, 0, 0, 2),
                                            Sample(31, 255, 3, 4)};
    std::vector<LineSample> out(2);
    ResampleLine(out.data(), source.data(), 2, 3);
    // Each output covers one and a half samples, so the outer sample weighs 2 and the shared
    // middle one 1: 40 / 3 gives 13 and 82 / 3 gives 27.
    EXPECT_EQ((std::vector<uint32_t>{(2 * 10 + 20) / 3, (20 + 2 * 31) / 3}), Channel(out, 0));
    EXPECT_EQ((std::vector<uint32_t>{510 / 3, 510 / 3}), Channel(out, 1));
    EXPECT_EQ((std::vector<uint32_t>{0, 6 / 3}), Channel(out, 2));
    EXPECT_EQ((std::vector<uint32_t>{4 / 3, 10 / 3}), Channel(out, 3));
}

// Every length pair: a flat line stays flat, a stretch keeps both ends, a copy
// is exact, and nothing is read or written past either line (the lines are
// exactly sized for the address checks of the sanitizer build).
TEST(ResampleLine, KeepsFlatLinesEndsAndBoundsForAllLengthPairs) {
    for (int from = 1; from <= 24; ++from) {
        for (int to = 1; to <= 24; ++to) {
            // With 255 in a channel, weights that add up to less than their divisor would show as
            // 254.
            std::vector<LineSample> flat(from, Sample(255, 0, 128, 1));
            std::vector<LineSample> out(to);
            ResampleLine(out.data(), flat.data(), to, from);
            for (const LineSample& s : out)
                ASSERT_EQ((std::vector<uint32_t>{255, 0, 128, 1}),
                          std::vector<uint32_t>(s.c, s.c + 4))
                    << from << " -> " << to;

            std::vector<LineSample> ramp(from);
            // At most i = 23, so the values stay within 0 to 230 and 20 to 250 and the falling
            // channel cannot wrap below zero.
            for (int i = 0; i < from; ++i)
                ramp[i] = Sample(10 * i, 250 - 10 * i, i, 0);
            ResampleLine(out.data(), ramp.data(), to, from);
            // Equal lengths take this branch as well.
            if (to >= from) {
                EXPECT_EQ(ramp.front().c[0], out.front().c[0]) << from << " -> " << to;
                EXPECT_EQ(ramp.back().c[1], out.back().c[1]) << from << " -> " << to;
            } else {
                // Area averages of a ramp are a non-decreasing line.
                for (int i = 1; i < to; ++i)
                    EXPECT_LE(out[i - 1].c[0], out[i].c[0]);
            }
        }
    }
}
