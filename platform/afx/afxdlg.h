// Dialogs of the MFC subset: CDialog built from a template found through the
// resource chain, its own modal loop, and the data exchange that subclasses
// controls to member objects.
#pragma once

#include "afx/afxwnd.h"

// One exchange between a window and its members (UpdateData).
class CDataExchange {
public:
    BOOL m_bSaveAndValidate; // TRUE: controls → members; FALSE: members → controls
    CWnd* m_pDlgWnd;

    CDataExchange(CWnd* pDlgWnd, BOOL bSaveAndValidate)
        : m_bSaveAndValidate(bSaveAndValidate), m_pDlgWnd(pDlgWnd) {}
    // The control's window; null when the dialog has no such control.
    HWND PrepareCtrl(int nIDC);
};

// Subclasses control nIDC to rControl the first time; later exchanges leave
// it as it is. A missing control is traced and skipped.
void DDX_Control(CDataExchange* pDX, int nIDC, CWnd& rControl);
void DDX_Text(CDataExchange* pDX, int nIDC, CString& value);

class CDialog : public CWnd {
    DECLARE_DYNAMIC(CDialog)
public:
    CDialog();
    explicit CDialog(UINT nIDTemplate, CWnd* pParentWnd = nullptr);
    explicit CDialog(LPCSTR lpszTemplateName, CWnd* pParentWnd = nullptr);
    ~CDialog() override;

    // Creates the dialog from its template (the application's resources
    // first, then the extension modules'), disables the owner, runs the modal
    // loop until EndDialog, then calls the virtual DestroyWindow. Returns the
    // EndDialog result, or -1 when the dialog could not be created.
    virtual INT_PTR DoModal();
    // A modeless dialog (not used by a modal caller).
    BOOL Create(UINT nIDTemplate, CWnd* pParentWnd = nullptr);
    void EndDialog(int nResult);

    // Runs UpdateData(FALSE), so DoDataExchange attaches the controls.
    virtual BOOL OnInitDialog();
    BOOL PreTranslateMessage(MSG* pMsg) override;
    void GotoDlgCtrl(CWnd* pWndCtrl);
    void NextDlgCtrl() const;
    void MapDialogRect(LPRECT lpRect) const;
    // The IDOK and IDCANCEL commands: OK takes the data (UpdateData) and ends
    // with IDOK, Cancel ends with IDCANCEL.
    virtual void OnOK();
    virtual void OnCancel();

protected:
    LPCSTR m_lpszTemplateName = nullptr;
    UINT m_nIDHelp = 0;
    CWnd* m_pParentWnd = nullptr;
    INT_PTR m_nModalResult = -1;
    bool m_bContinueModal = false;

    DECLARE_MESSAGE_MAP()

private:
    HWND CreateFromTemplate(HWND hWndOwner);
    friend INT_PTR CALLBACK AfxDlgProc(HWND, UINT, WPARAM, LPARAM);
};

// The dialog procedure of CDialog windows: it attaches the object before the
// first message and runs OnInitDialog.
INT_PTR CALLBACK AfxDlgProc(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam);
