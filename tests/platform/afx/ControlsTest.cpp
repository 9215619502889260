// The control objects over their windows: CEdit's selection, replacement
// and limit, CButton's state, and the text calls every CWnd has.
#include "AfxFixture.h"

namespace {

using namespace afxtest;

using Controls = AfxTest;

// The edit is a local object that outlives its window, so the test can check both the text
// operations and that the link between object and handle is gone at the end.
TEST_F(Controls, AnEditReplacesItsSelectionUndoablyWithinItsLimit) {
    CEdit edit;
    ASSERT_TRUE(
        edit.Create(WS_CHILD | WS_VISIBLE | ES_AUTOHSCROLL, CRect(5, 5, 200, 25), &ownerWnd_, 300));
    EXPECT_EQ(300, edit.GetDlgCtrlID());
    EXPECT_EQ(&edit, CWnd::FromHandlePermanent(edit.m_hWnd));
    edit.SetWindowText("comment");
    edit.SetSel(0, 3);
    int start = -1, end = -1;
    edit.GetSel(start, end);
    EXPECT_EQ(0, start);
    EXPECT_EQ(3, end);
    // This form of GetSel packs the start into the low word and the end into the high word, so the
    // selection 0 to 3 reads as 0x00030000.
    EXPECT_EQ(MAKELONG(0, 3), LONG(edit.GetSel()));
    // The three selected characters "com" give way to "X". The TRUE makes the replacement
    // undoable, which the CanUndo and Undo below depend on.
    edit.ReplaceSel("X", TRUE);
    CString text;
    edit.GetWindowText(text);
    EXPECT_EQ(CString("Xment"), text);
    EXPECT_TRUE(edit.CanUndo());
    edit.Undo();
    edit.GetWindowText(text);
    EXPECT_EQ(CString("comment"), text);
    edit.LimitText(8);
    EXPECT_EQ(8u, edit.GetLimitText());
    // The caret goes behind the seventh character. With a limit of 8 there is room for one more,
    // so only the "a" of "abc" gets in.
    edit.SetSel(7, 7);
    edit.ReplaceSel("abc");
    edit.GetWindowText(text);
    EXPECT_EQ(CString("commenta"), text); // cut at the limit
    EXPECT_EQ(8, edit.GetWindowTextLength());
    EXPECT_TRUE(edit.DestroyWindow());
    EXPECT_EQ(nullptr, edit.m_hWnd);
}

TEST_F(Controls, AButtonReportsItsPushedStateAndStyle) {
    CButton button;
    ASSERT_TRUE(button.Create("Go", WS_CHILD | WS_VISIBLE | BS_PUSHBUTTON, CRect(5, 5, 60, 25),
                              &ownerWnd_, 301));
    // The state word carries other bits too, so only the pushed bit is compared, here and after
    // SetState.
    EXPECT_EQ(0u, button.GetState() & BST_PUSHED);
    button.SetState(TRUE);
    EXPECT_NE(0u, button.GetState() & BST_PUSHED);
    button.SetButtonStyle(BS_OWNERDRAW);
    EXPECT_EQ(UINT(BS_OWNERDRAW), button.GetButtonStyle() & BS_TYPEMASK);
    CString caption;
    button.GetWindowText(caption);
    EXPECT_EQ(CString("Go"), caption);
    EXPECT_TRUE(button.IsKindOf(RUNTIME_CLASS(CButton)));
    EXPECT_TRUE(button.IsKindOf(RUNTIME_CLASS(CWnd)));
    EXPECT_FALSE(button.IsKindOf(RUNTIME_CLASS(CEdit)));
    EXPECT_STREQ("CButton", button.GetRuntimeClass()->m_lpszClassName);
}

TEST_F(Controls, TheZOrderPlacesOfSetWindowPosPutAWindowOnTopOrAtTheBottom) {
    CStatic first, second;
    ASSERT_TRUE(first.Create("1", WS_CHILD | WS_VISIBLE, CRect(0, 0, 50, 50), &ownerWnd_));
    ASSERT_TRUE(second.Create("2", WS_CHILD | WS_VISIBLE, CRect(20, 20, 70, 70), &ownerWnd_));
    // The first window covers 0 to 49 and the second 20 to 69 on both axes, so (30, 30) lies in
    // both and the hit test names whichever is on top.
    POINT overlap{30, 30};
    HWND topBefore = ChildWindowFromPoint(owner_, overlap);
    // Which sibling starts on top is not assumed: the one the hit test did not name is raised and
    // then lowered, so both calls have to change the order.
    CStatic& lower = topBefore == first.m_hWnd ? second : first;
    EXPECT_TRUE(lower.SetWindowPos(&CWnd::wndTop, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE));
    EXPECT_EQ(lower.m_hWnd, ChildWindowFromPoint(owner_, overlap));
    EXPECT_TRUE(lower.SetWindowPos(&CWnd::wndBottom, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE));
    EXPECT_NE(lower.m_hWnd, ChildWindowFromPoint(owner_, overlap));
    // HWND_TOP is the null handle, so the wndTop object must not turn up as the permanent object
    // of a null lookup.
    EXPECT_EQ(nullptr, CWnd::FromHandlePermanent(HWND_TOP));
    first.DestroyWindow();
    second.DestroyWindow();
}

} // namespace
