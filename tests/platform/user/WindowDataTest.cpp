// Window data by index, the refusals of creation, the z-order walk, a
// foreign thread's destruction and what disabling takes from a window.
#include <gtest/gtest.h>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>
#include <windows.h>

#include "backend/headless.h"

namespace {

// The value is just a tag that is passed along: registration, creation and unregistration must
// give the same one to meet the same class.
HINSTANCE Self() {
    return reinterpret_cast<HINSTANCE>(0x7713);
}

// What the creation messages of the "Refusing" class answer.
LRESULT g_ncCreate = TRUE;
// A test sets one of the two answers before creating a window: FALSE to WM_NCCREATE or -1 to
// WM_CREATE makes the creation fail.
LRESULT g_create = 0;
std::vector<UINT> g_seen;

// The message is logged before it is answered, so a refused creation still leaves its full trace
// in g_seen. The two creation messages are answered from the globals without reaching
// DefWindowProcW.
LRESULT CALLBACK Refusing(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    g_seen.push_back(msg);
    if (msg == WM_NCCREATE) return g_ncCreate;
    if (msg == WM_CREATE) return g_create;
    return DefWindowProcW(hwnd, msg, wParam, lParam);
}

// Logs nothing; the index test needs it as a second procedure whose address differs from that of
// Refusing.
LRESULT CALLBACK Other(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    return DefWindowProcW(hwnd, msg, wParam, lParam);
}

class WindowData : public testing::Test {
protected:
    // The globals outlive a test, so the answers and the log are put back here; a refusal left set
    // by one test would otherwise break the next.
    void SetUp() override {
        WNDCLASSEXW wc{};
        wc.cbSize = sizeof wc;
        wc.lpfnWndProc = Refusing;
        wc.hInstance = Self();
        wc.lpszClassName = u"Refusing";
        ASSERT_NE(0, RegisterClassExW(&wc));
        g_ncCreate = TRUE;
        g_create = 0;
        g_seen.clear();
    }
    // Destroying a parent takes its children and owned windows along, so later entries may already
    // be dead. The IsWindow check skips those and the null handles of refused creations.
    void TearDown() override {
        for (HWND h : made)
            if (IsWindow(h)) DestroyWindow(h);
        qvlt::headless::PumpUntilIdle();
        // Fails while a window of the class is left, a freed one included.
        EXPECT_TRUE(UnregisterClassW(u"Refusing", Self()));
    }
    // The result is recorded even when null, so TearDown also finds the windows of a test that
    // stopped at a failed ASSERT. For a WS_CHILD window the menu argument carries the control id.
    HWND Make(DWORD style, HWND parent, const char16_t* cls = u"Refusing", UINT_PTR id = 0) {
        HWND h =
            CreateWindowExW(0, cls, u"w", style, 0, 0, 40, 30, parent, HMENU(id), Self(), nullptr);
        made.push_back(h);
        return h;
    }
    std::vector<HWND> made;
};

// The first pass checks the old value, the value returned by the replacement and the new value.
// The second pass reads all rows again after all writes, so two indexes sharing storage would show
// up.
TEST_F(WindowData, EachIndexReadsAndReplacesItsOwnValue) {
    HWND top = Make(WS_POPUP, nullptr);
    HWND child = Make(WS_CHILD, top, u"Refusing", 5);
    struct Case {
        const char* name;
        int index;
        LONG_PTR before, after;
    } const cases[] = {
        {"user data", GWLP_USERDATA, 0, 0x1234},
        {"style", GWL_STYLE, LONG_PTR(WS_CHILD), LONG_PTR(WS_CHILD | WS_TABSTOP)},
        {"extended style", GWL_EXSTYLE, 0, LONG_PTR(WS_EX_TOPMOST)},
        {"id", GWLP_ID, 5, 77},
        {"procedure", GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(Refusing),
         reinterpret_cast<LONG_PTR>(Other)},
        {"instance", GWLP_HINSTANCE, reinterpret_cast<LONG_PTR>(Self()), 0x9999},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.before, GetWindowLongPtrW(child, c.index)) << c.name;
        EXPECT_EQ(c.before, SetWindowLongPtrW(child, c.index, c.after)) << c.name;
        EXPECT_EQ(c.after, GetWindowLongPtrW(child, c.index)) << c.name;
    }
    for (const Case& c : cases) // no index wrote over another
        EXPECT_EQ(c.after, GetWindowLongPtrW(child, c.index)) << c.name;
    // The id row changed 5 to 77, so the lookup must follow the current id: 77 finds the child and
    // 5 finds nothing.
    EXPECT_EQ(77, GetDlgCtrlID(child));
    EXPECT_EQ(child, GetDlgItem(top, 77));
    EXPECT_EQ(nullptr, GetDlgItem(top, 5));
    EXPECT_EQ(DWORD(ERROR_CONTROL_ID_NOT_FOUND), GetLastError());
    // The table left Other as the procedure; this puts the logging one back for the rest of the
    // test.
    SetWindowLongPtrW(child, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(Refusing));

    // -99 is no known index, and 3 would be an offset into extra window bytes, of which the class
    // asks none. As 0 can also be a valid value, the cleared last error is what tells a failure.
    for (int bad : {-99, 3}) {
        SetLastError(0);
        EXPECT_EQ(0, GetWindowLongPtrW(child, bad));
        EXPECT_EQ(DWORD(ERROR_INVALID_INDEX), GetLastError());
        SetLastError(0);
        EXPECT_EQ(0, SetWindowLongPtrW(child, bad, 1));
        EXPECT_EQ(DWORD(ERROR_INVALID_INDEX), GetLastError());
    }
    // The parent of a child, the owner of an owned popup, nothing for a top window.
    HWND owned = Make(WS_POPUP, child);
    EXPECT_EQ(reinterpret_cast<LONG_PTR>(top), GetWindowLongPtrW(child, GWLP_HWNDPARENT));
    // The popup was created with `child` as its parent argument, but a child cannot own a window,
    // so its top-level ancestor becomes the owner.
    EXPECT_EQ(reinterpret_cast<LONG_PTR>(top), GetWindowLongPtrW(owned, GWLP_HWNDPARENT));
    EXPECT_EQ(0, GetWindowLongPtrW(top, GWLP_HWNDPARENT));
    // The 32-bit calls reach the same slot; 0x1234 fits in 32 bits and comes back unchanged.
    EXPECT_EQ(0x1234, GetWindowLongW(child, GWLP_USERDATA));
    EXPECT_EQ(0x1234, SetWindowLongW(child, GWLP_USERDATA, 7));
    EXPECT_EQ(0, GetWindowLongPtrW(reinterpret_cast<HWND>(0x5555), GWL_STYLE));
    DWORD pid = 0;
    EXPECT_EQ(GetCurrentThreadId(), GetWindowThreadProcessId(top, &pid));
    EXPECT_EQ(DWORD(getpid()), pid);
    EXPECT_EQ(GetCurrentThreadId(), GetWindowThreadProcessId(top, nullptr));
}

TEST_F(WindowData, CreationIsRefusedWithTheWindowsErrors) {
    struct Case {
        const char* name;
        const char16_t* cls;
        DWORD style;
        bool withParent;
        DWORD error;
    } const cases[] = {
        {"no class", nullptr, WS_POPUP, false, ERROR_CANNOT_FIND_WND_CLASS},
        {"unknown class", u"NoSuchClass", WS_POPUP, false, ERROR_CANNOT_FIND_WND_CLASS},
        {"child without parent", u"Refusing", WS_CHILD, false, ERROR_TLW_WITH_WSCHILD},
    };
    for (const Case& c : cases) {
        // Cleared for each case, so that a code left by an earlier one cannot satisfy the check.
        SetLastError(0);
        EXPECT_EQ(nullptr, CreateWindowExW(0, c.cls, u"", c.style, 0, 0, 5, 5, nullptr, nullptr,
                                           Self(), nullptr))
            << c.name;
        EXPECT_EQ(c.error, GetLastError()) << c.name;
    }
    // A parent handle that names no window gives a different error from having no parent at all.
    EXPECT_EQ(nullptr, CreateWindowExW(0, u"Refusing", u"", WS_CHILD, 0, 0, 5, 5,
                                       reinterpret_cast<HWND>(0x5555), nullptr, Self(), nullptr));
    EXPECT_EQ(DWORD(ERROR_INVALID_WINDOW_HANDLE), GetLastError());
}

// A refusal at WM_NCCREATE is followed by WM_NCDESTROY alone, one at WM_CREATE also by WM_DESTROY.
// TearDown then completes the check, as the class unregisters only if neither refused window still
// counts.
TEST_F(WindowData, AWindowRefusedByItsProcedureIsGoneAndItsClassFree) {
    HWND top = Make(WS_POPUP, nullptr);
    g_ncCreate = FALSE;
    g_seen.clear();
    EXPECT_EQ(nullptr, Make(WS_CHILD, top));
    EXPECT_EQ(DWORD(ERROR_INVALID_WINDOW_HANDLE), GetLastError());
    EXPECT_EQ((std::vector<UINT>{WM_NCCREATE, WM_NCDESTROY}), g_seen);
    EXPECT_EQ(nullptr, GetWindow(top, GW_CHILD));

    g_ncCreate = TRUE;
    g_create = -1;
    g_seen.clear();
    EXPECT_EQ(nullptr, Make(WS_CHILD, top));
    ASSERT_FALSE(g_seen.empty());
    // Creation has gone further by now, so the test pins just the last message and the presence of
    // WM_DESTROY, not the whole list.
    EXPECT_EQ(UINT(WM_NCDESTROY), g_seen.back());
    EXPECT_NE(g_seen.end(), std::find(g_seen.begin(), g_seen.end(), UINT(WM_DESTROY)));
    EXPECT_EQ(nullptr, GetWindow(top, GW_CHILD));
    g_create = 0;
}

TEST_F(WindowData, TheZOrderWalkAndAPlaceAfterAGivenSibling) {
    HWND parent = Make(WS_POPUP, nullptr);
    HWND a = Make(WS_CHILD, parent), b = Make(WS_CHILD, parent), c = Make(WS_CHILD, parent);
    // New children go below their siblings: a, b, c from the top.
    EXPECT_EQ(a, GetWindow(parent, GW_CHILD));
    EXPECT_EQ(a, GetWindow(c, GW_HWNDFIRST));
    EXPECT_EQ(c, GetWindow(a, GW_HWNDLAST));
    EXPECT_EQ(b, GetWindow(a, GW_HWNDNEXT));
    EXPECT_EQ(nullptr, GetWindow(c, GW_HWNDNEXT));
    EXPECT_EQ(nullptr, GetWindow(a, GW_HWNDPREV));
    SetLastError(0);
    EXPECT_EQ(nullptr, GetWindow(a, 99));
    EXPECT_EQ(DWORD(ERROR_INVALID_PARAMETER), GetLastError());
    EXPECT_EQ(nullptr, GetWindow(a, GW_CHILD));

    // The second argument is the window to be placed under, so `a` goes directly below `b` and a,
    // b, c becomes b, a, c.
    ASSERT_TRUE(SetWindowPos(a, b, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE));
    std::vector<HWND> order;
    for (HWND h = GetWindow(parent, GW_CHILD); h; h = GetWindow(h, GW_HWNDNEXT))
        order.push_back(h);
    EXPECT_EQ((std::vector<HWND>{b, a, c}), order);
    // After a window that is not a sibling: on top.
    HWND stranger = Make(WS_POPUP, nullptr);
    ASSERT_TRUE(SetWindowPos(c, stranger, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE));
    // `c` was the last of the three, so finding it first proves that it moved.
    EXPECT_EQ(c, GetWindow(parent, GW_CHILD));
    HWND owned = Make(WS_POPUP, a);
    EXPECT_EQ(parent, GetWindow(owned, GW_OWNER));
    EXPECT_EQ(nullptr, GetWindow(parent, GW_OWNER));
    // Ownership is not parenthood: `owned` belongs to `parent` but is no child of it.
    EXPECT_FALSE(IsChild(parent, owned));
    EXPECT_TRUE(IsChild(parent, a));
    EXPECT_FALSE(IsChild(a, parent));
    EXPECT_FALSE(IsChild(reinterpret_cast<HWND>(0x5555), a));
}

TEST_F(WindowData, AnotherThreadCannotDestroyTheWindow) {
    HWND top = Make(WS_POPUP, nullptr);
    BOOL destroyed = TRUE;
    DWORD error = 0;
    std::thread([&] {
        destroyed = DestroyWindow(top);
        // The last error is kept per thread, so it must be read on the thread whose call failed.
        error = GetLastError();
    }).join();
    EXPECT_FALSE(destroyed);
    EXPECT_EQ(DWORD(ERROR_ACCESS_DENIED), error);
    EXPECT_TRUE(IsWindow(top));
    EXPECT_FALSE(DestroyWindow(GetDesktopWindow()));
}

TEST_F(WindowData, DisablingTakesFocusFromTheWindowAndItsChildrenAndItsCapture) {
    HWND top = Make(WS_POPUP | WS_VISIBLE, nullptr);
    HWND child = Make(WS_CHILD | WS_VISIBLE, top);
    SetFocus(child);
    // Focus sits on the child and capture on the parent, so disabling the parent alone must clear
    // both.
    SetCapture(top);
    ASSERT_EQ(child, GetFocus());
    g_seen.clear();
    EXPECT_FALSE(EnableWindow(top, FALSE)); // it was enabled
    EXPECT_EQ(nullptr, GetFocus());
    EXPECT_EQ(nullptr, GetCapture());
    EXPECT_NE(g_seen.end(), std::find(g_seen.begin(), g_seen.end(), UINT(WM_ENABLE)));
    EXPECT_FALSE(IsWindowEnabled(top));
    g_seen.clear();
    EXPECT_TRUE(EnableWindow(top, FALSE)); // already disabled: nothing sent
    EXPECT_TRUE(g_seen.empty());
    EXPECT_TRUE(EnableWindow(top, TRUE));
    EXPECT_TRUE(IsWindowEnabled(top));
    EXPECT_FALSE(EnableWindow(reinterpret_cast<HWND>(0x5555), TRUE));
    EXPECT_FALSE(IsWindowEnabled(reinterpret_cast<HWND>(0x5555)));

    // A window outside the disabled one keeps its focus.
    HWND other = Make(WS_POPUP | WS_VISIBLE, nullptr);
    SetFocus(other);
    // `top` was enabled again above, so this call really disables it.
    EnableWindow(top, FALSE);
    EXPECT_EQ(other, GetFocus());
}

TEST_F(WindowData, TextCallsRefuseNoBufferAndTruncateToTheBuffer) {
    HWND top = Make(WS_POPUP, nullptr);
    ASSERT_TRUE(SetWindowTextA(top, "window title"));
    char a[6] = "xxxxx";
    WCHAR w[6] = u"xxxxx";
    EXPECT_EQ(0, GetWindowTextA(top, nullptr, 6));
    // A size of 0 leaves no room even for a terminator, so the buffer must stay untouched.
    EXPECT_EQ(0, GetWindowTextA(top, a, 0));
    EXPECT_EQ('x', a[0]);
    EXPECT_EQ(0, GetWindowTextW(top, nullptr, 6));
    EXPECT_EQ(0, GetWindowTextW(top, w, 0));
    EXPECT_EQ(u'x', w[0]);
    // Six characters hold five of the title plus the terminator, and the returned count leaves the
    // terminator out.
    EXPECT_EQ(5, GetWindowTextA(top, a, 6));
    EXPECT_STREQ("windo", a);
    EXPECT_EQ(5, GetWindowTextW(top, w, 6));
    EXPECT_EQ(std::u16string(u"windo"), std::u16string(w));
    EXPECT_TRUE(SetWindowTextW(top, nullptr));
    EXPECT_EQ(0, GetWindowTextLengthW(top));
    // The narrow call must find the class registered through the wide one and accept a null title.
    // This child is not in `made`; it goes with `top`.
    EXPECT_NE(nullptr, CreateWindowExA(0, "Refusing", nullptr, WS_CHILD, 0, 0, 5, 5, top, nullptr,
                                       Self(), nullptr));
}

} // namespace
