// A whole baseline JPEG decoded to blue-green-red pixels, a fresh picture for
// every decode, beside the reference codec's tjDecompress2 into a fresh buffer:
// an Exif thumbnail's size and a 12-megapixel camera picture, both 4:2:0.
// Wall time with the vector forms; the portable build run under callgrind
// against the reference with JSIMD_FORCENONE=1 compares the plain forms
// (bench/compare_decode.sh runs both).
#include "module/exif/ByteStream.h"
#include "module/imaging/BandPool.h"
#include "module/readers/ExifThumbnail.h"
#include "module/runtime/DibBuffer.h"
#include "tests/support/JpegBuilder.h"

#include <benchmark/benchmark.h>
#include <turbojpeg.h>

#include <cstdlib>
#include <memory>
#include <vector>

using namespace qvlt::test;

namespace {

// Photo-like: smooth gradients with texture in one block row out of four.
const Bytes& Photo(int width, int height) {
    static std::vector<std::pair<std::pair<int, int>, Bytes>> cache;
    for (auto& entry : cache)
        if (entry.first == std::make_pair(width, height)) return entry.second;
    JpegEncodeOptions options;
    options.quality = 85;
    JpegPlanes planes = MakeTestPlanes(width, height, 3, options, 42);
    for (int c = 0; c < 3; ++c)
        for (int y = 0; y < planes.planeHeight[c]; ++y)
            for (int x = 0; x < planes.planeWidth[c]; ++x) {
                uint8_t& v = planes.planes[c][static_cast<size_t>(y) * planes.planeWidth[c] + x];
                if ((y / 8) % 4 != 0) v = static_cast<uint8_t>((x * 3 + y * 2 + c * 40) & 0xff);
            }
    cache.push_back({{width, height}, EncodeJpeg(planes, options)});
    return cache.back().second;
}

void OwnToBgr(benchmark::State& state) {
    const int width = static_cast<int>(state.range(0)), height = static_cast<int>(state.range(1));
    const Bytes& jpeg = Photo(width, height);
    CMemoryStream stream;
    if (stream.Assign(static_cast<DWORD>(jpeg.size()), jpeg.data()) != 0)
        state.SkipWithError("stream");
    for (auto _ : state) {
        CDibBuffer picture;
        try {
            DecodeJpegStream(stream, picture);
        } catch (int) {
            state.SkipWithError("decode");
            break;
        }
        benchmark::DoNotOptimize(picture.m_pPixels);
    }
    state.SetItemsProcessed(state.iterations() * width * height);
}

// All the work on the calling thread: what callgrind counts.
void OwnToBgrOneThread(benchmark::State& state) {
    SetResampleBandThreads(1);
    OwnToBgr(state);
    SetResampleBandThreads(0);
}

void PeerToBgr(benchmark::State& state) {
    const int width = static_cast<int>(state.range(0)), height = static_cast<int>(state.range(1));
    const Bytes& jpeg = Photo(width, height);
    tjhandle decoder = tjInitDecompress();
    const int pitch = (3 * width + 3) & ~3;
    for (auto _ : state) {
        std::unique_ptr<unsigned char[]> pixels(new unsigned char[size_t(pitch) * height]);
        if (tjDecompress2(decoder, jpeg.data(), static_cast<unsigned long>(jpeg.size()),
                          pixels.get(), width, pitch, height, TJPF_BGR, 0) != 0)
            state.SkipWithError("decode");
        benchmark::DoNotOptimize(pixels.get());
    }
    tjDestroy(decoder);
    state.SetItemsProcessed(state.iterations() * width * height);
}

// QVLT_BENCH_ITERATIONS=N runs every case exactly N times, so that an
// instruction count divided by N is the cost of a decode once the decoder's
// kept tables are warm (callgrind cannot afford the usual timing loop).
void Register() {
    const char* fixed = std::getenv("QVLT_BENCH_ITERATIONS");
    const benchmark::IterationCount iterations = fixed ? std::atoll(fixed) : 0;
    struct Case {
        const char* name;
        void (*run)(benchmark::State&);
        bool realTime;
    };
    for (const Case& c :
         {Case{"OwnToBgr", OwnToBgr, true}, Case{"OwnToBgrOneThread", OwnToBgrOneThread, false},
          Case{"PeerToBgr", PeerToBgr, true}}) {
        benchmark::internal::Benchmark* b = benchmark::RegisterBenchmark(c.name, c.run);
        b->Args({160, 120})->Args({4000, 3000})->Unit(benchmark::kMicrosecond);
        if (c.realTime) b->UseRealTime();
        if (iterations > 0) b->Iterations(iterations);
    }
}

} // namespace

int main(int argc, char** argv) {
    Register();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
