// Arbitrary bytes read as a PNG, BMP or PPM picture, then scaled to a small
// and a mid-sized bitmap as the scaledib tool would.
#include "tools/scaledib/PictureFile.h"
#include "module/imaging/DibScale.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    CDibBuffer picture;
    std::string error;
    if (!ReadPictureBytes(data, size, picture, error)) return 0;
    // Keep runs short: huge pictures are read but not scaled.
    if (int64_t{picture.m_nWidth} * picture.m_nHeight > 1 << 20) return 0;
    for (int side : {5, 23}) {
        CDibBuffer out;
        if (!out.Create(side, side + 3, 24)) continue;
        ScaleDibRegion(out, picture, 0, 0, picture.m_nWidth, picture.m_nHeight);
    }
    return 0;
}
