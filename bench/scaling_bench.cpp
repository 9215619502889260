// Picture scaling on a 4000 x 3000 photo-sized picture (on the band pool, and
// the box case also on one thread): a strong reduction
// (box path), mild ones (6 and 7 taps) and a 3x zoom of a 640 x 480 region (4 taps).
// bench/compare_scaling.sh runs the same cases side by side with peer scalers.
#include "module/imaging/BandPool.h"
#include "module/imaging/DibScale.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <random>

namespace {

// Smooth shading, hard edges and some grain, like a photo.
const CDibBuffer& Photo() {
    static CDibBuffer photo;
    if (!photo.m_pPixels) {
        photo.Create(4000, 3000, 24);
        std::mt19937 random(1);
        for (int y = 0; y < 3000; ++y) {
            BYTE* row = photo.m_pPixels + size_t(photo.m_nStride) * y;
            for (int x = 0; x < 4000; ++x) {
                row[3 * x] = BYTE(128 + 90 * std::sin(x * 0.013 + y * 0.007) + (random() % 32));
                row[3 * x + 1] = BYTE((x / 40 + y / 30) % 2 ? 200 : 40);
                row[3 * x + 2] = BYTE((x * 255 / 4000 + (random() % 16)) & 0xFF);
            }
        }
    }
    return photo;
}

void Scale(benchmark::State& state, int width, int height, int x0, int y0, int rw, int rh) {
    const CDibBuffer& source = Photo();
    CDibBuffer destination;
    destination.Create(width, height, 24);
    for (auto _ : state) {
        ScaleDibRegion(destination, source, x0, y0, rw, rh);
        benchmark::DoNotOptimize(destination.m_pPixels);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * int64_t(width) * height);
}

void BM_Box_4000x3000_to_1280x960(benchmark::State& state) {
    Scale(state, 1280, 960, 0, 0, 4000, 3000);
}
// The same on one thread: the scaler's own work without the band pool.
void BM_Box_4000x3000_to_1280x960_OneThread(benchmark::State& state) {
    SetResampleBandThreads(1);
    Scale(state, 1280, 960, 0, 0, 4000, 3000);
    SetResampleBandThreads(0);
}
void BM_Taps6_4000x3000_to_3000x2250(benchmark::State& state) {
    Scale(state, 3000, 2250, 0, 0, 4000, 3000);
}
void BM_Taps7_4000x3000_to_2400x1800(benchmark::State& state) {
    Scale(state, 2400, 1800, 0, 0, 4000, 3000);
}
void BM_Zoom3_640x480_to_1920x1440(benchmark::State& state) {
    Scale(state, 1920, 1440, 1000, 800, 640, 480);
}

} // namespace

BENCHMARK(BM_Box_4000x3000_to_1280x960)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Box_4000x3000_to_1280x960_OneThread)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Taps6_4000x3000_to_3000x2250)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Taps7_4000x3000_to_2400x1800)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Zoom3_640x480_to_1920x1440)->Unit(benchmark::kMillisecond)->UseRealTime();

BENCHMARK_MAIN();
