// Window and class tables, creation and destruction, window data, geometry,
// z-order and the default window procedure.
#include <algorithm>
#include <cstring>
#include <sys/syscall.h>
#include <unistd.h>

#include "backend/Backend.h"
#include "user/UserInternal.h"

#if __has_include("kernel/winbase.h")
#include "kernel/winbase.h"
#define QVLT_HAVE_WINBASE 1
#endif
#if __has_include("kernel/winnls.h")
#include "kernel/winnls.h"
#endif

namespace qvlt::user {
namespace {

// Internal WINDOWPOS flags telling DefWindowProc what did not change.
constexpr UINT kNoClientSize = 0x0800;
constexpr UINT kNoClientMove = 0x1000;

constexpr uintptr_t kTag = 0x20000000;

HWND Encode(size_t index, uint32_t gen) {
    return reinterpret_cast<HWND>(kTag | (uintptr_t(gen & 0xFFF) << 16) | uintptr_t(index + 1));
}

bool SameName(const std::u16string& a, const std::u16string& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        char16_t x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z') x += 32;
        if (y >= 'A' && y <= 'Z') y += 32;
        if (x != y) return false;
    }
    return true;
}

std::u16string ClassKey(LPCWSTR name) {
    if (IS_INTRESOURCE(name)) {
        std::u16string key = u"#";
        for (char c : std::to_string(uintptr_t(name)))
            key += char16_t(c);
        return key;
    }
    return name;
}

std::shared_ptr<WindowClass> FindClass(LPCWSTR name, HINSTANCE instance) {
    auto& s = S();
    std::shared_ptr<WindowClass> any;
    for (auto& c : s.classes) {
        bool match =
            IS_INTRESOURCE(name) ? c->atom == ATOM(uintptr_t(name)) : SameName(c->name, name);
        if (!match) continue;
        if (c->instance == instance) return c;
        if (!any || (c->style & CS_GLOBALCLASS)) any = c;
    }
    return any;
}

int FrameWidth(DWORD style, DWORD exStyle) {
    if (style & WS_THICKFRAME) return GetSystemMetrics(SM_CXFRAME);
    if ((style & WS_DLGFRAME) || (exStyle & WS_EX_DLGMODALFRAME))
        return GetSystemMetrics(SM_CXDLGFRAME);
    if (style & WS_BORDER) return GetSystemMetrics(SM_CXBORDER);
    return 0;
}

void Unlink(Window* w) {
    auto& sib = w->parent ? w->parent->children : S().desktop->children;
    sib.erase(std::remove(sib.begin(), sib.end(), w), sib.end());
}

void LinkAt(Window* w, HWND after) {
    auto& sib = w->parent ? w->parent->children : S().desktop->children;
    sib.erase(std::remove(sib.begin(), sib.end(), w), sib.end());
    bool topLevel = !w->parent;
    auto firstNonTopmost = [&] {
        return std::find_if(sib.begin(), sib.end(),
                            [](Window* o) { return !(o->exStyle & WS_EX_TOPMOST); });
    };
    if (after == HWND_BOTTOM) {
        sib.push_back(w);
    } else if (after == HWND_TOP || after == HWND_TOPMOST || after == HWND_NOTOPMOST) {
        if (topLevel && !(w->exStyle & WS_EX_TOPMOST))
            sib.insert(firstNonTopmost(), w);
        else
            sib.insert(sib.begin(), w);
    } else {
        auto it = std::find(sib.begin(), sib.end(), GetQuiet(after));
        if (it == sib.end())
            sib.insert(sib.begin(), w);
        else
            sib.insert(it + 1, w);
    }
}

void Free(Window* w) {
    auto& s = S();
    uintptr_t v = reinterpret_cast<uintptr_t>(w->handle);
    size_t index = (v & 0xFFFF) - 1;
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
    s.slots[index].reset();
    s.gens[index] = (s.gens[index] + 1) & 0xFFF;
    if (!s.gens[index]) s.gens[index] = 1;
    s.freeSlots.push_back(index);
}

Window* NewWindow() {
    auto& s = S();
    size_t index;
    if (!s.freeSlots.empty()) {
        index = s.freeSlots.back();
        s.freeSlots.pop_back();
    } else {
        if (s.slots.size() >= 0xFFFF) return nullptr;
        index = s.slots.size();
        s.slots.emplace_back();
        s.gens.push_back(1);
    }
    s.slots[index] = std::make_unique<Window>();
    Window* w = s.slots[index].get();
    w->handle = Encode(index, s.gens[index]);
    return w;
}

bool InSubtree(Window* root, HWND h) {
    for (Window* w = GetQuiet(h); w; w = w->parent)
        if (w == root) return true;
    return false;
}

} // namespace

std::u16string Widen(LPCSTR text) {
    std::u16string out;
    if (!text) return out;
#ifdef CP_ACP
    int n = MultiByteToWideChar(CP_ACP, 0, text, -1, nullptr, 0);
    if (n > 0) {
        out.resize(size_t(n));
        MultiByteToWideChar(CP_ACP, 0, text, -1, out.data(), n);
        out.resize(size_t(n - 1));
        return out;
    }
#endif
    for (const char* p = text; *p; ++p)
        out += char16_t(uint8_t(*p));
    return out;
}

std::string Narrow(const std::u16string& text) {
#ifdef CP_ACP
    int n = WideCharToMultiByte(CP_ACP, 0, text.c_str(), -1, nullptr, 0, nullptr, nullptr);
    if (n > 0) {
        std::string out(size_t(n), '\0');
        WideCharToMultiByte(CP_ACP, 0, text.c_str(), -1, out.data(), n, nullptr, nullptr);
        out.resize(size_t(n - 1));
        return out;
    }
#endif
    std::string out;
    for (char16_t c : text)
        out += c < 0x100 ? char(c) : '?';
    return out;
}

State& S() {
    static State* s = [] {
        auto* st = new State;
        st->slots.emplace_back(std::make_unique<Window>());
        st->gens.push_back(1);
        st->desktop = st->slots[0].get();
        st->desktop->handle = Encode(0, 1);
        st->desktop->style = WS_VISIBLE | WS_CLIPCHILDREN;
        return st;
    }();
    return *s;
}

DWORD CurrentTid() {
    static thread_local DWORD tid = DWORD(syscall(SYS_gettid));
    return tid;
}

void SetError(DWORD code) {
#ifdef QVLT_HAVE_WINBASE
    SetLastError(code);
#else
    (void)code;
#endif
}

DWORD MessageTime() {
    return DWORD(
        std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now().time_since_epoch())
            .count());
}

Window* GetQuiet(HWND hwnd) {
    uintptr_t v = reinterpret_cast<uintptr_t>(hwnd);
    if ((v & ~uintptr_t(0x0FFFFFFF)) != kTag || (v & 0xFFFF) == 0) return nullptr;
    size_t index = (v & 0xFFFF) - 1;
    auto& s = S();
    if (index >= s.slots.size() || !s.slots[index] || s.gens[index] != ((v >> 16) & 0xFFF))
        return nullptr;
    return s.slots[index].get();
}

Window* Get(HWND hwnd) {
    Window* w = GetQuiet(hwnd);
    if (!w) SetError(1400); // ERROR_INVALID_WINDOW_HANDLE
    return w;
}

POINT WindowOrigin(Window* w) {
    POINT p{w->rect.left, w->rect.top};
    if (w->parent && w->parent != S().desktop) {
        POINT o = ClientOrigin(w->parent);
        p.x += o.x;
        p.y += o.y;
    }
    return p;
}

POINT ClientOrigin(Window* w) {
    if (w == S().desktop) return {0, 0};
    POINT p = WindowOrigin(w);
    return {p.x + w->client.left, p.y + w->client.top};
}

bool IsVisibleLocked(Window* w) {
    for (; w; w = w->parent)
        if (!(w->style & WS_VISIBLE)) return false;
    return true;
}

bool HasBar(Window* w, int bar) {
    return w->style & (bar == SB_HORZ ? WS_HSCROLL : WS_VSCROLL);
}

RECT CalcClient(DWORD style, DWORD exStyle, int width, int height) {
    RECT r{0, 0, width, height};
    int f = FrameWidth(style, exStyle);
    InflateRect(&r, -f, -f);
    if ((style & WS_CAPTION) == WS_CAPTION) r.top += GetSystemMetrics(SM_CYCAPTION);
    if (exStyle & WS_EX_CLIENTEDGE) InflateRect(&r, -2, -2);
    if (exStyle & WS_EX_STATICEDGE) InflateRect(&r, -1, -1);
    if (style & WS_VSCROLL) r.right -= GetSystemMetrics(SM_CXVSCROLL);
    if (style & WS_HSCROLL) r.bottom -= GetSystemMetrics(SM_CYHSCROLL);
    if (r.right < r.left) r.right = r.left;
    if (r.bottom < r.top) r.bottom = r.top;
    return r;
}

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

// ---------------------------------------------------------------- classes

ATOM RegisterClassExW(const WNDCLASSEXW* wc) {
    if (!wc || wc->cbSize != sizeof(WNDCLASSEXW) || !wc->lpszClassName || !wc->lpfnWndProc) {
        SetError(87); // ERROR_INVALID_PARAMETER
        return 0;
    }
    Lock lock(S().mutex);
    auto& s = S();
    for (auto& c : s.classes)
        if (c->instance == wc->hInstance && !IS_INTRESOURCE(wc->lpszClassName) &&
            SameName(c->name, wc->lpszClassName)) {
            SetError(1410); // ERROR_CLASS_ALREADY_EXISTS
            return 0;
        }
    auto c = std::make_shared<WindowClass>();
    c->name = ClassKey(wc->lpszClassName);
    c->atom = s.nextAtom++;
    c->style = wc->style;
    c->proc = wc->lpfnWndProc;
    c->instance = wc->hInstance;
    c->icon = wc->hIcon;
    c->iconSm = wc->hIconSm;
    c->cursor = wc->hCursor;
    c->brush = wc->hbrBackground;
    if (wc->lpszMenuName && !IS_INTRESOURCE(wc->lpszMenuName)) c->menuName = wc->lpszMenuName;
    s.classes.push_back(c);
    return c->atom;
}

ATOM RegisterClassExA(const WNDCLASSEXA* wc) {
    if (!wc || wc->cbSize != sizeof(WNDCLASSEXA) || !wc->lpszClassName) {
        SetError(87);
        return 0;
    }
    std::u16string cls = Widen(wc->lpszClassName), menu;
    WNDCLASSEXW w;
    std::memcpy(&w, wc, sizeof w);
    w.cbSize = sizeof w;
    w.lpszClassName = cls.c_str();
    w.lpszMenuName = nullptr;
    if (wc->lpszMenuName && !IS_INTRESOURCE(wc->lpszMenuName)) {
        menu = Widen(wc->lpszMenuName);
        w.lpszMenuName = menu.c_str();
    }
    return RegisterClassExW(&w);
}

BOOL UnregisterClassW(LPCWSTR className, HINSTANCE instance) {
    if (!className) return FALSE;
    Lock lock(S().mutex);
    auto& cl = S().classes;
    for (auto it = cl.begin(); it != cl.end(); ++it) {
        auto& c = *it;
        bool match = IS_INTRESOURCE(className) ? c->atom == ATOM(uintptr_t(className))
                                               : SameName(c->name, className);
        if (!match || c->instance != instance) continue;
        if (c->windows > 0) {
            SetError(1412); // ERROR_CLASS_HAS_WINDOWS
            return FALSE;
        }
        cl.erase(it);
        return TRUE;
    }
    SetError(1411); // ERROR_CLASS_DOES_NOT_EXIST
    return FALSE;
}

BOOL UnregisterClassA(LPCSTR className, HINSTANCE instance) {
    if (IS_INTRESOURCE(className))
        return UnregisterClassW(reinterpret_cast<LPCWSTR>(className), instance);
    std::u16string w = Widen(className);
    return UnregisterClassW(w.c_str(), instance);
}

int GetClassNameW(HWND hwnd, LPWSTR name, int max) {
    Lock lock(S().mutex);
    Window* w = Get(hwnd);
    if (!w || !name || max <= 0 || !w->cls) return 0;
    int n = std::min<int>(int(w->cls->name.size()), max - 1);
    std::memcpy(name, w->cls->name.data(), size_t(n) * 2);
    name[n] = 0;
    return n;
}

// ---------------------------------------------------------------- creation

HWND CreateWindowExW(DWORD exStyle, LPCWSTR className, LPCWSTR windowName, DWORD style, int x,
                     int y, int width, int height, HWND parent, HMENU menu, HINSTANCE instance,
                     LPVOID param) {
    HWND hwnd;
    CREATESTRUCTW cs{};
    std::u16string title = windowName ? windowName : u"";
    {
        Lock lock(S().mutex);
        auto& s = S();
        if (!className) {
            SetError(1407);
            return nullptr;
        }
        auto cls = FindClass(className, instance);
        if (!cls) {
            SetError(1407); // ERROR_CANNOT_FIND_WND_CLASS
            return nullptr;
        }
        Window* parentWin = nullptr;
        if (parent && parent != s.desktop->handle) {
            parentWin = Get(parent);
            if (!parentWin) return nullptr;
        }
        if ((style & WS_CHILD) && !parentWin) {
            SetError(1406); // ERROR_TLW_WITH_WSCHILD
            return nullptr;
        }
        bool child = style & WS_CHILD;
        bool overlapped = !child && !(style & WS_POPUP);
        if (overlapped) style |= WS_CLIPSIBLINGS | WS_CAPTION;
        SIZE screen = qvlt::backend::Current().ScreenSize();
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
            SetError(8);
            return nullptr;
        }
        w->cls = cls;
        cls->windows++;
        w->style = style & ~WS_VISIBLE;
        w->exStyle = exStyle;
        w->instance = instance;
        w->proc = cls->proc;
        w->text = title;
        w->id = child ? UINT_PTR(menu) : 0;
        w->queue = CurrentQueue();
        w->tid = CurrentTid();
        w->rect = {x, y, x + width, y + height};
        w->client = CalcClient(w->style, exStyle, width, height);
        w->surface = qvlt::gdi::NewSurface(width, height, 0xFFFFFF);
        if (child) {
            w->parent = parentWin;
            parentWin->children.push_back(w); // new children go below their siblings
        } else {
            Window* own = parentWin;
            while (own && own->parent)
                own = own->parent;
            w->owner = own;
            LinkAt(w, HWND_TOP);
        }
        hwnd = w->handle;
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
    if (!Send(hwnd, WM_NCCREATE, 0, LPARAM(&cs))) {
        Send(hwnd, WM_NCDESTROY, 0, 0);
        Lock lock(S().mutex);
        if (Window* w = GetQuiet(hwnd)) {
            Unlink(w);
            Free(w);
        }
        SetError(1400);
        return nullptr;
    }
    RECT r;
    {
        Lock lock(S().mutex);
        Window* w = GetQuiet(hwnd);
        if (!w) return nullptr;
        r = w->rect;
    }
    Send(hwnd, WM_NCCALCSIZE, FALSE, LPARAM(&r));
    {
        Lock lock(S().mutex);
        Window* w = GetQuiet(hwnd);
        if (!w) return nullptr;
        w->client = {r.left - w->rect.left, r.top - w->rect.top, r.right - w->rect.left,
                     r.bottom - w->rect.top};
    }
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
    return IsWindow(hwnd) ? hwnd : nullptr;
}

HWND CreateWindowExA(DWORD exStyle, LPCSTR className, LPCSTR windowName, DWORD style, int x, int y,
                     int width, int height, HWND parent, HMENU menu, HINSTANCE instance,
                     LPVOID param) {
    std::u16string cls, name = Widen(windowName);
    LPCWSTR c = reinterpret_cast<LPCWSTR>(className);
    if (!IS_INTRESOURCE(className)) {
        cls = Widen(className);
        c = cls.c_str();
    }
    return CreateWindowExW(exStyle, c, windowName ? name.c_str() : nullptr, style, x, y, width,
                           height, parent, menu, instance, param);
}

// ---------------------------------------------------------------- destruction

static void SendDestroy(HWND hwnd) {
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
    HWND parentNotify = nullptr, capture = nullptr, focus = nullptr;
    UINT_PTR id = 0;
    bool visible = false, topLevel = false;
    std::vector<HWND> owned;
    {
        Lock lock(S().mutex);
        auto& s = S();
        Window* w = Get(hwnd);
        if (!w || w == s.desktop) return FALSE;
        if (w->tid != CurrentTid()) {
            SetError(5); // ERROR_ACCESS_DENIED
            return FALSE;
        }
        if (w->destroying) return TRUE;
        w->destroying = true;
        if (w->parent && !(w->exStyle & WS_EX_NOPARENTNOTIFY)) parentNotify = w->parent->handle;
        id = w->id;
        visible = w->style & WS_VISIBLE;
        topLevel = !w->parent;
        for (Window* o : s.desktop->children)
            if (o->owner == w) owned.push_back(o->handle);
        if (s.capture && InSubtree(w, s.capture)) capture = s.capture;
        if (s.focus && InSubtree(w, s.focus)) focus = s.focus;
    }
    if (parentNotify) Send(parentNotify, WM_PARENTNOTIFY, MAKEWPARAM(WM_DESTROY, id), LPARAM(hwnd));
    for (HWND o : owned)
        DestroyWindow(o);
    if (visible)
        SetWindowPos(hwnd, nullptr, 0, 0, 0, 0,
                     SWP_HIDEWINDOW | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    if (capture) ReleaseCapture();
    if (focus) {
        {
            Lock lock(S().mutex);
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
        return reinterpret_cast<LONG_PTR>(w->parent ? w->parent->handle
                                                    : (w->owner ? w->owner->handle : nullptr));
    }
    SetError(1413); // ERROR_INVALID_INDEX
    return 0;
}

LONG_PTR SetWindowLongPtrW(HWND hwnd, int index, LONG_PTR value) {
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
    SetError(1413);
    return 0;
}

LONG GetWindowLongW(HWND hwnd, int index) {
    return LONG(GetWindowLongPtrW(hwnd, index));
}
LONG SetWindowLongW(HWND hwnd, int index, LONG value) {
    return LONG(SetWindowLongPtrW(hwnd, index, value));
}

HWND GetDlgItem(HWND dialog, int id) {
    Lock lock(S().mutex);
    Window* w = Get(dialog);
    if (!w) return nullptr;
    for (Window* c : w->children)
        if (c->id == UINT_PTR(id)) return c->handle;
    SetError(1421); // ERROR_CONTROL_ID_NOT_FOUND
    return nullptr;
}

int GetDlgCtrlID(HWND hwnd) {
    Lock lock(S().mutex);
    Window* w = Get(hwnd);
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
    if (w->style & WS_CHILD) return w->parent ? w->parent->handle : nullptr;
    return w->owner ? w->owner->handle : nullptr;
}

HWND GetDesktopWindow() {
    return S().desktop->handle;
}

BOOL IsChild(HWND parent, HWND hwnd) {
    Lock lock(S().mutex);
    Window* p = GetQuiet(parent);
    Window* w = GetQuiet(hwnd);
    if (!p || !w) return FALSE;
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
    text[0] = 0;
    return int(SendMessageW(hwnd, WM_GETTEXT, WPARAM(max), LPARAM(text)));
}

int GetWindowTextLengthW(HWND hwnd) {
    return int(SendMessageW(hwnd, WM_GETTEXTLENGTH, 0, 0));
}

int GetWindowTextA(HWND hwnd, LPSTR text, int max) {
    if (!text || max <= 0) return 0;
    text[0] = 0;
    int n = GetWindowTextLengthW(hwnd);
    std::u16string w(size_t(n) + 1, u'\0');
    GetWindowTextW(hwnd, w.data(), n + 1);
    w.resize(std::char_traits<char16_t>::length(w.c_str()));
    std::string a = Narrow(w);
    int copy = std::min<int>(int(a.size()), max - 1);
    std::memcpy(text, a.data(), size_t(copy));
    text[copy] = 0;
    return copy;
}

BOOL SetWindowTextW(HWND hwnd, LPCWSTR text) {
    return BOOL(SendMessageW(hwnd, WM_SETTEXT, 0, LPARAM(text ? text : u"")));
}

BOOL SetWindowTextA(HWND hwnd, LPCSTR text) {
    std::u16string w = Widen(text);
    return SetWindowTextW(hwnd, w.c_str());
}

// ---------------------------------------------------------------- geometry

BOOL GetClientRect(HWND hwnd, LPRECT rect) {
    Lock lock(S().mutex);
    Window* w = Get(hwnd);
    if (!w || !rect) return FALSE;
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
    int dx = a.x - b.x, dy = a.y - b.y;
    for (UINT i = 0; points && i < count; ++i) {
        points[i].x += dx;
        points[i].y += dy;
    }
    SetError(0);
    return MAKELONG(WORD(dx), WORD(dy));
}

namespace qvlt::user {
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
            if (!PtInRect(&cr, local)) break;
            Window* hit = nullptr;
            for (Window* k : w->children) {
                if (!(k->style & WS_VISIBLE)) continue;
                if (PtInRect(&k->rect, local)) {
                    hit = k;
                    break;
                }
            }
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
    if (w != S().desktop && !PtInRect(&cr, pt)) return nullptr;
    for (Window* k : w->children)
        if (PtInRect(&k->rect, pt)) return k->handle;
    return parent;
}

BOOL SetWindowPos(HWND hwnd, HWND insertAfter, int x, int y, int cx, int cy, UINT flags) {
    WINDOWPOS wp{hwnd, insertAfter, x, y, cx, cy, flags};
    {
        Lock lock(S().mutex);
        Window* w = Get(hwnd);
        if (!w || w == S().desktop) return FALSE;
        if (flags & SWP_NOMOVE) wp.x = w->rect.left, wp.y = w->rect.top;
        if (flags & SWP_NOSIZE)
            wp.cx = w->rect.right - w->rect.left, wp.cy = w->rect.bottom - w->rect.top;
        if ((w->style & WS_VISIBLE) && (flags & SWP_SHOWWINDOW)) wp.flags &= ~SWP_SHOWWINDOW;
        if (!(w->style & WS_VISIBLE) && (flags & SWP_HIDEWINDOW)) wp.flags &= ~SWP_HIDEWINDOW;
    }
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
    bool sized = (newRect.right - newRect.left != oldRect.right - oldRect.left) ||
                 (newRect.bottom - newRect.top != oldRect.bottom - oldRect.top);
    RECT client = oldClient;
    if (sized || (wp.flags & SWP_FRAMECHANGED)) {
        NCCALCSIZE_PARAMS p{};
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
            std::lock_guard g(qvlt::gdi::Lock());
            qvlt::gdi::ResizeSurface(*w->surface, wp.cx, wp.cy, 0xFFFFFF);
        }
        bool clientSized = client.right - client.left != oldClient.right - oldClient.left ||
                           client.bottom - client.top != oldClient.bottom - oldClient.top;
        if (sized || (wp.flags & SWP_FRAMECHANGED)) w->ncPending = true;
        if (shown || ((sized || clientSized) && !(wp.flags & SWP_NOREDRAW))) {
            w->ncPending = true;
            Invalidate(w, nullptr, true, false);
        }
        ncNow = w->ncPending && IsVisibleLocked(w);
        if (ncNow) w->ncPending = false;
        if (client.right - client.left == oldClient.right - oldClient.left &&
            client.bottom - client.top == oldClient.bottom - oldClient.top)
            wp.flags |= kNoClientSize;
        if (newRect.left + client.left == oldRect.left + oldClient.left &&
            newRect.top + client.top == oldRect.top + oldClient.top)
            wp.flags |= kNoClientMove;
        (void)style;
        (void)exStyle;
    }
    if (ncNow) Send(hwnd, WM_NCPAINT, 1, 0);
    if (topLevel) qvlt::backend::Current().WindowChanged(hwnd);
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
        wasVisible = w->style & WS_VISIBLE;
        child = w->style & WS_CHILD;
        if (cmd == SW_MINIMIZE || cmd == SW_SHOWMINIMIZED || cmd == SW_SHOWMINNOACTIVE)
            w->style |= WS_MINIMIZE;
        else if (cmd != SW_HIDE)
            w->style &= ~WS_MINIMIZE;
    }
    bool show = cmd != SW_HIDE;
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
        Send(hwnd, WM_SHOWWINDOW, show, 0);
        UINT flags =
            SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | (show ? SWP_SHOWWINDOW : SWP_HIDEWINDOW);
        bool activate = show && !child && cmd != SW_SHOWNA && cmd != SW_SHOWNOACTIVATE &&
                        cmd != SW_SHOWMINNOACTIVE;
        if (!activate) flags |= SWP_NOACTIVATE;
        SetWindowPos(hwnd, HWND_TOP, 0, 0, 0, 0, flags);
        if (activate) SetActiveWindow(hwnd);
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
    return w && IsVisibleLocked(w);
}

BOOL EnableWindow(HWND hwnd, BOOL enable) {
    bool wasDisabled;
    {
        Lock lock(S().mutex);
        Window* w = Get(hwnd);
        if (!w) return FALSE;
        wasDisabled = w->style & WS_DISABLED;
        if (bool(enable) == !wasDisabled) return wasDisabled;
        if (enable)
            w->style &= ~WS_DISABLED;
        else
            w->style |= WS_DISABLED;
    }
    if (!enable) {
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
    return w && !(w->style & WS_DISABLED);
}

// ---------------------------------------------------------------- deferred positions

namespace {
struct DeferList {
    std::vector<WINDOWPOS> items;
};
std::vector<DeferList*>& DeferLists() {
    static std::vector<DeferList*> lists;
    return lists;
}
DeferList* FindDefer(HDWP h) {
    auto& l = DeferLists();
    auto it = std::find(l.begin(), l.end(), static_cast<DeferList*>(h));
    return it == l.end() ? nullptr : *it;
}
} // namespace

HDWP BeginDeferWindowPos(int count) {
    if (count < 0) {
        SetError(87);
        return nullptr;
    }
    Lock lock(S().mutex);
    auto* d = new DeferList;
    d->items.reserve(size_t(std::min(count, 1024)));
    DeferLists().push_back(d);
    return d;
}

HDWP DeferWindowPos(HDWP dwp, HWND hwnd, HWND insertAfter, int x, int y, int cx, int cy,
                    UINT flags) {
    Lock lock(S().mutex);
    DeferList* d = FindDefer(dwp);
    if (!d) return nullptr;
    if (!Get(hwnd)) return nullptr;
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
        Lock lock(S().mutex);
        DeferList* d = FindDefer(dwp);
        if (!d) return FALSE;
        items = std::move(d->items);
        auto& l = DeferLists();
        l.erase(std::find(l.begin(), l.end(), d));
        delete d;
    }
    BOOL ok = TRUE;
    for (auto& i : items)
        if (!SetWindowPos(i.hwnd, i.hwndInsertAfter, i.x, i.y, i.cx, i.cy, i.flags)) ok = FALSE;
    return ok;
}

// ---------------------------------------------------------------- metrics

BOOL AdjustWindowRectEx(LPRECT rect, DWORD style, BOOL menu, DWORD exStyle) {
    if (!rect) return FALSE;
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
        return wa.bottom - wa.top - 19;
    }
    case SM_CXVSCROLL:
    case SM_CYHSCROLL:
    case SM_CYVSCROLL:
    case SM_CXHSCROLL:
    case SM_CYVTHUMB:
    case SM_CXHTHUMB:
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
    return 0;
}

BOOL SystemParametersInfoW(UINT action, UINT, PVOID pvParam, UINT) {
    if (action == SPI_GETWORKAREA && pvParam) {
        *static_cast<RECT*>(pvParam) = qvlt::backend::Current().WorkArea();
        return TRUE;
    }
    SetError(87);
    return FALSE;
}

// ---------------------------------------------------------------- default procedure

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
        w->text = lParam ? reinterpret_cast<LPCWSTR>(lParam) : u"";
        w->ncPending = true;
        return TRUE;
    }
    case WM_GETTEXT: {
        Lock lock(S().mutex);
        Window* w = GetQuiet(hwnd);
        auto* out = reinterpret_cast<LPWSTR>(lParam);
        if (!w || !out || wParam == 0) return 0;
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
        if (LOWORD(lParam) == HTCLIENT && cursor) SetCursor(cursor);
        return FALSE;
    }
    case WM_ACTIVATE:
        if (LOWORD(wParam) != 0) SetFocus(hwnd);
        return 0;
    case WM_MOUSEACTIVATE:
        return 1; // MA_ACTIVATE
    case WM_CLOSE:
        DestroyWindow(hwnd);
        return 0;
    case WM_MOUSEWHEEL: {
        // Unhandled wheel messages travel up to the parent.
        HWND parent = nullptr;
        {
            Lock lock(S().mutex);
            Window* w = GetQuiet(hwnd);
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

// ---------------------------------------------------------------- rectangles

BOOL SetRect(LPRECT r, int left, int top, int right, int bottom) {
    if (!r) return FALSE;
    *r = {left, top, right, bottom};
    return TRUE;
}
BOOL SetRectEmpty(LPRECT r) {
    return SetRect(r, 0, 0, 0, 0);
}
BOOL IsRectEmpty(const RECT* r) {
    return !r || r->right <= r->left || r->bottom <= r->top;
}
BOOL PtInRect(const RECT* r, POINT p) {
    return r && p.x >= r->left && p.x < r->right && p.y >= r->top && p.y < r->bottom;
}
BOOL OffsetRect(LPRECT r, int dx, int dy) {
    if (!r) return FALSE;
    r->left += dx;
    r->right += dx;
    r->top += dy;
    r->bottom += dy;
    return TRUE;
}
BOOL InflateRect(LPRECT r, int dx, int dy) {
    if (!r) return FALSE;
    r->left -= dx;
    r->right += dx;
    r->top -= dy;
    r->bottom += dy;
    return TRUE;
}
BOOL IntersectRect(LPRECT d, const RECT* a, const RECT* b) {
    if (!d || !a || !b) return FALSE;
    RECT r{std::max(a->left, b->left), std::max(a->top, b->top), std::min(a->right, b->right),
           std::min(a->bottom, b->bottom)};
    if (IsRectEmpty(&r)) {
        SetRectEmpty(d);
        return FALSE;
    }
    *d = r;
    return TRUE;
}
BOOL UnionRect(LPRECT d, const RECT* a, const RECT* b) {
    if (!d || !a || !b) return FALSE;
    if (IsRectEmpty(a)) {
        *d = IsRectEmpty(b) ? RECT{0, 0, 0, 0} : *b;
    } else if (IsRectEmpty(b)) {
        *d = *a;
    } else {
        *d = {std::min(a->left, b->left), std::min(a->top, b->top), std::max(a->right, b->right),
              std::max(a->bottom, b->bottom)};
    }
    return !IsRectEmpty(d);
}
BOOL EqualRect(const RECT* a, const RECT* b) {
    return a && b && a->left == b->left && a->top == b->top && a->right == b->right &&
           a->bottom == b->bottom;
}
BOOL CopyRect(LPRECT d, const RECT* s) {
    if (!d || !s) return FALSE;
    *d = *s;
    return TRUE;
}
