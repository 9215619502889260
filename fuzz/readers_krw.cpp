// Arbitrary bytes as a .krw raw file through GetMediumInfo and the raw reader's
// thumbnail and preview picture loads, the way the large view and mediuminfo
// reach them.
#include "fuzz/FuzzInputFile.h"
#include "module/readers/media/KrwReader.h"
#include "module/readers/table/MediumTypeTable.h"
#include "module/runtime/DibBuffer.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <unistd.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string path = WriteFuzzInputFile("krw", ".krw", data, size);
    if (path.empty()) return 0;
    MediumInfo info{};
    (void)GetMediumInfo(path, info);
    try {
        CKrwReader reader;
        CDibBuffer thumbnail;
        reader.LoadThumbnail(path, thumbnail);
    } catch (int) {
    }
    try {
        CKrwReader reader;
        CDibBuffer picture;
        reader.LoadPicture(path, picture);
    } catch (int) {
    }
    std::remove(path.c_str());
    return 0;
}
