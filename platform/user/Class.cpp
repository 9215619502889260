// Window classes: registration, lookup by name or atom, and class names.
#include <algorithm>
#include <cstring>

#include "kernel/Text.h"
#include "kernel/winerror.h"
#include "user/UserInternal.h"

namespace qvlt::user {
namespace {

// Window classes live in one list in the shared state and are matched by atom or by name, ignoring
// ASCII case. Registering appends a shared record under a fresh atom, and the ANSI entry points
// convert their strings and call the wide ones. The wide registration calls and GetClassNameW take
// the state lock themselves; FindClass takes none, so its caller has to keep the list from
// changing meanwhile.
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

// An integer passed as a name must not be dereferenced; it becomes "#" and its decimal digits, so
// 32770 gives "#32770".
std::u16string ClassKey(LPCWSTR name) {
    if (IS_INTRESOURCE(name)) {
        std::u16string key = u"#";
        for (char c : std::to_string(uintptr_t(name)))
            key += char16_t(c);
        return key;
    }
    return name;
}

} // namespace

// A match from the same instance wins at once. Otherwise the first match is kept as a fallback,
// and a later CS_GLOBALCLASS match replaces it: plain A, global B, plain C in list order gives B.
// Null when nothing matches.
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

} // namespace qvlt::user

using namespace qvlt::user;

ATOM RegisterClassExW(const WNDCLASSEXW* wc) {
    if (!wc || wc->cbSize != sizeof(WNDCLASSEXW) || !wc->lpszClassName || !wc->lpfnWndProc) {
        SetError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    Lock lock(S().mutex);
    auto& s = S();
    // Names clash only within one instance; another instance may register the same name.
    for (auto& c : s.classes)
        if (c->instance == wc->hInstance && !IS_INTRESOURCE(wc->lpszClassName) &&
            SameName(c->name, wc->lpszClassName)) {
            SetError(ERROR_CLASS_ALREADY_EXISTS);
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
        SetError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    std::u16string cls = qvlt::AnsiToWide(wc->lpszClassName), menu;
    WNDCLASSEXW w;
    // Both structures have the same layout and differ only in what the two string pointers point
    // to, so a byte copy carries the rest over. The converted strings are locals that live until
    // the wide call returns.
    std::memcpy(&w, wc, sizeof w);
    w.cbSize = sizeof w;
    w.lpszClassName = cls.c_str();
    w.lpszMenuName = nullptr;
    if (wc->lpszMenuName && !IS_INTRESOURCE(wc->lpszMenuName)) {
        menu = qvlt::AnsiToWide(wc->lpszMenuName);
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
        // Unlike FindClass, this has no fallback to another instance's class.
        if (!match || c->instance != instance) continue;
        if (c->windows > 0) {
            SetError(ERROR_CLASS_HAS_WINDOWS);
            return FALSE;
        }
        cl.erase(it);
        return TRUE;
    }
    SetError(ERROR_CLASS_DOES_NOT_EXIST);
    return FALSE;
}

BOOL UnregisterClassA(LPCSTR className, HINSTANCE instance) {
    // Null also counts as an integer here, and the wide version refuses it.
    if (IS_INTRESOURCE(className))
        return UnregisterClassW(reinterpret_cast<LPCWSTR>(className), instance);
    std::u16string w = qvlt::AnsiToWide(className);
    return UnregisterClassW(w.c_str(), instance);
}

int GetClassNameW(HWND hwnd, LPWSTR name, int max) {
    Lock lock(S().mutex);
    Window* w = Get(hwnd);
    if (!w || !name || max <= 0 || !w->cls) return 0;
    // max includes the terminator: "BUTTON" with max 4 yields "BUT" and returns 3.
    int n = std::min<int>(int(w->cls->name.size()), max - 1);
    std::memcpy(name, w->cls->name.data(), size_t(n) * 2);
    name[n] = 0;
    return n;
}
