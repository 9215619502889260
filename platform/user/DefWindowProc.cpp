// The default window procedure and CallWindowProc.
#include <algorithm>
#include <windowsx.h>

#include "kernel/winerror.h"
#include "user/UserInternal.h"

using namespace qvlt::user;

// Supplies the fallback behaviour for window messages that a window's own procedure passes on.
// Handlers look the window up under the state lock and copy out what they need; those that go on
// to send messages do so after releasing it, so other window procedures do not run with it held. A
// geometry change comes in as one message and is split into WM_MOVE and WM_SIZE. Messages without
// a case return 0.
LRESULT DefWindowProcW(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    switch (msg) {
    case WM_NCCREATE: {
        auto* cs = reinterpret_cast<CREATESTRUCTW*>(lParam);
        if (cs && cs->lpszName) {
            Lock lock(S().mutex);
            if (Window* w = GetQuiet(hwnd)) w->text = cs->lpszName;
        }
        return TRUE;
    }
    case WM_NCCALCSIZE: {
        Lock lock(S().mutex);
        Window* w = GetQuiet(hwnd);
        if (!w) return 0;
        RECT* r = reinterpret_cast<RECT*>(lParam); // rgrc[0] for both forms
        // CalcClient is given only a size, so its result is relative to the window's corner and
        // has to be shifted back: for a window at (100,50), a client corner of (4,24) becomes
        // (104,74).
        RECT c = CalcClient(w->style, w->exStyle, r->right - r->left, r->bottom - r->top);
        OffsetRect(&c, r->left, r->top);
        *r = c;
        return 0;
    }
    case WM_WINDOWPOSCHANGED: {
        auto* wp = reinterpret_cast<WINDOWPOS*>(lParam);
        RECT client{};
        POINT org{};
        bool maximized = false;
        {
            Lock lock(S().mutex);
            Window* w = GetQuiet(hwnd);
            if (!w || !wp) return 0;
            client = w->client;
            org = {w->rect.left + client.left, w->rect.top + client.top};
            maximized = w->style & WS_MAXIMIZE;
        }
        // Each flag suppresses its own message, so a pure move sends no WM_SIZE and a pure resize
        // no WM_MOVE.
        if (!(wp->flags & kNoClientMove)) Send(hwnd, WM_MOVE, 0, MAKELPARAM(org.x, org.y));
        if (!(wp->flags & kNoClientSize))
            Send(hwnd, WM_SIZE, maximized ? SIZE_MAXIMIZED : SIZE_RESTORED,
                 MAKELPARAM(client.right - client.left, client.bottom - client.top));
        return 0;
    }
    case WM_SETTEXT: {
        Lock lock(S().mutex);
        Window* w = GetQuiet(hwnd);
        if (!w) return FALSE;
        // A null pointer empties the text. Nothing is drawn here; only the flag below is set.
        w->text = lParam ? reinterpret_cast<LPCWSTR>(lParam) : u"";
        w->ncPending = true;
        return TRUE;
    }
    case WM_GETTEXT: {
        Lock lock(S().mutex);
        Window* w = GetQuiet(hwnd);
        auto* out = reinterpret_cast<LPWSTR>(lParam);
        if (!w || !out || wParam == 0) return 0;
        // wParam counts the terminator: "Hello" with 4 copies "Hel" and returns 3. The zero check
        // above keeps the subtraction from wrapping round.
        size_t n = std::min<size_t>(w->text.size(), wParam - 1);
        std::memcpy(out, w->text.data(), n * 2);
        out[n] = 0;
        return LRESULT(n);
    }
    case WM_GETTEXTLENGTH: {
        Lock lock(S().mutex);
        Window* w = GetQuiet(hwnd);
        return w ? LRESULT(w->text.size()) : 0;
    }
    case WM_PAINT: {
        PAINTSTRUCT ps;
        // The pair draws nothing but validates the update region; without it WM_PAINT would keep
        // coming back.
        BeginPaint(hwnd, &ps);
        EndPaint(hwnd, &ps);
        return 0;
    }
    case WM_NCPAINT: {
        Lock lock(S().mutex);
        if (Window* w = GetQuiet(hwnd)) PaintNonClient(w);
        return 0;
    }
    case WM_ERASEBKGND: {
        HBRUSH brush = nullptr;
        {
            Lock lock(S().mutex);
            Window* w = GetQuiet(hwnd);
            if (!w || !w->cls) return 0;
            // Copied out so that the fill below runs without the lock.
            brush = w->cls->brush;
        }
        if (!brush) return 0;
        RECT r;
        GetClientRect(hwnd, &r);
        FillRect(reinterpret_cast<HDC>(wParam), &r, brush);
        return 1;
    }
    case WM_NCHITTEST: {
        Lock lock(S().mutex);
        Window* w = GetQuiet(hwnd);
        if (!w) return HTNOWHERE;
        // The message carries screen coordinates, while the hit test takes them relative to the
        // window; they are read as signed because screen positions can be negative.
        POINT o = WindowOrigin(w);
        return NcHitTest(w, {GET_X_LPARAM(lParam) - o.x, GET_Y_LPARAM(lParam) - o.y});
    }
    case WM_NCLBUTTONDOWN:
    case WM_NCMOUSEMOVE:
    case WM_NCLBUTTONUP:
        if (wParam == HTHSCROLL || wParam == HTVSCROLL)
            ScrollBarMouse(hwnd, msg, int(wParam), {GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)});
        return 0;
    case WM_SETCURSOR: {
        HCURSOR cursor = nullptr;
        {
            Lock lock(S().mutex);
            Window* w = GetQuiet(hwnd);
            if (w && w->cls) cursor = w->cls->cursor;
        }
        // Over the frame, or when the class has no cursor, the current cursor stays.
        if (LOWORD(lParam) == HTCLIENT && cursor) SetCursor(cursor);
        return FALSE;
    }
    case WM_ACTIVATE:
        // A zero low word means deactivation, which must not pull the focus back.
        if (LOWORD(wParam) != 0) SetFocus(hwnd);
        return 0;
    case WM_MOUSEACTIVATE:
        return 1; // MA_ACTIVATE
    case WM_CLOSE:
        // A procedure that wants to keep its window open has to answer WM_CLOSE itself and not
        // pass it on.
        DestroyWindow(hwnd);
        return 0;
    case WM_MOUSEWHEEL: {
        // Unhandled wheel messages travel up to the parent.
        HWND parent = nullptr;
        {
            Lock lock(S().mutex);
            Window* w = GetQuiet(hwnd);
            // Only child windows forward. A parent that also ends up here repeats the step, so the
            // message climbs until a procedure handles it or a window without WS_CHILD is reached.
            if (w && (w->style & WS_CHILD) && w->parent) parent = w->parent->handle;
        }
        return parent ? SendMessageW(parent, msg, wParam, lParam) : 0;
    }
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORSTATIC:
    case WM_CTLCOLORDLG:
    case WM_CTLCOLORBTN: {
        HDC hdc = reinterpret_cast<HDC>(wParam);
        SetTextColor(hdc, GetSysColor(COLOR_WINDOWTEXT));
        // The DC's background colour and the returned brush use the same system colour, so the
        // area behind the text matches the fill around it.
        SetBkColor(hdc, GetSysColor(msg == WM_CTLCOLOREDIT ? COLOR_WINDOW : COLOR_BTNFACE));
        return reinterpret_cast<LRESULT>(
            GetSysColorBrush(msg == WM_CTLCOLOREDIT ? COLOR_WINDOW : COLOR_BTNFACE));
    }
    }
    return 0;
}

LRESULT DefWindowProcA(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    return DefWindowProcW(hwnd, msg, wParam, lParam);
}

LRESULT CallWindowProcW(WNDPROC proc, HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    return proc ? proc(hwnd, msg, wParam, lParam) : 0;
}
