#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include <windows.h>

#include "module/toolkit/BitmapImage.h"

namespace {

HMODULE Library() {
    static HMODULE module = LoadLibraryA("QVLTRes.dll");
    return module;
}

// Colour of the pixel at (x, y) from the top of a 24-bit bitmap.
uint32_t At(CBitmapImage& b, int x, int y) {
    const BYTE* p = b.GetPixels() + size_t(y) * b.GetStride() + size_t(x) * 3;
    return uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0];
}

// Share of the pixels of frames `a` and `b` (of height h) that differ.
double FramesDiffer(CBitmapImage& b, int h, int a, int c) {
    int differ = 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < b.GetWidth(); ++x)
            differ += At(b, x, a * h + y) != At(b, x, c * h + y);
    return double(differ) / (h * b.GetWidth());
}

TEST(ResourceLibrary, LoadsByItsSystemName) {
    ASSERT_NE(nullptr, Library());
    EXPECT_EQ(Library(), LoadLibraryA("qvltres.dll"));
}

struct Strip {
    const char* name;
    int width, height;
};

class ResourceStrips : public ::testing::TestWithParam<Strip> {};

// The skin buttons pick frame (state + k - 1) from the top, k = 3 while
// highlighted: frames are unset, normal, pressed, highlighted, highlighted
// pressed.
TEST_P(ResourceStrips, EachButtonStripHoldsFiveFramesForItsStates) {
    const Strip& s = GetParam();
    CBitmapImage b;
    ASSERT_TRUE(b.LoadFromResource(Library(), s.name));
    EXPECT_EQ(s.width, b.GetWidth());
    EXPECT_EQ(5 * s.height, b.GetHeight());
    EXPECT_EQ(24, b.GetBitCount());
    EXPECT_EQ(0.0, FramesDiffer(b, s.height, 0, 1)) << "the unset frame looks normal";
    EXPECT_GT(FramesDiffer(b, s.height, 1, 2), 0.15) << "pressed differs from normal";
    EXPECT_GT(FramesDiffer(b, s.height, 1, 3), 0.05) << "highlight differs from normal";
    EXPECT_GT(FramesDiffer(b, s.height, 3, 4), 0.15) << "highlight pressed differs";
}

INSTANTIATE_TEST_SUITE_P(
    Buttons, ResourceStrips,
    ::testing::Values(Strip{"MEDIACNTL_BT_PLAY", 12, 12}, Strip{"MEDIACNTL_BT_STOP", 12, 12},
                      Strip{"MEDIACNTL_BT_BACK", 15, 12}, Strip{"MEDIACNTL_BT_FORE", 15, 12},
                      Strip{"MEDIACNTL_BT_VOLUME", 12, 12}, Strip{"MEDIACNTL_THUMB", 12, 12},
                      Strip{"MEDIACNTL_VOLUMETHUMB", 13, 12}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ResourceLibrary, HoldsTheRailsAndPicturesOfThePlayer) {
    const Strip pieces[] = {{"MEDIACNTL_RAIL", 8, 16},          {"MEDIACNTL_RAIL_L", 39, 16},
                            {"MEDIACNTL_RAIL_R", 38, 16},       {"MEDIACNTL_VOLUMERAIL", 19, 8},
                            {"MEDIACNTL_VOLUMERAIL_T", 19, 11}, {"MEDIACNTL_VOLUMERAIL_B", 19, 11},
                            {"BMP_PICTURE_SOUND", 320, 240},    {"BMP_PICTURE_MOV", 320, 240}};
    for (const Strip& s : pieces) {
        CBitmapImage b;
        ASSERT_TRUE(b.LoadFromResource(Library(), s.name)) << s.name;
        EXPECT_EQ(s.width, b.GetWidth()) << s.name;
        EXPECT_EQ(s.height, b.GetHeight()) << s.name;
    }
    // The rail's ends continue the middle: the same bar colour at the top
    // left of each, and the groove across the middle.
    CBitmapImage rail, left, right;
    ASSERT_TRUE(rail.LoadFromResource(Library(), "MEDIACNTL_RAIL"));
    ASSERT_TRUE(left.LoadFromResource(Library(), "MEDIACNTL_RAIL_L"));
    ASSERT_TRUE(right.LoadFromResource(Library(), "MEDIACNTL_RAIL_R"));
    EXPECT_EQ(At(rail, 0, 4), At(left, 10, 4));
    EXPECT_EQ(At(rail, 0, 4), At(right, 20, 4));
    EXPECT_EQ(At(rail, 0, 7), At(left, 37, 7));
    EXPECT_EQ(At(rail, 0, 7), At(right, 1, 7));
    EXPECT_NE(At(rail, 0, 4), At(rail, 0, 7));
    CBitmapImage missing;
    EXPECT_FALSE(missing.LoadFromResource(Library(), "MEDIACNTL_NO_SUCH"));
}

} // namespace
