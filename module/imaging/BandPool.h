// A small pool of worker threads that runs the bands of one job in parallel,
// the calling thread taking bands too. Used by the picture scaler for large
// pictures; with one processor there are no workers and every band runs on
// the caller.
#pragma once

#include <functional>

// Runs work(0) ... work(bands - 1), each exactly once, and returns when all
// have finished. Bands run in any order and on any of the threads.
void RunBands(int bands, const std::function<void(int)>& work);

// Threads a job may use, the caller included: at most the processors
// available, and at most 8.
int BandThreads();

// For tests: 0 (the default) uses BandThreads(); n > 0 lets the scaler split
// into n bands whatever the picture's size.
void SetResampleBandThreads(int threads);
int ResampleBandThreadsOverride();
