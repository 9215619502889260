// The adjust window's slider on the headless backend: keys, mouse and what
// the parent is told.
#include <gtest/gtest.h>

#include <vector>

#include "backend/headless.h"
#include "hostapp/QVLTAdjustView/AdjustSlider.h"

namespace {

namespace hl = qvlt::headless;

// One recorded WM_HSCROLL. The defaulted comparison lets whole vectors of notices be compared, so
// order and number are checked along with the values.
struct Notice {
    int action, pos;
    bool operator==(const Notice&) const = default;
};

// gtest finds this through the argument type and prints readable pairs when a comparison fails.
std::ostream& operator<<(std::ostream& os, const Notice& n) {
    return os << "{" << n.action << ", " << n.pos << "}";
}

// A top-level window that records the WM_HSCROLL it gets from its slider.
class CRecordingParent : public CWnd {
public:
    std::vector<Notice> m_notices;
    HWND m_from = nullptr;

protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
        if (message == WM_HSCROLL) {
            // The position travels as 16 bits in the high word. The cast to short brings the sign
            // back: -100 is sent as 65436 and would stay that without it.
            m_notices.push_back({LOWORD(wParam), static_cast<short>(HIWORD(wParam))});
            m_from = reinterpret_cast<HWND>(lParam);
            return 0;
        }
        return CWnd::WindowProc(message, wParam, lParam);
    }
};

constexpr int kWidth = 210; // a track of 200 pixels: one position per pixel

class AdjustSlider : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_parent.CreateEx(0, nullptr, "parent", WS_POPUP | WS_VISIBLE, 0, 0, 300, 100,
                                      nullptr, nullptr));
        ASSERT_TRUE(m_slider.Create(RECT{20, 20, 20 + kWidth, 42}, &m_parent, 77));
        m_slider.SetRange(-100, 100);
        m_slider.SetPageSize(10);
        m_slider.SetPos(0);
        // PressKey names no window, so the slider must hold the focus for the keys to reach it.
        m_slider.SetFocus();
        hl::PumpUntilIdle();
    }
    void TearDown() override {
        // The child goes before its parent, and the queue is drained before the temporary CWnd
        // objects are deleted.
        m_slider.DestroyWindow();
        m_parent.DestroyWindow();
        hl::PumpUntilIdle();
        CWnd::DeleteTempMap();
    }
    void Press(UINT vk) {
        hl::PressKey(vk);
        hl::PumpUntilIdle();
    }
    CRecordingParent m_parent;
    CAdjustSlider m_slider;
};

TEST_F(AdjustSlider, KeysStepPageAndJumpToTheEndsTellingTheParentEachChange) {
    Press(VK_RIGHT);
    Press(VK_NEXT);
    Press(VK_LEFT);
    Press(VK_PRIOR);
    Press(VK_PRIOR);
    Press(VK_END);
    Press(VK_END); // already there: no notice
    Press(VK_HOME);
    // From 0 with a page of 10: +1 gives 1, +10 gives 11, -1 gives 10, two pages back give 0 and
    // -10, then the ends. Eight keys make seven notices.
    const std::vector<Notice> expected = {{SB_LINERIGHT, 1}, {SB_PAGERIGHT, 11}, {SB_LINELEFT, 10},
                                          {SB_PAGELEFT, 0},  {SB_PAGELEFT, -10}, {SB_RIGHT, 100},
                                          {SB_LEFT, -100}};
    EXPECT_EQ(expected, m_parent.m_notices);
    EXPECT_EQ(-100, m_slider.GetPos());
    EXPECT_EQ(m_slider.GetSafeHwnd(), m_parent.m_from);
}

TEST_F(AdjustSlider, StepsStopAtTheRange) {
    // 95 + 10 would be 105 and is held at 100. The Right that follows changes nothing, so it must
    // not add a second notice.
    m_slider.SetPos(95);
    Press(VK_NEXT);
    Press(VK_RIGHT);
    EXPECT_EQ(100, m_slider.GetPos());
    ASSERT_EQ(1u, m_parent.m_notices.size());
    EXPECT_EQ((Notice{SB_PAGERIGHT, 100}), m_parent.m_notices[0]);
}

TEST_F(AdjustSlider, AClickJumpsAndADragFollowsTheMouseUntilRelease) {
    const HWND h = m_slider.GetSafeHwnd();
    hl::MouseMoveTo(h, CAdjustSlider::kThumbHalfWidth + 150, 10); // 150 of 200: +50
    hl::MouseButton(VK_LBUTTON, true);
    hl::PumpUntilIdle();
    EXPECT_EQ(50, m_slider.GetPos());
    hl::MouseMoveTo(h, -40, 10); // beyond the left end while captured
    hl::PumpUntilIdle();
    EXPECT_EQ(-100, m_slider.GetPos());
    // The move and the release are pumped together and must make one notice between them: letting
    // go at an unchanged position reports nothing more.
    hl::MouseMoveTo(h, CAdjustSlider::kThumbHalfWidth + 100, 10);
    hl::MouseButton(VK_LBUTTON, false);
    hl::PumpUntilIdle();
    EXPECT_EQ(0, m_slider.GetPos());
    hl::MouseMoveTo(h, CAdjustSlider::kThumbHalfWidth + 190, 10); // released: no effect
    hl::PumpUntilIdle();
    EXPECT_EQ(0, m_slider.GetPos());
    const std::vector<Notice> expected = {
        {SB_THUMBTRACK, 50}, {SB_THUMBTRACK, -100}, {SB_THUMBTRACK, 0}};
    EXPECT_EQ(expected, m_parent.m_notices);
}

TEST_F(AdjustSlider, SetPosClampsAndTellsNobody) {
    m_slider.SetPos(1000);
    EXPECT_EQ(100, m_slider.GetPos());
    // Narrowing the range pulls the position in with it, here from 100 to 10, and this too stays
    // silent.
    m_slider.SetRange(0, 10);
    EXPECT_EQ(10, m_slider.GetPos());
    EXPECT_TRUE(m_parent.m_notices.empty());
}

} // namespace
