// Arbitrary bytes as a .bmp file through GetMediumInfo and the BMP reader's
// picture load, the way the large view and mediuminfo reach them.
#include "module/readers/BmpReader.h"
#include "module/readers/MediumReader.h"
#include "module/runtime/DibBuffer.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <unistd.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::string path = "/tmp/qvlt-fuzz-bmp-" + std::to_string(getpid()) + ".bmp";
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) return 0;
    if (size) std::fwrite(data, 1, size, file);
    std::fclose(file);
    MediumInfo info{};
    (void)GetMediumInfo(path, info);
    try {
        CBmpReader reader;
        CDibBuffer picture;
        reader.LoadPicture(path, picture);
    } catch (int) {
    }
    std::remove(path.c_str());
    return 0;
}
