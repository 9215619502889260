// Message routing of CWnd: one lookup in the message map (class first, then
// its bases), one switch on the handler's signature. Commands from controls
// and the owner-draw and colour messages are offered to the control's own
// object first (reflection).
#include "afx/afxstate.h"
#include <windowsx.h>

namespace {

// A DC the message lends to a handler: the object never deletes it.
class BorrowedDC : public CDC {
public:
    // Sets the handles without Attach, so the DC never enters the permanent map. The object lives
    // on the stack of the dispatching call, and a handler must not keep the pointer after it
    // returns.
    explicit BorrowedDC(WPARAM wParam) { m_hDC = m_hAttribDC = reinterpret_cast<HDC>(wParam); }
    // ~CDC runs next and would delete any handle still set.
    ~BorrowedDC() override { m_hDC = m_hAttribDC = nullptr; }
};

// The signature code in the entry is the only guide to Fn, so each case must name exactly the type
// its handler was declared with.
template <class Fn> Fn Handler(const AFX_MSGMAP_ENTRY* e) {
    return AfxMsgHandlerAs<Fn>(e->pfn);
}

bool IsCtlColor(UINT message) {
    return message >= WM_CTLCOLORMSGBOX && message <= WM_CTLCOLORSTATIC;
}

} // namespace

// Derived maps are searched first, so these two entries act when a class has no handler of its
// own; they lead to the versions below that offer the message to the control.
BEGIN_MESSAGE_MAP(CWnd, CCmdTarget)
ON_WM_CTLCOLOR()
ON_WM_DRAWITEM()
END_MESSAGE_MAP()

BOOL CWnd::OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult) {
    if (message == WM_COMMAND) {
        // FALSE means that no handler took the command, and pResult is left untouched.
        if (!OnCommand(wParam, lParam)) return FALSE;
        if (pResult) *pResult = 0;
        return TRUE;
    }
    UINT key = message;
    UINT nCtlColor = 0;
    if (IsCtlColor(message)) {
        // The separate colour messages share one map entry. The control kind survives as an
        // offset: WM_CTLCOLORSTATIC minus WM_CTLCOLORMSGBOX is 6, which is CTLCOLOR_STATIC.
        key = WM_CTLCOLOR;
        nCtlColor = message - WM_CTLCOLORMSGBOX;
    }
    const AFX_MSGMAP_ENTRY* e = FindMessageEntry(key, 0, 0);
    if (!e) return FALSE;
    // Handlers without a result leave this at 0.
    LRESULT r = 0;
    switch (e->nSig) {
    case AfxSig_vv:
        (this->*Handler<void (CWnd::*)()>(e))();
        break;
    // The casts to short keep the sign: a low word of 65531 arrives as -5.
    case AfxSig_vwii:
        (this->*Handler<void (CWnd::*)(UINT, int, int)>(e))(UINT(wParam), short(LOWORD(lParam)),
                                                            short(HIWORD(lParam)));
        break;
    case AfxSig_vii:
        (this->*Handler<void (CWnd::*)(int, int)>(e))(short(LOWORD(lParam)), short(HIWORD(lParam)));
        break;
    case AfxSig_vwp:
        (this->*Handler<void (CWnd::*)(UINT, CPoint)>(e))(
            UINT(wParam), CPoint(GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)));
        break;
    case AfxSig_bD: {
        BorrowedDC dc(wParam);
        r = (this->*Handler<BOOL (CWnd::*)(CDC*)>(e))(&dc);
        break;
    }
    case AfxSig_vbNCCS:
        (this->*Handler<void (CWnd::*)(BOOL, NCCALCSIZE_PARAMS*)>(e))(
            BOOL(wParam), reinterpret_cast<NCCALCSIZE_PARAMS*>(lParam));
        break;
    case AfxSig_hDWw: {
        BorrowedDC dc(wParam);
        CWnd* pCtl = FromHandle(reinterpret_cast<HWND>(lParam));
        r = reinterpret_cast<LRESULT>(
            (this->*Handler<HBRUSH (CWnd::*)(CDC*, CWnd*, UINT)>(e))(&dc, pCtl, nCtlColor));
        break;
    }
    case AfxSig_vt:
        (this->*Handler<void (CWnd::*)(UINT_PTR)>(e))(UINT_PTR(wParam));
        break;
    case AfxSig_vOWNER:
        (this->*Handler<void (CWnd::*)(int, LPDRAWITEMSTRUCT)>(e))(
            int(wParam), reinterpret_cast<LPDRAWITEMSTRUCT>(lParam));
        // The handler returns nothing, so the message is reported as processed on its behalf.
        r = TRUE;
        break;
    case AfxSig_lwl:
        r = (this->*Handler<LRESULT (CWnd::*)(WPARAM, LPARAM)>(e))(wParam, lParam);
        break;
    case AfxSig_vW:
        (this->*Handler<void (CWnd::*)(CWnd*)>(e))(FromHandle(reinterpret_cast<HWND>(wParam)));
        break;
    case AfxSig_bWww:
        r = (this->*Handler<BOOL (CWnd::*)(CWnd*, UINT, UINT)>(e))(
            FromHandle(reinterpret_cast<HWND>(wParam)), LOWORD(lParam), HIWORD(lParam));
        break;
    case AfxSig_is:
        r = (this->*Handler<int (CWnd::*)(LPCREATESTRUCTW)>(e))(
            reinterpret_cast<LPCREATESTRUCTW>(lParam));
        break;
    case AfxSig_vbw:
        (this->*Handler<void (CWnd::*)(BOOL, UINT)>(e))(BOOL(wParam), UINT(lParam));
        break;
    case AfxSig_vwwx:
        (this->*Handler<void (CWnd::*)(UINT, UINT, UINT)>(e))(UINT(wParam), LOWORD(lParam),
                                                              HIWORD(lParam));
        break;
    default:
        return FALSE; // a signature that only reflection uses
    }
    if (pResult) *pResult = r;
    return TRUE;
}

BOOL CWnd::OnCommand(WPARAM wParam, LPARAM lParam) {
    UINT nID = LOWORD(wParam);
    UINT nCode = HIWORD(wParam);
    HWND hWndCtrl = reinterpret_cast<HWND>(lParam);
    if (hWndCtrl) {
        // Notifications caused by UpdateData's own changes are not news.
        if (AfxGetThreadState().hLockoutNotifyWindow == m_hWnd) return TRUE;
        // The control's own object comes first; if it handles the notification, the parent's map
        // is not consulted.
        if (ReflectLastMsg(hWndCtrl)) return TRUE;
    } else {
        nCode = CN_COMMAND; // menus (0) and accelerators (1) alike
    }
    const AFX_MSGMAP_ENTRY* e = FindMessageEntry(WM_COMMAND, nCode, nID);
    if (!e) return FALSE;
    (this->*Handler<void (CCmdTarget::*)()>(e))();
    return TRUE;
}

// The hook a control's object is entered through; a class that replaces it decides itself whether
// its map is still searched.
BOOL CWnd::OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult) {
    return ReflectChildNotify(message, wParam, lParam, pResult);
}

// Runs on the control's object with the message its parent received. FALSE hands the message back
// to the parent's own handling.
BOOL CWnd::ReflectChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult) {
    if (message == WM_COMMAND) {
        // The id is passed as 0 because a control's map tells its own notifications apart by code
        // alone.
        const AFX_MSGMAP_ENTRY* e =
            FindMessageEntry(WM_REFLECT_BASE + WM_COMMAND, HIWORD(wParam), 0);
        if (!e) return FALSE;
        (this->*Handler<void (CCmdTarget::*)()>(e))();
        if (pResult) *pResult = 0;
        return TRUE;
    }
    if (message == WM_DRAWITEM) {
        const AFX_MSGMAP_ENTRY* e = FindMessageEntry(WM_REFLECT_BASE + WM_DRAWITEM, 0, 0);
        if (!e) return FALSE;
        (this->*Handler<void (CWnd::*)(LPDRAWITEMSTRUCT)>(e))(
            reinterpret_cast<LPDRAWITEMSTRUCT>(lParam));
        if (pResult) *pResult = TRUE;
        return TRUE;
    }
    if (IsCtlColor(message)) {
        const AFX_MSGMAP_ENTRY* e = FindMessageEntry(WM_REFLECT_BASE + WM_CTLCOLOR, 0, 0);
        if (!e) return FALSE;
        BorrowedDC dc(wParam);
        HBRUSH brush =
            (this->*Handler<HBRUSH (CWnd::*)(CDC*, UINT)>(e))(&dc, message - WM_CTLCOLORMSGBOX);
        if (!brush) return FALSE; // the control leaves it to its parent
        if (pResult) *pResult = reinterpret_cast<LRESULT>(brush);
        return TRUE;
    }
    return FALSE;
}

// Only a control with a permanent object can take part; for any other the result is FALSE and the
// parent carries on.
BOOL CWnd::ReflectLastMsg(HWND hWndChild, LRESULT* pResult) {
    CWnd* pChild = FromHandlePermanent(hWndChild);
    return pChild ? pChild->SendChildNotifyLastMsg(pResult) : FALSE;
}

BOOL CWnd::SendChildNotifyLastMsg(LRESULT* pResult) {
    // The message comes from the thread's record, not from arguments, so this must be called while
    // that message is still the one being handled.
    const MSG& m = AfxGetThreadState().lastSentMsg;
    return OnChildNotify(m.message, m.wParam, m.lParam, pResult);
}

HBRUSH CWnd::OnCtlColor(CDC*, CWnd* pWnd, UINT) {
    LRESULT r = 0;
    // A window can be named in its own colour message, as a dialog is in WM_CTLCOLORDLG; the
    // handle comparison stops it from reflecting to itself.
    if (pWnd && pWnd->m_hWnd != m_hWnd && ReflectLastMsg(pWnd->m_hWnd, &r))
        return reinterpret_cast<HBRUSH>(r);
    return reinterpret_cast<HBRUSH>(Default());
}

void CWnd::OnDrawItem(int, LPDRAWITEMSTRUCT lpDrawItemStruct) {
    // A control that draws itself ends the matter here; otherwise the default handling runs.
    if (lpDrawItemStruct && ReflectLastMsg(lpDrawItemStruct->hwndItem)) return;
    Default();
}

// This and the handlers below ignore their parameters, and Default takes none. An override that
// passes changed arguments to its base version therefore alters nothing.
void CWnd::OnSize(UINT, int, int) {
    Default();
}
void CWnd::OnMove(int, int) {
    Default();
}
void CWnd::OnLButtonDown(UINT, CPoint) {
    Default();
}
void CWnd::OnLButtonUp(UINT, CPoint) {
    Default();
}
void CWnd::OnLButtonDblClk(UINT, CPoint) {
    Default();
}
void CWnd::OnRButtonDown(UINT, CPoint) {
    Default();
}
void CWnd::OnMouseMove(UINT, CPoint) {
    Default();
}
void CWnd::OnMouseLeave() {
    Default();
}
void CWnd::OnPaint() {
    Default();
}
BOOL CWnd::OnEraseBkgnd(CDC*) {
    // The result must be passed on, since it tells Windows whether the background has been erased.
    return BOOL(Default());
}
void CWnd::OnNcCalcSize(BOOL, NCCALCSIZE_PARAMS*) {
    Default();
}
void CWnd::OnTimer(UINT_PTR) {
    Default();
}
void CWnd::OnDestroy() {
    Default();
}
void CWnd::OnClose() {
    Default();
}
void CWnd::OnSetFocus(CWnd*) {
    Default();
}
void CWnd::OnKillFocus(CWnd*) {
    Default();
}
BOOL CWnd::OnSetCursor(CWnd*, UINT, UINT) {
    // TRUE stops further processing of the cursor, so the default answer is kept.
    return BOOL(Default());
}
int CWnd::OnCreate(LPCREATESTRUCTW) {
    // The result matters here: -1 makes the creation of the window fail.
    return int(Default());
}
void CWnd::OnShowWindow(BOOL, UINT) {
    Default();
}
void CWnd::OnKeyDown(UINT, UINT, UINT) {
    Default();
}
void CWnd::OnChar(UINT, UINT, UINT) {
    Default();
}
