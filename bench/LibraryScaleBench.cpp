// Growth of the catalogue with the library: a generated library of hard
// links (a few dozen small dated photos and two undated clips, linked into
// folders of 500), at 100,000 and 1,000,000 media. One of its days holds the
// 20,000 undated clips, as a bulk copy of files without a shooting date
// does. Reported per size: the first scan (the qvlt-catalog program); the
// largeview program on the known folder with --screenshot: time from its
// start to the first photo shown, from the window closing to the process
// gone (exit, with the rescan it stops), and its peak resident memory; in
// this process the load of the stored catalogue, its resident growth per
// medium, an unchanged rescan and closing; the rate of qvlt-catalog --list.
#include <algorithm>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <malloc.h>
#include <memory>
#include <random>
#include <spawn.h>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <time.h>
#include <unistd.h>
#include <utime.h>
#include <vector>

#include "bench/GeneratedPhotos.h"
#include "hostapp/QVLTMediumManager/QDRCatalogue.h"
#include "module/host/TreeModel.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

constexpr int kPhotoSources = 64; // each linked at most ~15,000 times
constexpr int kUndated = 20000;
constexpr int kPerFolder = 500;

double Seconds(std::chrono::steady_clock::time_point since) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

long ResidentBytes() {
    FILE* f = fopen("/proc/self/statm", "r");
    long pages = 0, resident = 0;
    if (f) {
        if (fscanf(f, "%ld %ld", &pages, &resident) != 2) resident = 0;
        fclose(f);
    }
    return resident * sysconf(_SC_PAGESIZE);
}

std::string ProgramFolder() {
    return fs::read_symlink("/proc/self/exe").parent_path().string();
}

// Runs a shell command and returns its wall time, or a negative time when
// it failed.
double Timed(const std::string& command) {
    const auto started = std::chrono::steady_clock::now();
    const int status = system(command.c_str());
    const double took = Seconds(started);
    return status == 0 ? took : -1;
}

long long MonotonicNs() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<long long>(ts.tv_sec) * 1000000000ll + ts.tv_nsec;
}

// One run of largeview --screenshot --times on the folder: seconds from the
// start to the photo shown and from the window closing to the process gone,
// and its peak resident memory. Negative times when it failed.
struct LargeViewRun {
    double dFirstPhoto = -1, dExit = -1;
    long nPeakBytes = 0;
};

LargeViewRun RunLargeView(const std::string& db, const std::string& folder,
                          const std::string& scratch) {
    const std::string program = ProgramFolder() + "/largeview";
    const std::string errors = scratch + "/largeview.err";
    std::vector<std::string> args = {program,      "--times", "--library",    db,
                                     "--geometry", "800x600", "--screenshot", scratch + "/lv.png",
                                     folder};
    std::vector<char*> argv;
    for (std::string& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t files;
    posix_spawn_file_actions_init(&files);
    posix_spawn_file_actions_addopen(&files, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&files, 2, errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    LargeViewRun run;
    const long long started = MonotonicNs();
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, program.c_str(), &files, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&files);
    if (spawned != 0) return run;
    int status = 0;
    rusage usage{};
    if (wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return run;
    const long long ended = MonotonicNs();
    long long shown = 0, closing = 0;
    if (FILE* f = fopen(errors.c_str(), "r")) {
        char line[256];
        while (fgets(line, sizeof line, f)) {
            sscanf(line, "largeview: shown at %lld", &shown);
            sscanf(line, "largeview: closing at %lld", &closing);
        }
        fclose(f);
    }
    if (!shown || !closing) return run;
    run.dFirstPhoto = static_cast<double>(shown - started) / 1e9;
    run.dExit = static_cast<double>(ended - closing) / 1e9;
    run.nPeakBytes = usage.ru_maxrss * 1024;
    return run;
}

// The library and its catalogue, removed when the run ends.
class GeneratedLibrary {
public:
    explicit GeneratedLibrary(int nMedia) {
        std::string dir =
            std::string(getenv("TMPDIR") ? getenv("TMPDIR") : "/tmp") + "/qvlt-scale-XXXXXX";
        if (!mkdtemp(dir.data())) abort();
        m_root = dir;
        const std::string sources = m_root + "/sources";
        m_library = m_root + "/library";
        m_db = m_root + "/catalog.sqlite";
        mkdir(sources.c_str(), 0700);
        mkdir(m_library.c_str(), 0700);
        const std::string jpeg = qvlt::bench::BaseJpeg();
        std::vector<std::string> photos, clips;
        for (int i = 0; i < kPhotoSources; ++i) {
            char date[32];
            snprintf(date, sizeof date, "%04d:%02d:%02d %02d:%02d:%02d", 2003 + i % 4, i % 12 + 1,
                     i % 28 + 1, i % 24, i % 60, (i * 7) % 60);
            photos.push_back(sources + "/photo" + std::to_string(i) + ".jpg");
            Write(photos.back(), qvlt::bench::DatedJpeg(jpeg, date));
        }
        for (int i = 0; i < 2; ++i) {
            clips.push_back(sources + "/clip" + std::to_string(i) + ".avi");
            Write(clips.back(), "RIFF");
            utimbuf times{1075680000, 1075680000}; // one day for every clip
            utime(clips.back().c_str(), &times);
        }
        const int undated = std::min(kUndated, nMedia / 5);
        for (int i = 0; i < nMedia; ++i) {
            const std::string folder = m_library + "/" + std::to_string(i / kPerFolder);
            if (i % kPerFolder == 0) mkdir(folder.c_str(), 0700);
            char name[32];
            const bool clip = i % 5 == 0 && i / 5 < undated;
            snprintf(name, sizeof name, "/IMG_%07d.%s", i, clip ? "avi" : "jpg");
            const std::string& source =
                clip ? clips[static_cast<size_t>(i) % 2] : photos[static_cast<size_t>(i) % 64];
            if (link(source.c_str(), (folder + name).c_str()) != 0) abort();
        }
        fs::remove_all(sources);
    }
    ~GeneratedLibrary() {
        std::error_code ec;
        fs::remove_all(m_root, ec);
    }
    const std::string& Root() const { return m_root; }
    const std::string& Folder() const { return m_library; }
    const std::string& Database() const { return m_db; }

private:
    static void Write(const std::string& path, const std::string& bytes) {
        FILE* f = fopen(path.c_str(), "wb");
        if (!f) abort();
        fwrite(bytes.data(), 1, bytes.size(), f);
        fclose(f);
    }
    std::string m_root, m_library, m_db;
};

void BM_LibraryScale(benchmark::State& state) {
    const int media = static_cast<int>(state.range(0));
    for (auto _ : state) {
        state.PauseTiming();
        const auto generating = std::chrono::steady_clock::now();
        GeneratedLibrary lib(media);
        state.counters["generate_s"] = Seconds(generating);
        const std::string tool = ProgramFolder() + "/qvlt-catalog --db " + lib.Database();
        state.counters["first_scan_s"] = Timed(tool + " " + lib.Folder() + " >/dev/null 2>&1");
        const LargeViewRun view = RunLargeView(lib.Database(), lib.Folder(), lib.Root());
        if (view.dFirstPhoto < 0) state.SkipWithError("largeview failed");
        state.counters["lv_first_photo_s"] = view.dFirstPhoto;
        state.counters["lv_exit_s"] = view.dExit;
        state.counters["lv_peak_MB"] = static_cast<double>(view.nPeakBytes) / 1e6;

        // Fresh heap, so the resident growth of the load is the catalogue's.
        malloc_trim(0);
        const long before = ResidentBytes();
        state.ResumeTiming();
        CQDRCatalogue cat;
        auto started = std::chrono::steady_clock::now();
        if (!cat.Open(lib.Database())) state.SkipWithError("cannot open the catalogue");
        state.counters["load_s"] = Seconds(started);
        state.counters["bytes_per_item"] =
            static_cast<double>(ResidentBytes() - before) / static_cast<double>(media);
        started = std::chrono::steady_clock::now();
        CQDRCatalogue::ScanResult r;
        if (!cat.ScanFolder(lib.Folder(), &r) || r.nFiles != static_cast<size_t>(media))
            state.SkipWithError("rescan did not find every medium");
        state.counters["rescan_s"] = Seconds(started);
        // Closing, split: the date tree first (what the catalogue does first
        // anyway), then the items and the database.
        started = std::chrono::steady_clock::now();
        cat.GetDateTreeModel()->DisposeAll();
        state.counters["close_tree_s"] = Seconds(started);
        cat.Close();
        state.counters["close_s"] = Seconds(started);
        state.PauseTiming();

        const double listing = Timed(tool + " --list >/dev/null");
        state.counters["list_per_s"] = listing > 0 ? media / listing : 0;
        state.ResumeTiming();
    }
    state.counters["media"] = media;
    state.counters["cores"] = std::thread::hardware_concurrency();
}
BENCHMARK(BM_LibraryScale)
    ->Arg(100000)
    ->Arg(1000000)
    ->Iterations(1)
    ->Unit(benchmark::kSecond)
    ->UseRealTime();

// One day of N media (a bulk copy of undated files): filed in random order,
// each stepped over once, then removed one by one in random order. The time
// per medium must not grow with the day.
void BM_DayOfManyMedia(benchmark::State& state) {
    const size_t count = static_cast<size_t>(state.range(0));
    std::vector<std::unique_ptr<CQDRDataItem>> items(count);
    std::vector<size_t> order(count);
    for (size_t i = 0; i < count; ++i) {
        order[i] = i;
        items[i] = std::make_unique<CQDRDataItem>();
        char path[48];
        snprintf(path, sizeof path, "/library/%zu/MOV_%07zu.avi", i % 40, i);
        items[i]->SetPathName(path);
        SYSTEMTIME st{};
        st.wYear = 2004;
        st.wMonth = 2;
        st.wDay = 2;
        st.wSecond = static_cast<WORD>(i % 60);
        items[i]->SetDate(st);
    }
    std::shuffle(order.begin(), order.end(), std::mt19937(7));
    for (auto _ : state) {
        CDateTreeModel tree;
        for (size_t i : order)
            tree.AddItem(items[i].get());
        size_t walked = 0;
        for (CQDRTreeNode* n = tree.GetFirstLeaf(); n; n = tree.GetNextTreeNode(n))
            ++walked;
        benchmark::DoNotOptimize(walked);
        for (size_t i : order)
            tree.DisposeItemNode(items[i].get());
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * count));
}
BENCHMARK(BM_DayOfManyMedia)
    ->Arg(5000)
    ->Arg(20000)
    ->Arg(80000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

} // namespace

BENCHMARK_MAIN();
