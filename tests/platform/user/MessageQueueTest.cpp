// The queue's filters and addressing: which window and range a retrieval
// takes, thread and broadcast posts, the 8-bit text messages, the position
// and time of the last message, accelerators with their modifiers and the
// characters a key translates to.
#include <gtest/gtest.h>
#include <string>
#include <thread>
#include <vector>
#include <windows.h>

#include "backend/headless.h"

namespace {

// Exercises the message queue of the thread that runs the tests, with a second thread only where a
// cross-thread send is needed. The fixture gives each test two hidden top-level windows and a
// child, all served by one window procedure that notes command ids and the receivers of one
// private message in globals. Tests post, send or fake input, then retrieve messages themselves
// and compare them with those globals or with the message structure. Leftover messages would
// disturb the next check, so the queue is drained after set-up, after simulated input and at the
// end.
HINSTANCE Self() {
    return reinterpret_cast<HINSTANCE>(0x7712);
}

std::vector<UINT> g_commands;
std::vector<HWND> g_receivers;
bool g_sentFromElsewhere = false;

LRESULT CALLBACK Recorder(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg == WM_COMMAND) g_commands.push_back(LOWORD(wParam));
    // WM_USER + 7 is the probe message. The reply 42 differs from DefWindowProcW's 0, so a sender
    // can tell that this procedure answered.
    if (msg == WM_USER + 7) {
        g_receivers.push_back(hwnd);
        // True only while handling a message sent by another thread. It is overwritten by each
        // probe, so it describes the last one received.
        g_sentFromElsewhere = InSendMessage();
        return 42;
    }
    return DefWindowProcW(hwnd, msg, wParam, lParam);
}

// Takes every message waiting for this thread.
void Drain() {
    MSG m;
    // Messages are dropped, not dispatched, so Recorder never sees them. PM_REMOVE does not take
    // away a WM_PAINT for a window that still needs painting, which would keep this loop running;
    // the fixture's windows are hidden and get none.
    while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) {
    }
}

class Queue : public testing::Test {
protected:
    void SetUp() override {
        // A static local runs the registration once per process; later tests reuse the stored
        // result, as registering the same class again would fail.
        static const bool registered = [] {
            WNDCLASSEXW wc{};
            wc.cbSize = sizeof wc;
            wc.lpfnWndProc = Recorder;
            wc.hInstance = Self();
            wc.lpszClassName = u"QueueRecorder";
            return RegisterClassExW(&wc) != 0;
        }();
        ASSERT_TRUE(registered);
        g_commands.clear();
        g_receivers.clear();
        top = Make(WS_POPUP, nullptr);
        child = Make(WS_CHILD, top);
        other = Make(WS_POPUP, nullptr);
        Drain();
    }
    void TearDown() override {
        // A test may end with a modifier held down, and that state would leak into the next test's
        // key handling. The Drain below drops what these calls queue.
        for (UINT vk : {VK_SHIFT, VK_CONTROL, VK_MENU})
            qvlt::headless::Key(vk, false);
        // Takes `child` down with it, so the child needs no call of its own.
        DestroyWindow(top);
        DestroyWindow(other);
        Drain();
    }
    static HWND Make(DWORD style, HWND parent) {
        return CreateWindowExW(0, u"QueueRecorder", u"", style, 0, 0, 40, 30, parent, nullptr,
                               Self(), nullptr);
    }
    HWND top = nullptr, child = nullptr, other = nullptr;
};

TEST_F(Queue, AWindowFilterTakesTheWindowAndItsChildrenAndMinusOneOnlyThreadMessages) {
    ASSERT_TRUE(PostMessageW(child, WM_USER + 1, 1, 0));
    ASSERT_TRUE(PostMessageW(other, WM_USER + 1, 2, 0));
    ASSERT_TRUE(PostMessageW(nullptr, WM_USER + 1, 3, 0));
    ASSERT_TRUE(PostThreadMessageW(GetCurrentThreadId(), WM_USER + 2, 4, 0));
    MSG m;
    // The rows run in order and each hit removes its message, so later rows depend on earlier
    // ones. The range 0, 0 means no range filter.
    struct Take {
        HWND filter;
        UINT first, last;
        WPARAM expected; // 0: nothing matches
    } const takes[] = {
        {top, 0, 0, 1},                        // the child's, through its parent
        {top, 0, 0, 0},                        // nothing else of that family
        {reinterpret_cast<HWND>(-1), 0, 0, 3}, // a thread message, not the other window's
        {reinterpret_cast<HWND>(-1), WM_USER + 3, WM_USER + 9, 0},
        {reinterpret_cast<HWND>(-1), WM_USER + 2, WM_USER + 2, 4},
        {nullptr, WM_USER + 2, WM_USER + 9, 0},
        {nullptr, WM_USER + 1, WM_USER + 1, 2},
    };
    // Trace: row 1 takes 1, row 2 finds no more for top, row 3 takes 3 and skips 2, which belongs
    // to `other`. Row 4's range starts above the message of 4, row 5 takes it, row 6 finds it
    // gone, and row 7 takes 2.
    for (const Take& t : takes) {
        BOOL got = PeekMessageW(&m, t.filter, t.first, t.last, PM_REMOVE);
        EXPECT_EQ(t.expected != 0, bool(got)) << "expected " << t.expected;
        // When nothing was retrieved, `m` holds nothing that belongs to this row.
        if (got && t.expected) {
            EXPECT_EQ(t.expected, m.wParam);
        }
    }
    EXPECT_FALSE(PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE));
}

TEST_F(Queue, PostsAndSendsReachOnlyTheirAddressees) {
    EXPECT_FALSE(PostThreadMessageW(0xFFFFFFF0u, WM_USER, 0, 0));
    EXPECT_EQ(DWORD(ERROR_INVALID_THREAD_ID), GetLastError());
    EXPECT_FALSE(PostMessageW(reinterpret_cast<HWND>(0x5555), WM_USER, 0, 0));
    EXPECT_TRUE(PostMessageA(top, WM_USER + 3, 9, 0));
    // A broadcast goes to the top-level windows, never to their children.
    ASSERT_TRUE(PostMessageW(HWND_BROADCAST, WM_USER + 7, 0, 0));
    MSG m;
    // Posted messages reach Recorder only through this dispatch, so g_receivers stays empty until
    // the loop runs.
    while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE))
        DispatchMessageA(&m);
    auto has = [](HWND h) {
        return std::find(g_receivers.begin(), g_receivers.end(), h) != g_receivers.end();
    };
    EXPECT_TRUE(has(top));
    EXPECT_TRUE(has(other));
    EXPECT_FALSE(has(child));
    g_receivers.clear();
    // Sent, not posted: the windows are called before this returns, without a retrieval loop. The
    // result is 0 rather than Recorder's 42, so delivery has to be checked through g_receivers.
    EXPECT_EQ(0, SendMessageW(HWND_BROADCAST, WM_USER + 7, 0, 0));
    EXPECT_TRUE(has(top));
    EXPECT_TRUE(has(other));
    EXPECT_FALSE(has(child));
    // The sender was this same thread, which InSendMessage does not count.
    EXPECT_FALSE(g_sentFromElsewhere);
}

TEST_F(Queue, AMessageSentFromAnotherThreadKnowsItAndIsDeliveredOnRequest) {
    LRESULT result = 0;
    // The sender blocks inside SendMessageW until this thread handles the message, and writes
    // `result` only after that.
    std::thread sender([&] { result = SendMessageW(top, WM_USER + 7, 0, 0); });
    // Delivered here, while this thread waits for nothing else.
    while (!QvltDeliverSentMessages())
        std::this_thread::yield();
    // Must come after the delivery loop: joining first would leave both threads waiting for each
    // other. After the join, `result` can be read without a race.
    sender.join();
    EXPECT_EQ(42, result);
    EXPECT_TRUE(g_sentFromElsewhere);
    EXPECT_FALSE(InSendMessage());
    EXPECT_FALSE(QvltDeliverSentMessages());
}

TEST_F(Queue, RetrievalRecordsThePositionAndTimeOfTheMessage) {
    qvlt::headless::MouseMove(12, 34);
    Drain();
    ASSERT_TRUE(PostMessageW(top, WM_USER, 0, 0));
    // Moves the cursor after the post, so a position read at retrieval time would give 50, 60 and
    // fail the check below.
    qvlt::headless::MouseMove(50, 60);
    MSG m;
    // The window and range filter picks the posted message and leaves the mouse messages for the
    // final Drain.
    ASSERT_TRUE(PeekMessageA(&m, top, WM_USER, WM_USER, PM_REMOVE));
    // The cursor as it was when the message was posted.
    EXPECT_EQ(DWORD(MAKELONG(12, 34)), GetMessagePos());
    EXPECT_EQ(LONG(m.time), GetMessageTime());
    Drain();
}

TEST_F(Queue, WaitMessageReturnsForAWaitingMessageAndLeavesIt) {
    ASSERT_TRUE(PostMessageW(top, WM_USER + 5, 0, 0));
    // Would block on an empty queue, hence the post before it.
    EXPECT_TRUE(WaitMessage());
    MSG m;
    ASSERT_TRUE(GetMessageA(&m, top, 0, 0));
    EXPECT_EQ(UINT(WM_USER + 5), m.message);
    // GetMessage has three outcomes: -1 is an error, and 0 means WM_QUIT. A loop that only tests
    // for non-zero would run on after this failure.
    EXPECT_EQ(-1, GetMessageW(&m, reinterpret_cast<HWND>(0x5555), 0, 0));
    EXPECT_EQ(DWORD(ERROR_INVALID_WINDOW_HANDLE), GetLastError());
    EXPECT_EQ(-1, GetMessageW(nullptr, nullptr, 0, 0));
    EXPECT_FALSE(PeekMessageW(nullptr, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(0, DispatchMessageW(nullptr));
}

TEST_F(Queue, EightBitTextMessagesConvertBothWaysThroughTheProcessCodePage) {
    // "caf" and a letter outside ASCII, as this process's code page spells it.
    char ansi[16] = {};
    // With length -1 the terminating zero is converted and counted, so a one-byte code page gives
    // 5 for the four letters.
    const int n = WideCharToMultiByte(CP_ACP, 0, u"caf\u00e9", -1, ansi, 16, nullptr, nullptr);
    ASSERT_GT(n, 4);
    WCHAR expected[16] = {};
    // The expected text is converted back from the bytes instead of being written out, since the
    // code page may have no such letter and substitute another.
    MultiByteToWideChar(CP_ACP, 0, ansi, -1, expected, 16);
    EXPECT_TRUE(SendMessageA(top, WM_SETTEXT, 0, LPARAM(ansi)));
    WCHAR wide[16] = {};
    GetWindowTextW(top, wide, 16);
    EXPECT_EQ(std::u16string(expected), std::u16string(wide));
    char text[16] = {};
    // WM_GETTEXT counts bytes without the terminator, hence n - 1.
    EXPECT_EQ(n - 1, SendMessageA(top, WM_GETTEXT, 16, LPARAM(text)));
    EXPECT_STREQ(ansi, text);
    char shortText[4] = {};
    // Room for three characters and the terminator; the cut falls before the letter that may take
    // several bytes.
    EXPECT_EQ(3, SendMessageA(top, WM_GETTEXT, 4, LPARAM(shortText)));
    EXPECT_STREQ("caf", shortText);
}

TEST_F(Queue, AcceleratorsMatchTheKeyTheModifiersAndTheKindOfMessage) {
    // Each entry needs exactly its own modifiers: Ctrl+Shift+S matches neither 101 nor 102, and
    // Alt+S does not fall back to 103.
    ACCEL keys[] = {
        {FVIRTKEY | FCONTROL, 'S', 101},
        {FVIRTKEY | FSHIFT, 'S', 102},
        {FVIRTKEY, 'S', 103},
        {FVIRTKEY | FALT, VK_F10, 104},
        {0, 'q', 105}, // a character, not a key
    };
    HACCEL table = CreateAcceleratorTableW(keys, 5);
    ASSERT_NE(nullptr, table);
    struct Press {
        const char* name;
        bool shift, control, alt;
        UINT message;
        WPARAM key;
        int command; // 0: not translated
    } const presses[] = {
        {"S", false, false, false, WM_KEYDOWN, 'S', 103},
        {"Ctrl+S", false, true, false, WM_KEYDOWN, 'S', 101},
        {"Shift+S", true, false, false, WM_KEYDOWN, 'S', 102},
        {"Ctrl+Shift+S", true, true, false, WM_KEYDOWN, 'S', 0},
        {"Alt+S", false, false, true, WM_SYSKEYDOWN, 'S', 0},
        {"Alt+F10", false, false, true, WM_SYSKEYDOWN, VK_F10, 104},
        {"F10", false, false, false, WM_KEYDOWN, VK_F10, 0},
        {"character q", false, false, false, WM_CHAR, 'q', 105},
        {"key Q", false, false, false, WM_KEYDOWN, 'q', 0},
        {"character S", false, false, false, WM_CHAR, 'S', 0},
        {"key up", false, false, false, WM_KEYUP, 'S', 0},
    };
    for (const Press& p : presses) {
        // Modifiers are read from the key state, not from the MSG, so they are set for every row,
        // including releasing those of the row before.
        qvlt::headless::Key(VK_SHIFT, p.shift);
        qvlt::headless::Key(VK_CONTROL, p.control);
        qvlt::headless::Key(VK_MENU, p.alt);
        Drain();
        g_commands.clear();
        MSG m{top, p.message, p.key, 0, 0, {0, 0}};
        EXPECT_EQ(p.command != 0, TranslateAcceleratorW(top, table, &m) == 1) << p.name;
        // The command is checked straight after the call with no dispatch between, so it must have
        // been sent rather than posted.
        if (p.command) {
            EXPECT_EQ(std::vector<UINT>{UINT(p.command)}, g_commands) << p.name;
        }
    }
    // No modifier is down after the last row, so this key would match 103; only the null arguments
    // can make the calls fail.
    MSG m{top, WM_KEYDOWN, 'S', 0, 0, {0, 0}};
    EXPECT_EQ(0, TranslateAcceleratorW(nullptr, table, &m));
    EXPECT_EQ(0, TranslateAcceleratorW(top, table, nullptr));
    EXPECT_EQ(nullptr, CreateAcceleratorTableW(keys, 0));
    EXPECT_EQ(nullptr, CreateAcceleratorTableW(nullptr, 1));
    EXPECT_TRUE(DestroyAcceleratorTable(table));
}

TEST_F(Queue, KeysTranslateToTheirCharactersWithTheShiftState) {
    struct Case {
        UINT message, vk;
        bool shift;
        UINT charMessage;
        WPARAM ch; // 0: no character
    } const cases[] = {
        {WM_KEYDOWN, 'A', false, WM_CHAR, 'a'},
        {WM_KEYDOWN, 'Z', true, WM_CHAR, 'Z'},
        {WM_KEYDOWN, '0', false, WM_CHAR, '0'},
        {WM_KEYDOWN, '9', false, WM_CHAR, '9'},
        {WM_KEYDOWN, '5', true, 0, 0},
        {WM_KEYDOWN, VK_SPACE, false, WM_CHAR, ' '},
        {WM_KEYDOWN, VK_RETURN, false, WM_CHAR, '\r'},
        {WM_KEYDOWN, VK_BACK, false, WM_CHAR, 8},
        {WM_KEYDOWN, VK_TAB, false, WM_CHAR, 9},
        {WM_KEYDOWN, VK_ESCAPE, false, WM_CHAR, 27},
        {WM_KEYDOWN, VK_F1, false, 0, 0},
        {WM_SYSKEYDOWN, 'X', false, WM_SYSCHAR, 'x'},
        {WM_KEYUP, 'A', false, 0, 0},
    };
    for (const Case& c : cases) {
        qvlt::headless::Key(VK_SHIFT, c.shift);
        // Drops the messages of the Shift key itself, so that whatever is found below was queued
        // by TranslateMessage.
        Drain();
        MSG key{top, c.message, c.vk, 0, 0, {0, 0}};
        // Here the result tells whether a character was produced: F1, Shift+5 and a key-up all
        // give false.
        EXPECT_EQ(c.ch != 0, bool(TranslateMessage(&key))) << "vk " << c.vk;
        MSG m;
        if (c.ch) {
            ASSERT_TRUE(PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) << "vk " << c.vk;
            EXPECT_EQ(c.charMessage, m.message) << "vk " << c.vk;
            EXPECT_EQ(c.ch, m.wParam) << "vk " << c.vk;
        }
        // After the character was taken, or when none was due, nothing else may be waiting.
        EXPECT_FALSE(PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) << "vk " << c.vk;
    }
    EXPECT_FALSE(TranslateMessage(nullptr));
}

} // namespace
