// Message routing of the MFC layer, compared as logs: commands reach the
// dialog's map entries (a derived map overriding its base), colour and
// owner-draw messages are offered to the control's object first, and
// PreTranslateMessage sees keys before the control they are meant for.
#include "AfxFixture.h"

namespace {

using namespace afxtest;
using qvlt::user::DialogTemplate;

constexpr int kRoutingDialog = 1000;
constexpr int kGo = 100, kOther = 101, kEdit = 102, kLabel = 103, kOwnerDraw = 104;
// RGB puts red in the low byte, so this value is 0x7A7A1E, while a captured pixel carries red in
// the high byte and is compared with 0x1E7A7A.
constexpr COLORREF kLabelBack = RGB(0x1E, 0x7A, 0x7A);

// Runs during static initialisation, so the template is registered before a test opens a dialog
// with kRoutingDialog. DDX_Control and GetDlgItem find controls by the ids given here.
const bool g_registered = [] {
    DialogTemplate t(WS_POPUP | WS_CAPTION | WS_VISIBLE, 0, 0, 200, 100, u"Routing",
                     u"MS Shell Dlg", 8);
    t.Add(u"BUTTON", kGo, u"Go", WS_TABSTOP, 5, 5, 40, 14)
        .Add(u"BUTTON", kOther, u"Other", WS_TABSTOP, 50, 5, 40, 14)
        .Add(u"EDIT", kEdit, u"", WS_TABSTOP | WS_BORDER | ES_AUTOHSCROLL, 5, 25, 120, 12)
        .Add(u"STATIC", kLabel, u"label", SS_LEFT, 5, 45, 60, 10)
        .Add(u"BUTTON", kOwnerDraw, u"", BS_OWNERDRAW, 100, 45, 20, 20);
    RegisterDialog(kRoutingDialog, t);
    return true;
}();

std::string Hex(WPARAM v) {
    char buf[16];
    snprintf(buf, sizeof buf, "%02X", unsigned(v));
    return buf;
}

class CSpyStatic : public CStatic {
public:
    BOOL m_bDecline = FALSE;
    CBrush m_brush{kLabelBack};

protected:
    afx_msg HBRUSH CtlColor(CDC* pDC, UINT nCtlColor) {
        Log().push_back("label:CtlColor " + std::to_string(nCtlColor));
        // The log entry comes before this return, so a declining label leaves the same entry as an
        // answering one. A null brush leaves the choice to the parent's default.
        if (m_bDecline) return nullptr;
        pDC->SetBkColor(kLabelBack);
        return m_brush;
    }
    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CSpyStatic, CStatic)
ON_WM_CTLCOLOR_REFLECT()
END_MESSAGE_MAP()

class CSpyButton : public CButton {
public:
    void DrawItem(LPDRAWITEMSTRUCT lpDIS) override {
        Log().push_back("button:DrawItem " + std::to_string(lpDIS->CtlID));
    }
};

class CSpyEdit : public CEdit {
public:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
        if (message == WM_KEYDOWN) Log().push_back("edit:KEYDOWN " + Hex(wParam));
        if (message == WM_CHAR) Log().push_back("edit:CHAR " + Hex(wParam));
        return CEdit::WindowProc(message, wParam, lParam);
    }
};

class CBaseDlg : public CDialog {
public:
    explicit CBaseDlg(CWnd* pParent) : CDialog(kRoutingDialog, pParent) {}
    CSpyStatic m_label;
    CSpyButton m_ownerDraw;
    CSpyEdit m_edit;

protected:
    // Ties each member object to its control's window while the dialog initialises. Until then
    // m_hWnd is null, so the tests use these windows from Script steps, which run with the dialog
    // open.
    void DoDataExchange(CDataExchange* pDX) override {
        DDX_Control(pDX, kLabel, m_label);
        DDX_Control(pDX, kOwnerDraw, m_ownerDraw);
        DDX_Control(pDX, kEdit, m_edit);
    }
    afx_msg void OnGo() { Log().push_back("base:Go"); }
    afx_msg void OnOther() { Log().push_back("base:Other"); }
    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CBaseDlg, CDialog)
ON_BN_CLICKED(kGo, &CBaseDlg::OnGo)
ON_BN_CLICKED(kOther, &CBaseDlg::OnOther)
END_MESSAGE_MAP()

class CDerivedDlg : public CBaseDlg {
public:
    using CBaseDlg::CBaseDlg;
    bool m_bOwnColours = true;

protected:
    afx_msg void OnGoDerived() { Log().push_back("derived:Go"); }
    // Calling the base first puts the label's entry ahead of the dialog's, because the base offers
    // the question to the control and returns its brush. Other controls may ask for colours too,
    // so only the label is logged; comparing pointers works because DDX_Control bound m_label to
    // that window.
    afx_msg HBRUSH OnCtlColor(CDC* pDC, CWnd* pWnd, UINT nCtlColor) {
        HBRUSH brush = CBaseDlg::OnCtlColor(pDC, pWnd, nCtlColor);
        if (pWnd == &m_label) Log().push_back("dialog:OnCtlColor " + std::to_string(nCtlColor));
        return brush;
    }
    afx_msg void OnDrawItem(int nIDCtl, LPDRAWITEMSTRUCT lpDIS) {
        CBaseDlg::OnDrawItem(nIDCtl, lpDIS);
        Log().push_back("dialog:OnDrawItem " + std::to_string(nIDCtl));
    }
    DECLARE_MESSAGE_MAP()
};

// There is no entry for kOther here, so the lookup goes on through the chained CBaseDlg map and
// finds OnOther; for kGo it stops at OnGoDerived.
BEGIN_MESSAGE_MAP(CDerivedDlg, CBaseDlg)
ON_BN_CLICKED(kGo, &CDerivedDlg::OnGoDerived)
ON_WM_CTLCOLOR()
ON_WM_DRAWITEM()
END_MESSAGE_MAP()

class MessageMaps : public AfxTest {
protected:
    // Called before DoModal, which blocks until the last step ends the dialog. The steps hold dlg
    // by reference, so it must live until DoModal returns. Clearing the log first drops what
    // opening the dialog wrote.
    void ClickBoth(CDialog& dlg) {
        Script({[&] {
                    Log().clear();
                    hl::Click(::GetDlgItem(dlg, kGo), 4, 4);
                },
                [&] { hl::Click(::GetDlgItem(dlg, kOther), 4, 4); }, [&] { dlg.EndDialog(IDOK); }});
    }
};

TEST_F(MessageMaps, AClickOnAChildButtonReachesTheEntryOfTheDialogsMap) {
    CBaseDlg dlg(&ownerWnd_);
    ClickBoth(dlg);
    EXPECT_EQ(IDOK, dlg.DoModal());
    ExpectLog({"base:Go", "base:Other"});
}

TEST_F(MessageMaps, ADerivedMapOverridesTheBaseEntryForTheSameControlOnly) {
    CDerivedDlg dlg(&ownerWnd_);
    ClickBoth(dlg);
    EXPECT_EQ(IDOK, dlg.DoModal());
    // CDerivedDlg also logs label colours and owner drawing, which painting can add between the
    // clicks, so only click entries are compared.
    std::vector<std::string> clicks;
    for (const auto& e : Log())
        if (e.find(":Go") != std::string::npos || e.find(":Other") != std::string::npos)
            clicks.push_back(e);
    EXPECT_EQ((std::vector<std::string>{"derived:Go", "base:Other"}), clicks);
}

struct ColourCase {
    const char* name;
    bool derived;       // the dialog has its own OnCtlColor entry (which runs the default first)
    bool childDeclines; // the label's reflected handler returns no brush
    // Entries for one colour request. The test appends them a second time for the paint, so a row
    // with two entries expects four.
    std::vector<std::string> log;
    bool labelColoured;
};

class ColourReflection : public MessageMaps, public ::testing::WithParamInterface<ColourCase> {};

// Asks for the label's colours twice: once by a direct message, whose result can be read, and once
// through a real paint, whose pixel can be read.
TEST_P(ColourReflection, TheControlsObjectAnswersBeforeItsParent) {
    const ColourCase& c = GetParam();
    std::unique_ptr<CBaseDlg> dlg = c.derived ? std::make_unique<CDerivedDlg>(&ownerWnd_)
                                              : std::make_unique<CBaseDlg>(&ownerWnd_);
    dlg->m_label.m_bDecline = c.childDeclines;
    LRESULT answered = 0;
    uint32_t pixel = 0;
    Script({[&] {
        Log().clear();
        HWND label = dlg->m_label.m_hWnd;
        HDC hdc = ::GetDC(label);
        answered = ::SendMessageW(*dlg, WM_CTLCOLORSTATIC, WPARAM(hdc), LPARAM(label));
        ::ReleaseDC(label, hdc);
        // The label paints with what the dialog answers.
        ::InvalidateRect(label, nullptr, TRUE);
        ::UpdateWindow(label);
        // Window rectangles are in screen coordinates and the picture starts at the dialog's
        // corner, hence the subtraction. With the label's right at 190 and the dialog's left at
        // 100, x is 190 - 100 - 2 = 88, near the label's right edge and clear of its left-aligned
        // text.
        RECT r;
        ::GetWindowRect(label, &r);
        RECT d;
        ::GetWindowRect(*dlg, &d);
        hl::Picture p = hl::Capture(*dlg);
        pixel = p.At(r.right - d.left - 2, r.bottom - d.top - 2);
        dlg->EndDialog(IDOK);
    }});
    EXPECT_EQ(IDOK, dlg->DoModal());
    std::vector<std::string> expected = c.log;
    expected.insert(expected.end(), c.log.begin(), c.log.end()); // the paint asks again
    ExpectLog(expected);
    if (c.labelColoured) {
        EXPECT_EQ(reinterpret_cast<LRESULT>(HBRUSH(dlg->m_label.m_brush)), answered);
        EXPECT_EQ(0x1E7A7Au, pixel & 0xFFFFFF);
    } else {
        // The declining row logs the same entries as the row before it; only the answer and the
        // pixel tell them apart.
        EXPECT_NE(reinterpret_cast<LRESULT>(HBRUSH(dlg->m_label.m_brush)), answered);
        EXPECT_NE(0x1E7A7Au, pixel & 0xFFFFFF);
    }
}

INSTANTIATE_TEST_SUITE_P(
    MessageMaps, ColourReflection,
    ::testing::Values(
        ColourCase{"NoParentEntry", false, false, {"label:CtlColor 6"}, true},
        ColourCase{"ParentRunsTheDefaultFirst",
                   true,
                   false,
                   {"label:CtlColor 6", "dialog:OnCtlColor 6"},
                   true},
        ColourCase{
            "ChildDeclines", true, true, {"label:CtlColor 6", "dialog:OnCtlColor 6"}, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(MessageMaps, AnOwnerDrawnButtonDrawsItselfBeforeTheParentsHandlerCarriesOn) {
    // CDerivedDlg is used because CBaseDlg has no entry that would log the parent's turn.
    // UpdateWindow paints at once, so both entries are written before EndDialog closes the dialog.
    CDerivedDlg dlg(&ownerWnd_);
    Script({[&] {
        Log().clear();
        ::InvalidateRect(dlg.m_ownerDraw, nullptr, TRUE);
        ::UpdateWindow(dlg.m_ownerDraw);
        dlg.EndDialog(IDOK);
    }});
    EXPECT_EQ(IDOK, dlg.DoModal());
    ExpectLog({"button:DrawItem 104", "dialog:OnDrawItem 104"});
}

class CKeyDlg : public CBaseDlg {
public:
    using CBaseDlg::CBaseDlg;
    // Returning TRUE stops the key here: it is neither translated nor dispatched, so no WM_CHAR
    // follows and the edit never sees it. That is why ReplaceSel has to insert the space itself.
    // Other messages go on to the base, which handles dialog keys.
    BOOL PreTranslateMessage(MSG* pMsg) override {
        if (pMsg->message == WM_KEYDOWN) Log().push_back("pre:KEYDOWN " + Hex(pMsg->wParam));
        if (pMsg->message == WM_CHAR) Log().push_back("pre:CHAR " + Hex(pMsg->wParam));
        // Space in the edit becomes one typed space, and the key is consumed.
        if (pMsg->message == WM_KEYDOWN && pMsg->wParam == VK_SPACE &&
            ::GetFocus() == m_edit.m_hWnd) {
            m_edit.ReplaceSel(" ", TRUE);
            return TRUE;
        }
        return CBaseDlg::PreTranslateMessage(pMsg);
    }
};

// An unshifted A key is 0x41 as WM_KEYDOWN and 0x61, 'a', as WM_CHAR, and each of the two passes
// the dialog and then the edit: four entries. Space leaves just its pre:KEYDOWN 20, yet the text
// still holds one blank.
TEST_F(MessageMaps, PreTranslateMessageSeesEachKeyBeforeTheEditAndCanConsumeIt) {
    CKeyDlg dlg(&ownerWnd_);
    CString text;
    Script({[&] {
                dlg.m_edit.SetFocus();
                Log().clear();
                hl::PressKey('A');
            },
            [&] { hl::PressKey(VK_SPACE); }, [&] { hl::PressKey('B'); },
            [&] {
                dlg.m_edit.GetWindowText(text);
                dlg.EndDialog(IDOK);
            }});
    EXPECT_EQ(IDOK, dlg.DoModal());
    EXPECT_EQ(CString("a b"), text);
    ExpectLog({"pre:KEYDOWN 41", "edit:KEYDOWN 41", "pre:CHAR 61", "edit:CHAR 61", "pre:KEYDOWN 20",
               "pre:KEYDOWN 42", "edit:KEYDOWN 42", "pre:CHAR 62", "edit:CHAR 62"});
}

class CUserMessageWnd : public CWnd {
protected:
    afx_msg LRESULT OnPing(WPARAM wParam, LPARAM lParam) { return LRESULT(wParam + lParam); }
    afx_msg void OnSize(UINT nType, int cx, int cy) {
        Log().push_back("size " + std::to_string(nType) + " " + std::to_string(cx) + "x" +
                        std::to_string(cy));
    }
    afx_msg void OnLButtonDown(UINT, CPoint point) {
        Log().push_back("down " + std::to_string(point.x) + "," + std::to_string(point.y));
    }
    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CUserMessageWnd, CWnd)
ON_MESSAGE(WM_USER + 140, &CUserMessageWnd::OnPing)
ON_WM_SIZE()
ON_WM_LBUTTONDOWN()
END_MESSAGE_MAP()

TEST_F(MessageMaps, HandlersReceiveTheMessageArgumentsUnpackedAsTheirSignaturesSay) {
    CUserMessageWnd wnd;
    ASSERT_TRUE(
        wnd.CreateEx(0, nullptr, "spy", WS_POPUP | WS_VISIBLE, 10, 10, 100, 80, nullptr, nullptr));
    EXPECT_EQ(7, wnd.SendMessage(WM_USER + 140, 3, 4));
    // Drops size entries logged while the window was being created.
    Log().clear();
    wnd.SendMessage(WM_SIZE, SIZE_MAXIMIZED, MAKELPARAM(120, 90));
    // WORD(-5) is 0xFFFB, which keeps x within its 16 bits; unpacking reads it as a signed 16-bit
    // number and gets -5 back.
    wnd.SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(WORD(-5), 7));
    ExpectLog({"size 2 120x90", "down -5,7"});
    EXPECT_TRUE(wnd.DestroyWindow());
    EXPECT_EQ(nullptr, wnd.m_hWnd);
}

} // namespace

namespace {

// A button that knows when the cursor is over it, as bitmap buttons do.
class CHoverButton : public CButton {
public:
    bool m_bHover = false;

protected:
    // m_bHover makes only the first move of a visit count. TME_LEAVE is a one-time request that
    // ends with the WM_MOUSELEAVE it brings, so it is made again on each entry; without it
    // OnMouseLeave would not be called.
    afx_msg void OnMouseMove(UINT nFlags, CPoint point) {
        if (!m_bHover) {
            m_bHover = true;
            Log().push_back("hover:enter");
            TRACKMOUSEEVENT t{sizeof t, TME_LEAVE, m_hWnd, HOVER_DEFAULT};
            TrackMouseEvent(&t);
        }
        CButton::OnMouseMove(nFlags, point);
    }
    afx_msg void OnMouseLeave() {
        m_bHover = false;
        Log().push_back("hover:leave");
        CButton::OnMouseLeave();
    }
    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CHoverButton, CButton)
ON_WM_MOUSEMOVE()
ON_WM_MOUSELEAVE()
END_MESSAGE_MAP()

class CHoverDlg : public CDialog {
public:
    explicit CHoverDlg(CWnd* pParent) : CDialog(kRoutingDialog, pParent) {}
    CHoverButton m_go;

protected:
    void DoDataExchange(CDataExchange* pDX) override { DDX_Control(pDX, kGo, m_go); }
};

// The second move, to 6,6, finds m_bHover set and logs nothing. The third goes to a point outside
// the button, which brings the leave.
TEST_F(MessageMaps, AButtonTrackingTheMouseHearsOneEnterAndOneLeave) {
    CHoverDlg dlg(&ownerWnd_);
    Script({[&] {
                Log().clear();
                hl::MouseMoveTo(dlg.m_go, 3, 3);
            },
            [&] { hl::MouseMoveTo(dlg.m_go, 6, 6); }, [&] { hl::MouseMoveTo(dlg, 150, 70); },
            [&] { dlg.EndDialog(IDOK); }});
    EXPECT_EQ(IDOK, dlg.DoModal());
    ExpectLog({"hover:enter", "hover:leave"});
}

} // namespace
