// The embedded player beside GStreamer's own gst-play-1.0 on one 1080p H.264
// movie with sound (made by ffmpeg, removed afterwards). Both run as child
// processes taking turns, with the same decoder (playbin's choice), video
// converted once to blue-green-red-x at the frame's size, then scaled by
// nearest neighbour to the size of our video area, into a sink in real time
// (ours: the appsink behind the renderer's window on the headless backend,
// which scales as it paints; gst-play: videoconvert ! videoscale ! fakesink
// sync=true), and sound to fakesink sync=true.
//   first frame  opening the file to its first frame, both timed by the parent
//                between two lines of the child's output: ours from just
//                before OpenMovie to the video area showing the frame;
//                gst-play from "Now playing" (printed as it opens the file)
//                to its sink's preroll (verbose output, line buffered through
//                stdbuf); the child is then stopped. Also reported: spawn to
//                the first frame, which adds each program's own start-up
//                (ours: InitMovie, whose worker handshake waits one 50 ms
//                poll, and CreateMovieView; gst-play: GStreamer's start-up)
//   CPU          user + system time of the whole child (wait4) over the
//                movie's duration, the child playing it to the end (ours
//                then holds the last frame and closes the movie); also the
//                CPU inside a window of steady playback (/proc samples), and
//                the whole-child figure of a gst-play that does not scale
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
constexpr int kPlaybackRuns = 5;
// The playing window, from the start of the child: both have opened the file
// well before it and play until after it, so it holds neither's start-up nor
// end.
constexpr std::chrono::milliseconds kPlayingFrom(1000);
constexpr std::chrono::milliseconds kPlayingTo(4500);
constexpr int kFrameWidth = 1920;
constexpr int kFrameHeight = 1080;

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

bool Say(const char* line) {
    const size_t n = std::strlen(line);
    return write(1, line, n) == ssize_t(n);
}

// Plays path to its end; with watch, only until the video area shows the
// first frame, writing "opening" before OpenMovie and "shown W H" after it,
// W x H being the size the renderer scales the frame to.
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
    if (watch && !Say("opening\n")) return 4;
    if (!media.OpenMovie(path, 0, 1, 0)) return 3;
    HWND video = media.m_wndVideo.GetHwnd();
    bool shown = false;
    const auto end = Clock::now() + std::chrono::seconds(int(kSeconds) * 4);
    // Watching: pump and look every millisecond until the frame shows.
    while (watch && !shown && Clock::now() < end) {
        qvlt::headless::PumpUntilIdle();
        if (Shown(video)) {
            shown = true;
            RECT area{};
            GetClientRect(GetWindow(video, GW_CHILD), &area);
            char line[64];
            std::snprintf(line, sizeof line, "shown %ld %ld\n", long(area.right),
                          long(area.bottom));
            if (!Say(line)) return 4;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // Playing: a message loop that blocks as the application's does, woken by
    // the renderer's frames, the worker's Stop at the end and a timer.
    if (!watch) {
        shown = true;
        SetTimer(canvas, 1, 50, nullptr);
        MSG msg;
        while (media.m_bPlaying && Clock::now() < end && GetMessageW(&msg, nullptr, 0, 0) > 0) {
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
        KillTimer(canvas, 1);
    }
    media.CloseMovie();
    media.FreeMovie();
    DestroyWindow(canvas);
    return shown && (watch || !media.m_bPlaying) ? 0 : 5;
}

// --- The parent ----------------------------------------------------------

struct Run {
    bool ok = false;
    double firstMs = -1; // spawn to the first-frame marker
    double openMs = -1;  // the opening marker to the first-frame marker
    int areaWidth = 0;   // two numbers after the first-frame marker, ours only
    int areaHeight = 0;
    double playingCpu = -1; // CPU seconds per second inside the playing window
    double cpuSeconds = 0;
};

// What a child prints as it opens the file and as its first frame shows.
struct Markers {
    const char* opening;
    const char* shown;
};

// User + system seconds the process has used so far (all its threads), or -1.
double CpuSoFar(pid_t pid) {
    char path[64];
    std::snprintf(path, sizeof path, "/proc/%d/stat", int(pid));
    FILE* file = std::fopen(path, "r");
    if (!file) return -1;
    char text[1024];
    const size_t n = std::fread(text, 1, sizeof text - 1, file);
    std::fclose(file);
    text[n] = 0;
    // Fields 14 and 15 (utime, stime) follow the command name, which may hold spaces.
    const char* after = std::strrchr(text, ')');
    unsigned long user = 0, system = 0;
    if (!after || std::sscanf(after + 2, "%*c %*d %*d %*d %*d %*d %*u %*u %*u %*u %*u %lu %lu",
                              &user, &system) != 2)
        return -1;
    return double(user + system) / double(sysconf(_SC_CLK_TCK));
}

// Spawns args with stdout on a pipe (stderr discarded) and waits for its end;
// with markers, the times at which their lines arrive, the child being
// stopped after the second (its exit status then does not count). Without
// markers, the child's CPU is also sampled over the playing window.
Run Spawn(const std::vector<std::string>& args, const Markers* markers) {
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
    double openedMs = -1;
    if (spawned && !markers) {
        std::this_thread::sleep_until(start + kPlayingFrom);
        const double from = CpuSoFar(pid);
        std::this_thread::sleep_until(start + kPlayingTo);
        const double to = CpuSoFar(pid);
        if (from >= 0 && to >= from)
            run.playingCpu =
                (to - from) / std::chrono::duration<double>(kPlayingTo - kPlayingFrom).count();
    }
    while (spawned && (n = read(pipeFds[0], buffer, sizeof buffer)) > 0) {
        if (!markers || run.firstMs >= 0) continue;
        const double now = Ms(Clock::now() - start);
        pending.append(buffer, size_t(n));
        if (openedMs < 0 && pending.find(markers->opening) != std::string::npos) openedMs = now;
        if (const size_t at = pending.find(markers->shown);
            openedMs >= 0 && at != std::string::npos) {
            run.firstMs = now;
            run.openMs = now - openedMs;
            std::sscanf(pending.c_str() + at + std::strlen(markers->shown), "%d %d", &run.areaWidth,
                        &run.areaHeight);
            kill(pid, SIGTERM);
        }
        // Keep a tail long enough for a marker cut between two reads.
        pending.erase(0, pending.size() > 4096 ? pending.size() - 4096 : 0);
    }
    close(pipeFds[0]);
    int status = 0;
    rusage usage{};
    if (!spawned || wait4(pid, &status, 0, &usage) != pid) return run;
    run.cpuSeconds = double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                     double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    run.ok = markers ? run.firstMs >= 0 : WIFEXITED(status) && WEXITSTATUS(status) == 0;
    return run;
}

// gst-play with the video converted to blue-green-red-x at the frame's size,
// then, with an area, scaled to it by nearest neighbour as our renderer does
// (both sizes are stated, or the scaling would move ahead of the conversion
// and make it cheaper); verbose for its sink's preroll line.
std::vector<std::string> Peer(const std::string& movie, bool verbose, int areaWidth,
                              int areaHeight) {
    std::string video =
        "videoconvert ! video/x-raw,format=BGRx,width=" + std::to_string(kFrameWidth) +
        ",height=" + std::to_string(kFrameHeight);
    if (areaWidth > 0 && areaHeight > 0)
        video += " ! videoscale method=nearest-neighbour ! video/x-raw,width=" +
                 std::to_string(areaWidth) + ",height=" + std::to_string(areaHeight);
    video += verbose ? " ! fakesink sync=true silent=false" : " ! fakesink sync=true";
    std::vector<std::string> args{"stdbuf", "-oL", "gst-play-1.0", "--no-interactive"};
    if (verbose) args.push_back("-v");
    args.insert(args.end(), {"--videosink", video, "--audiosink", "fakesink sync=true", movie});
    return args;
}

void BM_PlayerBesideGstPlay(benchmark::State& state) {
    const fs::path dir = fs::temp_directory_path() / ("qvlt-playbench-" + std::to_string(getpid()));
    fs::create_directories(dir);
    const std::string movie = (dir / "testsrc-1080p.mp4").string();
    const std::string make =
        "ffmpeg -v error -y -f lavfi -i testsrc=size=" + std::to_string(kFrameWidth) + "x" +
        std::to_string(kFrameHeight) + ":rate=25:duration=" + std::to_string(int(kSeconds)) +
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
    const Markers oursMarkers{"opening\n", "shown "};
    const Markers peerMarkers{"Now playing", "last-message = preroll"};
    std::vector<double> oursFirst, oursOpen, peerFirst, peerOpen, oursCpu, peerCpu, bareCpu;
    std::vector<double> oursPlaying, peerPlaying;
    int areaWidth = 0, areaHeight = 0; // what our renderer scales to, as ours reports it
    bool ok = true;
    for (auto _ : state) {
        for (int i = 0; i < kFirstFrameRuns && ok; ++i) {
            const Run ours = Spawn({self, "--play-watch", movie}, &oursMarkers);
            areaWidth = ours.areaWidth;
            areaHeight = ours.areaHeight;
            const Run peer = Spawn(Peer(movie, true, areaWidth, areaHeight), &peerMarkers);
            ok = ours.ok && peer.ok && areaWidth > 0 && areaHeight > 0;
            oursFirst.push_back(ours.firstMs);
            oursOpen.push_back(ours.openMs);
            peerFirst.push_back(peer.firstMs);
            peerOpen.push_back(peer.openMs);
        }
        for (int i = 0; i < kPlaybackRuns && ok; ++i) {
            const Run ours = Spawn({self, "--play", movie}, nullptr);
            const Run peer = Spawn(Peer(movie, false, areaWidth, areaHeight), nullptr);
            const Run bare = Spawn(Peer(movie, false, 0, 0), nullptr);
            ok = ours.ok && peer.ok && bare.ok;
            oursCpu.push_back(ours.cpuSeconds / kSeconds);
            peerCpu.push_back(peer.cpuSeconds / kSeconds);
            bareCpu.push_back(bare.cpuSeconds / kSeconds);
            oursPlaying.push_back(ours.playingCpu);
            peerPlaying.push_back(peer.playingCpu);
            ok = ok && ours.playingCpu >= 0 && peer.playingCpu >= 0;
        }
    }
    fs::remove_all(dir);
    if (!ok) {
        state.SkipWithError("a player failed to play the movie");
        return;
    }
    const double of = Median(oursFirst), pf = Median(peerFirst);
    const double oo = Median(oursOpen), po = Median(peerOpen);
    const double oc = Median(oursCpu), pc = Median(peerCpu);
    state.counters["cores"] = double(std::thread::hardware_concurrency());
    double load = 0;
    if (getloadavg(&load, 1) == 1) state.counters["load"] = load;
    state.counters["ours_open_to_shown_ms"] = oo;
    state.counters["gstplay_open_to_preroll_ms"] = po;
    state.counters["first_ratio"] = po > 0 ? oo / po : 0;
    state.counters["ours_spawn_to_shown_ms"] = of;
    state.counters["gstplay_spawn_to_preroll_ms"] = pf;
    state.counters["spawn_first_ratio"] = pf > 0 ? of / pf : 0;
    state.counters["ours_cpu_s_per_s"] = oc;
    state.counters["gstplay_cpu_s_per_s"] = pc;
    state.counters["cpu_ratio"] = pc > 0 ? oc / pc : 0;
    const double op = Median(oursPlaying), pp = Median(peerPlaying);
    state.counters["ours_playing_cpu_s_per_s"] = op;
    state.counters["gstplay_playing_cpu_s_per_s"] = pp;
    state.counters["playing_cpu_ratio"] = pp > 0 ? op / pp : 0;
    // For comparison: gst-play converting only, showing the frame nowhere.
    const double bc = Median(bareCpu);
    state.counters["gstplay_unscaled_cpu_s_per_s"] = bc;
    state.counters["cpu_ratio_vs_unscaled"] = bc > 0 ? oc / bc : 0;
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
