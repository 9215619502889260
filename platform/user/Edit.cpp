// The EDIT class, single line: caret, selection by mouse and keys, typing
// through WM_CHAR, one level of undo, a limit in UTF-16 units, horizontal
// scrolling with ES_AUTOHSCROLL (without it text stops at the visible width).
#include <algorithm>
#include <windowsx.h>

#include "user/Backend.h"
#include "user/Controls.h"

namespace qvlt::user {
namespace {

// Runs a one-line text box from a window procedure over a per-window record of text, selection,
// scroll offset and undo copy. Typing, deleting and EM_REPLACESEL go through Replace, which
// applies the limits, saves the undo copy, updates the window text and sends the notifications.
// Edits and caret moves end in Refresh, which corrects the scroll offset before asking for a
// repaint. The record is made in WM_NCCREATE and erased in WM_NCDESTROY, and messages without one
// go to the default procedure. Positions are indexes of UTF-16 units, from 0 to the text length.
constexpr int kMargin = 2;
constexpr size_t kDefaultLimit = 30000;
constexpr size_t kMaxLimit = 0x7FFFFFFE;

struct Edit {
    HFONT font = nullptr;
    std::u16string text;
    size_t anchor = 0; // selection is [min(anchor, caret), max(anchor, caret))
    size_t caret = 0;
    size_t limit = kDefaultLimit;
    int scroll = 0; // pixels of text left of the visible area
    bool focus = false;
    bool dragging = false;
    // Stays true after an undo, since Undo swaps the two states and can swap them back.
    bool canUndo = false;
    std::u16string undoText;
    size_t undoAnchor = 0;
    size_t undoCaret = 0;

    // The caret is the end that moves and may lie before the anchor, so code that needs an ordered
    // range uses these two.
    size_t SelStart() const { return std::min(anchor, caret); }
    size_t SelEnd() const { return std::max(anchor, caret); }
};

ControlStates<Edit>& States() {
    static ControlStates<Edit> s;
    return s;
}

DWORD Style(HWND hwnd) {
    return DWORD(GetWindowLongW(hwnd, GWL_STYLE));
}

// Width in pixels of the first n units of the text.
int Extent(HWND hwnd, Edit& e, size_t n) {
    if (n == 0) return 0;
    HDC hdc = GetDC(hwnd);
    // Must be the font that Paint draws with, or caret, selection and mouse hits would drift away
    // from the letters.
    HGDIOBJ old = SelectObject(hdc, ControlFont(e.font));
    SIZE sz{};
    GetTextExtentPoint32W(hdc, e.text.c_str(), int(std::min(n, e.text.size())), &sz);
    SelectObject(hdc, old);
    ReleaseDC(hwnd, hdc);
    return sz.cx;
}

int VisibleWidth(HWND hwnd) {
    RECT rc;
    GetClientRect(hwnd, &rc);
    // Takes a margin off both sides: a client width of 100 leaves 96. A control narrower than its
    // margins gives 0.
    return std::max(0, int(rc.right - rc.left) - 2 * kMargin);
}

// The character boundary nearest to a client x coordinate.
size_t PositionAt(HWND hwnd, Edit& e, int x) {
    // Turns the client x into pixels of the whole text: x 50 with a scroll of 30 is 50 - 2 + 30 =
    // 78.
    int target = x - kMargin + e.scroll;
    size_t best = 0;
    int prev = 0;
    for (size_t i = 1; i <= e.text.size(); ++i) {
        int w = Extent(hwnd, e, i);
        // The first prefix wider than the target holds the character hit, and its midpoint decides
        // the side. For a character from 10 to 20, target 14 gives the left boundary and 15 the
        // right one.
        if (w > target) return (target - prev) * 2 < (w - prev) ? i - 1 : i;
        prev = w;
        best = i;
    }
    // Right of all the text, this is the end position; for an empty text it is 0.
    return best;
}

void ScrollToCaret(HWND hwnd, Edit& e) {
    if (!(Style(hwnd) & ES_AUTOHSCROLL)) {
        e.scroll = 0;
        return;
    }
    int x = Extent(hwnd, e, e.caret);
    int w = VisibleWidth(hwnd);
    // Moves a third of the width further than needed, so that the next few steps cause no
    // scrolling. With w 90, a caret at 90 and a scroll of 100, the scroll becomes 60.
    if (x < e.scroll) e.scroll = std::max(0, x - w / 3);
    // The same slack on the right: a caret at 200 with w 90 gives 200 - 90 + 30 = 140, so it shows
    // at 60.
    if (x > e.scroll + w) e.scroll = x - w + w / 3;
    if (e.scroll > x) e.scroll = x;
    if (e.scroll < 0) e.scroll = 0;
}

void Refresh(HWND hwnd, Edit& e) {
    ScrollToCaret(hwnd, e);
    // No background erase is requested, because Paint fills the whole client area itself.
    InvalidateRect(hwnd, nullptr, FALSE);
}

// Keeps the window text (GetWindowText of other code) equal to the buffer.
void SyncText(HWND hwnd, Edit& e) {
    // Goes straight to the default procedure. Sending WM_SETTEXT to the window would re-enter the
    // handler in EditProc, which resets the caret and drops the undo copy.
    DefWindowProcW(hwnd, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(e.text.c_str()));
}

// Must run before the text changes. It overwrites the previous copy, which is what limits undo to
// one step.
void SaveUndo(Edit& e) {
    e.undoText = e.text;
    e.undoAnchor = e.anchor;
    e.undoCaret = e.caret;
    e.canUndo = true;
}

// Replaces the selection; returns false when nothing could be inserted of a
// non-empty text.
bool Replace(HWND hwnd, Edit& e, std::u16string insert, bool undoable, bool notify) {
    size_t s = e.SelStart();
    size_t end = e.SelEnd();
    // The selection is about to go, so its length counts as free: limit 10, length 8 and 3
    // selected leave 10 - 5 = 5. If the limit was lowered below the current length, the room is 0
    // instead of wrapping round.
    size_t room = e.limit > e.text.size() - (end - s) ? e.limit - (e.text.size() - (end - s)) : 0;
    bool truncated = insert.size() > room;
    if (truncated) insert.resize(room);
    std::u16string next = e.text.substr(0, s) + insert + e.text.substr(end);
    // Deletions skip the width check, so text that is already too wide can still be shortened.
    if (!(Style(hwnd) & ES_AUTOHSCROLL) && !insert.empty()) {
        // Text may not grow past the visible width: keep the longest prefix
        // of the insertion that fits.
        Edit probe;
        // Only the font is copied to the probe, as Extent needs nothing else besides the text. The
        // real record stays untouched while prefixes are tried.
        probe.font = e.font;
        while (!insert.empty()) {
            probe.text = e.text.substr(0, s) + insert + e.text.substr(end);
            if (Extent(hwnd, probe, probe.text.size()) <= VisibleWidth(hwnd)) break;
            insert.pop_back();
            truncated = true;
        }
        next = e.text.substr(0, s) + insert + e.text.substr(end);
    }
    // Replacing a selection with identical text saves no undo step and sends no change
    // notifications, though the selection still collapses.
    bool changed = next != e.text;
    if (changed) {
        if (undoable) SaveUndo(e);
        e.text = std::move(next);
        SyncText(hwnd, e);
    }
    // The caret lands behind what was really inserted, after any shortening.
    e.anchor = e.caret = s + insert.size();
    Refresh(hwnd, e);
    if (changed && notify) {
        Notify(hwnd, EN_UPDATE);
        Notify(hwnd, EN_CHANGE);
    }
    // Sent even when part of the text fitted, and regardless of notify.
    if (truncated) Notify(hwnd, EN_MAXTEXT);
    return changed || insert.empty();
}

void Undo(HWND hwnd, Edit& e) {
    if (!e.canUndo) return;
    // Swapping instead of copying makes a second undo restore the edited text, so undo also works
    // as redo.
    std::swap(e.text, e.undoText);
    std::swap(e.anchor, e.undoAnchor);
    std::swap(e.caret, e.undoCaret);
    e.anchor = std::min(e.anchor, e.text.size());
    e.caret = std::min(e.caret, e.text.size());
    SyncText(hwnd, e);
    Refresh(hwnd, e);
    Notify(hwnd, EN_UPDATE);
    Notify(hwnd, EN_CHANGE);
}

void Paint(HWND hwnd, Edit& e) {
    PAINTSTRUCT ps;
    HDC hdc = BeginPaint(hwnd, &ps);
    if (!hdc) return;
    RECT rc;
    GetClientRect(hwnd, &rc);
    HGDIOBJ old = SelectObject(hdc, ControlFont(e.font));
    bool disabled = (Style(hwnd) & WS_DISABLED) != 0;
    // A disabled or read-only box asks for its colours as static text, so the parent can give it a
    // different look from an editable one.
    HBRUSH brush = ParentColours(
        hwnd, disabled || (Style(hwnd) & ES_READONLY) ? WM_CTLCOLORSTATIC : WM_CTLCOLOREDIT, hdc);
    FillRect(hdc, &rc, brush ? brush : GetSysColorBrush(COLOR_WINDOW));
    // Comes after the parent's handler, which may set a text colour of its own on the same device
    // context.
    if (disabled) SetTextColor(hdc, GetSysColor(COLOR_GRAYTEXT));
    SetBkMode(hdc, TRANSPARENT);
    TEXTMETRICW tm{};
    GetTextMetricsW(hdc, &tm);
    // Centres the line: a client height of 20 and a font height of 16 give 2. A font taller than
    // the box starts at 0, so its top stays visible.
    int top = std::max(0, int(rc.bottom - tm.tmHeight) / 2);
    int x0 = kMargin - e.scroll;
    size_t s = e.SelStart(), end = e.SelEnd();
    TextOutW(hdc, x0, top, e.text.c_str(), int(e.text.size()));
    // The whole line is already drawn, and the selected part is painted over it. Without the focus
    // the selection is kept but not shown.
    if (e.focus && s != end) {
        int sx = x0 + Extent(hwnd, e, s);
        int ex = x0 + Extent(hwnd, e, end);
        RECT sel{sx, top, ex, top + tm.tmHeight};
        FillRect(hdc, &sel, GetSysColorBrush(COLOR_HIGHLIGHT));
        COLORREF oldColour = SetTextColor(hdc, GetSysColor(COLOR_HIGHLIGHTTEXT));
        TextOutW(hdc, sx, top, e.text.c_str() + s, int(end - s));
        // Put back so that the caret below takes the normal text colour, not the highlight one.
        SetTextColor(hdc, oldColour);
    }
    if (e.focus) { // the caret: a one-pixel bar in the text colour
        int cx = x0 + Extent(hwnd, e, e.caret);
        HBRUSH caret = CreateSolidBrush(GetTextColor(hdc));
        RECT bar{cx, top, cx + 1, top + tm.tmHeight};
        FillRect(hdc, &bar, caret);
        DeleteObject(caret);
    }
    SelectObject(hdc, old);
    EndPaint(hwnd, &ps);
}

// Clamps to the text end, so callers may pass caret + 1 unchecked. With extend the anchor stays
// put and the selection grows or shrinks.
void MoveCaret(HWND hwnd, Edit& e, size_t pos, bool extend) {
    e.caret = std::min(pos, e.text.size());
    if (!extend) e.anchor = e.caret;
    Refresh(hwnd, e);
}

bool ReadOnly(HWND hwnd) {
    return (Style(hwnd) & ES_READONLY) != 0;
}

LRESULT Char(HWND hwnd, Edit& e, char16_t c) {
    if (c == 1) { // Ctrl+A
        e.anchor = 0;
        // The anchor is already at 0, so extending to the end selects everything.
        MoveCaret(hwnd, e, e.text.size(), true);
        return 0;
    }
    if (c == 0x1A) { // Ctrl+Z
        Undo(hwnd, e);
        return 0;
    }
    if (ReadOnly(hwnd)) return 0;
    if (c == 8) {
        // With nothing selected, Backspace first selects the unit before the caret and lets
        // Replace delete it. At position 0 nothing is selected and nothing happens.
        if (e.anchor == e.caret && e.caret > 0) e.anchor = e.caret - 1;
        if (e.anchor != e.caret) Replace(hwnd, e, u"", true, true);
        return 0;
    }
    if (c < 0x20 || c == 0x7F) return 0; // Return, Tab, Escape and controls insert nothing
    if (!Replace(hwnd, e, std::u16string(1, c), true, true)) MessageBeep(0);
    return 0;
}

LRESULT KeyDown(HWND hwnd, Edit& e, UINT vk) {
    bool shift = GetKeyState(VK_SHIFT) < 0;
    bool ctrl = GetKeyState(VK_CONTROL) < 0;
    switch (vk) {
    case VK_LEFT:
        // Without Shift, an arrow key only collapses a selection to its edge on that side and
        // moves no further.
        if (!shift && e.anchor != e.caret)
            MoveCaret(hwnd, e, e.SelStart(), false);
        else
            MoveCaret(hwnd, e, e.caret > 0 ? e.caret - 1 : 0, shift);
        break;
    case VK_RIGHT:
        if (!shift && e.anchor != e.caret)
            MoveCaret(hwnd, e, e.SelEnd(), false);
        else
            MoveCaret(hwnd, e, e.caret + 1, shift);
        break;
    case VK_HOME:
        MoveCaret(hwnd, e, 0, shift);
        break;
    case VK_END:
        MoveCaret(hwnd, e, e.text.size(), shift);
        break;
    case VK_DELETE:
        if (ReadOnly(hwnd)) break;
        // Selects the unit after the caret for Replace to delete; the caret ends where it was, as
        // that is the start of the selection.
        if (e.anchor == e.caret && e.caret < e.text.size()) e.anchor = e.caret + 1;
        if (e.anchor != e.caret) Replace(hwnd, e, u"", true, true);
        break;
    default:
        (void)ctrl;
        break;
    }
    return 0;
}

LRESULT CALLBACK EditProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    Edit* e = States().Get(hwnd);
    if (msg == WM_NCCREATE) {
        // The record has to exist before the default handling, as messages arriving without one
        // are not treated as edit messages.
        e = States().Make(hwnd);
        LRESULT r = DefWindowProcW(hwnd, msg, wParam, lParam);
        auto* cs = reinterpret_cast<const CREATESTRUCTW*>(lParam);
        // The window name becomes the first text. A resource ordinal in that field is not a string
        // pointer and must not be read as one.
        if (cs && cs->lpszName && !IS_INTRESOURCE(cs->lpszName)) e->text = cs->lpszName;
        if (e->text.size() > e->limit) e->text.resize(e->limit);
        return r;
    }
    if (!e) return DefWindowProcW(hwnd, msg, wParam, lParam);
    // Handling shared by the controls comes first; what it takes never reaches the switch below.
    if (LRESULT r; CommonControlMessage(hwnd, msg, wParam, lParam, e->font, r, true)) return r;
    switch (msg) {
    case WM_NCDESTROY:
        // Text input would otherwise stay switched on when the box is destroyed while focused.
        if (e->focus) backend::Current().TextInput(false);
        States().Erase(hwnd);
        break;
    case WM_PAINT:
        Paint(hwnd, *e);
        return 0;
    case WM_SETTEXT: {
        const char16_t* t = reinterpret_cast<const char16_t*>(lParam);
        std::u16string next = t ? std::u16string(t) : std::u16string();
        if (next.size() > e->limit) next.resize(e->limit);
        e->text = std::move(next);
        // A new text starts afresh: positions into the old one may no longer exist, and the undo
        // copy no longer fits.
        e->anchor = e->caret = 0;
        e->scroll = 0;
        e->canUndo = false;
        SyncText(hwnd, *e);
        InvalidateRect(hwnd, nullptr, FALSE);
        Notify(hwnd, EN_UPDATE);
        Notify(hwnd, EN_CHANGE);
        return TRUE;
    }
    case WM_GETTEXT: {
        // Without room for even the ending zero nothing is written; this also keeps the
        // subtraction below from wrapping.
        if (wParam == 0 || !lParam) return 0;
        auto* out = reinterpret_cast<char16_t*>(lParam);
        // One unit is kept for the ending zero: a buffer of 5 receives 4 units of an 8-unit text.
        size_t n = std::min(e->text.size(), size_t(wParam) - 1);
        std::copy_n(e->text.data(), n, out);
        out[n] = 0;
        return LRESULT(n);
    }
    case WM_GETTEXTLENGTH:
        return LRESULT(e->text.size());
    case WM_GETDLGCODE: {
        // Keeps characters and arrows for the box and leaves Tab and Return to the dialog.
        // DLGC_HASSETSEL is what makes a dialog select the text when it gives first focus.
        LRESULT code = DLGC_WANTCHARS | DLGC_HASSETSEL | DLGC_WANTARROWS;
        const MSG* m = reinterpret_cast<const MSG*>(lParam);
        // Claims Return only for that key press and only with ES_WANTRETURN, so Tab and Escape
        // still work in the dialog.
        if ((Style(hwnd) & ES_WANTRETURN) && m && m->message == WM_KEYDOWN &&
            m->wParam == VK_RETURN)
            code |= DLGC_WANTALLKEYS;
        return code;
    }
    case WM_SETFOCUS:
        e->focus = true;
        backend::Current().TextInput(true);
        InvalidateRect(hwnd, nullptr, FALSE);
        Notify(hwnd, EN_SETFOCUS);
        return 0;
    case WM_KILLFOCUS:
        e->focus = false;
        e->dragging = false;
        backend::Current().TextInput(false);
        InvalidateRect(hwnd, nullptr, FALSE);
        Notify(hwnd, EN_KILLFOCUS);
        return 0;
    case WM_LBUTTONDOWN: {
        if (GetFocus() != hwnd) SetFocus(hwnd);
        size_t pos = PositionAt(hwnd, *e, GET_X_LPARAM(lParam));
        MoveCaret(hwnd, *e, pos, (wParam & MK_SHIFT) != 0);
        // Capture keeps mouse moves coming while the drag is outside the box, so the selection can
        // run on to either end.
        SetCapture(hwnd);
        e->dragging = true;
        return 0;
    }
    case WM_LBUTTONDBLCLK:
        // A double click selects the whole text, not a word.
        e->anchor = 0;
        MoveCaret(hwnd, *e, e->text.size(), true);
        return 0;
    case WM_MOUSEMOVE:
        if (e->dragging) MoveCaret(hwnd, *e, PositionAt(hwnd, *e, GET_X_LPARAM(lParam)), true);
        return 0;
    case WM_LBUTTONUP:
        if (e->dragging) {
            e->dragging = false;
            ReleaseCapture();
        }
        return 0;
    case WM_CHAR:
        return Char(hwnd, *e, char16_t(wParam));
    case WM_KEYDOWN:
        return KeyDown(hwnd, *e, UINT(wParam));
    case EM_GETSEL: {
        DWORD s = DWORD(e->SelStart()), end = DWORD(e->SelEnd());
        if (wParam) *reinterpret_cast<DWORD*>(wParam) = s;
        if (lParam) *reinterpret_cast<DWORD*>(lParam) = end;
        // The packed result has 16 bits for each end, so 70000 is reported as 65535; the pointers
        // receive the full values.
        return MAKELRESULT(std::min<DWORD>(s, 0xFFFF), std::min<DWORD>(end, 0xFFFF));
    }
    case EM_SETSEL: {
        // Going through int makes -1 negative whether or not it arrived sign-extended to 64 bits.
        auto start = static_cast<long long>(static_cast<int>(wParam));
        auto end = static_cast<long long>(static_cast<int>(lParam));
        if (start < 0) { // removes the selection, the caret stays
            e->anchor = e->caret;
        } else {
            long long n = static_cast<long long>(e->text.size());
            // A negative or too large end means the end of the text: 0 and -1 on 5 units give
            // anchor 0 and caret 5.
            if (end < 0 || end > n) end = n;
            e->anchor = size_t(std::min(start, n));
            e->caret = size_t(end);
        }
        Refresh(hwnd, *e);
        return 0;
    }
    case EM_REPLACESEL: {
        const char16_t* t = reinterpret_cast<const char16_t*>(lParam);
        Replace(hwnd, *e, t ? std::u16string(t) : std::u16string(), wParam != 0, true);
        return 0;
    }
    case EM_UNDO:
        Undo(hwnd, *e);
        return e->canUndo;
    case EM_CANUNDO:
        return e->canUndo;
    case EM_EMPTYUNDOBUFFER:
        e->canUndo = false;
        e->undoText.clear();
        return 0;
    case EM_LIMITTEXT:
        // Zero asks for the largest limit. Text that is already longer is not cut; only later
        // insertions are held back.
        e->limit = wParam == 0 || wParam > kMaxLimit ? kMaxLimit : size_t(wParam);
        return 0;
    case EM_GETLIMITTEXT:
        return LRESULT(e->limit);
    case EM_SETREADONLY: {
        DWORD style = Style(hwnd);
        // The style bit is the only record of the read-only state, and ReadOnly and Paint read it
        // afresh each time.
        SetWindowLongW(hwnd, GWL_STYLE, LONG(wParam ? style | ES_READONLY : style & ~ES_READONLY));
        InvalidateRect(hwnd, nullptr, TRUE);
        return TRUE;
    }
    case EM_SCROLLCARET:
        Refresh(hwnd, *e);
        return TRUE;
    }
    return DefWindowProcW(hwnd, msg, wParam, lParam);
}

// Initialised for its side effect: the class is registered at program start, so templates can name
// EDIT. CS_DBLCLKS is needed for the double click message to arrive.
const bool g_registered =
    RegisterSystemClass(u"EDIT", EditProc, LoadCursorW(nullptr, IDC_IBEAM), CS_DBLCLKS);

} // namespace
} // namespace qvlt::user
