// The BUTTON class: push buttons drawn by the system and owner-drawn buttons
// drawn by the parent through WM_DRAWITEM; BN_CLICKED on release inside, on
// Space released, or on BM_CLICK.
#include "user/Controls.h"
#include <windowsx.h>

namespace qvlt::user {
namespace {

// A window procedure turns mouse, keyboard and focus messages into a small per-window state, and
// painting reads that state back. WM_NCCREATE makes the state and WM_NCDESTROY erases it; messages
// outside that span go to DefWindowProcW. The mouse and Space handlers change the pressed look
// through one setter that repaints at once, and they clear it before the parent hears of the
// click. Registration happens during static initialisation, so nothing has to call in here first.
struct Button {
    HFONT font = nullptr;
    bool pushed = false;   // drawn pressed
    bool tracking = false; // mouse captured after a press
    // Set when Space goes down here, cleared by its release or by losing the focus, so a key-up
    // whose press went to another window does not click.
    bool spaceDown = false;
    bool focus = false;
};

// A function-local static is built on first use, whatever the order of static initialisation.
ControlStates<Button>& States() {
    static ControlStates<Button> s;
    return s;
}

DWORD Style(HWND hwnd) {
    return DWORD(GetWindowLongW(hwnd, GWL_STYLE));
}

// Draws from the outside in, with `inner` shrinking by a pixel after each frame: a 75x23 default
// button ends with inner at (2,2)-(73,21). BeginPaint needs its EndPaint on the owner-drawn exit
// as well.
void Paint(HWND hwnd, Button& b) {
    PAINTSTRUCT ps;
    HDC hdc = BeginPaint(hwnd, &ps);
    if (!hdc) return;
    RECT rc;
    GetClientRect(hwnd, &rc);
    DWORD style = Style(hwnd);
    bool disabled = (style & WS_DISABLED) != 0;
    if ((style & BS_TYPEMASK) == BS_OWNERDRAW) {
        DRAWITEMSTRUCT dis{};
        dis.CtlType = ODT_BUTTON;
        dis.CtlID = UINT(GetDlgCtrlID(hwnd));
        // Focus and pressed changes also arrive as ordinary paints, so the parent is asked for a
        // full redraw and reads the differences from itemState.
        dis.itemAction = ODA_DRAWENTIRE;
        dis.itemState = (b.pushed ? ODS_SELECTED : 0) | (b.focus ? ODS_FOCUS : 0) |
                        (disabled ? ODS_DISABLED : 0);
        dis.hwndItem = hwnd;
        dis.hDC = hdc;
        dis.rcItem = rc;
        HWND parent = GetParent(hwnd);
        if (parent) SendMessageW(parent, WM_DRAWITEM, dis.CtlID, reinterpret_cast<LPARAM>(&dis));
        EndPaint(hwnd, &ps);
        return;
    }
    // Only the returned brush counts; a text colour the parent sets on the DC is replaced further
    // down.
    HBRUSH face = ParentColours(hwnd, WM_CTLCOLORBTN, hdc);
    FillRect(hdc, &rc, face ? face : GetSysColorBrush(COLOR_BTNFACE));
    // A one-pixel frame (thicker for the default button), and a shadow edge
    // on the bottom right, or top left while pressed.
    FrameRect(hdc, &rc, GetSysColorBrush(COLOR_WINDOWFRAME));
    RECT inner = rc;
    InflateRect(&inner, -1, -1);
    if ((style & BS_TYPEMASK) == BS_DEFPUSHBUTTON) {
        FrameRect(hdc, &inner, GetSysColorBrush(COLOR_WINDOWFRAME));
        InflateRect(&inner, -1, -1);
    }
    HBRUSH shadow = GetSysColorBrush(COLOR_BTNSHADOW);
    RECT edge1 = b.pushed ? RECT{inner.left, inner.top, inner.right, inner.top + 1}
                          : RECT{inner.left, inner.bottom - 1, inner.right, inner.bottom};
    RECT edge2 = b.pushed ? RECT{inner.left, inner.top, inner.left + 1, inner.bottom}
                          : RECT{inner.right - 1, inner.top, inner.right, inner.bottom};
    FillRect(hdc, &edge1, shadow);
    FillRect(hdc, &edge2, shadow);
    int len = GetWindowTextLengthW(hwnd);
    // One extra unit for the terminator, which the size passed to GetWindowTextW includes.
    std::u16string text(size_t(len) + 1, u'\0');
    len = GetWindowTextW(hwnd, text.data(), len + 1);
    HGDIOBJ old = SelectObject(hdc, ControlFont(b.font));
    SetBkMode(hdc, TRANSPARENT);
    SetTextColor(hdc, GetSysColor(disabled ? COLOR_GRAYTEXT : COLOR_BTNTEXT));
    RECT tr = inner;
    if (b.pushed) OffsetRect(&tr, 1, 1);
    DrawTextW(hdc, text.c_str(), len, &tr, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    if (b.focus) {
        RECT fr = inner;
        InflateRect(&fr, -2, -2);
        FrameRect(hdc, &fr, GetSysColorBrush(COLOR_BTNSHADOW));
    }
    SelectObject(hdc, old);
    EndPaint(hwnd, &ps);
}

// Returns early when nothing changes, so moves within the button during a drag do not redraw it.
// No erase is requested because Paint fills the whole client area.
void SetPushed(HWND hwnd, Button& b, bool pushed) {
    if (b.pushed == pushed) return;
    b.pushed = pushed;
    InvalidateRect(hwnd, nullptr, FALSE);
    UpdateWindow(hwnd);
}

// While captured, the mouse can be left of or above the button, so the coordinates must be read as
// signed: -5 taken as an unsigned word would be 65531.
bool Inside(HWND hwnd, LPARAM lParam) {
    RECT rc;
    GetClientRect(hwnd, &rc);
    return PtInRect(&rc, {GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)}) != FALSE;
}

LRESULT CALLBACK ButtonProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    Button* b = States().Get(hwnd);
    // Falls through to DefWindowProcW at the end, which stores the initial text.
    if (msg == WM_NCCREATE) b = States().Make(hwnd);
    if (!b) return DefWindowProcW(hwnd, msg, wParam, lParam);
    if (LRESULT r; CommonControlMessage(hwnd, msg, wParam, lParam, b->font, r)) return r;
    switch (msg) {
    case WM_NCDESTROY:
        // Frees the object b points to, so b must not be used after this.
        States().Erase(hwnd);
        return DefWindowProcW(hwnd, msg, wParam, lParam);
    case WM_PAINT:
        Paint(hwnd, *b);
        return 0;
    case WM_GETDLGCODE:
        // Only push buttons are candidates for Return; owner-drawn ones,
        // boxes and groups are plain buttons to the dialog.
        switch (Style(hwnd) & BS_TYPEMASK) {
        case BS_PUSHBUTTON:
            return DLGC_BUTTON | DLGC_UNDEFPUSHBUTTON;
        case BS_DEFPUSHBUTTON:
            return DLGC_BUTTON | DLGC_DEFPUSHBUTTON;
        default:
            return DLGC_BUTTON;
        }
    case WM_SETFOCUS:
        b->focus = true;
        InvalidateRect(hwnd, nullptr, FALSE);
        return 0;
    case WM_KILLFOCUS:
        // Losing the focus cancels a press without a click: with tracking and spaceDown cleared,
        // the later release is ignored.
        b->focus = false;
        b->spaceDown = false;
        if (b->tracking) ReleaseCapture();
        b->tracking = false;
        b->pushed = false;
        InvalidateRect(hwnd, nullptr, FALSE);
        return 0;
    case WM_LBUTTONDOWN:
    // With CS_DBLCLKS the second press of a fast pair arrives as this message; treating it as a
    // press lets both clicks count.
    case WM_LBUTTONDBLCLK:
        if (!IsWindowEnabled(hwnd)) return 0;
        SetCapture(hwnd);
        b->tracking = true;
        if (GetFocus() != hwnd) SetFocus(hwnd);
        SetPushed(hwnd, *b, true);
        return 0;
    case WM_MOUSEMOVE:
        if (b->tracking) SetPushed(hwnd, *b, Inside(hwnd, lParam));
        return 0;
    case WM_LBUTTONUP: {
        if (!b->tracking) return 0;
        b->tracking = false;
        bool inside = Inside(hwnd, lParam);
        ReleaseCapture();
        SetPushed(hwnd, *b, false);
        // Comes last because the parent's handler may destroy the button and its state with it.
        if (inside) Notify(hwnd, BN_CLICKED);
        return 0;
    }
    case WM_KEYDOWN:
        // Space is ignored during a mouse press. Auto-repeated key-downs set the same values again
        // and draw nothing.
        if (wParam == VK_SPACE && !b->tracking) {
            b->spaceDown = true;
            SetPushed(hwnd, *b, true);
        }
        return 0;
    case WM_KEYUP:
        if (wParam == VK_SPACE && b->spaceDown) {
            b->spaceDown = false;
            SetPushed(hwnd, *b, false);
            Notify(hwnd, BN_CLICKED);
        }
        return 0;
    case BM_CLICK:
        if (IsWindowEnabled(hwnd)) Notify(hwnd, BN_CLICKED);
        return 0;
    case BM_GETSTATE:
        return (b->pushed ? BST_PUSHED : 0) | (b->focus ? BST_FOCUS : 0);
    case BM_SETSTATE:
        SetPushed(hwnd, *b, wParam != 0);
        return 0;
    }
    return DefWindowProcW(hwnd, msg, wParam, lParam);
}

const bool g_registered = RegisterSystemClass(u"BUTTON", ButtonProc, nullptr, CS_DBLCLKS);

} // namespace
} // namespace qvlt::user
