// CDialog: creation from a template of the resource chain, the modal loop
// with PreTranslateMessage before the dialog keys, and the data exchange.
#include "afx/afxdlg.h"

#include <string>

#include "afx/afxdllx.h"
#include "afx/afxstate.h"

namespace {

std::u16string WideName(LPCSTR name) {
    std::u16string wide;
    // An integer resource ID is a number stored in the pointer, not an address, so it must not be
    // read as a string.
    if (IS_INTRESOURCE(name)) return wide;
    for (const char* p = name; *p; ++p)
        wide += char16_t(static_cast<unsigned char>(*p)); // resource names are ASCII
    return wide;
}

// The top-level window a modal dialog of `parent` belongs to, as Windows
// picks the owner: a popup cannot be owned by a child window.
HWND TopLevelOwner(CWnd* parent) {
    HWND h = parent ? parent->m_hWnd : nullptr;
    // A parent object without a window counts as no parent, and the main window takes its place.
    // The result is null when that has no window either.
    if (!h) {
        CWnd* main = AfxGetMainWnd();
        h = main ? main->m_hWnd : nullptr;
    }
    while (h && (::GetWindowLongW(h, GWL_STYLE) & WS_CHILD))
        h = ::GetParent(h);
    return h;
}

// Keyboard and client-area mouse messages. CDialog::PreTranslateMessage lets everything else, such
// as paint and timer messages, go on to normal dispatch.
bool IsInputMessage(UINT message) {
    return (message >= WM_KEYFIRST && message <= WM_KEYLAST) ||
           (message >= WM_MOUSEFIRST && message <= WM_MOUSELAST) || message == WM_MOUSELEAVE;
}

} // namespace

HWND CDataExchange::PrepareCtrl(int nIDC) {
    HWND h = m_pDlgWnd ? ::GetDlgItem(m_pDlgWnd->m_hWnd, nIDC) : nullptr;
    if (!h) AfxTrace("afx: DDX: control %d not found\n", nIDC);
    return h;
}

void DDX_Control(CDataExchange* pDX, int nIDC, CWnd& rControl) {
    // The direction of the exchange is not looked at: the first exchange attaches the control, and
    // OnInitDialog brings one about through UpdateData(FALSE).
    if (!pDX || rControl.m_hWnd) return;
    HWND h = pDX->PrepareCtrl(nIDC);
    if (h && !rControl.SubclassWindow(h))
        AfxTrace("afx: DDX: control %d already has an object\n", nIDC);
}

void DDX_Text(CDataExchange* pDX, int nIDC, CString& value) {
    if (!pDX) return;
    HWND h = pDX->PrepareCtrl(nIDC);
    if (!h) return;
    CWnd* pCtl = CWnd::FromHandle(h);
    if (pDX->m_bSaveAndValidate)
        pCtl->GetWindowText(value);
    else
        pCtl->SetWindowText(value);
}

IMPLEMENT_DYNAMIC(CDialog, CWnd)

BEGIN_MESSAGE_MAP(CDialog, CWnd)
ON_COMMAND(IDOK, &CDialog::OnOK)
ON_COMMAND(IDCANCEL, &CDialog::OnCancel)
END_MESSAGE_MAP()

CDialog::CDialog() = default;

CDialog::CDialog(UINT nIDTemplate, CWnd* pParentWnd)
    : m_lpszTemplateName(MAKEINTRESOURCEA(nIDTemplate)), m_nIDHelp(nIDTemplate),
      m_pParentWnd(pParentWnd) {}

CDialog::CDialog(LPCSTR lpszTemplateName, CWnd* pParentWnd)
    : m_lpszTemplateName(lpszTemplateName), m_pParentWnd(pParentWnd) {}

CDialog::~CDialog() {
    if (m_hWnd && ::IsWindow(m_hWnd)) {
        AfxTrace("afx: dialog %p destroyed by its object's destructor\n",
                 static_cast<void*>(m_hWnd));
        // In a destructor the derived parts are already gone, so an override of DestroyWindow
        // cannot run; the qualified name makes that plain.
        CDialog::DestroyWindow();
    }
}

HWND CDialog::CreateFromTemplate(HWND hWndOwner) {
    if (!m_lpszTemplateName) return nullptr;
    HINSTANCE hInst = AfxFindResourceHandle(m_lpszTemplateName, RT_DIALOG);
    // AfxFindResourceHandle returns the application's handle even when no module has the template,
    // so only this second lookup tells whether it exists.
    if (!::FindResourceA(hInst, m_lpszTemplateName, RT_DIALOG)) return nullptr;
    std::u16string wide = WideName(m_lpszTemplateName);
    // For a named template this points into wide, which must therefore stay alive until the dialog
    // has been created.
    LPCWSTR name = IS_INTRESOURCE(m_lpszTemplateName)
                       ? MAKEINTRESOURCEW(LOWORD(reinterpret_cast<ULONG_PTR>(m_lpszTemplateName)))
                       : wide.c_str();
    AfxThreadState& state = AfxGetThreadState();
    // AfxDlgProc takes the object from pWndInit at the first message. The previous value is put
    // back afterwards, which also clears this object if no message ever reached the procedure.
    CWnd* previous = state.pWndInit;
    state.pWndInit = this;
    HWND h =
        ::CreateDialogParamW(hInst, name, hWndOwner, AfxDlgProc, reinterpret_cast<LPARAM>(this));
    state.pWndInit = previous;
    // Creation failed after AfxDlgProc had attached the object. The handle is let go, because
    // Create and DoModal refuse an object that still has one.
    if (!h && m_hWnd) Detach();
    return h;
}

BOOL CDialog::Create(UINT nIDTemplate, CWnd* pParentWnd) {
    if (m_hWnd) return FALSE;
    m_lpszTemplateName = MAKEINTRESOURCEA(nIDTemplate);
    m_pParentWnd = pParentWnd;
    // The parent is passed as it is, without the climb to a top-level window that DoModal makes,
    // so a child-style template can sit inside it.
    return CreateFromTemplate(pParentWnd ? pParentWnd->m_hWnd : nullptr) != nullptr;
}

INT_PTR CDialog::DoModal() {
    if (m_hWnd || !m_lpszTemplateName) return -1;
    HINSTANCE hInst = AfxFindResourceHandle(m_lpszTemplateName, RT_DIALOG);
    if (!::FindResourceA(hInst, m_lpszTemplateName, RT_DIALOG)) return -1;

    HWND hOwner = TopLevelOwner(m_pParentWnd);
    // Only an owner disabled here is enabled again later; one that was already disabled, perhaps
    // by an outer modal dialog, stays so.
    const bool enableOwner = hOwner && ::IsWindowEnabled(hOwner);
    if (enableOwner) ::EnableWindow(hOwner, FALSE);

    // Both are set before creation because OnInitDialog may already call EndDialog. The loop is
    // then skipped and that result is returned; setting them later would wipe it out.
    m_bContinueModal = true;
    m_nModalResult = -1;
    HWND hWnd = CreateFromTemplate(hOwner);
    if (hWnd && m_bContinueModal) {
        bool shown = false;
        for (;;) {
            // Any message handled in the previous turn may have ended the dialog or destroyed its
            // window.
            if (!m_bContinueModal || !::IsWindow(hWnd)) break;
            MSG msg;
            if (!::PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE)) {
                // Idle: a dialog created hidden appears now; temporaries go.
                if (!shown && !(::GetWindowLongW(hWnd, GWL_STYLE) & WS_VISIBLE)) {
                    ::ShowWindow(hWnd, SW_SHOWNORMAL);
                    ::UpdateWindow(hWnd);
                }
                // Set at the first idle moment even if the dialog was visible already, so a dialog
                // that hides itself later is not shown again.
                shown = true;
                DeleteTempMap();
                // Showing and painting run handlers that may call EndDialog. Without this check
                // GetMessageW could then block on an empty queue.
                if (!m_bContinueModal) break;
            }
            BOOL got = ::GetMessageW(&msg, nullptr, 0, 0);
            if (got == 0) {
                ::PostQuitMessage(int(msg.wParam)); // the outer loop sees it too
                break;
            }
            if (got == -1) break;
            bool consumed = false;
            try {
                consumed = WalkPreTranslateTree(hWnd, &msg);
            } catch (...) {
                AfxTraceHandlerException("PreTranslateMessage", msg.message, msg.hwnd);
                // A message whose handler threw counts as consumed and is not dispatched as well.
                consumed = true;
            }
            if (!consumed) {
                ::TranslateMessage(&msg);
                ::DispatchMessageW(&msg);
            }
        }
    }
    // The owner comes back before the dialog goes, so activation returns to it.
    if (enableOwner) ::EnableWindow(hOwner, TRUE);
    // The window may have been destroyed inside the loop, in which case there is nothing left to
    // hide or destroy.
    if (m_hWnd) {
        ::SetWindowPos(m_hWnd, nullptr, 0, 0, 0, 0,
                       SWP_HIDEWINDOW | SWP_NOSIZE | SWP_NOMOVE | SWP_NOACTIVATE | SWP_NOZORDER);
        if (hOwner && ::GetActiveWindow() == m_hWnd) ::SetActiveWindow(hOwner);
        DestroyWindow();
    }
    m_bContinueModal = false;
    // hWnd may be a dead handle by now; it only tells whether creation succeeded.
    return hWnd ? m_nModalResult : -1;
}

void CDialog::EndDialog(int nResult) {
    // DoModal returns this stored value: the dialog comes from CreateDialogParamW, so no modal
    // loop of Windows hands back the result given to ::EndDialog.
    m_nModalResult = nResult;
    m_bContinueModal = false;
    if (m_hWnd) ::EndDialog(m_hWnd, nResult);
}

BOOL CDialog::OnInitDialog() {
    if (!UpdateData(FALSE)) {
        AfxTrace("afx: UpdateData failed during dialog initialisation\n");
        EndDialog(-1);
        return FALSE;
    }
    // TRUE lets Windows set the focus to the default control; an override that sets the focus
    // itself returns FALSE.
    return TRUE;
}

void CDialog::OnOK() {
    // When the exchange fails, the dialog stays open and the user can correct the input.
    if (!UpdateData(TRUE)) return;
    EndDialog(IDOK);
}

void CDialog::OnCancel() {
    EndDialog(IDCANCEL);
}

BOOL CDialog::PreTranslateMessage(MSG* pMsg) {
    if (!pMsg || !IsInputMessage(pMsg->message) || !m_hWnd) return FALSE;
    // Input for windows outside this dialog is left alone, so its keys do not act on them.
    if (pMsg->hwnd != m_hWnd && !::IsChild(m_hWnd, pMsg->hwnd)) return FALSE;
    // The dialog keys (Tab, Return, Escape) act on the dialog; other input is
    // translated and dispatched there.
    return ::IsDialogMessageW(m_hWnd, pMsg);
}

void CDialog::GotoDlgCtrl(CWnd* pWndCtrl) {
    if (pWndCtrl && pWndCtrl->m_hWnd) ::SetFocus(pWndCtrl->m_hWnd);
}

void CDialog::NextDlgCtrl() const {
    ::SendMessageW(m_hWnd, WM_NEXTDLGCTL, 0, 0);
}

void CDialog::MapDialogRect(LPRECT lpRect) const {
    ::MapDialogRect(m_hWnd, lpRect);
}

INT_PTR CALLBACK AfxDlgProc(HWND hWnd, UINT message, WPARAM, LPARAM lParam) {
    CWnd* pWnd = CWnd::FromHandlePermanent(hWnd);
    if (!pWnd) {
        // The first message of a dialog being created: its object joins now,
        // and its messages go through the object from here on.
        AfxThreadState& state = AfxGetThreadState();
        pWnd = state.pWndInit;
        if (!pWnd || !pWnd->SubclassWindow(hWnd)) return FALSE;
        // Cleared at once, so that another dialog created while this one is still starting cannot
        // be attached to the same object.
        state.pWndInit = nullptr;
    }
    // FALSE leaves the message to the default handling of the dialog manager.
    if (message != WM_INITDIALOG) return FALSE;
    (void)lParam;
    auto* pDlg = static_cast<CDialog*>(pWnd);
    if (!pDlg->IsKindOf(RUNTIME_CLASS(CDialog))) return TRUE;
    AfxThreadState& state = AfxGetThreadState();
    // WM_INITDIALOG is recorded as the current sent message while OnInitDialog runs. The earlier
    // record is restored after it, so a handler further out finds its own message again.
    const MSG saved = state.lastSentMsg;
    state.lastSentMsg = MSG{hWnd, message, 0, lParam, 0, {0, 0}};
    BOOL result = FALSE;
    try {
        result = pDlg->OnInitDialog();
    } catch (...) {
        AfxTraceHandlerException("OnInitDialog", message, hWnd);
        // The exception must not travel through the Windows code that called this procedure. It is
        // traced, and creation goes on with the default focus.
        result = TRUE;
    }
    state.lastSentMsg = saved;
    return result;
}
