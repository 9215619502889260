// Keyboard navigation of IsDialogMessageW: Tab and Shift+Tab walk the tab
// stops in order, and a dialog destroyed while its control is asked for its
// dialog code is left alone instead of being read after its end.
#include <gtest/gtest.h>
#include <windows.h>

#include "backend/headless.h"

namespace {

// An arbitrary fixed handle. The class is registered and the windows are created with the same
// value, and nothing here dereferences it.
HINSTANCE Self() {
    return reinterpret_cast<HINSTANCE>(0x7711);
}

// Destroying the parent takes this control with it, so both windows are gone by the time the 0
// reaches the caller. That is why this branch returns at once and does not go on to DefWindowProcW
// with a dead handle.
LRESULT CALLBACK DestroysItsDialog(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg == WM_GETDLGCODE) {
        DestroyWindow(GetParent(hwnd));
        return 0;
    }
    return DefWindowProcW(hwnd, msg, wParam, lParam);
}

class DialogKeys : public testing::Test {
protected:
    void SetUp() override {
        // A static local registers the class once per process. A second registration under the
        // same name would fail, so later tests reuse the stored result.
        static const bool registered = [] {
            WNDCLASSEXW wc{};
            wc.cbSize = sizeof wc;
            wc.lpfnWndProc = DestroysItsDialog;
            wc.hInstance = Self();
            wc.lpszClassName = u"DestroysItsDialog";
            return RegisterClassExW(&wc) != 0;
        }();
        ASSERT_TRUE(registered);
        dialog = CreateWindowExW(0, u"STATIC", u"", WS_POPUP | WS_VISIBLE, 0, 0, 200, 100, nullptr,
                                 nullptr, Self(), nullptr);
        ASSERT_NE(nullptr, dialog);
    }
    void TearDown() override {
        // The key state belongs to the backend and outlasts a test. The tab walk ends with Shift
        // held down, so it is released here.
        qvlt::headless::Key(VK_SHIFT, false);
        // The second test has already destroyed the dialog by this point.
        if (IsWindow(dialog)) DestroyWindow(dialog);
    }
    HWND Child(const char16_t* cls, int id) {
        return CreateWindowExW(0, cls, u"", WS_CHILD | WS_VISIBLE | WS_TABSTOP, 0, 0, 50, 20,
                               dialog, HMENU(uintptr_t(id)), Self(), nullptr);
    }
    // The MSG carries no Shift state, so a test sets Shift on the backend before calling this.
    BOOL Tab(HWND from) {
        MSG msg{from, WM_KEYDOWN, VK_TAB, 0, 0, {0, 0}};
        return IsDialogMessageW(dialog, &msg);
    }
    HWND dialog = nullptr;
};

} // namespace

TEST_F(DialogKeys, TabWalksTheTabStopsForwardAndShiftTabBackWrappingAround) {
    HWND a = Child(u"BUTTON", 1), b = Child(u"BUTTON", 2), c = Child(u"BUTTON", 3);
    SetFocus(a);
    // Starting from a: b, c, wrap to a, then with Shift wrap back to c and on to b. Both wraps are
    // covered.
    struct Step {
        bool shift;
        HWND focus; // after the Tab
    } const steps[] = {{false, b}, {false, c}, {false, a}, {true, c}, {true, b}};
    for (const Step& s : steps) {
        qvlt::headless::Key(VK_SHIFT, s.shift);
        EXPECT_TRUE(Tab(GetFocus()));
        EXPECT_EQ(s.focus, GetFocus()) << (s.shift ? "shift+tab" : "tab");
    }
}

TEST_F(DialogKeys, ADialogDestroyedWhileItsControlIsAskedForTheDialogCodeIsLeftAlone) {
    HWND control = Child(u"DestroysItsDialog", 1);
    ASSERT_NE(nullptr, control);
    EXPECT_TRUE(Tab(control));
    EXPECT_FALSE(IsWindow(dialog));
}
