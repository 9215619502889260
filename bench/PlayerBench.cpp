// The embedded player beside GStreamer's own gst-play-1.0 on one 1080p H.264
// movie with sound (made by ffmpeg, removed afterwards). Both run as child
// processes taking turns, video to a frame sink converting to blue-green-red-x
// (ours: the appsink behind the renderer's window on the headless backend;
// gst-play: videoconvert ! BGRx ! fakesink) and sound to fakesink.
//   first frame  spawn to the first frame: ours when the video area shows it,
//                gst-play when its sink prerolls (its verbose output, line
//                buffered through stdbuf), the child then stopped; ours also
//                reports OpenMovie to the frame alone
//   CPU          user + system time of the whole child (wait4) over the
//                movie's duration, the child playing it to the end
// Counters are medians; the ratios are ours / gst-play.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "module/player/Media.h"
#include "platform/backend/headless.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr double kSeconds = 5;
constexpr int kFirstFrameRuns = 7;
constexpr int kPlaybackRuns = 3;
const char kVideoSink[] = "videoconvert ! video/x-raw,format=BGRx ! fakesink sync=true";
const char kVerboseVideoSink[] =
    "videoconvert ! video/x-raw,format=BGRx ! fakesink sync=true silent=false";

double Ms(Clock::duration d) {
    return std::chrono::duration<double, std::milli>(d).count();
}

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

std::string Self() {
    char buffer[PATH_MAX];
    const ssize_t n = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    return std::string(buffer, n > 0 ? size_t(n) : 0);
}

// --- The child that plays with CMedia -----------------------------------

LRESULT CALLBACK CanvasProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    return DefWindowProcW(hwnd, msg, wp, lp);
}

bool Shown(HWND video) {
    const qvlt::headless::Picture shot = qvlt::headless::Capture(video);
    if (shot.width < 4 || shot.height < 4) return false;
    for (int y = 1; y < 4; ++y)
        for (int x = 1; x < 4; ++x)
            if (shot.At(shot.width * x / 4, shot.height * y / 4) != 0) return true;
    return false;
}

// Plays path to its end; with watch, only until the video area shows the
// first frame, writing "shown <ms from OpenMovie>" to stdout.
int PlayChild(const char* path, bool watch) {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = CanvasProc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = u"BenchCanvas";
    RegisterClassExW(&wc);
    // A quarter of the frame's area: the renderer scales as in the large view.
    HWND canvas = CreateWindowExW(0, u"BenchCanvas", u"", WS_POPUP | WS_VISIBLE, 0, 0, 964, 560,
                                  nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
    CMedia media;
    if (!canvas || media.InitMovie() != 1 ||
        !media.CreateMovieView(GetModuleHandleW(nullptr), canvas))
        return 2;
    const auto start = Clock::now();
    if (!media.OpenMovie(path, 0, 1, 0)) return 3;
    HWND video = media.m_wndVideo.GetHwnd();
    bool shown = !watch;
    const auto end = start + std::chrono::seconds(int(kSeconds) * 4);
    while (Clock::now() < end) {
        qvlt::headless::PumpUntilIdle();
        if (!shown && Shown(video)) {
            shown = true;
            char line[64];
            const int n =
                std::snprintf(line, sizeof line, "shown %.3f\n", Ms(Clock::now() - start));
            if (write(1, line, size_t(n)) != n) return 4;
            break;
        }
        if (shown && !media.m_bPlaying) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(watch && !shown ? 1 : 5));
    }
    media.CloseMovie();
    media.FreeMovie();
    DestroyWindow(canvas);
    return shown && (watch || !media.m_bPlaying) ? 0 : 5;
}

// --- The parent ----------------------------------------------------------

struct Run {
    bool ok = false;
    double firstMs = -1; // spawn to the marker line
    double innerMs = -1; // the number after "shown", ours only
    double cpuSeconds = 0;
};

// Spawns args with stdout on a pipe (stderr discarded) and waits for its end;
// with marker, the time to the first line containing it, after which the
// child is stopped (its exit status then does not count).
Run Spawn(const std::vector<std::string>& args, const char* marker) {
    Run run;
    std::vector<char*> argv;
    for (const std::string& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    int pipeFds[2];
    if (pipe(pipeFds) != 0) return run;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 1);
    posix_spawn_file_actions_addclose(&actions, pipeFds[0]);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    const auto start = Clock::now();
    pid_t pid = 0;
    const bool spawned = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ) == 0;
    posix_spawn_file_actions_destroy(&actions);
    close(pipeFds[1]);
    std::string pending;
    char buffer[65536];
    ssize_t n = 0;
    while (spawned && (n = read(pipeFds[0], buffer, sizeof buffer)) > 0) {
        if (!marker || run.firstMs >= 0) continue;
        pending.append(buffer, size_t(n));
        size_t at = pending.find(marker);
        if (at == std::string::npos) {
            pending.erase(0, pending.size() > 4096 ? pending.size() - 4096 : 0);
            continue;
        }
        run.firstMs = Ms(Clock::now() - start);
        const size_t eol = pending.find('\n', at);
        run.innerMs = std::atof(pending.substr(at + std::strlen(marker), eol - at).c_str());
        kill(pid, SIGTERM);
    }
    close(pipeFds[0]);
    int status = 0;
    rusage usage{};
    if (!spawned || wait4(pid, &status, 0, &usage) != pid) return run;
    run.cpuSeconds = double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                     double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    run.ok = marker ? run.firstMs >= 0 : WIFEXITED(status) && WEXITSTATUS(status) == 0;
    return run;
}

std::vector<std::string> Peer(const std::string& movie, bool verbose) {
    std::vector<std::string> args{"stdbuf", "-oL", "gst-play-1.0", "--no-interactive"};
    if (verbose) args.push_back("-v");
    args.insert(args.end(), {"--videosink", verbose ? kVerboseVideoSink : kVideoSink, "--audiosink",
                             "fakesink sync=true", movie});
    return args;
}

void BM_PlayerBesideGstPlay(benchmark::State& state) {
    const fs::path dir = fs::temp_directory_path() / ("qvlt-playbench-" + std::to_string(getpid()));
    fs::create_directories(dir);
    const std::string movie = (dir / "testsrc-1080p.mp4").string();
    const std::string make =
        "ffmpeg -v error -y -f lavfi -i testsrc=size=1920x1080:rate=25:duration=" +
        std::to_string(int(kSeconds)) +
        " -f lavfi -i sine=frequency=440:sample_rate=48000:duration=" +
        std::to_string(int(kSeconds)) +
        " -c:v libx264 -preset veryfast -pix_fmt yuv420p -c:a aac -shortest '" + movie + "'";
    if (std::system(make.c_str()) != 0) {
        fs::remove_all(dir);
        state.SkipWithError("ffmpeg could not make the 1080p movie");
        return;
    }
    setenv("QVLT_AUDIO_SINK", "fakesink", 1);
    setenv("QVLT_BACKEND", "headless", 1);
    const std::string self = Self();
    std::vector<double> oursFirst, oursOpen, peerFirst, oursCpu, peerCpu;
    bool ok = true;
    for (auto _ : state) {
        for (int i = 0; i < kFirstFrameRuns && ok; ++i) {
            const Run ours = Spawn({self, "--play-watch", movie}, "shown ");
            const Run peer = Spawn(Peer(movie, true), "last-message = preroll");
            ok = ours.ok && peer.ok;
            oursFirst.push_back(ours.firstMs);
            oursOpen.push_back(ours.innerMs);
            peerFirst.push_back(peer.firstMs);
        }
        for (int i = 0; i < kPlaybackRuns && ok; ++i) {
            const Run ours = Spawn({self, "--play", movie}, nullptr);
            const Run peer = Spawn(Peer(movie, false), nullptr);
            ok = ours.ok && peer.ok;
            oursCpu.push_back(ours.cpuSeconds / kSeconds);
            peerCpu.push_back(peer.cpuSeconds / kSeconds);
        }
    }
    fs::remove_all(dir);
    if (!ok) {
        state.SkipWithError("a player failed to play the movie");
        return;
    }
    const double of = Median(oursFirst), pf = Median(peerFirst);
    const double oc = Median(oursCpu), pc = Median(peerCpu);
    state.counters["cores"] = double(std::thread::hardware_concurrency());
    state.counters["ours_first_ms"] = of;
    state.counters["ours_OpenMovie_to_shown_ms"] = Median(oursOpen);
    state.counters["gstplay_first_ms"] = pf;
    state.counters["first_ratio"] = pf > 0 ? of / pf : 0;
    state.counters["ours_cpu_s_per_s"] = oc;
    state.counters["gstplay_cpu_s_per_s"] = pc;
    state.counters["cpu_ratio"] = pc > 0 ? oc / pc : 0;
}
BENCHMARK(BM_PlayerBesideGstPlay)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    if (argc == 3 &&
        (std::strcmp(argv[1], "--play") == 0 || std::strcmp(argv[1], "--play-watch") == 0))
        return PlayChild(argv[2], std::strcmp(argv[1], "--play-watch") == 0);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
