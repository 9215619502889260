// The window table, creation and destruction, window data and enabling.
#include <algorithm>
#include <cstring>
#include <sys/syscall.h>
#include <unistd.h>

#include "kernel/Text.h"
#include "kernel/winbase.h"
#include "kernel/winerror.h"
#include "kernel/winnls.h"
#include "user/Backend.h"
#include "user/UserInternal.h"

namespace qvlt::user {
namespace {

uintptr_t ValueOf(HWND hwnd) {
    return reinterpret_cast<uintptr_t>(hwnd);
}

// Drops every reference the shared state holds by this handle before the table entry goes. The
// caller holds the lock and has already unlinked w from its siblings, since the sibling lists
// store raw pointers.
void Free(Window* w) {
    auto& s = S();
    if (w->cls) w->cls->windows--;
    for (auto it = s.queues.begin(); it != s.queues.end(); ++it) {
        auto& timers = (*it)->timers;
        timers.erase(std::remove_if(timers.begin(), timers.end(),
                                    [&](const Timer& t) { return t.hwnd == w->handle; }),
                     timers.end());
        auto& posted = (*it)->posted;
        posted.erase(std::remove_if(posted.begin(), posted.end(),
                                    [&](const MSG& m) { return m.hwnd == w->handle; }),
                     posted.end());
    }
    if (s.capture == w->handle) s.capture = nullptr;
    if (s.focus == w->handle) s.focus = nullptr;
    if (s.active == w->handle) s.active = nullptr;
    if (s.track.hwnd == w->handle) s.track = {};
    if (s.mouseLeaveTrack == w->handle) s.mouseLeaveTrack = nullptr;
    s.windows.Remove(ValueOf(w->handle)); // the last owner: w is gone after this
}

// The table keeps the owning reference, so the raw pointer outlives the local shared_ptr. The
// handle is known only after the insert; a zero value means the table took no entry. The caller
// still has to link the window into a sibling list.
Window* NewWindow() {
    auto w = std::make_shared<Window>();
    const uintptr_t value = S().windows.Insert(w);
    if (!value) return nullptr;
    w->handle = reinterpret_cast<HWND>(value);
    return w.get();
}

// Climbs from h towards the top, so root itself counts as inside. A null or stale handle gives
// false, and owner links are not followed.
bool InSubtree(Window* root, HWND h) {
    for (Window* w = GetQuiet(h); w; w = w->parent)
        if (w == root) return true;
    return false;
}

} // namespace

// Top-level windows have a null parent but are listed among the desktop's children, so both cases
// end in a sibling list. w->parent itself is left as it is.
void Unlink(Window* w) {
    auto& sib = w->parent ? w->parent->children : S().desktop->children;
    sib.erase(std::remove(sib.begin(), sib.end(), w), sib.end());
}

void LinkAt(Window* w, HWND after) {
    auto& sib = w->parent ? w->parent->children : S().desktop->children;
    // Removing w first lets the same function move a window that is already linked, without
    // listing it twice.
    sib.erase(std::remove(sib.begin(), sib.end(), w), sib.end());
    bool topLevel = !w->parent;
    auto firstNonTopmost = [&] {
        return std::find_if(sib.begin(), sib.end(),
                            [](Window* o) { return !(o->exStyle & WS_EX_TOPMOST); });
    };
    if (after == HWND_BOTTOM) {
        sib.push_back(w);
    } else if (after == HWND_TOP || after == HWND_TOPMOST || after == HWND_NOTOPMOST) {
        // An ordinary top-level window asked to the top goes below the topmost ones: with T1, T2,
        // A, B in the list, a new N gives T1, T2, N, A, B.
        if (topLevel && !(w->exStyle & WS_EX_TOPMOST))
            sib.insert(firstNonTopmost(), w);
        else
            sib.insert(sib.begin(), w);
    } else {
        // Places w directly below `after`: with A, B, C and after = B the result is A, B, w, C. A
        // stale handle or one that is not a sibling puts w at the front.
        auto it = std::find(sib.begin(), sib.end(), GetQuiet(after));
        if (it == sib.end())
            sib.insert(sib.begin(), w);
        else
            sib.insert(it + 1, w);
    }
}

State& S() {
    // Built once, on first use, and never deleted, so it stays usable while other static objects
    // are destroyed. The desktop is inserted through st and not through NewWindow, because that
    // would call S() again during its own initialisation.
    static State* s = [] {
        auto* st = new State;
        auto desktop = std::make_shared<Window>();
        desktop->handle = reinterpret_cast<HWND>(st->windows.Insert(desktop));
        st->desktop = desktop.get();
        st->desktop->style = WS_VISIBLE | WS_CLIPCHILDREN;
        return st;
    }();
    return *s;
}

DWORD CurrentTid() {
    // Cached per thread, so the system call is made once for each thread.
    static thread_local DWORD tid = DWORD(syscall(SYS_gettid));
    return tid;
}

void SetError(DWORD code) {
    SetLastError(code);
}

DWORD MessageTime() {
    // Cut to 32 bits, so the value wraps after about 49.7 days; compare times by unsigned
    // difference.
    return DWORD(
        std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now().time_since_epoch())
            .count());
}

Window* GetQuiet(HWND hwnd) {
    // The temporary shared_ptr is gone on return; only the table's own reference keeps the pointer
    // valid, and only while the lock is held.
    return S().windows.Peek(ValueOf(hwnd)).get();
}

Window* Get(HWND hwnd) {
    return S().windows.Find(ValueOf(hwnd)).get();
}

} // namespace qvlt::user

using namespace qvlt::user;

// ---------------------------------------------------------------- creation

HWND CreateWindowExW(DWORD exStyle, LPCWSTR className, LPCWSTR windowName, DWORD style, int x,
                     int y, int width, int height, HWND parent, HMENU menu, HINSTANCE instance,
                     LPVOID param) {
    // The window is built and linked under the lock, then the creation messages are sent with the
    // lock released. A procedure may destroy the window during any of them, so each later step
    // looks it up again from the handle instead of keeping a Window pointer.
    HWND hwnd;
    CREATESTRUCTW cs{};
    std::u16string title = windowName ? windowName : u"";
    {
        Lock lock(S().mutex);
        auto& s = S();
        if (!className) {
            SetError(ERROR_CANNOT_FIND_WND_CLASS);
            return nullptr;
        }
        auto cls = FindClass(className, instance);
        if (!cls) {
            SetError(ERROR_CANNOT_FIND_WND_CLASS);
            return nullptr;
        }
        Window* parentWin = nullptr;
        // Naming the desktop as parent is the same as naming none: the window becomes top-level
        // without an owner.
        if (parent && parent != s.desktop->handle) {
            parentWin = Get(parent);
            if (!parentWin) return nullptr;
        }
        if ((style & WS_CHILD) && !parentWin) {
            SetError(ERROR_TLW_WITH_WSCHILD);
            return nullptr;
        }
        bool child = style & WS_CHILD;
        // Neither child nor popup means overlapped; such a window gets a caption even when the
        // caller did not ask for one.
        bool overlapped = !child && !(style & WS_POPUP);
        if (overlapped) style |= WS_CLIPSIBLINGS | WS_CAPTION;
        SIZE screen = qvlt::backend::Current().ScreenSize();
        // CW_USEDEFAULT in x also replaces y, and in width also replaces height. An overlapped
        // window on a 1920 by 1080 screen gets 1440 by 810; other kinds get zero.
        if (x == CW_USEDEFAULT) {
            x = overlapped ? 26 : 0;
            y = overlapped ? 26 : 0;
        }
        if (width == CW_USEDEFAULT) {
            width = overlapped ? screen.cx * 3 / 4 : 0;
            height = overlapped ? screen.cy * 3 / 4 : 0;
        }
        width = std::max(width, 0);
        height = std::max(height, 0);
        Window* w = NewWindow();
        if (!w) {
            SetError(ERROR_NOT_ENOUGH_MEMORY);
            return nullptr;
        }
        w->cls = cls;
        cls->windows++;
        // The window starts hidden and is shown by ShowWindow at the very end, once creation has
        // succeeded. The local style keeps WS_VISIBLE for that test and for the CREATESTRUCT.
        w->style = style & ~WS_VISIBLE;
        w->exStyle = exStyle;
        w->instance = instance;
        // Copied from the class, so replacing the procedure of one window later leaves the class
        // and its other windows alone.
        w->proc = cls->proc;
        w->text = title;
        // For a child the menu argument carries the control id.
        w->id = child ? UINT_PTR(menu) : 0;
        w->queue = CurrentQueue();
        w->tid = CurrentTid();
        w->rect = {x, y, x + width, y + height};
        // A first value from the style, so the window has a client area during the early messages;
        // the WM_NCCALCSIZE answer replaces it below.
        w->client = CalcClient(w->style, exStyle, width, height);
        w->surface = qvlt::gdi::NewSurface(width, height, 0xFFFFFF);
        if (child) {
            w->parent = parentWin;
            parentWin->children.push_back(w); // new children go below their siblings
        } else {
            // An owner has to be top-level, so a child given as parent is replaced by its topmost
            // ancestor.
            Window* own = parentWin;
            while (own && own->parent)
                own = own->parent;
            w->owner = own;
            LinkAt(w, HWND_TOP);
        }
        hwnd = w->handle;
        // Filled by position: CREATESTRUCTW has height before width and y before x. The two null
        // names are set after the block.
        cs = {param, instance, menu,        parent,  height,  width,
              y,     x,        LONG(style), nullptr, nullptr, exStyle};
    }
    cs.lpszName = title.c_str();
    cs.lpszClass = className;

    if (!(style & WS_CHILD) || (style & WS_THICKFRAME)) {
        MINMAXINFO mmi{};
        SIZE screen = qvlt::backend::Current().ScreenSize();
        mmi.ptMaxSize = {screen.cx, screen.cy};
        mmi.ptMaxTrackSize = {screen.cx + 12, screen.cy + 12};
        mmi.ptMinTrackSize = {GetSystemMetrics(SM_CXMIN), GetSystemMetrics(SM_CYMIN)};
        Send(hwnd, WM_GETMINMAXINFO, 0, LPARAM(&mmi));
    }
    // A zero answer refuses the window. WM_NCDESTROY lets the procedure release what it had set
    // up; the window is then removed here without WM_DESTROY.
    if (!Send(hwnd, WM_NCCREATE, 0, LPARAM(&cs))) {
        Send(hwnd, WM_NCDESTROY, 0, 0);
        Lock lock(S().mutex);
        if (Window* w = GetQuiet(hwnd)) {
            Unlink(w);
            Free(w);
        }
        SetError(ERROR_INVALID_WINDOW_HANDLE);
        return nullptr;
    }
    RECT r;
    {
        Lock lock(S().mutex);
        Window* w = GetQuiet(hwnd);
        if (!w) return nullptr;
        r = w->rect;
    }
    // With wParam FALSE the rectangle goes in as the window rectangle and comes back as the client
    // rectangle, both in the parent's coordinates.
    Send(hwnd, WM_NCCALCSIZE, FALSE, LPARAM(&r));
    {
        Lock lock(S().mutex);
        Window* w = GetQuiet(hwnd);
        if (!w) return nullptr;
        // Made relative to the window's corner: a window at left 100 whose answer has left 104
        // gets a client left of 4.
        w->client = {r.left - w->rect.left, r.top - w->rect.top, r.right - w->rect.left,
                     r.bottom - w->rect.top};
    }
    // By now the window is fully set up, so a refusal goes through the normal destruction with all
    // its messages.
    if (Send(hwnd, WM_CREATE, 0, LPARAM(&cs)) == -1) {
        DestroyWindow(hwnd);
        return nullptr;
    }
    RECT client{};
    POINT org{};
    HWND parentNotify = nullptr;
    UINT_PTR id = 0;
    {
        Lock lock(S().mutex);
        Window* w = GetQuiet(hwnd);
        if (!w) return nullptr;
        client = w->client;
        // WM_MOVE reports the client area's corner in the parent's coordinates, not the window's
        // corner.
        org = {w->rect.left + client.left, w->rect.top + client.top};
        if (w->parent && !(w->exStyle & WS_EX_NOPARENTNOTIFY)) parentNotify = w->parent->handle;
        id = w->id;
    }
    Send(hwnd, WM_SIZE, SIZE_RESTORED,
         MAKELPARAM(client.right - client.left, client.bottom - client.top));
    Send(hwnd, WM_MOVE, 0, MAKELPARAM(org.x, org.y));
    if (parentNotify) Send(parentNotify, WM_PARENTNOTIFY, MAKEWPARAM(WM_CREATE, id), LPARAM(hwnd));
    if (!IsWindow(hwnd)) return nullptr;
    if (style & WS_VISIBLE) ShowWindow(hwnd, SW_SHOW);
    // Showing the window runs procedures too, so the handle is checked once more before it is
    // returned.
    return IsWindow(hwnd) ? hwnd : nullptr;
}

HWND CreateWindowExA(DWORD exStyle, LPCSTR className, LPCSTR windowName, DWORD style, int x, int y,
                     int width, int height, HWND parent, HMENU menu, HINSTANCE instance,
                     LPVOID param) {
    std::u16string cls, name = qvlt::AnsiToWide(windowName);
    LPCWSTR c = reinterpret_cast<LPCWSTR>(className);
    // A class atom is a small number in place of a pointer and must be passed on unconverted. A
    // null name counts as one here and is refused by the wide version.
    if (!IS_INTRESOURCE(className)) {
        cls = qvlt::AnsiToWide(className);
        c = cls.c_str();
    }
    return CreateWindowExW(exStyle, c, windowName ? name.c_str() : nullptr, style, x, y, width,
                           height, parent, menu, instance, param);
}

// ---------------------------------------------------------------- destruction

static void SendDestroy(HWND hwnd) {
    // Goes from the top down: the parent hears WM_DESTROY while its children still exist. The
    // children are listed only afterwards, so those its handler destroyed are not visited. Handles
    // are copied because the lock is released for each send.
    Send(hwnd, WM_DESTROY, 0, 0);
    std::vector<HWND> kids;
    {
        Lock lock(S().mutex);
        if (Window* w = GetQuiet(hwnd))
            for (Window* c : w->children)
                kids.push_back(c->handle);
    }
    for (HWND k : kids)
        SendDestroy(k);
}

static void SendNcDestroy(HWND hwnd) {
    // Goes from the bottom up, the reverse of SendDestroy: the children are freed first, and a
    // window gets WM_NCDESTROY as its last message before its own entry is removed.
    std::vector<HWND> kids;
    {
        Lock lock(S().mutex);
        if (Window* w = GetQuiet(hwnd))
            for (Window* c : w->children)
                kids.push_back(c->handle);
    }
    for (HWND k : kids)
        SendNcDestroy(k);
    Send(hwnd, WM_NCDESTROY, 0, 0);
    Lock lock(S().mutex);
    if (Window* w = GetQuiet(hwnd)) {
        Unlink(w);
        for (Window* c : w->children)
            c->parent = nullptr; // already freed by recursion
        Free(w);
    }
}

BOOL DestroyWindow(HWND hwnd) {
    // Everything needed later is noted under one lock; the messages follow with it released. The
    // order is: notify the parent, destroy owned windows, hide, pass on activation, drop capture
    // and focus, then the two destroy passes.
    HWND parentNotify = nullptr, capture = nullptr, focus = nullptr;
    UINT_PTR id = 0;
    bool visible = false, topLevel = false;
    std::vector<HWND> owned;
    {
        Lock lock(S().mutex);
        auto& s = S();
        Window* w = Get(hwnd);
        if (!w || w == s.desktop) return FALSE;
        // Only the thread that created a window may destroy it.
        if (w->tid != CurrentTid()) {
            SetError(ERROR_ACCESS_DENIED);
            return FALSE;
        }
        // A handler that calls DestroyWindow again for the same window gets success, and the
        // sequence is not run twice.
        if (w->destroying) return TRUE;
        w->destroying = true;
        if (w->parent && !(w->exStyle & WS_EX_NOPARENTNOTIFY)) parentNotify = w->parent->handle;
        id = w->id;
        visible = w->style & WS_VISIBLE;
        topLevel = !w->parent;
        // Owned windows are top-level, so they are found among the desktop's children. Their
        // handles are collected first because destroying them changes that list.
        for (Window* o : s.desktop->children)
            if (o->owner == w) owned.push_back(o->handle);
        // Capture or focus may lie in a descendant, which goes away with this window.
        if (s.capture && InSubtree(w, s.capture)) capture = s.capture;
        if (s.focus && InSubtree(w, s.focus)) focus = s.focus;
    }
    if (parentNotify) Send(parentNotify, WM_PARENTNOTIFY, MAKEWPARAM(WM_DESTROY, id), LPARAM(hwnd));
    for (HWND o : owned)
        DestroyWindow(o);
    if (visible)
        SetWindowPos(hwnd, nullptr, 0, 0, 0, 0,
                     SWP_HIDEWINDOW | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    if (topLevel) PassActivationToOwner(hwnd);
    if (capture) ReleaseCapture();
    if (focus) {
        {
            Lock lock(S().mutex);
            // The messages sent since the note was taken may have moved the focus; a new holder
            // keeps it.
            if (S().focus == focus) S().focus = nullptr;
        }
        Send(focus, WM_KILLFOCUS, 0, 0);
    }
    SendDestroy(hwnd);
    SendNcDestroy(hwnd);
    if (topLevel) qvlt::backend::Current().WindowDestroyed(hwnd);
    return TRUE;
}

// ---------------------------------------------------------------- window data

LONG_PTR GetWindowLongPtrW(HWND hwnd, int index) {
    Lock lock(S().mutex);
    Window* w = Get(hwnd);
    // Zero can also be a stored value; only the last error tells a failure from it.
    if (!w) return 0;
    switch (index) {
    case GWLP_USERDATA:
        return w->userData;
    case GWL_STYLE:
        return LONG_PTR(w->style);
    case GWL_EXSTYLE:
        return LONG_PTR(w->exStyle);
    case GWLP_ID:
        return LONG_PTR(w->id);
    case GWLP_WNDPROC:
        return reinterpret_cast<LONG_PTR>(w->proc);
    case GWLP_HINSTANCE:
        return reinterpret_cast<LONG_PTR>(w->instance);
    case GWLP_HWNDPARENT:
        // A child answers with its parent, a top-level window with its owner, or null if it has
        // none.
        return reinterpret_cast<LONG_PTR>(w->parent ? w->parent->handle
                                                    : (w->owner ? w->owner->handle : nullptr));
    }
    SetError(ERROR_INVALID_INDEX);
    return 0;
}

LONG_PTR SetWindowLongPtrW(HWND hwnd, int index, LONG_PTR value) {
    // Each case stores the value and returns the previous one. New style bits are only recorded:
    // nothing is sent, repainted or laid out again from here.
    Lock lock(S().mutex);
    Window* w = Get(hwnd);
    if (!w) return 0;
    LONG_PTR old = 0;
    switch (index) {
    case GWLP_USERDATA:
        old = w->userData;
        w->userData = value;
        return old;
    case GWL_STYLE:
        old = LONG_PTR(w->style);
        w->style = DWORD(value);
        return old;
    case GWL_EXSTYLE:
        old = LONG_PTR(w->exStyle);
        w->exStyle = DWORD(value);
        return old;
    case GWLP_ID:
        old = LONG_PTR(w->id);
        w->id = UINT_PTR(value);
        return old;
    case GWLP_WNDPROC:
        old = reinterpret_cast<LONG_PTR>(w->proc);
        w->proc = reinterpret_cast<WNDPROC>(value);
        return old;
    case GWLP_HINSTANCE:
        old = reinterpret_cast<LONG_PTR>(w->instance);
        w->instance = reinterpret_cast<HINSTANCE>(value);
        return old;
    }
    SetError(ERROR_INVALID_INDEX);
    return 0;
}

LONG GetWindowLongW(HWND hwnd, int index) {
    // Narrowed to LONG, so pointer values need the LongPtr version.
    return LONG(GetWindowLongPtrW(hwnd, index));
}
LONG SetWindowLongW(HWND hwnd, int index, LONG value) {
    return LONG(SetWindowLongPtrW(hwnd, index, value));
}

HWND GetDlgItem(HWND dialog, int id) {
    Lock lock(S().mutex);
    Window* w = Get(dialog);
    if (!w) return nullptr;
    // Searches direct children only, topmost first, so of two with the same id the higher one in
    // z-order is returned.
    for (Window* c : w->children)
        if (c->id == UINT_PTR(id)) return c->handle;
    SetError(ERROR_CONTROL_ID_NOT_FOUND);
    return nullptr;
}

int GetDlgCtrlID(HWND hwnd) {
    Lock lock(S().mutex);
    Window* w = Get(hwnd);
    // Zero for a stale handle, and also for a top-level window whose id was never set.
    return w ? int(w->id) : 0;
}

BOOL IsWindow(HWND hwnd) {
    Lock lock(S().mutex);
    return GetQuiet(hwnd) != nullptr;
}

HWND GetParent(HWND hwnd) {
    Lock lock(S().mutex);
    Window* w = Get(hwnd);
    if (!w) return nullptr;
    // The current style bit decides, not the link: without WS_CHILD the answer is the owner.
    if (w->style & WS_CHILD) return w->parent ? w->parent->handle : nullptr;
    return w->owner ? w->owner->handle : nullptr;
}

// Siblings in z-order (topmost first), the owner, or the topmost child.
HWND GetWindow(HWND hwnd, UINT cmd) {
    Lock lock(S().mutex);
    Window* w = Get(hwnd);
    if (!w) return nullptr;
    if (cmd == GW_OWNER) return w->owner ? w->owner->handle : nullptr;
    if (cmd == GW_CHILD) return w->children.empty() ? nullptr : w->children.front()->handle;
    const std::vector<Window*>& siblings = (w->parent ? w->parent : S().desktop)->children;
    auto at = std::find(siblings.begin(), siblings.end(), w);
    // The desktop is in no sibling list, so it ends here.
    if (at == siblings.end()) return nullptr;
    switch (cmd) {
    case GW_HWNDFIRST:
        return siblings.front()->handle;
    case GW_HWNDLAST:
        return siblings.back()->handle;
    case GW_HWNDNEXT:
        // Next means one step lower in z-order; both ends give null instead of wrapping round.
        return at + 1 == siblings.end() ? nullptr : (*(at + 1))->handle;
    case GW_HWNDPREV:
        return at == siblings.begin() ? nullptr : (*(at - 1))->handle;
    default:
        SetError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
}

HWND GetDesktopWindow() {
    // Needs no lock: the desktop is created together with the state, and DestroyWindow refuses it.
    return S().desktop->handle;
}

BOOL IsChild(HWND parent, HWND hwnd) {
    Lock lock(S().mutex);
    Window* p = GetQuiet(parent);
    Window* w = GetQuiet(hwnd);
    if (!p || !w) return FALSE;
    // Starts at the parent, so a window is not its own child. Top-level windows have a null
    // parent, so the desktop is never found as an ancestor.
    for (w = w->parent; w; w = w->parent)
        if (w == p) return TRUE;
    return FALSE;
}

DWORD GetWindowThreadProcessId(HWND hwnd, LPDWORD processId) {
    Lock lock(S().mutex);
    Window* w = Get(hwnd);
    if (!w) return 0;
    if (processId) *processId = DWORD(getpid());
    return w->tid;
}

int GetWindowTextW(HWND hwnd, LPWSTR text, int max) {
    if (!text || max <= 0) return 0;
    // Leaves a valid empty string if the procedure writes nothing. The text is asked for by
    // message, so a control may supply its own.
    text[0] = 0;
    return int(SendMessageW(hwnd, WM_GETTEXT, WPARAM(max), LPARAM(text)));
}

int GetWindowTextLengthW(HWND hwnd) {
    return int(SendMessageW(hwnd, WM_GETTEXTLENGTH, 0, 0));
}

int GetWindowTextA(HWND hwnd, LPSTR text, int max) {
    if (!text || max <= 0) return 0;
    text[0] = 0;
    // The whole text is fetched before converting, because the limit counts converted bytes. With
    // max 4, "Hello" copies 3 bytes, puts the terminator at index 3 and returns 3.
    int n = GetWindowTextLengthW(hwnd);
    std::u16string w(size_t(n) + 1, u'\0');
    GetWindowTextW(hwnd, w.data(), n + 1);
    w.resize(std::char_traits<char16_t>::length(w.c_str()));
    std::string a = qvlt::WideToAnsi(w);
    int copy = std::min<int>(int(a.size()), max - 1);
    std::memcpy(text, a.data(), size_t(copy));
    text[copy] = 0;
    return copy;
}

BOOL SetWindowTextW(HWND hwnd, LPCWSTR text) {
    return BOOL(SendMessageW(hwnd, WM_SETTEXT, 0, LPARAM(text ? text : u"")));
}

BOOL SetWindowTextA(HWND hwnd, LPCSTR text) {
    std::u16string w = qvlt::AnsiToWide(text);
    return SetWindowTextW(hwnd, w.c_str());
}

BOOL EnableWindow(HWND hwnd, BOOL enable) {
    bool wasDisabled;
    {
        Lock lock(S().mutex);
        Window* w = Get(hwnd);
        if (!w) return FALSE;
        wasDisabled = w->style & WS_DISABLED;
        // No change, so no WM_ENABLE: enabling a window that is already enabled compares true with
        // true and returns FALSE. The result is the former disabled state, not success.
        if (bool(enable) == !wasDisabled) return wasDisabled;
        if (enable)
            w->style &= ~WS_DISABLED;
        else
            w->style |= WS_DISABLED;
    }
    if (!enable) {
        // Done after the lock is released, since IsChild takes the same non-recursive mutex. Focus
        // is dropped from descendants too, capture only from the window itself.
        HWND focus = GetFocus();
        if (focus && (focus == hwnd || IsChild(hwnd, focus))) SetFocus(nullptr);
        if (GetCapture() == hwnd) ReleaseCapture();
    }
    Send(hwnd, WM_ENABLE, enable, 0);
    return wasDisabled;
}

BOOL IsWindowEnabled(HWND hwnd) {
    Lock lock(S().mutex);
    Window* w = GetQuiet(hwnd);
    // Looks at the window's own flag only; a disabled parent does not count. A stale handle gives
    // FALSE and leaves the last error alone.
    return w && !(w->style & WS_DISABLED);
}
