// Drawing calls on memory DCs: text shortened into its buffer, text with an
// opaque or clipping rectangle, pattern fills, focus rectangles and reading a
// bitmap back as a 24- or 32-bit DIB.
#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <vector>
#include <windows.h>

namespace {

// A white 32-bit memory bitmap with the 12 px gothic face (6 px per ASCII
// character) selected.
class Canvas : public ::testing::Test {
protected:
    // The bitmap has to be selected before Clear, since drawing on a memory DC goes to the bitmap
    // selected in it.
    void SetUp() override {
        dc = CreateCompatibleDC(nullptr);
        bm = CreateCompatibleBitmap(dc, 120, 30);
        SelectObject(dc, bm);
        // A negative height asks for a character height of 12 pixels, where a positive one would
        // mean the whole cell.
        font = CreateFontW(-12, 0, 0, 0, FW_NORMAL, 0, 0, 0, 0, 0, 0, 0, 0, u"MS Gothic");
        SelectObject(dc, font);
        Clear();
    }
    void TearDown() override {
        // The DC goes first. The bitmap and the font are still selected in it, and a selected
        // object should not be deleted.
        DeleteDC(dc);
        DeleteObject(bm);
        DeleteObject(font);
    }
    void Clear() {
        RECT all{0, 0, 120, 30};
        FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    }
    // Looks at the low byte, which is red in a COLORREF. That is enough for dark text on white,
    // but pure blue counts as dark too, so tests clear any coloured fill before calling it. Right
    // and bottom edges are exclusive.
    bool DarkIn(RECT r) {
        for (int y = r.top; y < r.bottom; ++y)
            for (int x = r.left; x < r.right; ++x)
                if ((GetPixel(dc, x, y) & 0xFF) < 0x80) return true;
        return false;
    }
    HDC dc = nullptr;
    HBITMAP bm = nullptr;
    HFONT font = nullptr;
};

struct ShortenCase {
    const char* text;
    UINT format;
    int width;
    const char* shown;
};

TEST_F(Canvas, ModifyStringWritesTheShortenedTextBackIntoTheBuffer) {
    // At 6 pixels per character, 30 pixels hold five: "ab" and the dots. 84 pixels hold 14, just
    // enough for "di", the dots and the nine of "\file.jpg". At 66 pixels, or 11 characters, dots
    // and file part would need 12, so the end is cut instead.
    const ShortenCase cases[] = {
        {"abcdefghij", DT_END_ELLIPSIS, 30, "ab..."},
        {"abcdefghij", DT_END_ELLIPSIS, 60, "abcdefghij"}, // fits: unchanged
        {"dir\\sub\\file.jpg", DT_PATH_ELLIPSIS, 84, "di...\\file.jpg"},
        {"dir/sub/file.jpg", DT_PATH_ELLIPSIS, 84, "di.../file.jpg"},
        // The file part alone does not fit: the end is cut as for DT_END_ELLIPSIS.
        {"dir\\sub\\file.jpg", DT_PATH_ELLIPSIS, 66, "dir\\sub\\..."},
        {"nofolder.jpg", DT_PATH_ELLIPSIS, 48, "nofol..."},
    };
    for (const ShortenCase& c : cases) {
        // DT_MODIFYSTRING may write up to four characters beyond the text, so the buffer has that
        // much room. The zeros also terminate the copied text, which DrawTextA needs for the
        // length of -1.
        std::vector<char> buf(std::strlen(c.text) + 4, '\0');
        std::memcpy(buf.data(), c.text, std::strlen(c.text));
        RECT box{0, 0, c.width, 20};
        DrawTextA(dc, buf.data(), -1, &box, DT_SINGLELINE | DT_MODIFYSTRING | c.format);
        EXPECT_EQ(std::string(c.shown), std::string(buf.data())) << c.text << " in " << c.width;
        // The wide entry point does the same in its own buffer.
        std::u16string wide(c.text, c.text + std::strlen(c.text));
        wide.resize(wide.size() + 4, u'\0');
        // Here the length is given and leaves out the spare characters, so the padding is not
        // drawn as text.
        DrawTextW(dc, wide.data(), int(std::strlen(c.text)), &box,
                  DT_SINGLELINE | DT_MODIFYSTRING | c.format);
        // Reading through c_str stops at the first terminator and so drops what is left of the
        // longer original behind it.
        EXPECT_EQ(std::u16string(c.shown, c.shown + std::strlen(c.shown)),
                  std::u16string(wide.c_str()))
            << c.text;
    }
    char kept[] = "abcdefghij";
    RECT box{0, 0, 30, 20};
    // Without the flag only the drawn text is shortened and the caller's buffer stays as it was.
    DrawTextA(dc, kept, -1, &box, DT_SINGLELINE | DT_END_ELLIPSIS);
    EXPECT_EQ(std::string("abcdefghij"), kept); // without DT_MODIFYSTRING
}

TEST_F(Canvas, ExtTextOutFillsItsRectangleAndClipsTheTextToIt) {
    SetBkColor(dc, RGB(0, 0, 255));
    RECT fill{10, 5, 30, 15};
    // With no text the call just fills the rectangle with the background colour.
    EXPECT_TRUE(ExtTextOutA(dc, 0, 0, ETO_OPAQUE, &fill, nullptr, 0, nullptr));
    EXPECT_EQ(RGB(0, 0, 255), GetPixel(dc, 10, 5));
    // The last pixel inside. Right and bottom are exclusive, so x = 30 on the next line is still
    // white.
    EXPECT_EQ(RGB(0, 0, 255), GetPixel(dc, 29, 14));
    EXPECT_EQ(RGB(255, 255, 255), GetPixel(dc, 30, 14));
    // The blue fill has no red and would count as dark in DarkIn.
    Clear();
    SetBkMode(dc, TRANSPARENT);
    RECT clip{0, 0, 12, 30};
    // Six characters of 6 pixels are 36 pixels wide, so without clipping the text would run well
    // past x = 12.
    EXPECT_TRUE(ExtTextOutW(dc, 0, 0, ETO_CLIPPED, &clip, u"WWWWWW", 6, nullptr));
    EXPECT_TRUE(DarkIn({0, 0, 12, 30}));
    EXPECT_FALSE(DarkIn({12, 0, 120, 30}));
    Clear();
    // The same rectangle is passed but no flag asks for its use, so the text reaches beyond it.
    EXPECT_TRUE(ExtTextOutW(dc, 0, 0, 0, &clip, u"WWWWWW", 6, nullptr)); // no clipping asked
    EXPECT_TRUE(DarkIn({12, 0, 36, 30}));
}

struct PatCase {
    const char* name;
    DWORD rop;
    bool nullBrush;
    COLORREF before, after;
};

TEST_F(Canvas, PatBltCombinesTheBrushWithTheDestinationByItsOperation) {
    // The brush is (0, 128, 255). PATINVERT combines it with white by exclusive or: 255 ^ 0 = 255,
    // 255 ^ 128 = 127, 255 ^ 255 = 0. DSTINVERT, BLACKNESS and WHITENESS take no account of the
    // brush, and a null brush leaves the destination as it was.
    const PatCase cases[] = {
        {"PATCOPY", PATCOPY, false, RGB(255, 255, 255), RGB(0, 128, 255)},
        {"PATCOPY null brush", PATCOPY, true, RGB(255, 255, 255), RGB(255, 255, 255)},
        {"PATINVERT", PATINVERT, false, RGB(255, 255, 255), RGB(255, 127, 0)},
        {"DSTINVERT", DSTINVERT, false, RGB(255, 0, 0), RGB(0, 255, 255)},
        {"BLACKNESS", BLACKNESS, false, RGB(255, 255, 255), RGB(0, 0, 0)},
        {"WHITENESS", WHITENESS, true, RGB(1, 2, 3), RGB(255, 255, 255)},
    };
    HBRUSH orange = CreateSolidBrush(RGB(0, 128, 255));
    for (const PatCase& c : cases) {
        HBRUSH fill = CreateSolidBrush(c.before);
        RECT all{0, 0, 120, 30};
        FillRect(dc, &all, fill);
        // FillRect takes the brush as an argument without leaving it selected, so it can be
        // deleted right away.
        DeleteObject(fill);
        SelectObject(dc, c.nullBrush ? GetStockObject(NULL_BRUSH) : orange);
        // A negative size reaches left and up from the point.
        EXPECT_TRUE(PatBlt(dc, 20, 20, -10, -10, c.rop)) << c.name;
        // From 20 with a size of -10 the fill covers 10 to 19 in both directions. The checks take
        // both corners inside and the pixels just outside, at 20 and 9.
        EXPECT_EQ(c.after, GetPixel(dc, 10, 10)) << c.name;
        EXPECT_EQ(c.after, GetPixel(dc, 19, 19)) << c.name;
        EXPECT_EQ(c.before, GetPixel(dc, 20, 20)) << c.name;
        EXPECT_EQ(c.before, GetPixel(dc, 9, 9)) << c.name;
    }
    // Selecting a stock brush releases the test's own brush from the DC before it is deleted.
    SelectObject(dc, GetStockObject(WHITE_BRUSH));
    DeleteObject(orange);
    // SRCCOPY needs a source bitmap, which PatBlt does not have, so the call is refused.
    EXPECT_FALSE(PatBlt(dc, 0, 0, 5, 5, SRCCOPY));
}

TEST_F(Canvas, AFocusRectangleDotsItsOutlineAndASecondCallTakesItAway) {
    RECT r{10, 10, 20, 16};
    EXPECT_TRUE(DrawFocusRect(dc, &r));
    int dotted = 0, inside = 0;
    for (int y = 10; y < 16; ++y)
        for (int x = 10; x < 20; ++x) {
            // The rectangle is 10 by 6 with exclusive right and bottom edges, so the last column
            // is 19 and the last row 15. The outline has 2 * 10 + 2 * 4 = 28 pixels.
            bool edge = y == 10 || y == 15 || x == 10 || x == 19;
            bool black = GetPixel(dc, x, y) == RGB(0, 0, 0);
            (edge ? dotted : inside) += black;
        }
    EXPECT_EQ(14, dotted); // every other pixel of the 28 on the outline
    EXPECT_EQ(0, inside);
    EXPECT_EQ(RGB(0, 0, 0), GetPixel(dc, 10, 10));
    EXPECT_EQ(RGB(255, 255, 255), GetPixel(dc, 11, 10));
    // The dots are drawn by exclusive or, so drawing the same rectangle again restores the white.
    EXPECT_TRUE(DrawFocusRect(dc, &r));
    EXPECT_FALSE(DarkIn({0, 0, 120, 30}));
}

// Reads the 3 x 2 picture back: top row red, green, blue; bottom row white,
// black, grey.
class Readback : public ::testing::Test {
protected:
    void SetUp() override {
        dc = CreateCompatibleDC(nullptr);
        bm = CreateCompatibleBitmap(dc, 3, 2);
        HGDIOBJ old = SelectObject(dc, bm);
        const COLORREF px[2][3] = {{RGB(255, 0, 0), RGB(0, 255, 0), RGB(0, 0, 255)},
                                   {RGB(255, 255, 255), RGB(0, 0, 0), RGB(128, 128, 128)}};
        for (int y = 0; y < 2; ++y)
            for (int x = 0; x < 3; ++x)
                SetPixel(dc, x, y, px[y][x]);
        SelectObject(dc, old); // GetDIBits wants the bitmap out of any DC
    }
    void TearDown() override {
        DeleteDC(dc);
        DeleteObject(bm);
    }
    // A header for three pixels per row. A positive height means the bottom row comes first, a
    // negative one the top row. The zeroed rest leaves biSizeImage at 0, so a test can see it
    // being filled in.
    static BITMAPINFO Info(int bpp, int height) {
        BITMAPINFO bi{};
        bi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
        bi.bmiHeader.biWidth = 3;
        bi.bmiHeader.biHeight = height;
        bi.bmiHeader.biPlanes = 1;
        bi.bmiHeader.biBitCount = WORD(bpp);
        bi.bmiHeader.biCompression = BI_RGB;
        return bi;
    }
    HDC dc = nullptr;
    HBITMAP bm = nullptr;
};

TEST_F(Readback, TwentyFourBitRowsComeBottomUpPaddedToFourBytes) {
    BITMAPINFO bi = Info(24, 2);
    // Three pixels of three bytes are 9, padded to 12 per row, so two rows take 24. The 0xEE
    // filling shows any byte that is not written, the padding included.
    std::vector<uint8_t> bits(24, 0xEE);
    EXPECT_EQ(2, GetDIBits(dc, bm, 0, 2, bits.data(), &bi, DIB_RGB_COLORS));
    // The bytes of a pixel are in the order blue, green, red, so red reads 0, 0, 255.
    const std::vector<uint8_t> expected = {
        255, 255, 255, 0, 0,   0, 128, 128, 128, 0, 0, 0, // bottom row first, then padding
        0,   0,   255, 0, 255, 0, 255, 0,   0,   0, 0, 0};
    EXPECT_EQ(expected, bits);
    EXPECT_EQ(24u, bi.bmiHeader.biSizeImage);
}

TEST_F(Readback, ThirtyTwoBitRowsComeTopDownForANegativeHeightAndFromTheStartLineAsked) {
    BITMAPINFO bi = Info(32, -2);
    std::vector<uint8_t> bits(24, 0xEE);
    EXPECT_EQ(2, GetDIBits(dc, bm, 0, 2, bits.data(), &bi, DIB_RGB_COLORS));
    // The negative height puts the top row first: red, green, blue, each with a fourth byte of 0.
    EXPECT_EQ((std::vector<uint8_t>{0, 0, 255, 0, 0, 255, 0, 0, 255, 0, 0, 0}),
              std::vector<uint8_t>(bits.begin(), bits.begin() + 12));
    // Scan line 1 of a bottom-up DIB is the top row; asking past the end copies less.
    bi = Info(32, 2);
    std::vector<uint8_t> one(12, 0xEE);
    EXPECT_EQ(1, GetDIBits(dc, bm, 1, 5, one.data(), &bi, DIB_RGB_COLORS));
    EXPECT_EQ((std::vector<uint8_t>{0, 0, 255, 0, 0, 255, 0, 0, 255, 0, 0, 0}), one);
    // The start line is already past the last one, so there is nothing to copy.
    EXPECT_EQ(0, GetDIBits(dc, bm, 2, 1, one.data(), &bi, DIB_RGB_COLORS));
}

TEST_F(Readback, ANullBufferAsksForTheFormatAndOtherDepthsAreRefused) {
    // Only the header size is set. A bit count of 0 and a null buffer ask for the bitmap's own
    // format to be filled in.
    BITMAPINFO bi{};
    bi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    EXPECT_EQ(2, GetDIBits(dc, bm, 0, 2, nullptr, &bi, DIB_RGB_COLORS));
    EXPECT_EQ(3, bi.bmiHeader.biWidth);
    EXPECT_EQ(2, bi.bmiHeader.biHeight);
    EXPECT_EQ(32, bi.bmiHeader.biBitCount);
    // Three pixels of four bytes in two rows.
    EXPECT_EQ(24u, bi.bmiHeader.biSizeImage);
    bi = Info(16, 2);
    std::vector<uint8_t> bits(16);
    EXPECT_EQ(0, GetDIBits(dc, bm, 0, 2, bits.data(), &bi, DIB_RGB_COLORS));
    EXPECT_EQ(0, GetDIBits(dc, nullptr, 0, 2, bits.data(), &bi, DIB_RGB_COLORS));
}

TEST_F(Readback, ADibSectionOfAnotherDepthReadsBackThroughItsOwnFormat) {
    // One row of two 24-bit pixels: 6 bytes of colour, padded to 8.
    BITMAPINFO src = Info(24, -1);
    src.bmiHeader.biWidth = 2;
    void* pixels = nullptr;
    HBITMAP dib = CreateDIBSection(nullptr, &src, DIB_RGB_COLORS, &pixels, nullptr, 0);
    ASSERT_NE(nullptr, dib);
    const uint8_t row[8] = {1, 2, 3, 4, 5, 6, 0, 0};
    // The pixels belong to the DIB section and go away when it is deleted.
    std::memcpy(pixels, row, sizeof row);
    BITMAPINFO bi = Info(32, 1);
    bi.bmiHeader.biWidth = 2;
    std::vector<uint8_t> out(8, 0xEE);
    EXPECT_EQ(1, GetDIBits(dc, dib, 0, 1, out.data(), &bi, DIB_RGB_COLORS));
    // Each pixel keeps its three colour bytes in order and gains a fourth of 0. The two padding
    // bytes of the source row are not taken for colour.
    EXPECT_EQ((std::vector<uint8_t>{1, 2, 3, 0, 4, 5, 6, 0}), out);
    DeleteObject(dib);
}

} // namespace
