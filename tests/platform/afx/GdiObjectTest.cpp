// The MFC drawing objects: a wrapper of the right class for each kind of
// handle, owners that keep their handle to themselves, and the objects the
// creating members make.
#include <gtest/gtest.h>

#include "afx/afxwin.h"

namespace {

class AfxGdi : public ::testing::Test {
protected:
    // Temporary wrappers are dropped after each test, so a later test cannot meet a wrapper left
    // over for a handle value that is used again.
    void TearDown() override { CWnd::DeleteTempMap(); }
};

TEST_F(AfxGdi, AWrapperOfTheHandlesOwnKindIsMadeOnceAndReused) {
    HPEN pen = CreatePen(PS_SOLID, 1, RGB(1, 2, 3));
    HBRUSH brush = CreateSolidBrush(RGB(4, 5, 6));
    HFONT font = CreateFontW(-12, 0, 0, 0, FW_NORMAL, 0, 0, 0, 0, 0, 0, 0, 0, u"MS Gothic");
    HDC dc = CreateCompatibleDC(nullptr);
    HBITMAP bitmap = CreateCompatibleBitmap(dc, 4, 4);
    struct Case {
        const char* name;
        HGDIOBJ handle;
        const CRuntimeClass* cls;
    } const cases[] = {
        {"pen", pen, RUNTIME_CLASS(CPen)},
        {"brush", brush, RUNTIME_CLASS(CBrush)},
        {"font", font, RUNTIME_CLASS(CFont)},
        {"bitmap", bitmap, RUNTIME_CLASS(CBitmap)},
    };
    // Each wrapper is checked against all four classes, so it must be of its own class and of none
    // of the others.
    const CRuntimeClass* all[] = {RUNTIME_CLASS(CPen), RUNTIME_CLASS(CBrush), RUNTIME_CLASS(CFont),
                                  RUNTIME_CLASS(CBitmap)};
    for (const Case& c : cases) {
        CGdiObject* wrapper = CGdiObject::FromHandle(c.handle);
        ASSERT_NE(nullptr, wrapper) << c.name;
        EXPECT_EQ(c.handle, wrapper->m_hObject) << c.name;
        EXPECT_TRUE(wrapper->IsKindOf(RUNTIME_CLASS(CGdiObject))) << c.name;
        for (const CRuntimeClass* other : all)
            EXPECT_EQ(other == c.cls, bool(wrapper->IsKindOf(other))) << c.name;
        // A second lookup must return the wrapper made by the first, not a new one.
        EXPECT_EQ(wrapper, CGdiObject::FromHandle(c.handle)) << c.name;
    }
    EXPECT_NE(nullptr, CPen::FromHandle(pen));
    // The cast gets the brush past the compiler, so the refusal has to come from the kind of the
    // object behind the handle.
    EXPECT_EQ(nullptr, CPen::FromHandle(reinterpret_cast<HPEN>(brush))); // not a pen
    EXPECT_NE(nullptr, CBrush::FromHandle(brush));
    EXPECT_NE(nullptr, CBitmap::FromHandle(bitmap));
    EXPECT_EQ(nullptr, CGdiObject::FromHandle(nullptr));
    EXPECT_EQ(nullptr, CGdiObject::FromHandle(reinterpret_cast<HGDIOBJ>(0x5555)));
    // A temporary wrapper owns nothing: the handles outlive the wrappers.
    CWnd::DeleteTempMap();
    EXPECT_EQ(OBJ_PEN, DWORD(GetObjectType(pen)));
    // DeleteObject succeeding for each handle shows that dropping the wrappers did not already
    // delete it.
    for (HGDIOBJ h : {HGDIOBJ(pen), HGDIOBJ(brush), HGDIOBJ(font), HGDIOBJ(bitmap)})
        EXPECT_TRUE(DeleteObject(h));
    DeleteDC(dc);
}

// One handle passes from the first brush to the second. At each point at most one object owns it,
// and FromHandle names that owner.
TEST_F(AfxGdi, AnOwnerKeepsItsHandleToItselfUntilItLetsGo) {
    CBrush first(RGB(7, 8, 9));
    ASSERT_NE(nullptr, first.m_hObject);
    HGDIOBJ handle = first.m_hObject;
    EXPECT_EQ(&first, CGdiObject::FromHandle(handle)); // the owner, not a temporary
    CBrush second;
    EXPECT_FALSE(second.Attach(handle));                     // owned already
    EXPECT_FALSE(first.Attach(GetStockObject(WHITE_BRUSH))); // holds one already
    // Detach gives the handle back without deleting it, which is what lets the second brush take
    // it over below.
    EXPECT_EQ(handle, first.Detach());
    EXPECT_EQ(nullptr, first.m_hObject);
    EXPECT_TRUE(second.Attach(handle));
    EXPECT_EQ(&second, CGdiObject::FromHandle(handle));
    EXPECT_TRUE(second.DeleteObject());
    // Type 0 means the handle no longer names an object, so DeleteObject destroyed the brush and
    // did not merely forget it.
    EXPECT_EQ(0u, DWORD(GetObjectType(handle)));
    // The second brush holds nothing after the first deletion, so another one reports failure.
    EXPECT_FALSE(second.DeleteObject());
    CGdiObject stock;
    EXPECT_TRUE(stock.CreateStockObject(BLACK_PEN));
    // Detaching also leaves the wrapper empty, so its destructor has no stock pen to deal with.
    EXPECT_EQ(GetStockObject(BLACK_PEN), stock.Detach());
}

TEST_F(AfxGdi, CreatingMembersMakeTheObjectsAsked) {
    CPen pen(PS_SOLID, 3, RGB(10, 20, 30));
    LOGPEN lp{};
    // GetObject returns the number of bytes it filled in, so equality with the structure's size
    // means the whole LOGPEN was written.
    ASSERT_EQ(int(sizeof lp), pen.GetObject(sizeof lp, &lp));
    EXPECT_EQ(RGB(10, 20, 30), lp.lopnColor);
    EXPECT_EQ(3, lp.lopnWidth.x);

    CFont font;
    // The size is given in tenths of a point: 120 is 12 pt, and 12 * 96 / 72 = 16. The height is
    // stored negative because it measures the characters and not the line cell.
    ASSERT_TRUE(font.CreatePointFont(120, "MS Gothic")); // 12 pt at 96 dpi: 16 px
    LOGFONTW lf{};
    ASSERT_GT(font.GetLogFont(&lf), 0);
    EXPECT_EQ(-16, lf.lfHeight);
    EXPECT_EQ(std::u16string(u"MS Gothic"), std::u16string(lf.lfFaceName));
    CFont other;
    // A null description is refused and leaves the object empty, so the same object can still
    // create a font on the next line.
    EXPECT_FALSE(other.CreateFontIndirect(nullptr));
    ASSERT_TRUE(other.CreateFont(-20, 0, 0, 0, FW_BOLD, 1, 0, 0, 0, 0, 0, 0, 0, "MS Gothic"));
    // The LOGFONTW is reused; the call overwrites the values of the first font before they are
    // compared.
    ASSERT_GT(other.GetLogFont(&lf), 0);
    EXPECT_EQ(-20, lf.lfHeight);
    EXPECT_EQ(FW_BOLD, lf.lfWeight);
    EXPECT_EQ(1, lf.lfItalic);

    CDC dc;
    ASSERT_TRUE(dc.CreateCompatibleDC(nullptr));
    CBitmap bitmap;
    ASSERT_TRUE(bitmap.CreateCompatibleBitmap(&dc, 7, 5));
    BITMAP bm{};
    ASSERT_GT(bitmap.GetBitmap(&bm), 0);
    EXPECT_EQ(7, bm.bmWidth);
    EXPECT_EQ(5, bm.bmHeight);
    // Selecting hands back the wrapper of what was selected before.
    CPen* before = dc.SelectObject(&pen);
    ASSERT_NE(nullptr, before);
    EXPECT_NE(&pen, before);
    // Putting the old pen back must return the owner itself, not a temporary wrapper. It also
    // leaves the test's pen unselected before the objects are destroyed.
    EXPECT_EQ(&pen, dc.SelectObject(before));
    EXPECT_NE(nullptr, dc.SelectStockObject(WHITE_BRUSH));
}

} // namespace
