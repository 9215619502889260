// GetMediumInfo over arbitrary bytes in a .tif file, then the reader's
// thumbnail, as the large view and the mediuminfo tool use them.
#include "module/readers/MediumReader.h"
#include "module/runtime/DibBuffer.h"

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::string path = "/tmp/qvlt-readers-fuzz-" + std::to_string(getpid()) + ".tif";
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) return 0;
    if (size) std::fwrite(data, 1, size, file);
    std::fclose(file);

    MediumInfo info{};
    (void)GetMediumInfo(path, info);
    try {
        std::unique_ptr<CMediumReader> pReader(g_MediumTypeTable[1].pfnCreate());
        CDibBuffer thumbnail;
        pReader->LoadThumbnail(path, thumbnail);
        (void)pReader->GetThumbnailOrientation(path);
    } catch (int) {
    }
    return 0;
}
