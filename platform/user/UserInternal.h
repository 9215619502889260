// Internal model of the window layer: the window and class tables, per-thread
// message queues and the input state. One mutex guards all of it; window
// procedures are always called with it released.
#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "gdi/GdiInternal.h"
#include "kernel/HandleTable.h"
#include "kernel/winerror.h"
#include "user/winuser.h"

namespace qvlt::user {

using Clock = std::chrono::steady_clock;

// A reserved bit of a key message's lParam: the key's characters come from
// the native text input, kept with the posted key-down; TranslateMessage
// makes those and no character of its own.
constexpr LPARAM kTextFollows = LPARAM(1) << 26;

// Internal WINDOWPOS flags telling DefWindowProc what did not change.
constexpr UINT kNoClientSize = 0x0800;
constexpr UINT kNoClientMove = 0x1000;

struct WindowClass {
    std::u16string name;
    ATOM atom = 0;
    UINT style = 0;
    WNDPROC proc = nullptr;
    HINSTANCE instance = nullptr;
    HICON icon = nullptr;
    HICON iconSm = nullptr;
    HCURSOR cursor = nullptr;
    HBRUSH brush = nullptr;
    std::u16string menuName;
    int windows = 0;
};

struct ScrollBar {
    int min = 0;
    int max = 100;
    int page = 0;
    int pos = 0;
    int trackPos = 0;
    bool disabled = false; // shown but disabled (SIF_DISABLENOSCROLL)
};

struct Timer {
    HWND hwnd = nullptr; // null for a thread timer
    UINT_PTR id = 0;
    UINT elapse = 0;
    TIMERPROC proc = nullptr;
    Clock::time_point due;
};

struct Queue;

struct Window {
    HWND handle = nullptr;
    std::shared_ptr<WindowClass> cls;
    Window* parent = nullptr; // null for top-level windows (their parent is the desktop)
    Window* owner = nullptr;
    std::vector<Window*> children; // z-order, topmost first
    DWORD style = 0;
    DWORD exStyle = 0;
    LONG_PTR userData = 0;
    UINT_PTR id = 0;
    HINSTANCE instance = nullptr;
    WNDPROC proc = nullptr;
    std::u16string text;
    RECT rect{};   // window rectangle in the parent's client coordinates (screen for top-level)
    RECT client{}; // client rectangle relative to the window's top-left corner
    Queue* queue = nullptr;
    DWORD tid = 0;
    gdi::SurfacePtr surface;
    RECT update{}; // update rectangle, client coordinates
    bool updatePending = false;
    bool erasePending = false;
    bool ncPending = true;
    bool internalPaint = false;
    ScrollBar bars[2];
    bool destroying = false;
    bool dirty = false; // top-level: new pixels not yet presented
};

struct SentMessage {
    HWND hwnd;
    UINT msg;
    WPARAM wParam;
    LPARAM lParam;
    LRESULT result = 0;
    bool done = false;
    Queue* sender = nullptr;
};

// A posted message; a key-down with kTextFollows keeps the text typed with it.
struct PostedMessage : MSG {
    std::u16string keyText;
};

struct Queue {
    DWORD tid = 0;
    std::deque<PostedMessage> posted;
    // The text of the key-down fetched last; replaced by the next key-down, so
    // the text of a key nobody translated is dropped.
    std::u16string keyText;
    std::deque<SentMessage*> incoming;
    std::condition_variable cv;
    bool quit = false;
    int quitCode = 0;
    int inSend = 0;
    std::vector<Timer> timers;
    uint64_t events = 0; // bumped by everything that can wake the thread

    void Wake() {
        ++events;
        cv.notify_all();
    }
    DWORD lastPos = 0;
    LONG lastTime = 0;
};

// Mouse tracking inside a scroll bar (the system's part of the capture).
struct ScrollTrack {
    HWND hwnd = nullptr;
    int bar = -1;
    int part = 0; // SB_* code of the part pressed
    int grabOffset = 0;
    bool thumb = false;
};

using WindowTable = HandleTable<Window, HandleKind::Window>;

struct State {
    std::mutex mutex;
    // Entries are removed only under `mutex`, so a Window* taken under it
    // stays valid until it is released.
    WindowTable windows{ERROR_INVALID_WINDOW_HANDLE};
    std::vector<std::shared_ptr<WindowClass>> classes;
    ATOM nextAtom = 0xC000;
    std::vector<Queue*> queues;
    Window* desktop = nullptr;
    HWND capture = nullptr;
    HWND focus = nullptr;
    HWND active = nullptr;
    POINT cursor{0, 0};
    HCURSOR cursorShape = nullptr;
    bool keys[256] = {};
    ScrollTrack track;
    HWND mouseLeaveTrack = nullptr; // TrackMouseEvent(TME_LEAVE) is waiting for a leave
    HWND lastClickWindow = nullptr;
    UINT lastClickMsg = 0;
    Clock::time_point lastClickTime;
    POINT lastClickPt{0, 0};
    UINT_PTR nextThreadTimer = 0x7FFF;
    gdi::SurfacePtr screenSurface; // behind GetDC(NULL)
};

State& S();
using Lock = std::unique_lock<std::mutex>;

DWORD CurrentTid();
// The calling thread's queue, created on first use (lock held).
Queue* CurrentQueue();
Window* Get(HWND hwnd);      // lock held; null and last error for a stale handle
Window* GetQuiet(HWND hwnd); // lock held; null without touching the last error
void SetError(DWORD code);
DWORD MessageTime();
// The class a window of `name` is made from: the instance's own, else a
// global one, else any (lock held).
std::shared_ptr<WindowClass> FindClass(LPCWSTR name, HINSTANCE instance);
// Takes w out of its siblings' z-order / puts it after `after` (or at
// HWND_TOP, HWND_BOTTOM; topmost windows stay above the rest) (lock held).
void Unlink(Window* w);
void LinkAt(Window* w, HWND after);

// Calls the window procedure of hwnd on its own thread (lock not held).
LRESULT Send(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
void PostLocked(Queue* q, HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
// Delivers one message sent from another thread; lock held on entry and exit.
bool DeliverIncoming(Queue* q, Lock& lock);
void WakeAll();

// When hwnd is the active window and is being hidden or destroyed, its owner
// takes the activation, as Windows gives it on, so the keyboard reaches the
// owner again; an owner that is hidden, disabled or going too is skipped
// (lock not held).
void PassActivationToOwner(HWND hwnd);

// Geometry (lock held).
POINT ClientOrigin(Window* w); // screen position of the client area's top-left
POINT WindowOrigin(Window* w); // screen position of the window's top-left
bool IsVisibleLocked(Window* w);
void Invalidate(Window* w, const RECT* clientRect, bool erase, bool children);
// Recomputes the client rectangle from the style (non-client metrics).
RECT CalcClient(DWORD style, DWORD exStyle, int width, int height);
bool HasBar(Window* w, int bar);
RECT BarRect(Window* w, int bar); // window coordinates; empty when not shown

// Non-client painting into the window's surface (lock held).
void PaintNonClient(Window* w);
// Draws the scroll bars into the surface (lock and gdi lock held).
void DrawScrollBars(Window* w);
// Hit test in window coordinates.
int NcHitTest(Window* w, POINT windowPt);
// Scroll-bar mouse handling, screen coordinates (lock not held).
void ScrollBarMouse(HWND hwnd, UINT msg, int hit, POINT screen);

// Marks the top-level window of w as having new pixels (lock held).
void MarkDirty(Window* w);
// Presents dirty top-level windows of the calling thread (lock not held).
void PresentDirty();

// Finds the deepest visible, enabled window under a screen point (lock held).
Window* WindowAt(POINT screen);

} // namespace qvlt::user
