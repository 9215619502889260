// Real windows on a virtual X server: the SDL backend shows a tool window
// with a bitmap canvas, a skin button and an edit control; real X input comes
// from xdotool and the screen is read back with xwd.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "module/toolkit/BitmapImage.h"
#include "module/toolkit/SkinButton.h"
#include "module/toolkit/ToolWindow.h"
#include "tests/support/display/VirtualDisplay.h"
#include "tests/support/display/XClient.h"
#include "user/Backend.h"

namespace {

using namespace qvlt::test;

// Puts a tool window with a canvas, a skin button and an edit control on an X display and checks
// what passes between the X server and the window layer in both directions. The fixture creates
// the windows, waits until the top-level one is visible on the server, and keeps its X id for the
// tests that act on it from outside. Message handlers append what they receive to vectors the
// fixture owns, and the tests poll these through PumpUntil with a time limit. Teardown destroys
// the windows before the objects behind them are cleaned up.
HINSTANCE Instance() {
    return reinterpret_cast<HINSTANCE>(0x7702);
}

// Turns a colour into at least six hex digits, so that a failed quadrant check prints 10C040
// rather than a decimal number.
std::string Hex(uint32_t v) {
    char b[16];
    std::snprintf(b, sizeof b, "%06X", v);
    return b;
}

constexpr int kButtonId = 77;
constexpr int kEditId = 101;
constexpr int kCanvasW = 64;
constexpr int kCanvasH = 48;
constexpr int kSkinW = 40;
constexpr int kSkinH = 20;
// The four quadrants of the canvas bitmap.
constexpr uint32_t kQuadrant[4] = {0xE02010, 0x10C040, 0x2040D0, 0xF0E020};
const char* const kTitle = "Real window check";

// The context is the pointer given to AddHandler, here the fixture's bitmap_. The record belongs
// to the handler, which must read the context before deleting it. BeginPaint and EndPaint also
// mark the area as painted; without them WM_PAINT would keep coming back.
int PaintCanvas(HWND hwnd, UINT, WPARAM, LPARAM lParam) {
    auto* record = reinterpret_cast<HandlerRecord*>(lParam);
    auto* bitmap = static_cast<CBitmapImage*>(record->context);
    delete record;
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(hwnd, &ps);
    bitmap->DrawAt(dc, 0, 0);
    EndPaint(hwnd, &ps);
    return 0;
}

int OnCommand(HWND, UINT, WPARAM wParam, LPARAM lParam) {
    auto* record = reinterpret_cast<HandlerRecord*>(lParam);
    static_cast<std::vector<WPARAM>*>(record->context)->push_back(wParam);
    delete record;
    return 1; // the default handling goes on
}

int OnSize(HWND, UINT, WPARAM, LPARAM lParam) {
    auto* record = reinterpret_cast<HandlerRecord*>(lParam);
    // For WM_SIZE the record's value packs the new client width in its low word and the height in
    // its high word.
    static_cast<std::vector<SIZE>*>(record->context)
        ->push_back({LOWORD(record->value), HIWORD(record->value)});
    delete record;
    return 1;
}

// Key-down and wheel messages that reach the top-level window.
struct Received {
    std::vector<WPARAM> keys;
    std::vector<int> wheel;
};

int OnKeyDown(HWND, UINT, WPARAM wParam, LPARAM lParam) {
    auto* record = reinterpret_cast<HandlerRecord*>(lParam);
    static_cast<Received*>(record->context)->keys.push_back(wParam);
    delete record;
    return 1;
}

int OnWheel(HWND, UINT, WPARAM wParam, LPARAM lParam) {
    auto* record = reinterpret_cast<HandlerRecord*>(lParam);
    // The macro reads the high word of wParam as a signed number, so a step down arrives as -120
    // and not as 65416.
    static_cast<Received*>(record->context)->wheel.push_back(GET_WHEEL_DELTA_WPARAM(wParam));
    delete record;
    return 1;
}

class RealWindow : public ::testing::Test {
protected:
    void SetUp() override {
        display_ = UseSharedDisplay();
        ASSERT_FALSE(display_.empty()) << "Xvfb did not start";
        ASSERT_STREQ("sdl", qvlt::backend::Current().Name());

        main_.SetCentered(0);
        main_.SetPosition(40, 30);
        main_.SetSize(320, 200);
        main_.SetBackground(6);
        main_.SetStyle(WS_CAPTION | WS_SYSMENU | WS_THICKFRAME);
        // The handlers go in before the window exists, so sizes sent during creation may already
        // be in sizes_ when a test starts.
        main_.AddHandler(WM_COMMAND, OnCommand, &commands_);
        main_.AddHandler(WM_SIZE, OnSize, &sizes_);
        main_.AddHandler(WM_KEYDOWN, OnKeyDown, &received_);
        main_.AddHandler(WM_MOUSEWHEEL, OnWheel, &received_);
        ASSERT_NE(nullptr, main_.CreateTopLevel(Instance(), kTitle, SW_SHOW));
        HWND top = main_.GetHwnd();

        // The bitmap is filled before the canvas window is created, so the first WM_PAINT already
        // finds the finished pixels.
        ASSERT_TRUE(bitmap_.CreateWithBuffer(kCanvasW, kCanvasH, 24));
        // The index numbers the quadrants row by row: pixel (40, 10) gives 0 * 2 + 1 = 1, and
        // pixel (10, 30) gives 1 * 2 + 0 = 2.
        for (int y = 0; y < kCanvasH; ++y)
            for (int x = 0; x < kCanvasW; ++x)
                bitmap_.SetPixelRGB(x, y, kQuadrant[(y >= kCanvasH / 2) * 2 + (x >= kCanvasW / 2)]);
        canvas_.SetStyle(WS_CHILD | WS_VISIBLE);
        canvas_.SetPosition(10, 10);
        canvas_.SetSize(kCanvasW, kCanvasH);
        canvas_.AddHandler(WM_PAINT, PaintCanvas, &bitmap_);
        ASSERT_NE(nullptr, canvas_.Create(Instance(), top, "canvas", SW_SHOW));

        skin_.SetPosition(100, 10);
        skin_.SetSize(kSkinW, kSkinH);
        skin_.SetStyle("Push");
        ASSERT_NE(nullptr, skin_.CreateUnique(Instance(), top, kButtonId));
        CBitmapImage* strip = skin_.GetBitmap();
        // The strip stacks four button-sized frames, each in its own grey: rows 0 to 19 get
        // 0x303030 and rows 60 to 79 get 0xC0C0C0. The largest factor, 4, keeps each channel
        // within its byte.
        ASSERT_TRUE(strip->CreateWithBuffer(kSkinW, kSkinH * 4, 24));
        for (int y = 0; y < kSkinH * 4; ++y)
            for (int x = 0; x < kSkinW; ++x)
                strip->SetPixelRGB(x, y, 0x303030u * uint32_t(y / kSkinH + 1));
        skin_.SetState(1);

        // For a child window the menu argument carries the control id, hence the cast of kEditId.
        edit_ = CreateWindowExW(WS_EX_CLIENTEDGE, u"EDIT", u"", WS_CHILD | WS_VISIBLE | WS_TABSTOP,
                                10, 80, 200, 24, top, reinterpret_cast<HMENU>(kEditId), Instance(),
                                nullptr);
        ASSERT_NE(nullptr, edit_);

        // Mapped and viewable on the X server.
        bool mapped = PumpUntil(
            [&] {
                // An empty id means that no visible window has the title yet, so the search is
                // repeated while messages are pumped.
                xid_ = VisibleXWindow(kTitle);
                return !xid_.empty();
            },
            15000);
        ASSERT_TRUE(mapped) << "the window never appeared on " << display_;
    }

    void TearDown() override {
        // TearDown also runs when an assertion stopped SetUp half-way, so any of these windows may
        // be missing. The children go before their parent, which would otherwise take them down
        // with it.
        if (edit_) DestroyWindow(edit_);
        if (skin_.GetHwnd()) DestroyWindow(skin_.GetHwnd());
        if (canvas_.GetHwnd()) DestroyWindow(canvas_.GetHwnd());
        if (main_.GetHwnd()) DestroyWindow(main_.GetHwnd());
        // The condition holds at once and the limit is zero: the call is there for the pumping,
        // not for a wait.
        PumpUntil([] { return true; }, 0);
        skin_.Cleanup();
        canvas_.Cleanup();
        main_.Cleanup();
    }

    // The buffer holds 255 characters and a terminator; longer text would be cut off.
    static std::u16string TextOf(HWND hwnd) {
        char16_t buf[256] = {};
        GetWindowTextW(hwnd, buf, 256);
        return buf;
    }

    std::string display_;
    std::string xid_; // the X window of the top-level window
    std::vector<SIZE> sizes_;
    Received received_;
    CToolWindow main_;
    CToolWindow canvas_;
    CBitmapImage bitmap_;
    CSkinButton skin_;
    HWND edit_ = nullptr;
    // Members are destroyed in reverse order, so this vector goes before main_, whose WM_COMMAND
    // handler points to it. TearDown has to destroy the window first.
    std::vector<WPARAM> commands_;
};

TEST_F(RealWindow, AClickOnTheSkinButtonSendsItsCommand) {
    ASSERT_TRUE(ClickOn(skin_.GetHwnd()));
    EXPECT_TRUE(PumpUntil([&] { return !commands_.empty(); }, 10000));
    // Comparing the whole vector rules out an earlier stray command. A wParam equal to the bare id
    // also means that the notification code in its high word is zero, which is BN_CLICKED.
    EXPECT_EQ(std::vector<WPARAM>{kButtonId}, commands_);
}

TEST_F(RealWindow, TypedTextArrivesOnceInTheFocusedEditAndBackspaceStillWorks) {
    ASSERT_TRUE(ClickOn(edit_));
    // Keys go to whatever has the focus, so typing has to wait until the click has moved it to the
    // edit control.
    ASSERT_TRUE(PumpUntil([&] { return GetFocus() == edit_; }, 10000));
    ASSERT_TRUE(TypeText("Hello 42"));
    // The whole text is compared, so a character delivered twice would make the string too long
    // and the wait would run out.
    EXPECT_TRUE(PumpUntil([&] { return TextOf(edit_) == u"Hello 42"; }, 10000))
        << "the edit holds " << TextOf(edit_).size() << " characters";
    ASSERT_TRUE(PressKeys({"BackSpace"}));
    EXPECT_TRUE(PumpUntil([&] { return TextOf(edit_) == u"Hello 4"; }, 10000));
}

TEST_F(RealWindow, TheScreenShowsTheCanvasBitmapWhereTheCanvasIs) {
    // The quadrant centres, in screen coordinates through the window layer.
    POINT at[4];
    for (int i = 0; i < 4; ++i) {
        // Quadrant 3 has its centre at 16 + 32 = 48 across and 12 + 24 = 36 down, in canvas
        // coordinates until ClientToScreen shifts them.
        at[i] = {kCanvasW / 4 + (i % 2) * kCanvasW / 2, kCanvasH / 4 + (i / 2) * kCanvasH / 2};
        ClientToScreen(canvas_.GetHwnd(), &at[i]);
    }
    Screen shot;
    auto shows = [&] {
        // Painting may reach the screen some time after the window is mapped, so each try takes a
        // new picture. The last one stays in shot for the detailed checks below.
        shot = Grab();
        for (int i = 0; i < 4; ++i)
            if (shot.At(at[i]) != kQuadrant[i]) return false;
        return true;
    };
    bool ok = PumpUntil(shows, 15000);
    ASSERT_GT(shot.width, 0) << "no screenshot";
    EXPECT_TRUE(ok);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(Hex(kQuadrant[i]), Hex(shot.At(at[i])))
            << "quadrant " << i << " at " << at[i].x << "," << at[i].y;
}

TEST_F(RealWindow, AResizeOnTheDisplayResizesTheWindowWithWmSize) {
    sizes_.clear();
    ASSERT_TRUE(ResizeXWindow(xid_, 400, 260));
    HWND top = main_.GetHwnd();
    // The rectangle changes first, WM_SIZE follows on this thread.
    auto sized = [&] {
        // The requested 400 by 260 is the size of the window rectangle, whereas WM_SIZE reports
        // the client area. The last size is therefore compared with the client rectangle, whose
        // left and top are zero.
        RECT r{}, client{};
        GetWindowRect(top, &r);
        GetClientRect(top, &client);
        return r.right - r.left == 400 && r.bottom - r.top == 260 && !sizes_.empty() &&
               sizes_.back().cx == client.right && sizes_.back().cy == client.bottom;
    };
    EXPECT_TRUE(PumpUntil(sized, 10000));
}

TEST_F(RealWindow, TheDesktopsCloseRequestClosesTheWindow) {
    HWND top = main_.GetHwnd();
    // stoul reads base ten here, so xid_ has to be a decimal number.
    ASSERT_TRUE(AskXWindowToClose(display_, std::stoul(xid_)));
    EXPECT_TRUE(PumpUntil([&] { return !IsWindow(top); }, 10000));
    // The window handle and the X window are checked separately, since the first can be gone while
    // the server still shows the second.
    EXPECT_TRUE(PumpUntil([] { return VisibleXWindow(kTitle).empty(); }, 10000));
}

// The display thread's wake-up can reach a window destroyed a moment before;
// the server's BadWindow for it must not end the program.
TEST_F(RealWindow, AnErrorAboutAWindowAlreadyGoneDoesNotEndTheProgram) {
    EXPECT_TRUE(SendToAVanishedXWindow(display_));
    EXPECT_TRUE(IsWindow(main_.GetHwnd()));
}

TEST_F(RealWindow, KeysReachTheFocusedWindowAsVirtualKeysByPosition) {
    ASSERT_TRUE(PumpUntil([&] { return GetFocus() == main_.GetHwnd(); }, 10000));
    ASSERT_TRUE(PressKeys({"F5", "Left", "Delete", "a", "KP_Add", "bracketleft"}));
    // Letters have the code of their capital, so a plain "a" is expected as 'A'.
    std::vector<WPARAM> want{0x74 /* F5 */,       VK_LEFT, VK_DELETE, 'A',
                             0x6B /* numpad + */, 0xDB /* [ */};
    // Waiting for at least the wanted number lets the comparison below report wrong or surplus
    // keys that have arrived by then.
    EXPECT_TRUE(PumpUntil([&] { return received_.keys.size() >= want.size(); }, 10000));
    EXPECT_EQ(want, received_.keys);
}

TEST_F(RealWindow, TheWheelGivesOneNotchPerStepUpPositive) {
    ASSERT_TRUE(PumpUntil([&] { return GetFocus() == main_.GetHwnd(); }, 10000));
    RECT r{};
    GetWindowRect(canvas_.GetHwnd(), &r);
    // X reports wheel steps as presses of button 4 for up and 5 for down. The pointer is over the
    // canvas, but the messages are expected at main_, which has the focus.
    ASSERT_TRUE(ClickAt(r.left + 5, r.top + 5, {4, 5, 5}));
    std::vector<int> want{120, -120, -120};
    EXPECT_TRUE(PumpUntil([&] { return received_.wheel.size() >= want.size(); }, 10000));
    EXPECT_EQ(want, received_.wheel);
}

// The volume pop-up puts the pointer on its thumb: the X pointer goes there too.
TEST_F(RealWindow, SetCursorPosMovesTheDisplaysPointer) {
    ASSERT_TRUE(SetCursorPos(211, 157));
    std::string where;
    EXPECT_TRUE(PumpUntil(
        [&] {
            where = Pumping({"xdotool", "getmouselocation"}, 5000).out;
            // The space after 157 matters: without it y:1570 would match as well.
            return where.rfind("x:211 y:157 ", 0) == 0;
        },
        10000))
        << where;
    POINT pt{};
    ASSERT_TRUE(GetCursorPos(&pt));
    EXPECT_EQ(211, pt.x);
    EXPECT_EQ(157, pt.y);
}

TEST_F(RealWindow, TheScreenAndTheWorkAreaAreTheDisplays) {
    EXPECT_EQ(800, GetSystemMetrics(SM_CXSCREEN));
    EXPECT_EQ(600, GetSystemMetrics(SM_CYSCREEN));
    RECT work{};
    ASSERT_TRUE(SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0));
    EXPECT_EQ(0, work.left);
    EXPECT_EQ(0, work.top);
    EXPECT_EQ(800, work.right); // no desktop panels on the bare server
    EXPECT_EQ(600, work.bottom);
}

} // namespace
