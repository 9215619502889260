// Start-up cost of a whole program: `mediuminfo` on one small camera JPEG
// beside `exiv2 -pa` on the same file, each run as its own process, taking
// turns so that both see the same machine. The counters give the median
// wall time of each and their ratio.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <string>
#include <vector>

extern char** environ;

namespace {

const std::string kPhoto = QVLT_SOURCE_DIR "/samples/photos/camera-tower.jpg";

std::string ProgramFolder() {
    char buffer[PATH_MAX];
    const ssize_t n = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    std::string path(buffer, n > 0 ? size_t(n) : 0);
    return path.substr(0, path.rfind('/'));
}

// Runs argv with its output discarded; the wall time in milliseconds, or a
// negative value when the program could not run or failed.
double RunMs(const std::vector<std::string>& args) {
    std::vector<char*> argv;
    for (const std::string& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    const auto start = std::chrono::steady_clock::now();
    pid_t pid = 0;
    int status = 0;
    const bool ran = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ) == 0 &&
                     waitpid(pid, &status, 0) == pid;
    const auto end = std::chrono::steady_clock::now();
    posix_spawn_file_actions_destroy(&actions);
    if (!ran || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return -1;
    return std::chrono::duration<double, std::milli>(end - start).count();
}

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

void BM_MediumInfoBesideExiv2(benchmark::State& state) {
    const std::vector<std::string> ours{ProgramFolder() + "/mediuminfo", kPhoto};
    const std::vector<std::string> peer{"exiv2", "-pa", kPhoto};
    std::vector<double> oursMs, peerMs;
    for (auto _ : state) {
        const double a = RunMs(ours), b = RunMs(peer);
        if (a < 0 || b < 0) {
            state.SkipWithError("mediuminfo or exiv2 did not run (is exiv2 installed?)");
            return;
        }
        oursMs.push_back(a);
        peerMs.push_back(b);
    }
    const double a = Median(oursMs), b = Median(peerMs);
    state.counters["mediuminfo_ms"] = a;
    state.counters["exiv2_ms"] = b;
    state.counters["ratio"] = b > 0 ? a / b : 0;
}
BENCHMARK(BM_MediumInfoBesideExiv2)->Iterations(100)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
