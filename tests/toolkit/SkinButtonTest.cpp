/*
 * Drives a CSkinButton with simulated mouse input in a headless window system and checks its
 * frames, states and commands. Make creates the button as a child of the fixture's parent window
 * and fills its strip with one colour per frame, so a single captured pixel tells which frame is
 * shown. ParentProc records the WM_COMMAND messages the button sends. Each test ends with Done,
 * before TearDown destroys the parent.
 */
#include "module/toolkit/SkinButton.h"

#include <gtest/gtest.h>
#include <vector>

#include "backend/headless.h"

namespace {

// Registering, creating and unregistering must use the same value, because a window class is found
// by its name and instance together.
HINSTANCE Instance() {
    return reinterpret_cast<HINSTANCE>(0x7701);
}

constexpr int kW = 20;
constexpr int kH = 10;
constexpr int kFrames = 6;
// Frame i of the strip, counted from the top, is filled with this colour.
uint32_t FrameColour(int i) {
    // Frame 0 is 0x101010 and frame 5 is 0x606060, so no two frames look alike.
    return 0x101010u * uint32_t(i + 1);
}

std::vector<WPARAM> g_commands;

LRESULT CALLBACK ParentProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    // Keeps the whole wParam: a plain 77 means control id 77 in the low word and notification code
    // 0 in the high one.
    if (msg == WM_COMMAND) g_commands.push_back(wp);
    return DefWindowProcW(hwnd, msg, wp, lp);
}

class SkinButton : public ::testing::Test {
protected:
    void SetUp() override {
        // The list is global, so commands of an earlier test would otherwise count here.
        g_commands.clear();
        WNDCLASSEXW wc{};
        wc.cbSize = sizeof wc;
        wc.lpfnWndProc = ParentProc;
        wc.hInstance = Instance();
        wc.lpszClassName = u"SkinButtonParent";
        RegisterClassExW(&wc);
        parent_ = CreateWindowExW(0, u"SkinButtonParent", u"", WS_POPUP | WS_VISIBLE, 100, 100, 200,
                                  100, nullptr, nullptr, Instance(), nullptr);
        ASSERT_NE(nullptr, parent_);
    }
    void TearDown() override {
        DestroyWindow(parent_);
        qvlt::headless::PumpUntilIdle();
        UnregisterClassW(u"SkinButtonParent", Instance());
    }
    // A button at (30, 40) with a strip of six frames; state 1 when `ready`.
    HWND Make(CSkinButton& b, const char* style, bool ready = true) {
        b.SetPosition(30, 40);
        b.SetSize(kW, kH);
        b.SetStyle(style);
        HWND h = b.CreateUnique(Instance(), parent_, 77);
        CBitmapImage* strip = b.GetBitmap();
        EXPECT_TRUE(strip->CreateWithBuffer(kW, kH * kFrames, 24));
        // The strip is 20 by 60 pixels; y / kH numbers the frames from the top, so rows 10 to 19
        // belong to frame 1.
        for (int y = 0; y < kH * kFrames; ++y)
            for (int x = 0; x < kW; ++x)
                strip->SetPixelRGB(x, y, FrameColour(y / kH));
        if (ready) b.SetState(1);
        qvlt::headless::PumpUntilIdle();
        return h;
    }
    // The colour shown in the middle of the button.
    uint32_t Shown(HWND h) {
        qvlt::headless::PumpUntilIdle();
        qvlt::headless::Picture p = qvlt::headless::Capture(h);
        // An empty capture returns a value no frame has, so the comparison fails.
        return p.width > 0 ? p.At(kW / 2, kH / 2) : 0xFFFFFFFFu;
    }
    // Leaves the button held down, so a test can look at the pressed state before it calls
    // Release.
    void Press(HWND h) {
        qvlt::headless::MouseMoveTo(h, 5, 5);
        qvlt::headless::MouseButton(VK_LBUTTON, true);
        qvlt::headless::PumpUntilIdle();
    }
    void Release() {
        qvlt::headless::MouseButton(VK_LBUTTON, false);
        qvlt::headless::PumpUntilIdle();
    }
    // The window goes first: a class with windows cannot be unregistered.
    void Done(CSkinButton& b) {
        DestroyWindow(b.GetHwnd());
        b.Cleanup();
    }
    HWND parent_ = nullptr;
};

struct FrameCase {
    int state;
    int highlight;
    int frame;
};

class SkinButtonFrame : public SkinButton, public ::testing::WithParamInterface<FrameCase> {};

TEST_P(SkinButtonFrame, TheStateAndHighlightPickTheFrameFromTheStrip) {
    CSkinButton b;
    HWND h = Make(b, "Push,Toggle", false); // a toggle button takes any state
    b.SetHighlight(GetParam().highlight);
    b.SetState(GetParam().state);
    EXPECT_EQ(FrameColour(GetParam().frame), Shown(h));
    Done(b);
}

// The highlight moves states 1 and 2 on by two frames, to 3 and 4, and leaves state 0 on frame 0.
INSTANTIATE_TEST_SUITE_P(Strip, SkinButtonFrame,
                         ::testing::Values(FrameCase{0, 0, 0}, FrameCase{1, 0, 1},
                                           FrameCase{2, 0, 2}, FrameCase{3, 0, 3},
                                           FrameCase{0, 1, 0}, FrameCase{1, 1, 3},
                                           FrameCase{2, 1, 4}));

TEST_F(SkinButton, APlainPushButtonCommandsOnReleaseEvenOutsideItself) {
    CSkinButton b;
    HWND h = Make(b, "Push");
    Press(h);
    EXPECT_EQ(2, b.GetState());
    EXPECT_EQ(FrameColour(2), Shown(h));
    EXPECT_TRUE(g_commands.empty());
    // The button covers x 30 to 49 and y 40 to 49 of the parent, so this point is well outside it.
    qvlt::headless::MouseMoveTo(parent_, 150, 80); // the capture keeps the release
    Release();
    EXPECT_EQ(1, b.GetState());
    EXPECT_EQ(std::vector<WPARAM>{77}, g_commands);
    Done(b);
}

TEST_F(SkinButton, AToggleButtonCommandsOnPressAndStaysPressed) {
    CSkinButton b;
    HWND h = Make(b, "Toggle Push");
    Press(h);
    EXPECT_EQ(std::vector<WPARAM>{77}, g_commands);
    Release();
    EXPECT_EQ(2, b.GetState());
    // Still one entry: the release adds no second command.
    EXPECT_EQ(std::vector<WPARAM>{77}, g_commands);
    Press(h); // pressed already: ignored until the owner sets state 1
    Release();
    EXPECT_EQ(std::vector<WPARAM>{77}, g_commands);
    b.SetState(1);
    EXPECT_EQ(FrameColour(1), Shown(h));
    Done(b);
}

TEST_F(SkinButton, ASelectButtonCommandsOnPressAndSpringsBack) {
    CSkinButton b;
    // The style words may be separated by a bar, as here, or by a comma or space as in the other
    // tests.
    HWND h = Make(b, "Select|Push");
    Press(h);
    EXPECT_EQ(std::vector<WPARAM>{77}, g_commands);
    Release();
    EXPECT_EQ(1, b.GetState());
    EXPECT_EQ(std::vector<WPARAM>{77}, g_commands);
    Done(b);
}

TEST_F(SkinButton, StyleWordsWithoutPushAreIgnored) {
    CSkinButton b;
    // Without Push neither word takes effect, so the press stays silent and the command comes with
    // the release.
    HWND h = Make(b, "Toggle,Select");
    Press(h);
    EXPECT_TRUE(g_commands.empty());
    Release();
    EXPECT_EQ(std::vector<WPARAM>{77}, g_commands); // behaves as a plain push button
    Done(b);
}

TEST_F(SkinButton, APressInStateZeroDoesNothing) {
    CSkinButton b;
    // Skips the SetState(1) in Make, so the button is still in state 0 when pressed.
    HWND h = Make(b, "Push", false);
    Press(h);
    Release();
    EXPECT_EQ(0, b.GetState());
    EXPECT_TRUE(g_commands.empty());
    Done(b);
}

// A run of SetState calls and the state they must end in; a refused call leaves the state as it
// was.
struct StateCase {
    const char* style;
    std::vector<int> sets; // SetState calls in order, from state 0
    int expected;
};

class SkinButtonState : public SkinButton, public ::testing::WithParamInterface<StateCase> {};

TEST_P(SkinButtonState, SetStateFollowsTheButtonKind) {
    CSkinButton b;
    Make(b, GetParam().style, false);
    for (int v : GetParam().sets)
        b.SetState(v);
    EXPECT_EQ(GetParam().expected, b.GetState());
    Done(b);
}

// On a plain push button the steps between 1 and 2 are refused in both directions, while 3 and 0
// are accepted from the states tried.
INSTANTIATE_TEST_SUITE_P(
    Rules, SkinButtonState,
    ::testing::Values(StateCase{"Push", {1, 2}, 1},        // normal cannot become pressed
                      StateCase{"Push,Toggle", {1, 2}, 2}, // a toggle takes anything
                      StateCase{"Push", {2, 1}, 2},        // pressed cannot become normal
                      StateCase{"Push,Toggle", {2, 1}, 1}, StateCase{"Push", {1, 3}, 3},
                      StateCase{"Push", {2, 3}, 3}, StateCase{"Push", {1, 0}, 0}));

TEST_F(SkinButton, MoveXAndMoveYKeepTheOtherCoordinate) {
    CSkinButton b;
    HWND h = Make(b, "Push");
    auto pos = [&] {
        RECT r{};
        GetWindowRect(h, &r);
        // Turns screen coordinates into the parent's; the RECT is passed as its two corner points.
        MapWindowPoints(nullptr, parent_, reinterpret_cast<POINT*>(&r), 2);
        return std::vector<LONG>{r.left, r.top, r.right - r.left, r.bottom - r.top};
    };
    EXPECT_EQ((std::vector<LONG>{30, 40, kW, kH}), pos());
    b.MoveX(55);
    EXPECT_EQ((std::vector<LONG>{55, 40, kW, kH}), pos());
    b.MoveY(7);
    EXPECT_EQ((std::vector<LONG>{55, 7, kW, kH}), pos());
    b.Move(1, 2);
    EXPECT_EQ((std::vector<LONG>{1, 2, kW, kH}), pos());
    Done(b);
}

TEST_F(SkinButton, CreateFailsWhileItsClassIsStillRegisteredAndWorksAfterCleanup) {
    CSkinButton b;
    HWND h = Make(b, "Push");
    DestroyWindow(h);
    // Destroying the window leaves its class registered, which blocks a second creation until
    // Cleanup has run.
    EXPECT_EQ(nullptr, b.CreateUnique(Instance(), parent_, 77));
    b.Cleanup();
    EXPECT_NE(nullptr, b.CreateUnique(Instance(), parent_, 77));
    Done(b);
}

} // namespace
