// Dialogs: creation from the binary template layout (sizes in dialog units
// of the template's font), the default dialog procedure, modal loops that
// disable the owner, dialog item helpers and message boxes.
#include <algorithm>
#include <cstring>

#include <resscript.h>

#include "user/Controls.h"
#include "user/UserInternal.h"

namespace qvlt::user {
namespace {

// Builds dialogs from a template and runs them, keeping one record of state per window that is
// found by its handle. Parsing first fills a plain Template; creation then scales it from dialog
// units to pixels, makes the frame window, makes the items, and only after that gives the dialog
// procedure WM_INITDIALOG. Later messages go to the dialog procedure first and fall back to the
// defaults here. EndDialog only marks the record as ended, and the modal loop notices the mark and
// destroys the window. Callbacks can destroy the window, so the default procedure and the modal
// loop look the record up again after calling out.
struct Dialog {
    DLGPROC proc = nullptr;
    HFONT font = nullptr;
    // Set when the font was created for this dialog, in which case WM_NCDESTROY deletes it. The
    // stock fallback font leaves it false.
    bool ownFont = false;
    // Base units of the font in pixels: a horizontal dialog unit is a quarter of baseX, a vertical
    // one an eighth of baseY.
    int baseX = 0;
    int baseY = 0;
    bool ended = false;
    INT_PTR result = 0;
    // Cleared before each call of the dialog procedure from DefDlgProcW, and returned when that
    // procedure reports a message as handled, except for messages whose own return value is the
    // answer.
    LRESULT msgResult = 0;
    HWND savedFocus = nullptr; // control to focus again when the dialog is activated
    WORD defId = IDOK;         // what Return presses when no push button has the focus
};

ControlStates<Dialog>& States() {
    static ControlStates<Dialog> s;
    return s;
}

// Reads the template with a bound on every field.
class Reader {
public:
    Reader(const BYTE* p, size_t size) : p_(p), size_(size) {}
    bool ok() const { return ok_; }
    // Failure is sticky: once a read runs past the end, this and later reads return 0 and ok()
    // stays false. The subtraction cannot wrap, because pos_ is never moved beyond size_.
    WORD Word() {
        if (!ok_ || size_ - pos_ < 2) {
            ok_ = false;
            return 0;
        }
        WORD v;
        std::memcpy(&v, p_ + pos_, 2);
        pos_ += 2;
        return v;
    }
    DWORD Dword() {
        // Two statements fix the order of the reads, low word first; the operands of a single |
        // expression could be evaluated either way round. Words 0x0001 and 0x8000 give 0x80000001.
        DWORD lo = Word();
        return lo | (DWORD(Word()) << 16);
    }
    short Short() { return short(Word()); }
    // 0x0000: none; 0xFFFF: an ordinal; else a zero-ended string.
    std::u16string SzOrOrd(WORD* ordinal) {
        *ordinal = 0;
        WORD first = Word();
        if (first == 0xFFFF) {
            *ordinal = Word();
            // The text is empty for an ordinal too, so a caller that cares must look at *ordinal.
            return {};
        }
        std::u16string s;
        for (WORD c = first; ok_ && c != 0; c = Word())
            s += char16_t(c);
        return s;
    }
    void Align4() {
        // Rounds up to a multiple of four: position 26 becomes 28, and 28 stays 28.
        size_t next = (pos_ + 3) & ~size_t(3);
        if (next > size_) {
            ok_ = false;
            return;
        }
        pos_ = next;
    }
    void Skip(size_t n) {
        if (!ok_ || size_ - pos_ < n) {
            ok_ = false;
            return;
        }
        pos_ += n;
    }

private:
    const BYTE* p_;
    size_t size_;
    size_t pos_ = 0;
    bool ok_ = true;
};

struct Item {
    DWORD style, exStyle;
    short x, y, cx, cy;
    WORD id;
    std::u16string cls;
    std::u16string text;
};

struct Template {
    DWORD style = 0, exStyle = 0;
    short x = 0, y = 0, cx = 0, cy = 0;
    std::u16string cls, title, face;
    int pointSize = 0;
    std::vector<Item> items;
};

const char16_t* OrdinalClass(WORD ord) {
    switch (ord) {
    case 0x80:
        return u"BUTTON";
    case 0x81:
        return u"EDIT";
    case 0x82:
        return u"STATIC";
    case 0x83:
        return u"LISTBOX";
    case 0x84:
        return u"SCROLLBAR";
    case 0x85:
        return u"COMBOBOX";
    default:
        return u"";
    }
}

// Fills t in the exact order of the layout, since each field's position depends on the ones before
// it. On false, t may be partly filled and must not be used.
bool Parse(const BYTE* data, size_t size, Template& t) {
    // The template starts with a base address aligned to a DWORD, so the
    // alignment of items is measured from its start.
    Reader r(data, size);
    t.style = r.Dword();
    t.exStyle = r.Dword();
    WORD count = r.Word();
    t.x = r.Short();
    t.y = r.Short();
    t.cx = r.Short();
    t.cy = r.Short();
    WORD ord;
    // Still has to be read, or the class and title after it would be taken from the wrong place.
    r.SzOrOrd(&ord); // menu: not supported
    // An ordinal here is dropped and leaves cls empty, which makes creation use the standard
    // dialog class.
    t.cls = r.SzOrOrd(&ord);
    t.title = r.SzOrOrd(&ord);
    // The size and face are present in the data only when this bit is set, so reading them without
    // it would eat into the first item.
    if (t.style & DS_SETFONT) {
        t.pointSize = r.Word();
        t.face = r.SzOrOrd(&ord);
    }
    // Checking ok() ends the loop at the first short read, so a large count over truncated data
    // does not add thousands of blank items.
    for (WORD i = 0; i < count && r.ok(); ++i) {
        r.Align4();
        Item it{};
        it.style = r.Dword();
        it.exStyle = r.Dword();
        it.x = r.Short();
        it.y = r.Short();
        it.cx = r.Short();
        it.cy = r.Short();
        it.id = r.Word();
        it.cls = r.SzOrOrd(&ord);
        if (ord) it.cls = OrdinalClass(ord);
        it.text = r.SzOrOrd(&ord);
        // Length in bytes of the item's creation data, which is stepped over and not passed to the
        // control.
        WORD extra = r.Word();
        r.Skip(extra);
        t.items.push_back(std::move(it));
    }
    return r.ok();
}

// Dialog base units of a font the way the system measures them: the average
// width of the 52 Latin letters, rounded, and the cell height.
SIZE BaseUnits(HFONT font) {
    HDC hdc = GetDC(nullptr);
    HGDIOBJ old = SelectObject(hdc, font);
    TEXTMETRICW tm{};
    GetTextMetricsW(hdc, &tm);
    SIZE sz{};
    const char16_t* letters = u"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
    GetTextExtentPoint32W(hdc, letters, 52, &sz);
    SelectObject(hdc, old);
    ReleaseDC(nullptr, hdc);
    // Halves with rounding: a text 320 pixels wide gives 320 / 26 = 12, then (12 + 1) / 2 = 6.
    SIZE base{(sz.cx / 26 + 1) / 2, tm.tmHeight};
    // A failed measurement leaves zeros; a base of at least 1 keeps scaled sizes from all
    // collapsing to nothing.
    if (base.cx <= 0) base.cx = 1;
    if (base.cy <= 0) base.cy = 1;
    return base;
}

// Children are kept in creation (template) order.
HWND FirstTabStop(HWND dialog) {
    // The child list is walked under the lock, and a handle is returned instead of a pointer, so
    // the caller holds nothing that needs the lock afterwards.
    Lock lock(S().mutex);
    Window* d = GetQuiet(dialog);
    if (!d) return nullptr;
    for (Window* c : d->children)
        if ((c->style & WS_TABSTOP) && (c->style & WS_VISIBLE) && !(c->style & WS_DISABLED))
            return c->handle;
    return nullptr;
}

// Focus back on the remembered control, or the first tab stop.
void RestoreFocus(HWND hwnd, Dialog& d) {
    // The remembered control may have been destroyed or moved to another parent since, so the
    // handle is checked before use.
    HWND f = d.savedFocus && IsWindow(d.savedFocus) && IsChild(hwnd, d.savedFocus)
                 ? d.savedFocus
                 : FirstTabStop(hwnd);
    // Skipped when the focus is already there, which spares the control a needless round of focus
    // messages.
    if (f && GetFocus() != f) SetFocus(f);
}

// Runs once all items exist. The style is the template's own, still carrying the WS_VISIBLE bit
// that was held back when the window was created.
void FinishCreation(HWND hwnd, Dialog& d, LPARAM param, DWORD style) {
    HWND first = FirstTabStop(hwnd);
    // The suggested focus control travels in wParam. Without a procedure the result counts as
    // TRUE, so the first tab stop gets the focus.
    INT_PTR r = d.proc ? d.proc(hwnd, WM_INITDIALOG, reinterpret_cast<WPARAM>(first), param) : TRUE;
    // A zero result means the procedure has placed the focus itself. The IsWindow test covers a
    // procedure that destroyed the control or the whole dialog.
    if (r && first && IsWindow(first)) {
        d.savedFocus = first;
        SetFocus(first);
        // Controls that support a selection, such as EDIT, start with all their text selected, so
        // typing replaces it.
        if (SendMessageW(first, WM_GETDLGCODE, 0, 0) & DLGC_HASSETSEL)
            SendMessageW(first, EM_SETSEL, 0, -1);
    }
    if ((style & WS_VISIBLE) && IsWindow(hwnd)) {
        ShowWindow(hwnd, SW_SHOWNORMAL);
        // Showing the window runs message handlers that may destroy it, so the record is fetched
        // again instead of using d.
        if (Dialog* now = States().Get(hwnd)) RestoreFocus(hwnd, *now);
        UpdateWindow(hwnd);
    }
}

} // namespace

// A dialog window of the given screen (or parent client) rectangle with the
// dialog procedure attached before any message reaches it.
HWND CreateDialogWindow(DWORD exStyle, const char16_t* cls, const char16_t* title, DWORD style,
                        RECT r, HWND parent, HINSTANCE instance, DLGPROC proc, HFONT font,
                        bool ownFont) {
    // Created hidden whatever the style asks, so that the window is not seen before its items and
    // WM_INITDIALOG are done.
    HWND hwnd =
        CreateWindowExW(exStyle, cls, title, style & ~WS_VISIBLE, r.left, r.top, r.right - r.left,
                        r.bottom - r.top, parent, nullptr, instance, nullptr);
    if (!hwnd) {
        // This function takes over an owned font even on failure, so the caller must not delete it
        // as well.
        if (ownFont) DeleteObject(font);
        return nullptr;
    }
    // The record is made only after creation returns. Messages sent during creation therefore find
    // none in DefDlgProcW and go to DefWindowProcW.
    Dialog* d = States().Make(hwnd);
    d->font = font;
    d->ownFont = ownFont;
    SIZE base = BaseUnits(font);
    d->baseX = base.cx;
    d->baseY = base.cy;
    d->proc = proc;
    // Called directly, since DefDlgProcW has had no procedure to forward to until now.
    if (proc) proc(hwnd, WM_SETFONT, reinterpret_cast<WPARAM>(font), 0);
    return hwnd;
}

// Returns the value given to EndDialog, or -1 when the loop stops for another reason: the window
// is gone, WM_QUIT arrived or GetMessageW failed.
INT_PTR RunModal(HWND hwnd, HWND owner) {
    // Climbs from a child control to its top-level window, because that is the window that has to
    // be disabled to block input.
    while (owner && (GetWindowLongW(owner, GWL_STYLE) & WS_CHILD))
        owner = GetParent(owner);
    // Remembers whether this call did the disabling. An owner that was already disabled, for
    // instance by an outer modal dialog, stays disabled afterwards.
    bool reenable = owner && IsWindowEnabled(owner);
    if (reenable) EnableWindow(owner, FALSE);
    Dialog* d = States().Get(hwnd);
    // When EndDialog was called during WM_INITDIALOG the dialog is never shown, and the loop below
    // returns its result at once.
    if (d && !d->ended) {
        ShowWindow(hwnd, SW_SHOWNORMAL);
        if ((d = States().Get(hwnd))) RestoreFocus(hwnd, *d);
        UpdateWindow(hwnd);
    }
    INT_PTR result = -1;
    for (;;) {
        // Looked up on every turn, as any dispatched message may have destroyed the dialog.
        d = States().Get(hwnd);
        if (!d || !IsWindow(hwnd)) break;
        if (d->ended) {
            result = d->result;
            break;
        }
        MSG m;
        // No window filter, so the thread's other windows keep getting their messages while the
        // dialog is up.
        BOOL got = GetMessageW(&m, nullptr, 0, 0);
        if (got == 0) {
            PostQuitMessage(int(m.wParam)); // the outer loop sees it too
            break;
        }
        if (got == -1) break;
        // Dialog keys such as Tab and Return are used up here; only what is left over is
        // translated and dispatched.
        if (!IsDialogMessageW(hwnd, &m)) {
            TranslateMessage(&m);
            DispatchMessageW(&m);
        }
    }
    // The owner comes back before the dialog goes, so activation returns to it.
    if (reenable) EnableWindow(owner, TRUE);
    if (IsWindow(hwnd)) DestroyWindow(hwnd);
    return result;
}

} // namespace qvlt::user

using namespace qvlt::user;

static HWND QvltCreateDialogFromParsed(HINSTANCE instance, const void* parsed, HWND parent,
                                       DLGPROC proc, LPARAM param);

LRESULT DefDlgProcW(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    Dialog* d = States().Get(hwnd);
    if (!d) return DefWindowProcW(hwnd, msg, wParam, lParam);
    if (d->proc) {
        // Cleared so that a result left from an earlier message is not returned for this one.
        d->msgResult = 0;
        INT_PTR r = d->proc(hwnd, msg, wParam, lParam);
        // The procedure may have destroyed the dialog, which erases the record and leaves the old
        // pointer dangling.
        d = States().Get(hwnd);
        if (!d) return 0;
        if (r) {
            // For these messages the procedure's return value is itself the answer, such as a
            // brush or a code, so it is passed on unchanged.
            switch (msg) {
            case WM_CTLCOLOREDIT:
            case WM_CTLCOLORSTATIC:
            case WM_CTLCOLORDLG:
            case WM_CTLCOLORBTN:
            case WM_INITDIALOG:
            case WM_GETDLGCODE:
                return r;
            default:
                return d->msgResult;
            }
        }
    }
    switch (msg) {
    case WM_NCDESTROY:
        if (d->ownFont) DeleteObject(d->font);
        // After this d is dangling; the break leads to DefWindowProcW without touching it again.
        States().Erase(hwnd);
        break;
    case WM_ERASEBKGND: {
        RECT rc;
        GetClientRect(hwnd, &rc);
        // Sent to the dialog itself, so its procedure can supply the brush; without one the button
        // face colour is used.
        HBRUSH brush = reinterpret_cast<HBRUSH>(
            SendMessageW(hwnd, WM_CTLCOLORDLG, wParam, reinterpret_cast<LPARAM>(hwnd)));
        FillRect(reinterpret_cast<HDC>(wParam), &rc,
                 brush ? brush : GetSysColorBrush(COLOR_BTNFACE));
        return 1;
    }
    case DM_GETDEFID:
        // An ended dialog reports no default button, so Return cannot press one while the window
        // waits to be destroyed.
        return d->ended ? 0 : MAKELONG(d->defId, DC_HASDEFID);
    case DM_SETDEFID:
        d->defId = WORD(wParam);
        return TRUE;
    case WM_CLOSE:
        // Closing becomes a posted Cancel command, as if the button had been clicked. The dialog
        // stays open until its procedure acts on it.
        PostMessageW(hwnd, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED),
                     reinterpret_cast<LPARAM>(GetDlgItem(hwnd, IDCANCEL)));
        return 0;
    case WM_ACTIVATE: {
        if (LOWORD(wParam) == 0) { // WA_INACTIVE
            HWND f = GetFocus();
            // Remembers only a control inside this dialog, so a focus that has already moved
            // elsewhere does not overwrite the saved one.
            if (f && IsChild(hwnd, f)) d->savedFocus = f;
            return 0;
        }
        // The same choice as RestoreFocus, except that with no usable control the dialog itself
        // takes the focus and so still receives keys.
        HWND f = d->savedFocus && IsWindow(d->savedFocus) && IsChild(hwnd, d->savedFocus)
                     ? d->savedFocus
                     : FirstTabStop(hwnd);
        if (f)
            SetFocus(f);
        else
            SetFocus(hwnd);
        return 0;
    }
    case WM_SETFOCUS: {
        // Focus given to the dialog frame is handed on to a control; it stays on the frame when
        // there is no tab stop.
        RestoreFocus(hwnd, *d);
        return 0;
    }
    case WM_SETFONT:
        // The font is fixed at creation and baseX and baseY were measured from it, so a later
        // change is ignored.
        return 0;
    case WM_GETFONT:
        return reinterpret_cast<LRESULT>(d->font);
    case WM_INITDIALOG:
        return TRUE;
    }
    return DefWindowProcW(hwnd, msg, wParam, lParam);
}

HWND CreateDialogIndirectParamW(HINSTANCE instance, LPCDLGTEMPLATEW tmpl, HWND parent, DLGPROC proc,
                                LPARAM param) {
    // An in-memory template of the caller is trusted to be well formed; its
    // size is not known.
    Template t;
    if (!tmpl || !Parse(reinterpret_cast<const BYTE*>(tmpl), size_t(1) << 24, t)) return nullptr;
    return QvltCreateDialogFromParsed(instance, &t, parent, proc, param);
}

static HWND QvltCreateDialogFromParsed(HINSTANCE instance, const void* parsed, HWND parent,
                                       DLGPROC proc, LPARAM param) {
    const Template& t = *static_cast<const Template*>(parsed);
    HFONT font = nullptr;
    bool ownFont = false;
    if ((t.style & DS_SETFONT) && t.pointSize > 0) {
        // Converts points to pixels at 96 per inch, rounded: 8 points give 8 * 96 / 72 = 11. The
        // minus sign asks for character height, not cell height.
        font = CreateFontW(-MulDiv(t.pointSize, 96, 72), 0, 0, 0, FW_NORMAL, 0, 0, 0,
                           DEFAULT_CHARSET, 0, 0, 0, 0, t.face.c_str());
        ownFont = font != nullptr;
    }
    if (!font) font = static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
    SIZE base = BaseUnits(font);
    // With a base width of 6, 50 units become 50 * 6 / 4 = 75 pixels. MulDiv rounds to nearest.
    auto px = [&](int v) { return MulDiv(v, base.cx, 4); };
    auto py = [&](int v) { return MulDiv(v, base.cy, 8); };
    RECT r{0, 0, px(t.cx), py(t.cy)};
    // These bits mean something only to dialog creation and are handled here, so they are kept out
    // of the window style.
    DWORD style = t.style & ~(DS_SETFONT | DS_MODALFRAME | DS_CENTER | DS_ABSALIGN);
    if (t.style & DS_MODALFRAME) style |= WS_DLGFRAME;
    // The template gives the client size; this grows it by the borders and caption, so the items
    // fit as laid out.
    AdjustWindowRectEx(&r, style, FALSE, t.exStyle);
    int w = r.right - r.left, h = r.bottom - r.top;
    POINT at{px(t.x), py(t.y)};
    if (t.style & DS_CENTER) {
        RECT work{};
        SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
        // A 400 pixel wide dialog in a work area from 0 to 1920 starts at (1920 - 400) / 2 = 760.
        at = {work.left + (work.right - work.left - w) / 2,
              work.top + (work.bottom - work.top - h) / 2};
    } else if (!(style & WS_CHILD) && parent && !(t.style & DS_ABSALIGN)) {
        // An owned dialog's position is relative to the parent's client area, so it is turned into
        // screen coordinates. Child dialogs keep parent coordinates, and DS_ABSALIGN means the
        // template already gives screen ones.
        ClientToScreen(parent, &at);
    }
    HWND hwnd = CreateDialogWindow(t.exStyle, t.cls.empty() ? u"#32770" : t.cls.c_str(),
                                   t.title.c_str(), style, {at.x, at.y, at.x + w, at.y + h}, parent,
                                   instance, proc, font, ownFont);
    if (!hwnd) return nullptr;
    for (const Item& it : t.items) {
        // Creation follows template order, which sets the order FirstTabStop searches in.
        HWND c = CreateWindowExW(
            it.exStyle | WS_EX_NOPARENTNOTIFY, it.cls.c_str(), it.text.c_str(),
            (it.style | WS_CHILD) & ~WS_POPUP, px(it.x), py(it.y), px(it.cx), py(it.cy), hwnd,
            reinterpret_cast<HMENU>(static_cast<UINT_PTR>(it.id)), instance, nullptr);
        if (!c) {
            // One failed item fails the whole dialog. The font is not deleted here, because it now
            // belongs to the dialog's record.
            DestroyWindow(hwnd);
            return nullptr;
        }
        SendMessageW(c, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
    }
    Dialog* d = States().Get(hwnd);
    if (d) FinishCreation(hwnd, *d, param, t.style);
    // The WM_INITDIALOG handler may already have destroyed the window, so a dead handle is not
    // returned.
    return IsWindow(hwnd) ? hwnd : nullptr;
}

namespace {

// Unlike an in-memory template, a resource has a known size, which bounds every read of the
// parser.
bool ParseResource(HINSTANCE instance, LPCWSTR name, Template& t) {
    HRSRC res = FindResourceW(instance, name, MAKEINTRESOURCEW(5));
    if (!res) return false;
    HGLOBAL mem = LoadResource(instance, res);
    const void* data = mem ? LockResource(mem) : nullptr;
    DWORD size = SizeofResource(instance, res);
    return data && Parse(static_cast<const BYTE*>(data), size, t);
}

} // namespace

HWND CreateDialogParamW(HINSTANCE instance, LPCWSTR name, HWND parent, DLGPROC proc, LPARAM param) {
    Template t;
    if (!ParseResource(instance, name, t)) return nullptr;
    return QvltCreateDialogFromParsed(instance, &t, parent, proc, param);
}

INT_PTR DialogBoxIndirectParamW(HINSTANCE instance, LPCDLGTEMPLATEW tmpl, HWND parent, DLGPROC proc,
                                LPARAM param) {
    Template t;
    if (!tmpl || !Parse(reinterpret_cast<const BYTE*>(tmpl), size_t(1) << 24, t)) return -1;
    t.style &= ~WS_VISIBLE; // shown by the modal loop after WM_INITDIALOG
    HWND hwnd = QvltCreateDialogFromParsed(instance, &t, parent, proc, param);
    return hwnd ? RunModal(hwnd, parent) : -1;
}

INT_PTR DialogBoxParamW(HINSTANCE instance, LPCWSTR name, HWND parent, DLGPROC proc, LPARAM param) {
    Template t;
    if (!ParseResource(instance, name, t)) return -1;
    // Kept hidden during creation so that a dialog ended in WM_INITDIALOG never appears on screen.
    t.style &= ~WS_VISIBLE;
    HWND hwnd = QvltCreateDialogFromParsed(instance, &t, parent, proc, param);
    return hwnd ? RunModal(hwnd, parent) : -1;
}

BOOL EndDialog(HWND dialog, INT_PTR result) {
    Dialog* d = States().Get(dialog);
    if (!d) return FALSE;
    // Flag and result are stored before the window is hidden, since hiding runs handlers that may
    // already look at them.
    d->ended = true;
    d->result = result;
    // Hides but does not destroy: RunModal still needs the record to read the result. A modeless
    // dialog is left hidden by this call.
    ShowWindow(dialog, SW_HIDE);
    PostMessageW(dialog, WM_NULL, 0, 0); // wakes the modal loop
    return TRUE;
}

BOOL SetDlgItemTextW(HWND dialog, int id, LPCWSTR text) {
    HWND item = GetDlgItem(dialog, id);
    return item ? SetWindowTextW(item, text) : FALSE;
}

UINT GetDlgItemTextW(HWND dialog, int id, LPWSTR text, int max) {
    HWND item = GetDlgItem(dialog, id);
    if (!item) {
        // Leaves the caller with an empty string instead of an untouched buffer when the control
        // does not exist.
        if (text && max > 0) text[0] = 0;
        return 0;
    }
    // A negative count would turn into a huge unsigned number, so it is raised to 0 first.
    return UINT(std::max(0, GetWindowTextW(item, text, max)));
}

BOOL SetDlgItemTextA(HWND dialog, int id, LPCSTR text) {
    HWND item = GetDlgItem(dialog, id);
    return item ? SetWindowTextA(item, text) : FALSE;
}

UINT GetDlgItemTextA(HWND dialog, int id, LPSTR text, int max) {
    HWND item = GetDlgItem(dialog, id);
    if (!item) {
        if (text && max > 0) text[0] = 0;
        return 0;
    }
    return UINT(std::max(0, GetWindowTextA(item, text, max)));
}

LRESULT SendDlgItemMessageW(HWND dialog, int id, UINT msg, WPARAM wParam, LPARAM lParam) {
    HWND item = GetDlgItem(dialog, id);
    // A result of 0 can mean either a missing control or the control's own answer.
    return item ? SendMessageW(item, msg, wParam, lParam) : 0;
}

BOOL MapDialogRect(HWND dialog, LPRECT rect) {
    Dialog* d = States().Get(dialog);
    if (!d || !rect) return FALSE;
    // Both edges are scaled from the origin, not as a width: with baseX 6, left 4 and right 54
    // become 6 and 81.
    rect->left = MulDiv(rect->left, d->baseX, 4);
    rect->right = MulDiv(rect->right, d->baseX, 4);
    rect->top = MulDiv(rect->top, d->baseY, 8);
    rect->bottom = MulDiv(rect->bottom, d->baseY, 8);
    return TRUE;
}

// Width in the low word and height in the high word, for the default GUI font; a dialog with its
// own font needs MapDialogRect instead.
LONG GetDialogBaseUnits() {
    SIZE base = BaseUnits(static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT)));
    return LONG(MAKELONG(base.cx, base.cy));
}

namespace qvlt::user {

// Writes, in 16-bit units, the same layout that Parse reads, so the order of the appends here must
// match the order of the reads there.
DialogTemplate::DialogTemplate(DWORD style, int x, int y, int cx, int cy, const Text& title,
                               const Text& face, int pointSize, DWORD exStyle) {
    // Naming a face implies the font bit, because Parse reads size and face only when it is set.
    if (!face.empty()) style |= DS_SETFONT;
    Dword(style);
    Dword(exStyle);
    bytes_ += WCHAR(0); // item count, updated by Add
    for (int v : {x, y, cx, cy})
        bytes_ += WCHAR(uint16_t(short(v)));
    bytes_ += WCHAR(0); // no menu
    bytes_ += WCHAR(0); // the dialog class
    Str(title);
    if (style & DS_SETFONT) {
        bytes_ += WCHAR(uint16_t(pointSize));
        Str(face);
    }
}

// Forces WS_VISIBLE on; AddAsWritten is the way to add an item that starts hidden.
DialogTemplate& DialogTemplate::Add(const Text& cls, int id, const Text& text, DWORD style, int x,
                                    int y, int cx, int cy, DWORD exStyle) {
    return AddAsWritten(cls, id, text, style | WS_VISIBLE, x, y, cx, cy, exStyle);
}

DialogTemplate& DialogTemplate::AddAsWritten(const Text& cls, int id, const Text& text, DWORD style,
                                             int x, int y, int cx, int cy, DWORD exStyle) {
    // Counted in 16-bit units, so an odd count is off a DWORD boundary: 13 units (26 bytes) are
    // padded to 14 (28 bytes), where Align4 looks for the item.
    if (bytes_.size() % 2) bytes_ += WCHAR(0); // DWORD alignment
    Dword(style | WS_CHILD);
    Dword(exStyle);
    for (int v : {x, y, cx, cy})
        bytes_ += WCHAR(uint16_t(short(v)));
    bytes_ += WCHAR(uint16_t(id));
    Str(cls);
    Str(text);
    bytes_ += WCHAR(0); // no creation data
    // Unit 4 is the item count, behind the two units each of style and extended style.
    bytes_[4] = WCHAR(bytes_[4] + 1);
    return *this;
}

void DialogTemplate::Dword(DWORD v) {
    bytes_ += WCHAR(v & 0xFFFF);
    bytes_ += WCHAR(v >> 16);
}

// An empty text becomes a single zero, which reads back as no string.
void DialogTemplate::Str(const Text& s) {
    bytes_ += s;
    bytes_ += WCHAR(0);
}

} // namespace qvlt::user

namespace {
// Initialising this constant registers the class as the program starts, before code creates
// dialogs by name.
const bool g_dialogClass =
    RegisterSystemClass(u"#32770", DefDlgProcW, LoadCursorW(nullptr, IDC_ARROW), CS_DBLCLKS);
} // namespace
