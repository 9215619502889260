/*
 * Checks threads, events and critical sections through the Win32 calls. Most thread tests hand a
 * Shared block to a thread function, which reports back through atomics and may wait for the
 * block's event. The block lives on the test's stack, so the thread must be let go or terminated,
 * and then waited for, before the test returns. The bare numbers compared with wait results are
 * Win32 values: 0 is the first object signalled and 258 a timeout.
 */
#include <process.h>
#include <windows.h>

#include <gtest/gtest.h>

#include <atomic>

namespace {

struct Shared {
    // Manual reset and not signalled at first. Once set it stays set, so it does not matter
    // whether the thread is already waiting at that moment.
    HANDLE go = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    std::atomic<DWORD> idInside{0};
    std::atomic<bool> ran{false};
    std::atomic<bool> unwound{false};
    ~Shared() { CloseHandle(go); }
};

unsigned __stdcall WaitForGo(void* p) {
    auto* s = static_cast<Shared*>(p);
    s->idInside = GetCurrentThreadId();
    // Set before the wait, so a test that sees ran knows the body has started even though it
    // cannot finish yet.
    s->ran = true;
    WaitForSingleObject(s->go, INFINITE);
    return 42;
}

// Its destructor runs only if the thread's stack is unwound, which tells an orderly stop from a
// thread that simply vanishes.
struct SetOnUnwind {
    std::atomic<bool>* flag;
    ~SetOnUnwind() { *flag = true; }
};

unsigned __stdcall SleepForever(void* p) {
    auto* s = static_cast<Shared*>(p);
    // Must exist before ran is set: the test terminates the thread as soon as it sees ran, and
    // then expects the guard to have been destroyed.
    SetOnUnwind guard{&s->unwound};
    s->ran = true;
    for (;;)
        Sleep(5);
}

HANDLE Start(unsigned(__stdcall* f)(void*), Shared& s, unsigned flags = 0, unsigned* id = nullptr) {
    // _beginthreadex returns an integer, 0 on failure, which the cast turns into the null handle
    // the tests check for.
    return reinterpret_cast<HANDLE>(_beginthreadex(nullptr, 0, f, &s, flags, id));
}

} // namespace

TEST(Threads, beginthreadexGivesAWaitableHandleWithTheExitCode) {
    Shared s;
    unsigned id = 0;
    HANDLE t = Start(WaitForGo, s, 0, &id);
    ASSERT_NE(nullptr, t);
    EXPECT_EQ(258u, WaitForSingleObject(t, 20)); // WAIT_TIMEOUT while it waits for go
    DWORD code = 0;
    ASSERT_TRUE(GetExitCodeThread(t, &code));
    EXPECT_EQ(259u, code); // STILL_ACTIVE
    SetEvent(s.go);
    EXPECT_EQ(0u, WaitForSingleObject(t, INFINITE));
    ASSERT_TRUE(GetExitCodeThread(t, &code));
    EXPECT_EQ(42u, code);
    // The id given to the creator must be the one the thread sees for itself.
    EXPECT_EQ(id, s.idInside.load());
    EXPECT_NE(GetCurrentThreadId(), s.idInside.load());
    EXPECT_TRUE(CloseHandle(t));
    SetLastError(0);
    // The closed handle must be refused with 6, ERROR_INVALID_HANDLE.
    EXPECT_EQ(WAIT_FAILED, WaitForSingleObject(t, 0));
    EXPECT_EQ(6u, GetLastError());
}

TEST(Threads, suspendedThreadRunsOnlyAfterResume) {
    Shared s;
    // Signalled beforehand, so that only the suspension can hold the thread back.
    SetEvent(s.go);
    HANDLE t = Start(WaitForGo, s, CREATE_SUSPENDED);
    ASSERT_NE(nullptr, t);
    EXPECT_EQ(258u, WaitForSingleObject(t, 20));
    EXPECT_FALSE(s.ran.load());
    // ResumeThread returns the suspend count from before the call; 1 means that this call let the
    // thread run.
    EXPECT_EQ(1u, ResumeThread(t));
    EXPECT_EQ(0u, WaitForSingleObject(t, INFINITE));
    EXPECT_TRUE(s.ran.load());
    CloseHandle(t);
}

TEST(Threads, terminateStopsASleepingThreadUnwindingItWithTheGivenCode) {
#if defined(__SANITIZE_ADDRESS__)
    // AddressSanitizer's runtime fails a check of its own while a cancelled
    // thread unwinds (its no-return hook meets the cancellation signal frame).
    GTEST_SKIP() << "thread cancellation unwinding is not supported under AddressSanitizer";
#endif
    Shared s;
    HANDLE t = Start(SleepForever, s);
    ASSERT_NE(nullptr, t);
    while (!s.ran)
        Sleep(1);
    EXPECT_TRUE(TerminateThread(t, 7));
    EXPECT_EQ(0u, WaitForSingleObject(t, INFINITE));
    DWORD code = 0;
    ASSERT_TRUE(GetExitCodeThread(t, &code));
    EXPECT_EQ(7u, code);
    EXPECT_TRUE(s.unwound.load());
    // Terminating a finished thread changes nothing.
    EXPECT_TRUE(TerminateThread(t, 9));
    ASSERT_TRUE(GetExitCodeThread(t, &code));
    EXPECT_EQ(7u, code);
    CloseHandle(t);
}

TEST(Threads, priorityIsKeptAndCheckedForRange) {
    Shared s;
    HANDLE t = Start(WaitForGo, s);
    EXPECT_EQ(0, GetThreadPriority(t));
    EXPECT_TRUE(SetThreadPriority(t, THREAD_PRIORITY_BELOW_NORMAL));
    EXPECT_EQ(-1, GetThreadPriority(t));
    // 5 lies outside the accepted priorities, so it is refused with 87, ERROR_INVALID_PARAMETER.
    EXPECT_FALSE(SetThreadPriority(t, 5));
    EXPECT_EQ(87u, GetLastError());
    EXPECT_TRUE(SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_HIGHEST));
    EXPECT_EQ(2, GetThreadPriority(GetCurrentThread()));
    // This thread goes on to run later tests, so its priority is put back.
    SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_NORMAL);
    SetEvent(s.go);
    WaitForSingleObject(t, INFINITE);
    CloseHandle(t);
}

TEST(Events, autoResetReleasesOneWaitAndManualResetStaysSignalled) {
    // The third argument makes this event start signalled. The first wait succeeds and resets it,
    // so the second times out.
    HANDLE autoEvent = CreateEventA(nullptr, FALSE, TRUE, nullptr);
    HANDLE manual = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    EXPECT_EQ(0u, WaitForSingleObject(autoEvent, 0));
    EXPECT_EQ(258u, WaitForSingleObject(autoEvent, 0));
    EXPECT_EQ(258u, WaitForSingleObject(manual, 10));
    SetEvent(manual);
    EXPECT_EQ(0u, WaitForSingleObject(manual, 0));
    EXPECT_EQ(0u, WaitForSingleObject(manual, 0));
    ResetEvent(manual);
    EXPECT_EQ(258u, WaitForSingleObject(manual, 0));
    const HANDLE both[] = {autoEvent, manual};
    SetEvent(manual);
    // The automatic event was used up by the first wait, so only manual is signalled, and the
    // result is its index, 1.
    EXPECT_EQ(1u, WaitForMultipleObjects(2, both, FALSE, 0));
    EXPECT_EQ(258u, WaitForMultipleObjects(2, both, TRUE, 0));
    SetEvent(autoEvent);
    // Waiting for both succeeds only now that both are set, and it resets the automatic event, as
    // the timeout below shows.
    EXPECT_EQ(0u, WaitForMultipleObjects(2, both, TRUE, 0));
    EXPECT_EQ(258u, WaitForSingleObject(autoEvent, 0));
    CloseHandle(autoEvent);
    CloseHandle(manual);
}

TEST(Events, aWaitIsReleasedBySetEventFromAnotherThread) {
    Shared s;
    HANDLE t = Start(WaitForGo, s);
    while (!s.ran)
        Sleep(1);
    SetEvent(s.go);
    EXPECT_EQ(0u, WaitForSingleObject(t, INFINITE));
    CloseHandle(t);
}

TEST(CriticalSection, isRecursiveForItsOwner) {
    CRITICAL_SECTION cs;
    InitializeCriticalSection(&cs);
    EnterCriticalSection(&cs);
    EXPECT_TRUE(TryEnterCriticalSection(&cs));
    // One Enter and one TryEnter by the same thread count as two, and need the two Leave calls at
    // the end.
    EXPECT_EQ(2, cs.RecursionCount);
    struct Probe {
        CRITICAL_SECTION* cs;
        // Starts as TRUE, so the FALSE expected below must come from the other thread's failed
        // attempt.
        std::atomic<BOOL> entered{TRUE};
    } probe{&cs};
    HANDLE t = CreateThread(
        nullptr, 0,
        [](LPVOID p) -> DWORD {
            auto* probe = static_cast<Probe*>(p);
            probe->entered = TryEnterCriticalSection(probe->cs);
            return 0;
        },
        &probe, 0, nullptr);
    WaitForSingleObject(t, INFINITE);
    CloseHandle(t);
    EXPECT_FALSE(probe.entered.load());
    LeaveCriticalSection(&cs);
    LeaveCriticalSection(&cs);
    DeleteCriticalSection(&cs);
}
