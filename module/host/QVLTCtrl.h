// The host's dialog and control framework (host library QVLTCtrl): the base
// of the viewer's dialogs and the themed controls they are built from.
#pragma once

#include <string>

#include <afxwin.h>

// A viewer dialog: a framework dialog whose client area the host paints in
// one colour, with optional header, header description and footer
// description bands, and whose caption is the text of a string key.
class CQDRDVDialog : public CDialog {
    DECLARE_DYNAMIC(CQDRDVDialog)
public:
    CQDRDVDialog(UINT nIDTemplate, CWnd* pParent = nullptr);
    ~CQDRDVDialog() override;

    virtual void SetThemePathName(const char* pszThemePath);
    virtual void SetHomePlaceRect(const CRect& rcHome);
    // The client area left between the header bands and the footer band.
    virtual void GetClientPanelRect(CRect& rcPanel);
    // Lays the controls out for the client size; the base has none to move.
    virtual void RecalcLayout();
    // Called once from OnInitDialog, after the controls are subclassed.
    virtual void LoadTheme();
    // Called from DestroyWindow.
    virtual void UnloadTheme();
    // The host's exit path: ends the dialog with IDCANCEL.
    virtual void OnBtnExit();

    void SetHeaderHeight(int nHeight);
    void SetHeaderDescHeight(int nHeight);
    void SetFooterDescHeight(int nHeight);
    // The text, shortened with "..." at its end when it is wider than the
    // client area of control nID in that control's font; as it is otherwise.
    CString SetLongText(CString& strText, UINT nID, int nReserved);

    // Subclasses the controls (DoDataExchange), sets the caption from the
    // title key, then LoadTheme.
    BOOL OnInitDialog() override;
    // Escape takes the exit path; Return is consumed (a viewer has no default
    // button); the rest is the framework's.
    BOOL PreTranslateMessage(MSG* pMsg) override;
    // UnloadTheme, then the framework's.
    BOOL DestroyWindow() override;

    // String key of the caption text (CTRVStringService).
    std::string m_strTitleKey;
    // The colour of the client area and its bands (COLORREF).
    COLORREF m_clrBackground = RGB(0xF0, 0xF0, 0xF0);

protected:
    afx_msg void OnSize(UINT nType, int cx, int cy);
    afx_msg void OnPaint();
    DECLARE_MESSAGE_MAP()

    CString m_strThemePath;
    CRect m_rcHome;
    int m_nHeaderHeight = 0;
    int m_nHeaderDescHeight = 0;
    int m_nFooterDescHeight = 0;
};

// An owner-drawn push button showing one of four bitmaps: normal, hover,
// pressed, disabled (TRVButtonState order). Hover follows the pointer
// entering and leaving the button.
class CBitmapButtonEx : public CButton {
    DECLARE_DYNAMIC(CBitmapButtonEx)
public:
    CBitmapButtonEx();
    ~CBitmapButtonEx() override;

    // Takes up to four bitmaps in the order above; the bitmaps stay the
    // caller's. Repaints.
    void SetBitmaps(HBITMAP* phBitmaps, int nCount);
    BOOL IsHovering() const { return m_bHover; }
    void DrawItem(LPDRAWITEMSTRUCT lpDrawItemStruct) override;

protected:
    afx_msg void OnMouseMove(UINT nFlags, CPoint point);
    afx_msg void OnMouseLeave();
    afx_msg BOOL OnEraseBkgnd(CDC* pDC);
    DECLARE_MESSAGE_MAP()

private:
    HBITMAP m_hBitmaps[4] = {};
    BOOL m_bHover = FALSE;
};

// A static control that shows one bitmap at its top left.
class CBitmapLabel : public CStatic {
    DECLARE_DYNAMIC(CBitmapLabel)
public:
    CBitmapLabel();
    ~CBitmapLabel() override;

    // The bitmap stays the caller's. Repaints.
    void SetBitmap(HBITMAP hBitmap);
    HBITMAP GetBitmap() const { return m_hBitmap; }

protected:
    afx_msg void OnPaint();
    afx_msg BOOL OnEraseBkgnd(CDC* pDC);
    DECLARE_MESSAGE_MAP()

private:
    HBITMAP m_hBitmap = nullptr;
};

// A static or edit control with its own text and background colours, through
// the reflected WM_CTLCOLOR. The background 0xFFFFFFFF is transparent: the
// text is drawn over the parent's pixels.
class CColorStatic : public CStatic {
    DECLARE_DYNAMIC(CColorStatic)
public:
    static constexpr COLORREF kTransparent = 0xFFFFFFFF;

    CColorStatic();
    ~CColorStatic() override;

    void SetTextColor(COLORREF clrText);
    void SetBkColor(COLORREF clrBack);
    COLORREF GetTextColor() const { return m_clrText; }
    COLORREF GetBkColor() const { return m_clrBack; }

protected:
    afx_msg HBRUSH CtlColor(CDC* pDC, UINT nCtlColor);
    afx_msg BOOL OnEraseBkgnd(CDC* pDC);
    DECLARE_MESSAGE_MAP()

private:
    COLORREF m_clrText = 0;
    COLORREF m_clrBack = kTransparent;
    HBRUSH m_hBrush = nullptr;
};
