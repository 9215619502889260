/*
 * Splits a job into numbered bands that the calling thread and a set of worker threads share out
 * between them. RunBands runs a job inline when it has one band or one thread, and otherwise hands
 * it to a single process-wide CBandPool, whose Run publishes the job, takes bands itself and waits
 * for the last one. A band must not start a parallel job of its own, because m_jobLock stays held
 * until the current job ends.
 */
#include "module/imaging/BandPool.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

namespace {

constexpr int kMaxThreads = 8;

std::atomic<int> g_nThreadsOverride{0};

class CBandPool {
public:
    explicit CBandPool(int workers) {
        for (int i = 0; i < workers; ++i)
            m_threads.emplace_back([this] { Serve(); });
    }
    ~CBandPool() {
        {
            // Set under the lock, so that a worker that has just tested its wait condition cannot
            // fall asleep after the notification.
            std::lock_guard<std::mutex> hold(m_lock);
            m_bStop = true;
        }
        m_wake.notify_all();
        for (std::thread& t : m_threads)
            t.join();
    }

    void Run(int bands, const std::function<void(int)>& work) {
        // One job at a time; a second caller waits for the first.
        std::lock_guard<std::mutex> job(m_jobLock);
        {
            std::lock_guard<std::mutex> hold(m_lock);
            m_pWork = &work;
            m_nBands = bands;
            m_nNext = 0;
            m_nDone = 0;
            // The new number is what tells sleeping workers of a job; one that slept through
            // earlier jobs simply joins the latest.
            ++m_nGeneration;
        }
        m_wake.notify_all();
        TakeBands();
        std::unique_lock<std::mutex> hold(m_lock);
        // The job is held by pointer to the caller's function, so Run may not return while a band
        // is still running.
        m_finished.wait(hold, [&] { return m_nDone == m_nBands; });
        m_pWork = nullptr;
    }

private:
    // Takes bands of the current job until none is left.
    void TakeBands() {
        for (;;) {
            int band;
            const std::function<void(int)>* pWork;
            {
                std::lock_guard<std::mutex> hold(m_lock);
                if (m_pWork == nullptr || m_nNext >= m_nBands) return;
                band = m_nNext++;
                pWork = m_pWork;
            }
            (*pWork)(band);
            bool bLast;
            {
                std::lock_guard<std::mutex> hold(m_lock);
                bLast = ++m_nDone == m_nBands;
            }
            if (bLast) m_finished.notify_all();
        }
    }

    void Serve() {
        // Starting at 0 lets a thread that gets going only after the first job was published still
        // see generation 1 as new.
        unsigned seen = 0;
        for (;;) {
            {
                std::unique_lock<std::mutex> hold(m_lock);
                m_wake.wait(hold, [&] { return m_bStop || m_nGeneration != seen; });
                if (m_bStop) return;
                seen = m_nGeneration;
            }
            TakeBands();
        }
    }

    std::mutex m_jobLock;
    std::mutex m_lock;
    std::condition_variable m_wake, m_finished;
    std::vector<std::thread> m_threads;
    const std::function<void(int)>* m_pWork = nullptr;
    int m_nBands = 0, m_nNext = 0, m_nDone = 0;
    unsigned m_nGeneration = 0;
    bool m_bStop = false;
};

int AvailableThreads() {
    // hardware_concurrency may return 0, which the clamp turns into one thread.
    static const int nThreads =
        std::clamp(static_cast<int>(std::thread::hardware_concurrency()), 1, kMaxThreads);
    return nThreads;
}

} // namespace

int BandThreads() {
    // The override changes the number reported, not the pool: with 4 processors and an override of
    // 6, three workers and the caller share the bands.
    const int nOverride = g_nThreadsOverride.load();
    return nOverride > 0 ? nOverride : AvailableThreads();
}

void RunBands(int bands, const std::function<void(int)>& work) {
    if (bands <= 1 || BandThreads() <= 1) {
        for (int band = 0; band < bands; ++band)
            work(band);
        return;
    }
    // Workers start on the first parallel job and stop when the program ends.
    static CBandPool pool(AvailableThreads() - 1);
    pool.Run(bands, work);
}

void SetResampleBandThreads(int threads) {
    g_nThreadsOverride.store(std::max(threads, 0));
}

int ResampleBandThreadsOverride() {
    return g_nThreadsOverride.load();
}
