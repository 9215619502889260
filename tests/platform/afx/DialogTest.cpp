// CDialog's life: DoModal from a template of the resources, its result, the
// owner disabled meanwhile, one virtual DestroyWindow at the end, controls
// subclassed once by DDX_Control, temporary objects freed at idle, and
// exceptions of handlers traced without ending the dialog.
#include <stdexcept>

#include "AfxFixture.h"

namespace {

using namespace afxtest;
using qvlt::user::DialogTemplate;

constexpr int kLifeDialog = 1100;
// No template is registered under this id, so DoModal has to fail before any window exists.
constexpr int kMissingDialog = 1199;
constexpr int kEnd = 100, kThrow = 101, kPlain = 102;

// The initializer is run for its side effect: it registers the template once, before the tests
// start. RegisterDialog returns nothing, so the lambda's true only gives the constant a value.
const bool g_registered = [] {
    // Created hidden: the modal loop shows it once it is idle.
    DialogTemplate t(WS_POPUP | WS_CAPTION, 0, 0, 160, 80, u"Life", u"MS Shell Dlg", 8);
    t.Add(u"BUTTON", kEnd, u"End", WS_TABSTOP, 5, 5, 40, 14)
        .Add(u"BUTTON", kThrow, u"Throw", WS_TABSTOP, 50, 5, 40, 14)
        .Add(u"STATIC", kPlain, u"plain", SS_LEFT, 5, 30, 60, 10);
    RegisterDialog(kLifeDialog, t);
    return true;
}();

class CCountingButton : public CButton {
protected:
    // The entry is logged before the base class handles the press. The base handling leads to the
    // click notification, so "button:LBUTTONDOWN" stands ahead of "dialog:End" in the log. It
    // appears only if the window is really subclassed to this class.
    afx_msg void OnLButtonDown(UINT nFlags, CPoint point) {
        Log().push_back("button:LBUTTONDOWN");
        CButton::OnLButtonDown(nFlags, point);
    }
    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CCountingButton, CButton)
ON_WM_LBUTTONDOWN()
END_MESSAGE_MAP()

class CLifeDlg : public CDialog {
public:
    CLifeDlg(UINT id, CWnd* pParent) : CDialog(id, pParent) {}
    int m_nDestroyCalls = 0;
    int m_nExchanges = 0;
    // OnEnd passes this to EndDialog. It differs from IDOK and IDCANCEL, so a result of 7 can only
    // come from that handler.
    int m_nEndWith = 7;
    CCountingButton m_end;

    // Counts the calls that arrive through the virtual function. Tests expect 1 after a completed
    // modal run and 0 when the window was never created.
    BOOL DestroyWindow() override {
        ++m_nDestroyCalls;
        return CDialog::DestroyWindow();
    }

protected:
    // Runs for both directions of UpdateData, so DDX_Control meets an already subclassed m_end on
    // every exchange after the first and has to leave it alone.
    void DoDataExchange(CDataExchange* pDX) override {
        ++m_nExchanges;
        DDX_Control(pDX, kEnd, m_end);
    }
    BOOL OnInitDialog() override {
        // The base class does the first exchange, which attaches m_end. With the two calls below,
        // m_nExchanges is 3 by the time "init" is logged.
        CDialog::OnInitDialog();
        UpdateData(FALSE); // a second exchange must leave the subclassing as it is
        UpdateData(TRUE);
        Log().push_back("init");
        return TRUE;
    }
    afx_msg void OnEnd() {
        Log().push_back("dialog:End");
        EndDialog(m_nEndWith);
    }
    afx_msg void OnThrow() { throw std::runtime_error("handler failed on purpose"); }
    // While the flag is set, the exception leaves before CDialog::OnPaint, so this handler does
    // nothing to validate the window. m_nPaints counts only these failing paints.
    afx_msg void OnPaint() {
        if (m_bThrowOnPaint) {
            ++m_nPaints;
            throw std::runtime_error("paint failed on purpose");
        }
        CDialog::OnPaint();
    }

public:
    bool m_bThrowOnPaint = false;
    int m_nPaints = 0;

protected:
    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CLifeDlg, CDialog)
ON_BN_CLICKED(kEnd, &CLifeDlg::OnEnd)
ON_BN_CLICKED(kThrow, &CLifeDlg::OnThrow)
ON_WM_PAINT()
END_MESSAGE_MAP()

using Dialogs = AfxTest;

TEST_F(Dialogs, DoModalReturnsTheEndDialogValueAndDestroysThroughTheVirtualOnce) {
    CLifeDlg dlg(kLifeDialog, &ownerWnd_);
    HWND hwnd = nullptr;
    bool ownerEnabledInside = true, visibleInside = false;
    // DoModal blocks until the dialog ends, so whatever must be seen while it is open is recorded
    // in locals by this step and checked afterwards. The handle is saved too, because m_hWnd is
    // null once the dialog is gone.
    Script({[&] {
        hwnd = dlg.m_hWnd;
        ownerEnabledInside = ::IsWindowEnabled(owner_);
        visibleInside = ::IsWindowVisible(hwnd);
        hl::Click(dlg.m_end, 4, 4);
    }});
    EXPECT_EQ(7, dlg.DoModal());
    EXPECT_FALSE(ownerEnabledInside);
    EXPECT_TRUE(visibleInside);
    EXPECT_TRUE(::IsWindowEnabled(owner_));
    EXPECT_EQ(1, dlg.m_nDestroyCalls);
    EXPECT_FALSE(::IsWindow(hwnd));
    EXPECT_EQ(nullptr, dlg.m_hWnd);
    EXPECT_EQ(nullptr, dlg.m_end.m_hWnd);
    EXPECT_EQ(nullptr, CWnd::FromHandlePermanent(hwnd));
    ExpectLog({"init", "button:LBUTTONDOWN", "dialog:End"});
}

TEST_F(Dialogs, DoModalGivesMinusOneForATemplateNoResourceHoldsAndLeavesTheOwnerAsItWas) {
    CLifeDlg dlg(kMissingDialog, &ownerWnd_);
    EXPECT_EQ(-1, dlg.DoModal());
    EXPECT_EQ(0, dlg.m_nDestroyCalls);
    // A failed creation never reaches OnInitDialog, so there is no exchange, no "init" entry and
    // nothing to destroy.
    EXPECT_EQ(0, dlg.m_nExchanges);
    EXPECT_TRUE(::IsWindowEnabled(owner_));
    ExpectLog({});
}

TEST_F(Dialogs, EscapeIsTheCancelCommandAndEndsWithIdCancel) {
    // The template has no cancel button and the dialog no handler for one, so the result must come
    // from the default cancel handling and not from m_nEndWith. This run also covers a dialog
    // without a parent.
    CLifeDlg dlg(kLifeDialog, nullptr);
    Script({[] { hl::PressKey(VK_ESCAPE); }});
    EXPECT_EQ(IDCANCEL, dlg.DoModal());
    EXPECT_EQ(1, dlg.m_nDestroyCalls);
}

TEST_F(Dialogs, DdxControlSubclassesTheControlOnceHoweverOftenDataIsExchanged) {
    CLifeDlg dlg(kLifeDialog, &ownerWnd_);
    HWND control = nullptr;
    Script({[&] {
        control = ::GetDlgItem(dlg, kEnd);
        EXPECT_EQ(control, dlg.m_end.m_hWnd);
        EXPECT_EQ(&dlg.m_end, CWnd::FromHandlePermanent(control));
        dlg.UpdateData(FALSE);
        hl::Click(control, 4, 4);
    }});
    EXPECT_EQ(7, dlg.DoModal());
    // One exchange comes from CDialog::OnInitDialog, two from the override and one from the step
    // above: 1 + 2 + 1 = 4. The single button entry in the log shows that the press still passes
    // through the handler once.
    EXPECT_EQ(4, dlg.m_nExchanges);
    ExpectLog({"init", "button:LBUTTONDOWN", "dialog:End"});
}

TEST_F(Dialogs, TemporaryObjectsOfUnknownHandlesLiveUntilTheLoopIsIdle) {
    CLifeDlg dlg(kLifeDialog, &ownerWnd_);
    int countBefore = -1, countAfter = -1;
    Script({[&] {
                HWND plain = ::GetDlgItem(dlg, kPlain);
                // The static control was never attached to an object, so FromHandle makes a
                // temporary one. A second lookup must return the same pointer, while the permanent
                // map stays without an entry for it.
                CWnd* temp = CWnd::FromHandle(plain);
                ASSERT_NE(nullptr, temp);
                EXPECT_EQ(temp, CWnd::FromHandle(plain));
                EXPECT_EQ(plain, temp->m_hWnd);
                EXPECT_EQ(nullptr, CWnd::FromHandlePermanent(plain));
                // A handle with a permanent object gives that object itself, not a temporary.
                EXPECT_EQ(&dlg, CWnd::FromHandle(dlg.m_hWnd));
                EXPECT_EQ(kPlain, temp->GetDlgCtrlID());
                countBefore = CWnd::GetTempObjectCount();
                // A message to handle, so the loop gets to its next idle turn.
                ::PostMessageW(dlg, WM_NULL, 0, 0);
            },
            [&] {
                // The idle turn between the two steps frees the temporaries, so the pointer of the
                // first step is dead here and only the count may be read.
                countAfter = CWnd::GetTempObjectCount();
                dlg.EndDialog(1);
            }});
    EXPECT_EQ(1, dlg.DoModal());
    EXPECT_GE(countBefore, 1);
    EXPECT_EQ(0, countAfter);
}

TEST_F(Dialogs, AStaleHandleHasNoObject) {
    HWND h = CreateWindowExW(0, u"STATIC", u"", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr,
                             nullptr);
    ::DestroyWindow(h);
    EXPECT_EQ(nullptr, CWnd::FromHandle(h));
    EXPECT_EQ(nullptr, CWnd::FromHandle(nullptr));
}

TEST_F(Dialogs, AnExceptionLeavingAHandlerIsTracedAndTheDialogCarriesOn) {
    CLifeDlg dlg(kLifeDialog, &ownerWnd_);
    dlg.m_nEndWith = 9;
    // Each step runs in its own idle turn, so reaching the next one already shows that the loop
    // survived the exception before it.
    Script({[&] { hl::Click(::GetDlgItem(dlg, kThrow), 4, 4); },
            [&] {
                dlg.m_bThrowOnPaint = true;
                // Invalidate only marks the window; the paint message is dispatched later by the
                // loop. The flag therefore stays set until the next step clears it.
                dlg.Invalidate();
            },
            [&] {
                dlg.m_bThrowOnPaint = false;
                hl::Click(dlg.m_end, 4, 4);
            }});
    // Capturing has to surround the whole modal run, since the traces are written while DoModal
    // dispatches messages.
    testing::internal::CaptureStderr();
    INT_PTR result = dlg.DoModal();
    std::string traced = testing::internal::GetCapturedStderr();
    EXPECT_EQ(9, result);
    EXPECT_NE(std::string::npos, traced.find("handler failed on purpose")) << traced;
    EXPECT_NE(std::string::npos, traced.find("0x0111")) << traced; // WM_COMMAND
    // A paint that fails is not asked for again at once.
    EXPECT_EQ(1, dlg.m_nPaints);
    EXPECT_NE(std::string::npos, traced.find("paint failed on purpose")) << traced;
}

} // namespace
