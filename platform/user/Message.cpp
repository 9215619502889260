// Message queues: sending (also across threads), posting, retrieval with
// Win32 priorities (sent, posted and input, quit, paint, timer), translation,
// dispatch and accelerators.
#include <algorithm>

#include "kernel/HandleTable.h"
#include "kernel/Text.h"
#include "kernel/winerror.h"
#include "user/Backend.h"
#include "user/UserInternal.h"

namespace qvlt::user {
namespace {

// Owns the calling thread's queue; when the thread ends, senders still
// waiting on it are released with result 0.
struct QueueHolder {
    // Stays null until CurrentQueue is first called on the thread, so a thread that never uses
    // messages has nothing to clean up.
    Queue* q = nullptr;
    ~QueueHolder() {
        if (!q) return;
        Lock lock(S().mutex);
        auto& s = S();
        // The entries live on the stacks of the waiting senders, so they are marked done and not
        // freed. Each sender sleeps on its own queue's condition variable, which is why that one
        // is notified.
        for (SentMessage* sm : q->incoming) {
            sm->done = true;
            sm->sender->cv.notify_all();
        }
        // Window objects can outlast the thread that served them. A null queue is how Send, the
        // posting functions and input routing recognize such a window.
        s.windows.ForEach([gone = q](uintptr_t, const std::shared_ptr<Window>& w) {
            if (w->queue == gone) w->queue = nullptr;
        });
        // The queue leaves the shared list before it is deleted, all under the mutex, so a walk
        // over the list can't meet a dangling pointer.
        s.queues.erase(std::remove(s.queues.begin(), s.queues.end(), q), s.queues.end());
        delete q;
    }
};
thread_local QueueHolder t_queue;

// A pair of zeros means no filter; otherwise both ends are included.
bool InRange(UINT msg, UINT first, UINT last) {
    return (first == 0 && last == 0) || (msg >= first && msg <= last);
}

// A null filter takes every message, -1 takes only messages without a window, and another handle
// takes that window and its descendants. With a dialog as the filter, a message for a button
// inside it matches.
bool MatchesWindow(HWND msgHwnd, HWND filter) {
    if (!filter) return true;
    if (filter == reinterpret_cast<HWND>(-1)) return msgHwnd == nullptr;
    if (msgHwnd == filter) return true;
    for (Window* w = GetQuiet(msgHwnd); w; w = w->parent)
        if (w->handle == filter) return true;
    return false;
}

// Searches depth first, a parent before its children, and returns the first match. A hidden window
// cuts off its whole subtree. The desktop is only walked through, never returned.
Window* FindPaint(Window* w, DWORD tid, HWND filter) {
    if (!(w->style & WS_VISIBLE)) return nullptr;
    if (w != S().desktop && w->tid == tid && (w->updatePending || w->internalPaint) &&
        MatchesWindow(w->handle, filter))
        return w;
    for (Window* c : w->children)
        if (Window* p = FindPaint(c, tid, filter)) return p;
    return nullptr;
}

struct AccelTable {
    std::vector<ACCEL> entries;
};

using AccelTables = HandleTable<AccelTable, HandleKind::Accelerator, 11>;

AccelTables& Accels() {
    // Built on first use and never deleted, so the tables remain usable while other static objects
    // are being destroyed.
    static auto* tables = new AccelTables(ERROR_INVALID_ACCEL_HANDLE);
    return *tables;
}

uintptr_t ValueOf(HACCEL accel) {
    return reinterpret_cast<uintptr_t>(accel);
}

// Virtual codes of letters equal the upper-case characters, so 65 gives 'A' with shift and 65 + 32
// = 97, 'a', without. A shifted digit and any key not listed give 0, for which TranslateMessage
// posts nothing.
char16_t VirtualKeyChar(UINT vk, bool shift) {
    if (vk >= 'A' && vk <= 'Z') return char16_t(shift ? vk : vk + 32);
    if (vk >= '0' && vk <= '9' && !shift) return char16_t(vk);
    switch (vk) {
    case VK_SPACE:
        return u' ';
    case VK_RETURN:
        return u'\r';
    case VK_BACK:
        return 8;
    case VK_TAB:
        return 9;
    case VK_ESCAPE:
        return 27;
    }
    return 0;
}

// Fetches one message for GetMessage (wait) or PeekMessage.
BOOL Fetch(LPMSG msg, HWND hwnd, UINT first, UINT last, UINT remove, bool wait) {
    auto& backend = qvlt::backend::Current();
    Lock lock(S().mutex);
    Queue* q = CurrentQueue();
    for (;;) {
        // Taken before the scan because the lock is dropped several times below. Whatever arrives
        // in those gaps changes the counter, so the wait at the end returns at once; a later
        // reading would miss that wake-up.
        uint64_t seen = q->events;
        // Sent messages go first and ignore the filters. Each delivery drops the lock and runs a
        // window procedure, which may post or remove messages, so the queue is walked only after
        // this loop.
        while (DeliverIncoming(q, lock)) {
        }
        // The oldest matching message wins; those the filter skips keep their place.
        for (auto it = q->posted.begin(); it != q->posted.end(); ++it) {
            if (!InRange(it->message, first, last) || !MatchesWindow(it->hwnd, hwnd)) continue;
            *msg = *it;
            if (remove & PM_REMOVE) {
                // The caller's MSG has no room for the typed text, so it moves to the queue before
                // the erase destroys the entry. A key message without text replaces it with an
                // empty string, so text left from an earlier key is not used for this one.
                if (it->message == WM_KEYDOWN || it->message == WM_SYSKEYDOWN)
                    q->keyText = std::move(it->keyText);
                q->posted.erase(it);
            }
            // Feeds GetMessagePos and GetMessageTime. It is updated for a peek that leaves the
            // message in place too, but not for the quit, paint and timer messages made below.
            q->lastPos = DWORD(MAKELONG(WORD(msg->pt.x), WORD(msg->pt.y)));
            q->lastTime = LONG(msg->time);
            return TRUE;
        }
        // Quit is a flag and not a queue entry, so messages posted after PostQuitMessage still
        // come out first.
        if (q->quit && InRange(WM_QUIT, first, last)) {
            *msg = {nullptr, WM_QUIT, WPARAM(q->quitCode), 0, MessageTime(), S().cursor};
            if (remove & PM_REMOVE) q->quit = false;
            return TRUE;
        }
        if (InRange(WM_PAINT, first, last)) {
            if (Window* w = FindPaint(S().desktop, q->tid, hwnd)) {
                *msg = {w->handle, WM_PAINT, 0, 0, MessageTime(), S().cursor};
                // Only the internal request is used up here. A window with updatePending set is
                // found again on the next fetch until something clears that flag.
                if (remove & PM_REMOVE) w->internalPaint = false;
                return TRUE;
            }
        }
        auto now = Clock::now();
        Clock::time_point next = Clock::time_point::max();
        if (InRange(WM_TIMER, first, last)) {
            Timer* due = nullptr;
            // Picks the most overdue timer, and also collects the earliest deadline among matching
            // timers, which later limits the sleep.
            for (auto& t : q->timers) {
                if (!MatchesWindow(t.hwnd, hwnd)) continue;
                if (t.due <= now && (!due || t.due < due->due)) due = &t;
                next = std::min(next, t.due);
            }
            if (due) {
                *msg = {due->hwnd,     WM_TIMER,  due->id, reinterpret_cast<LPARAM>(due->proc),
                        MessageTime(), S().cursor};
                // The next tick counts from now and not from the missed deadline, so ticks do not
                // pile up: a 100 ms timer fetched 350 ms late fires once and is next due 100 ms
                // later. Without PM_REMOVE the timer stays due.
                if (remove & PM_REMOVE) due->due = now + std::chrono::milliseconds(due->elapse);
                return TRUE;
            }
        }
        if (!wait) {
            lock.unlock();
            PresentDirty();
            lock.lock();
            return FALSE;
        }
        // Drawing and native events are handled without the lock, since the input functions called
        // for such events take it themselves.
        lock.unlock();
        PresentDirty();
        bool did = backend.Idle();
        lock.lock();
        // Idle work may have queued something, and a sent message may have come in meanwhile, so
        // scan again before sleeping.
        if (did || !q->incoming.empty()) continue;
        // The maximum value means no matching timer exists, so only a change of the event counter
        // ends the wait. Otherwise the earliest deadline ends it too.
        if (next == Clock::time_point::max())
            q->cv.wait(lock, [&] { return q->events != seen; });
        else
            q->cv.wait_until(lock, next, [&] { return q->events != seen; });
    }
}

} // namespace

// Call with the mutex held: the first call on a thread creates its queue and appends it to the
// shared list. The thread's QueueHolder owns it from then on.
Queue* CurrentQueue() {
    if (!t_queue.q) {
        t_queue.q = new Queue;
        t_queue.q->tid = CurrentTid();
        S().queues.push_back(t_queue.q);
    }
    return t_queue.q;
}

void WakeAll() {
    for (Queue* q : S().queues)
        q->Wake();
}

// The caller holds the mutex and passes a live queue. Time and cursor position are stamped here,
// so a message reports the moment it was posted, however late it is fetched.
void PostLocked(Queue* q, HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    q->posted.push_back({{hwnd, msg, wParam, lParam, MessageTime(), S().cursor}, {}});
    q->Wake();
}

// Enter with the lock held; it is dropped while the window procedure runs and held again on
// return, also when an exception leaves. Callers must therefore look up again any window or
// iterator they had. True means an entry was handled, even if its window was gone.
bool DeliverIncoming(Queue* q, Lock& lock) {
    if (q->incoming.empty()) return false;
    SentMessage* sm = q->incoming.front();
    // Removed before the lock is dropped, so a nested delivery from inside the window procedure
    // can't run the same message twice.
    q->incoming.pop_front();
    Window* w = GetQuiet(sm->hwnd);
    // Copied while the lock is held, because the window may be destroyed once it is dropped.
    WNDPROC proc = w ? w->proc : nullptr;
    q->inSend++;
    lock.unlock();
    LRESULT result = 0;
    try {
        if (proc) result = proc(sm->hwnd, sm->msg, sm->wParam, sm->lParam);
    } catch (...) {
        // The sender must not wait forever for a procedure that threw: it is released with the
        // result it started with, and the exception goes on in this thread.
        lock.lock();
        q->inSend--;
        sm->done = true;
        sm->sender->cv.notify_all();
        throw;
    }
    lock.lock();
    q->inSend--;
    // The result is stored before the flag that lets the sender return. The record is on the
    // sender's stack, so it must not be touched once the lock is released after this.
    sm->result = result;
    sm->done = true;
    sm->sender->cv.notify_all();
    return true;
}

// On the window's own thread this is a plain call of the window procedure, past any queued
// messages. For another thread it queues a record and blocks until that thread delivers it. A bad
// handle, a missing procedure or an ended thread gives 0.
LRESULT Send(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    Lock lock(S().mutex);
    Window* w = Get(hwnd);
    if (!w) return 0;
    if (w->tid == CurrentTid()) {
        WNDPROC proc = w->proc;
        lock.unlock();
        return proc ? proc(hwnd, msg, wParam, lParam) : 0;
    }
    Queue* target = w->queue;
    if (!target) return 0;
    Queue* self = CurrentQueue();
    // The target queue holds a pointer to this local, which the loop below keeps alive by waiting
    // for done. That flag is set by DeliverIncoming, or by QueueHolder if the target thread ends
    // first.
    SentMessage sm{hwnd, msg, wParam, lParam};
    sm.sender = self;
    target->incoming.push_back(&sm);
    target->Wake();
    // While waiting, messages sent to this thread are delivered, so two
    // threads sending to each other at once do not deadlock.
    while (!sm.done) {
        if (DeliverIncoming(self, lock)) continue;
        // The same condition variable also signals posts and timers, so a wake-up proves nothing
        // and the loop tests done again.
        if (!sm.done) self->cv.wait(lock);
    }
    return sm.result;
}

} // namespace qvlt::user

using namespace qvlt::user;

LRESULT SendMessageW(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (hwnd == HWND_BROADCAST) {
        std::vector<HWND> tops;
        {
            // The handles are copied so that no lock is held while the window procedures run. They
            // may create or destroy top-level windows; a handle that has died meanwhile just makes
            // Send return 0.
            Lock lock(S().mutex);
            for (Window* w : S().desktop->children)
                tops.push_back(w->handle);
        }
        for (HWND h : tops)
            Send(h, msg, wParam, lParam);
        return 0;
    }
    return Send(hwnd, msg, wParam, lParam);
}

LRESULT SendMessageA(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg == WM_SETTEXT && lParam) {
        // Window procedures get text as UTF-16. The converted string lives until Send returns,
        // which is long enough because Send waits for the receiver.
        std::u16string w = qvlt::AnsiToWide(reinterpret_cast<const char*>(lParam));
        return Send(hwnd, msg, wParam, LPARAM(w.c_str()));
    }
    if (msg == WM_GETTEXT && lParam && wParam) {
        char* out = reinterpret_cast<char*>(lParam);
        // wParam is the size of the caller's buffer, passed on as the limit for the ANSI text.
        return GetWindowTextA(hwnd, out, int(wParam));
    }
    return Send(hwnd, msg, wParam, lParam);
}

BOOL PostMessageW(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    Lock lock(S().mutex);
    // Without a window the message goes to the calling thread's own queue, to be picked up by its
    // message loop.
    if (!hwnd) {
        PostLocked(CurrentQueue(), nullptr, msg, wParam, lParam);
        return TRUE;
    }
    if (hwnd == HWND_BROADCAST) {
        for (Window* w : S().desktop->children)
            if (w->queue) PostLocked(w->queue, w->handle, msg, wParam, lParam);
        return TRUE;
    }
    Window* w = Get(hwnd);
    if (!w || !w->queue) return FALSE;
    PostLocked(w->queue, hwnd, msg, wParam, lParam);
    return TRUE;
}

BOOL PostMessageA(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    return PostMessageW(hwnd, msg, wParam, lParam);
}

// A thread can be reached only once it has a queue, which it gets from its first call that needs
// one. Before that, its id is reported as invalid.
BOOL PostThreadMessageW(DWORD threadId, UINT msg, WPARAM wParam, LPARAM lParam) {
    Lock lock(S().mutex);
    for (Queue* q : S().queues)
        if (q->tid == threadId) {
            PostLocked(q, nullptr, msg, wParam, lParam);
            return TRUE;
        }
    SetError(ERROR_INVALID_THREAD_ID);
    return FALSE;
}

void PostQuitMessage(int exitCode) {
    Lock lock(S().mutex);
    Queue* q = CurrentQueue();
    // Only one quit can be pending: a second call before it is fetched just replaces the exit
    // code.
    q->quit = true;
    q->quitCode = exitCode;
    q->Wake();
}

BOOL GetMessageW(LPMSG msg, HWND hwnd, UINT first, UINT last) {
    if (!msg) return -1;
    // The value -1 is no window but the filter for messages without one, so it skips the handle
    // check.
    if (hwnd && hwnd != reinterpret_cast<HWND>(-1) && !IsWindow(hwnd)) {
        SetError(ERROR_INVALID_WINDOW_HANDLE);
        return -1;
    }
    Fetch(msg, hwnd, first, last, PM_REMOVE, true);
    // A waiting Fetch returns only with a message, so its result is not needed. Errors above
    // return -1, which is not zero: a loop that tests only for zero would carry on after them.
    return msg->message != WM_QUIT;
}

BOOL GetMessageA(LPMSG msg, HWND hwnd, UINT first, UINT last) {
    return GetMessageW(msg, hwnd, first, last);
}

BOOL PeekMessageW(LPMSG msg, HWND hwnd, UINT first, UINT last, UINT remove) {
    if (!msg) return FALSE;
    // Only the messages other threads send: they are delivered, nothing is
    // fetched.
    if ((remove >> 16) == QS_SENDMESSAGE) {
        QvltDeliverSentMessages();
        return FALSE;
    }
    return Fetch(msg, hwnd, first, last, remove, false);
}

BOOL PeekMessageA(LPMSG msg, HWND hwnd, UINT first, UINT last, UINT remove) {
    return PeekMessageW(msg, hwnd, first, last, remove);
}

BOOL WaitMessage() {
    MSG m;
    // Nothing is removed, so the message that ends the wait is still there for the next fetch, and
    // one already waiting ends it at once.
    Fetch(&m, nullptr, 0, 0, PM_NOREMOVE, true);
    return TRUE;
}

BOOL InSendMessage() {
    Lock lock(S().mutex);
    // A counter and not a flag, because deliveries can nest. Calls that Send makes directly on the
    // same thread don't count.
    return CurrentQueue()->inSend > 0;
}

DWORD GetMessagePos() {
    Lock lock(S().mutex);
    return CurrentQueue()->lastPos;
}

LONG GetMessageTime() {
    Lock lock(S().mutex);
    return CurrentQueue()->lastTime;
}

BOOL TranslateMessage(const MSG* msg) {
    if (!msg || (msg->message != WM_KEYDOWN && msg->message != WM_SYSKEYDOWN)) return FALSE;
    Lock lock(S().mutex);
    if (msg->lParam & kTextFollows) {
        // The text typed with the key, once, in front of what came after it.
        Queue* q = CurrentQueue();
        // Moving the text out makes it usable once: translating the same message again finds it
        // empty and returns FALSE. The clear is needed because a moved-from string has no
        // guaranteed content.
        std::u16string text = std::move(q->keyText);
        q->keyText.clear();
        UINT charMsg = msg->message == WM_SYSKEYDOWN ? WM_SYSCHAR : WM_CHAR;
        // Pushing to the front reverses the order, so the text is walked backwards: for "ab", b
        // goes in first and then a, leaving a ahead of b.
        for (auto c = text.rbegin(); c != text.rend(); ++c)
            q->posted.push_front(
                {{msg->hwnd, charMsg, WPARAM(*c), msg->lParam, msg->time, msg->pt}, {}});
        if (!text.empty()) q->Wake();
        return !text.empty();
    }
    // Bit 25 is the shift state InputKey recorded with the key. The live state also counts, which
    // covers key messages posted without that bit.
    bool shift = (msg->lParam & (LPARAM(1) << 25)) || S().keys[VK_SHIFT];
    char16_t ch = VirtualKeyChar(UINT(msg->wParam), shift);
    if (!ch) return FALSE;
    Window* w = GetQuiet(msg->hwnd);
    if (!w || !w->queue) return FALSE;
    UINT charMsg = msg->message == WM_SYSKEYDOWN ? WM_SYSCHAR : WM_CHAR;
    // The character goes to the front so that it comes out before keys already queued behind this
    // one.
    w->queue->posted.push_front(
        {{msg->hwnd, charMsg, WPARAM(ch), msg->lParam, msg->time, msg->pt}, {}});
    w->queue->Wake();
    return TRUE;
}

LRESULT DispatchMessageW(const MSG* msg) {
    if (!msg) return 0;
    // Fetch puts a timer's callback in lParam, so a nonzero value means the callback is called
    // directly and the window procedure does not see the tick.
    if (msg->message == WM_TIMER && msg->lParam) {
        auto proc = reinterpret_cast<TIMERPROC>(msg->lParam);
        proc(msg->hwnd, WM_TIMER, UINT_PTR(msg->wParam), msg->time);
        return 0;
    }
    // Thread messages have no window to go to; a loop must handle them before dispatching.
    if (!msg->hwnd) return 0;
    return Send(msg->hwnd, msg->message, msg->wParam, msg->lParam);
}

LRESULT DispatchMessageA(const MSG* msg) {
    return DispatchMessageW(msg);
}

HACCEL CreateAcceleratorTableW(LPACCEL accel, int count) {
    if (!accel || count <= 0) return nullptr;
    auto table = std::make_shared<AccelTable>();
    // The entries are copied, so the caller may free its array after the call.
    table->entries.assign(accel, accel + count);
    const uintptr_t value = Accels().Insert(std::move(table));
    if (!value) SetError(ERROR_NOT_ENOUGH_MEMORY);
    return reinterpret_cast<HACCEL>(value);
}

BOOL DestroyAcceleratorTable(HACCEL accel) {
    return Accels().Remove(ValueOf(accel)) ? TRUE : FALSE;
}

int TranslateAcceleratorW(HWND hwnd, HACCEL accel, LPMSG msg) {
    if (!hwnd || !msg) return 0;
    // The shared pointer keeps the table alive through the scan even if another thread destroys
    // the handle meanwhile.
    const std::shared_ptr<AccelTable> table = Accels().Find(ValueOf(accel));
    if (!table) return 0;
    WORD cmd = 0;
    {
        Lock lock(S().mutex);
        bool keyDown = msg->message == WM_KEYDOWN || msg->message == WM_SYSKEYDOWN;
        bool charMsg = msg->message == WM_CHAR || msg->message == WM_SYSCHAR;
        if (!keyDown && !charMsg) return 0;
        auto& keys = S().keys;
        bool found = false;
        for (const ACCEL& a : table->entries) {
            // Virtual-key entries match only key-down messages and character entries only
            // character messages, so a pressed key and the character it produces can't both fire
            // the same entry.
            if (bool(a.fVirt & FVIRTKEY) != keyDown || a.key != msg->wParam) continue;
            // The modifiers must match exactly: an entry for Ctrl+S does not fire for
            // Ctrl+Shift+S. Character entries skip this test.
            if (keyDown && (bool(a.fVirt & FSHIFT) != keys[VK_SHIFT] ||
                            bool(a.fVirt & FCONTROL) != keys[VK_CONTROL] ||
                            bool(a.fVirt & FALT) != keys[VK_MENU]))
                continue;
            cmd = a.cmd;
            found = true;
            break;
        }
        if (!found) return 0;
    }
    // Sent after the lock scope has closed, since the handler can do anything, including opening a
    // dialog. The 1 in the high word marks the command as coming from an accelerator.
    SendMessageW(hwnd, WM_COMMAND, MAKEWPARAM(cmd, 1), 0);
    return 1;
}

// Return presses the push button that has the focus, else the dialog's
// default button (DM_GETDEFID), unless that one is disabled; a dialog that
// names no default gets IDOK.
static void PressDefaultButton(HWND dialog, HWND focus, LRESULT focusCode) {
    // The two code bits mark a push button, default or not, so Return in an edit field goes on to
    // the dialog's default button.
    if (focus != dialog && (focusCode & (DLGC_DEFPUSHBUTTON | DLGC_UNDEFPUSHBUTTON)) &&
        IsWindowEnabled(focus)) {
        SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(focus), BN_CLICKED),
                     reinterpret_cast<LPARAM>(focus));
        return;
    }
    LRESULT def = SendMessageW(dialog, DM_GETDEFID, 0, 0);
    WORD id = HIWORD(def) == DC_HASDEFID ? LOWORD(def) : WORD(IDOK);
    HWND button = GetDlgItem(dialog, id);
    // Only a disabled button stops the command. If the dialog has no control with this id, the
    // command is still sent, with a null handle.
    if (button && !IsWindowEnabled(button)) return;
    SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(button));
}

// Keyboard navigation of a dialog: Tab moves the focus among WS_TABSTOP
// children, Return presses the default button and Escape is IDCANCEL, unless the focused
// control asks for the key through WM_GETDLGCODE.
BOOL IsDialogMessageW(HWND dialog, LPMSG msg) {
    if (!msg || !dialog || !IsWindow(dialog)) return FALSE;
    // Messages for windows outside the dialog are left to the caller's own loop.
    if (msg->hwnd != dialog && !IsChild(dialog, msg->hwnd)) return FALSE;
    if (msg->message == WM_KEYDOWN) {
        // The control is asked first, because its answer decides whether the dialog may take the
        // key at all. A control that wants only Tab still leaves Return and Escape to the dialog.
        LRESULT code = SendMessageW(msg->hwnd, WM_GETDLGCODE, msg->wParam, LPARAM(msg));
        UINT vk = UINT(msg->wParam);
        if (!(code & (DLGC_WANTALLKEYS | DLGC_WANTMESSAGE))) {
            if (vk == VK_TAB && !(code & DLGC_WANTTAB)) {
                std::vector<HWND> stops;
                bool back = false;
                {
                    Lock lock(S().mutex);
                    // WM_GETDLGCODE may have destroyed the dialog.
                    if (Window* d = GetQuiet(dialog))
                        for (Window* c : d->children)
                            if ((c->style & WS_TABSTOP) && (c->style & WS_VISIBLE) &&
                                !(c->style & WS_DISABLED))
                                stops.push_back(c->handle);
                    back = S().keys[VK_SHIFT];
                }
                if (!stops.empty()) {
                    auto it = std::find(stops.begin(), stops.end(), GetFocus());
                    size_t i = it == stops.end() ? 0 : size_t(it - stops.begin());
                    size_t n = stops.size();
                    // The index wraps at both ends. With three stops, Tab from 2 gives 3 % 3 = 0
                    // and Shift+Tab from 0 gives (0 + 2) % 3 = 2. If the focus is on none of them,
                    // Tab starts at the first and Shift+Tab at the last.
                    size_t next = it == stops.end() ? (back ? n - 1 : 0)
                                                    : (back ? (i + n - 1) % n : (i + 1) % n);
                    SetFocus(stops[next]);
                }
                return TRUE;
            }
            if (vk == VK_RETURN) {
                PressDefaultButton(dialog, msg->hwnd, code);
                return TRUE;
            }
            if (vk == VK_ESCAPE) {
                SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
                return TRUE;
            }
        }
    }
    // The dialog's other messages are translated and dispatched here, so on TRUE the caller must
    // not do it again.
    TranslateMessage(msg);
    DispatchMessageW(msg);
    return TRUE;
}

BOOL QvltDeliverSentMessages() {
    Lock lock(S().mutex);
    Queue* q = CurrentQueue();
    bool any = false;
    // Runs until the list is empty, including messages that arrive while earlier ones are being
    // handled.
    while (DeliverIncoming(q, lock))
        any = true;
    return any;
}

DWORD MsgWaitForMultipleObjects(DWORD nCount, const HANDLE* pHandles, BOOL fWaitAll,
                                DWORD dwMilliseconds, DWORD dwWakeMask) {
    // One value past the handles is needed for the message result, so the count must stay below
    // the maximum.
    if (nCount >= MAXIMUM_WAIT_OBJECTS || (nCount && !pHandles)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return WAIT_FAILED;
    }
    const bool sent = dwWakeMask & QS_SENDMESSAGE;
    // Any bit other than QS_SENDMESSAGE asks for posted messages of whatever kind; the single
    // kinds are not told apart.
    const bool posted = dwWakeMask & ~DWORD(QS_SENDMESSAGE);
    auto start = Clock::now();
    Lock lock(S().mutex);
    Queue* q = CurrentQueue();
    for (;;) {
        // Messages are tested before the handles, and are neither removed nor delivered. With two
        // handles the result is WAIT_OBJECT_0 + 2.
        if ((sent && !q->incoming.empty()) || (posted && !q->posted.empty()))
            return WAIT_OBJECT_0 + nCount;
        if (nCount) {
            lock.unlock();
            // The handles are only polled, with a zero timeout and the lock dropped, so other
            // threads can post meanwhile.
            const DWORD signalled = WaitForMultipleObjects(nCount, pHandles, fWaitAll, 0);
            lock.lock();
            if (signalled != DWORD(WAIT_TIMEOUT)) return signalled;
        }
        // Checked after both tests, so a timeout of 0 still makes one full pass.
        if (dwMilliseconds != INFINITE &&
            Clock::now() - start >= std::chrono::milliseconds(dwMilliseconds))
            return WAIT_TIMEOUT;
        // Kernel objects have no signal into this queue: look again soon, or
        // at once when a message arrives.
        uint64_t seen = q->events;
        q->cv.wait_for(lock, std::chrono::milliseconds(2), [&] { return q->events != seen; });
    }
}

BOOL QvltWaitDeliveringSent(BOOL (*ready)(void*), void* context, DWORD timeoutMs) {
    if (!ready) return FALSE;
    auto start = Clock::now();
    Lock lock(S().mutex);
    Queue* q = CurrentQueue();
    for (;;) {
        while (DeliverIncoming(q, lock)) {
        }
        lock.unlock();
        // The predicate runs without the lock, so it may call functions that take it. It is called
        // again on each pass and so must bear repeated calls.
        bool done = ready(context);
        lock.lock();
        // Tested before the timeout, so a predicate that has just become true wins over an expired
        // wait, and a timeout of 0 still asks once.
        if (done) return TRUE;
        if (timeoutMs != 0xFFFFFFFF && Clock::now() - start >= std::chrono::milliseconds(timeoutMs))
            return FALSE;
        // The predicate has no signal of its own: look again soon, or at once
        // when a sent message arrives.
        uint64_t seen = q->events;
        // Posted messages also change the counter but are not handled here, so the wait ends early
        // only if a sent message is there to deliver.
        q->cv.wait_for(lock, std::chrono::milliseconds(2),
                       [&] { return q->events != seen && !q->incoming.empty(); });
    }
}
