/*
 * Pins sizes, field offsets and packing macros of the Win32 types to fixed values, so that a
 * change of width or packing shows up here.
 */
#include <windows.h>
#include <windowsx.h>

#include <gtest/gtest.h>

#include <cstddef>

// Files and callers rely on these layouts byte for byte.
TEST(WinTypes, bitmapStructuresHaveTheFileLayout) {
    EXPECT_EQ(40u, sizeof(BITMAPINFOHEADER));
    EXPECT_EQ(14u, sizeof(BITMAPFILEHEADER));
    // Directly after the two-byte bfType: the structure is packed. With natural alignment this
    // field would move to 4.
    EXPECT_EQ(2u, offsetof(BITMAPFILEHEADER, bfSize));
    EXPECT_EQ(10u, offsetof(BITMAPFILEHEADER, bfOffBits));
    EXPECT_EQ(44u, sizeof(BITMAPINFO));
}

TEST(WinTypes, fixedWidthTypesMatchWindows) {
    EXPECT_EQ(4u, sizeof(LONG));
    EXPECT_EQ(4u, sizeof(DWORD));
    EXPECT_EQ(2u, sizeof(WCHAR));
    EXPECT_EQ(148u, sizeof(OSVERSIONINFOA));
    EXPECT_EQ(sizeof(void*), sizeof(LPARAM));
}

TEST(WinTypes, wordAndColourMacrosSplitAsWindowsDoes) {
    LPARAM lp = MAKELPARAM(-3, 7);
    // The packed half word is 0xFFFD, so the macro has to extend the sign to give -3 and not
    // 65533.
    EXPECT_EQ(-3, GET_X_LPARAM(lp));
    EXPECT_EQ(7, GET_Y_LPARAM(lp));
    COLORREF c = RGB(0x11, 0x22, 0x33);
    // Red is the lowest byte, hence the reversed order in the number.
    EXPECT_EQ(0x00332211u, c);
    EXPECT_EQ(0x22, GetGValue(c));
}
