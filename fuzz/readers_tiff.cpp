// GetMediumInfo over arbitrary bytes in a .tif file, then the reader's
// thumbnail, as the large view and the mediuminfo tool use them.
#include "fuzz/FuzzInputFile.h"
#include "module/readers/table/MediumTypeTable.h"
#include "module/runtime/DibBuffer.h"

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string path = WriteFuzzInputFile("readers", ".tif", data, size);
    if (path.empty()) return 0;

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
