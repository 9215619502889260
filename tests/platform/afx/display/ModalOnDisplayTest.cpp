// Modal dialogs of the MFC layer in real windows on a virtual X server, driven
// by real X input from a second thread while the dialog's own modal loop
// runs: a key the dialog consumes in PreTranslateMessage types nothing, and
// the real pointer moving over a button and away is one enter and one leave.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>

#include <resscript.h>

#include "afx/afxwin.h"
#include "tests/support/display/VirtualDisplay.h"
#include "user/Backend.h"

namespace {

using namespace qvlt::test;
using qvlt::user::DialogTemplate;

constexpr int kDialog = 7300, kEdit = 10, kButton = 11;
const char* const kTitle = "Modal check";

const bool g_registered = [] {
    DialogTemplate t(WS_POPUP | WS_CAPTION | WS_VISIBLE, 0, 0, 200, 100, u"Modal check",
                     u"MS Shell Dlg", 9);
    t.Add(u"EDIT", kEdit, u"", WS_TABSTOP | WS_BORDER | ES_AUTOHSCROLL, 10, 10, 120, 14)
        .Add(u"BUTTON", kButton, u"Hover", WS_TABSTOP, 10, 40, 60, 20);
    static DialogTemplate* kept = new DialogTemplate(t); // resources are not copied
    QvltRegisterResource(AfxGetResourceHandle(), RT_DIALOG, MAKEINTRESOURCE(kDialog), kept->Get(),
                         DWORD(kept->Size()));
    return true;
}();

class CHoverButton : public CButton {
public:
    std::atomic<int> m_nEnters{0}, m_nLeaves{0};

protected:
    bool m_bInside = false;
    afx_msg void OnMouseMove(UINT nFlags, CPoint point) {
        if (!m_bInside) {
            m_bInside = true;
            ++m_nEnters;
            TRACKMOUSEEVENT t{sizeof t, TME_LEAVE, m_hWnd, HOVER_DEFAULT};
            TrackMouseEvent(&t);
        }
        CButton::OnMouseMove(nFlags, point);
    }
    afx_msg void OnMouseLeave() {
        m_bInside = false;
        ++m_nLeaves;
        CButton::OnMouseLeave();
    }
    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CHoverButton, CButton)
ON_WM_MOUSEMOVE()
ON_WM_MOUSELEAVE()
END_MESSAGE_MAP()

// Space in the edit becomes one typed space and is consumed, as the large
// view's comment box does it.
class CCheckDlg : public CDialog {
public:
    CCheckDlg() : CDialog(kDialog) {}
    CEdit m_edit;
    CHoverButton m_button;
    CString m_strTyped;

    BOOL PreTranslateMessage(MSG* pMsg) override {
        if (pMsg->message == WM_KEYDOWN && pMsg->wParam == VK_SPACE &&
            ::GetFocus() == m_edit.m_hWnd) {
            m_edit.ReplaceSel(" ", TRUE);
            return TRUE;
        }
        return CDialog::PreTranslateMessage(pMsg);
    }

protected:
    void DoDataExchange(CDataExchange* pDX) override {
        DDX_Control(pDX, kEdit, m_edit);
        DDX_Control(pDX, kButton, m_button);
    }
    BOOL OnInitDialog() override {
        CDialog::OnInitDialog();
        MoveWindow(100, 100, 320, 200);
        return TRUE;
    }
    void OnOK() override {
        m_edit.GetWindowText(m_strTyped);
        CDialog::OnOK();
    }
};

// Runs the X side of a check on its own thread while the dialog's modal loop
// runs, then ends the dialog whatever happened.
class XDriver {
public:
    template <class Steps> XDriver(CCheckDlg& dlg, Steps steps) {
        m_thread = std::thread([&dlg, steps] {
            if (PumpUntil([] { return !VisibleXWindow(kTitle).empty(); }, 15000)) steps();
            PumpUntil([&] { return dlg.m_hWnd != nullptr; }, 5000);
            ::PostMessageW(dlg.m_hWnd, WM_COMMAND, IDOK, 0);
        });
    }
    ~XDriver() { m_thread.join(); }

private:
    std::thread m_thread;
};

bool MovePointer(int x, int y) {
    return Execute({"xdotool", "mousemove", std::to_string(x), std::to_string(y)}, 10000).status ==
           0;
}

class ModalOnDisplay : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(UseSharedDisplay().empty()) << "Xvfb did not start";
        ASSERT_STREQ("sdl", qvlt::backend::Current().Name());
    }
};

TEST_F(ModalOnDisplay, ASpaceTheDialogConsumesTypesExactlyOneSpaceInTheEdit) {
    CCheckDlg dlg;
    INT_PTR result = 0;
    {
        XDriver driver(dlg, [&dlg] {
            EXPECT_TRUE(ClickOn(dlg.m_edit.m_hWnd));
            // The click has focused the edit before the keys come.
            PumpUntil([&] { return ::GetFocus() == dlg.m_edit.m_hWnd; }, 5000);
            EXPECT_TRUE(TypeText("a b c"));
            PumpUntil([&] { return ::GetWindowTextLengthW(dlg.m_edit.m_hWnd) >= 5; }, 5000);
            // A second space would come after the consumed key: give it time.
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
        });
        result = dlg.DoModal();
    }
    EXPECT_EQ(IDOK, result);
    EXPECT_EQ(CString("a b c"), dlg.m_strTyped);
}

TEST_F(ModalOnDisplay, TheRealPointerOverAButtonAndAwayIsOneEnterAndOneLeave) {
    CCheckDlg dlg;
    int enters = -1, leaves = -1, entersBeforeLeaving = -1;
    {
        XDriver driver(dlg, [&] {
            RECT r{};
            ::GetWindowRect(dlg.m_button.m_hWnd, &r);
            EXPECT_TRUE(MovePointer(r.left + 5, r.top + 5));
            EXPECT_TRUE(MovePointer(r.left + 9, r.top + 8));
            PumpUntil([&] { return dlg.m_button.m_nEnters > 0; }, 5000);
            entersBeforeLeaving = dlg.m_button.m_nEnters;
            EXPECT_EQ(0, dlg.m_button.m_nLeaves);
            EXPECT_TRUE(MovePointer(r.right + 40, r.bottom + 30));
            PumpUntil([&] { return dlg.m_button.m_nLeaves > 0; }, 5000);
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
            enters = dlg.m_button.m_nEnters;
            leaves = dlg.m_button.m_nLeaves;
        });
        EXPECT_EQ(IDOK, dlg.DoModal());
    }
    EXPECT_EQ(1, entersBeforeLeaving);
    EXPECT_EQ(1, enters);
    EXPECT_EQ(1, leaves);
}

} // namespace
