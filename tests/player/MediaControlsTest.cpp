/*
 * Checks the fixed numbers behind the media bar without creating a window: the button table, the
 * mapping between stream positions and rail pixels, and the volume conversions. Each conversion is
 * tested at its ends, beyond them and at a middle value. The two rail functions are each other's
 * inverse up to truncation, and so are the two decibel functions.
 */
#include "module/player/MediaControls.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

TEST(TheMediaButtonTable, holdsSixButtonsInCreationOrderEndedByAnEmptyRow) {
    const char* names[] = {"Play", "Stop", "Back", "Next", "Volume", "Thumb"};
    int rows = 0;
    for (const MediaButtonDef* row = g_MediaButtons; row->name; ++row, ++rows) {
        // Stops the loop before names[6] would be read if the closing row were absent.
        ASSERT_LT(rows, 6);
        EXPECT_STREQ(names[rows], row->name);
        EXPECT_EQ(IDC_MEDIA_PLAY + rows, row->id) << row->name;
        EXPECT_EQ(2, row->y) << row->name;
        EXPECT_EQ(12, row->height) << row->name;
        // Play and Stop are plain pushes; the rest stay down while held.
        EXPECT_EQ(rows >= 2, std::strstr(row->style, "Toggle") != nullptr) << row->name;
    }
    EXPECT_EQ(6, rows);
    // Back and Next sit at B - 32 and B - 17 of the first bar, 320 wide.
    EXPECT_EQ(320 - 32, g_MediaButtons[2].x);
    EXPECT_EQ(320 - 17, g_MediaButtons[3].x);
    // Play and Stop share one place on the bar.
    EXPECT_EQ(g_MediaButtons[0].x, g_MediaButtons[1].x);
}

struct RailCase {
    int64_t pos, duration;
    int barWidth;
    int x;
};

// The rail is barWidth - 80 pixels long and starts at 40. Half of 1000 on a 320 bar is 40 + 240 /
// 2 = 160; just under half of INT64_MAX gives 119 whole pixels, so 159.
TEST(TheRail, mapsPositionsToXAlongFortyToBMinusForty) {
    const RailCase cases[] = {
        {0, 1000, 320, 40},
        {500, 1000, 320, 160},                // half: thumb's left edge 154
        {1000, 1000, 320, 280},               // the end: left edge 274
        {123, 0, 320, 40},                    // no duration: the start
        {500, 1000, 500, 250},                // after a resize
        {INT64_MAX / 2, INT64_MAX, 320, 159}, // no overflow in the product
    };
    for (const RailCase& c : cases)
        EXPECT_EQ(c.x, RailXFromPosition(c.pos, c.duration, c.barWidth))
            << c.pos << " of " << c.duration << " on " << c.barWidth;
}

TEST(TheRail, mapsXBackToPositionsTruncatingAndHasNoLengthAtEightyPixels) {
    EXPECT_EQ(0, RailPositionFromX(40, 1000, 320));
    EXPECT_EQ(500, RailPositionFromX(160, 1000, 320));
    EXPECT_EQ(1000, RailPositionFromX(280, 1000, 320));
    EXPECT_EQ(4, RailPositionFromX(41, 1000, 320)); // 1000 / 240, truncated
    // At 80 pixels the rail length is zero and at 20 it is negative; both must give 0 instead of
    // dividing.
    EXPECT_EQ(0, RailPositionFromX(60, 1000, 80));
    EXPECT_EQ(0, RailPositionFromX(60, 1000, 20));
    EXPECT_EQ(INT64_MAX, RailPositionFromX(280, INT64_MAX, 320));
}

TEST(TheVolumeSlider, givesOneHundredTenMinusYClampedToTenToOneHundredNine) {
    // Since y stops at 109, the slider's lowest volume is 1, not 0.
    const int cases[][2] = {{-50, 100}, {10, 100}, {60, 50}, {109, 1}, {500, 1}};
    for (const auto& c : cases)
        EXPECT_EQ(c[1], VolumeFromSliderY(c[0])) << "y " << c[0];
}

TEST(TheVolume, convertsPercentToHundredthsOfADecibelAndBack) {
    // The values follow 2000 * log10(percent / 100): 50 gives -602. Zero has no logarithm and gets
    // the floor of -9999.
    const int cases[][2] = {{0, -9999}, {1, -4000}, {50, -602}, {100, 0}, {150, 0}, {-5, -9999}};
    for (const auto& c : cases)
        EXPECT_EQ(c[1], VolumePercentToDecibels(c[0])) << c[0] << " %";
    // Both directions work in whole numbers, so a round trip may land one percent lower but not
    // higher.
    for (int percent = 1; percent <= 100; ++percent) {
        const int back = VolumeDecibelsToPercent(VolumePercentToDecibels(percent));
        EXPECT_TRUE(back == percent || back == percent - 1) << percent << " % read " << back;
    }
    EXPECT_EQ(50, VolumeDecibelsToPercent(-602));
    EXPECT_EQ(100, VolumeDecibelsToPercent(0));
    EXPECT_EQ(0, VolumeDecibelsToPercent(-9999));
}

} // namespace
