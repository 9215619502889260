// GDI objects: selection into device contexts, deletion, saved DC states,
// the object descriptions GetObject gives and the viewport origin.
#include <cstring>
#include <gtest/gtest.h>
#include <windows.h>

namespace {

// The pixel of a 32-bit memory bitmap, 0x00RRGGBB.
uint32_t PixelOf(HDC dc, int x, int y) {
    // A COLORREF has red in its lowest byte, so the channels are put in the opposite order:
    // RGB(255, 0, 0) is 0x0000FF and comes out as 0xFF0000.
    const COLORREF c = GetPixel(dc, x, y);
    return uint32_t(GetRValue(c)) << 16 | uint32_t(GetGValue(c)) << 8 | GetBValue(c);
}

TEST(GdiSelection, givesThePreviousObjectOfTheSameKindBack) {
    HDC dc = CreateCompatibleDC(nullptr);
    HBRUSH red = CreateSolidBrush(RGB(255, 0, 0)), blue = CreateSolidBrush(RGB(0, 0, 255));
    HPEN pen = CreatePen(PS_SOLID, 1, RGB(0, 255, 0));
    const HGDIOBJ firstBrush = SelectObject(dc, red);
    ASSERT_NE(nullptr, firstBrush); // the DC's stock brush
    EXPECT_EQ(red, SelectObject(dc, blue));
    EXPECT_EQ(blue, GetCurrentObject(dc, OBJ_BRUSH));
    const HGDIOBJ firstPen = SelectObject(dc, pen);
    EXPECT_NE(nullptr, firstPen);
    EXPECT_EQ(blue, GetCurrentObject(dc, OBJ_BRUSH)); // a pen leaves the brush alone
    EXPECT_EQ(pen, GetCurrentObject(dc, OBJ_PEN));
    // 99 is not an object kind, so there is nothing to return.
    EXPECT_EQ(nullptr, GetCurrentObject(dc, 99));
    // The DC's first brush and pen go back in, so that the three created objects are no longer
    // selected when they are deleted.
    EXPECT_EQ(blue, SelectObject(dc, firstBrush));
    EXPECT_EQ(pen, SelectObject(dc, firstPen));
    EXPECT_EQ(nullptr, SelectObject(dc, dc)); // a DC is not selectable
    EXPECT_TRUE(DeleteObject(red));
    EXPECT_TRUE(DeleteObject(blue));
    EXPECT_TRUE(DeleteObject(pen));
    EXPECT_EQ(nullptr, SelectObject(dc, red)); // deleted
    EXPECT_TRUE(DeleteDC(dc));
    EXPECT_FALSE(DeleteDC(dc));
    // The stock brush is valid, so the null result comes from the deleted DC.
    EXPECT_EQ(nullptr, SelectObject(dc, GetStockObject(WHITE_BRUSH)));
}

TEST(GdiSelection, aBitmapLivesInOneMemoryDcAtATimeAndIsNotDeletedThere) {
    HDC first = CreateCompatibleDC(nullptr), second = CreateCompatibleDC(nullptr);
    HBITMAP bitmap = CreateCompatibleBitmap(nullptr, 4, 4);
    const HGDIOBJ stock = SelectObject(first, bitmap);
    ASSERT_NE(nullptr, stock);
    // The bitmap is still in the first DC, so the second one refuses it and keeps what it had.
    EXPECT_EQ(nullptr, SelectObject(second, bitmap));
    EXPECT_EQ(bitmap, SelectObject(first, bitmap)); // again into its own DC
    // Deletion fails while a DC holds the bitmap, and the handle stays usable, as the selections
    // below show.
    EXPECT_FALSE(DeleteObject(bitmap));
    // The stock bitmap may sit in any number of DCs.
    EXPECT_NE(nullptr, SelectObject(second, stock));
    // Taking the bitmap out of the first DC is what lets the second one accept it on the next
    // line.
    EXPECT_EQ(bitmap, SelectObject(first, stock));
    EXPECT_EQ(stock, SelectObject(second, bitmap));
    ASSERT_TRUE(DeleteDC(second)); // deselects it
    EXPECT_TRUE(DeleteObject(bitmap));
    // Type zero means that the handle no longer names an object.
    EXPECT_EQ(0u, GetObjectType(bitmap));
    // Stock objects survive deletion; a DC is not deleted as an object.
    EXPECT_TRUE(DeleteObject(GetStockObject(WHITE_BRUSH)));
    EXPECT_EQ(DWORD(OBJ_BRUSH), GetObjectType(GetStockObject(WHITE_BRUSH)));
    // The call is refused and leaves the DC intact, so DeleteDC is still needed at the end.
    EXPECT_FALSE(DeleteObject(first));
    EXPECT_EQ(DWORD(OBJ_MEMDC), GetObjectType(first));
    // Stock objects are numbered from 0 to 19, so -1 and 20 lie just outside either end.
    EXPECT_EQ(nullptr, GetStockObject(-1));
    EXPECT_EQ(nullptr, GetStockObject(20));
    DeleteDC(first);
}

TEST(GdiObjectTypes, nameEachKind) {
    HBRUSH brush = CreateSolidBrush(RGB(1, 2, 3));
    HPEN pen = CreatePen(PS_SOLID, 2, RGB(1, 2, 3));
    HFONT font =
        CreateFontW(-12, 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0, u"DejaVu Sans");
    HBITMAP bitmap = CreateCompatibleBitmap(nullptr, 2, 2);
    EXPECT_EQ(DWORD(OBJ_BRUSH), GetObjectType(brush));
    EXPECT_EQ(DWORD(OBJ_PEN), GetObjectType(pen));
    EXPECT_EQ(DWORD(OBJ_FONT), GetObjectType(font));
    EXPECT_EQ(DWORD(OBJ_BITMAP), GetObjectType(bitmap));
    EXPECT_EQ(DWORD(OBJ_PEN), GetObjectType(GetStockObject(BLACK_PEN)));
    EXPECT_EQ(DWORD(OBJ_FONT), GetObjectType(GetStockObject(DEFAULT_GUI_FONT)));
    EXPECT_EQ(0u, GetObjectType(nullptr));
    // The handles are converted to HGDIOBJ because the elements of a braced list must share one
    // type.
    for (HGDIOBJ h : {HGDIOBJ(brush), HGDIOBJ(pen), HGDIOBJ(font), HGDIOBJ(bitmap)})
        EXPECT_TRUE(DeleteObject(h));
}

TEST(GdiObjectDescriptions, tellBrushesPensAndFontsAsCreated) {
    HBRUSH brush = CreateSolidBrush(RGB(10, 20, 30));
    LOGBRUSH lb{};
    // With no buffer the call returns the size the description needs.
    EXPECT_EQ(int(sizeof lb), GetObjectW(brush, 0, nullptr));
    // A buffer one byte short gives zero rather than a partial description.
    EXPECT_EQ(0, GetObjectW(brush, sizeof lb - 1, &lb));
    ASSERT_EQ(int(sizeof lb), GetObjectW(brush, sizeof lb, &lb));
    EXPECT_EQ(UINT(BS_SOLID), lb.lbStyle);
    EXPECT_EQ(RGB(10, 20, 30), lb.lbColor);
    ASSERT_EQ(int(sizeof lb), GetObjectW(GetStockObject(NULL_BRUSH), sizeof lb, &lb));
    EXPECT_EQ(UINT(BS_NULL), lb.lbStyle);
    const LOGBRUSH hollow{BS_NULL, 0, 0};
    // A null brush is not created anew: the shared stock object comes back, so there is nothing to
    // delete for it.
    EXPECT_EQ(GetStockObject(NULL_BRUSH), CreateBrushIndirect(&hollow));
    EXPECT_EQ(nullptr, CreateBrushIndirect(nullptr));

    HPEN pen = CreatePen(PS_SOLID, 3, RGB(40, 50, 60));
    LOGPEN lp{};
    EXPECT_EQ(0, GetObjectW(pen, sizeof lp - 1, &lp));
    ASSERT_EQ(int(sizeof lp), GetObjectW(pen, sizeof lp, &lp));
    // A pen's width is stored in the x member of a POINT.
    EXPECT_EQ(3, lp.lopnWidth.x);
    EXPECT_EQ(RGB(40, 50, 60), lp.lopnColor);

    HFONT font =
        CreateFontW(-13, 0, 0, 0, FW_BOLD, 1, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0, u"Caf\u00e9 Face");
    LOGFONTW lf{};
    EXPECT_EQ(int(sizeof lf), GetObjectW(font, 0, nullptr));
    ASSERT_EQ(int(sizeof lf), GetObjectW(font, sizeof lf, &lf));
    // The height is kept with its sign, since a negative value asks for a character height and a
    // positive one for a cell height.
    EXPECT_EQ(-13, lf.lfHeight);
    EXPECT_EQ(FW_BOLD, lf.lfWeight);
    EXPECT_EQ(1, lf.lfItalic);
    EXPECT_EQ(std::u16string(u"Caf\u00e9 Face"), std::u16string(lf.lfFaceName));
    LOGFONTA la{};
    ASSERT_EQ(int(sizeof la), GetObjectA(font, sizeof la, &la));
    EXPECT_EQ(-13, la.lfHeight);
    EXPECT_STREQ("Caf? Face", la.lfFaceName); // beyond ASCII becomes '?'
    for (HGDIOBJ h : {HGDIOBJ(brush), HGDIOBJ(pen), HGDIOBJ(font)})
        DeleteObject(h);
}

TEST(GdiObjectDescriptions, tellBitmapsAndDibSectionsWithTheirRowLengths) {
    HBITMAP ddb = CreateCompatibleBitmap(nullptr, 3, 5);
    BITMAP bm{};
    ASSERT_EQ(int(sizeof bm), GetObjectW(ddb, sizeof bm, &bm));
    EXPECT_EQ(3, bm.bmWidth);
    EXPECT_EQ(5, bm.bmHeight);
    EXPECT_EQ(32, bm.bmBitsPixel);
    // Three pixels of four bytes make 12, which needs no padding.
    EXPECT_EQ(12, bm.bmWidthBytes);
    EXPECT_EQ(nullptr, bm.bmBits);
    // A device bitmap has no section to describe.
    DIBSECTION ds{};
    // The buffer has room for a DIBSECTION, but the returned size shows that only the BITMAP part
    // was filled in.
    EXPECT_EQ(int(sizeof(BITMAP)), GetObjectW(ddb, sizeof ds, &ds));
    EXPECT_EQ(0, GetObjectW(ddb, sizeof bm - 1, &bm));

    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = 3;
    info.bmiHeader.biHeight = -5; // top-down
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 24;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    HBITMAP dib = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    ASSERT_NE(nullptr, dib);
    ASSERT_NE(nullptr, bits);
    ASSERT_EQ(int(sizeof ds), GetObjectW(dib, sizeof ds, &ds));
    EXPECT_EQ(3, ds.dsBm.bmWidth);
    EXPECT_EQ(5, ds.dsBm.bmHeight); // the height without its sign
    EXPECT_EQ(24, ds.dsBm.bmBitsPixel);
    EXPECT_EQ(12, ds.dsBm.bmWidthBytes); // 9 bytes padded to 4
    EXPECT_EQ(bits, ds.dsBm.bmBits);
    // The header keeps the negative height that marks the rows as top-down, so the two heights in
    // one description differ in sign.
    EXPECT_EQ(-5, ds.dsBmih.biHeight);
    // The same DIB section also answers a request for the smaller BITMAP, and there too gives the
    // address of its pixels.
    ASSERT_EQ(int(sizeof bm), GetObjectW(dib, sizeof bm, &bm));
    EXPECT_EQ(bits, bm.bmBits);
    DeleteObject(ddb);
    DeleteObject(dib);
}

// Gives each test a memory DC with an 8 by 8 bitmap selected and three brushes. The brushes are
// all black, so the tests tell them apart by handle and not by colour.
class SavedDcs : public ::testing::Test {
protected:
    void SetUp() override {
        dc_ = CreateCompatibleDC(nullptr);
        bitmap_ = CreateCompatibleBitmap(nullptr, 8, 8);
        SelectObject(dc_, bitmap_);
        for (HBRUSH& b : brushes_)
            b = CreateSolidBrush(RGB(0, 0, 0));
    }
    void TearDown() override {
        // The DC goes first because it may still hold the bitmap and a brush, and a bitmap cannot
        // be deleted while it is selected.
        DeleteDC(dc_);
        DeleteObject(bitmap_);
        for (HBRUSH b : brushes_)
            DeleteObject(b);
    }
    HDC dc_ = nullptr;
    HBITMAP bitmap_ = nullptr;
    HBRUSH brushes_[3] = {};
};

// Each save takes the next number; a negative number counts back from the
// latest; restoring drops that state and every later one.
TEST_F(SavedDcs, restoreTheirObjectsAndAttributesByNumberOrFromTheLatest) {
    SelectObject(dc_, brushes_[0]);
    SetTextColor(dc_, RGB(1, 0, 0));
    EXPECT_EQ(1, SaveDC(dc_));
    SelectObject(dc_, brushes_[1]);
    SetTextColor(dc_, RGB(2, 0, 0));
    EXPECT_EQ(2, SaveDC(dc_));
    SelectObject(dc_, brushes_[2]);
    SetTextColor(dc_, RGB(3, 0, 0));
    // The origin is moved after the second save, so restoring that state has to bring it back to
    // zero.
    SetViewportOrgEx(dc_, 5, 6, nullptr);

    // Two states are saved, so -1 names state 2: the second brush and the text colour RGB(2, 0,
    // 0).
    ASSERT_TRUE(RestoreDC(dc_, -1));
    EXPECT_EQ(brushes_[1], GetCurrentObject(dc_, OBJ_BRUSH));
    EXPECT_EQ(RGB(2, 0, 0), GetTextColor(dc_));
    POINT origin{};
    ASSERT_TRUE(GetViewportOrgEx(dc_, &origin));
    EXPECT_EQ(0, origin.x);
    EXPECT_EQ(bitmap_, GetCurrentObject(dc_, OBJ_BITMAP));
    EXPECT_FALSE(RestoreDC(dc_, 2)); // dropped by the restore

    // Number 2 is free again after the restore, so it is given out a second time.
    EXPECT_EQ(2, SaveDC(dc_));
    EXPECT_EQ(3, SaveDC(dc_));
    // Restoring state 1 drops states 2 and 3 with it, which leaves the stack empty.
    ASSERT_TRUE(RestoreDC(dc_, 1));
    EXPECT_EQ(brushes_[0], GetCurrentObject(dc_, OBJ_BRUSH));
    EXPECT_EQ(RGB(1, 0, 0), GetTextColor(dc_));
    EXPECT_FALSE(RestoreDC(dc_, -1)); // nothing left
    EXPECT_FALSE(RestoreDC(dc_, 0));
    EXPECT_EQ(1, SaveDC(dc_));
    // With one state saved, 2 lies past the latest and -2 before the first. Both calls fail
    // without dropping anything, so the last restore still finds state 1.
    EXPECT_FALSE(RestoreDC(dc_, 2));
    EXPECT_FALSE(RestoreDC(dc_, -2));
    EXPECT_TRUE(RestoreDC(dc_, -1));
}

TEST_F(SavedDcs, aBrushDeletedSinceTheSaveIsNotSelectedAgain) {
    SelectObject(dc_, brushes_[0]);
    ASSERT_EQ(1, SaveDC(dc_));
    SelectObject(dc_, brushes_[1]);
    // The brush can be deleted because it is no longer selected; only the saved state still refers
    // to it.
    ASSERT_TRUE(DeleteObject(brushes_[0]));
    ASSERT_TRUE(RestoreDC(dc_, 1));
    // The restore succeeds all the same, and the brush selected at that moment stays.
    EXPECT_EQ(brushes_[1], GetCurrentObject(dc_, OBJ_BRUSH));
    // The handle is cleared so that TearDown does not delete the same brush twice.
    brushes_[0] = nullptr;
}

// Drawing is moved by the viewport origin.
TEST_F(SavedDcs, theViewportOriginMovesWhatIsDrawn) {
    RECT all{0, 0, 8, 8};
    FillRect(dc_, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    // Starting from -1 makes the zeros below prove that the old origin was written.
    POINT old{-1, -1};
    ASSERT_TRUE(SetViewportOrgEx(dc_, 3, 2, &old));
    EXPECT_EQ(0, old.x);
    EXPECT_EQ(0, old.y);
    HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
    RECT one{0, 0, 1, 1};
    // The one-pixel rectangle at (0, 0) lands on bitmap pixel (3, 2).
    FillRect(dc_, &one, red);
    DeleteObject(red);
    // The origin goes back to zero before the pixels are read, because GetPixel takes its
    // coordinates relative to the origin as well.
    ASSERT_TRUE(SetViewportOrgEx(dc_, 0, 0, &old));
    EXPECT_EQ(3, old.x);
    EXPECT_EQ(2, old.y);
    EXPECT_EQ(0xFF0000u, PixelOf(dc_, 3, 2));
    EXPECT_EQ(0xFFFFFFu, PixelOf(dc_, 0, 0));
    // The neighbours to the right and below stay white, so the fill covered one pixel and was
    // moved, not enlarged.
    EXPECT_EQ(0xFFFFFFu, PixelOf(dc_, 4, 2));
    EXPECT_EQ(0xFFFFFFu, PixelOf(dc_, 3, 3));
    EXPECT_FALSE(GetViewportOrgEx(dc_, nullptr));
    EXPECT_FALSE(SetViewportOrgEx(nullptr, 1, 1, nullptr));
}

} // namespace
