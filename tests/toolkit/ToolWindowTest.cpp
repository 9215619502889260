/*
 * Runs CToolWindow against a headless windowing backend, covering handler dispatch, creation,
 * pumping, sizing, placement, background brushes and the back buffer. Handlers are plain functions
 * that append to global logs or counters, which a test then compares with the calls it expects.
 * The fixture empties g_calls before a test and drains the message queue after it, since a
 * leftover quit would end the next test's pump early. The usual order is to configure the object,
 * create its window, act, destroy the window, drain the queue and call Cleanup.
 */
#include "module/toolkit/ToolWindow.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "backend/headless.h"

namespace {

// An arbitrary non-null value. Window creation, RegisterClassExW and UnregisterClassW must all be
// given the same one, because a window class is looked up by name and instance together.
HINSTANCE Instance() {
    return reinterpret_cast<HINSTANCE>(0x7700);
}

std::vector<std::string> g_calls;

// Registered with a context, so lParam arrives as a pointer to a HandlerRecord that carries the
// sent lParam in value and the registered pointer in context. The handler owns that record and has
// to delete it.
int First(HWND, UINT, WPARAM, LPARAM lp) {
    auto* rec = reinterpret_cast<HandlerRecord*>(lp);
    g_calls.push_back("first:" + std::to_string(rec->value) + ":" +
                      static_cast<const char*>(rec->context));
    delete rec;
    return 0;
}
int Second(HWND, UINT, WPARAM, LPARAM) {
    g_calls.push_back("second");
    return 0;
}
// Registered with a null context, so lParam arrives just as it was sent: 99 is logged as "raw:99".
int Raw(HWND, UINT, WPARAM, LPARAM lp) {
    g_calls.push_back("raw:" + std::to_string(lp));
    return 0;
}
// A nonzero return means not handled, which leaves the answer to the default window procedure.
int Declines(HWND, UINT, WPARAM, LPARAM) {
    g_calls.push_back("declines");
    return 1;
}
// The thrown value becomes the result of the message. The explicit long matters, since C++ matches
// a catch clause by type and an int would not be caught as a long.
int Throws(HWND, UINT, WPARAM, LPARAM) {
    throw long(4242);
}

const char kCtx[] = "ctx";

// A parentless window that is out of the way: a popup created hidden.
struct Popup : CToolWindow {
    Popup() {
        // A bare popup has no caption or border, so its client area is as large as the window, 120
        // x 80.
        SetStyle(WS_POPUP);
        SetPosition(0, 0);
        SetSize(120, 80);
        // Keeps a minimum client size from enlarging the 120 x 80; the test of that minimum
        // switches it on again.
        SetKeepMinClientSize(0);
    }
};

class ToolWindow : public ::testing::Test {
protected:
    void SetUp() override { g_calls.clear(); }
    // Runs even when a failed ASSERT has left the test body early, so that test's messages do not
    // reach the next one.
    void TearDown() override { Drain(); }
    // Dispatches what is queued; a quit posted by a parentless window is consumed.
    void Drain() {
        MSG m;
        // The null window filter takes messages of every window of this thread. PeekMessageW
        // returns true for WM_QUIT as well, so the loop goes on past a quit until the queue is
        // empty.
        while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE))
            DispatchMessageW(&m);
    }
};

TEST_F(ToolWindow, AMessageReachesOnlyTheFirstRegisteredHandlerWithItsRecord) {
    Popup w;
    // The context parameter is not const, hence the cast; First only reads the text.
    w.AddHandler(WM_USER, First, const_cast<char*>(kCtx));
    w.AddHandler(WM_USER, Second, nullptr);
    w.AddHandler(WM_USER + 1, Raw, nullptr);
    ASSERT_NE(nullptr, w.CreateUnique(Instance(), nullptr, SW_HIDE));
    EXPECT_EQ(0, SendMessageW(w.GetHwnd(), WM_USER, 0, 17));
    SendMessageW(w.GetHwnd(), WM_USER + 1, 0, 99);
    // First took the WM_USER message, so Second, registered later for it, left no entry. The sent
    // 17 came back out of the record's value.
    EXPECT_EQ((std::vector<std::string>{"first:17:ctx", "raw:99"}), g_calls);
    DestroyWindow(w.GetHwnd());
    Drain();
    w.Cleanup();
}

TEST_F(ToolWindow, RemoveHandlerDropsEveryDuplicateAndKeepsOtherHandlersOfTheMessage) {
    Popup w;
    w.AddHandler(WM_USER, Declines, nullptr);
    w.AddHandler(WM_USER, Declines, nullptr);
    w.AddHandler(WM_USER, Second, nullptr);
    // One call has to remove both registrations of Declines; a copy left in front of Second would
    // log "declines".
    w.RemoveHandler(WM_USER, Declines);
    w.CreateUnique(Instance(), nullptr, SW_HIDE);
    SendMessageW(w.GetHwnd(), WM_USER, 0, 0);
    EXPECT_EQ((std::vector<std::string>{"second"}), g_calls);
    DestroyWindow(w.GetHwnd());
    Drain();
    w.Cleanup();
}

TEST_F(ToolWindow, AHandlerRaisesItsWindowResultAsALong) {
    Popup w;
    w.AddHandler(WM_USER, Throws, nullptr);
    w.AddHandler(WM_USER + 1, Declines, nullptr);
    w.CreateUnique(Instance(), nullptr, SW_HIDE);
    EXPECT_EQ(4242, SendMessageW(w.GetHwnd(), WM_USER, 0, 0));
    // Not handled: the default procedure answers (0 for a private message).
    EXPECT_EQ(0, SendMessageW(w.GetHwnd(), WM_USER + 1, 0, 0));
    EXPECT_EQ((std::vector<std::string>{"declines"}), g_calls);
    DestroyWindow(w.GetHwnd());
    Drain();
    w.Cleanup();
}

// Holds the new window's handle if the object already reported it during WM_CREATE, and null
// otherwise.
HWND g_seenDuringCreate = nullptr;
// WM_CREATE is sent from inside CreateWindowExW, before that call returns. GetHwnd can therefore
// match here only if the object took its handle from a message and not from the return value.
int OnCreate(HWND hwnd, UINT, WPARAM, LPARAM lp) {
    auto* rec = reinterpret_cast<HandlerRecord*>(lp);
    g_seenDuringCreate =
        static_cast<CToolWindow*>(rec->context)->GetHwnd() == hwnd ? hwnd : nullptr;
    delete rec;
    return 0;
}

TEST_F(ToolWindow, HandlersRunningDuringCreationAlreadySeeTheHandle) {
    Popup w;
    // The context is the window object itself, which is how OnCreate gets to call GetHwnd on it.
    w.AddHandler(WM_CREATE, OnCreate, &w);
    HWND h = w.CreateUnique(Instance(), nullptr, SW_HIDE);
    ASSERT_NE(nullptr, h);
    EXPECT_EQ(h, g_seenDuringCreate);
    DestroyWindow(h);
    Drain();
    w.Cleanup();
}

TEST_F(ToolWindow, OnlyAParentlessWindowPostsQuitOnDestroy) {
    Popup top;
    HWND h = top.CreateTopLevel(Instance(), "top", SW_SHOW);
    CToolWindow child;
    child.SetStyle(WS_CHILD | WS_VISIBLE);
    child.SetPosition(0, 0);
    child.SetSize(10, 10);
    // The non-null parent is what makes the difference: destroying this window must not post a
    // quit.
    child.CreateUnique(Instance(), h, SW_SHOW);
    DestroyWindow(child.GetHwnd());
    MSG m;
    // The filter looks for WM_QUIT alone, and PM_NOREMOVE leaves the queue as it was for RunLoop
    // below.
    EXPECT_FALSE(PeekMessageW(&m, nullptr, WM_QUIT, WM_QUIT, PM_NOREMOVE));
    DestroyWindow(h);
    // The quit from destroying the top window is already queued, so the loop ends and returns 0.
    // Without it the loop would wait for further messages.
    EXPECT_EQ(0, top.RunLoop());
    EXPECT_EQ(0u, top.GetExitCode());
    EXPECT_EQ(1, top.RunLoop()); // quit already received
    EXPECT_EQ(0, top.PumpPending());
    child.Cleanup();
    top.Cleanup();
}

TEST_F(ToolWindow, PumpPendingReturnsOneWhenTheQueueRunsDry) {
    Popup w;
    w.AddHandler(WM_USER, Second, nullptr);
    w.CreateUnique(Instance(), nullptr, SW_HIDE);
    PostMessageW(w.GetHwnd(), WM_USER, 0, 0);
    EXPECT_EQ(1, w.PumpPending());
    EXPECT_EQ((std::vector<std::string>{"second"}), g_calls);
    // PumpPending now finds the quit and returns 0, where an empty queue gave 1 above.
    DestroyWindow(w.GetHwnd()); // parentless: posts the quit
    EXPECT_EQ(0, w.PumpPending());
    w.Cleanup();
}

TEST_F(ToolWindow, ClassNamesSpellTheCreationTextAndUniqueObjectsGetTheirOwn) {
    Popup a, b;
    HWND ha = a.Create(Instance(), nullptr, "ab", SW_HIDE);
    char16_t name[64] = {};
    GetClassNameW(ha, name, 64);
    // The class name is "UTF8_" followed by two hex digits for each byte of the creation text: 'a'
    // is 61 and 'b' is 62.
    EXPECT_EQ(std::u16string(u"UTF8_6162"), std::u16string(name));
    HWND hb = b.CreateUnique(Instance(), nullptr, SW_HIDE);
    char16_t other[128] = {};
    GetClassNameW(hb, other, 128);
    EXPECT_NE(std::u16string(name), std::u16string(other));
    // The unique text is 32 characters long and each one is spelled as two hex digits, so the name
    // has 5 + 64 = 69 characters and fits the buffer of 128.
    EXPECT_EQ(5u + 64u, std::char_traits<char16_t>::length(other)); // UTF8_ + hex of 32 hex digits
    DestroyWindow(ha);
    DestroyWindow(hb);
    Drain();
    // Both windows are gone by now; Windows refuses to unregister a class while a window of it
    // still exists.
    EXPECT_TRUE(a.Cleanup());
    // b's class is still registered: registering it again fails.
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = DefWindowProcW;
    wc.hInstance = Instance();
    wc.lpszClassName = other;
    EXPECT_EQ(0, RegisterClassExW(&wc));
    EXPECT_TRUE(b.Cleanup());
    // This succeeds only because b's Cleanup unregistered the class. The registration now belongs
    // to the test, which removes it again on the next line.
    EXPECT_NE(0, RegisterClassExW(&wc));
    UnregisterClassW(other, Instance());
}

TEST_F(ToolWindow, ClientSizeIsReachedAndTheWindowIsCentredInTheWorkArea) {
    CToolWindow w; // caption and system menu: an overlapped window
    w.SetSize(300, 200);
    w.CreateTopLevel(Instance(), "sized", SW_HIDE);
    // The frame and caption are added around the 300 x 200, so the window rectangle read below is
    // larger than the client area.
    EXPECT_EQ(1, w.ApplyClientSize());
    RECT c, r, work;
    GetClientRect(w.GetHwnd(), &c);
    EXPECT_EQ(300, c.right);
    EXPECT_EQ(200, c.bottom);
    GetWindowRect(w.GetHwnd(), &r);
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
    // Centring goes by the outer width of the window: one 306 wide in a work area of 800 would
    // start at (800 - 306) / 2 = 247.
    EXPECT_EQ((work.right - work.left - (r.right - r.left)) / 2, r.left);
    DestroyWindow(w.GetHwnd());
    Drain();
    w.Cleanup();
}

TEST_F(ToolWindow, AMinimumClientSizeGrowsTheWindowButNeverShrinksIt) {
    Popup w;
    // The edge takes 2 pixels on each side, which leaves a client area of 116 x 76 in the 120 x 80
    // window. The minimum of 200 x 50 therefore raises the width from 116 to 200 and leaves the
    // height alone.
    w.SetExStyle(WS_EX_CLIENTEDGE);
    w.SetMinClientSize(200, 50);
    w.SetKeepMinClientSize(1);
    w.CreateTopLevel(Instance(), "min", SW_HIDE);
    RECT c;
    GetClientRect(w.GetHwnd(), &c);
    EXPECT_EQ(200, c.right);
    EXPECT_EQ(76, c.bottom); // 80 - 4 was larger already
    DestroyWindow(w.GetHwnd());
    Drain();
    w.Cleanup();
}

int g_wheels = 0;
int CountWheel(HWND, UINT, WPARAM, LPARAM) {
    ++g_wheels;
    return 0;
}

TEST_F(ToolWindow, WheelMessagesGoToTheChildUnderTheCursorOnlyInsideTheClientArea) {
    Popup top;
    top.SetPosition(100, 100);
    top.SetSize(200, 200);
    HWND h = top.CreateTopLevel(Instance(), "wheel", SW_SHOW);
    CToolWindow child;
    child.SetStyle(WS_CHILD | WS_VISIBLE);
    child.SetPosition(0, 0);
    child.SetSize(50, 50);
    child.AddHandler(WM_MOUSEWHEEL, CountWheel, nullptr);
    child.CreateUnique(Instance(), h, SW_SHOW);
    // Windows sends the wheel to the focused window by default. With the focus on the parent, the
    // child can count a turn only if the pump redirects it by cursor position.
    SetFocus(h);
    Drain();
    struct Case {
        POINT cursor;
        int dispatched;
    };
    RECT r;
    GetWindowRect(h, &r);
    // The child covers the first 50 x 50 pixels of the parent. An offset of 10, 10 hits it; 150,
    // 150 is inside the parent but beside the child; -20, 10 lies left of the parent altogether.
    for (const Case& c : {Case{{r.left + 10, r.top + 10}, 1}, Case{{r.left + 150, r.top + 150}, 0},
                          Case{{r.left - 20, r.top + 10}, 0}}) {
        g_wheels = 0;
        qvlt::headless::MouseMove(c.cursor.x, c.cursor.y);
        qvlt::headless::Wheel(120);
        top.PumpPending();
        EXPECT_EQ(c.dispatched, g_wheels) << c.cursor.x << "," << c.cursor.y;
    }
    // The child goes first, while its parent still exists; destroying the parent would take the
    // child's window with it.
    DestroyWindow(child.GetHwnd());
    child.Cleanup();
    DestroyWindow(h);
    top.PumpPending();
    top.Cleanup();
}

TEST_F(ToolWindow, TheBackBufferIsDrawnOnlyOnceCreated) {
    Popup w;
    HWND h = w.CreateUnique(Instance(), nullptr, SW_SHOW);
    HDC dc = GetDC(h);
    // Before CreateBackBuffer there is no DC, and drawing reports 0 without failing in any other
    // way.
    EXPECT_EQ(nullptr, w.GetBackBufferDC());
    EXPECT_EQ(0, w.DrawBackBuffer(dc));
    EXPECT_EQ(1, w.CreateBackBuffer());
    RECT all{0, 0, 120, 80};
    HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
    FillRect(w.GetBackBufferDC(), &all, red);
    EXPECT_NE(0, w.DrawBackBuffer(dc));
    ReleaseDC(h, dc);
    // The last pixel of the 120 x 80 client area shows that the copy reached the far corner.
    // Capture gives red as 0xFF0000, whereas the COLORREF made by RGB(255, 0, 0) holds red in its
    // low byte.
    EXPECT_EQ(0xFF0000u, qvlt::headless::Capture(h).At(119, 79));
    BITMAP bm{};
    GetObjectW(GetCurrentObject(w.GetBackBufferDC(), OBJ_BITMAP), sizeof bm, &bm);
    // The bitmap is as wide as the screen, not as the 120 pixel window.
    EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), bm.bmWidth);
    DeleteObject(red);
    DestroyWindow(h);
    Drain();
    w.Cleanup();
    EXPECT_EQ(nullptr, w.GetBackBufferDC());
}

TEST_F(ToolWindow, AWindowLeftStandingAfterCleanupNoLongerReachesTheObject) {
    HWND h;
    {
        Popup w;
        w.AddHandler(WM_USER, Second, nullptr);
        // The handle is kept outside the block, so the window outlives the object that is
        // destroyed at the closing brace.
        h = w.CreateUnique(Instance(), nullptr, SW_HIDE);
    }
    // A pointer to the object still held by the window would now dangle. The default procedure has
    // to answer with 0, and Second must not run.
    EXPECT_EQ(0, SendMessageW(h, WM_USER, 0, 0));
    EXPECT_TRUE(g_calls.empty());
    DestroyWindow(h);
    Drain();
}

// Each background code names its own brush for the class.
TEST_F(ToolWindow, EachBackgroundCodeRegistersItsBrush) {
    // One object serves all rows, so the brush has to follow the code set last and not one
    // remembered from an earlier call.
    struct Brushes : CToolWindow {
        HBRUSH For(int code) {
            SetBackground(code);
            return BackgroundBrush();
        }
    } w;
    // Codes 0 and 7 lie just outside the range 1 to 6 and give no brush. Stock and system colour
    // brushes are shared handles, so they can be compared directly and must not be deleted here.
    const struct {
        int code;
        HGDIOBJ brush;
    } rows[] = {{0, nullptr},
                {1, GetStockObject(BLACK_BRUSH)},
                {2, GetStockObject(DKGRAY_BRUSH)},
                {3, GetStockObject(GRAY_BRUSH)},
                {4, GetStockObject(LTGRAY_BRUSH)},
                {5, GetStockObject(WHITE_BRUSH)},
                {6, GetSysColorBrush(COLOR_BTNFACE)},
                {7, nullptr}};
    for (const auto& row : rows)
        EXPECT_EQ(row.brush, w.For(row.code)) << row.code;
}

} // namespace

// A parentless window that is not centred keeps its place unless it reaches
// past the work area's right or bottom, then moves in; a place left of or
// above the work area is raised to its left and top.
TEST_F(ToolWindow, AnUncentredWindowIsMovedOnlyAsFarAsNeededToStayInTheWorkArea) {
    struct Case {
        const char* name;
        RECT work;
        POINT at, want;
    };
    // A place past an edge is pulled back by the window's size: 750 + 120 exceeds 800, so x
    // becomes 800 - 120 = 680, and 590 + 80 exceeds 600, so y becomes 600 - 80 = 520.
    const Case cases[] = {
        {"inside", {0, 0, 800, 600}, {300, 200}, {300, 200}},
        {"past the right edge", {0, 0, 800, 600}, {750, 200}, {680, 200}},
        {"past the bottom edge", {0, 0, 800, 600}, {300, 590}, {300, 520}},
        {"past both", {0, 0, 800, 600}, {790, 590}, {680, 520}},
        {"left of and above an offset work area", {100, 50, 800, 600}, {20, 10}, {100, 50}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        qvlt::headless::SetWorkArea(c.work);
        Popup w; // 120 x 80
        // Centring is on unless switched off, as the centring test relies on, and it would
        // override the position set next.
        w.SetCentered(0);
        w.SetPosition(c.at.x, c.at.y);
        w.CreateTopLevel(Instance(), "placed", SW_HIDE);
        RECT r{};
        GetWindowRect(w.GetHwnd(), &r);
        EXPECT_EQ(c.want.x, r.left);
        EXPECT_EQ(c.want.y, r.top);
        EXPECT_EQ(120, r.right - r.left);
        DestroyWindow(w.GetHwnd());
        Drain();
        w.Cleanup();
    }
    // The work area belongs to the backend and outlasts this test, so it is set back to the whole
    // screen for the tests that follow.
    RECT screen{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
    qvlt::headless::SetWorkArea(screen);
}

TEST_F(ToolWindow, AMinimumWindowSizeGrowsEachSideThatIsSmallerAndKeepsTheOther) {
    Popup w; // 120 x 80
    // Each side is compared by itself: 120 is below 200 and grows, while 80 is already above 50
    // and stays.
    w.SetMinWindowSize(200, 50);
    w.SetKeepMinWindowSize(1);
    w.CreateTopLevel(Instance(), "minwin", SW_HIDE);
    RECT r{};
    GetWindowRect(w.GetHwnd(), &r);
    EXPECT_EQ(200, r.right - r.left);
    EXPECT_EQ(80, r.bottom - r.top);
    DestroyWindow(w.GetHwnd());
    Drain();
    w.Cleanup();
}

std::vector<std::string> g_keys;
// The low word is the key code, the character or the command id, depending on the message. For a
// command from an accelerator the high word is 1, so the whole wParam would read 66770 instead of
// 1234.
int RecordKey(HWND, UINT msg, WPARAM wp, LPARAM) {
    g_keys.push_back((msg == WM_COMMAND ? "command "
                      : msg == WM_CHAR  ? "char "
                                        : "key ") +
                     std::to_string(LOWORD(wp)));
    return 0;
}

// The pump gives a key to the accelerators first: one of theirs becomes its
// command and goes no further; any other key is translated into its
// character and dispatched.
TEST_F(ToolWindow, AnAcceleratorKeyBecomesItsCommandAndOtherKeysTheirCharacters) {
    Popup w;
    for (UINT msg : {WM_COMMAND, WM_KEYDOWN, WM_CHAR})
        w.AddHandler(msg, RecordKey, nullptr);
    ACCEL table[] = {{FVIRTKEY, VK_F1, 1234}};
    HACCEL accel = CreateAcceleratorTableW(table, 1);
    w.SetAccelerators(accel);
    w.CreateUnique(Instance(), nullptr, SW_HIDE);
    // SetUp clears only g_calls, so this log is emptied here, after creation.
    g_keys.clear();
    PostMessageW(w.GetHwnd(), WM_KEYDOWN, VK_F1, 0);
    PostMessageW(w.GetHwnd(), WM_KEYDOWN, 'A', 0);
    EXPECT_EQ(1, w.PumpPending());
    // F1 leaves no "key" entry because the accelerator consumed it. 'A' is key 65, and with Shift
    // up it translates to the character 'a', 97.
    EXPECT_EQ((std::vector<std::string>{"command 1234", "key 65", "char 97"}), g_keys);
    // The test owns the table. Drain below dispatches without consulting accelerators, so nothing
    // needs the table any more.
    DestroyAcceleratorTable(accel);
    DestroyWindow(w.GetHwnd());
    Drain();
    w.Cleanup();
}

// Tab moves the focus between the controls of the window named as the
// pump's dialog, and only of that one.
TEST_F(ToolWindow, TabMovesTheFocusOnlyInTheWindowGivenAsTheDialog) {
    for (const bool asDialog : {true, false}) {
        SCOPED_TRACE(asDialog ? "dialog" : "no dialog");
        Popup w;
        HWND top = w.CreateUnique(Instance(), nullptr, SW_SHOW);
        HWND first = CreateWindowExW(0, u"BUTTON", u"1", WS_CHILD | WS_VISIBLE | WS_TABSTOP, 0, 0,
                                     20, 20, top, HMENU(1), Instance(), nullptr);
        HWND second = CreateWindowExW(0, u"BUTTON", u"2", WS_CHILD | WS_VISIBLE | WS_TABSTOP, 30, 0,
                                      20, 20, top, HMENU(2), Instance(), nullptr);
        // The only difference between the two rounds; without it, Tab is an ordinary key for the
        // first button and the focus stays there.
        if (asDialog) w.SetDialogWindow(top);
        SetFocus(first);
        PostMessageW(first, WM_KEYDOWN, VK_TAB, 0);
        EXPECT_EQ(1, w.PumpPending());
        EXPECT_EQ(asDialog ? second : first, GetFocus());
        // Destroys both buttons too, as children of this window.
        DestroyWindow(top);
        Drain();
        w.Cleanup();
    }
}
