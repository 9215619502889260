// The large view on a 24-megapixel camera-sized JPEG beside Debian's feh and
// Pillow (python3-pil). Two generated photos of 6000 x 4000 pixels, four
// coloured quadrants under noise (a camera-like 4:2:0 file of ~7 MB each):
//   first pixels  spawn to the moment the screen shows the photo's four
//                 quadrants in the window's picture area: `largeview --library
//                 L --geometry 1000x700+0+0 A.jpg` (L already holds the folder,
//                 as a user's library does) and `feh -g 1000x700+0+0
//                 --scale-down A.jpg`, both on one virtual X server, taking
//                 turns, the screen read by single-pixel XGetImage calls
//   next photo    both photos open, the second's quadrants differ: from the
//                 key Right (xdotool, the window focused beforehand) to the
//                 second photo's quadrants on the screen
//   memory, CPU   resident set (VmRSS) and its peak (VmHWM) of each process
//                 once the first photo is shown, and the CPU time it has used
//                 by then (all threads, user and system: on a busy machine
//                 the part of the wall time that is the program's own)
//   pan step      in process: one WM_HSCROLL line step of the large view at
//                 zoom 5 over the photo on the headless backend (the view
//                 bitmap rebuilt by SetDrawPreview), beside Pillow resizing
//                 the same region of the decoded photo to the same size with
//                 BICUBIC (Image.resize with box), timed by its own loop;
//                 wall and thread CPU time, the latter steadier on a busy
//                 machine
// Counters are medians in milliseconds (MB for memory); ratios are ours /
// the peer's. The machine's core count and load average come with them.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <turbojpeg.h>
#include <vector>

#include "XScreenProbe.h"
#include "module/host/QDRDataManager.h"
#include "module/host/TRVImageProc.h"
#include "module/largeview/TRVImageDlg.h"
#include "platform/backend/headless.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int kPhotoW = 6000, kPhotoH = 4000;
constexpr int kWindowW = 1000, kWindowH = 700;
constexpr int kRuns = 7;
constexpr double kPatienceMs = 30000;

double Ms(Clock::duration d) {
    return std::chrono::duration<double, std::milli>(d).count();
}

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

std::string ProgramFolder() {
    char buffer[PATH_MAX];
    const ssize_t n = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    std::string path(buffer, n > 0 ? size_t(n) : 0);
    return path.substr(0, path.rfind('/'));
}

// The quadrants' colours from the top left, row by row.
struct Quadrants {
    uint32_t c[4];
};
constexpr uint32_t kRed = 0xDC1E1E, kGreen = 0x1EC81E, kBlue = 0x1E1ED2, kYellow = 0xDCD21E;
constexpr Quadrants kFirst{{kRed, kGreen, kBlue, kYellow}};
constexpr Quadrants kSecond{{kBlue, kYellow, kRed, kGreen}};

// A baseline 4:2:0 JPEG at quality 90 of the quadrants under noise of +-24.
std::string MakePhoto(const Quadrants& q) {
    std::vector<unsigned char> rgb(size_t(kPhotoW) * kPhotoH * 3);
    uint32_t noise = 2463534242u;
    for (int y = 0; y < kPhotoH; ++y)
        for (int x = 0; x < kPhotoW; ++x) {
            const uint32_t c = q.c[(y >= kPhotoH / 2) * 2 + (x >= kPhotoW / 2)];
            unsigned char* p = &rgb[(size_t(y) * kPhotoW + size_t(x)) * 3];
            for (int i = 0; i < 3; ++i) {
                noise ^= noise << 13;
                noise ^= noise >> 17;
                noise ^= noise << 5;
                const int v = int(c >> (16 - 8 * i) & 0xFF) + int(noise % 49) - 24;
                p[i] = static_cast<unsigned char>(std::clamp(v, 0, 255));
            }
        }
    tjhandle tj = tjInitCompress();
    unsigned char* out = nullptr;
    unsigned long size = 0;
    const int rc =
        tjCompress2(tj, rgb.data(), kPhotoW, 0, kPhotoH, TJPF_RGB, &out, &size, TJSAMP_420, 90, 0);
    std::string jpeg = rc == 0 ? std::string(reinterpret_cast<char*>(out), size) : std::string();
    tjFree(out);
    tjDestroy(tj);
    return jpeg;
}

bool Near(uint32_t got, uint32_t want) {
    for (int shift : {0, 8, 16})
        if (std::abs(int(got >> shift & 0xFF) - int(want >> shift & 0xFF)) > 60) return false;
    return true;
}

// Where a program shows its picture on the screen: the centre of its
// picture area; the quadrants are checked 200 pixels across and 150 down
// from it.
struct PictureArea {
    int cx, cy;
};
// Ours: the canvas over the window less the 93-pixel footer, the photo
// centred 2 right and 5 down; feh: centred in its window.
constexpr PictureArea kOurs{kWindowW / 2 + 2, (kWindowH - 93) / 2 + 5};
constexpr PictureArea kFeh{kWindowW / 2, kWindowH / 2};

bool Shows(const qvlt::bench::VirtualScreen& screen, PictureArea a, const Quadrants& q) {
    for (int i = 0; i < 4; ++i) {
        const int x = a.cx + (i % 2 ? 200 : -200), y = a.cy + (i / 2 ? 150 : -150);
        if (!Near(screen.Pixel(x, y), q.c[i])) return false;
    }
    return true;
}

// A child process on the virtual screen, with its output discarded.
class Child {
public:
    Child(const std::vector<std::string>& args, const std::vector<std::string>& env) {
        std::vector<char*> argv, envp;
        for (const std::string& a : args)
            argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        for (const std::string& e : env)
            envp.push_back(const_cast<char*>(e.c_str()));
        envp.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        if (posix_spawnp(&m_pid, argv[0], &actions, nullptr, argv.data(), envp.data()) != 0)
            m_pid = 0;
        posix_spawn_file_actions_destroy(&actions);
    }
    ~Child() { Stop(); }
    pid_t Pid() const { return m_pid; }
    // Waits for the end; the exit status, or -1.
    int Wait() {
        int status = 0;
        if (m_pid <= 0 || waitpid(m_pid, &status, 0) != m_pid) return -1;
        m_pid = 0;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    void Stop() {
        if (m_pid <= 0) return;
        kill(m_pid, SIGTERM);
        Wait();
    }
    // A line of /proc/<pid>/status in MB ("VmRSS", "VmHWM").
    double StatusMB(const char* key) const {
        std::ifstream in("/proc/" + std::to_string(m_pid) + "/status");
        std::string line;
        while (std::getline(in, line))
            if (line.rfind(std::string(key) + ":", 0) == 0)
                return std::atof(line.c_str() + std::strlen(key) + 1) / 1024.0;
        return 0;
    }

    // User and system time of the whole process so far (/proc/<pid>/stat).
    double CpuMs() const {
        std::ifstream in("/proc/" + std::to_string(m_pid) + "/stat");
        std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        const size_t end = stat.rfind(')');
        if (end == std::string::npos) return 0;
        std::istringstream fields(stat.substr(end + 2));
        std::string field;
        double ticks = 0;
        // Fields 3 to 15 of the line: utime and stime are the last two.
        for (int i = 3; i <= 15 && fields >> field; ++i)
            if (i >= 14) ticks += std::atof(field.c_str());
        return ticks * 1000.0 / double(sysconf(_SC_CLK_TCK));
    }

private:
    pid_t m_pid = 0;
};

// Polls until `done` holds; false at the deadline.
bool PollUntil(const std::function<bool()>& done, double patienceMs = kPatienceMs) {
    const auto start = Clock::now();
    while (!done()) {
        if (Ms(Clock::now() - start) > patienceMs) return false;
        std::this_thread::sleep_for(std::chrono::microseconds(500));
    }
    return true;
}

int RunQuietly(const std::vector<std::string>& args, const std::vector<std::string>& env) {
    Child c(args, env);
    return c.Wait();
}

// The window of a process (xdotool search --pid) given the keyboard focus.
bool FocusWindowOf(pid_t pid, const std::string& display) {
    const std::string command = "DISPLAY=" + display +
                                " xdotool search --sync --onlyvisible --pid " +
                                std::to_string(pid) + " '' windowfocus --sync >/dev/null 2>&1";
    return std::system(command.c_str()) == 0;
}

struct Scene {
    fs::path dir;
    std::string first, second, library;
    std::vector<std::string> env; // of the children
    qvlt::bench::VirtualScreen screen;
    bool ready = false;
    std::string why;
};

Scene* g_scene = nullptr;

// Made on first use: only the benchmarks that run pay for the photos and
// the server.
Scene& TheScene() {
    static Scene* scene = [] {
        auto* s = g_scene = new Scene;
        s->dir = fs::temp_directory_path() / ("qvlt-lvbench-" + std::to_string(getpid()));
        fs::create_directories(s->dir / "photos");
        s->first = (s->dir / "photos" / "a.jpg").string();
        s->second = (s->dir / "photos" / "b.jpg").string();
        s->library = (s->dir / "library.sqlite").string();
        for (auto [path, q] : {std::pair{s->first, kFirst}, std::pair{s->second, kSecond}}) {
            const std::string jpeg = MakePhoto(q);
            std::ofstream(path, std::ios::binary) << jpeg;
        }
        // The second photo is the later one in date order.
        const auto now = fs::last_write_time(s->first);
        fs::last_write_time(s->second, now + std::chrono::hours(1));
        if (!s->screen.Start(1280, 1024)) {
            s->why = "Xvfb did not start";
            return s;
        }
        s->env.push_back("DISPLAY=" + s->screen.Name());
        for (const char* var :
             {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_STATE_HOME", "XDG_CACHE_HOME", "HOME"})
            s->env.push_back(std::string(var) + "=" + (s->dir / "home").string());
        s->env.push_back("QVLT_BACKEND=sdl");
        s->env.push_back("SDL_VIDEODRIVER=x11");
        s->env.push_back("PATH=" + std::string(getenv("PATH") ? getenv("PATH") : "/usr/bin"));
        fs::create_directories(s->dir / "home");
        // The library files the folder once, as it is before a user opens it.
        if (RunQuietly({ProgramFolder() + "/largeview", "--library", s->library, "--screenshot",
                        (s->dir / "warm.png").string(), s->first},
                       s->env) != 0) {
            s->why = "largeview could not file the photos";
            return s;
        }
        s->ready = true;
        return s;
    }();
    return *scene;
}

std::vector<std::string> Ours(const Scene& s, bool both) {
    const std::string geometry = std::to_string(kWindowW) + "x" + std::to_string(kWindowH) + "+0+0";
    std::vector<std::string> args{ProgramFolder() + "/largeview", "--library", s.library,
                                  "--geometry", geometry};
    args.push_back(both ? (s.dir / "photos").string() : s.first);
    return args;
}

std::vector<std::string> Feh(const Scene& s, bool both) {
    const std::string geometry = std::to_string(kWindowW) + "x" + std::to_string(kWindowH) + "+0+0";
    std::vector<std::string> args{"feh",        "-g",    geometry, "--scale-down",
                                  "--image-bg", "white", s.first};
    if (both) args.push_back(s.second);
    return args;
}

// One timed start: the milliseconds to the first photo's quadrants, and
// the process's memory then; negative when it did not show them.
struct Start {
    double ms = -1, cpuMs = 0, rssMB = 0, peakMB = 0;
};

Start TimeFirstPixels(Scene& s, const std::vector<std::string>& args, PictureArea area) {
    Start r;
    // The last run's window is gone from the screen first.
    PollUntil([&] { return !Shows(s.screen, area, kFirst); }, 5000);
    const auto start = Clock::now();
    Child child(args, s.env);
    if (!PollUntil([&] { return Shows(s.screen, area, kFirst); })) return r;
    r.ms = Ms(Clock::now() - start);
    r.cpuMs = child.CpuMs();
    r.rssMB = child.StatusMB("VmRSS");
    r.peakMB = child.StatusMB("VmHWM");
    return r;
}

double TimeNextPhoto(Scene& s, const std::vector<std::string>& args, PictureArea area) {
    PollUntil([&] { return !Shows(s.screen, area, kFirst); }, 5000);
    Child child(args, s.env);
    if (!PollUntil([&] { return Shows(s.screen, area, kFirst); })) return -1;
    if (!FocusWindowOf(child.Pid(), s.screen.Name())) return -1;
    // Whatever the program does once idle is done before the key.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    const auto start = Clock::now();
    Child key({"xdotool", "key", "Right"}, s.env);
    if (!PollUntil([&] { return Shows(s.screen, area, kSecond); })) return -1;
    const double ms = Ms(Clock::now() - start);
    key.Wait();
    return ms;
}

void Machine(benchmark::State& state) {
    double load[1] = {0};
    getloadavg(load, 1);
    state.counters["cores"] = double(std::thread::hardware_concurrency());
    state.counters["load1"] = load[0];
}

void BM_FirstPixelsBesideFeh(benchmark::State& state) {
    Scene& s = TheScene();
    if (!s.ready) {
        state.SkipWithError(s.why.c_str());
        return;
    }
    std::vector<double> ours, feh, oursCpu, fehCpu, oursRss, fehRss, oursPeak, fehPeak;
    for (auto _ : state) {
        const Start a = TimeFirstPixels(s, Ours(s, false), kOurs);
        const Start b = TimeFirstPixels(s, Feh(s, false), kFeh);
        if (a.ms < 0 || b.ms < 0) {
            state.SkipWithError(a.ms < 0 ? "largeview did not show the photo"
                                         : "feh did not show the photo (is feh installed?)");
            return;
        }
        ours.push_back(a.ms);
        feh.push_back(b.ms);
        oursCpu.push_back(a.cpuMs);
        fehCpu.push_back(b.cpuMs);
        oursRss.push_back(a.rssMB);
        fehRss.push_back(b.rssMB);
        oursPeak.push_back(a.peakMB);
        fehPeak.push_back(b.peakMB);
    }
    state.counters["largeview_ms"] = Median(ours);
    state.counters["feh_ms"] = Median(feh);
    state.counters["ratio"] = Median(ours) / Median(feh);
    state.counters["largeview_cpu_ms"] = Median(oursCpu);
    state.counters["feh_cpu_ms"] = Median(fehCpu);
    state.counters["largeview_rss_MB"] = Median(oursRss);
    state.counters["largeview_peak_MB"] = Median(oursPeak);
    state.counters["feh_rss_MB"] = Median(fehRss);
    state.counters["feh_peak_MB"] = Median(fehPeak);
    Machine(state);
}
BENCHMARK(BM_FirstPixelsBesideFeh)->Iterations(kRuns)->Unit(benchmark::kMillisecond);

void BM_NextPhotoBesideFeh(benchmark::State& state) {
    Scene& s = TheScene();
    if (!s.ready) {
        state.SkipWithError(s.why.c_str());
        return;
    }
    std::vector<double> ours, feh;
    for (auto _ : state) {
        const double a = TimeNextPhoto(s, Ours(s, true), kOurs);
        const double b = TimeNextPhoto(s, Feh(s, true), kFeh);
        if (a < 0 || b < 0) {
            state.SkipWithError(a < 0 ? "largeview did not step to the second photo"
                                      : "feh did not step to the second photo");
            return;
        }
        ours.push_back(a);
        feh.push_back(b);
    }
    state.counters["largeview_ms"] = Median(ours);
    state.counters["feh_ms"] = Median(feh);
    state.counters["ratio"] = Median(ours) / Median(feh);
    Machine(state);
}
BENCHMARK(BM_NextPhotoBesideFeh)->Iterations(kRuns)->Unit(benchmark::kMillisecond);

// --- The pan step in process ----------------------------------------------

struct StepTimes {
    double wallMs = -1, cpuMs = -1;
};

// Pillow's median wall and thread CPU times for resizing the box of the
// decoded photo to w x h.
StepTimes PillowMs(const std::string& photo, int x, int y, int w, int h, int outW, int outH) {
    const std::string script = "import sys, time\n"
                               "from PIL import Image\n"
                               "im = Image.open(sys.argv[1]); im.load()\n"
                               "x, y, w, h, ow, oh = map(int, sys.argv[2:8])\n"
                               "box = (x, y, x + w, y + h)\n"
                               "wall, cpu = [], []\n"
                               "for _ in range(41):\n"
                               "    t, c = time.perf_counter(), time.thread_time()\n"
                               "    im.resize((ow, oh), Image.BICUBIC, box=box)\n"
                               "    wall.append(time.perf_counter() - t)\n"
                               "    cpu.append(time.thread_time() - c)\n"
                               "wall.sort(); cpu.sort()\n"
                               "print(wall[20] * 1000, cpu[20] * 1000)\n";
    std::string command = "/usr/bin/python3 -c '";
    command += script;
    command += "' ";
    command += photo;
    for (int v : {x, y, w, h, outW, outH}) {
        command += ' ';
        command += std::to_string(v);
    }
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return {};
    char line[128] = {};
    const bool got = fgets(line, sizeof line, pipe) != nullptr;
    StepTimes t;
    if (pclose(pipe) == 0 && got && std::sscanf(line, "%lf %lf", &t.wallMs, &t.cpuMs) == 2)
        return t;
    return {};
}

double ThreadCpuMs() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return double(ts.tv_sec) * 1e3 + double(ts.tv_nsec) / 1e6;
}

void BM_PanStepAtZoom5BesidePillow(benchmark::State& state) {
    Scene& s = TheScene();
    if (!s.ready) {
        state.SkipWithError(s.why.c_str());
        return;
    }
    auto* item = new CQDRDataItem();
    item->SetPathName(s.first.c_str());
    CDataNode* leaf = CQDRDataManagerFactory::GetDataManager()->InsertDataItem(item);
    if (!leaf) {
        state.SkipWithError("the photo could not be filed");
        return;
    }
    std::vector<double> ours, oursCpu;
    int region[6] = {};
    bool zoomed = false;
    {
        CTRVImageDlg dlg;
        dlg.m_pTreeNode = leaf;
        dlg.m_rcHome = RECT{0, 0, kWindowW, kWindowH};
        bool ran = false;
        qvlt::headless::SetIdleHook([&] {
            if (ran) return false;
            ran = true;
            for (int i = 0; i < 4; ++i)
                dlg.OnBnClickedBtnZommN();
            HWND canvas = dlg.m_wndCanvas.GetHwnd();
            zoomed = dlg.m_iScale == 5 && dlg.m_pImageProc && dlg.m_pImageProc->GetImage(2);
            int step = SB_LINERIGHT;
            for (auto _ : state) {
                if (!zoomed) break;
                const auto start = Clock::now();
                const double cpu = ThreadCpuMs();
                ::SendMessageW(canvas, WM_HSCROLL, MAKEWPARAM(step, 0), 0);
                oursCpu.push_back(ThreadCpuMs() - cpu);
                ours.push_back(Ms(Clock::now() - start));
                step = step == SB_LINERIGHT ? SB_LINELEFT : SB_LINERIGHT;
            }
            if (zoomed) {
                // The region of the last step, as the view bitmap took it.
                const CDibBuffer* photo = dlg.m_pImageProc->GetImage(2);
                const int pw = photo->m_nWidth, ph = photo->m_nHeight;
                const int dw = dlg.m_dibView.m_nWidth, dh = dlg.m_dibView.m_nHeight;
                const int vw = dlg.m_nViewWidth, vh = dlg.m_nViewHeight;
                region[0] =
                    int(unsigned(dlg.m_nScrollX + (vw - dw) / 2) * unsigned(pw) / unsigned(vw));
                region[1] =
                    int(unsigned(dlg.m_nScrollY + (vh - dh) / 2) * unsigned(ph) / unsigned(vh));
                region[2] = std::min(pw * dw / vw, pw);
                region[3] = std::min(ph * dh / vh, ph);
                region[4] = dw;
                region[5] = dh;
            }
            dlg.EndDialog(2);
            return true;
        });
        dlg.DoModal();
        qvlt::headless::SetIdleHook({});
    }
    CQDRDataManagerFactory::GetDataManager()->RemoveDataItem(item);
    if (!zoomed) {
        state.SkipWithError("the large view did not zoom the photo");
        return;
    }
    const StepTimes pillow =
        PillowMs(s.first, region[0], region[1], region[2], region[3], region[4], region[5]);
    if (pillow.wallMs <= 0 || pillow.cpuMs <= 0) {
        state.SkipWithError("Pillow did not run (is python3-pil installed?)");
        return;
    }
    state.counters["largeview_ms"] = Median(ours);
    state.counters["pillow_ms"] = pillow.wallMs;
    state.counters["ratio"] = Median(ours) / pillow.wallMs;
    state.counters["largeview_cpu_ms"] = Median(oursCpu);
    state.counters["pillow_cpu_ms"] = pillow.cpuMs;
    state.counters["cpu_ratio"] = Median(oursCpu) / pillow.cpuMs;
    state.counters["region_w"] = region[2];
    state.counters["region_h"] = region[3];
    state.counters["view_w"] = region[4];
    state.counters["view_h"] = region[5];
    Machine(state);
}
BENCHMARK(BM_PanStepAtZoom5BesidePillow)->Iterations(41)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    // The in-process large view keeps its settings and trace out of the
    // user's folders, and draws on the headless backend.
    const fs::path home =
        fs::temp_directory_path() / ("qvlt-lvbench-home-" + std::to_string(getpid()));
    fs::create_directories(home);
    for (const char* var :
         {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_STATE_HOME", "XDG_CACHE_HOME", "HOME"})
        setenv(var, home.c_str(), 1);
    setenv("QVLT_BACKEND", "headless", 1);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::error_code ec;
    if (g_scene) {
        fs::remove_all(g_scene->dir, ec);
        delete g_scene; // stops the server
    }
    fs::remove_all(home, ec);
    return 0;
}
