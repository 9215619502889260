// Window scroll bars: state, drawing in the non-client area, hit testing and
// the mouse behaviour that turns presses and drags into WM_HSCROLL/WM_VSCROLL.
#include <algorithm>

#include "user/UserInternal.h"

namespace qvlt::user {
namespace {

constexpr UINT SWP_FRAME_ONLY =
    SWP_FRAMECHANGED | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE;

// Layout of one bar along its length.
struct BarLayout {
    int length = 0;     // whole bar
    int arrow = 0;      // each arrow button
    int thumbStart = 0; // from the bar's start
    int thumbSize = 0;  // 0 when there is no thumb
};

// The last position at which a full page still fits: 0..99 with a page of 10 ends at 90. A page of
// 0 or 1 allows the maximum itself.
int MaxPos(const ScrollBar& b) {
    return b.max - std::max(b.page - 1, 0);
}

// There is something to scroll while the page is smaller than the range: for 0..99 a page of 99
// needs the bar, a page of 100 does not.
bool Needed(const ScrollBar& b) {
    return b.page == 0 ? b.max > b.min : b.page <= b.max - b.min;
}

BarLayout Layout(Window* w, int bar, bool tracking) {
    BarLayout l;
    RECT r = BarRect(w, bar);
    l.length = bar == SB_HORZ ? r.right - r.left : r.bottom - r.top;
    int thickness = bar == SB_HORZ ? r.bottom - r.top : r.right - r.left;
    // A bar too short for two square arrows is split between them, which leaves no usable track.
    l.arrow = std::min(thickness, l.length / 2);
    int track = l.length - 2 * l.arrow;
    const ScrollBar& b = w->bars[bar];
    // These cases return with a thumb size of 0, which drawing and hit testing read as no thumb.
    if (b.disabled || track <= 0 || !Needed(b)) return l;
    int range = b.max - b.min + 1;
    // A bar 200 long and 16 thick has a track of 168; with range 100 and page 10 the thumb is 168
    // * 10 / 100 = 16 pixels, and 8 is the least. The 64-bit product avoids overflow with large
    // ranges.
    l.thumbSize =
        b.page ? std::max(int(int64_t(track) * b.page / range), 8) : GetSystemMetrics(SM_CXHTHUMB);
    if (l.thumbSize > track) {
        l.thumbSize = 0;
        return l;
    }
    int pos = tracking ? b.trackPos : b.pos;
    int span = MaxPos(b) - b.min;
    // Continuing the example, position 45 of a span of 90 gives 16 + (168 - 16) * 45 / 90 = 92. A
    // span of 0 keeps the thumb beside the first arrow.
    l.thumbStart =
        l.arrow + (span > 0 ? int(int64_t(track - l.thumbSize) * (pos - b.min) / span) : 0);
    return l;
}

// Can be negative or beyond the length when the pointer leaves the bar during a drag.
int Along(Window* w, int bar, POINT windowPt) {
    RECT r = BarRect(w, bar);
    return bar == SB_HORZ ? windowPt.x - r.left : windowPt.y - r.top;
}

void Fill(Window* w, RECT r, int colour) {
    gdi::FillSurface(*w->surface, r, gdi::ToPixel(GetSysColor(colour)));
}

// A raised look: light top and left, then dark bottom and right, which take the shared corners.
void Button(Window* w, RECT r) {
    Fill(w, r, COLOR_BTNFACE);
    Fill(w, {r.left, r.top, r.right, r.top + 1}, COLOR_3DLIGHT);
    Fill(w, {r.left, r.top, r.left + 1, r.bottom}, COLOR_3DLIGHT);
    Fill(w, {r.left, r.bottom - 1, r.right, r.bottom}, COLOR_3DDKSHADOW);
    Fill(w, {r.right - 1, r.top, r.right, r.bottom}, COLOR_3DDKSHADOW);
}

// A small triangle pointing along the bar: dir 0 left, 1 right, 2 up, 3 down.
void Arrow(Window* w, RECT r, int dir, bool enabled) {
    uint32_t px = gdi::ToPixel(GetSysColor(enabled ? COLOR_BTNTEXT : COLOR_GRAYTEXT));
    int cx = (r.left + r.right) / 2, cy = (r.top + r.bottom) / 2;
    for (int i = 0; i < 4; ++i) {
        // Step i draws a line of 2 * i + 1 pixels, so the lines grow from 1 to 7. For left and up
        // the tip lies at -2 and the base at +1 from the centre; for right and down it is
        // mirrored.
        int a = (dir == 0 || dir == 2) ? i - 2 : 1 - i;
        for (int j = -i; j <= i; ++j) {
            int x = dir < 2 ? cx + a : cx + j, y = dir < 2 ? cy + j : cy + a;
            // Pixels are written directly to the surface, so the bounds have to be checked here.
            if (x >= 0 && y >= 0 && x < w->surface->width && y < w->surface->height)
                w->surface->Row(y)[x] = px;
        }
    }
}

} // namespace

// The caller holds the pixel lock, as PaintNonClient and ScrollBarMouse do, and marks the window
// dirty afterwards.
void DrawScrollBars(Window* w) {
    for (int bar = SB_HORZ; bar <= SB_VERT; ++bar) {
        if (!HasBar(w, bar)) continue;
        RECT r = BarRect(w, bar);
        // A dragged thumb is shown at trackPos, so it follows the mouse even if the window does
        // not update its position.
        bool tracking = S().track.hwnd == w->handle && S().track.bar == bar && S().track.thumb;
        BarLayout l = Layout(w, bar, tracking);
        Fill(w, r, COLOR_SCROLLBAR);
        bool enabled = !w->bars[bar].disabled;
        if (bar == SB_HORZ) {
            RECT a{r.left, r.top, r.left + l.arrow, r.bottom};
            RECT b{r.right - l.arrow, r.top, r.right, r.bottom};
            Button(w, a);
            Button(w, b);
            Arrow(w, a, 0, enabled);
            Arrow(w, b, 1, enabled);
            if (l.thumbSize)
                Button(w, {r.left + l.thumbStart, r.top, r.left + l.thumbStart + l.thumbSize,
                           r.bottom});
        } else {
            RECT a{r.left, r.top, r.right, r.top + l.arrow};
            RECT b{r.left, r.bottom - l.arrow, r.right, r.bottom};
            Button(w, a);
            Button(w, b);
            Arrow(w, a, 2, enabled);
            Arrow(w, b, 3, enabled);
            if (l.thumbSize)
                Button(w,
                       {r.left, r.top + l.thumbStart, r.right, r.top + l.thumbStart + l.thumbSize});
        }
    }
    // With both bars shown, the square where they meet belongs to neither and is filled
    // separately.
    if (HasBar(w, SB_HORZ) && HasBar(w, SB_VERT)) {
        RECT h = BarRect(w, SB_HORZ), v = BarRect(w, SB_VERT);
        Fill(w, {v.left, h.top, v.right, h.bottom}, COLOR_BTNFACE);
    }
}

// p is in window coordinates. The client area is tested first, and what no other test claims
// counts as border.
int NcHitTest(Window* w, POINT p) {
    RECT whole{0, 0, w->rect.right - w->rect.left, w->rect.bottom - w->rect.top};
    if (!PtInRect(&whole, p)) return HTNOWHERE;
    if (PtInRect(&w->client, p)) return HTCLIENT;
    RECT h = BarRect(w, SB_HORZ), v = BarRect(w, SB_VERT);
    if (PtInRect(&h, p)) return HTHSCROLL;
    if (PtInRect(&v, p)) return HTVSCROLL;
    if ((w->style & WS_CAPTION) == WS_CAPTION && p.y < w->client.top) return HTCAPTION;
    return HTBORDER;
}

// Handles press, move and release for one bar. Messages are collected under the lock and sent
// after it, because handlers usually call back into functions such as SetScrollInfo and may
// destroy the window.
void ScrollBarMouse(HWND hwnd, UINT msg, int hit, POINT screen) {
    int bar = hit == HTHSCROLL ? SB_HORZ : SB_VERT;
    UINT scrollMsg = bar == SB_HORZ ? WM_HSCROLL : WM_VSCROLL;
    std::vector<WPARAM> send;
    {
        Lock lock(S().mutex);
        auto& s = S();
        Window* w = GetQuiet(hwnd);
        if (!w) return;
        POINT o = WindowOrigin(w);
        POINT p{screen.x - o.x, screen.y - o.y};
        ScrollBar& b = w->bars[bar];
        if (msg == WM_NCLBUTTONDOWN) {
            if (b.disabled || !HasBar(w, bar)) return;
            BarLayout l = Layout(w, bar, false);
            int at = Along(w, bar, p);
            int part;
            // With arrows of 16, a length of 200 and the thumb at 92..108: 10 is a line up, 50 a
            // page up, 100 the thumb, 120 a page down and 190 a line down. The same codes serve
            // the horizontal bar as left and right.
            if (at < l.arrow)
                part = SB_LINEUP;
            else if (at >= l.length - l.arrow)
                part = SB_LINEDOWN;
            else if (!l.thumbSize)
                return;
            else if (at < l.thumbStart)
                part = SB_PAGEUP;
            else if (at >= l.thumbStart + l.thumbSize)
                part = SB_PAGEDOWN;
            else
                part = SB_THUMBTRACK;
            // The grab offset keeps the thumb from jumping under the pointer: a press at 100 on a
            // thumb starting at 92 stores 8.
            s.track = {hwnd, bar, part, at - l.thumbStart, part == SB_THUMBTRACK};
            b.trackPos = b.pos;
            // Pressing the thumb sends nothing yet; the first message follows when a move changes
            // the position.
            if (part != SB_THUMBTRACK) send.push_back(MAKEWPARAM(part, 0));
        } else if (msg == WM_NCMOUSEMOVE) {
            if (s.track.hwnd != hwnd || s.track.bar != bar || !s.track.thumb) return;
            BarLayout l = Layout(w, bar, false);
            // The free way of the thumb, track minus thumb size: 168 - 16 = 152 in the example.
            int track = l.length - 2 * l.arrow - l.thumbSize;
            int start =
                std::clamp(Along(w, bar, p) - s.track.grabOffset - l.arrow, 0, std::max(track, 0));
            int span = MaxPos(b) - b.min;
            // The reverse of Layout, rounded to the nearest position. Pointer 138 with offset 8
            // gives start 138 - 8 - 16 = 114, and (114 * 90 + 76) / 152 = 68.
            int pos = b.min + (track > 0 ? int((int64_t(start) * span + track / 2) / track) : 0);
            // Mouse moves within the same position send no message and cause no redraw.
            if (pos != b.trackPos) {
                b.trackPos = pos;
                // The message holds just the low 16 bits; a SB_THUMBTRACK handler with a larger
                // range reads the full value through SIF_TRACKPOS.
                send.push_back(MAKEWPARAM(SB_THUMBTRACK, WORD(pos)));
                std::lock_guard g(gdi::Lock());
                DrawScrollBars(w);
                MarkDirty(w);
            }
        } else if (msg == WM_NCLBUTTONUP) {
            if (s.track.hwnd != hwnd) return;
            if (s.track.thumb) send.push_back(MAKEWPARAM(SB_THUMBPOSITION, WORD(b.trackPos)));
            // Sent after a drag and after a press on an arrow or the track alike, as the last
            // message of the action.
            send.push_back(MAKEWPARAM(SB_ENDSCROLL, 0));
            s.track = {};
        }
    }
    for (WPARAM wp : send)
        Send(hwnd, scrollMsg, wp, 0);
    // The drag is over, so the thumb is drawn at the real position again: if the handlers did not
    // set it, the thumb returns to where it was. The window is looked up anew as a handler may
    // have destroyed it.
    if (msg == WM_NCLBUTTONUP) {
        Lock lock(S().mutex);
        if (Window* w = GetQuiet(hwnd)) {
            std::lock_guard g(gdi::Lock());
            DrawScrollBars(w);
            MarkDirty(w);
        }
    }
}

} // namespace qvlt::user

using namespace qvlt::user;

// Stores the fields chosen by fMask, corrects them and shows, hides or disables the bar. It
// returns the position after correction, or 0 for bad arguments.
int SetScrollInfo(HWND hwnd, int bar, LPCSCROLLINFO info, BOOL redraw) {
    if (!info || (bar != SB_HORZ && bar != SB_VERT)) return 0;
    bool frame = false;
    int pos;
    {
        Lock lock(S().mutex);
        Window* w = Get(hwnd);
        if (!w) return 0;
        ScrollBar& b = w->bars[bar];
        if (info->fMask & SIF_RANGE) {
            b.min = info->nMin;
            // A maximum below the minimum becomes a range of one value.
            b.max = std::max(info->nMax, info->nMin);
        }
        // nPage is unsigned and is capped first, so that the cast cannot make it negative.
        if (info->fMask & SIF_PAGE) b.page = int(std::min<UINT>(info->nPage, 0x7FFFFFFF));
        if (info->fMask & SIF_POS) b.pos = info->nPos;
        // Counted in 64 bits, because max - min + 1 can exceed an int.
        int64_t range = int64_t(b.max) - b.min + 1;
        b.page = int(std::clamp<int64_t>(b.page, 0, range));
        // Done after range and page are settled, as both set the limit: with 0..99 and a page of
        // 10, position 95 becomes 90.
        b.pos = std::clamp(b.pos, b.min, std::max(b.min, MaxPos(b)));
        // A change of position alone does not show or hide the bar.
        if (info->fMask & (SIF_RANGE | SIF_PAGE)) {
            DWORD flag = bar == SB_HORZ ? WS_HSCROLL : WS_VSCROLL;
            bool shown = w->style & flag;
            if (Needed(b)) {
                b.disabled = false;
                if (!shown) w->style |= flag, frame = true;
            } else if (info->fMask & SIF_DISABLENOSCROLL) {
                b.disabled = true;
                if (!shown) w->style |= flag, frame = true;
            } else {
                b.disabled = false;
                if (shown) w->style &= ~flag, frame = true;
            }
        }
        pos = b.pos;
        // When the frame changes, the SetWindowPos call below takes care of the bar, so drawing
        // here would be for the old layout.
        if (!frame && redraw && HasBar(w, bar)) {
            std::lock_guard g(qvlt::gdi::Lock());
            DrawScrollBars(w);
            MarkDirty(w);
        }
    }
    // Called without the lock, since it can send messages to the window.
    if (frame) SetWindowPos(hwnd, nullptr, 0, 0, 0, 0, SWP_FRAME_ONLY);
    return pos;
}

BOOL GetScrollInfo(HWND hwnd, int bar, LPSCROLLINFO info) {
    if (!info || (bar != SB_HORZ && bar != SB_VERT)) return FALSE;
    Lock lock(S().mutex);
    Window* w = Get(hwnd);
    if (!w) return FALSE;
    const ScrollBar& b = w->bars[bar];
    // Fields not asked for in fMask are left as they were.
    if (info->fMask & SIF_RANGE) info->nMin = b.min, info->nMax = b.max;
    if (info->fMask & SIF_PAGE) info->nPage = UINT(b.page);
    if (info->fMask & SIF_POS) info->nPos = b.pos;
    // Outside a drag of this bar trackPos is stale, so the real position is given.
    if (info->fMask & SIF_TRACKPOS)
        info->nTrackPos = S().track.hwnd == hwnd && S().track.bar == bar ? b.trackPos : b.pos;
    return TRUE;
}

int SetScrollPos(HWND hwnd, int bar, int pos, BOOL redraw) {
    // Read before the change, since SetScrollInfo returns the new position.
    int old = GetScrollPos(hwnd, bar);
    SCROLLINFO si{sizeof si, SIF_POS, 0, 0, 0, pos, 0};
    SetScrollInfo(hwnd, bar, &si, redraw);
    return old;
}

int GetScrollPos(HWND hwnd, int bar) {
    SCROLLINFO si{sizeof si, SIF_POS, 0, 0, 0, 0, 0};
    // A failure also gives 0, which callers cannot tell from a real position 0.
    return GetScrollInfo(hwnd, bar, &si) ? si.nPos : 0;
}

BOOL SetScrollRange(HWND hwnd, int bar, int minPos, int maxPos, BOOL redraw) {
    // The page is kept, and the position is moved into the new range if needed.
    SCROLLINFO si{sizeof si, SIF_RANGE, minPos, maxPos, 0, 0, 0};
    SetScrollInfo(hwnd, bar, &si, redraw);
    return IsWindow(hwnd);
}

BOOL ShowScrollBar(HWND hwnd, int bar, BOOL show) {
    DWORD flags = bar == SB_HORZ   ? WS_HSCROLL
                  : bar == SB_VERT ? WS_VSCROLL
                  : bar == SB_BOTH ? (WS_HSCROLL | WS_VSCROLL)
                                   : 0;
    // A bar value other than these three is refused.
    if (!flags) return FALSE;
    bool changed;
    {
        Lock lock(S().mutex);
        Window* w = Get(hwnd);
        if (!w) return FALSE;
        DWORD style = show ? (w->style | flags) : (w->style & ~flags);
        // Without a real change in style the costly frame recalculation is left out.
        changed = style != w->style;
        w->style = style;
    }
    if (changed) SetWindowPos(hwnd, nullptr, 0, 0, 0, 0, SWP_FRAME_ONLY);
    return TRUE;
}
