// The 16-bit TIFF library over arbitrary file contents: open, describe, and
// read the picture and thumbnail as the wide TIFF decoder does.
#include "hostapp/GRTIFF16/GRTiff16.h"

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace {

// Buffers a caller would give; larger pictures are only described.
constexpr uint32_t kMaxBuffer = 64u << 20;

void ReadOne(GRTIFF16_HANDLE& handle, bool thumb) {
    auto read = thumb ? GRTiff16ReadThumbnail : GRTiff16ReadImage;
    uint32_t size = 0;
    if (read(&handle, nullptr, &size) != -5 || size > kMaxBuffer) return;
    std::vector<uint8_t> buffer(size);
    (void)read(&handle, buffer.data(), &size);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool initialised = GRTiff16Init() == 0;
    static const std::string path = "/tmp/grtiff16-fuzz-" + std::to_string(getpid()) + ".tif";
    if (!initialised) return 0;
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) return 0;
    if (size) std::fwrite(data, 1, size, file);
    std::fclose(file);

    GRTIFF16_HANDLE handle{};
    if (GRTiff16Open(path.c_str(), &handle) == 0) {
        GRTIFF16_INFO info{};
        if (GRTiff16IsTarget(&handle, &info) == 0 && info.dwIsTarget) {
            ReadOne(handle, false);
            ReadOne(handle, true);
        }
        (void)GRTiff16Close(&handle);
    }
    return 0;
}
