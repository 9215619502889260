// CStatic, CButton and CEdit: the controls' messages behind member calls.
#include "afx/afxctrl.h"

#include "afx/afxdllx.h"
#include <string>

namespace {

// Shared by the three Create members. CreateEx wants a size, so the edges are subtracted: a
// rectangle of 10, 20, 110, 45 gives position 10, 20, width 100 and height 25. The control ID
// travels in the menu parameter, where Windows expects it for a child window.
BOOL CreateControl(CWnd& wnd, LPCSTR cls, LPCSTR text, DWORD style, const RECT& rect, CWnd* pParent,
                   UINT nID) {
    return wnd.CreateEx(0, cls, text, style, rect.left, rect.top, rect.right - rect.left,
                        rect.bottom - rect.top, pParent ? pParent->m_hWnd : nullptr,
                        reinterpret_cast<HMENU>(static_cast<UINT_PTR>(nID)));
}

std::u16string Widen(LPCSTR text) {
    // The length -1 makes the count include the terminating null: "abc" gives n = 4 on a
    // single-byte code page, and the final resize to 3 drops that null again.
    int n = ::MultiByteToWideChar(CP_ACP, 0, text, -1, nullptr, 0);
    if (n <= 0) return {};
    std::u16string wide(size_t(n), u'\0');
    ::MultiByteToWideChar(CP_ACP, 0, text, -1, wide.data(), n);
    wide.resize(size_t(n - 1));
    return wide;
}

} // namespace

IMPLEMENT_DYNAMIC(CStatic, CWnd)

BOOL CStatic::Create(LPCSTR lpszText, DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID) {
    return CreateControl(*this, "STATIC", lpszText, dwStyle, rect, pParentWnd, nID);
}

void CStatic::DrawItem(LPDRAWITEMSTRUCT) {}

BOOL CStatic::OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult) {
    // Only WM_DRAWITEM is taken here; its lParam points to the DRAWITEMSTRUCT. The TRUE stored in
    // pResult, when the caller supplies one, is the answer that the item was drawn.
    if (message != WM_DRAWITEM) return CWnd::OnChildNotify(message, wParam, lParam, pResult);
    DrawItem(reinterpret_cast<LPDRAWITEMSTRUCT>(lParam));
    if (pResult) *pResult = TRUE;
    return TRUE;
}

IMPLEMENT_DYNAMIC(CButton, CWnd)

BOOL CButton::Create(LPCSTR lpszCaption, DWORD dwStyle, const RECT& rect, CWnd* pParentWnd,
                     UINT nID) {
    return CreateControl(*this, "BUTTON", lpszCaption, dwStyle, rect, pParentWnd, nID);
}

UINT CButton::GetState() const {
    return UINT(::SendMessageW(m_hWnd, BM_GETSTATE, 0, 0));
}

void CButton::SetState(BOOL bHighlight) {
    ::SendMessageW(m_hWnd, BM_SETSTATE, WPARAM(bHighlight), 0);
}

UINT CButton::GetButtonStyle() const {
    // The low word holds the button's own BS_ bits; the high word holds the general WS_ styles and
    // is masked off.
    return UINT(GetStyle() & 0xFFFF);
}

void CButton::SetButtonStyle(UINT nStyle, BOOL bRedraw) {
    // Only the type bits change. Flags of nStyle outside BS_TYPEMASK are dropped, and the button
    // keeps its present ones: style 0x50010000 with BS_DEFPUSHBUTTON (1) becomes 0x50010001.
    DWORD style = (GetStyle() & ~DWORD(BS_TYPEMASK)) | (nStyle & BS_TYPEMASK);
    ::SetWindowLongW(m_hWnd, GWL_STYLE, LONG(style));
    if (bRedraw) Invalidate();
}

void CButton::DrawItem(LPDRAWITEMSTRUCT) {}

BOOL CButton::OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult) {
    if (message != WM_DRAWITEM) return CWnd::OnChildNotify(message, wParam, lParam, pResult);
    DrawItem(reinterpret_cast<LPDRAWITEMSTRUCT>(lParam));
    if (pResult) *pResult = TRUE;
    return TRUE;
}

IMPLEMENT_DYNAMIC(CEdit, CWnd)

BOOL CEdit::Create(DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID) {
    return CreateControl(*this, "EDIT", "", dwStyle, rect, pParentWnd, nID);
}

void CEdit::SetSel(int nStartChar, int nEndChar, BOOL bNoScroll) {
    ::SendMessageW(m_hWnd, EM_SETSEL, WPARAM(nStartChar), LPARAM(nEndChar));
    // EM_SETSEL alone does not bring the caret into view, so scrolling takes a second message.
    if (!bNoScroll) ::SendMessageW(m_hWnd, EM_SCROLLCARET, 0, 0);
}

void CEdit::SetSel(DWORD dwSelection, BOOL bNoScroll) {
    // The halves are sign-extended so that 0xFFFF stays -1: 0xFFFF0000 becomes start 0 and end -1,
    // which selects all the text. Without the cast to short the end would be 65535.
    SetSel(int(short(LOWORD(dwSelection))), int(short(HIWORD(dwSelection))), bNoScroll);
}

DWORD CEdit::GetSel() const {
    // The packed result has the start in the low word and the end in the high word, so it only
    // serves positions up to 65535; the overload with two references gets full 32-bit values.
    return DWORD(::SendMessageW(m_hWnd, EM_GETSEL, 0, 0));
}

void CEdit::GetSel(int& nStartChar, int& nEndChar) const {
    DWORD start = 0, end = 0;
    ::SendMessageW(m_hWnd, EM_GETSEL, reinterpret_cast<WPARAM>(&start),
                   reinterpret_cast<LPARAM>(&end));
    nStartChar = int(start);
    nEndChar = int(end);
}

void CEdit::ReplaceSel(LPCSTR lpszNewText, BOOL bCanUndo) {
    // Null counts as empty text, which deletes the selection. The converted string needs to live
    // only until SendMessageW returns.
    std::u16string wide = Widen(lpszNewText ? lpszNewText : "");
    ::SendMessageW(m_hWnd, EM_REPLACESEL, WPARAM(bCanUndo), reinterpret_cast<LPARAM>(wide.c_str()));
}

// Zero, the declared default, sets the control's own maximum; it does not forbid typing.
void CEdit::LimitText(int nChars) {
    ::SendMessageW(m_hWnd, EM_LIMITTEXT, WPARAM(nChars), 0);
}

UINT CEdit::GetLimitText() const {
    return UINT(::SendMessageW(m_hWnd, EM_GETLIMITTEXT, 0, 0));
}

BOOL CEdit::Undo() {
    return BOOL(::SendMessageW(m_hWnd, EM_UNDO, 0, 0));
}

BOOL CEdit::CanUndo() const {
    return BOOL(::SendMessageW(m_hWnd, EM_CANUNDO, 0, 0));
}

void CEdit::SetReadOnly(BOOL bReadOnly) {
    ::SendMessageW(m_hWnd, EM_SETREADONLY, WPARAM(bReadOnly), 0);
}
