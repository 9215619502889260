// A themed bitmap button in a real window on a virtual X server: the real
// pointer moving onto it and away changes what the screen shows.
#include <gtest/gtest.h>

#include <string>

#include <resscript.h>

#include "module/host/QVLTCtrl.h"
#include "tests/support/display/VirtualDisplay.h"
#include "user/Backend.h"

namespace {

using namespace qvlt::test;
using qvlt::user::DialogTemplate;

constexpr int kDialog = 7200, kButton = 10;
// Both values are 0xRRGGBB, which is how a 32-bit DIB pixel reads as an integer, so they can be
// written to the bitmap and compared with the screen unchanged.
constexpr uint32_t kNormal = 0xC00000, kHover = 0x00C000;
// Has to equal the title in the template, since the test finds the X window by it.
const char* const kTitle = "Hover check";

const bool g_registered = [] {
    // WS_VISIBLE is needed because the dialog is created modeless and nothing here calls
    // ShowWindow.
    DialogTemplate t(WS_POPUP | WS_CAPTION | WS_VISIBLE, 0, 0, 200, 100, u"Hover check");
    t.Add(u"BUTTON", kButton, u"B", BS_OWNERDRAW, 0, 0, 10, 10);
    static DialogTemplate* kept = new DialogTemplate(t); // resources are not copied
    QvltRegisterResource(AfxGetResourceHandle(), RT_DIALOG, MAKEINTRESOURCE(kDialog), kept->Get(),
                         DWORD(kept->Size()));
    return true;
}();

HBITMAP Solid(uint32_t rgb) {
    BITMAPINFO info{};
    info.bmiHeader = {sizeof(BITMAPINFOHEADER), 60, -30, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
    void* bits = nullptr;
    HBITMAP b = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    // At 32 bits a row needs no padding, so the 60 by 30 pixels can be filled as one run.
    for (int i = 0; i < 60 * 30; ++i)
        static_cast<uint32_t*>(bits)[i] = rgb;
    return b;
}

class CHoverDlg : public CQDRDVDialog {
public:
    // State 1 alone has another colour, so green on the screen can come from the hover bitmap and
    // no other.
    CHoverDlg() : CQDRDVDialog(kDialog) {
        for (int i = 0; i < 4; ++i)
            m_states[i] = Solid(i == 1 ? kHover : kNormal);
    }
    ~CHoverDlg() override {
        for (HBITMAP b : m_states)
            DeleteObject(b);
    }
    HBITMAP m_states[4];
    CBitmapButtonEx m_button;

protected:
    void DoDataExchange(CDataExchange* pDX) override { DDX_Control(pDX, kButton, m_button); }
    void LoadTheme() override { m_button.SetBitmaps(m_states, 4); }
    BOOL OnInitDialog() override {
        CQDRDVDialog::OnInitDialog();
        MoveWindow(100, 100, 300, 200);
        // The size equals that of the bitmaps, which puts the sampled centre well inside the
        // picture.
        m_button.MoveWindow(20, 20, 60, 30);
        return TRUE;
    }
};

bool MovePointer(int x, int y) {
    return Pumping({"xdotool", "mousemove", std::to_string(x), std::to_string(y)}, 10000).status ==
           0;
}

TEST(BitmapButtonOnDisplay, TheRealPointerOnTheButtonShowsTheHoverBitmapAndLeavingRestoresIt) {
    ASSERT_FALSE(UseSharedDisplay().empty()) << "Xvfb did not start";
    ASSERT_STREQ("sdl", qvlt::backend::Current().Name());
    CHoverDlg dlg;
    ASSERT_TRUE(dlg.Create(kDialog));
    ASSERT_TRUE(PumpUntil([] { return !VisibleXWindow(kTitle).empty(); }, 15000));
    RECT r;
    dlg.m_button.GetWindowRect(&r);
    POINT centre{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
    // Polls the screen, because pointer events and painting reach the X server some time after the
    // call that causes them.
    auto shows = [&](uint32_t colour) {
        return PumpUntil([&] { return Grab().At(centre) == colour; }, 10000);
    };
    EXPECT_TRUE(shows(kNormal));
    ASSERT_TRUE(MovePointer(centre.x, centre.y));
    EXPECT_TRUE(shows(kHover));
    EXPECT_TRUE(dlg.m_button.IsHovering());
    // The target is 60 pixels beyond the button's corner but still inside the 300 by 200 dialog,
    // so the pointer leaves the button without leaving the window.
    ASSERT_TRUE(MovePointer(r.right + 60, r.bottom + 60));
    EXPECT_TRUE(shows(kNormal));
    EXPECT_FALSE(dlg.m_button.IsHovering());
    dlg.DestroyWindow();
    // One more round of the pump handles what the destruction left in the queue while dlg still
    // exists.
    PumpUntil([] { return true; }, 0);
}

} // namespace
