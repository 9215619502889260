// Placement beyond SetWindowPos itself: maximising to the work area,
// minimising, deferred positions (the last one for a window wins), the
// desktop's rectangles and the child under a point.
#include <gtest/gtest.h>
#include <vector>
#include <windows.h>

#include "backend/headless.h"

namespace {

HINSTANCE Self() {
    return reinterpret_cast<HINSTANCE>(0x7714);
}

// Fixture with a known geometry: an 800 x 600 screen whose bottom 40 rows lie outside the work
// area, and a popup at {10, 20, 210, 120}. The popup has no WS_VISIBLE, so each test starts with
// it hidden.
class Placement : public testing::Test {
protected:
    void SetUp() override {
        // Read before SetScreenSize replaces the metrics, because TearDown puts these values back.
        screen = {GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
        qvlt::headless::SetScreenSize(800, 600);
        qvlt::headless::SetWorkArea({0, 0, 800, 560});
        top = CreateWindowExW(0, u"STATIC", u"", WS_POPUP, 10, 20, 200, 100, nullptr, nullptr,
                              Self(), nullptr);
        ASSERT_NE(nullptr, top);
    }
    void TearDown() override {
        DestroyWindow(top);
        qvlt::headless::SetScreenSize(screen.cx, screen.cy);
        // The work area goes back to the whole screen, not to a remembered rectangle.
        qvlt::headless::SetWorkArea({0, 0, screen.cx, screen.cy});
        qvlt::headless::PumpUntilIdle();
    }
    RECT WindowRect(HWND h) {
        RECT r{};
        GetWindowRect(h, &r);
        return r;
    }
    HWND top = nullptr;
    SIZE screen{};
};

bool Same(RECT a, RECT b) {
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

TEST_F(Placement, MaximisingFillsTheWorkAreaAndMinimisingMarksTheStyle) {
    // An origin away from 0, 0 shows that the left and top of the work area count too, not just
    // its size.
    qvlt::headless::SetWorkArea({20, 30, 800, 560});
    // ShowWindow returns whether the window was visible before, not whether the call worked.
    EXPECT_FALSE(ShowWindow(top, SW_SHOWMAXIMIZED)); // it was hidden
    EXPECT_TRUE(IsWindowVisible(top));
    EXPECT_TRUE(Same({20, 30, 800, 560}, WindowRect(top)));
    EXPECT_NE(0, GetWindowLongW(top, GWL_STYLE) & WS_MAXIMIZE);
    ShowWindow(top, SW_MINIMIZE);
    EXPECT_NE(0, GetWindowLongW(top, GWL_STYLE) & WS_MINIMIZE);
}

TEST_F(Placement, DeferredPositionsApplyTogetherWithTheLastOneForAWindow) {
    HWND other = CreateWindowExW(0, u"STATIC", u"", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr,
                                 Self(), nullptr);
    HDWP dwp = BeginDeferWindowPos(2);
    ASSERT_NE(nullptr, dwp);
    // The handle is taken from each call's result, since DeferWindowPos may return a different one
    // than it was given.
    dwp = DeferWindowPos(dwp, top, nullptr, 1, 2, 30, 40, SWP_NOZORDER);
    dwp = DeferWindowPos(dwp, other, nullptr, 5, 6, 50, 60, SWP_NOZORDER);
    dwp = DeferWindowPos(dwp, top, nullptr, 7, 8, 70, 80, SWP_NOZORDER);
    ASSERT_NE(nullptr, dwp);
    // Nothing moves before the end.
    EXPECT_TRUE(Same({10, 20, 210, 120}, WindowRect(top)));
    // The null result is not stored in dwp: the refused window leaves the batch usable, and the
    // next line still ends it with the three earlier entries.
    EXPECT_EQ(nullptr, DeferWindowPos(dwp, reinterpret_cast<HWND>(0x5555), nullptr, 0, 0, 0, 0, 0));
    ASSERT_TRUE(EndDeferWindowPos(dwp));
    EXPECT_TRUE(Same({7, 8, 77, 88}, WindowRect(top)));
    EXPECT_TRUE(Same({5, 6, 55, 66}, WindowRect(other)));
    EXPECT_FALSE(EndDeferWindowPos(dwp)); // ended once
    EXPECT_EQ(nullptr, DeferWindowPos(dwp, top, nullptr, 0, 0, 0, 0, 0));
    // Cleared first, so the error code checked below can only come from the negative count.
    SetLastError(0);
    EXPECT_EQ(nullptr, BeginDeferWindowPos(-1));
    EXPECT_EQ(DWORD(ERROR_INVALID_PARAMETER), GetLastError());
    DestroyWindow(other);
}

TEST_F(Placement, TheDesktopCoversTheScreenAndAPointFindsTheChildUnderIt) {
    RECT r{};
    ASSERT_TRUE(GetWindowRect(GetDesktopWindow(), &r));
    EXPECT_TRUE(Same({0, 0, 800, 600}, r));
    ASSERT_TRUE(GetClientRect(GetDesktopWindow(), &r));
    EXPECT_TRUE(Same({0, 0, 800, 600}, r));
    EXPECT_FALSE(GetWindowRect(top, nullptr));
    EXPECT_FALSE(GetClientRect(reinterpret_cast<HWND>(0x5555), &r));

    // The child covers x 50 to 89 and y 30 to 49 of the parent's client area. Right and bottom
    // edges are exclusive, so 89, 49 still hits it while 90, 35 falls through to the parent.
    HWND child = CreateWindowExW(0, u"STATIC", u"", WS_CHILD | WS_VISIBLE, 50, 30, 40, 20, top,
                                 nullptr, Self(), nullptr);
    struct Case {
        POINT pt;
        HWND expected;
    } const cases[] = {
        {{55, 35}, child}, {{89, 49}, child},    {{90, 35}, top},
        {{10, 10}, top},   {{200, 10}, nullptr}, // outside the parent's client area
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.expected, ChildWindowFromPoint(top, c.pt)) << c.pt.x << ", " << c.pt.y;
    EXPECT_EQ(nullptr, ChildWindowFromPoint(reinterpret_cast<HWND>(0x5555), {0, 0}));
}

TEST_F(Placement, FullScreenMetricsFollowTheWorkArea) {
    EXPECT_EQ(800, GetSystemMetrics(SM_CXSCREEN));
    EXPECT_EQ(600, GetSystemMetrics(SM_CYSCREEN));
    EXPECT_EQ(800, GetSystemMetrics(SM_CXFULLSCREEN));
    EXPECT_EQ(560 - GetSystemMetrics(SM_CYCAPTION), GetSystemMetrics(SM_CYFULLSCREEN));
    // The top edge counts as well: 600 - 30 leaves 570 rows, less the caption.
    qvlt::headless::SetWorkArea({0, 30, 700, 600});
    EXPECT_EQ(700, GetSystemMetrics(SM_CXFULLSCREEN));
    EXPECT_EQ(570 - GetSystemMetrics(SM_CYCAPTION), GetSystemMetrics(SM_CYFULLSCREEN));
}

} // namespace
