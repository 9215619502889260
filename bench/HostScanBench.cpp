// Catalogue scan of a generated library: 2,000 JPEG photos of 320 x 240
// with an Exif shooting date each, in folders of 100.
#include <benchmark/benchmark.h>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "bench/GeneratedPhotos.h"
#include "hostapp/QVLTMediumManager/QDRCatalogue.h"

namespace {

// The generated library goes away with the program.
struct TempLibrary {
    std::string path;
    ~TempLibrary() {
        std::error_code ec;
        std::filesystem::remove_all(path, ec);
        // The database and its two side files lie beside the folder, not in it, so remove_all does
        // not reach them. The error_code overloads keep a missing file from throwing out of the
        // destructor.
        for (const char* tail : {".sqlite", ".sqlite-wal", ".sqlite-shm"})
            std::filesystem::remove(path + tail, ec);
    }
};

const std::string& Library() {
    // Built on the first call and shared by both benchmarks, then removed when statics are
    // destroyed at exit.
    static const TempLibrary root{[] {
        std::string dir =
            std::string(getenv("TMPDIR") ? getenv("TMPDIR") : "/tmp") + "/qvlt-scan-XXXXXX";
        // mkdtemp writes the unique name over the X's in place, so dir must be a writable string.
        if (!mkdtemp(dir.data())) abort();
        const std::string jpeg = qvlt::bench::BaseJpeg();
        for (int i = 0; i < 2000; ++i) {
            const std::string folder = dir + "/" + std::to_string(i / 100);
            mkdir(folder.c_str(), 0700);
            char date[32];
            // Photo 250 gets "2010:11:27 12:10:10". Days stop at 28, so the date exists in every
            // month, and the text is always the 19 characters that ExifSegment's fixed count of 20
            // with the terminator needs.
            snprintf(date, sizeof date, "20%02d:%02d:%02d 12:%02d:%02d", i % 20, i % 12 + 1,
                     i % 28 + 1, i % 60, (i * 7) % 60);
            const std::string file = qvlt::bench::DatedJpeg(jpeg, date);
            FILE* f = fopen((folder + "/img" + std::to_string(i) + ".jpg").c_str(), "wb");
            fwrite(file.data(), 1, file.size(), f);
            fclose(f);
        }
        return dir;
    }()};
    return root.path;
}

void BM_FirstScanOf2000Jpegs(benchmark::State& state) {
    // Called ahead of the loop so that generating the photos is not timed.
    const std::string& lib = Library();
    size_t files = 0;
    for (auto _ : state) {
        const std::string db = lib + ".sqlite";
        // Each pass must start without a database, or the photos would already be catalogued; the
        // previous pass's cat is destroyed by now. These removals and Open are timed too.
        remove(db.c_str());
        remove((db + "-wal").c_str());
        remove((db + "-shm").c_str());
        CQDRCatalogue cat;
        cat.Open(db);
        CQDRCatalogue::ScanResult r;
        cat.ScanFolder(lib, &r);
        files += r.nAdded;
    }
    state.SetItemsProcessed(static_cast<int64_t>(files));
    state.counters["files_per_second"] =
        benchmark::Counter(static_cast<double>(files), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_FirstScanOf2000Jpegs)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void BM_RescanOfAnUnchanged2000JpegLibrary(benchmark::State& state) {
    const std::string& lib = Library();
    CQDRCatalogue cat;
    cat.Open(":memory:");
    // This untimed scan fills the in-memory catalogue, so the timed ones meet files it has already
    // seen.
    cat.ScanFolder(lib);
    size_t files = 0;
    for (auto _ : state) {
        CQDRCatalogue::ScanResult r;
        cat.ScanFolder(lib, &r);
        files += r.nFiles;
    }
    state.counters["files_per_second"] =
        benchmark::Counter(static_cast<double>(files), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_RescanOfAnUnchanged2000JpegLibrary)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
