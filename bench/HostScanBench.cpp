// Catalogue scan of a generated library: 2,000 JPEG photos of 320 x 240
// with an Exif shooting date each, in folders of 100.
#include <benchmark/benchmark.h>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <turbojpeg.h>
#include <vector>

#include "hostapp/QVLTMediumManager/QDRCatalogue.h"

namespace {

// APP1 Exif: TIFF header, IFD0 with one entry (ExifIFD pointer), Exif IFD
// with DateTimeOriginal. Offsets are from the TIFF header.
std::string ExifSegment(const std::string& date19) {
    std::string t = "II*";
    t += '\0';
    auto u16 = [&](unsigned v) {
        t += static_cast<char>(v & 0xFF);
        t += static_cast<char>(v >> 8);
    };
    auto u32 = [&](unsigned v) {
        u16(v & 0xFFFF);
        u16(v >> 16);
    };
    u32(8);
    u16(1);      // IFD0: 1 entry
    u16(0x8769); // ExifIFD pointer, LONG, at 26
    u16(4);
    u32(1);
    u32(26);
    u32(0);
    u16(1);      // Exif IFD: 1 entry
    u16(0x9003); // DateTimeOriginal, ASCII[20], at 44
    u16(2);
    u32(20);
    u32(44);
    u32(0);
    t += date19;
    t += '\0';
    std::string seg = "\xFF\xE1";
    const unsigned len = static_cast<unsigned>(2 + 6 + t.size());
    seg += static_cast<char>(len >> 8);
    seg += static_cast<char>(len & 0xFF);
    seg += std::string("Exif\0\0", 6);
    return seg + t;
}

std::string BaseJpeg() {
    const int w = 320, h = 240;
    std::vector<unsigned char> rgb(static_cast<size_t>(w) * h * 3);
    for (size_t i = 0; i < rgb.size(); ++i)
        rgb[i] = static_cast<unsigned char>((i * 7) ^ (i >> 9));
    tjhandle tj = tjInitCompress();
    unsigned char* out = nullptr;
    unsigned long size = 0;
    tjCompress2(tj, rgb.data(), w, 0, h, TJPF_RGB, &out, &size, TJSAMP_420, 85, 0);
    std::string jpeg(reinterpret_cast<char*>(out), size);
    tjFree(out);
    tjDestroy(tj);
    return jpeg;
}

// The generated library goes away with the program.
struct TempLibrary {
    std::string path;
    ~TempLibrary() {
        std::error_code ec;
        std::filesystem::remove_all(path, ec);
        for (const char* tail : {".sqlite", ".sqlite-wal", ".sqlite-shm"})
            std::filesystem::remove(path + tail, ec);
    }
};

const std::string& Library() {
    static const TempLibrary root{[] {
        std::string dir =
            std::string(getenv("TMPDIR") ? getenv("TMPDIR") : "/tmp") + "/qvlt-scan-XXXXXX";
        if (!mkdtemp(dir.data())) abort();
        const std::string jpeg = BaseJpeg();
        for (int i = 0; i < 2000; ++i) {
            const std::string folder = dir + "/" + std::to_string(i / 100);
            mkdir(folder.c_str(), 0700);
            char date[32];
            snprintf(date, sizeof date, "20%02d:%02d:%02d 12:%02d:%02d", i % 20, i % 12 + 1,
                     i % 28 + 1, i % 60, (i * 7) % 60);
            const std::string file = jpeg.substr(0, 2) + ExifSegment(date) + jpeg.substr(2);
            FILE* f = fopen((folder + "/img" + std::to_string(i) + ".jpg").c_str(), "wb");
            fwrite(file.data(), 1, file.size(), f);
            fclose(f);
        }
        return dir;
    }()};
    return root.path;
}

void BM_FirstScanOf2000Jpegs(benchmark::State& state) {
    const std::string& lib = Library();
    size_t files = 0;
    for (auto _ : state) {
        const std::string db = lib + ".sqlite";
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
