// Converting a decoded 4:2:0 picture (an Exif thumbnail's size and a camera
// picture's) to 24-bit pixels, beside the reference codec's conversion of the
// same planes. The reference interpolates chroma in its own way; the work per
// pixel is what is compared.
#include "module/imaging/YCbCrBuffer.h"
#include "module/imaging/YCbCrConverter.h"
#include "module/imaging/YCbCrRows.h"
#include "module/toolkit/RgbBuffer.h"

#include <benchmark/benchmark.h>
#include <turbojpeg.h>

#include <memory>
#include <random>
#include <vector>

namespace {

// Smooth planes with a little noise, as decoded pictures have.
std::unique_ptr<CYCbCrBuffer> Picture(LONG width, LONG height) {
    // The arguments give chroma at half the luma resolution both ways, matching TJSAMP_420 in the
    // peer benchmark.
    auto picture = std::make_unique<CYCbCrBuffer>(2, 2);
    if (picture->Allocate(width, height) != 0) return nullptr;
    // The fixed seed gives every benchmark the same planes for a given size.
    std::mt19937 random(3);
    // The cast wraps the luma ramp at 256. At 160 x 120 the largest value is 92 + 15 = 107, but at
    // 1920 x 1080 it is 999 + 15, so the ramp repeats as a sawtooth.
    for (LONG y = 0; y < height; ++y)
        for (LONG x = 0; x < width; ++x)
            picture->YRow(y)[x] = static_cast<BYTE>((x + y) / 3 + random() % 16);
    for (LONG y = 0; y < picture->ChromaHeight(); ++y)
        for (LONG x = 0; x < picture->m_nChromaWidth; ++x) {
            // Cb stays within 96 to 166 and Cr within 97 to 167, so neither wraps.
            picture->CbRow(y)[x] = static_cast<BYTE>(96 + x % 64 + random() % 8);
            picture->CrRow(y)[x] = static_cast<BYTE>(160 - y % 64 + random() % 8);
        }
    return picture;
}

void OwnConversion(benchmark::State& state, bool vector) {
    const LONG width = static_cast<LONG>(state.range(0)),
               height = static_cast<LONG>(state.range(1));
    auto picture = Picture(width, height);
    CRgbBuffer target;
    if (!picture || target.Allocate(width, height, CRgbBuffer::kLayoutPadded24) != 0) {
        state.SkipWithError("memory");
        return;
    }
    // This switch outlives the call, so it is set back to true after the loop; otherwise a plain
    // run would affect later benchmarks. The early return above leaves it untouched.
    SetYCbCrVectorRows(vector);
    for (auto _ : state) {
        // A converter is built on every pass, so its set-up counts in the measured time, while the
        // peer's decoder is created once before its loop.
        std::unique_ptr<CYCbCrConverter> converter(MakeBgrConverter(picture->m_aCoefficients));
        if (converter->SetTarget(&target, 0, 0, width, height) != 0 ||
            converter->Convert(picture.get(), 0, 0) != 0)
            state.SkipWithError("convert");
        benchmark::DoNotOptimize(target.m_pPixels);
    }
    SetYCbCrVectorRows(true);
    state.SetItemsProcessed(state.iterations() * width * height);
}

void OwnVectorRows(benchmark::State& state) {
    OwnConversion(state, true);
}

void OwnPlainRows(benchmark::State& state) {
    OwnConversion(state, false);
}

void PeerPlanesToPixels(benchmark::State& state) {
    const int width = static_cast<int>(state.range(0)), height = static_cast<int>(state.range(1));
    auto picture = Picture(width, height);
    tjhandle decoder = tjInitDecompress();
    // Rounds the row up to a multiple of 4 bytes. Widths 160 and 1920 give 480 and 5760 with no
    // padding; a width of 161 would go from 483 to 484.
    const int pitch = (3 * width + 3) & ~3;
    std::vector<unsigned char> pixels(static_cast<size_t>(pitch) * height);
    const unsigned char* planes[3] = {picture->YRow(0), picture->CbRow(0), picture->CrRow(0)};
    // The strides equal the plane widths, so this relies on rows lying back to back in the buffer.
    const int strides[3] = {width, picture->m_nChromaWidth, picture->m_nChromaWidth};
    for (auto _ : state) {
        if (tjDecodeYUVPlanes(decoder, planes, strides, TJSAMP_420, pixels.data(), width, pitch,
                              height, TJPF_BGR, 0) != 0)
            state.SkipWithError("decode");
        benchmark::DoNotOptimize(pixels.data());
    }
    tjDestroy(decoder);
    // Items are pixels, as in OwnConversion, so the rates compare directly: 19,200 per pass at 160
    // x 120.
    state.SetItemsProcessed(state.iterations() * width * height);
}

BENCHMARK(OwnVectorRows)->Args({160, 120})->Args({1920, 1080});
BENCHMARK(OwnPlainRows)->Args({160, 120})->Args({1920, 1080});
BENCHMARK(PeerPlanesToPixels)->Args({160, 120})->Args({1920, 1080});

} // namespace

BENCHMARK_MAIN();
