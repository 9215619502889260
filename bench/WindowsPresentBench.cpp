// Presenting a full-screen canvas through its back buffer (BitBlt onto the
// window, then composing the window tree as the backend does before showing
// it), side by side with a plain memcpy of the same frame.
#include <benchmark/benchmark.h>
#include <cstring>
#include <vector>
#include <windows.h>

#include "module/toolkit/ToolWindow.h"
#include "user/UserInput.h"

namespace {

constexpr int kWidth = 1920, kHeight = 1080;

// A popup with a child window covering it, both at full frame size; the popup comes first because
// the child needs its handle. The back buffer is filled once here, so the timed loop only presents
// finished pixels.
struct Canvas {
    CToolWindow top, canvas;
    Canvas() {
        HINSTANCE inst = reinterpret_cast<HINSTANCE>(0xBE);
        top.SetStyle(WS_POPUP);
        top.SetPosition(0, 0);
        top.SetSize(kWidth, kHeight);
        top.SetKeepMinClientSize(0);
        top.CreateTopLevel(inst, "bench", SW_SHOW);
        canvas.SetStyle(WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | WS_CLIPCHILDREN);
        canvas.SetPosition(0, 0);
        canvas.SetSize(kWidth, kHeight);
        canvas.CreateUnique(inst, top.GetHwnd(), SW_SHOW);
        canvas.CreateBackBuffer();
        RECT all{0, 0, kWidth, kHeight};
        // This colour is 0x1E7A7A, the value BM_MemcpyFrame fills its source with. The brush can
        // go after FillRect, since the buffer holds the pixels.
        HBRUSH b = CreateSolidBrush(RGB(30, 122, 122));
        FillRect(canvas.GetBackBufferDC(), &all, b);
        DeleteObject(b);
    }
};

void BM_PresentThroughBackBuffer(benchmark::State& state) {
    Canvas c;
    // Declared outside the loop so that storage from one pass can serve the next.
    std::vector<uint32_t> frame;
    int w = 0, h = 0;
    for (auto _ : state) {
        HDC dc = GetDC(c.canvas.GetHwnd());
        c.canvas.DrawBackBuffer(dc);
        ReleaseDC(c.canvas.GetHwnd(), dc);
        qvlt::user::Compose(c.top.GetHwnd(), frame, &w, &h);
        benchmark::DoNotOptimize(frame.data());
    }
    // Widened to 64 bits before multiplying: a frame is 8,294,400 bytes, so 259 frames would
    // already overflow a 32-bit int.
    state.SetBytesProcessed(int64_t(state.iterations()) * kWidth * kHeight * 4);
}
BENCHMARK(BM_PresentThroughBackBuffer)->Unit(benchmark::kMillisecond);

void BM_MemcpyFrame(benchmark::State& state) {
    std::vector<uint32_t> src(size_t(kWidth) * kHeight, 0x1E7A7A), dst(src.size());
    for (auto _ : state) {
        std::memcpy(dst.data(), src.data(), src.size() * 4);
        benchmark::DoNotOptimize(dst.data());
        // Makes the compiler treat the copied bytes as observed, so it cannot drop the memcpy.
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * kWidth * kHeight * 4);
}
BENCHMARK(BM_MemcpyFrame)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
