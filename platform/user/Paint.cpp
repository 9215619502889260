// Invalidation and WM_PAINT, window device contexts, non-client drawing and
// the composition of a window tree into one picture.
#include <algorithm>
#include <cstring>
#include <iterator>

#include "user/Backend.h"
#include "user/UserInput.h"
#include "user/UserInternal.h"

namespace qvlt::user {
namespace {

// Records which part of a window needs repainting, hands it out for WM_PAINT and merges window
// surfaces into one picture. Invalidate grows a single update rectangle per window, UpdateTree
// sends WM_PAINT, and BeginPaint takes the rectangle as the clip of its DC and clears it. Drawing
// goes to the window's own surface; releasing the DC marks the top-level window dirty,
// PresentDirty passes it to the backend, and Compose builds its pixels. S().mutex guards the
// window state and gdi::Lock() the pixels; the compose functions take them in that order.
RECT ClientBounds(Window* w) {
    return {0, 0, w->client.right - w->client.left, w->client.bottom - w->client.top};
}

// MarkDirty relies on this climb ending at a window that PresentDirty finds among the desktop's
// children, so a top-level window must have a null parent.
Window* TopLevel(Window* w) {
    while (w->parent)
        w = w->parent;
    return w;
}

// Takes window coordinates, frame included, and a system colour index. It writes straight to the
// surface, so the caller holds the pixel lock and marks the window dirty.
void FillWin(Window* w, RECT r, int colour) {
    qvlt::gdi::FillSurface(*w->surface, r, qvlt::gdi::ToPixel(GetSysColor(colour)));
}

// Two-pixel sunken edge just outside `r` (window coordinates).
void SunkenEdge(Window* w, RECT r) {
    // Two nested one-pixel rings: for r = {2, 2, 100, 50} the outer one is {0, 0, 102, 52} and the
    // inner one {1, 1, 101, 51}. Dark goes top and left, light bottom and right, and the later
    // light fills take the shared corners.
    RECT o = r;
    InflateRect(&o, 2, 2);
    RECT i = r;
    InflateRect(&i, 1, 1);
    FillWin(w, {o.left, o.top, o.right, o.top + 1}, COLOR_BTNSHADOW);
    FillWin(w, {o.left, o.top, o.left + 1, o.bottom}, COLOR_BTNSHADOW);
    FillWin(w, {o.left, o.bottom - 1, o.right, o.bottom}, COLOR_BTNHIGHLIGHT);
    FillWin(w, {o.right - 1, o.top, o.right, o.bottom}, COLOR_BTNHIGHLIGHT);
    FillWin(w, {i.left, i.top, i.right - 1, i.top + 1}, COLOR_3DDKSHADOW);
    FillWin(w, {i.left, i.top, i.left + 1, i.bottom - 1}, COLOR_3DDKSHADOW);
    FillWin(w, {i.left, i.bottom - 1, i.right, i.bottom}, COLOR_3DLIGHT);
    FillWin(w, {i.right - 1, i.top, i.right, i.bottom}, COLOR_3DLIGHT);
}

// The part of the output that window w, placed at (ox, oy), gives pixels to.
RECT Visible(const Window* w, int outW, int outH, int ox, int oy, RECT clip) {
    const qvlt::gdi::Surface& s = *w->surface;
    // A window 100 wide placed at x = -20 gives output columns 0..80. Without an overlap the
    // result is inverted, so callers must test right > left before using a width.
    return RECT{std::max<LONG>({clip.left, ox, 0}), std::max<LONG>({clip.top, oy, 0}),
                std::min<LONG>({clip.right, ox + s.width, outW}),
                std::min<LONG>({clip.bottom, oy + s.height, outH})};
}

// Touching edges count as covered, so a child exactly as large as the visible part hides it.
bool Covers(const RECT& outer, const RECT& inner) {
    return outer.left <= inner.left && outer.top <= inner.top && outer.right >= inner.right &&
           outer.bottom >= inner.bottom;
}

// Draws w and then its children over it. (ox, oy) is where the surface's top left corner lies in
// the output and may be negative. The clip shrinks on the way down, so a grandchild cannot draw
// outside its grandparent's client area.
void ComposeInto(Window* w, uint32_t* out, int outW, int outH, int ox, int oy, RECT clip) {
    qvlt::gdi::Surface& s = *w->surface;
    const RECT r = Visible(w, outW, outH, ox, oy, clip);
    // Children are clipped to this window's client area and drawn bottom up.
    RECT cc{ox + w->client.left, oy + w->client.top, ox + w->client.right, oy + w->client.bottom};
    RECT childClip{std::max(clip.left, cc.left), std::max(clip.top, cc.top),
                   std::min(clip.right, cc.right), std::min(clip.bottom, cc.bottom)};
    const bool bChildren = childClip.right > childClip.left && childClip.bottom > childClip.top;
    // A child that covers all of this window hides it and the children below
    // it: only what is visible is copied.
    auto from = w->children.rbegin();
    bool bCovered = false;
    if (bChildren)
        for (auto it = w->children.begin(); it != w->children.end(); ++it) {
            // The list runs from topmost to bottommost, so the first match is the highest child
            // that hides the rest.
            const Window* c = *it;
            if (!(c->style & WS_VISIBLE)) continue;
            if (Covers(
                    Visible(c, outW, outH, cc.left + c->rect.left, cc.top + c->rect.top, childClip),
                    r)) {
                // A reverse iterator refers to the element before its base, hence next(it). With
                // children A, B, C from the top and B covering, drawing starts at B and goes on to
                // A; C and this window are skipped.
                from = std::make_reverse_iterator(std::next(it));
                bCovered = true;
                break;
            }
        }
    // Output column 50 of a window at ox = 30 comes from surface column 20. The width test keeps
    // an inverted rectangle from turning into a huge size_t byte count; pixels are 4 bytes.
    if (!bCovered)
        for (int y = r.top; y < r.bottom; ++y)
            if (r.right > r.left)
                std::memcpy(out + size_t(y) * outW + r.left, s.Row(y - oy) + (r.left - ox),
                            size_t(r.right - r.left) * 4);
    if (!bChildren) return;
    for (auto it = from; it != w->children.rend(); ++it) {
        Window* c = *it;
        if (!(c->style & WS_VISIBLE)) continue;
        // A child's rectangle is relative to the client area of its parent, so the offset starts
        // there and not at the window corner.
        ComposeInto(c, out, outW, outH, cc.left + c->rect.left, cc.top + c->rect.top, childClip);
    }
}

} // namespace

// The caller holds S().mutex. The rectangle is in client coordinates and is cut to the client
// area; null means the whole of it.
void Invalidate(Window* w, const RECT* rect, bool erase, bool children) {
    RECT bounds = ClientBounds(w);
    RECT r = bounds;
    if (rect) IntersectRect(&r, rect, &bounds);
    if (!IsRectEmpty(&r)) {
        // The update rectangle counts only while updatePending is set, otherwise it may be stale.
        // The union is a bounding box: {0, 0, 10, 10} and {50, 50, 60, 60} give {0, 0, 60, 60}.
        if (w->updatePending)
            UnionRect(&w->update, &w->update, &r);
        else
            w->update = r;
        w->updatePending = true;
        // A later call without erase does not take back an erase that is still pending.
        if (erase) w->erasePending = true;
        if (w->queue) w->queue->Wake();
    }
    // Children are invalidated whole; the rectangle is not translated for them.
    if (children)
        for (Window* c : w->children)
            Invalidate(c, nullptr, erase, true);
}

// Just sets a flag, so many drawing calls lead to one Present.
void MarkDirty(Window* w) {
    if (w == S().desktop) return;
    TopLevel(w)->dirty = true;
}

// Presents the visible top-level windows of the calling thread. Hidden ones keep their flag and
// are presented once they are shown.
void PresentDirty() {
    std::vector<HWND> dirty;
    {
        Lock lock(S().mutex);
        DWORD tid = CurrentTid();
        for (Window* w : S().desktop->children)
            if (w->dirty && w->tid == tid && (w->style & WS_VISIBLE)) {
                // Cleared before Present, so drawing that happens meanwhile marks the window again
                // instead of being lost.
                w->dirty = false;
                dirty.push_back(w->handle);
            }
    }
    // Handles are used after the lock is released, because a window may be gone by then and a kept
    // pointer would dangle.
    for (HWND h : dirty)
        qvlt::backend::Current().Present(h);
}

// Works from the outside in: border, frame, caption, sunken edge, scroll bars. r is what remains
// inside the parts drawn so far.
void PaintNonClient(Window* w) {
    std::lock_guard g(qvlt::gdi::Lock());
    int W = w->rect.right - w->rect.left, H = w->rect.bottom - w->rect.top;
    RECT r{0, 0, W, H};
    if (w->style & WS_BORDER) {
        FillWin(w, {0, 0, W, 1}, COLOR_WINDOWFRAME);
        FillWin(w, {0, H - 1, W, H}, COLOR_WINDOWFRAME);
        FillWin(w, {0, 0, 1, H}, COLOR_WINDOWFRAME);
        FillWin(w, {W - 1, 0, W, H}, COLOR_WINDOWFRAME);
    }
    // The first matching style decides, and the width includes the one-pixel border.
    int frame = 0;
    if (w->style & WS_THICKFRAME)
        frame = GetSystemMetrics(SM_CXFRAME);
    else if ((w->style & WS_DLGFRAME) || (w->exStyle & WS_EX_DLGMODALFRAME))
        frame = GetSystemMetrics(SM_CXDLGFRAME);
    else if (w->style & WS_BORDER)
        frame = 1;
    if (frame > 1) {
        // With a border and a frame of 3, the bands cover pixels 1 and 2 and leave the border line
        // at 0. A frame of 1 is the border itself and needs no band.
        int b = (w->style & WS_BORDER) ? 1 : 0;
        FillWin(w, {b, b, W - b, frame}, COLOR_BTNFACE);
        FillWin(w, {b, H - frame, W - b, H - b}, COLOR_BTNFACE);
        FillWin(w, {b, b, frame, H - b}, COLOR_BTNFACE);
        FillWin(w, {W - frame, b, W - b, H - b}, COLOR_BTNFACE);
    }
    InflateRect(&r, -frame, -frame);
    // WS_CAPTION consists of two bits that other styles use singly, so both have to be present.
    if ((w->style & WS_CAPTION) == WS_CAPTION) {
        int ch = GetSystemMetrics(SM_CYCAPTION);
        FillWin(w, {r.left, r.top, r.right, r.top + ch}, COLOR_ACTIVECAPTION);
        if (!w->text.empty()) {
            RECT title{r.left + 4, r.top, r.right - 4, r.top + ch};
            // The clip is the title area, so long text cannot run into the frame.
            HDC dc = qvlt::gdi::CreateWindowDc(w->surface, w->handle, {0, 0}, title);
            SetBkMode(dc, TRANSPARENT);
            SetTextColor(dc, GetSysColor(COLOR_CAPTIONTEXT));
            DrawTextW(dc, w->text.c_str(), int(w->text.size()), &title,
                      DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX | DT_END_ELLIPSIS);
            DeleteDC(dc);
        }
        r.top += ch;
    }
    if (w->exStyle & WS_EX_CLIENTEDGE) {
        RECT inner = r;
        // SunkenEdge draws outside the rectangle it gets, so this one is shrunk by 2 to keep the
        // edge within r.
        InflateRect(&inner, -2, -2);
        SunkenEdge(w, inner);
    }
    DrawScrollBars(w);
    MarkDirty(w);
}

} // namespace qvlt::user

using namespace qvlt::user;

BOOL InvalidateRect(HWND hwnd, const RECT* rect, BOOL erase) {
    Lock lock(S().mutex);
    // A null window means all top-level windows with their children; a single window is
    // invalidated without its children.
    if (!hwnd) {
        for (Window* w : S().desktop->children)
            Invalidate(w, nullptr, erase, true);
        return TRUE;
    }
    Window* w = Get(hwnd);
    if (!w) return FALSE;
    Invalidate(w, rect, erase, false);
    return TRUE;
}

BOOL ValidateRect(HWND hwnd, const RECT* rect) {
    Lock lock(S().mutex);
    Window* w = Get(hwnd);
    if (!w) return FALSE;
    // The update area is one rectangle: validating a part that covers it
    // clears it, a smaller part leaves it as it is.
    RECT bounds = ClientBounds(w);
    // For an update area of {10, 10, 50, 50}, validating {0, 0, 60, 60} clears it and {0, 0, 40,
    // 60} does not.
    if (!rect ||
        (rect->left <= w->update.left && rect->top <= w->update.top &&
         rect->right >= w->update.right && rect->bottom >= w->update.bottom) ||
        (rect->left <= bounds.left && rect->top <= bounds.top && rect->right >= bounds.right &&
         rect->bottom >= bounds.bottom)) {
        w->updatePending = false;
        w->erasePending = false;
        w->update = {0, 0, 0, 0};
    }
    return TRUE;
}

BOOL GetUpdateRect(HWND hwnd, LPRECT rect, BOOL) {
    Lock lock(S().mutex);
    Window* w = Get(hwnd);
    if (!w) return FALSE;
    // While nothing is pending the caller gets an empty rectangle, whatever the stored one holds.
    if (rect) *rect = w->updatePending ? w->update : RECT{0, 0, 0, 0};
    return w->updatePending;
}

// Paints a window before its children. State and child handles are copied under the lock and
// messages sent without it, since a WM_PAINT handler may destroy windows; handles that are gone
// are skipped on the next lookup. A hidden window ends the descent.
static void UpdateTree(HWND hwnd) {
    bool paint;
    std::vector<HWND> kids;
    {
        Lock lock(S().mutex);
        Window* w = GetQuiet(hwnd);
        if (!w || !IsVisibleLocked(w)) return;
        paint = w->updatePending || w->internalPaint;
        // Cleared here because a handler that does not call BeginPaint would otherwise be asked
        // again. updatePending stays until BeginPaint or a validation clears it.
        w->internalPaint = false;
        for (Window* c : w->children)
            kids.push_back(c->handle);
    }
    if (paint) Send(hwnd, WM_PAINT, 0, 0);
    for (HWND k : kids)
        UpdateTree(k);
}

BOOL UpdateWindow(HWND hwnd) {
    if (!IsWindow(hwnd)) return FALSE;
    UpdateTree(hwnd);
    return TRUE;
}

BOOL RedrawWindow(HWND hwnd, const RECT* update, HRGN, UINT flags) {
    {
        Lock lock(S().mutex);
        Window* w = hwnd ? Get(hwnd) : S().desktop;
        if (!w) return FALSE;
        bool kids = flags & RDW_ALLCHILDREN;
        if (flags & RDW_INVALIDATE) {
            // The desktop itself is not painted: its top-level windows are invalidated whole, and
            // the given rectangle is not used.
            if (w != S().desktop)
                Invalidate(w, update, flags & RDW_ERASE, kids);
            else
                for (Window* t : w->children)
                    Invalidate(t, nullptr, flags & RDW_ERASE, true);
        }
        if (flags & RDW_FRAME) w->ncPending = true;
        if (flags & RDW_INTERNALPAINT) w->internalPaint = true;
        // Comes after the invalidation, so when both flags are given validation wins for this
        // window.
        if (flags & RDW_VALIDATE) {
            w->updatePending = false;
            w->erasePending = false;
        }
        if (flags & RDW_NOERASE) w->erasePending = false;
    }
    // Must run outside the block above, as it sends messages.
    if ((flags & (RDW_UPDATENOW | RDW_ERASENOW)) && hwnd) UpdateTree(hwnd);
    return TRUE;
}

// Runs in two locked steps with WM_NCPAINT sent between them. The handler may destroy the window,
// so the second step looks it up again.
HDC BeginPaint(HWND hwnd, LPPAINTSTRUCT ps) {
    if (!ps) return nullptr;
    std::memset(ps, 0, sizeof *ps);
    bool nc;
    {
        Lock lock(S().mutex);
        Window* w = Get(hwnd);
        if (!w) return nullptr;
        nc = w->ncPending;
        w->ncPending = false;
    }
    if (nc) Send(hwnd, WM_NCPAINT, 1, 0);
    HDC hdc;
    bool erase;
    RECT paint;
    {
        Lock lock(S().mutex);
        Window* w = Get(hwnd);
        if (!w) return nullptr;
        paint = w->updatePending ? w->update : RECT{0, 0, 0, 0};
        erase = w->erasePending;
        // The update state is cleared before erasing and painting, so an area invalidated during
        // the paint stays pending for the next one.
        w->updatePending = false;
        w->erasePending = false;
        w->internalPaint = false;
        w->update = {0, 0, 0, 0};
        RECT clip = paint;
        // The update area is in client coordinates, the clip in window coordinates: with the
        // client at (3, 22), {0, 0, 10, 10} becomes {3, 22, 13, 32}. With nothing pending the clip
        // has no size and drawing leaves no trace.
        OffsetRect(&clip, w->client.left, w->client.top);
        hdc = qvlt::gdi::CreateWindowDc(w->surface, hwnd, {w->client.left, w->client.top}, clip);
    }
    ps->hdc = hdc;
    ps->rcPaint = paint;
    // fErase is TRUE when the handler returned zero, which tells the caller to fill the background
    // itself.
    ps->fErase = erase ? !Send(hwnd, WM_ERASEBKGND, WPARAM(hdc), 0) : FALSE;
    return hdc;
}

BOOL EndPaint(HWND hwnd, const PAINTSTRUCT* ps) {
    if (!ps) return FALSE;
    // Releasing the DC is also what marks the window dirty; without it the painted pixels would
    // not be presented.
    ReleaseDC(hwnd, ps->hdc);
    return TRUE;
}

HDC GetDC(HWND hwnd) {
    Lock lock(S().mutex);
    auto& s = S();
    if (!hwnd) {
        SIZE sz = qvlt::backend::Current().ScreenSize();
        // The screen surface is made on first use and then shared by later screen DCs.
        // ComposeScreen does not read it.
        if (!s.screenSurface) s.screenSurface = qvlt::gdi::NewSurface(sz.cx, sz.cy, 0);
        return qvlt::gdi::CreateWindowDc(s.screenSurface, nullptr, {0, 0}, {0, 0, sz.cx, sz.cy});
    }
    Window* w = Get(hwnd);
    if (!w) return nullptr;
    // The clip is the whole client area, whatever the update area is, and child windows are not
    // cut out.
    RECT clip = w->client;
    return qvlt::gdi::CreateWindowDc(w->surface, hwnd, {w->client.left, w->client.top}, clip);
}

// The origin is the window corner, so frame and caption can be drawn as well.
HDC GetWindowDC(HWND hwnd) {
    if (!hwnd) return GetDC(nullptr);
    Lock lock(S().mutex);
    Window* w = Get(hwnd);
    if (!w) return nullptr;
    RECT clip{0, 0, w->rect.right - w->rect.left, w->rect.bottom - w->rect.top};
    return qvlt::gdi::CreateWindowDc(w->surface, hwnd, {0, 0}, clip);
}

int ReleaseDC(HWND hwnd, HDC hdc) {
    // Read before DeleteDC, after which the handle is no longer valid. The owner comes from the DC
    // and not from the argument; a screen DC has none and marks nothing.
    HWND owner = qvlt::gdi::DcWindow(hdc);
    if (!DeleteDC(hdc)) return 0;
    (void)hwnd;
    if (owner) {
        Lock lock(S().mutex);
        if (Window* w = GetQuiet(owner)) MarkDirty(w);
    }
    return 1;
}

HWND WindowFromDC(HDC hdc) {
    return qvlt::gdi::DcWindow(hdc);
}

namespace qvlt::user {

// Builds the picture of one window at its surface size, frame and visible children included. It
// returns false for an unknown window and for the desktop; width and height may be null.
bool Compose(HWND hwnd, std::vector<uint32_t>& out, int* width, int* height) {
    Lock lock(S().mutex);
    Window* w = Get(hwnd);
    if (!w || w == S().desktop) return false;
    std::lock_guard g(qvlt::gdi::Lock());
    int W = w->surface->width, H = w->surface->height;
    out.resize(size_t(W) * size_t(H)); // every pixel is written: the window covers it all
    ComposeInto(w, out.data(), W, H, 0, 0, {0, 0, W, H});
    if (width) *width = W;
    if (height) *height = H;
    return true;
}

bool ComposeScreen(std::vector<uint32_t>& out, int* width, int* height) {
    SIZE sz = qvlt::backend::Current().ScreenSize();
    Lock lock(S().mutex);
    std::lock_guard g(qvlt::gdi::Lock());
    // Filled first, since the gaps between windows show the background.
    out.assign(size_t(sz.cx) * size_t(sz.cy), qvlt::gdi::ToPixel(GetSysColor(COLOR_BACKGROUND)));
    auto& tops = S().desktop->children;
    // The list starts with the topmost window, so it is walked backwards and higher windows
    // overwrite lower ones.
    for (auto it = tops.rbegin(); it != tops.rend(); ++it) {
        Window* w = *it;
        if (!(w->style & WS_VISIBLE)) continue;
        ComposeInto(w, out.data(), sz.cx, sz.cy, w->rect.left, w->rect.top, {0, 0, sz.cx, sz.cy});
    }
    if (width) *width = sz.cx;
    if (height) *height = sz.cy;
    return true;
}

} // namespace qvlt::user
