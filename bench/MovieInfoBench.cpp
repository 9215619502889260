// GetMediumInfo on a 10-second AVI and a 3-minute MP3, beside what it costs
// at least: libavformat opening the same file and probing its streams with
// default settings. The files are made by the ffmpeg tool in a temporary
// folder when the program starts.
#include <benchmark/benchmark.h>

#include <unistd.h>

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/log.h>
}

#include <cstdlib>
#include <filesystem>
#include <string>

#include "module/readers/table/MediumTypeTable.h"

namespace {

namespace fs = std::filesystem;

// Owns the temporary folder and both media files; ok stays false unless both were made, and the
// benchmarks check it before using a path.
struct Files {
    fs::path dir;
    std::string avi, mp3;
    bool ok = false;

    Files() {
        // mkdtemp replaces the X's in place, so the array must be writable; on failure dir stays
        // empty and ok false.
        char pattern[] = "/tmp/qvlt_movie_benchXXXXXX";
        if (!mkdtemp(pattern)) return;
        dir = pattern;
        avi = (dir / "clip.avi").string();
        mp3 = (dir / "song.mp3").string();
        // The && skips the MP3 once the AVI has failed. At 128 kbit/s, 180 seconds of sound come
        // to about 2.9 MB.
        ok = Make("-f lavfi -i testsrc=size=640x480:rate=30:duration=10 -f lavfi -i "
                  "sine=sample_rate=44100:duration=10 -c:v mjpeg -q:v 5 -c:a pcm_s16le -ac 2",
                  avi) &&
             Make("-f lavfi -i sine=sample_rate=44100:duration=180 -ac 2 -c:a libmp3lame -b:a 128k",
                  mp3);
    }
    ~Files() {
        // An empty dir means no folder was created, so there is nothing to remove.
        if (!dir.empty()) fs::remove_all(dir);
    }
    // True only when the shell reports exit status 0. The output path is put in single quotes, so
    // it must not contain one itself.
    static bool Make(const std::string& args, const std::string& out) {
        const std::string command = "ffmpeg -y -v error -nostdin " + args + " '" + out + "'";
        return std::system(command.c_str()) == 0;
    }
};

// Built on the first call, which is the ok check of the first benchmark to run, so ffmpeg's work
// falls outside the timed loops; destroyed at normal process exit.
Files& Media() {
    static Files files;
    return files;
}

void ReaderInfo(benchmark::State& state, const std::string& path) {
    for (auto _ : state) {
        MediumInfo info{};
        if (GetMediumInfo(path, info) != 0) state.SkipWithError("GetMediumInfo failed");
        benchmark::DoNotOptimize(info);
    }
}

void BareProbe(benchmark::State& state, const std::string& path) {
    // This level is global to the process and stays set for benchmarks that run later.
    av_log_set_level(AV_LOG_QUIET);
    for (auto _ : state) {
        // Null makes avformat_open_input allocate the context. When opening fails it frees that
        // itself, so the break leaves nothing to close.
        AVFormatContext* fmt = nullptr;
        if (avformat_open_input(&fmt, path.c_str(), nullptr, nullptr) < 0) {
            state.SkipWithError("open failed");
            break;
        }
        if (avformat_find_stream_info(fmt, nullptr) < 0) state.SkipWithError("probe failed");
        benchmark::DoNotOptimize(fmt->duration);
        // Also reached after a failed probe, so every context that was opened is released within
        // its own pass.
        avformat_close_input(&fmt);
    }
}

void BM_GetMediumInfo_Avi10s(benchmark::State& state) {
    if (!Media().ok) return state.SkipWithError("ffmpeg could not make the files");
    ReaderInfo(state, Media().avi);
}
void BM_BareLibavformat_Avi10s(benchmark::State& state) {
    if (!Media().ok) return state.SkipWithError("ffmpeg could not make the files");
    BareProbe(state, Media().avi);
}
void BM_GetMediumInfo_Mp3_3min(benchmark::State& state) {
    if (!Media().ok) return state.SkipWithError("ffmpeg could not make the files");
    ReaderInfo(state, Media().mp3);
}
void BM_BareLibavformat_Mp3_3min(benchmark::State& state) {
    if (!Media().ok) return state.SkipWithError("ffmpeg could not make the files");
    BareProbe(state, Media().mp3);
}

// Each reader case is followed by the bare probe of the same file in the same unit, so
// neighbouring rows can be compared directly.
BENCHMARK(BM_GetMediumInfo_Avi10s)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BareLibavformat_Avi10s)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_GetMediumInfo_Mp3_3min)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BareLibavformat_Mp3_3min)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
