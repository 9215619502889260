// Arbitrary bytes as a .krw raw file through GetMediumInfo and the raw reader's
// thumbnail load, the way the large view and mediuminfo reach them.
#include "module/readers/MediumReader.h"
#include "module/readers/media/KrwReader.h"
#include "module/runtime/DibBuffer.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <unistd.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::string path = "/tmp/qvlt-fuzz-krw-" + std::to_string(getpid()) + ".krw";
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) return 0;
    if (size) std::fwrite(data, 1, size, file);
    std::fclose(file);
    MediumInfo info{};
    (void)GetMediumInfo(path, info);
    try {
        CKrwReader reader;
        CDibBuffer thumbnail;
        reader.LoadThumbnail(path, thumbnail);
    } catch (int) {
    }
    std::remove(path.c_str());
    return 0;
}
