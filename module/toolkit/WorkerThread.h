// Runs one callback over and over on a thread of its own, with a pause switch
// that the owner flips and waits on. All operations except the loop itself
// are called from the owner's thread.
#pragma once

#include <windows.h>

#include <condition_variable>
#include <memory>
#include <mutex>

class CWorkerThread {
public:
    using Callback = void (*)(void* userData);

    CWorkerThread() { Reset(); }
    // Stops the thread.
    virtual ~CWorkerThread();
    CWorkerThread(const CWorkerThread&) = delete;
    CWorkerThread& operator=(const CWorkerThread&) = delete;

    // Back to the state of a fresh object; a thread still running is told to end.
    virtual void Reset();
    // Pauses, ends the loop, waits for the thread to leave it, closes the handle, resets.
    virtual void Stop();
    // Launch, then SetCallback; 1 on success, 0 when a thread exists or cannot be created.
    virtual int Start(Callback callback);
    // Creates the thread (paused) and waits until its loop runs; 0 when a
    // thread exists already or creation fails.
    virtual int Launch();
    // Pauses, then stores the callback; the thread stays paused.
    virtual void SetCallback(Callback callback);
    // Lifts the pause and waits until the callback has run once; 0 without a
    // callback. This wait and Pause's deliver messages sent to the calling
    // thread, so a callback may SendMessage to the owner's windows.
    virtual int Resume();
    // Requests the pause and waits until the loop has completed a turn
    // without the callback; after it the callback is not running and does not
    // start until Resume. Returns 1.
    virtual int Pause();
    // Detaches the thread without waiting: it never calls the callback again
    // and ends at its next turn. Closes the handle and resets; 0 without a thread.
    virtual int Kill();
    virtual void SetUserData(void* userData);
    virtual int GetPriority();
    virtual int SetPriority(int priority);

    HANDLE GetThread() const { return m_hThread; }
    unsigned GetThreadId() const { return m_nThreadId; }

private:
    // What the loop and the owner share. The thread keeps its own reference,
    // so a killed thread never touches the object again.
    struct Shared {
        std::mutex lock;
        std::condition_variable changed;
        int started = 0;        // set while the loop runs
        int keepRunning = 1;    // the loop runs while set
        int pauseRequested = 1; // the loop skips the callback while set
        int running = 0;        // 1 after a callback ran, 0 after a paused turn
        int inCallback = 0;     // the callback is executing now
        void* userData = nullptr;
        Callback callback = nullptr;
    };

    static unsigned __stdcall Trampoline(void* arg);
    // Waits until done(shared) holds, delivering messages sent to this thread.
    static void WaitDeliveringSent(Shared& shared, bool (*done)(Shared&));
    static void ThreadMain(Shared& shared);

    HANDLE m_hThread;
    unsigned m_nThreadId;
    std::shared_ptr<Shared> m_pShared;
};
