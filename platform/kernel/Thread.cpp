// Threads, events and waits over pthreads.
//
// Every waitable object is guarded by one process-wide lock and condition
// variable; a state change wakes all waiters, which re-test their objects.
// That keeps WaitForMultipleObjects simple and exact at the cost of spurious
// wake-ups, which are cheap at the few threads this platform runs.
//
// TerminateThread cancels the thread with pthread_cancel in deferred mode:
// the thread stops at its next cancellation point (Sleep, a wait, file I/O),
// unwinding its stack so that destructors run and locks held through RAII are
// released, where Windows would stop it at once and leak what it held. A
// thread that never reaches a cancellation point is not stopped.
#include "kernel/winbase.h"
#include "kernel/winerror.h"
#include "kernel/winnls.h"
#include <process.h>

#include "kernel/HandleTable.h"
#include "kernel/KernelInternal.h"

#include <cerrno>
#include <climits>
#include <ctime>
#include <memory>
#include <pthread.h>
#include <sched.h>
#include <sys/syscall.h>
#include <unistd.h>
#include <vector>

namespace qvlt {
namespace {

pthread_mutex_t g_waitLock = PTHREAD_MUTEX_INITIALIZER;
pthread_cond_t g_waitCond;
pthread_once_t g_waitOnce = PTHREAD_ONCE_INIT;

// Binds the condition variable to the monotonic clock, the one Deadline reads. With the default
// real-time clock the two would not match, and setting the system time would stretch or cut timed
// waits. A static initialiser cannot choose a clock, hence the pthread_once in WaitLock.
void InitWaitCond() {
    pthread_condattr_t attr;
    pthread_condattr_init(&attr);
    pthread_condattr_setclock(&attr, CLOCK_MONOTONIC);
    pthread_cond_init(&g_waitCond, &attr);
    pthread_condattr_destroy(&attr);
}

// Holds the wait lock for one scope. The mutex is not recursive, so a function that already holds
// a WaitLock must not call another that takes one.
class WaitLock {
public:
    WaitLock() {
        pthread_once(&g_waitOnce, InitWaitCond);
        pthread_mutex_lock(&g_waitLock);
    }
    ~WaitLock() { pthread_mutex_unlock(&g_waitLock); }
    WaitLock(const WaitLock&) = delete;
    WaitLock& operator=(const WaitLock&) = delete;
};

// Called with the wait lock held, so a waiter cannot miss a change between its test and its sleep.
// It broadcasts because all objects share one condition variable: a single wake-up could go to a
// thread that waits for something else.
void WakeWaiters() {
    pthread_cond_broadcast(&g_waitCond);
}

// A kernel object that can be waited for. A wait tests Signaled and calls Acquire without giving
// up the lock in between, so two waiters cannot both take the same signal.
struct Waitable : KernelObject {
    // Both called with the wait lock held.
    virtual bool Signaled() const = 0;
    // The default changes nothing, so a finished thread stays signaled for every later wait.
    virtual void Acquire() {}
};

// A successful wait clears an auto-reset event, which lets one wait through per signal; a
// manual-reset event stays set until ResetEvent.
struct EventObject : Waitable {
    bool manualReset = false;
    bool state = false;
    bool Signaled() const override { return state; }
    void Acquire() override {
        if (!manualReset) state = false;
    }
};

// State of one thread, shared by its handle and the thread itself, so the exit code can still be
// read after the thread has ended. The fields that change while it runs are mostly guarded by the
// wait lock.
struct ThreadObject : Waitable {
    pthread_t thread{};
    // Zero until the thread runs; StartThread waits for it to change.
    DWORD id = 0;
    bool finished = false;
    bool suspended = false;
    bool ours = false; // started by this platform, so it may be cancelled
    // Replaced by pendingExit in Finish, at the moment finished becomes true.
    DWORD exitCode = STILL_ACTIVE;
    DWORD pendingExit = 0; // exit code when the thread is cancelled or ends itself
    int priority = THREAD_PRIORITY_NORMAL;
    unsigned (*start)(void*) = nullptr;
    void* arg = nullptr;
    bool Signaled() const override { return finished; }
};

// Keeps the object alive while the thread runs, even if its handle is closed meanwhile.
thread_local std::shared_ptr<ThreadObject> t_self;

DWORD CurrentTid() {
    return static_cast<DWORD>(syscall(SYS_gettid));
}

// The thread object of the calling thread; threads not started here (the
// main thread, threads of other libraries) get one on first use.
std::shared_ptr<ThreadObject> Self() {
    if (!t_self) {
        t_self = std::make_shared<ThreadObject>();
        t_self->thread = pthread_self();
        t_self->id = CurrentTid();
    }
    return t_self;
}

// The pseudo handle is tested before the table lookup because it means whichever thread is
// calling, not a fixed object.
std::shared_ptr<ThreadObject> ThreadOf(HANDLE handle) {
    if (handle == GetCurrentThread()) return Self();
    return KernelObjectOf<ThreadObject>(handle);
}

// Publishes the end of a thread and wakes those waiting for it. It runs as a cleanup handler when
// the thread is cancelled or calls pthread_exit, and as a plain call when the start routine
// returns; the finished test keeps the first exit code.
void Finish(void* p) {
    int ignored;
    // Keeps a late pthread_cancel from interrupting the exit before the result is published.
    pthread_setcancelstate(PTHREAD_CANCEL_DISABLE, &ignored);
    auto* self = static_cast<ThreadObject*>(p);
    WaitLock lock;
    if (!self->finished) {
        self->finished = true;
        self->exitCode = self->pendingExit;
    }
    WakeWaiters();
}

// Entry point of each started thread. It takes over the heap-allocated shared_ptr, publishes its
// id, waits while suspended, and then runs the start routine.
void* ThreadMain(void* p) {
    auto* holder = static_cast<std::shared_ptr<ThreadObject>*>(p);
    std::shared_ptr<ThreadObject> self = *holder;
    delete holder;
    t_self = self;
    {
        // This blocks until StartThread gives up the lock inside its wait, so pthread_create has
        // stored the pthread_t by then.
        WaitLock lock;
        self->id = CurrentTid();
        // Wakes StartThread, which waits for the id. This comes before the suspension loop, since
        // the creator of a suspended thread would otherwise hang until someone resumed it.
        WakeWaiters();
        while (self->suspended)
            pthread_cond_wait(&g_waitCond, &g_waitLock);
    }
    // From here to the pop, an exit by unwinding still reaches Finish, with whatever pendingExit
    // holds at that time.
    pthread_cleanup_push(Finish, self.get());
    self->pendingExit = self->start(self->arg);
    // Zero drops the handler without running it, because the normal path calls Finish itself.
    pthread_cleanup_pop(0);
    Finish(self.get());
    return nullptr;
}

// Creates the object and its handle first, then the thread, and returns once the new thread has
// reported its id. On failure it returns null with the last error set by the failing step.
HANDLE StartThread(size_t stackSize, unsigned (*start)(void*), void* arg, DWORD flags, DWORD* id) {
    if (!start) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    auto thread = std::make_shared<ThreadObject>();
    thread->ours = true;
    thread->start = start;
    thread->arg = arg;
    thread->suspended = (flags & CREATE_SUSPENDED) != 0;
    HANDLE handle = InsertKernelObject(thread);
    if (!handle) return nullptr;
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    // Nobody joins these threads: the system frees them when they end, and waits and exit codes go
    // through ThreadObject instead.
    pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
    // Zero keeps the default stack size. Smaller requests are raised to PTHREAD_STACK_MIN, which
    // pthread_attr_setstacksize would otherwise reject.
    if (stackSize > 0)
        pthread_attr_setstacksize(
            &attr, stackSize < size_t(PTHREAD_STACK_MIN) ? size_t(PTHREAD_STACK_MIN) : stackSize);
    // pthread_create passes only a raw pointer, so the reference travels in a heap copy.
    // ThreadMain deletes it, or the failure branch below if no thread came to life.
    auto* holder = new std::shared_ptr<ThreadObject>(thread);
    // Taken before pthread_create so that the new thread cannot act on the object until its
    // pthread_t is stored and this function is waiting.
    WaitLock lock;
    const int rc = pthread_create(&thread->thread, &attr, ThreadMain, holder);
    pthread_attr_destroy(&attr);
    if (rc != 0) {
        delete holder;
        KernelHandles().Remove(reinterpret_cast<uintptr_t>(handle));
        // pthread_create returns its error code instead of setting errno. EAGAIN means that
        // resources for a thread ran out.
        SetLastError(rc == EAGAIN ? ERROR_NOT_ENOUGH_MEMORY : ErrnoToWin32(rc));
        return nullptr;
    }
    // The id is the thread's own kernel id, known once it runs.
    while (thread->id == 0)
        pthread_cond_wait(&g_waitCond, &g_waitLock);
    if (id) *id = thread->id;
    return handle;
}

// Turns a relative time into an absolute one, so repeated wake-ups do not lengthen a wait. With
// 1500 ms at 10 s and 700,000,000 ns, the sum is 11 s and 1,200,000,000 ns, which the carry turns
// into 12 s and 200,000,000 ns.
timespec Deadline(DWORD ms) {
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    t.tv_sec += ms / 1000;
    t.tv_nsec += static_cast<long>(ms % 1000) * 1000000L;
    if (t.tv_nsec >= 1000000000L) t.tv_nsec -= 1000000000L, ++t.tv_sec;
    return t;
}

// Waits with the wait lock held; false on timeout.
bool WaitUntil(DWORD ms, const timespec& deadline) {
    // A cancellation here re-takes the lock and unwinds; the caller's
    // WaitLock releases it again.
    const int rc = ms == INFINITE ? pthread_cond_wait(&g_waitCond, &g_waitLock)
                                  : pthread_cond_timedwait(&g_waitCond, &g_waitLock, &deadline);
    // Every result except a timeout counts as a wake-up, after which the caller tests its objects
    // again.
    return rc != ETIMEDOUT;
}

// Accepts -15, 15 and the range -2 to 2; a value such as 3 is refused.
bool ValidPriority(int p) {
    return p == THREAD_PRIORITY_IDLE || p == THREAD_PRIORITY_TIME_CRITICAL ||
           (p >= THREAD_PRIORITY_LOWEST && p <= THREAD_PRIORITY_HIGHEST);
}

} // namespace
} // namespace qvlt

using namespace qvlt;

// Reports failure the C runtime way, as 0 with errno set, whatever the cause was. The id is
// written only on success.
extern "C" uintptr_t _beginthreadex(void*, unsigned stack_size,
                                    unsigned(__stdcall* start_address)(void*), void* arglist,
                                    unsigned initflag, unsigned* thrdaddr) {
    DWORD id = 0;
    HANDLE h = StartThread(stack_size, start_address, arglist, initflag, &id);
    if (h && thrdaddr) *thrdaddr = id;
    if (!h) errno = EAGAIN;
    return reinterpret_cast<uintptr_t>(h);
}

// Stores the code first, because pthread_exit does not return: its unwinding runs Finish, which
// copies pendingExit.
extern "C" void _endthreadex(unsigned retval) {
    Self()->pendingExit = retval;
    pthread_exit(nullptr);
}

extern "C" HANDLE WINAPI CreateThread(LPSECURITY_ATTRIBUTES, SIZE_T dwStackSize,
                                      LPTHREAD_START_ROUTINE lpStartAddress, LPVOID lpParameter,
                                      DWORD dwCreationFlags, LPDWORD lpThreadId) {
    return StartThread(dwStackSize, lpStartAddress, lpParameter, dwCreationFlags, lpThreadId);
}

// Suspension is a flag, not a count, so the previous value is 1 or 0 and one call is enough. A
// thread that was not suspended is left running.
extern "C" DWORD WINAPI ResumeThread(HANDLE hThread) {
    auto thread = ThreadOf(hThread);
    if (!thread) return static_cast<DWORD>(-1);
    WaitLock lock;
    const DWORD previous = thread->suspended ? 1 : 0;
    thread->suspended = false;
    WakeWaiters();
    return previous;
}

extern "C" BOOL WINAPI TerminateThread(HANDLE hThread, DWORD dwExitCode) {
    auto thread = ThreadOf(hThread);
    if (!thread) return FALSE;
    if (thread.get() == Self().get()) {
        thread->pendingExit = dwExitCode;
        pthread_exit(nullptr);
    }
    WaitLock lock;
    // A thread that has already ended keeps its own exit code, and the call still succeeds.
    if (thread->finished) return TRUE;
    if (!thread->ours) {
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    // Still running, so its pthread_t is valid: it only ends after Finish,
    // which needs the lock held here.
    thread->pendingExit = dwExitCode;
    thread->suspended = false;
    pthread_cancel(thread->thread);
    WakeWaiters();
    return TRUE;
}

// Reports 259 (STILL_ACTIVE) for a running thread, so a thread that itself returns 259 looks as if
// it were still running.
extern "C" BOOL WINAPI GetExitCodeThread(HANDLE hThread, LPDWORD lpExitCode) {
    auto thread = ThreadOf(hThread);
    if (!thread) return FALSE;
    if (!lpExitCode) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    WaitLock lock;
    *lpExitCode = thread->finished ? thread->exitCode : STILL_ACTIVE;
    return TRUE;
}

// Priorities are remembered but not applied: Linux threads under the normal
// scheduler have no priorities an unprivileged process could raise again.
extern "C" BOOL WINAPI SetThreadPriority(HANDLE hThread, int nPriority) {
    auto thread = ThreadOf(hThread);
    if (!thread) return FALSE;
    if (!ValidPriority(nPriority)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    WaitLock lock;
    thread->priority = nPriority;
    return TRUE;
}

extern "C" int WINAPI GetThreadPriority(HANDLE hThread) {
    auto thread = ThreadOf(hThread);
    if (!thread) return THREAD_PRIORITY_ERROR_RETURN;
    WaitLock lock;
    return thread->priority;
}

// A constant pseudo handle that needs no closing. Passed to another thread, it means that other
// thread.
extern "C" HANDLE WINAPI GetCurrentThread() {
    return reinterpret_cast<HANDLE>(static_cast<LONG_PTR>(-2));
}

extern "C" DWORD WINAPI GetCurrentThreadId() {
    return Self()->id;
}

extern "C" DWORD WINAPI GetCurrentProcessId() {
    return static_cast<DWORD>(getpid());
}

// Zero only yields the processor. Otherwise 2500 ms becomes 2 s and 500,000,000 ns, and nanosleep
// writes the unslept rest back into left, so a signal does not restart the full time.
extern "C" void WINAPI Sleep(DWORD dwMilliseconds) {
    if (dwMilliseconds == 0) {
        sched_yield();
        return;
    }
    if (dwMilliseconds == INFINITE) {
        for (;;)
            pause();
    }
    timespec left{static_cast<time_t>(dwMilliseconds / 1000),
                  static_cast<long>(dwMilliseconds % 1000) * 1000000L};
    while (nanosleep(&left, &left) != 0 && errno == EINTR) {
    }
}

// The name is ignored: two calls with the same name create two independent events.
extern "C" HANDLE WINAPI CreateEventA(LPSECURITY_ATTRIBUTES, BOOL bManualReset, BOOL bInitialState,
                                      LPCSTR) {
    auto event = std::make_shared<EventObject>();
    event->manualReset = bManualReset != FALSE;
    event->state = bInitialState != FALSE;
    return InsertKernelObject(event);
}

extern "C" HANDLE WINAPI CreateEventW(LPSECURITY_ATTRIBUTES sa, BOOL bManualReset,
                                      BOOL bInitialState, LPCWSTR) {
    return CreateEventA(sa, bManualReset, bInitialState, nullptr);
}

// If nobody is waiting, the event stays set for the next wait. With several waiters on an
// auto-reset event, the first to get the lock back clears it and the others go on sleeping.
extern "C" BOOL WINAPI SetEvent(HANDLE hEvent) {
    auto event = KernelObjectOf<EventObject>(hEvent);
    if (!event) return FALSE;
    WaitLock lock;
    event->state = true;
    WakeWaiters();
    return TRUE;
}

// Wakes nobody, since clearing an event cannot satisfy a wait.
extern "C" BOOL WINAPI ResetEvent(HANDLE hEvent) {
    auto event = KernelObjectOf<EventObject>(hEvent);
    if (!event) return FALSE;
    WaitLock lock;
    event->state = false;
    return TRUE;
}

// Resolves all handles first, then tests the objects in a loop under the wait lock. The shared_ptr
// copies keep the objects alive if a handle is closed during the wait.
extern "C" DWORD WINAPI WaitForMultipleObjects(DWORD nCount, const HANDLE* lpHandles, BOOL bWaitAll,
                                               DWORD dwMilliseconds) {
    if (nCount == 0 || nCount > MAXIMUM_WAIT_OBJECTS || !lpHandles) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return WAIT_FAILED;
    }
    std::vector<std::shared_ptr<Waitable>> objects;
    for (DWORD i = 0; i < nCount; ++i) {
        std::shared_ptr<Waitable> object;
        if (lpHandles[i] == GetCurrentThread())
            object = Self();
        else
            object = KernelObjectOf<Waitable>(lpHandles[i]);
        if (!object) return WAIT_FAILED;
        objects.push_back(std::move(object));
    }
    // For INFINITE the value is only a filler, which WaitUntil does not read.
    const timespec deadline = Deadline(dwMilliseconds == INFINITE ? 0 : dwMilliseconds);
    WaitLock lock;
    for (;;) {
        // Nothing is acquired until all objects are signaled together. Otherwise an auto-reset
        // event could be used up by a wait that then goes on.
        if (bWaitAll) {
            bool all = true;
            for (auto& object : objects)
                all = all && object->Signaled();
            if (all) {
                for (auto& object : objects)
                    object->Acquire();
                return WAIT_OBJECT_0;
            }
        } else {
            // The lowest signaled index wins, and only that object is acquired: with objects 1 and
            // 2 set, the result is WAIT_OBJECT_0 + 1 and object 2 stays set.
            for (DWORD i = 0; i < nCount; ++i) {
                if (objects[i]->Signaled()) {
                    objects[i]->Acquire();
                    return WAIT_OBJECT_0 + i;
                }
            }
        }
        if (dwMilliseconds == 0 || !WaitUntil(dwMilliseconds, deadline)) {
            // One last look: the state may have changed as the time ran out.
            bool any = false;
            for (auto& object : objects)
                any = any || object->Signaled();
            if (!any || dwMilliseconds == 0) return WAIT_TIMEOUT;
        }
    }
}

extern "C" DWORD WINAPI WaitForSingleObject(HANDLE hHandle, DWORD dwMilliseconds) {
    return WaitForMultipleObjects(1, &hHandle, FALSE, dwMilliseconds);
}

// Must run before any other call on the section. The mutex is recursive, so its owner may enter
// again without blocking.
extern "C" void WINAPI InitializeCriticalSection(LPCRITICAL_SECTION cs) {
    auto* mutex = new pthread_mutex_t;
    pthread_mutexattr_t attr;
    pthread_mutexattr_init(&attr);
    pthread_mutexattr_settype(&attr, PTHREAD_MUTEX_RECURSIVE);
    pthread_mutex_init(mutex, &attr);
    pthread_mutexattr_destroy(&attr);
    cs->impl = mutex;
    cs->RecursionCount = 0;
    cs->OwningThread = 0;
}

// Clearing impl makes a second delete harmless. No thread may hold or use the section at this
// point.
extern "C" void WINAPI DeleteCriticalSection(LPCRITICAL_SECTION cs) {
    auto* mutex = static_cast<pthread_mutex_t*>(cs->impl);
    if (!mutex) return;
    pthread_mutex_destroy(mutex);
    delete mutex;
    cs->impl = nullptr;
}

// Owner and count are written only after the mutex is held, so the mutex itself protects them.
extern "C" void WINAPI EnterCriticalSection(LPCRITICAL_SECTION cs) {
    pthread_mutex_lock(static_cast<pthread_mutex_t*>(cs->impl));
    cs->OwningThread = GetCurrentThreadId();
    ++cs->RecursionCount;
}

extern "C" BOOL WINAPI TryEnterCriticalSection(LPCRITICAL_SECTION cs) {
    if (pthread_mutex_trylock(static_cast<pthread_mutex_t*>(cs->impl)) != 0) return FALSE;
    cs->OwningThread = GetCurrentThreadId();
    ++cs->RecursionCount;
    return TRUE;
}

// Updates the fields before unlocking, while they still belong to this thread. After two enters,
// the first leave lowers the count to 1 and keeps the owner; the second clears it.
extern "C" void WINAPI LeaveCriticalSection(LPCRITICAL_SECTION cs) {
    if (--cs->RecursionCount == 0) cs->OwningThread = 0;
    pthread_mutex_unlock(static_cast<pthread_mutex_t*>(cs->impl));
}
