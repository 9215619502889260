// The large view in a real window on a virtual X server, driven with real
// pointer input: where it opens, what the screen shows of its footer, a
// button's hover, and Back ending the call.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "module/host/QDRDataManager.h"
#include "module/host/TRVStringService.h"
#include "module/host/TRVTheme.h"
#include "module/largeview/LargeViewModule.h"
#include "module/largeview/TRVImageDlg.h"
#include "module/runtime/TextConvert.h"
#include "tests/hostapp/HostFixtures.h"
#include "tests/support/display/VirtualDisplay.h"
#include "user/Backend.h"

namespace {

using namespace qvlt::test;

// A COLORREF keeps red in its lowest byte, whereas the screen words here keep it in the highest,
// so the AD at the end of one value stands at the front of the other.
constexpr uint32_t kDialogColour = 0xADD6D6; // RGB of the dialog's COLORREF 0xD6D6AD
constexpr uint32_t kFooterPanel = 0x1E7A7A;
constexpr uint32_t kWhite = 0xFFFFFF;

// The steps run once the modal loop is going, from a timer of this thread.
std::function<void()> g_steps;
void CALLBACK RunSteps(HWND, UINT, UINT_PTR id, DWORD) {
    // The timer repeats every 50 ms and the steps pump messages themselves, so it is killed first;
    // otherwise it would fire again in the middle of the steps.
    KillTimer(nullptr, id);
    // Moved into a local so that the callable lives here while it runs, whatever happens to the
    // global meanwhile.
    auto steps = std::move(g_steps);
    if (steps) steps();
}

// A control's screen rectangle.
RECT ScreenRectOf(CWnd& control) {
    RECT r;
    control.GetWindowRect(&r);
    return r;
}

// True if at least one pixel has exactly this colour. The right and bottom edges are excluded, as
// is usual for a RECT.
bool Contains(const Screen& s, RECT r, uint32_t colour) {
    for (int y = r.top; y < r.bottom; ++y)
        for (int x = r.left; x < r.right; ++x)
            if (s.At(POINT{x, y}) == colour) return true;
    return false;
}

// Counts the pixels in the rectangle that differ between the two grabs; each comparison adds 0 or
// 1.
int Differing(const Screen& a, const Screen& b, RECT r) {
    int n = 0;
    for (int y = r.top; y < r.bottom; ++y)
        for (int x = r.left; x < r.right; ++x)
            n += a.At(POINT{x, y}) != b.At(POINT{x, y});
    return n;
}

TEST(LargeViewOnDisplay, OpensAtItsRectangleShowsItsFooterHoversAndBackEndsTheCallWith2) {
    ASSERT_FALSE(UseSharedDisplay().empty()) << "Xvfb did not start";
    // The checks below read real X windows and pixels, so another backend would make them
    // meaningless.
    ASSERT_STREQ("sdl", qvlt::backend::Current().Name());
    CQDRDataManager* manager = CQDRDataManagerFactory::GetDataManager();
    const std::string folder = MakeTempFolder("display");
    std::vector<CDataNode*> leaves;
    // Three media on consecutive days, 1 to 3 March 2005. The middle one is shown, which gives it
    // a neighbour on each side. The test writes no files at these paths.
    for (int i = 0; i < 3; ++i) {
        auto* item = new CQDRDataItem();
        item->SetPathName((folder + "/m" + std::to_string(i) + ".jpg").c_str());
        SYSTEMTIME st{};
        st.wYear = 2005;
        st.wMonth = 3;
        st.wDay = WORD(1 + i);
        item->SetDate(st);
        leaves.push_back(manager->InsertDataItem(item));
    }
    const RECT rc{20, 10, 780, 560};
    const std::string title =
        Utf8ToAnsi(CTRVStringService::GetInstance()->GetTextU("TRV_TitleBar_LargeView"));

    RECT xRect{};
    // These start values all fail the checks at the end, so a return from the steps before the
    // grab is reported there.
    uint32_t footerSeen = 0;
    bool footerPanel = false, dialogColour = false, captionText = false, backBitmap = false;
    int hoverChange = -1;
    bool clicked = false;
    // The steps capture this function's locals by reference. That holds because they run inside
    // the modal call below, before those locals go out of scope.
    g_steps = [&] {
        if (!PumpUntil([&] { return !VisibleXWindow(title).empty(); }, 15000)) return;
        CTRVImageDlg* dlg = g_pCurrentDlg;
        if (!dlg) return;
        xRect = XWindowRect(VisibleXWindow(title));
        // The rectangles are read while the dialog is alive; the click on Back at the end of the
        // steps closes it.
        const RECT next = ScreenRectOf(dlg->m_btnNext);
        const RECT back = ScreenRectOf(dlg->m_btnBack);
        const RECT caption = ScreenRectOf(dlg->m_stCaptionDate);
        RECT client;
        dlg->GetClientRect(&client);
        POINT origin{0, 0};
        dlg->ClientToScreen(&origin);
        const int H = client.bottom;
        // Let the window settle, then read the screen. (400, H - 24) is in
        // the empty name value, over the footer panel.
        PumpUntil([] { return false; }, 300);
        const Screen before = Grab();
        footerSeen = before.At(POINT{origin.x + 400, origin.y + H - 24});
        footerPanel = footerSeen == kFooterPanel;
        dialogColour = before.At(POINT{origin.x + 150, origin.y + H - 10}) == kDialogColour;
        captionText = Contains(before, caption, kWhite);
        // A patch of 20 x 10 pixels inside the button must have no pixel of the dialog's colour,
        // meaning that the drawn bitmap covers the background there.
        backBitmap =
            !Contains(before, RECT{back.left + 20, back.top + 10, back.left + 40, back.top + 20},
                      kDialogColour);
        Pumping({"xdotool", "mousemove", std::to_string((next.left + next.right) / 2),
                 std::to_string((next.top + next.bottom) / 2)},
                10000);
        // The button's hover flag can change before the repaint reaches the screen, hence the
        // further 300 ms before the second grab.
        PumpUntil([&] { return dlg->m_btnNext.IsHovering(); }, 5000);
        PumpUntil([] { return false; }, 300);
        hoverChange = Differing(before, Grab(), next);
        // This comes last because it ends the modal call; the dialog is not touched afterwards.
        clicked = ClickAt((back.left + back.right) / 2, (back.top + back.bottom) / 2);
    };
    // With a null window the id passed in is ignored and a new one is made, which RunSteps
    // receives and kills. The callback needs a message loop to be delivered, and the modal loop of
    // the next call supplies it.
    SetTimer(nullptr, 0, 50, RunSteps);
    const int result = TRVShowLargeImageWindow(leaves[1], CRect(rc));

    // The X window must match the requested rectangle, here 760 x 550 at (20, 10).
    EXPECT_EQ(rc.left, xRect.left);
    EXPECT_EQ(rc.top, xRect.top);
    EXPECT_EQ(rc.right - rc.left, xRect.right - xRect.left);
    EXPECT_EQ(rc.bottom - rc.top, xRect.bottom - xRect.top);
    EXPECT_TRUE(footerPanel) << std::hex << footerSeen;
    EXPECT_TRUE(dialogColour);
    EXPECT_TRUE(captionText);
    EXPECT_TRUE(backBitmap);
    EXPECT_GT(hoverChange, 0);
    EXPECT_TRUE(clicked);
    EXPECT_EQ(2, result);
    // The data manager is shared by the whole process, so the inserted items are taken out again
    // for later tests.
    for (CDataNode* leaf : leaves)
        manager->RemoveDataItem(leaf->GetDataItem());
}

} // namespace
