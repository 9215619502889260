// Window geometry: coordinates, hit windows, SetWindowPos and showing, deferred
// positions and the system metrics the non-client sizes come from.
#include <algorithm>

#include "kernel/winerror.h"
#include "user/Backend.h"
#include "user/UserInternal.h"

namespace qvlt::user {
namespace {

// One thickness serves all four sides, and the first matching style wins: 4 for WS_THICKFRAME,
// then 3 for a dialog frame, then 1 for WS_BORDER. WS_CAPTION contains WS_DLGFRAME, so a captioned
// window without a thick frame gets 3.
int FrameWidth(DWORD style, DWORD exStyle) {
    if (style & WS_THICKFRAME) return GetSystemMetrics(SM_CXFRAME);
    if ((style & WS_DLGFRAME) || (exStyle & WS_EX_DLGMODALFRAME))
        return GetSystemMetrics(SM_CXDLGFRAME);
    if (style & WS_BORDER) return GetSystemMetrics(SM_CXBORDER);
    return 0;
}

} // namespace

// A child's rect is relative to its parent's client area, so this and ClientOrigin call each other
// up the tree until a window has no parent or the desktop is its parent. With a parent client area
// at (104, 73), a child at (10, 10) has its origin at (114, 83). It walks live parent links, so
// hold the window lock.
POINT WindowOrigin(Window* w) {
    POINT p{w->rect.left, w->rect.top};
    if (w->parent && w->parent != S().desktop) {
        POINT o = ClientOrigin(w->parent);
        p.x += o.x;
        p.y += o.y;
    }
    return p;
}

// w->client is stored relative to the window's own top left corner, so it is added to the window
// origin. The desktop is the zero point of screen coordinates.
POINT ClientOrigin(Window* w) {
    if (w == S().desktop) return {0, 0};
    POINT p = WindowOrigin(w);
    return {p.x + w->client.left, p.y + w->client.top};
}

// One hidden ancestor is enough to hide the window. A null argument falls through the loop and
// yields true, so callers must check for null first.
bool IsVisibleLocked(Window* w) {
    for (; w; w = w->parent)
        if (!(w->style & WS_VISIBLE)) return false;
    return true;
}

// Any bar value other than SB_HORZ tests the vertical style.
bool HasBar(Window* w, int bar) {
    return w->style & (bar == SB_HORZ ? WS_HSCROLL : WS_VSCROLL);
}

// Works in window coordinates, from the outside in: frame, caption, edges, then scroll bars. A 300
// by 200 WS_OVERLAPPEDWINDOW loses 4 on each side and 19 for the caption, which leaves {4, 23,
// 296, 196}.
RECT CalcClient(DWORD style, DWORD exStyle, int width, int height) {
    RECT r{0, 0, width, height};
    int f = FrameWidth(style, exStyle);
    InflateRect(&r, -f, -f);
    // WS_CAPTION is two bits, WS_BORDER and WS_DLGFRAME. Testing for non-zero would give a caption
    // to a window that has only one of them.
    if ((style & WS_CAPTION) == WS_CAPTION) r.top += GetSystemMetrics(SM_CYCAPTION);
    if (exStyle & WS_EX_CLIENTEDGE) InflateRect(&r, -2, -2);
    if (exStyle & WS_EX_STATICEDGE) InflateRect(&r, -1, -1);
    if (style & WS_VSCROLL) r.right -= GetSystemMetrics(SM_CXVSCROLL);
    if (style & WS_HSCROLL) r.bottom -= GetSystemMetrics(SM_CYHSCROLL);
    // A window smaller than its frame would end up with inverted edges. At width 6 with a frame of
    // 4, left is 4 and right is 2, so right is raised to 4 and the client area is empty.
    if (r.right < r.left) r.right = r.left;
    if (r.bottom < r.top) r.bottom = r.top;
    return r;
}

// Returns the strip next to the client area that CalcClient took away, in the same window
// coordinates as w->client. When both bars are present, the square where they would meet belongs
// to neither rectangle. A missing bar gives an empty rectangle.
RECT BarRect(Window* w, int bar) {
    RECT r{0, 0, 0, 0};
    if (!HasBar(w, bar)) return r;
    if (bar == SB_HORZ) {
        int h = GetSystemMetrics(SM_CYHSCROLL);
        r = {w->client.left, w->client.bottom, w->client.right, w->client.bottom + h};
    } else {
        int wd = GetSystemMetrics(SM_CXVSCROLL);
        r = {w->client.right, w->client.top, w->client.right + wd, w->client.bottom};
    }
    return r;
}

} // namespace qvlt::user

using namespace qvlt::user;

// ---------------------------------------------------------------- geometry

BOOL GetClientRect(HWND hwnd, LPRECT rect) {
    Lock lock(S().mutex);
    Window* w = Get(hwnd);
    if (!w || !rect) return FALSE;
    // The desktop's size is asked from the backend instead of being read from its stored
    // rectangles.
    if (w == S().desktop) {
        SIZE sz = qvlt::backend::Current().ScreenSize();
        *rect = {0, 0, sz.cx, sz.cy};
        return TRUE;
    }
    *rect = {0, 0, w->client.right - w->client.left, w->client.bottom - w->client.top};
    return TRUE;
}

BOOL GetWindowRect(HWND hwnd, LPRECT rect) {
    Lock lock(S().mutex);
    Window* w = Get(hwnd);
    if (!w || !rect) return FALSE;
    if (w == S().desktop) {
        SIZE sz = qvlt::backend::Current().ScreenSize();
        *rect = {0, 0, sz.cx, sz.cy};
        return TRUE;
    }
    // w->rect may be relative to a parent, so only its size is used here; the position comes from
    // the walk up the tree.
    POINT o = WindowOrigin(w);
    *rect = {o.x, o.y, o.x + w->rect.right - w->rect.left, o.y + w->rect.bottom - w->rect.top};
    return TRUE;
}

BOOL ClientToScreen(HWND hwnd, LPPOINT pt) {
    Lock lock(S().mutex);
    Window* w = Get(hwnd);
    if (!w || !pt) return FALSE;
    POINT o = ClientOrigin(w);
    pt->x += o.x;
    pt->y += o.y;
    return TRUE;
}

BOOL ScreenToClient(HWND hwnd, LPPOINT pt) {
    Lock lock(S().mutex);
    Window* w = Get(hwnd);
    if (!w || !pt) return FALSE;
    POINT o = ClientOrigin(w);
    pt->x -= o.x;
    pt->y -= o.y;
    return TRUE;
}

int MapWindowPoints(HWND from, HWND to, LPPOINT points, UINT count) {
    Lock lock(S().mutex);
    POINT a{0, 0}, b{0, 0};
    // A null handle and the desktop both stand for screen coordinates and keep the offset at zero.
    if (from && from != S().desktop->handle) {
        Window* w = Get(from);
        if (!w) return 0;
        a = ClientOrigin(w);
    }
    if (to && to != S().desktop->handle) {
        Window* w = Get(to);
        if (!w) return 0;
        b = ClientOrigin(w);
    }
    // One offset serves all points. From a client area at (100, 100) to one at (30, 40), each
    // point moves by (70, 60).
    int dx = a.x - b.x, dy = a.y - b.y;
    // Null points are accepted: nothing is converted, but the offset is still returned.
    for (UINT i = 0; points && i < count; ++i) {
        points[i].x += dx;
        points[i].y += dy;
    }
    // A zero result means either a failure or two equal origins. Resetting the last error on
    // success gives the caller something to tell them apart by.
    SetError(ERROR_SUCCESS);
    // Each offset is cut to 16 bits, so a caller must read the halves as signed shorts to get
    // negative offsets back.
    return MAKELONG(WORD(dx), WORD(dy));
}

namespace qvlt::user {
// Finds the deepest enabled window under a screen point; the caller holds the window lock. The
// first match in a children list wins, so the lists must run from front to back. A disabled
// top-level window is itself the answer, while a disabled child leaves the hit with its parent.
Window* WindowAt(POINT screen) {
    auto& s = S();
    for (Window* top : s.desktop->children) {
        if (!(top->style & WS_VISIBLE)) continue;
        POINT o = WindowOrigin(top);
        RECT r{o.x, o.y, o.x + top->rect.right - top->rect.left,
               o.y + top->rect.bottom - top->rect.top};
        if (!PtInRect(&r, screen)) continue;
        Window* w = top;
        for (;;) {
            if (w->style & WS_DISABLED) break;
            POINT c = ClientOrigin(w);
            POINT local{screen.x - c.x, screen.y - c.y};
            RECT cr{0, 0, w->client.right - w->client.left, w->client.bottom - w->client.top};
            // A point on the frame, caption or scroll bars belongs to this window, so its children
            // are not searched.
            if (!PtInRect(&cr, local)) break;
            Window* hit = nullptr;
            for (Window* k : w->children) {
                if (!(k->style & WS_VISIBLE)) continue;
                if (PtInRect(&k->rect, local)) {
                    hit = k;
                    break;
                }
            }
            // The search stops at the first visible child under the point. If that child is
            // disabled, siblings behind it are not tried.
            if (!hit || (hit->style & WS_DISABLED)) break;
            w = hit;
        }
        return w;
    }
    return nullptr;
}
} // namespace qvlt::user

HWND WindowFromPoint(POINT pt) {
    Lock lock(S().mutex);
    Window* w = WindowAt(pt);
    return w ? w->handle : nullptr;
}

HWND ChildWindowFromPoint(HWND parent, POINT pt) {
    Lock lock(S().mutex);
    Window* w = Get(parent);
    if (!w) return nullptr;
    RECT cr{0, 0, w->client.right - w->client.left, w->client.bottom - w->client.top};
    // pt is in the parent's client coordinates. Unlike WindowAt, the search below looks at direct
    // children only and also finds hidden and disabled ones.
    if (w != S().desktop && !PtInRect(&cr, pt)) return nullptr;
    for (Window* k : w->children)
        if (PtInRect(&k->rect, pt)) return k->handle;
    return parent;
}

// Runs in stages: fill in the request, let the window alter it, compute the client area, store the
// result, then notify. The window lock is dropped around each Send because the window procedure
// may call back into this code or destroy the window. That is why the handle is looked up again
// each time the lock is retaken.
BOOL SetWindowPos(HWND hwnd, HWND insertAfter, int x, int y, int cx, int cy, UINT flags) {
    WINDOWPOS wp{hwnd, insertAfter, x, y, cx, cy, flags};
    {
        Lock lock(S().mutex);
        Window* w = Get(hwnd);
        if (!w || w == S().desktop) return FALSE;
        // Ignored coordinates are replaced by the current ones, so the handler sees real values
        // and newRect can be built without looking at the flags.
        if (flags & SWP_NOMOVE) wp.x = w->rect.left, wp.y = w->rect.top;
        if (flags & SWP_NOSIZE)
            wp.cx = w->rect.right - w->rect.left, wp.cy = w->rect.bottom - w->rect.top;
        // Showing a visible window or hiding a hidden one is dropped from the request. Otherwise a
        // repeated show would count as a new one below and force a full repaint.
        if ((w->style & WS_VISIBLE) && (flags & SWP_SHOWWINDOW)) wp.flags &= ~SWP_SHOWWINDOW;
        if (!(w->style & WS_VISIBLE) && (flags & SWP_HIDEWINDOW)) wp.flags &= ~SWP_HIDEWINDOW;
    }
    // The handler may edit wp through the pointer, so the steps after this use wp and not the
    // original arguments.
    if (!(flags & SWP_NOSENDCHANGING)) Send(hwnd, WM_WINDOWPOSCHANGING, 0, LPARAM(&wp));
    wp.cx = std::max(wp.cx, 0);
    wp.cy = std::max(wp.cy, 0);
    RECT newRect{wp.x, wp.y, wp.x + wp.cx, wp.y + wp.cy};
    RECT oldRect, oldClient;
    DWORD style, exStyle;
    {
        Lock lock(S().mutex);
        Window* w = Get(hwnd);
        if (!w) return FALSE;
        oldRect = w->rect;
        oldClient = w->client;
        style = w->style;
        exStyle = w->exStyle;
    }
    // Only the dimensions count. A pure move keeps the stored client rectangle, which is relative
    // to the window.
    bool sized = (newRect.right - newRect.left != oldRect.right - oldRect.left) ||
                 (newRect.bottom - newRect.top != oldRect.bottom - oldRect.top);
    RECT client = oldClient;
    if (sized || (wp.flags & SWP_FRAMECHANGED)) {
        NCCALCSIZE_PARAMS p{};
        // Entry 0 goes in as the new window rectangle and comes back as the new client rectangle;
        // entries 1 and 2 hold the old window and client rectangles. All are in the parent's
        // coordinates, hence the conversion back to window coordinates after the call.
        p.rgrc[0] = newRect;
        p.rgrc[1] = oldRect;
        p.rgrc[2] = {oldRect.left + oldClient.left, oldRect.top + oldClient.top,
                     oldRect.left + oldClient.right, oldRect.top + oldClient.bottom};
        p.lppos = &wp;
        Send(hwnd, WM_NCCALCSIZE, TRUE, LPARAM(&p));
        client = {p.rgrc[0].left - newRect.left, p.rgrc[0].top - newRect.top,
                  p.rgrc[0].right - newRect.left, p.rgrc[0].bottom - newRect.top};
    }
    bool topLevel, ncNow;
    {
        Lock lock(S().mutex);
        Window* w = Get(hwnd);
        if (!w) return FALSE;
        topLevel = !w->parent;
        w->rect = newRect;
        w->client = client;
        if (!(wp.flags & SWP_NOZORDER)) {
            // The topmost bit is brought up to date before LinkAt places the window in its list.
            // Child windows never change it here.
            if (topLevel && wp.hwndInsertAfter == HWND_TOPMOST) w->exStyle |= WS_EX_TOPMOST;
            if (topLevel && wp.hwndInsertAfter == HWND_NOTOPMOST) w->exStyle &= ~WS_EX_TOPMOST;
            LinkAt(w, wp.hwndInsertAfter);
        }
        bool shown = false;
        if (wp.flags & SWP_SHOWWINDOW) {
            w->style |= WS_VISIBLE;
            shown = true;
        }
        if (wp.flags & SWP_HIDEWINDOW) w->style &= ~WS_VISIBLE;
        if (sized) {
            // The GDI lock is taken while the window lock is held. Code that takes them in the
            // opposite order could deadlock with this.
            std::lock_guard g(qvlt::gdi::Lock());
            // The surface covers the whole window including its frame, so it follows the window
            // size and not the client size.
            qvlt::gdi::ResizeSurface(*w->surface, wp.cx, wp.cy, 0xFFFFFF);
        }
        bool clientSized = client.right - client.left != oldClient.right - oldClient.left ||
                           client.bottom - client.top != oldClient.bottom - oldClient.top;
        if (sized || (wp.flags & SWP_FRAMECHANGED)) w->ncPending = true;
        if (shown || ((sized || clientSized) && !(wp.flags & SWP_NOREDRAW))) {
            w->ncPending = true;
            Invalidate(w, nullptr, true, false);
        }
        // A frame repaint that is due stays pending while the window or an ancestor is hidden. The
        // flag is cleared under the lock, and the message goes out after the lock is released.
        ncNow = w->ncPending && IsVisibleLocked(w);
        if (ncNow) w->ncPending = false;
        if (client.right - client.left == oldClient.right - oldClient.left &&
            client.bottom - client.top == oldClient.bottom - oldClient.top)
            wp.flags |= kNoClientSize;
        // The client position is compared in the parent's coordinates. A frame that grows by one
        // pixel therefore counts as a client move even if the window stayed where it was.
        if (newRect.left + client.left == oldRect.left + oldClient.left &&
            newRect.top + client.top == oldRect.top + oldClient.top)
            wp.flags |= kNoClientMove;
        (void)style;
        (void)exStyle;
    }
    if (ncNow) Send(hwnd, WM_NCPAINT, 1, 0);
    if (topLevel) qvlt::backend::Current().WindowChanged(hwnd);
    // Sent even when nothing changed; the two client flags set above tell the handler whether the
    // client area moved or changed size.
    Send(hwnd, WM_WINDOWPOSCHANGED, 0, LPARAM(&wp));
    return TRUE;
}

BOOL MoveWindow(HWND hwnd, int x, int y, int width, int height, BOOL repaint) {
    return SetWindowPos(hwnd, nullptr, x, y, width, height,
                        SWP_NOZORDER | SWP_NOACTIVATE | (repaint ? 0 : SWP_NOREDRAW));
}

BOOL ShowWindow(HWND hwnd, int cmd) {
    bool wasVisible, child;
    {
        Lock lock(S().mutex);
        Window* w = Get(hwnd);
        if (!w) return FALSE;
        // This becomes the return value: whether the window was visible before, not whether the
        // call worked.
        wasVisible = w->style & WS_VISIBLE;
        child = w->style & WS_CHILD;
        if (cmd == SW_MINIMIZE || cmd == SW_SHOWMINIMIZED || cmd == SW_SHOWMINNOACTIVE)
            w->style |= WS_MINIMIZE;
        else if (cmd != SW_HIDE)
            w->style &= ~WS_MINIMIZE;
    }
    bool show = cmd != SW_HIDE;
    // A child falls through to the ordinary show path and keeps its size.
    if (cmd == SW_SHOWMAXIMIZED && !child) {
        RECT wa;
        SystemParametersInfoW(SPI_GETWORKAREA, 0, &wa, 0);
        {
            Lock lock(S().mutex);
            if (Window* w = GetQuiet(hwnd)) w->style |= WS_MAXIMIZE;
        }
        if (!wasVisible) Send(hwnd, WM_SHOWWINDOW, TRUE, 0);
        SetWindowPos(hwnd, HWND_TOP, wa.left, wa.top, wa.right - wa.left, wa.bottom - wa.top,
                     SWP_SHOWWINDOW | SWP_FRAMECHANGED);
    } else if (show != wasVisible) {
        // Reached only when visibility really changes, so showing a visible window sends nothing.
        Send(hwnd, WM_SHOWWINDOW, show, 0);
        UINT flags =
            SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | (show ? SWP_SHOWWINDOW : SWP_HIDEWINDOW);
        bool activate = show && !child && cmd != SW_SHOWNA && cmd != SW_SHOWNOACTIVATE &&
                        cmd != SW_SHOWMINNOACTIVE;
        if (!activate) flags |= SWP_NOACTIVATE;
        // The zero position and size and HWND_TOP are placeholders, since the flags switch off
        // moving, sizing and reordering.
        SetWindowPos(hwnd, HWND_TOP, 0, 0, 0, 0, flags);
        if (activate) SetActiveWindow(hwnd);
        if (!show && !child) PassActivationToOwner(hwnd);
        // Keyboard focus must not stay in a hidden window or one of its descendants. It moves to
        // the parent of a hidden child, or to no window when a top-level window is hidden.
        if (!show) {
            HWND focus = GetFocus();
            if (focus && (focus == hwnd || IsChild(hwnd, focus))) {
                HWND parent = child ? GetParent(hwnd) : nullptr;
                SetFocus(parent);
            }
        }
    }
    return wasVisible;
}

BOOL IsWindowVisible(HWND hwnd) {
    Lock lock(S().mutex);
    Window* w = GetQuiet(hwnd);
    // The null check is needed because IsVisibleLocked answers true for null.
    return w && IsVisibleLocked(w);
}

// ---------------------------------------------------------------- deferred positions

namespace {
struct DeferList {
    std::vector<WINDOWPOS> items; // under the window lock
};

// Every layout makes and ends a list, so the slots are few and the generations
// many: a stale HDWP stays stale for 8191 lists of its slot.
using DeferLists = qvlt::HandleTable<DeferList, qvlt::HandleKind::DeferWindowPos, 13>;

DeferLists& Defers() {
    // Allocated once and never freed, so the table can still be used while static objects are
    // being destroyed at exit.
    static auto* lists = new DeferLists(ERROR_INVALID_DWP_HANDLE);
    return *lists;
}

// An HDWP carries the table's number in a pointer type and must never be dereferenced.
uintptr_t ValueOf(HDWP dwp) {
    return reinterpret_cast<uintptr_t>(dwp);
}
} // namespace

HDWP BeginDeferWindowPos(int count) {
    if (count < 0) {
        SetError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    auto list = std::make_shared<DeferList>();
    // The count is only a hint for the first allocation. It is capped at 1024 so that a huge value
    // cannot reserve huge memory, and the list can still grow past it.
    list->items.reserve(size_t(std::min(count, 1024)));
    const uintptr_t value = Defers().Insert(std::move(list));
    if (!value) SetError(ERROR_NOT_ENOUGH_MEMORY);
    return reinterpret_cast<HDWP>(value);
}

HDWP DeferWindowPos(HDWP dwp, HWND hwnd, HWND insertAfter, int x, int y, int cx, int cy,
                    UINT flags) {
    // The shared pointer keeps the list alive here even if another thread removes the handle in
    // the meantime.
    const std::shared_ptr<DeferList> d = Defers().Find(ValueOf(dwp));
    if (!d) return nullptr;
    Lock lock(S().mutex);
    if (!Get(hwnd)) return nullptr;
    // A window appears at most once in a list. Deferring it again replaces the whole earlier
    // entry, flags included, but keeps its place in the order.
    for (auto& item : d->items)
        if (item.hwnd == hwnd) {
            item = {hwnd, insertAfter, x, y, cx, cy, flags};
            return dwp;
        }
    d->items.push_back({hwnd, insertAfter, x, y, cx, cy, flags});
    return dwp;
}

BOOL EndDeferWindowPos(HDWP dwp) {
    std::vector<WINDOWPOS> items;
    {
        // The handle is removed before anything is moved, so it is used up even when a later step
        // fails.
        const std::shared_ptr<DeferList> d = Defers().Remove(ValueOf(dwp));
        if (!d) return FALSE;
        Lock lock(S().mutex);
        // The entries are taken out under the lock and applied without it, because SetWindowPos
        // sends messages.
        items = std::move(d->items);
    }
    BOOL ok = TRUE;
    // Windows are moved one after the other. A failure makes the result FALSE but does not stop or
    // undo the rest.
    for (auto& i : items)
        if (!SetWindowPos(i.hwnd, i.hwndInsertAfter, i.x, i.y, i.cx, i.cy, i.flags)) ok = FALSE;
    return ok;
}

// ---------------------------------------------------------------- metrics

BOOL AdjustWindowRectEx(LPRECT rect, DWORD style, BOOL menu, DWORD exStyle) {
    if (!rect) return FALSE;
    // Measures the borders by running CalcClient on a 1000 by 1000 sample, large enough not to hit
    // its clamping. WS_OVERLAPPEDWINDOW gives {4, 23, 996, 996}, so {0, 0, 300, 200} grows to {-4,
    // -23, 304, 204}. Scroll bar styles are masked out and add nothing.
    RECT c = CalcClient(style & ~(WS_HSCROLL | WS_VSCROLL), exStyle, 1000, 1000);
    rect->left -= c.left;
    rect->top -= c.top;
    rect->right += 1000 - c.right;
    rect->bottom += 1000 - c.bottom;
    if (menu) rect->top -= GetSystemMetrics(SM_CYMENU);
    return TRUE;
}

int GetSystemMetrics(int index) {
    switch (index) {
    case SM_CXSCREEN:
    case SM_CXVIRTUALSCREEN:
        return qvlt::backend::Current().ScreenSize().cx;
    case SM_CYSCREEN:
    case SM_CYVIRTUALSCREEN:
        return qvlt::backend::Current().ScreenSize().cy;
    case SM_CXFULLSCREEN: {
        RECT wa = qvlt::backend::Current().WorkArea();
        return wa.right - wa.left;
    }
    case SM_CYFULLSCREEN: {
        RECT wa = qvlt::backend::Current().WorkArea();
        // The 19 matches SM_CYCAPTION above the client area of a maximized window; change the two
        // together.
        return wa.bottom - wa.top - 19;
    }
    case SM_CXVSCROLL:
    case SM_CYHSCROLL:
    case SM_CYVSCROLL:
    case SM_CXHSCROLL:
    case SM_CYVTHUMB:
    case SM_CXHTHUMB:
        // CalcClient, BarRect and AdjustWindowRectEx build on these fixed sizes, so a change here
        // moves the client area of windows laid out afterwards.
        return 17;
    case SM_CYCAPTION:
    case SM_CYMENU:
        return 19;
    case SM_CXBORDER:
    case SM_CYBORDER:
    case SM_CMONITORS:
        return 1;
    case SM_CXDLGFRAME:
    case SM_CYDLGFRAME:
        return 3;
    case SM_CXFRAME:
    case SM_CYFRAME:
    case SM_CXDOUBLECLK:
    case SM_CYDOUBLECLK:
        return 4;
    case SM_CXEDGE:
    case SM_CYEDGE:
        return 2;
    case SM_CXICON:
    case SM_CYICON:
    case SM_CXCURSOR:
    case SM_CYCURSOR:
        return 32;
    case SM_CXSMICON:
    case SM_CYSMICON:
        return 16;
    case SM_CXMIN:
        return 112;
    case SM_CYMIN:
        return 27;
    case SM_SWAPBUTTON:
        return 0;
    }
    // An unknown index gives 0, which a caller cannot tell from a metric that really is 0.
    return 0;
}

BOOL SystemParametersInfoW(UINT action, UINT, PVOID pvParam, UINT) {
    // The work area is the one supported query, and ShowWindow relies on it to maximize. Other
    // actions, or a null buffer, fail with an error.
    if (action == SPI_GETWORKAREA && pvParam) {
        *static_cast<RECT*>(pvParam) = qvlt::backend::Current().WorkArea();
        return TRUE;
    }
    SetError(ERROR_INVALID_PARAMETER);
    return FALSE;
}

HWND SetParent(HWND hwnd, HWND newParent) {
    HWND previous = nullptr;
    bool wasTopLevel = false, nowTopLevel = false;
    {
        Lock lock(S().mutex);
        auto& s = S();
        Window* w = Get(hwnd);
        if (!w || w == s.desktop) return nullptr;
        Window* np = nullptr;
        // Null and the desktop both leave np null, meaning no parent.
        if (newParent && newParent != s.desktop->handle) {
            np = Get(newParent);
            if (!np) return nullptr;
        }
        // Not under itself or one of its descendants.
        for (Window* p = np; p; p = p->parent)
            if (p == w) {
                SetError(ERROR_INVALID_PARAMETER);
                return nullptr;
            }
        if (!(w->style & WS_CHILD)) {
            // A top-level window keeps its place; the new parent owns it.
            previous = s.desktop->handle;
            // An owner has to be a top-level window, so the walk climbs from the given parent to
            // its root. With no new parent the owner is cleared.
            Window* own = np;
            while (own && own->parent)
                own = own->parent;
            w->owner = own;
            return previous;
        }
        // A WS_CHILD window cannot become top-level here; the style would have to change first.
        if (!np) {
            SetError(ERROR_TLW_WITH_WSCHILD);
            return nullptr;
        }
        previous = w->parent ? w->parent->handle : s.desktop->handle;
        // Setting the same parent again changes nothing, not even the order among the siblings.
        if (w->parent == np) return previous;
        wasTopLevel = !w->parent;
        MarkDirty(w); // the old top-level window shows the place empty now
        Unlink(w);
        // w->rect is left alone, so the same numbers now count from the new parent's client area.
        w->parent = np;
        LinkAt(w, HWND_TOP);
        nowTopLevel = false;
        // Its own pixels are kept; it repaints, and the new top level presents.
        Invalidate(w, nullptr, true, true);
        MarkDirty(w);
    }
    // The window itself lives on. The backend is told to drop it because it is no longer
    // top-level, and this is done after the window lock is released.
    if (wasTopLevel && !nowTopLevel) qvlt::backend::Current().WindowDestroyed(hwnd);
    return previous;
}
