// The adjustment arithmetic, as a table of pixels and levels.
#include <gtest/gtest.h>

#include <vector>

#include "hostapp/QVLTAdjustView/PixelAdjust.h"

namespace {

using qvlt::host::AdjustLevels;
using qvlt::host::AdjustPixel;
using qvlt::host::Bgr;

// The expected pixel is written out by hand and not computed, so rounding and clamping are pinned
// to exact byte values.
struct Case {
    const char* name;
    int r, g, b;
    AdjustLevels levels;
    int er, eg, eb;
};

// The levels are brightness, contrast and saturation, with contrast applied after brightness. In
// the last row, brightness 20 adds 51, so red 100 becomes 151; contrast 50 stretches its distance
// from 128 by 1.5, and 128 + 23 * 1.5 = 162.5 is expected as 163.
const Case kCases[] = {
    {"NeutralLevelsKeepThePixel", 10, 200, 30, {0, 0, 0}, 10, 200, 30},
    {"FullBrightnessClampsToWhite", 0, 128, 255, {100, 0, 0}, 255, 255, 255},
    {"NegativeBrightnessRoundsAwayFromZeroAndClampsAtBlack", 200, 100, 50, {-50, 0, 0}, 72, 0, 0},
    {"ContrastDoublesTheDistanceFromMidGrey", 100, 128, 200, {0, 100, 0}, 72, 128, 255},
    {"NoContrastLeavesMidGrey", 3, 250, 77, {0, -100, 0}, 128, 128, 128},
    {"NoSaturationLeavesTheLuma", 255, 0, 0, {0, 0, -100}, 76, 76, 76},
    {"DoubleSaturationPushesAwayFromTheLuma", 200, 100, 100, {0, 0, 100}, 255, 70, 70},
    {"GreyStaysGreyWhateverTheSaturation", 90, 90, 90, {0, 0, 100}, 90, 90, 90},
    {"LevelsBeyondTheRangeCountAsItsEnds", 0, 0, 0, {500, 0, 0}, 255, 255, 255},
    {"ContrastWorksOnTheBrightenedPixel", 100, 150, 200, {20, 50, 0}, 163, 238, 255},
};

class PixelAdjust : public ::testing::TestWithParam<Case> {};

TEST_P(PixelAdjust, GivesTheExpectedPixel) {
    const Case& c = GetParam();
    // Bgr is filled blue first while the table lists red first, so the channels are turned round
    // here.
    const Bgr out = AdjustPixel(Bgr{uint8_t(c.b), uint8_t(c.g), uint8_t(c.r)}, c.levels);
    EXPECT_EQ(c.er, out.r);
    EXPECT_EQ(c.eg, out.g);
    EXPECT_EQ(c.eb, out.b);
}

INSTANTIATE_TEST_SUITE_P(Table, PixelAdjust, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(PixelAdjustRows, TakeBytesAsBlueGreenRedAndStopAtTheCount) {
    // Red, then a pixel past the count that must stay as it is.
    std::vector<uint8_t> bytes = {0, 0, 255, 0, 0, 255};
    // The count is in pixels, so 1 covers three bytes. The 255 in the third byte must weigh as red
    // and give 76; taken as blue it would give about 29.
    qvlt::host::AdjustPixels(bytes.data(), 1, AdjustLevels{0, 0, -100});
    EXPECT_EQ((std::vector<uint8_t>{76, 76, 76, 0, 0, 255}), bytes);
}

} // namespace
