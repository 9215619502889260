#include "module/toolkit/WorkerThread.h"

#include <process.h>

#include <chrono>

CWorkerThread::~CWorkerThread() {
    Stop();
}

void CWorkerThread::Reset() {
    if (m_pShared) {
        std::lock_guard<std::mutex> guard(m_pShared->lock);
        m_pShared->keepRunning = 0;
        m_pShared->pauseRequested = 1;
        m_pShared->changed.notify_all();
    }
    m_hThread = INVALID_HANDLE_VALUE;
    m_nThreadId = 0;
    m_pShared = std::make_shared<Shared>();
}

void CWorkerThread::Stop() {
    Pause();
    {
        std::unique_lock<std::mutex> guard(m_pShared->lock);
        m_pShared->keepRunning = 0;
        m_pShared->changed.notify_all();
        m_pShared->changed.wait(guard, [this] { return m_pShared->started == 0; });
    }
    if (m_hThread != INVALID_HANDLE_VALUE) {
        // The loop has ended; the wait covers the thread's last few steps.
        WaitForSingleObject(m_hThread, INFINITE);
        CloseHandle(m_hThread);
    }
    Reset();
}

int CWorkerThread::Start(Callback callback) {
    if (!Launch()) return 0;
    SetCallback(callback);
    return 1;
}

unsigned __stdcall CWorkerThread::Trampoline(void* arg) {
    std::unique_ptr<std::shared_ptr<Shared>> shared(static_cast<std::shared_ptr<Shared>*>(arg));
    ThreadMain(**shared);
    return 0;
}

void CWorkerThread::ThreadMain(Shared& s) {
    std::unique_lock<std::mutex> guard(s.lock);
    s.started = 1;
    s.changed.notify_all();
    while (s.keepRunning) {
        if (s.pauseRequested) {
            s.running = 0;
        } else {
            Callback callback = s.callback;
            void* userData = s.userData;
            s.inCallback = 1;
            guard.unlock();
            if (callback) callback(userData);
            guard.lock();
            s.inCallback = 0;
            s.running = 1;
        }
        s.changed.notify_all();
        // One millisecond between turns; an ended loop leaves at once.
        s.changed.wait_for(guard, std::chrono::milliseconds(1), [&s] { return !s.keepRunning; });
    }
    s.started = 0;
    s.changed.notify_all();
}

int CWorkerThread::Launch() {
    if (m_hThread != INVALID_HANDLE_VALUE) return 0;
    auto* arg = new std::shared_ptr<Shared>(m_pShared);
    unsigned id = 0;
    const uintptr_t thread = _beginthreadex(nullptr, 0, &Trampoline, arg, 0, &id);
    if (thread == 0) {
        delete arg;
        return 0;
    }
    m_hThread = reinterpret_cast<HANDLE>(thread);
    m_nThreadId = id;
    std::unique_lock<std::mutex> guard(m_pShared->lock);
    m_pShared->changed.wait(guard, [this] { return m_pShared->started != 0; });
    return 1;
}

void CWorkerThread::SetCallback(Callback callback) {
    Pause();
    std::lock_guard<std::mutex> guard(m_pShared->lock);
    m_pShared->callback = callback;
}

int CWorkerThread::Resume() {
    {
        std::lock_guard<std::mutex> guard(m_pShared->lock);
        if (!m_pShared->callback) return 0;
    }
    Pause();
    {
        std::lock_guard<std::mutex> guard(m_pShared->lock);
        m_pShared->pauseRequested = 0;
        m_pShared->changed.notify_all();
    }
    WaitDeliveringSent(*m_pShared, [](Shared& s) { return s.running == 1 || s.started == 0; });
    return 1;
}

int CWorkerThread::Pause() {
    {
        std::lock_guard<std::mutex> guard(m_pShared->lock);
        m_pShared->pauseRequested = 1;
        m_pShared->changed.notify_all();
    }
    WaitDeliveringSent(*m_pShared, [](Shared& s) {
        return (s.running == 0 && s.inCallback == 0) || s.started == 0;
    });
    return 1;
}

void CWorkerThread::WaitDeliveringSent(Shared& shared, bool (*done)(Shared&)) {
    // The callback may SendMessage to the owner's thread while the owner waits
    // here; those messages are delivered meanwhile, or both threads would block.
    // The shared state has no handle to wait on: it is looked at again every
    // millisecond, and at once after a sent message.
    for (;;) {
        {
            std::lock_guard<std::mutex> guard(shared.lock);
            if (done(shared)) return;
        }
        MSG msg;
        (void)PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE | PM_QS_SENDMESSAGE);
        (void)MsgWaitForMultipleObjects(0, nullptr, FALSE, 1, QS_SENDMESSAGE);
    }
}

int CWorkerThread::Kill() {
    if (m_hThread == INVALID_HANDLE_VALUE) return 0;
    // Forcible termination is not safe on this platform: the thread keeps only
    // its own share of the state, which Reset tells to end the loop.
    CloseHandle(m_hThread);
    Reset();
    return 1;
}

void CWorkerThread::SetUserData(void* userData) {
    std::lock_guard<std::mutex> guard(m_pShared->lock);
    m_pShared->userData = userData;
}

int CWorkerThread::GetPriority() {
    return GetThreadPriority(m_hThread);
}

int CWorkerThread::SetPriority(int priority) {
    return SetThreadPriority(m_hThread, priority);
}
