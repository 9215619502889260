// Message order, cross-thread sending, focus, capture and timers of the window
// layer on the headless backend.
#include <algorithm>
#include <atomic>
#include <future>
#include <gtest/gtest.h>
#include <string>
#include <thread>
#include <vector>
#include <windows.h>

#include "backend/headless.h"
#include "user/UserInput.h"

namespace {

// The defaulted comparison works member by member, which lets whole message lists be compared with
// one EXPECT_EQ.
struct Seen {
    int who; // 0 parent, 1 child, 2 other
    UINT msg;
    bool operator==(const Seen&) const = default;
};

std::vector<Seen> g_seen;
HWND g_parent = nullptr;
HWND g_child = nullptr;
// Off while a test prepares its windows, so that the list holds just the messages of the call
// under test.
bool g_recording = false;

// The label comes from comparing the handle with g_parent and g_child, so these must be set before
// a message arrives or it is logged as 2. Recording does not change the handling: the message goes
// on to DefWindowProcW either way.
LRESULT SpyProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    if (g_recording) {
        // A child made while recording is first seen here, before its creator has the handle.
        if (msg == WM_NCCREATE && g_parent && !g_child) g_child = hwnd;
        int who = hwnd == g_parent ? 0 : hwnd == g_child ? 1 : 2;
        g_seen.push_back({who, msg});
    }
    return DefWindowProcW(hwnd, msg, wp, lp);
}

// The entry {1, WM_CREATE}, for example, becomes "C:0x0001 ". Even an eight-digit message number
// needs far less than the 32 bytes of the buffer.
std::string Dump(const std::vector<Seen>& v) {
    std::string s;
    char buf[32];
    for (auto& e : v) {
        std::snprintf(buf, sizeof buf, "%s:0x%04x ",
                      e.who == 0   ? "P"
                      : e.who == 1 ? "C"
                                   : "?",
                      e.msg);
        s += buf;
    }
    return s;
}

// Seen has no printer of its own, so both lists are dumped as text to make a mismatch readable.
void ExpectSequence(const std::vector<Seen>& expected, const std::vector<Seen>& actual) {
    EXPECT_EQ(expected, actual) << "expected: " << Dump(expected) << "\n  actual: " << Dump(actual);
}

HINSTANCE Instance() {
    return reinterpret_cast<HINSTANCE>(0x1234);
}

// Each fixture passes its own class name and unregisters that name again. The empty initializer
// leaves the other fields zero, so the classes have no extra bytes, cursor or menu.
void RegisterSpy(const char16_t* name, WNDPROC proc = SpyProc, HBRUSH brush = nullptr) {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = proc;
    wc.hInstance = Instance();
    wc.hbrBackground = brush;
    wc.lpszClassName = name;
    RegisterClassExW(&wc);
}

// Injected input reaches the window procedures when messages are dispatched, so tests call this
// between injecting and checking.
void Pump() {
    qvlt::headless::PumpUntilIdle();
}

class WindowMessages : public ::testing::Test {
protected:
    void SetUp() override {
        RegisterSpy(u"Spy");
        g_seen.clear();
        // g_child must start as null, because SpyProc adopts a new child only while none is known.
        g_parent = g_child = nullptr;
        g_recording = false;
    }
    // Destroying the parent takes its children along, and the class can be unregistered only when
    // no window of it is left.
    void TearDown() override {
        g_recording = false;
        if (IsWindow(g_parent)) DestroyWindow(g_parent);
        Pump();
        UnregisterClassW(u"Spy", Instance());
    }
};

TEST_F(WindowMessages, CreationOfAHiddenChildSendsTheWin32Sequence) {
    g_parent = CreateWindowExW(0, u"Spy", u"parent", WS_POPUP, 0, 0, 200, 100, nullptr, nullptr,
                               Instance(), nullptr);
    ASSERT_NE(nullptr, g_parent);
    // An older sibling of the same class: the new child's messages must not reach it.
    ASSERT_NE(nullptr, CreateWindowExW(0, u"Spy", u"sibling", WS_CHILD, 0, 0, 5, 5, g_parent,
                                       reinterpret_cast<HMENU>(76), Instance(), nullptr));
    // The parent and the sibling exist by now, so the next WM_NCCREATE is that of the new child. A
    // stray message to the sibling would be logged as 2 and break the sequence.
    g_recording = true;
    HWND child = CreateWindowExW(0, u"Spy", u"child", WS_CHILD, 5, 5, 50, 40, g_parent,
                                 reinterpret_cast<HMENU>(77), Instance(), nullptr);
    g_recording = false;
    EXPECT_EQ(child, g_child) << "the window seen at WM_NCCREATE is not the one created";
    // WM_SIZE and WM_MOVE follow WM_CREATE, and the parent is told last. Without WS_VISIBLE there
    // are no messages for showing the window.
    ExpectSequence({{1, WM_NCCREATE},
                    {1, WM_NCCALCSIZE},
                    {1, WM_CREATE},
                    {1, WM_SIZE},
                    {1, WM_MOVE},
                    {0, WM_PARENTNOTIFY}},
                   g_seen);
    EXPECT_EQ(77, GetDlgCtrlID(child));
    EXPECT_EQ(child, GetDlgItem(g_parent, 77));
    EXPECT_EQ(g_parent, GetParent(child));
}

TEST_F(WindowMessages, DestructionHidesThenDestroysParentFirstAndFreesChildrenFirst) {
    g_parent = CreateWindowExW(0, u"Spy", u"parent", WS_POPUP | WS_VISIBLE, 0, 0, 200, 100, nullptr,
                               nullptr, Instance(), nullptr);
    g_child = CreateWindowExW(0, u"Spy", u"child", WS_CHILD | WS_VISIBLE, 5, 5, 50, 40, g_parent,
                              nullptr, Instance(), nullptr);
    Pump();
    // The focus is put on the child so that destroying its parent also has to send a WM_KILLFOCUS.
    SetFocus(g_child);
    g_seen.clear();
    g_recording = true;
    HWND parent = g_parent;
    EXPECT_TRUE(DestroyWindow(parent));
    g_recording = false;
    // WM_DESTROY goes down the tree while the children still exist and WM_NCDESTROY comes back up,
    // so the parent is freed last. The focus leaves after the hiding but before the first
    // WM_DESTROY.
    ExpectSequence({{0, WM_WINDOWPOSCHANGING},
                    {0, WM_WINDOWPOSCHANGED},
                    {1, WM_KILLFOCUS},
                    {0, WM_DESTROY},
                    {1, WM_DESTROY},
                    {1, WM_NCDESTROY},
                    {0, WM_NCDESTROY}},
                   g_seen);
    EXPECT_FALSE(IsWindow(parent));
    EXPECT_FALSE(IsWindow(g_child));
    EXPECT_EQ(nullptr, GetFocus());
}

TEST_F(WindowMessages, MovingAndSizingReportsMoveAndSizeThroughWindowPosChanged) {
    g_parent = CreateWindowExW(0, u"Spy", u"parent", WS_POPUP, 0, 0, 200, 100, nullptr, nullptr,
                               Instance(), nullptr);
    struct Case {
        int x, y, cx, cy;
        UINT flags;
        std::vector<Seen> expected;
    };
    // The zeros next to SWP_NOMOVE or SWP_NOSIZE are ignored. Only the size change asks for
    // WM_NCCALCSIZE, and the last case, which changes nothing, still gets the two position
    // messages but neither WM_MOVE nor WM_SIZE.
    const Case cases[] = {
        {10,
         20,
         0,
         0,
         SWP_NOSIZE | SWP_NOZORDER,
         {{0, WM_WINDOWPOSCHANGING}, {0, WM_WINDOWPOSCHANGED}, {0, WM_MOVE}}},
        {0,
         0,
         300,
         150,
         SWP_NOMOVE | SWP_NOZORDER,
         {{0, WM_WINDOWPOSCHANGING}, {0, WM_NCCALCSIZE}, {0, WM_WINDOWPOSCHANGED}, {0, WM_SIZE}}},
        {0,
         0,
         0,
         0,
         SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER,
         {{0, WM_WINDOWPOSCHANGING}, {0, WM_WINDOWPOSCHANGED}}},
    };
    for (const Case& c : cases) {
        g_seen.clear();
        g_recording = true;
        SetWindowPos(g_parent, nullptr, c.x, c.y, c.cx, c.cy, c.flags);
        g_recording = false;
        ExpectSequence(c.expected, g_seen);
    }
    RECT r;
    // The cases add up: the first moved the window to 10, 20 and the second sized it to 300 by
    // 150, which puts the right edge at 310 and the bottom at 170.
    GetWindowRect(g_parent, &r);
    EXPECT_EQ((RECT{10, 20, 310, 170}.left), r.left);
    EXPECT_EQ(170, r.bottom);
}

TEST_F(WindowMessages, CreationParameterReachesNcCreateAndCreate) {
    // These are static because a lambda must capture nothing to convert to a window procedure, and
    // statics can be used without a capture.
    static void* seenNc = nullptr;
    static void* seenCreate = nullptr;
    RegisterSpy(u"Param", [](HWND h, UINT m, WPARAM w, LPARAM l) -> LRESULT {
        if (m == WM_NCCREATE) seenNc = reinterpret_cast<CREATESTRUCTW*>(l)->lpCreateParams;
        if (m == WM_CREATE) seenCreate = reinterpret_cast<CREATESTRUCTW*>(l)->lpCreateParams;
        return DefWindowProcW(h, m, w, l);
    });
    // Its address alone matters: it has to arrive unchanged in both messages.
    int marker = 0;
    HWND h = CreateWindowExW(0, u"Param", u"t", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr,
                             Instance(), &marker);
    EXPECT_EQ(&marker, seenNc);
    EXPECT_EQ(&marker, seenCreate);
    DestroyWindow(h);
    EXPECT_TRUE(UnregisterClassW(u"Param", Instance()));
}

// SetUp has already registered "Spy" for this instance, so the call below is the second
// registration. The failed unregistration with a foreign instance must leave the class usable,
// which the window created after it shows.
TEST_F(WindowMessages, AClassCannotBeRegisteredTwiceAndUnregistersOnlyWithItsInstance) {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = SpyProc;
    wc.hInstance = Instance();
    wc.lpszClassName = u"Spy";
    EXPECT_EQ(0, RegisterClassExW(&wc));
    EXPECT_EQ(1410u, GetLastError());
    EXPECT_FALSE(UnregisterClassW(u"Spy", reinterpret_cast<HINSTANCE>(0x999)));
    HWND h = CreateWindowExW(0, u"Spy", u"", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr, Instance(),
                             nullptr);
    EXPECT_FALSE(UnregisterClassW(u"Spy", Instance())); // still has a window
    // With its last window gone the class is free again, so TearDown can unregister it.
    DestroyWindow(h);
}

TEST_F(WindowMessages, StaleHandlesFailWithInvalidWindowHandle) {
    HWND h = CreateWindowExW(0, u"Spy", u"", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr, Instance(),
                             nullptr);
    // `h` keeps its value after this, so the calls below must recognise a handle that was valid
    // once; the last check uses one that was not handed out here.
    DestroyWindow(h);
    RECT r{};
    SetLastError(0);
    EXPECT_FALSE(GetClientRect(h, &r));
    EXPECT_EQ(1400u, GetLastError());
    EXPECT_EQ(0, SendMessageW(h, WM_USER, 0, 0));
    EXPECT_FALSE(PostMessageW(h, WM_USER, 0, 0));
    EXPECT_FALSE(IsWindow(reinterpret_cast<HWND>(0x12345678)));
}

// ------------------------------------------------------------ threads

// A value that differs between threads: the address of a thread-local.
LRESULT ThreadMark() {
    // Each thread has its own `mark`, so the address is the same within a thread and differs
    // between threads running at the same time. A procedure that returns it reveals which thread
    // ran it.
    static thread_local int mark;
    return reinterpret_cast<LRESULT>(&mark);
}

// WM_USER reports the thread that runs the procedure. WM_USER + 1 adds 1 to the nested answer,
// which shows that the result passed through both procedures.
LRESULT ThreadProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    if (msg == WM_USER) return ThreadMark();
    if (msg == WM_USER + 1) {
        // Sends back to the window given in wParam while the other side waits.
        return SendMessageW(reinterpret_cast<HWND>(wp), WM_USER, 0, 0) + 1;
    }
    return DefWindowProcW(hwnd, msg, wp, lp);
}

class CrossThread : public ::testing::Test {
protected:
    void SetUp() override { RegisterSpy(u"Thr", ThreadProc); }
    void TearDown() override { UnregisterClassW(u"Thr", Instance()); }
    // A window belongs to the thread that creates it, so a test picks the owner by where it calls
    // this.
    static HWND Make() {
        return CreateWindowExW(0, u"Thr", u"", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr, Instance(),
                               nullptr);
    }
    // Pumps the calling thread until `done` is set.
    static void PumpUntil(std::atomic<bool>& done) {
        MSG m;
        while (!done) {
            // PeekMessageW also runs messages sent by other threads, even when it returns FALSE,
            // so this loop keeps answering senders. It does not block, so `done` is noticed after
            // at most a short sleep.
            if (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) {
                DispatchMessageW(&m);
            } else {
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        }
    }
};

TEST_F(CrossThread, SendFromAnotherThreadRunsOnTheWindowsThreadAndBlocksTheSender) {
    HWND hwnd = Make();
    std::atomic<bool> done{false};
    LRESULT result = 0;
    std::thread t([&] {
        result = SendMessageW(hwnd, WM_USER, 0, 0);
        done = true;
        // The main loop may be blocked in GetMessageW by now, and a sent message does not make
        // that call return. The posted WM_NULL does; `done` is set before it so that the loop then
        // ends.
        PostMessageW(hwnd, WM_NULL, 0, 0);
    });
    MSG m;
    while (!done && GetMessageW(&m, nullptr, 0, 0))
        DispatchMessageW(&m);
    t.join();
    // The result was produced in another thread's call but carries this thread's mark, so the
    // procedure ran here. Reading it is sound because the join came first.
    EXPECT_EQ(ThreadMark(), result);
    DestroyWindow(hwnd);
}

TEST_F(CrossThread, ANestedSendBackToTheWaitingThreadIsDelivered) {
    HWND mine = Make();
    std::promise<HWND> theirs;
    std::atomic<bool> stop{false};
    std::thread t([&] {
        HWND h = Make();
        theirs.set_value(h);
        PumpUntil(stop);
        DestroyWindow(h);
    });
    // The future delivers the handle once the window exists, so the send below cannot come too
    // early.
    HWND other = theirs.get_future().get();
    // Their procedure sends to our window while we are blocked in SendMessage.
    LRESULT r = SendMessageW(other, WM_USER + 1, WPARAM(mine), 0);
    // The inner WM_USER ran on this thread while it was waiting in SendMessageW; the other
    // procedure then added the 1.
    EXPECT_EQ(ThreadMark() + 1, r);
    // Set after the send has returned, since the other thread must keep pumping until then.
    stop = true;
    t.join();
    DestroyWindow(mine);
}

// Each thread blocks in its own send while the other's message waits for it. Both finish only if a
// blocked sender still runs the messages sent to its windows.
TEST_F(CrossThread, TwoThreadsSendingToEachOtherAtOnceDoNotDeadlock) {
    HWND mine = Make();
    std::promise<HWND> theirs;
    std::promise<LRESULT> theirMark;
    std::atomic<int> ready{0};
    std::atomic<bool> theirSendDone{false}, mineSendDone{false};
    LRESULT theirResult = 0;
    std::thread t([&] {
        HWND h = Make();
        // The mark has to be taken on the worker itself, as the main thread would get its own.
        theirMark.set_value(ThreadMark());
        theirs.set_value(h);
        ready++;
        while (ready < 2)
            std::this_thread::yield();
        theirResult = SendMessageW(mine, WM_USER, 0, 0);
        theirSendDone = true;
        PumpUntil(mineSendDone); // a send may still be on its way here
        DestroyWindow(h);
    });
    HWND other = theirs.get_future().get();
    LRESULT theirTid = theirMark.get_future().get();
    // The count reaches 2 when both threads are about to send, which makes the two sends overlap
    // as closely as possible.
    ready++;
    while (ready < 2)
        std::this_thread::yield();
    LRESULT mineResult = SendMessageW(other, WM_USER, 0, 0);
    mineSendDone = true;
    // The mirror of the worker's wait: leaving before its send is answered would keep it blocked
    // and the join below from ending.
    PumpUntil(theirSendDone);
    t.join();
    // The marks are crossed: each send must return the mark of the thread that owns the target
    // window.
    EXPECT_EQ(theirTid, mineResult);
    EXPECT_EQ(ThreadMark(), theirResult);
    DestroyWindow(mine);
}

TEST_F(CrossThread, AWaitThatDeliversSentMessagesLetsTheSenderFinish) {
    HWND mine = Make();
    std::atomic<bool> finished{false};
    std::thread worker([&] {
        SendMessageW(mine, WM_USER, 0, 0); // would block forever in a plain wait
        finished = true;
    });
    // It captures nothing and gets the flag through the pointer argument, so it can be passed as a
    // plain function pointer.
    auto ready = [](void* flag) -> BOOL { return static_cast<std::atomic<bool>*>(flag)->load(); };
    // The limit matters only on failure, because the wait ends once the flag is set. Meanwhile it
    // must deliver the worker's message, or the flag would stay false.
    EXPECT_TRUE(QvltWaitDeliveringSent(ready, &finished, 5000));
    worker.join();
    std::atomic<bool> never{false};
    // Nothing sets this flag, so the wait has to run out and report FALSE.
    EXPECT_FALSE(QvltWaitDeliveringSent(ready, &never, 10));
    DestroyWindow(mine);
}

TEST_F(CrossThread, AMessageWaitWakesForASentMessageAndPeekDeliversOnlySentOnes) {
    HWND mine = Make();
    EXPECT_EQ(DWORD(WAIT_TIMEOUT), MsgWaitForMultipleObjects(0, nullptr, FALSE, 5, QS_SENDMESSAGE));
    // A posted message wakes a wait for posted ones, not one for sent ones.
    ASSERT_TRUE(PostMessageW(mine, WM_USER + 1, 0, 0));
    EXPECT_EQ(DWORD(WAIT_TIMEOUT), MsgWaitForMultipleObjects(0, nullptr, FALSE, 5, QS_SENDMESSAGE));
    // A wake-up for a message is reported as WAIT_OBJECT_0 plus the number of handles, which is 0
    // here.
    EXPECT_EQ(WAIT_OBJECT_0, MsgWaitForMultipleObjects(0, nullptr, FALSE, 5, QS_POSTMESSAGE));

    std::atomic<bool> finished{false};
    std::thread worker([&] {
        SendMessageW(mine, WM_USER, 0, 0); // would block forever in a plain wait
        finished = true;
    });
    HANDLE never = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    // `never` stays unsignalled, so the result of index 1, one past the single handle, means that
    // a message arrived.
    EXPECT_EQ(WAIT_OBJECT_0 + 1, MsgWaitForMultipleObjects(1, &never, FALSE, 5000, QS_SENDMESSAGE));
    MSG msg{};
    // This runs the worker's message in ThreadProc, which releases the worker for the join below.
    // It returns FALSE because a sent message is not handed out in `msg` and the posted one is
    // outside the filter.
    EXPECT_FALSE(PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE | PM_QS_SENDMESSAGE));
    worker.join();
    EXPECT_TRUE(finished);
    // The posted message is still queued; a signalled handle ends a wait too.
    EXPECT_TRUE(PeekMessageW(&msg, mine, WM_USER + 1, WM_USER + 1, PM_REMOVE));
    HANDLE set = CreateEventW(nullptr, TRUE, TRUE, nullptr);
    const HANDLE both[] = {never, set};
    // The same number as before but another meaning: with two handles, index 1 is `set`, and a
    // message would be index 2.
    EXPECT_EQ(WAIT_OBJECT_0 + 1, MsgWaitForMultipleObjects(2, both, FALSE, 5000, QS_SENDMESSAGE));
    // A count of 1 without an array is an invalid call, reported as a failure and not as a
    // timeout.
    EXPECT_EQ(WAIT_FAILED, MsgWaitForMultipleObjects(1, nullptr, FALSE, 0, QS_SENDMESSAGE));
    CloseHandle(never);
    CloseHandle(set);
    DestroyWindow(mine);
}

// ------------------------------------------------------------ input state

std::vector<std::pair<UINT, WPARAM>> g_input;
// Runs parallel to g_input: entry i is the lParam of message i there. A test that reads both by
// index must clear both together.
std::vector<LPARAM> g_inputL;

// Recording just these messages keeps the others from upsetting the exact counts in the tests.
// Recorded messages still get the default handling, on which the wheel and scroll bar tests
// depend.
LRESULT InputProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    switch (msg) {
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
    case WM_CAPTURECHANGED:
    case WM_MOUSEMOVE:
    case WM_LBUTTONDOWN:
    case WM_LBUTTONUP:
    case WM_TIMER:
    case WM_KEYDOWN:
    case WM_CHAR:
    case WM_HSCROLL:
    case WM_VSCROLL:
    case WM_MOUSEWHEEL:
        g_input.push_back({msg, wp});
        g_inputL.push_back(lp);
    }
    return DefWindowProcW(hwnd, msg, wp, lp);
}

class Input : public ::testing::Test {
protected:
    void SetUp() override {
        RegisterSpy(u"In", InputProc);
        // `top` has its origin at screen 100, 100. In its client area `a` covers x 0 to 100 and
        // `b` x 150 to 250, both y 0 to 100; the coordinates in the tests follow from this.
        top = CreateWindowExW(0, u"In", u"", WS_POPUP | WS_VISIBLE, 100, 100, 300, 200, nullptr,
                              nullptr, Instance(), nullptr);
        a = CreateWindowExW(0, u"In", u"", WS_CHILD | WS_VISIBLE, 0, 0, 100, 100, top, nullptr,
                            Instance(), nullptr);
        b = CreateWindowExW(0, u"In", u"", WS_CHILD | WS_VISIBLE, 150, 0, 100, 100, top, nullptr,
                            Instance(), nullptr);
        Pump();
        // Creating and showing the windows may have logged messages, so the lists start empty
        // after the pump.
        g_input.clear();
        g_inputL.clear();
    }
    void TearDown() override {
        DestroyWindow(top);
        Pump();
        UnregisterClassW(u"In", Instance());
    }
    HWND top, a, b;
};

TEST_F(Input, FocusChangeSendsKillFocusToTheOldAndSetFocusToTheNew) {
    SetFocus(a);
    g_input.clear();
    // The call returns the previous focus window. Each message names the other side in wParam:
    // WM_KILLFOCUS the window that gains the focus, WM_SETFOCUS the one that loses it.
    EXPECT_EQ(a, SetFocus(b));
    ASSERT_EQ(2u, g_input.size());
    EXPECT_EQ(UINT(WM_KILLFOCUS), g_input[0].first);
    EXPECT_EQ(WPARAM(b), g_input[0].second);
    EXPECT_EQ(UINT(WM_SETFOCUS), g_input[1].first);
    EXPECT_EQ(WPARAM(a), g_input[1].second);
    EXPECT_EQ(b, GetFocus());
}

// A pop-up made over a child of `top` is owned by it; the keyboard must come
// back to the owner when the pop-up goes, whichever way it goes.
TEST_F(Input, AnActivePopupHandsTheActivationToItsOwnerWhenHiddenOrDestroyed) {
    struct Case {
        const char* name;
        bool ownerEnabled;
        bool destroy;
        bool ownerActive;
    };
    const Case cases[] = {{"hidden", true, false, true},
                          {"destroyed", true, true, true},
                          {"destroyed, owner disabled", false, true, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Every round starts with `top` active, since the round with the disabled owner ends
        // without that.
        SetActiveWindow(top);
        HWND popup = CreateWindowExW(0, u"In", u"", WS_POPUP | WS_VISIBLE, 0, 0, 20, 120, a,
                                     nullptr, Instance(), nullptr);
        ASSERT_TRUE(popup);
        EXPECT_EQ(popup, GetActiveWindow());
        // A disabled window cannot be activated, so in the last case the activation must not go
        // back to `top`.
        EnableWindow(top, c.ownerEnabled);
        if (c.destroy)
            DestroyWindow(popup);
        else
            ShowWindow(popup, SW_HIDE);
        EXPECT_EQ(c.ownerActive, GetActiveWindow() == top);
        EnableWindow(top, TRUE);
        // The hidden pop-up still exists at this point, unlike the destroyed ones.
        if (IsWindow(popup)) DestroyWindow(popup);
    }
    // With no window focused, keys go to the active one.
    SetActiveWindow(top);
    HWND popup = CreateWindowExW(0, u"In", u"", WS_POPUP | WS_VISIBLE, 0, 0, 20, 120, a, nullptr,
                                 Instance(), nullptr);
    DestroyWindow(popup);
    // The destroyed pop-up has handed the activation back to `top`; clearing the focus leaves an
    // active window without a focused one.
    SetFocus(nullptr);
    Pump();
    g_input.clear();
    qvlt::headless::PressKey(VK_RIGHT);
    Pump();
    // The whole list is searched because the key press can log other messages too, such as a
    // character.
    EXPECT_NE(g_input.end(), std::find_if(g_input.begin(), g_input.end(), [](const auto& m) {
                  return m.first == UINT(WM_KEYDOWN) && m.second == WPARAM(VK_RIGHT);
              }));
}

TEST_F(Input, MouseMessagesUseClientCoordinatesAndFollowTheCapture) {
    qvlt::headless::MouseMoveTo(a, 10, 20);
    Pump();
    ASSERT_EQ(1u, g_input.size());
    EXPECT_EQ(UINT(WM_MOUSEMOVE), g_input[0].first);
    EXPECT_EQ(MAKELPARAM(10, 20), g_inputL[0]);
    SetCapture(a);
    g_input.clear();
    g_inputL.clear();
    qvlt::headless::MouseMoveTo(b, 5, 5); // over b, but a holds the capture
    Pump();
    ASSERT_EQ(1u, g_input.size());
    // `a` starts at the origin of `top` and `b` 150 px to its right, so 5, 5 in `b` is 155, 5 for
    // `a`, which lies outside it.
    EXPECT_EQ(MAKELPARAM(155, 5), g_inputL[0]);
    EXPECT_TRUE(ReleaseCapture());
    EXPECT_EQ(nullptr, GetCapture());
    // There is no Pump after ReleaseCapture, so the message must have been sent directly and not
    // queued.
    EXPECT_EQ(UINT(WM_CAPTURECHANGED), g_input.back().first);
}

TEST_F(Input, ButtonStateIsVisibleThroughGetAsyncKeyState) {
    qvlt::headless::MouseMoveTo(a, 1, 1);
    qvlt::headless::MouseButton(VK_LBUTTON, true);
    // 0x8000 is the bit for a key that is down now. It is read before Pump, so the state must
    // follow the injected event and not its dispatch.
    EXPECT_NE(0, GetAsyncKeyState(VK_LBUTTON) & 0x8000);
    qvlt::headless::MouseButton(VK_LBUTTON, false);
    EXPECT_EQ(0, GetAsyncKeyState(VK_LBUTTON) & 0x8000);
    Pump();
    // The move, the press and the release, in that order.
    ASSERT_EQ(3u, g_input.size());
    EXPECT_EQ(UINT(WM_LBUTTONDOWN), g_input[1].first);
    EXPECT_EQ(WPARAM(MK_LBUTTON), g_input[1].second);
    EXPECT_EQ(UINT(WM_LBUTTONUP), g_input[2].first);
}

TEST_F(Input, WheelGoesToTheFocusWindowWithScreenCoordinates) {
    SetFocus(b);
    // Screen 130, 140 lies over `a`, while the focus is on `b`. The wheel must therefore follow
    // the focus, and lParam must keep the screen point, not the 30, 40 it would be in `a`.
    qvlt::headless::MouseMove(130, 140);
    Pump();
    g_input.clear();
    g_inputL.clear();
    qvlt::headless::Wheel(-120);
    Pump();
    // b first; DefWindowProc then hands the unhandled wheel to the parent.
    ASSERT_EQ(2u, g_input.size());
    EXPECT_EQ(UINT(WM_MOUSEWHEEL), g_input[1].first);
    EXPECT_EQ(UINT(WM_MOUSEWHEEL), g_input[0].first);
    EXPECT_EQ(-120, GET_WHEEL_DELTA_WPARAM(g_input[0].second));
    EXPECT_EQ(MAKELPARAM(130, 140), g_inputL[0]);
}

TEST_F(Input, KeyDownIsTranslatedToCharacters) {
    SetFocus(a);
    g_input.clear();
    qvlt::headless::PressKey('Q');
    qvlt::headless::Key(VK_SHIFT, true);
    qvlt::headless::PressKey('Q');
    qvlt::headless::Key(VK_SHIFT, false);
    Pump();
    std::vector<WPARAM> chars;
    // The key messages were logged as well, so the characters are picked out; pressing shift adds
    // none.
    for (auto& e : g_input)
        if (e.first == WM_CHAR) chars.push_back(e.second);
    EXPECT_EQ((std::vector<WPARAM>{'q', 'Q'}), chars);
}

TEST_F(Input, TextTypedWithAKeyComesOnceWhenTranslatedAndNotAtAllWhenTheKeyIsConsumed) {
    SetFocus(a);
    g_input.clear();
    // The three texts cover three ways: `accented` must be lost with its consumed key, `plain`
    // must come out once, and the empty one must add nothing to the separate 'c'.
    const std::u16string accented = u"\u00E1", plain = u"b", none;
    qvlt::user::InputKey('A', true, &accented); // consumed: never translated
    qvlt::user::InputKey('A', false);
    qvlt::user::InputKey('B', true, &plain);
    qvlt::user::InputKey('B', false);
    qvlt::user::InputKey('C', true, &none); // its text comes on its own later
    qvlt::user::InputChar(u'c');
    MSG m;
    std::vector<WPARAM> chars;
    // The test runs its own loop instead of Pump so that it can leave out TranslateMessage for
    // 'A'. Characters are read straight from the queue, and nothing is dispatched.
    while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) {
        if (m.message == WM_CHAR) chars.push_back(m.wParam);
        if (m.message == WM_KEYDOWN && m.wParam == 'A') continue; // what PreTranslateMessage eats
        // For 'B' this queues a WM_CHAR, which a later turn of the loop retrieves.
        TranslateMessage(&m);
    }
    EXPECT_EQ((std::vector<WPARAM>{'b', 'c'}), chars);
}

TEST_F(Input, TimersFireUntilKilled) {
    EXPECT_EQ(7u, SetTimer(a, 7, 10, nullptr));
    MSG m;
    int fired = 0;
    while (fired < 2 && GetMessageW(&m, nullptr, 0, 0)) {
        // Other messages are dispatched but not counted, and GetMessageW blocks between two ticks.
        if (m.message == WM_TIMER && m.hwnd == a && m.wParam == 7) ++fired;
        DispatchMessageW(&m);
    }
    EXPECT_EQ(2, fired);
    EXPECT_TRUE(KillTimer(a, 7));
    EXPECT_FALSE(KillTimer(a, 7));
    // 30 ms span three periods of the 10 ms timer, so one that had survived would have fired by
    // now.
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    EXPECT_FALSE(PeekMessageW(&m, a, WM_TIMER, WM_TIMER, PM_REMOVE));
}

// WM_QUIT makes GetMessageW return FALSE, which is what ends a message loop, and carries the exit
// code in wParam. The posted message comes first although both were waiting.
TEST_F(Input, QuitComesAfterPostedMessages) {
    PostMessageW(a, WM_USER, 1, 0);
    PostQuitMessage(3);
    MSG m;
    EXPECT_TRUE(GetMessageW(&m, nullptr, 0, 0));
    EXPECT_EQ(UINT(WM_USER), m.message);
    EXPECT_FALSE(GetMessageW(&m, nullptr, 0, 0));
    EXPECT_EQ(UINT(WM_QUIT), m.message);
    EXPECT_EQ(3u, m.wParam);
}

// ------------------------------------------------------------ scroll bars

class ScrollBars : public Input {
protected:
    void SetUp() override {
        Input::SetUp();
        bars = CreateWindowExW(0, u"In", u"", WS_CHILD | WS_VISIBLE | WS_HSCROLL | WS_VSCROLL, 0, 0,
                               217, 117, top, nullptr, Instance(), nullptr);
        // `bars` covers `a` and part of `b`, so it must be on top of them to receive the clicks.
        SetWindowPos(bars, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
        // Positions run from 0 to 999 with a page of 100, so the last reachable position is 999 -
        // 100 + 1 = 900.
        SCROLLINFO si{sizeof si, SIF_RANGE | SIF_PAGE | SIF_POS, 0, 999, 100, 0, 0};
        SetScrollInfo(bars, SB_HORZ, &si, TRUE);
        Pump();
        g_input.clear();
    }
    // Presses and releases the left button at a window-relative point.
    void ClickWindow(int x, int y) {
        RECT r;
        // The scroll bars lie outside the client area, so points are counted from the window
        // rectangle and turned into screen coordinates.
        GetWindowRect(bars, &r);
        qvlt::headless::MouseMove(r.left + x, r.top + y);
        qvlt::headless::MouseButton(VK_LBUTTON, true);
        qvlt::headless::MouseButton(VK_LBUTTON, false);
        Pump();
    }
    // The low word of wParam is the scroll code, the high word the position. Messages of the
    // vertical bar are left out.
    std::vector<std::pair<int, int>> Scrolls() {
        std::vector<std::pair<int, int>> v;
        for (auto& e : g_input)
            if (e.first == WM_HSCROLL) v.push_back({LOWORD(e.second), HIWORD(e.second)});
        return v;
    }
    HWND bars;
};

TEST_F(ScrollBars, ClientAreaLeavesRoomForBothBars) {
    RECT r;
    GetClientRect(bars, &r);
    // Each bar takes 17 px: 217 - 17 = 200 across and 117 - 17 = 100 down.
    EXPECT_EQ(200, r.right);
    EXPECT_EQ(100, r.bottom);
}

TEST_F(ScrollBars, ArrowsAndTroughSendLineAndPageCodesThenEndScroll) {
    struct Case {
        int x;
        std::vector<std::pair<int, int>> expected;
    };
    const Case cases[] = {
        {5, {{SB_LINELEFT, 0}, {SB_ENDSCROLL, 0}}},
        {195, {{SB_LINERIGHT, 0}, {SB_ENDSCROLL, 0}}},
        {150, {{SB_PAGERIGHT, 0}, {SB_ENDSCROLL, 0}}},
    };
    for (const Case& c : cases) {
        g_input.clear();
        // y 108 is inside the horizontal bar, which spans 100 to 117. x 5 and 195 hit the 17 px
        // arrows at its ends, and 150 the trough right of the thumb, which ends at 33. InputProc
        // does not move the thumb, so each case starts from position 0.
        ClickWindow(c.x, 108);
        EXPECT_EQ(c.expected, Scrolls()) << "at x " << c.x;
    }
}

TEST_F(ScrollBars, DraggingTheThumbTracksWithThePositionInTheHighWord) {
    RECT r;
    GetWindowRect(bars, &r);
    // Track 200 - 2 * 17 = 166 px, thumb 166 * 100 / 1000 = 16 px at pos 0.
    qvlt::headless::MouseMove(r.left + 17 + 8, r.top + 108);
    qvlt::headless::MouseButton(VK_LBUTTON, true);
    Pump(); // tracking starts when the press is handled
    qvlt::headless::MouseMove(r.left + 17 + 8 + 75, r.top + 108);
    // The thumb can travel 166 - 16 = 150 px, so 500 px would mean position 3000; the result must
    // stay at 900.
    qvlt::headless::MouseMove(r.left + 17 + 8 + 500, r.top + 300); // far outside: clamps
    qvlt::headless::MouseButton(VK_LBUTTON, false);
    Pump();
    auto s = Scrolls();
    // Two moves while dragging, the final position at the release, and the end of scrolling.
    ASSERT_EQ(4u, s.size());
    EXPECT_EQ(SB_THUMBTRACK, s[0].first);
    EXPECT_EQ(450, s[0].second); // 75 / 150 of the 900 positions
    EXPECT_EQ((std::pair<int, int>{SB_THUMBTRACK, 900}), s[1]);
    EXPECT_EQ((std::pair<int, int>{SB_THUMBPOSITION, 900}), s[2]);
    EXPECT_EQ(SB_ENDSCROLL, s[3].first);
}

TEST_F(ScrollBars, AnUnneededBarHidesUnlessDisableNoScrollKeepsIt) {
    // A page of 200 over the 100 positions 0 to 99 leaves nothing to scroll. With
    // SIF_DISABLENOSCROLL the bar is greyed but keeps its 17 px, so the client height stays 100.
    SCROLLINFO si{sizeof si, SIF_RANGE | SIF_PAGE | SIF_DISABLENOSCROLL, 0, 99, 200, 0, 0};
    SetScrollInfo(bars, SB_HORZ, &si, TRUE);
    RECT r;
    GetClientRect(bars, &r);
    EXPECT_EQ(100, r.bottom);
    g_input.clear();
    ClickWindow(195, 108);
    EXPECT_TRUE(Scrolls().empty()); // disabled bar ignores the mouse
    // The same range without the flag: the bar goes, the client area regains its 17 px and the
    // style loses WS_HSCROLL.
    si.fMask = SIF_RANGE | SIF_PAGE;
    SetScrollInfo(bars, SB_HORZ, &si, TRUE);
    GetClientRect(bars, &r);
    EXPECT_EQ(117, r.bottom);
    EXPECT_EQ(0, GetWindowLongPtrW(bars, GWL_STYLE) & WS_HSCROLL);
    si = {sizeof si, SIF_ALL, 0, 0, 0, 0, 0};
    // The values must outlive the hidden bar.
    GetScrollInfo(bars, SB_HORZ, &si);
    EXPECT_EQ(99, si.nMax);
    EXPECT_EQ(100u, si.nPage); // clamped to the range
}

TEST_F(ScrollBars, PositionIsClampedToTheLastPage) {
    SCROLLINFO si{sizeof si, SIF_POS, 0, 0, 0, 5000, 0};
    // The return value is the position after clamping, so 5000 gives 900 and -3 gives 0.
    EXPECT_EQ(900, SetScrollInfo(bars, SB_HORZ, &si, FALSE));
    si.nPos = -3;
    EXPECT_EQ(0, SetScrollInfo(bars, SB_HORZ, &si, FALSE));
}

} // namespace

namespace {

// ------------------------------------------------------------ mouse leave

std::vector<std::pair<HWND, UINT>> g_hover;

// The handle is stored with the message because these tests check the order across several
// windows, not just within one.
LRESULT HoverProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    if (msg == WM_MOUSEMOVE || msg == WM_MOUSELEAVE) g_hover.push_back({hwnd, msg});
    return DefWindowProcW(hwnd, msg, wp, lp);
}

class MouseLeave : public ::testing::Test {
protected:
    void SetUp() override {
        RegisterSpy(u"Hover", HoverProc);
        top = CreateWindowExW(0, u"Hover", u"", WS_POPUP | WS_VISIBLE, 100, 100, 300, 200, nullptr,
                              nullptr, Instance(), nullptr);
        a = CreateWindowExW(0, u"Hover", u"", WS_CHILD | WS_VISIBLE, 0, 0, 100, 100, top, nullptr,
                            Instance(), nullptr);
        b = CreateWindowExW(0, u"Hover", u"", WS_CHILD | WS_VISIBLE, 150, 0, 100, 100, top, nullptr,
                            Instance(), nullptr);
        Pump();
        g_hover.clear();
    }
    void TearDown() override {
        DestroyWindow(top);
        Pump();
        UnregisterClassW(u"Hover", Instance());
    }
    // A request is good for one leave: after WM_MOUSELEAVE a window must ask again to get another.
    static BOOL Track(HWND hwnd, DWORD flags = TME_LEAVE) {
        TRACKMOUSEEVENT t{sizeof t, flags, hwnd, HOVER_DEFAULT};
        return TrackMouseEvent(&t);
    }
    HWND top, a, b;
};

TEST_F(MouseLeave, LeavingTheTrackedWindowPostsOneLeaveBeforeTheNextWindowsMove) {
    qvlt::headless::MouseMoveTo(a, 10, 10);
    ASSERT_TRUE(Track(a));
    qvlt::headless::MouseMoveTo(a, 20, 20); // still inside: nothing
    qvlt::headless::MouseMoveTo(b, 10, 10);
    // 120, 150 lies right of `a` and below both children, so it hits `top` itself.
    qvlt::headless::MouseMoveTo(top, 120, 150);
    Pump();
    using P = std::pair<HWND, UINT>;
    // All moves were injected before the single Pump, so both moves over `a` must survive in the
    // queue, with the leave placed between the windows.
    EXPECT_EQ((std::vector<P>{{a, WM_MOUSEMOVE},
                              {a, WM_MOUSEMOVE},
                              {a, WM_MOUSELEAVE},
                              {b, WM_MOUSEMOVE},
                              {top, WM_MOUSEMOVE}}),
              g_hover);
    // TME_QUERY fills the structure with the current request; a null hwndTrack means that there is
    // none.
    TRACKMOUSEEVENT q{sizeof q, TME_QUERY, nullptr, 0};
    ASSERT_TRUE(TrackMouseEvent(&q));
    EXPECT_EQ(nullptr, q.hwndTrack); // ended with its leave
}

TEST_F(MouseLeave, TrackingAWindowTheCursorIsNotOverLeavesAtOnceAndCancelEndsIt) {
    qvlt::headless::MouseMoveTo(b, 10, 10);
    Pump();
    g_hover.clear();
    // The cursor is over `b`, so the leave is due at once, without another move.
    ASSERT_TRUE(Track(a));
    Pump();
    using P = std::pair<HWND, UINT>;
    EXPECT_EQ((std::vector<P>{{a, WM_MOUSELEAVE}}), g_hover);
    g_hover.clear();
    ASSERT_TRUE(Track(b));
    // The request is cancelled while the cursor is still inside `b`, so the following move to `a`
    // must bring no leave.
    ASSERT_TRUE(Track(b, TME_LEAVE | TME_CANCEL));
    qvlt::headless::MouseMoveTo(a, 10, 10);
    Pump();
    EXPECT_EQ((std::vector<P>{{a, WM_MOUSEMOVE}}), g_hover);
    // A structure with a size of 0 must be refused, and so must the hover request below it,
    // although its size is right.
    TRACKMOUSEEVENT bad{0, TME_LEAVE, a, 0};
    EXPECT_FALSE(TrackMouseEvent(&bad));
    EXPECT_FALSE(Track(a, TME_HOVER));
}

TEST_F(MouseLeave, SystemCursorsLoadByNumberThroughBothEntryPoints) {
    // 32514 is the number behind IDC_WAIT, so both calls must return the same handle.
    EXPECT_EQ(LoadCursorW(nullptr, IDC_WAIT), LoadCursorA(nullptr, MAKEINTRESOURCEA(32514)));
    EXPECT_NE(nullptr, LoadCursorA(nullptr, IDC_ARROW));
    EXPECT_NE(LoadCursorA(nullptr, IDC_ARROW), LoadCursorA(nullptr, IDC_WAIT));
    // A text name with a null instance stands for no system cursor, so the lookup must fail
    // instead of falling back to a default.
    EXPECT_EQ(nullptr, LoadCursorA(nullptr, "NAMED_CURSOR"));
}

} // namespace
