// The standard controls on the headless backend: buttons, statics and
// single-line edits, driven by injected input.
#include <gtest/gtest.h>
#include <string>
#include <vector>
#include <windows.h>

#include "backend/headless.h"

namespace {

namespace hl = qvlt::headless;

// A made-up handle that is never dereferenced here. Registering, creating and unregistering must
// all pass the same one.
HINSTANCE Instance() {
    return reinterpret_cast<HINSTANCE>(0x5150);
}

struct Seen {
    std::vector<std::pair<int, int>> commands; // (id, code)
    std::vector<UINT> drawStates;
    // While this is null the parent leaves control colours to the default procedure. A test that
    // sets it hands the brush to TearDown for deletion.
    HBRUSH ctlBrush = nullptr;
    COLORREF ctlText = RGB(0, 0, 0);
};
// Global because the window procedure gets no pointer to the fixture; SetUp resets it so that
// tests don't see each other's messages.
Seen g_seen;

LRESULT CALLBACK ParentProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    switch (msg) {
    case WM_COMMAND:
        g_seen.commands.push_back({LOWORD(wp), HIWORD(wp)});
        return 0;
    case WM_DRAWITEM: {
        auto* dis = reinterpret_cast<DRAWITEMSTRUCT*>(lp);
        g_seen.drawStates.push_back(dis->itemState);
        HBRUSH b =
            CreateSolidBrush((dis->itemState & ODS_SELECTED) ? RGB(255, 0, 0) : RGB(0, 0, 255));
        FillRect(dis->hDC, &dis->rcItem, b);
        DeleteObject(b);
        return TRUE;
    }
    case WM_CTLCOLORSTATIC:
    case WM_CTLCOLOREDIT:
        if (g_seen.ctlBrush) {
            SetTextColor(reinterpret_cast<HDC>(wp), g_seen.ctlText);
            SetBkMode(reinterpret_cast<HDC>(wp), TRANSPARENT);
            return reinterpret_cast<LRESULT>(g_seen.ctlBrush);
        }
        break;
    }
    return DefWindowProcW(hwnd, msg, wp, lp);
}

class Controls : public ::testing::Test {
protected:
    void SetUp() override {
        g_seen = Seen{};
        WNDCLASSEXW wc{};
        wc.cbSize = sizeof wc;
        wc.lpfnWndProc = ParentProc;
        wc.hInstance = Instance();
        wc.lpszClassName = u"ControlsParent";
        RegisterClassExW(&wc);
        parent_ = CreateWindowExW(0, u"ControlsParent", u"", WS_POPUP | WS_VISIBLE, 50, 50, 400,
                                  200, nullptr, nullptr, Instance(), nullptr);
        ASSERT_NE(nullptr, parent_);
    }
    // The window goes first, since a class can't be unregistered while windows of it exist. The
    // brush goes last because the controls may paint with it until they are destroyed.
    void TearDown() override {
        DestroyWindow(parent_);
        hl::PumpUntilIdle();
        UnregisterClassW(u"ControlsParent", Instance());
        if (g_seen.ctlBrush) DeleteObject(g_seen.ctlBrush);
    }
    // For a child window the menu argument carries the control id, which comes back in WM_COMMAND.
    // Pumping here lets the first paint happen, so set up anything painting depends on before
    // calling.
    HWND Child(const char16_t* cls, const char16_t* text, DWORD style, int id, int w = 120,
               int h = 24) {
        HWND c =
            CreateWindowExW(0, cls, text, WS_CHILD | WS_VISIBLE | style, 10, 10, w, h, parent_,
                            reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), Instance(), nullptr);
        hl::PumpUntilIdle();
        return c;
    }
    static std::u16string Text(HWND hwnd) {
        char16_t buf[256] = {};
        GetWindowTextW(hwnd, buf, 256);
        return buf;
    }
    // The out pointers give full 32-bit positions; the message's return value packs both into 16
    // bits each.
    static std::pair<DWORD, DWORD> Sel(HWND edit) {
        DWORD s = 0, e = 0;
        SendMessageW(edit, EM_GETSEL, reinterpret_cast<WPARAM>(&s), reinterpret_cast<LPARAM>(&e));
        return {s, e};
    }
    static void Chord(UINT modifier, UINT vk) {
        // Key state is read when the message is handled, not when queued.
        hl::Key(modifier, true);
        hl::PressKey(vk);
        hl::PumpUntilIdle();
        hl::Key(modifier, false);
        hl::PumpUntilIdle();
    }
    int Count(int id, int code) const {
        int n = 0;
        for (auto& c : g_seen.commands)
            n += c.first == id && c.second == code;
        return n;
    }
    HWND parent_ = nullptr;
};

// How a push button is worked and whether that makes one BN_CLICKED.
struct Activation {
    // Picks the branch in the test body, so the spelling must match. A name with no branch does
    // nothing and would still pass with clicks at 0.
    const char* name;
    bool disabled;
    int clicks;
};

class ButtonActivation : public Controls, public ::testing::WithParamInterface<Activation> {};

TEST_P(ButtonActivation, ProducesBnClickedOnlyWhenCompletedOnAnEnabledButton) {
    HWND b = Child(u"BUTTON", u"Go", BS_PUSHBUTTON | WS_TABSTOP, 42);
    if (GetParam().disabled) EnableWindow(b, FALSE);
    std::string how = GetParam().name;
    if (how == "click") {
        hl::Click(b, 5, 5);
    } else if (how == "release outside") {
        hl::MouseMoveTo(b, 5, 5);
        hl::MouseButton(VK_LBUTTON, true);
        hl::PumpUntilIdle();
        // The button covers 10..130 by 10..34 in the parent, so (300, 150) is well outside. The
        // press was pumped first, so the button has already handled it before the pointer leaves.
        hl::MouseMoveTo(parent_, 300, 150);
        hl::MouseButton(VK_LBUTTON, false);
    } else if (how == "space") {
        SetFocus(b);
        hl::PressKey(VK_SPACE);
    } else if (how == "BM_CLICK") {
        SendMessageW(b, BM_CLICK, 0, 0);
    }
    hl::PumpUntilIdle();
    EXPECT_EQ(GetParam().clicks, Count(42, BN_CLICKED));
    // However the press ended, the button must not stay drawn as pushed.
    EXPECT_EQ(0, int(SendMessageW(b, BM_GETSTATE, 0, 0) & BST_PUSHED));
}

INSTANTIATE_TEST_SUITE_P(
    Ways, ButtonActivation,
    ::testing::Values(Activation{"click", false, 1}, Activation{"release outside", false, 0},
                      Activation{"space", false, 1}, Activation{"BM_CLICK", false, 1},
                      Activation{"click", true, 0}, Activation{"BM_CLICK", true, 0}));

TEST_F(Controls, AnOwnerDrawnButtonIsDrawnByItsParentWithItsStates) {
    HWND b = Child(u"BUTTON", u"", BS_OWNERDRAW, 7, 40, 20);
    ASSERT_FALSE(g_seen.drawStates.empty());
    EXPECT_EQ(0u, g_seen.drawStates.back());
    EXPECT_EQ(0x0000FFu, hl::Capture(b).At(20, 10)); // blue while up
    hl::MouseMoveTo(b, 5, 5);
    hl::MouseButton(VK_LBUTTON, true);
    hl::PumpUntilIdle();
    // Pressing also takes the focus, so both bits are set. Releasing clears ODS_SELECTED and
    // leaves ODS_FOCUS.
    EXPECT_EQ(UINT(ODS_SELECTED | ODS_FOCUS), g_seen.drawStates.back());
    EXPECT_EQ(0xFF0000u, hl::Capture(b).At(20, 10)); // red while pressed
    hl::MouseButton(VK_LBUTTON, false);
    hl::PumpUntilIdle();
    EXPECT_EQ(UINT(ODS_FOCUS), g_seen.drawStates.back());
    EXPECT_EQ(1, Count(7, BN_CLICKED));
    // Focus is dropped first so that ODS_DISABLED is the sole bit expected below.
    SetFocus(nullptr);
    EnableWindow(b, FALSE);
    hl::PumpUntilIdle();
    EXPECT_EQ(UINT(ODS_DISABLED), g_seen.drawStates.back());
}

// Column of the leftmost pixel darker than the background in a row band.
int LeftmostInk(const hl::Picture& p) {
    // Scanning by column makes the first hit the smallest x. Just the low byte, blue, is tested,
    // which is enough for black text on white. A picture without ink gives -1.
    for (int x = 0; x < p.width; ++x)
        for (int y = 0; y < p.height; ++y)
            if ((p.At(x, y) & 0xFF) < 0x80) return x;
    return -1;
}

TEST_F(Controls, StaticTextIsLeftAlignedOrCentredInTheParentsColours) {
    // Set before the children exist, because Child already paints them. White also gives
    // LeftmostInk its light background.
    g_seen.ctlBrush = CreateSolidBrush(RGB(255, 255, 255));
    HWND left = Child(u"STATIC", u"Hi", SS_LEFT, 1, 200, 20);
    HWND centred = Child(u"STATIC", u"Hi", SS_CENTER, 2, 200, 20);
    hl::Picture l = hl::Capture(left), c = hl::Capture(centred);
    EXPECT_EQ(0xFFFFFFu, l.At(199, 19)); // the brush of WM_CTLCOLORSTATIC
    int lx = LeftmostInk(l), cx = LeftmostInk(c);
    ASSERT_GE(lx, 0);
    EXPECT_LT(lx, 5);
    // The middle of the control is at 100, and centred text starts left of it by half its width:
    // 20 pixels of text would start at 90.
    EXPECT_GT(cx, 80);
    EXPECT_LT(cx, 100);
}

TEST_F(Controls, ABlackFrameStaticDrawsOnlyItsBorder) {
    HWND f = Child(u"STATIC", u"", SS_BLACKFRAME, 3, 30, 20);
    hl::Picture p = hl::Capture(f);
    EXPECT_EQ(0u, p.At(0, 0));
    EXPECT_EQ(0u, p.At(29, 19));
    EXPECT_EQ(0u, p.At(15, 0));
    EXPECT_NE(0u, p.At(15, 10));
}

TEST_F(Controls, TypingIntoAnEditSetsItsTextAndNotifiesEachChange) {
    HWND e = Child(u"EDIT", u"", ES_AUTOHSCROLL, 5);
    hl::Click(e, 5, 5);
    hl::PumpUntilIdle();
    EXPECT_EQ(e, GetFocus());
    EXPECT_EQ(1, Count(5, EN_SETFOCUS));
    hl::Text(u"h\u00e9!");
    hl::PumpUntilIdle();
    EXPECT_EQ(u"h\u00e9!", Text(e));
    EXPECT_EQ(3, SendMessageW(e, WM_GETTEXTLENGTH, 0, 0));
    EXPECT_EQ(3, Count(5, EN_CHANGE));
    hl::PressKey(VK_BACK);
    hl::PumpUntilIdle();
    EXPECT_EQ(u"h\u00e9", Text(e));
    SetFocus(parent_);
    // SetFocus notifies before it returns, so no pumping is needed.
    EXPECT_EQ(1, Count(5, EN_KILLFOCUS));
}

TEST_F(Controls, KeysAndTheMouseSelectTextThatTypingThenReplaces) {
    HWND e = Child(u"EDIT", u"abcdef", ES_AUTOHSCROLL, 5, 200);
    SetFocus(e);
    hl::PressKey(VK_HOME);
    Chord(VK_SHIFT, VK_RIGHT);
    Chord(VK_SHIFT, VK_RIGHT);
    EXPECT_EQ((std::pair<DWORD, DWORD>{0, 2}), Sel(e));
    hl::Text(u"X");
    hl::PumpUntilIdle();
    EXPECT_EQ(u"Xcdef", Text(e));
    // The caret goes to 5, then 4, and Delete removes the f after it: "Xcdef" becomes "Xcde".
    hl::PressKey(VK_END);
    hl::PressKey(VK_LEFT);
    hl::PressKey(VK_DELETE);
    hl::PumpUntilIdle();
    EXPECT_EQ(u"Xcde", Text(e));
    // A drag from the left margin to far right selects everything.
    hl::MouseMoveTo(e, 1, 5);
    hl::MouseButton(VK_LBUTTON, true);
    hl::PumpUntilIdle();
    hl::MouseMoveTo(e, 190, 5);
    hl::PumpUntilIdle();
    hl::MouseButton(VK_LBUTTON, false);
    hl::PumpUntilIdle();
    EXPECT_EQ((std::pair<DWORD, DWORD>{0, 4}), Sel(e));
}

struct SelCase {
    int start, end;
    DWORD wantStart, wantEnd;
};

class EditSetSel : public Controls, public ::testing::WithParamInterface<SelCase> {};

TEST_P(EditSetSel, ClampsAndOrdersTheSelection) {
    HWND e = Child(u"EDIT", u"abcdef", ES_AUTOHSCROLL, 5);
    // A known selection of 1 to 3 comes first, so the case with start -1 has something to
    // collapse.
    SendMessageW(e, EM_SETSEL, 1, 3);
    SendMessageW(e, EM_SETSEL, WPARAM(GetParam().start), LPARAM(GetParam().end));
    EXPECT_EQ((std::pair<DWORD, DWORD>{GetParam().wantStart, GetParam().wantEnd}), Sel(e));
}

// With six characters, an end of -1 or 99 becomes 6, and 50 to 60 shrinks to an empty selection at
// 6. A start above the end is swapped, 4,2 giving 2,4. A start of -1 drops the selection and
// leaves the caret at its old end, 3.
INSTANTIATE_TEST_SUITE_P(Cases, EditSetSel,
                         ::testing::Values(SelCase{0, -1, 0, 6}, SelCase{4, 2, 2, 4},
                                           SelCase{2, 99, 2, 6}, SelCase{-1, 0, 3, 3},
                                           SelCase{50, 60, 6, 6}));

TEST_F(Controls, ReplaceSelIsUndoableOnlyWhenAsked) {
    HWND e = Child(u"EDIT", u"one", ES_AUTOHSCROLL, 5);
    SendMessageW(e, EM_SETSEL, 3, 3);
    SendMessageW(e, EM_REPLACESEL, TRUE, reinterpret_cast<LPARAM>(u" two"));
    EXPECT_EQ(u"one two", Text(e));
    EXPECT_EQ((std::pair<DWORD, DWORD>{7, 7}), Sel(e));
    EXPECT_TRUE(SendMessageW(e, EM_CANUNDO, 0, 0));
    SendMessageW(e, EM_UNDO, 0, 0);
    EXPECT_EQ(u"one", Text(e));
    SendMessageW(e, EM_UNDO, 0, 0); // undoing the undo brings it back
    EXPECT_EQ(u"one two", Text(e));
    // Setting the whole text empties the undo record and puts the caret at 0, which is why the "!"
    // lands in front.
    SetWindowTextW(e, u"fresh");
    EXPECT_FALSE(SendMessageW(e, EM_CANUNDO, 0, 0));
    SendMessageW(e, EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>(u"!"));
    EXPECT_EQ(u"!fresh", Text(e));
    SendMessageW(e, EM_UNDO, 0, 0);
    EXPECT_EQ(u"!fresh", Text(e));
}

TEST_F(Controls, TheLimitCountsCharactersAndStopsTypingAndReplacing) {
    HWND e = Child(u"EDIT", u"", ES_AUTOHSCROLL, 5);
    SendMessageW(e, EM_LIMITTEXT, 4, 0);
    SetFocus(e);
    // Five characters against a limit of 4: the last is dropped and reported by one EN_MAXTEXT.
    // Counted in UTF-8 bytes, even two of these would not fit.
    hl::Text(u"\u65e5\u672cab\u8a9e");
    hl::PumpUntilIdle();
    EXPECT_EQ(u"\u65e5\u672cab", Text(e));
    EXPECT_EQ(1, Count(5, EN_MAXTEXT));
    SendMessageW(e, EM_SETSEL, 1, 2);
    // Removing the selected character leaves three, so there is room for one more and only the x
    // of "xyz" goes in.
    SendMessageW(e, EM_REPLACESEL, TRUE, reinterpret_cast<LPARAM>(u"xyz"));
    EXPECT_EQ(u"\u65e5xab", Text(e));
}

TEST_F(Controls, WithoutAutoScrollTextStopsAtTheVisibleWidth) {
    HWND fixed = Child(u"EDIT", u"", 0, 5, 40);
    HWND scrolling = Child(u"EDIT", u"", ES_AUTOHSCROLL, 6, 40);
    std::u16string lots(40, u'w');
    for (HWND e : {fixed, scrolling}) {
        SetFocus(e);
        hl::Text(lots);
        hl::PumpUntilIdle();
    }
    // How many letters fit in 40 pixels depends on the font, so the test asks just for some but
    // not all.
    int kept = GetWindowTextLengthW(fixed);
    EXPECT_GT(kept, 0);
    EXPECT_LT(kept, 40);
    EXPECT_EQ(40, GetWindowTextLengthW(scrolling));
}

TEST_F(Controls, AnEditIsFilledWithTheBrushOfWmCtlColorEdit) {
    g_seen.ctlBrush = CreateSolidBrush(RGB(0, 128, 0));
    HWND e = Child(u"EDIT", u"", ES_AUTOHSCROLL, 5);
    // The edit is empty, so this point shows bare background; green 128 is 0x80 in the middle
    // byte.
    EXPECT_EQ(0x008000u, hl::Capture(e).At(100, 12));
}

} // namespace
