// The STATIC class: text (left, centred or right aligned, wrapped at words)
// in the colours the parent answers to WM_CTLCOLORSTATIC, and black frames
// and rectangles.
#include "user/Controls.h"

namespace qvlt::user {

// CS_GLOBALCLASS is added to the caller's style so that windows made for other instances can use
// the class. No background brush is set, so the control has to fill its own background.
bool RegisterSystemClass(const char16_t* name, WNDPROC proc, HCURSOR cursor, UINT style) {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.style = style | CS_GLOBALCLASS;
    wc.lpfnWndProc = proc;
    wc.hCursor = cursor;
    wc.lpszClassName = name;
    return RegisterClassExW(&wc) != 0;
}

namespace {

struct Static {
    HFONT font = nullptr;
};

ControlStates<Static>& States() {
    static ControlStates<Static> s;
    return s;
}

void Paint(HWND hwnd, Static& st) {
    PAINTSTRUCT ps;
    HDC hdc = BeginPaint(hwnd, &ps);
    if (!hdc) return;
    RECT rc;
    GetClientRect(hwnd, &rc);
    DWORD style = DWORD(GetWindowLongW(hwnd, GWL_STYLE));
    // Types outside the branches below draw nothing, yet still pass through BeginPaint and
    // EndPaint, so the update area is validated.
    DWORD type = style & SS_TYPEMASK;
    if (type == SS_BLACKFRAME) {
        FrameRect(hdc, &rc, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
    } else if (type == SS_BLACKRECT) {
        FillRect(hdc, &rc, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
    } else if (type == SS_LEFT || type == SS_CENTER || type == SS_RIGHT ||
               type == SS_LEFTNOWORDWRAP) {
        HGDIOBJ old = SelectObject(hdc, ControlFont(st.font));
        HBRUSH brush = ParentColours(hwnd, WM_CTLCOLORSTATIC, hdc);
        if (brush) FillRect(hdc, &rc, brush);
        int len = GetWindowTextLengthW(hwnd);
        // The extra element holds the terminator: a length of 5 needs 6. The text comes with a
        // separate message, so its own count is the one drawn.
        std::u16string text(size_t(len) + 1, u'\0');
        len = GetWindowTextW(hwnd, text.data(), len + 1);
        UINT format = type == SS_CENTER ? DT_CENTER : type == SS_RIGHT ? DT_RIGHT : DT_LEFT;
        format |= type == SS_LEFTNOWORDWRAP ? DT_SINGLELINE : DT_WORDBREAK;
        if (style & SS_NOPREFIX) format |= DT_NOPREFIX;
        // Set after ParentColours, so that grey replaces the text colour the parent chose.
        if (style & WS_DISABLED) SetTextColor(hdc, GetSysColor(COLOR_GRAYTEXT));
        DrawTextW(hdc, text.c_str(), len, &rc, format);
        SelectObject(hdc, old);
    }
    EndPaint(hwnd, &ps);
}

LRESULT CALLBACK StaticProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    Static* st = States().Get(hwnd);
    // CreateWindowExW sends WM_GETMINMAXINFO before WM_NCCREATE, so that message finds no state
    // and goes to the default procedure.
    if (msg == WM_NCCREATE) st = States().Make(hwnd);
    if (!st) return DefWindowProcW(hwnd, msg, wParam, lParam);
    if (LRESULT r; CommonControlMessage(hwnd, msg, wParam, lParam, st->font, r)) return r;
    switch (msg) {
    case WM_NCDESTROY:
        // st must not be used after this; the case only goes on to the default procedure.
        States().Erase(hwnd);
        break;
    case WM_PAINT:
        Paint(hwnd, *st);
        return 0;
    case WM_GETDLGCODE:
        return DLGC_STATIC;
    }
    return DefWindowProcW(hwnd, msg, wParam, lParam);
}

// Runs during static initialisation, so the class needs no explicit registration call.
const bool g_registered = RegisterSystemClass(u"STATIC", StaticProc, nullptr);

} // namespace
} // namespace qvlt::user
