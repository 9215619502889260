// Drawing into a memory bitmap, read back by pixel: rectangles with their pen
// and brush, the pattern raster operations, copies within one bitmap that
// overlap themselves, and pixels outside the bitmap.
#include <gtest/gtest.h>
#include <string>
#include <windows.h>

namespace {

constexpr COLORREF kPaper = RGB(250, 240, 230);

class Draw : public ::testing::Test {
protected:
    void SetUp() override {
        dc = CreateCompatibleDC(nullptr);
        bm = CreateCompatibleBitmap(dc, 40, 30);
        old = SelectObject(dc, bm);
        Fill({0, 0, 40, 30}, kPaper);
    }
    void TearDown() override {
        SelectObject(dc, old);
        DeleteDC(dc);
        DeleteObject(bm);
    }
    void Fill(RECT r, COLORREF colour) {
        HBRUSH brush = CreateSolidBrush(colour);
        FillRect(dc, &r, brush);
        DeleteObject(brush);
    }
    HDC dc = nullptr;
    HBITMAP bm = nullptr;
    HGDIOBJ old = nullptr;
};

TEST_F(Draw, ARectangleIsFramedWithThePenAndFilledWithTheBrushInsideItsEdges) {
    HBRUSH green = CreateSolidBrush(RGB(0, 200, 0));
    HGDIOBJ oldBrush = SelectObject(dc, green);
    HGDIOBJ oldPen = SelectObject(dc, GetStockObject(BLACK_PEN));
    ASSERT_TRUE(Rectangle(dc, 5, 4, 15, 12));
    struct Place {
        int x, y;
        COLORREF colour;
    } const places[] = {
        {5, 4, RGB(0, 0, 0)},   {14, 4, RGB(0, 0, 0)},    {5, 11, RGB(0, 0, 0)},
        {14, 11, RGB(0, 0, 0)}, {9, 4, RGB(0, 0, 0)},     {5, 8, RGB(0, 0, 0)},
        {6, 5, RGB(0, 200, 0)}, {13, 10, RGB(0, 200, 0)}, {15, 8, kPaper}, // right and bottom
        {9, 12, kPaper},        {4, 8, kPaper},           {9, 3, kPaper},  // edges are outside
    };
    for (const Place& p : places)
        EXPECT_EQ(p.colour, GetPixel(dc, p.x, p.y)) << "(" << p.x << ", " << p.y << ")";
    // No brush: the inside is left alone; no pen: no frame.
    SelectObject(dc, GetStockObject(NULL_BRUSH));
    ASSERT_TRUE(Rectangle(dc, 20, 4, 30, 12));
    EXPECT_EQ(RGB(0, 0, 0), GetPixel(dc, 20, 4));
    EXPECT_EQ(kPaper, GetPixel(dc, 25, 8));
    SelectObject(dc, green);
    SelectObject(dc, GetStockObject(NULL_PEN));
    ASSERT_TRUE(Rectangle(dc, 20, 16, 30, 26));
    EXPECT_EQ(kPaper, GetPixel(dc, 20, 16));
    EXPECT_EQ(RGB(0, 200, 0), GetPixel(dc, 25, 20));
    SelectObject(dc, oldPen);
    SelectObject(dc, oldBrush);
    DeleteObject(green);
    EXPECT_FALSE(Rectangle(nullptr, 0, 0, 5, 5));
}

TEST_F(Draw, PatternOperationsPaintBlackWhiteOrTheBrush) {
    HBRUSH blue = CreateSolidBrush(RGB(0, 0, 220));
    HGDIOBJ oldBrush = SelectObject(dc, blue);
    struct Case {
        DWORD rop;
        COLORREF colour;
    } const cases[] = {
        {BLACKNESS, RGB(0, 0, 0)}, {WHITENESS, RGB(255, 255, 255)}, {PATCOPY, RGB(0, 0, 220)}};
    int x = 0;
    for (const Case& c : cases) {
        ASSERT_TRUE(PatBlt(dc, x, 0, 10, 10, c.rop));
        EXPECT_EQ(c.colour, GetPixel(dc, x, 0)) << c.rop;
        EXPECT_EQ(c.colour, GetPixel(dc, x + 9, 9)) << c.rop;
        EXPECT_EQ(kPaper, GetPixel(dc, x + 9, 10)) << c.rop;
        // A copy with a pattern operation needs no source.
        ASSERT_TRUE(BitBlt(dc, x, 20, 10, 5, nullptr, 0, 0, c.rop));
        EXPECT_EQ(c.colour, GetPixel(dc, x + 5, 22)) << c.rop;
        EXPECT_EQ(kPaper, GetPixel(dc, x + 5, 25)) << c.rop;
        x += 10;
    }
    EXPECT_EQ(kPaper, GetPixel(dc, 30, 0));
    // A null brush paints nothing.
    SelectObject(dc, GetStockObject(NULL_BRUSH));
    EXPECT_TRUE(PatBlt(dc, 30, 0, 10, 10, PATCOPY));
    EXPECT_EQ(kPaper, GetPixel(dc, 35, 5));
    SelectObject(dc, oldBrush);
    DeleteObject(blue);
}

// A copy onto itself, shifted by less than its width, reads what was there
// before it began, whichever way it moves.
TEST_F(Draw, ACopyWithinOneBitmapThatOverlapsItselfCopiesTheOriginal) {
    auto shade = [](int x, int y) { return RGB(x * 6, y * 8, 100); };
    auto paint = [&] {
        for (int y = 0; y < 30; ++y)
            for (int x = 0; x < 40; ++x)
                SetPixel(dc, x, y, shade(x, y));
    };
    struct Case {
        const char* name;
        int dx, dy; // the shift
    } const cases[] = {
        {"right", 5, 0}, {"left", -5, 0}, {"down", 0, 4}, {"up", 0, -4}, {"down right", 3, 2}};
    for (const Case& c : cases) {
        paint();
        const int x = 10, y = 8, w = 20, h = 12;
        ASSERT_TRUE(BitBlt(dc, x + c.dx, y + c.dy, w, h, dc, x, y, SRCCOPY)) << c.name;
        for (int j = 0; j < h; ++j)
            for (int i = 0; i < w; ++i)
                ASSERT_EQ(shade(x + i, y + j), GetPixel(dc, x + c.dx + i, y + c.dy + j))
                    << c.name << " at (" << i << ", " << j << ")";
        // Outside the target nothing moved.
        EXPECT_EQ(shade(0, 0), GetPixel(dc, 0, 0)) << c.name;
        EXPECT_EQ(shade(39, 29), GetPixel(dc, 39, 29)) << c.name;
    }
    // Stretched within itself: twice as wide, from the original pixels.
    paint();
    ASSERT_TRUE(StretchBlt(dc, 0, 0, 20, 5, dc, 5, 0, 10, 5, SRCCOPY));
    for (int i = 0; i < 20; ++i)
        EXPECT_EQ(shade(5 + i / 2, 2), GetPixel(dc, i, 2)) << i;
    EXPECT_FALSE(
        StretchBlt(dc, 0, 0, 5, 5, dc, 0, 0, 5, 5, 0x00660046)); // an inverting copy: not offered
}

TEST_F(Draw, PixelsOutsideTheBitmapAreNeitherReadNorWritten) {
    EXPECT_EQ(RGB(1, 2, 3), SetPixel(dc, 39, 29, RGB(1, 2, 3)));
    EXPECT_EQ(RGB(1, 2, 3), GetPixel(dc, 39, 29));
    struct Place {
        int x, y;
    } const outside[] = {{40, 0}, {0, 30}, {-1, 0}, {0, -1}};
    for (const Place& p : outside) {
        EXPECT_EQ(CLR_INVALID, SetPixel(dc, p.x, p.y, RGB(1, 2, 3))) << p.x << ", " << p.y;
        EXPECT_EQ(CLR_INVALID, GetPixel(dc, p.x, p.y)) << p.x << ", " << p.y;
    }
    EXPECT_EQ(CLR_INVALID, GetPixel(nullptr, 0, 0));
    EXPECT_EQ(CLR_INVALID, SetPixel(nullptr, 0, 0, 0));
}

} // namespace
