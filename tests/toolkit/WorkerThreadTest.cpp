/*
 * Takes CWorkerThread through launch, resume, pause, stop, kill and destruction. While resumed,
 * the worker's thread runs the callback over and over, so the tests share state with it through
 * atomics and compare call counts around a short sleep. Resume and Pause are handshakes: the first
 * returns after a callback has run, the second once none is running. Launch creates a thread
 * without a callback and Start creates one with it; a started thread stays paused until Resume.
 */
#include "module/toolkit/WorkerThread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>

namespace {

using namespace std::chrono_literals;

// What the callback sees; `blockOnCall` makes that call wait for `release`.
struct Probe {
    std::atomic<int> calls{0};
    std::atomic<int> inside{0};
    std::atomic<bool> overlap{false};
    // Counted from 1, so the default 0 matches no call and nothing blocks.
    int blockOnCall = 0;
    std::promise<void> entered;
    std::shared_future<void> release;
};

void Count(void* data) {
    auto* probe = static_cast<Probe*>(data);
    // fetch_add returns the count before this call, so anything but 0 means another callback has
    // not left yet.
    if (probe->inside.fetch_add(1) != 0) probe->overlap = true;
    const int call = probe->calls.fetch_add(1) + 1;
    if (call == probe->blockOnCall) {
        // A promise can be set only once; that holds because the call number passes blockOnCall a
        // single time.
        probe->entered.set_value();
        probe->release.wait();
    }
    // Comes last, so that inside reads 0 only when the callback's work is over.
    probe->inside.fetch_sub(1);
}

// Gives the loop time for a good number of turns.
void LetTheLoopTurn() {
    std::this_thread::sleep_for(20ms);
}

TEST(AWorkerThread, returnsAtOnceFromPauseAndStopWithoutAThread) {
    CWorkerThread worker;
    // With no thread there is nothing to wait for, so Pause succeeds, while Kill reports 0. The
    // missing thread shows as INVALID_HANDLE_VALUE, not as null.
    EXPECT_EQ(1, worker.Pause());
    worker.Stop();
    EXPECT_EQ(INVALID_HANDLE_VALUE, worker.GetThread());
    EXPECT_EQ(0, worker.Kill());
}

TEST(AWorkerThread, refusesToResumeWithoutACallback) {
    CWorkerThread worker;
    EXPECT_EQ(0, worker.Resume());
    ASSERT_EQ(1, worker.Launch());
    // A thread now exists but Launch gave it no callback, so Resume still has to refuse; its
    // handshake could never complete.
    EXPECT_EQ(0, worker.Resume());
}

TEST(AWorkerThread, staysPausedAfterStartUntilResumed) {
    Probe probe;
    CWorkerThread worker;
    worker.SetUserData(&probe);
    ASSERT_EQ(1, worker.Start(&Count));
    EXPECT_NE(INVALID_HANDLE_VALUE, worker.GetThread());
    // Without this wait a count of 0 could merely mean that the new thread had not run yet.
    LetTheLoopTurn();
    EXPECT_EQ(0, probe.calls);

    ASSERT_EQ(1, worker.Resume());
    // The handshake: the callback has run at least once when Resume returns.
    EXPECT_GE(probe.calls, 1);
}

TEST(AWorkerThread, runsNoCallbackOnceAPauseHasReturned) {
    Probe probe;
    CWorkerThread worker;
    worker.SetUserData(&probe);
    ASSERT_EQ(1, worker.Start(&Count));
    // Repeated because a late callback would depend on timing and might slip through a single
    // round.
    for (int round = 0; round < 20; ++round) {
        ASSERT_EQ(1, worker.Resume());
        ASSERT_EQ(1, worker.Pause());
        EXPECT_EQ(0, probe.inside) << "round " << round;
        // Taken after Pause has returned; a callback that starts during the sleep would raise the
        // count above it.
        const int calls = probe.calls;
        std::this_thread::sleep_for(3ms);
        ASSERT_EQ(calls, probe.calls) << "round " << round;
    }
    EXPECT_FALSE(probe.overlap);
}

TEST(AWorkerThread, refusesASecondThreadAndKeepsItsCallback) {
    Probe probe;
    CWorkerThread worker;
    worker.SetUserData(&probe);
    ASSERT_EQ(1, worker.Launch());
    HANDLE thread = worker.GetThread();
    EXPECT_EQ(0, worker.Launch());
    EXPECT_EQ(0, worker.Start(&Count));
    EXPECT_EQ(thread, worker.GetThread());
    // Start did not store the callback.
    EXPECT_EQ(0, worker.Resume());
}

TEST(AWorkerThread, makesPauseWaitForABlockedCallback) {
    Probe probe;
    std::promise<void> release;
    probe.release = release.get_future().share();
    // Not the first call: Resume waits for a callback to complete, so blocking call 1 would hang
    // Resume before the test could release it.
    probe.blockOnCall = 2;
    CWorkerThread worker;
    worker.SetUserData(&probe);
    ASSERT_EQ(1, worker.Start(&Count));
    ASSERT_EQ(1, worker.Resume());
    probe.entered.get_future().wait();

    // Pause runs on another thread so that this one can watch it wait and then release the
    // callback.
    auto paused = std::async(std::launch::async, [&worker] { return worker.Pause(); });
    EXPECT_EQ(std::future_status::timeout, paused.wait_for(30ms));
    release.set_value();
    EXPECT_EQ(1, paused.get());
    EXPECT_EQ(0, probe.inside);
    // Exactly 2, because the pending pause kept a third call from starting after the release.
    EXPECT_EQ(2, probe.calls);
}

TEST(AWorkerThread, endsTheThreadOnStopAndCanStartAgain) {
    Probe probe;
    CWorkerThread worker;
    worker.SetUserData(&probe);
    ASSERT_EQ(1, worker.Start(&Count));
    ASSERT_EQ(1, worker.Resume());
    worker.Stop();
    EXPECT_EQ(INVALID_HANDLE_VALUE, worker.GetThread());
    const int calls = probe.calls;
    LetTheLoopTurn();
    EXPECT_EQ(calls, probe.calls);

    // Stop reset the user data with everything else.
    worker.SetUserData(&probe);
    ASSERT_EQ(1, worker.Start(&Count));
    ASSERT_EQ(1, worker.Resume());
    // The probe was not reset, so the new thread's calls add to the old count.
    EXPECT_GT(probe.calls, calls);
}

TEST(AWorkerThread, forgetsAKilledThreadWhichNeverCallsBackAgain) {
    Probe probe;
    CWorkerThread worker;
    worker.SetUserData(&probe);
    ASSERT_EQ(1, worker.Start(&Count));
    ASSERT_EQ(1, worker.Resume());
    EXPECT_EQ(1, worker.Kill());
    EXPECT_EQ(INVALID_HANDLE_VALUE, worker.GetThread());
    // A callback already under way may finish; no other starts afterwards.
    const int calls = probe.calls;
    LetTheLoopTurn();
    // The one extra call allowed is a callback that had begun before the count was read.
    EXPECT_LE(probe.calls, calls + 1);

    // The object is fresh again: no callback, and a new thread can start.
    EXPECT_EQ(0, worker.Resume());
    worker.SetUserData(&probe);
    ASSERT_EQ(1, worker.Start(&Count));
    ASSERT_EQ(1, worker.Resume());
    EXPECT_GT(probe.calls, calls);
}

TEST(AWorkerThread, stopsARunningThreadWhenDestroyed) {
    Probe probe;
    {
        // The probe lives outside this block, so it is still valid while the destructor ends the
        // thread and when the counts are read afterwards.
        CWorkerThread worker;
        worker.SetUserData(&probe);
        ASSERT_EQ(1, worker.Start(&Count));
        ASSERT_EQ(1, worker.Resume());
    }
    const int calls = probe.calls;
    LetTheLoopTurn();
    EXPECT_EQ(calls, probe.calls);
    EXPECT_EQ(0, probe.inside);
}

// A callback that sends each time to a window of the owner's thread, as the
// player's poll sends its bar the Stop command.
struct Sender {
    HWND target = nullptr;
    std::atomic<int> delivered{0};
};

// The Sender pointer is stored only after the window has been created, so it is read for WM_APP
// alone and not for the messages sent during creation.
LRESULT CALLBACK CountingProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    if (msg == WM_APP) {
        reinterpret_cast<Sender*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA))->delivered++;
        return 0;
    }
    return DefWindowProcW(hwnd, msg, wp, lp);
}

// SendMessageW to a window of another thread blocks the worker until that thread handles the
// message. An owner waiting in Pause must therefore keep delivering sent messages, or each would
// wait for the other.
void SendToOwner(void* data) {
    auto* sender = static_cast<Sender*>(data);
    SendMessageW(sender->target, WM_APP, 0, 0);
}

TEST(AWorkerThread, deliversWhatTheCallbackSendsWhileTheOwnerWaitsInAHandshake) {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = CountingProc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = u"WorkerSendTarget";
    RegisterClassExW(&wc);
    Sender sender;
    sender.target = CreateWindowExW(0, u"WorkerSendTarget", u"", WS_POPUP, 0, 0, 10, 10, nullptr,
                                    nullptr, GetModuleHandleW(nullptr), nullptr);
    ASSERT_NE(nullptr, sender.target);
    SetWindowLongPtrW(sender.target, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(&sender));
    {
        // The worker has to end before the window is destroyed, since its callback sends to that
        // window; the block ensures this.
        CWorkerThread worker;
        worker.SetUserData(&sender);
        ASSERT_EQ(1, worker.Start(&SendToOwner));
        // Without delivery in the waits, any of these blocks for good.
        for (int round = 0; round < 50; ++round) {
            ASSERT_EQ(1, worker.Resume());
            ASSERT_EQ(1, worker.Pause());
        }
        // Each Resume guarantees at least one completed callback, and so one delivery, which makes
        // 50 the minimum for 50 rounds.
        EXPECT_GE(sender.delivered, 50);
    }
    DestroyWindow(sender.target);
    UnregisterClassW(u"WorkerSendTarget", GetModuleHandleW(nullptr));
}

TEST(AWorkerThread, setsAndReportsThePriorityOfItsThread) {
    CWorkerThread worker;
    // Without a thread the query gives the Windows error value, which is not a real priority.
    EXPECT_EQ(THREAD_PRIORITY_ERROR_RETURN, worker.GetPriority());
    ASSERT_EQ(1, worker.Launch());
    EXPECT_NE(0, worker.SetPriority(THREAD_PRIORITY_BELOW_NORMAL));
    EXPECT_EQ(THREAD_PRIORITY_BELOW_NORMAL, worker.GetPriority());
}

} // namespace
