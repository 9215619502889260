// Input state (capture, focus, activation, cursor, key state), timers, and the
// routing of native input to window messages.
#include <algorithm>

#include "kernel/winerror.h"
#include "user/Backend.h"
#include "user/UserInput.h"
#include "user/UserInternal.h"

namespace qvlt::user {
namespace {

// A reserved bit of the key message's lParam carries the shift state at the
// time of the key, so that TranslateMessage does not depend on when it runs.
constexpr LPARAM kShiftAtInput = LPARAM(1) << 25;

// Builds the MK_ mask from the shared key table, so the caller holds the mutex and updates the
// table first. That order makes a left press arrive with MK_LBUTTON set and its release arrive
// with it clear.
WPARAM KeyFlags() {
    auto& k = S().keys;
    return (k[VK_LBUTTON] ? MK_LBUTTON : 0) | (k[VK_RBUTTON] ? MK_RBUTTON : 0) |
           (k[VK_MBUTTON] ? MK_MBUTTON : 0) | (k[VK_SHIFT] ? MK_SHIFT : 0) |
           (k[VK_CONTROL] ? MK_CONTROL : 0);
}

// Posts a mouse message for `msg` (client form) to the window that gets it:
// the scroll-bar tracker, the capture window or the window under the cursor.
void RouteMouse(UINT msg) {
    auto& s = S();
    POINT pt = s.cursor;
    // Scroll-bar tracking outranks both capture and hit testing. Only moves and the left release
    // reach the tracking window, in non-client form with screen coordinates; other button messages
    // end at the return, as does everything if that window is gone.
    if (s.track.hwnd) {
        Window* w = GetQuiet(s.track.hwnd);
        if (w && w->queue && (msg == WM_MOUSEMOVE || msg == WM_LBUTTONUP)) {
            UINT nc = msg == WM_MOUSEMOVE ? WM_NCMOUSEMOVE : WM_NCLBUTTONUP;
            PostLocked(w->queue, w->handle, nc, s.track.bar == SB_HORZ ? HTHSCROLL : HTVSCROLL,
                       MAKELPARAM(pt.x, pt.y));
        }
        return;
    }
    Window* w = s.capture ? GetQuiet(s.capture) : WindowAt(pt);
    if (!w || !w->queue) return;
    POINT o = WindowOrigin(w);
    // Capture forces a client hit, so the capture window keeps getting client messages while the
    // cursor is outside it, even over its own frame.
    int hit = s.capture ? HTCLIENT : NcHitTest(w, {pt.x - o.x, pt.y - o.y});
    if (hit == HTCLIENT) {
        POINT c = ClientOrigin(w);
        if (msg == WM_LBUTTONDOWN || msg == WM_RBUTTONDOWN || msg == WM_MBUTTONDOWN) {
            auto now = Clock::now();
            // A second press is a double click only for a class with CS_DBLCLKS, on the same
            // window with the same button, in under 500 ms and within 2 pixels on each axis. After
            // a press at (100,100), one at (102,99) 300 ms later qualifies; one at (103,100) does
            // not.
            bool dbl =
                w->cls && (w->cls->style & CS_DBLCLKS) && s.lastClickWindow == w->handle &&
                s.lastClickMsg == msg && now - s.lastClickTime < std::chrono::milliseconds(500) &&
                std::abs(pt.x - s.lastClickPt.x) <= 2 && std::abs(pt.y - s.lastClickPt.y) <= 2;
            if (dbl) {
                // Down and double-click codes are the same distance apart for the three buttons,
                // so the left button's offset of 2 also turns WM_RBUTTONDOWN (0x204) into
                // WM_RBUTTONDBLCLK (0x206).
                msg += WM_LBUTTONDBLCLK - WM_LBUTTONDOWN;
                // Forgetting the window makes a third quick press count as a new first click
                // instead of pairing with the second.
                s.lastClickWindow = nullptr;
            } else {
                s.lastClickWindow = w->handle;
                s.lastClickMsg = msg;
                s.lastClickTime = now;
                s.lastClickPt = pt;
            }
        }
        // Under capture the client position can be negative. MAKELPARAM keeps 16 bits of each
        // part, so x = -5 travels as 0xFFFB and the receiver has to read it back as a signed
        // short.
        PostLocked(w->queue, w->handle, msg, KeyFlags(), MAKELPARAM(pt.x - c.x, pt.y - c.y));
    } else if (hit != HTNOWHERE) {
        // On the frame, wParam carries the hit code instead of key flags, and the position stays
        // in screen coordinates. Right and middle button messages map to 0 here and are not
        // posted.
        UINT nc = msg == WM_MOUSEMOVE     ? WM_NCMOUSEMOVE
                  : msg == WM_LBUTTONDOWN ? WM_NCLBUTTONDOWN
                  : msg == WM_LBUTTONUP   ? WM_NCLBUTTONUP
                                          : 0;
        if (nc) PostLocked(w->queue, w->handle, nc, WPARAM(hit), MAKELPARAM(pt.x, pt.y));
    }
}

// The cursor is over the client area of w itself (not a child, not the frame).
bool CursorInClient(Window* w) {
    auto& s = S();
    if (WindowAt(s.cursor) != w) return false;
    POINT o = WindowOrigin(w);
    return NcHitTest(w, {s.cursor.x - o.x, s.cursor.y - o.y}) == HTCLIENT;
}

// Ends a TME_LEAVE tracking whose window the cursor has left.
void CheckMouseLeave() {
    auto& s = S();
    if (!s.mouseLeaveTrack) return;
    Window* w = GetQuiet(s.mouseLeaveTrack);
    if (w && CursorInClient(w)) return;
    // Tracking ends with one notice: it is cleared before the post, and the window must call
    // TrackMouseEvent again to hear of the next leave. For a destroyed window it is just dropped.
    s.mouseLeaveTrack = nullptr;
    if (w && w->queue) PostLocked(w->queue, w->handle, WM_MOUSELEAVE, 0, 0);
}

// Keys go to the focus window, or to the active window when there is no live focus window. A focus
// window without a queue gives null and does not fall back. Callers can post to the queue of a
// non-null result without testing it.
Window* KeyTarget() {
    auto& s = S();
    Window* w = GetQuiet(s.focus);
    if (!w) w = GetQuiet(s.active);
    return w && w->queue ? w : nullptr;
}

} // namespace

void InputMouseMove(POINT screen) {
    Lock lock(S().mutex);
    // The new position is stored first because the leave check, the hit test and the stamp on each
    // posted message read it from the shared state.
    S().cursor = screen;
    CheckMouseLeave(); // the leave comes before the move the new window sees
    RouteMouse(WM_MOUSEMOVE);
}

void InputMouseButton(int button, bool down) {
    Lock lock(S().mutex);
    if (button != VK_LBUTTON && button != VK_RBUTTON && button != VK_MBUTTON) return;
    // The key table changes before routing, since RouteMouse reads it for the message's key flags.
    S().keys[button] = down;
    UINT msg = button == VK_LBUTTON   ? (down ? WM_LBUTTONDOWN : WM_LBUTTONUP)
               : button == VK_RBUTTON ? (down ? WM_RBUTTONDOWN : WM_RBUTTONUP)
                                      : (down ? WM_MBUTTONDOWN : WM_MBUTTONUP);
    RouteMouse(msg);
}

// The wheel follows the keyboard target, not the cursor; the window under the cursor is only the
// fallback. The position is sent in screen coordinates, unlike that of client button messages.
void InputMouseWheel(int delta) {
    Lock lock(S().mutex);
    auto& s = S();
    Window* w = KeyTarget();
    if (!w) w = WindowAt(s.cursor);
    if (!w || !w->queue) return;
    // The signed delta sits in the high word and the key flags in the low one. One notch back,
    // -120, becomes 0xFF88, so with no key or button held wParam is 0xFF880000.
    WPARAM wp = (KeyFlags() & 0xFFFF) | (WPARAM(WORD(SHORT(delta))) << 16);
    PostLocked(w->queue, w->handle, WM_MOUSEWHEEL, wp, MAKELPARAM(s.cursor.x, s.cursor.y));
}

void InputKey(UINT vk, bool down, const std::u16string* text) {
    Lock lock(S().mutex);
    auto& s = S();
    // The mask keeps the code inside the 256 key slots before it is used as an index.
    vk &= 0xFF;
    // Read before the slot is overwritten, because lParam reports the state before this event.
    bool wasDown = s.keys[vk];
    s.keys[vk] = down;
    Window* w = KeyTarget();
    if (!w) return;
    // The table already shows Alt as up when Alt itself is released, so the second test is what
    // makes that release a WM_SYSKEYUP.
    bool sys = s.keys[VK_MENU] || vk == VK_MENU;
    UINT msg = down ? (sys ? WM_SYSKEYDOWN : WM_KEYDOWN) : (sys ? WM_SYSKEYUP : WM_KEYUP);
    // Bit 0 is a repeat count of 1, bit 30 the previous state and bit 31 the release. A first
    // press gives 0x00000001, an auto-repeat 0x40000001 and a release 0xC0000001, before the flags
    // below are added.
    LPARAM lp = 1 | (wasDown ? (1 << 30) : 0) | (down ? 0 : (LPARAM(3) << 30));
    // Bit 29 says Alt is held during the event, so it is clear on the release of Alt itself.
    if (sys && s.keys[VK_MENU]) lp |= 1 << 29;
    if (s.keys[VK_SHIFT]) lp |= kShiftAtInput;
    if (text && down) lp |= kTextFollows;
    PostLocked(w->queue, w->handle, msg, vk, LPARAM(DWORD(lp)));
    // PostLocked has just appended the message and the mutex is still held, so back() is that key
    // message. Fetch hands the text on when the message is removed, and TranslateMessage turns it
    // into character messages.
    if (text && down) w->queue->posted.back().keyText = *text;
}

// Posts the character with no key message before it. One call carries one UTF-16 unit, so a
// character outside the basic plane takes two calls.
void InputChar(char16_t ch) {
    Lock lock(S().mutex);
    Window* w = KeyTarget();
    if (w) PostLocked(w->queue, w->handle, WM_CHAR, ch, 1);
}

} // namespace qvlt::user

using namespace qvlt::user;

HWND SetCapture(HWND hwnd) {
    HWND old;
    {
        Lock lock(S().mutex);
        // A null handle is accepted and clears the capture. A bad one leaves the capture as it
        // was.
        if (hwnd && !Get(hwnd)) return nullptr;
        old = S().capture;
        S().capture = hwnd;
    }
    // Sent after the lock scope has closed: Send can run the window procedure right here, and that
    // may call back into these functions or take long.
    if (old && old != hwnd) Send(old, WM_CAPTURECHANGED, 0, LPARAM(hwnd));
    return old;
}

BOOL ReleaseCapture() {
    HWND old;
    {
        Lock lock(S().mutex);
        old = S().capture;
        // Cleared before the message goes out, so a handler that calls GetCapture already sees
        // none.
        S().capture = nullptr;
    }
    if (old) Send(old, WM_CAPTURECHANGED, 0, 0);
    return TRUE;
}

HWND GetCapture() {
    Lock lock(S().mutex);
    return S().capture;
}

// Works in three steps: find the top-level ancestor, activate it if needed, then change the focus
// and notify both windows. Window procedures run between the steps, so no Window pointer is kept
// across them, only handles.
HWND SetFocus(HWND hwnd) {
    HWND old;
    HWND top = nullptr;
    {
        Lock lock(S().mutex);
        auto& s = S();
        if (hwnd) {
            Window* w = Get(hwnd);
            if (!w) return nullptr;
            Window* t = w;
            while (t->parent)
                t = t->parent;
            top = t->handle;
        }
    }
    // Focusing a window of another top-level window activates that one first
    // (the one left keeps its focused control for its return), as on Windows.
    if (top && GetActiveWindow() != top) SetActiveWindow(top);
    {
        Lock lock(S().mutex);
        auto& s = S();
        // Read only now because the WM_ACTIVATE handlers run by SetActiveWindow may have moved the
        // focus. If they already put it on hwnd, the next line returns hwnd itself and sends
        // nothing.
        old = s.focus;
        if (old == hwnd) return old;
        s.focus = hwnd;
    }
    if (old) Send(old, WM_KILLFOCUS, WPARAM(hwnd), 0);
    // The WM_KILLFOCUS handler may have set the focus elsewhere. That nested call sent its own
    // messages, so a WM_SETFOCUS here would tell hwnd about a focus it no longer has.
    if (hwnd && GetFocus() == hwnd) Send(hwnd, WM_SETFOCUS, WPARAM(old), 0);
    return old;
}

HWND GetFocus() {
    Lock lock(S().mutex);
    return S().focus;
}

HWND GetActiveWindow() {
    Lock lock(S().mutex);
    return S().active;
}

// A child handle is replaced by its top-level ancestor. Null is returned for a bad handle and also
// when no window was active before, so callers can't take null alone as failure.
HWND SetActiveWindow(HWND hwnd) {
    HWND old;
    {
        Lock lock(S().mutex);
        Window* w = Get(hwnd);
        if (!w) return nullptr;
        while (w->parent)
            w = w->parent;
        hwnd = w->handle;
        old = S().active;
        if (old == hwnd) return old;
        S().active = hwnd;
    }
    // The active handle has already changed when the messages go out: the window left hears first,
    // then the new one, each with the other's handle in lParam.
    if (old && IsWindow(old)) Send(old, WM_ACTIVATE, 0 /* WA_INACTIVE */, LPARAM(hwnd));
    Send(hwnd, WM_ACTIVATE, 1 /* WA_ACTIVE */, LPARAM(old));
    return old;
}

// Acts only while hwnd is still the active window. If the owner is being destroyed, disabled or
// not visible, the activation stays where it is.
void qvlt::user::PassActivationToOwner(HWND hwnd) {
    HWND owner = nullptr;
    {
        Lock lock(S().mutex);
        Window* w = GetQuiet(hwnd);
        if (!w || S().active != hwnd || !w->owner) return;
        Window* o = w->owner;
        if (o->destroying || (o->style & WS_DISABLED) || !IsVisibleLocked(o)) return;
        owner = o->handle;
    }
    // Only the handle leaves the lock scope, since SetActiveWindow sends messages and looks the
    // window up again.
    SetActiveWindow(owner);
}

BOOL SetForegroundWindow(HWND hwnd) {
    // The second test tells success from failure when SetActiveWindow returns null because nothing
    // was active before.
    return SetActiveWindow(hwnd) || GetActiveWindow() == hwnd;
}
HWND GetForegroundWindow() {
    return GetActiveWindow();
}

UINT_PTR SetTimer(HWND hwnd, UINT_PTR id, UINT elapse, TIMERPROC proc) {
    Lock lock(S().mutex);
    auto& s = S();
    Queue* q;
    if (hwnd) {
        Window* w = Get(hwnd);
        if (!w || !w->queue) return 0;
        q = w->queue;
    } else {
        q = CurrentQueue();
        // A timer without a window ignores the caller's id and takes a fresh one from the shared
        // counter, so the loop below does not find it and a new timer is added.
        id = ++s.nextThreadTimer;
    }
    elapse = std::max<UINT>(elapse, 10); // USER_TIMER_MINIMUM
    auto due = Clock::now() + std::chrono::milliseconds(elapse);
    // Setting a window timer again under the same id restarts it with the new period and callback
    // instead of adding a second one.
    for (auto& t : q->timers)
        if (t.hwnd == hwnd && t.id == id) {
            t.elapse = elapse;
            t.proc = proc;
            t.due = due;
            // A thread asleep in Fetch waits for the deadline it worked out earlier; waking it
            // makes it take the new one into account.
            q->Wake();
            // 0 is a legal id for a window timer but means failure as a result, so 1 is returned
            // instead. The timer is still stored under 0, and KillTimer must be given 0.
            return hwnd ? (id ? id : 1) : id;
        }
    q->timers.push_back({hwnd, id, elapse, proc, due});
    q->Wake();
    return hwnd ? (id ? id : 1) : id;
}

BOOL KillTimer(HWND hwnd, UINT_PTR id) {
    Lock lock(S().mutex);
    // The timer sits in the queue of the window's thread, which need not be the caller's, so the
    // queues are searched in turn. Fetch makes WM_TIMER from these lists on demand, so erasing the
    // entry leaves no posted tick behind.
    for (Queue* q : S().queues) {
        auto& v = q->timers;
        auto it = std::find_if(v.begin(), v.end(),
                               [&](const Timer& t) { return t.hwnd == hwnd && t.id == id; });
        if (it != v.end()) {
            v.erase(it);
            return TRUE;
        }
    }
    SetError(ERROR_INVALID_CURSOR_HANDLE); // what Windows reports for a missing timer
    return FALSE;
}

// System cursors and icons are fixed handles; resource cursors are not kept.
namespace {
// System cursors and icons are their resource id under a tag.
constexpr uintptr_t kCursorTag = 0x00010000;
// A tag of its own keeps icons apart from cursors with the same id: id 0x7F00 becomes 0x00017F00
// as a cursor and 0x00027F00 as an icon.
constexpr uintptr_t kIconTag = 0x00020000;
} // namespace

namespace qvlt::user {

// Gathers the fields under one lock so they belong together. An unknown handle or a child window
// gives the empty state, while a real top-level window has the first field set to true.
TopLevelState QueryTopLevel(HWND hwnd) {
    Lock lock(S().mutex);
    Window* w = GetQuiet(hwnd);
    if (!w || w->parent) return {};
    return {true, IsVisibleLocked(w), w->rect, w->style, w->exStyle, w->text};
}

LPCWSTR SystemCursorId(HCURSOR cursor) {
    uintptr_t v = reinterpret_cast<uintptr_t>(cursor);
    // Everything above the low 16 bits must equal the cursor tag, so icon handles, null and other
    // values give null. The result is an integer resource id in pointer form and must not be read
    // as a string.
    if ((v & ~uintptr_t(0xFFFF)) != kCursorTag) return nullptr;
    return MAKEINTRESOURCEW(v & 0xFFFF);
}

} // namespace qvlt::user

HCURSOR LoadCursorW(HINSTANCE instance, LPCWSTR name) {
    // Only integer ids without a module are taken, which keeps the id within the 16 bits below the
    // tag.
    if (instance || !IS_INTRESOURCE(name)) return nullptr;
    return reinterpret_cast<HCURSOR>(kCursorTag | uintptr_t(name));
}

HCURSOR LoadCursorA(HINSTANCE instance, LPCSTR name) {
    if (!IS_INTRESOURCE(name)) return nullptr; // resource cursors are not kept
    return LoadCursorW(instance, MAKEINTRESOURCEW(LOWORD(reinterpret_cast<ULONG_PTR>(name))));
}

BOOL TrackMouseEvent(LPTRACKMOUSEEVENT track) {
    if (!track || track->cbSize != sizeof(TRACKMOUSEEVENT)) {
        SetError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    Lock lock(S().mutex);
    auto& s = S();
    // There is one tracked window for the whole shared state, so a query reports it whichever
    // thread or window set it.
    if (track->dwFlags & TME_QUERY) {
        *track = {sizeof(TRACKMOUSEEVENT), s.mouseLeaveTrack ? DWORD(TME_LEAVE) : 0,
                  s.mouseLeaveTrack, 0};
        return TRUE;
    }
    if (!(track->dwFlags & TME_LEAVE) || (track->dwFlags & TME_NONCLIENT)) {
        SetError(ERROR_INVALID_PARAMETER); // hover and non-client tracking are not offered
        return FALSE;
    }
    Window* w = Get(track->hwndTrack);
    if (!w) return FALSE;
    if (track->dwFlags & TME_CANCEL) {
        // Cancelling for a window that isn't the tracked one changes nothing and still succeeds.
        if (s.mouseLeaveTrack == w->handle) s.mouseLeaveTrack = nullptr;
        return TRUE;
    }
    if (s.mouseLeaveTrack && s.mouseLeaveTrack != w->handle) {
        // One window is tracked at a time: the previous one has been left.
        Window* old = GetQuiet(s.mouseLeaveTrack);
        if (old && old->queue) PostLocked(old->queue, old->handle, WM_MOUSELEAVE, 0, 0);
    }
    // Must be set before the check below, which reads it and clears it again if the cursor is
    // elsewhere.
    s.mouseLeaveTrack = w->handle;
    CheckMouseLeave(); // a window the cursor is not over hears of it at once
    return TRUE;
}

HICON LoadIconW(HINSTANCE instance, LPCWSTR name) {
    if (instance || !IS_INTRESOURCE(name)) return nullptr;
    return reinterpret_cast<HICON>(kIconTag | uintptr_t(name));
}

HCURSOR SetCursor(HCURSOR cursor) {
    HCURSOR old;
    {
        Lock lock(S().mutex);
        old = S().cursorShape;
        S().cursorShape = cursor;
    }
    // The backend is told only about a real change, and after the lock scope has closed.
    if (old != cursor) qvlt::backend::Current().CursorChanged(cursor);
    return old;
}

HCURSOR GetCursor() {
    Lock lock(S().mutex);
    return S().cursorShape;
}

int ShowCursor(BOOL show) {
    static int count = 0;
    return show ? ++count : --count;
}

BOOL GetCursorPos(LPPOINT pt) {
    if (!pt) return FALSE;
    Lock lock(S().mutex);
    *pt = S().cursor;
    return TRUE;
}

BOOL SetCursorPos(int x, int y) {
    // Goes the same way as native movement, so the stored position, the leave notice and the move
    // message are in place before the backend is asked to move the pointer.
    InputMouseMove({x, y});
    qvlt::backend::Current().WarpPointer({x, y});
    return TRUE;
}

SHORT GetAsyncKeyState(int key) {
    if (key < 0 || key > 255) return 0;
    Lock lock(S().mutex);
    // A held key gives 0x8000, which is negative as a SHORT, so both a test of the high bit and a
    // test for less than zero work.
    return S().keys[key] ? SHORT(0x8000) : 0;
}

SHORT GetKeyState(int key) {
    // Reads the live table, not the state at the time of the last fetched message.
    return GetAsyncKeyState(key);
}

BOOL MessageBeep(UINT) {
    return TRUE;
}
