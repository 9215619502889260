/*
 * Gives a dialog header and footer bands, a title looked up by key, and its own handling of Escape
 * and Return. The band heights are plain members read by both GetClientPanelRect and OnPaint, so
 * the free panel and the painted edges agree. Their setters only store the value; a new height
 * shows with the next paint. OnInitDialog ends by loading the theme and DestroyWindow starts by
 * unloading it, though both hooks are empty here.
 */
#include "module/host/QVLTCtrl.h"

#include <string>

#include "hostapp/QVLTComn/CodePageText.h"
#include "module/host/TRVStringService.h"

IMPLEMENT_DYNAMIC(CQDRDVDialog, CDialog)

BEGIN_MESSAGE_MAP(CQDRDVDialog, CDialog)
ON_WM_SIZE()
ON_WM_PAINT()
END_MESSAGE_MAP()

CQDRDVDialog::CQDRDVDialog(UINT nIDTemplate, CWnd* pParent) : CDialog(nIDTemplate, pParent) {}
CQDRDVDialog::~CQDRDVDialog() = default;

void CQDRDVDialog::SetThemePathName(const char* pszThemePath) {
    m_strThemePath = pszThemePath ? pszThemePath : "";
}

void CQDRDVDialog::SetHomePlaceRect(const CRect& rcHome) {
    m_rcHome = rcHome;
}

// With a client height of 400, bands of 40 and 20 above and 30 below leave 60 to 370. In a window
// too low for its bands the panel becomes empty rather than inverted.
void CQDRDVDialog::GetClientPanelRect(CRect& rcPanel) {
    GetClientRect(&rcPanel);
    rcPanel.top += m_nHeaderHeight + m_nHeaderDescHeight;
    rcPanel.bottom -= m_nFooterDescHeight;
    if (rcPanel.bottom < rcPanel.top) rcPanel.bottom = rcPanel.top;
}

void CQDRDVDialog::RecalcLayout() {}
void CQDRDVDialog::LoadTheme() {}
void CQDRDVDialog::UnloadTheme() {}

void CQDRDVDialog::OnBtnExit() {
    EndDialog(IDCANCEL);
}

void CQDRDVDialog::SetHeaderHeight(int nHeight) {
    m_nHeaderHeight = nHeight < 0 ? 0 : nHeight;
}
void CQDRDVDialog::SetHeaderDescHeight(int nHeight) {
    m_nHeaderDescHeight = nHeight < 0 ? 0 : nHeight;
}
void CQDRDVDialog::SetFooterDescHeight(int nHeight) {
    m_nFooterDescHeight = nHeight < 0 ? 0 : nHeight;
}

// Returns the text, shortened with an ellipsis if it is wider than the control; neither the
// control's text nor strText is changed. Without such a control the text comes back whole.
CString CQDRDVDialog::SetLongText(CString& strText, UINT nID, int) {
    CWnd* pCtrl = GetDlgItem(int(nID));
    if (!pCtrl || strText.IsEmpty()) return strText;
    CRect rc;
    pCtrl->GetClientRect(&rc);
    // Measured in UTF-16, so a character of the code page is never split.
    int n = MultiByteToWideChar(CP_ACP, 0, strText.GetString(), -1, nullptr, 0);
    if (n <= 1) return strText;
    std::u16string wide(size_t(n), u'\0');
    MultiByteToWideChar(CP_ACP, 0, strText.GetString(), -1, wide.data(), n);
    // The count included the terminating null, because the length was given as -1; it is dropped
    // so that it is not measured.
    wide.resize(size_t(n - 1));

    HDC hdc = ::GetDC(pCtrl->GetSafeHwnd());
    // A fresh device context has the default font, so widths would be wrong without the control's
    // own.
    HGDIOBJ oldFont = SelectObject(hdc, HGDIOBJ(pCtrl->SendMessage(WM_GETFONT)));
    auto width = [&](const std::u16string& s) {
        SIZE size{};
        GetTextExtentPoint32W(hdc, s.c_str(), int(s.size()), &size);
        return int(size.cx);
    };
    std::u16string shown = wide;
    if (width(wide) > rc.Width()) {
        // The longest head of the text that fits with the ellipsis after it.
        size_t lo = 0, hi = wide.size();
        while (lo < hi) {
            // Rounding up keeps the search moving: with lo 3 and hi 4, rounding down would test 3
            // for ever. If not even one character fits, lo stays 0 and the ellipsis stands alone.
            size_t mid = (lo + hi + 1) / 2;
            if (width(wide.substr(0, mid) + u"...") <= rc.Width())
                lo = mid;
            else
                hi = mid - 1;
        }
        // Keep a surrogate pair whole.
        if (lo > 0 && wide[lo - 1] >= 0xD800 && wide[lo - 1] <= 0xDBFF) --lo;
        shown = wide.substr(0, lo) + u"...";
    }
    SelectObject(hdc, oldFont);
    ::ReleaseDC(pCtrl->GetSafeHwnd(), hdc);
    if (shown == wide) return strText;

    int bytes = WideCharToMultiByte(CP_ACP, 0, shown.c_str(), int(shown.size()), nullptr, 0,
                                    nullptr, nullptr);
    std::string ansi(size_t(bytes > 0 ? bytes : 0), '\0');
    if (bytes > 0)
        WideCharToMultiByte(CP_ACP, 0, shown.c_str(), int(shown.size()), ansi.data(), bytes,
                            nullptr, nullptr);
    return CString(ansi.c_str());
}

BOOL CQDRDVDialog::OnInitDialog() {
    CDialog::OnInitDialog();
    // The key has to be set before the dialog is initialised, as the title is looked up only here.
    if (!m_strTitleKey.empty()) {
        std::string title = CTRVStringService::GetInstance()->GetTextU(m_strTitleKey);
        SetWindowText(qvlt::host::Utf8ToAnsi(title).c_str());
    }
    LoadTheme();
    return TRUE;
}

BOOL CQDRDVDialog::PreTranslateMessage(MSG* pMsg) {
    if (pMsg->message == WM_KEYDOWN && (pMsg->hwnd == m_hWnd || ::IsChild(m_hWnd, pMsg->hwnd))) {
        if (pMsg->wParam == VK_ESCAPE) {
            OnBtnExit();
            return TRUE;
        }
        // Return is swallowed so that it cannot press a default button and close the dialog.
        if (pMsg->wParam == VK_RETURN) return TRUE;
    }
    return CDialog::PreTranslateMessage(pMsg);
}

BOOL CQDRDVDialog::DestroyWindow() {
    UnloadTheme();
    return CDialog::DestroyWindow();
}

void CQDRDVDialog::OnSize(UINT nType, int cx, int cy) {
    CDialog::OnSize(nType, cx, cy);
    // No erase is needed: OnPaint fills the whole client area, and the footer edge moves with the
    // height.
    Invalidate(FALSE);
}

// The client area in the dialog's colour; each band a shade darker along
// its inner edge, so header and footer read as strips of their own.
void CQDRDVDialog::OnPaint() {
    CPaintDC dc(this);
    CRect rc;
    GetClientRect(&rc);
    dc.FillSolidRect(&rc, m_clrBackground);
    const COLORREF edge =
        RGB(GetRValue(m_clrBackground) * 3 / 4, GetGValue(m_clrBackground) * 3 / 4,
            GetBValue(m_clrBackground) * 3 / 4);
    // Without a description band this equals the header height, and both edges fall on the same
    // row.
    int top = m_nHeaderHeight + m_nHeaderDescHeight;
    if (m_nHeaderHeight > 0) {
        CRect line(rc.left, m_nHeaderHeight - 1, rc.right, m_nHeaderHeight);
        dc.FillSolidRect(&line, edge);
    }
    if (top > 0) {
        CRect line(rc.left, top - 1, rc.right, top);
        dc.FillSolidRect(&line, edge);
    }
    if (m_nFooterDescHeight > 0) {
        CRect line(rc.left, rc.bottom - m_nFooterDescHeight, rc.right,
                   rc.bottom - m_nFooterDescHeight + 1);
        dc.FillSolidRect(&line, edge);
    }
}
