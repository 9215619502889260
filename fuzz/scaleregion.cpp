// Scaling geometry from arbitrary bytes: source, destination and region sizes
// and places (valid or not) and the tap count, with the rest of the bytes as
// pixels; the engines must refuse or fill the destination without reading or
// writing outside either picture.
#include "module/imaging/DibScale.h"
#include "module/imaging/PictureResample.h"
#include "module/imaging/ResampleKernels.h"

#include <cstddef>
#include <cstdint>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 10) return 0;
    const int sw = 1 + data[0] % 80, sh = 1 + data[1] % 80;
    const int dw = 1 + data[2] % 200, dh = 1 + data[3] % 200;
    // Region places may fall a little outside the source.
    const int x0 = int(data[4] % 90) - 5, y0 = int(data[5] % 90) - 5;
    const int rw = int(data[6] % 90) - 2, rh = int(data[7] % 90) - 2;
    const int taps = 3 + data[8] % 7; // 3 and 9 are outside 4 ... 8
    const bool vector = data[9] & 1;
    data += 10;
    size -= 10;

    std::vector<uint8_t> source(size_t(sw) * sh * 3);
    for (size_t i = 0; i < source.size(); ++i)
        source[i] = size ? data[i % size] : uint8_t(i);
    std::vector<uint8_t> out(size_t(dw) * dh * 3);
    SetResampleVectorPasses(vector);
    (void)ResampleCubic(source.data(), sw, sh, out.data(), dw, dh, x0, y0, rw, rh, -0.75, taps);
    (void)ResampleBoxCubic(source.data(), sw, sh, out.data(), dw, dh, x0, y0, rw, rh, -0.75);
    (void)ResamplePictureRegion(source.data(), sw, sh, out.data(), dw, dh, x0, y0, rw, rh);
    SetResampleVectorPasses(true);

    CDibBuffer dib, scaled;
    if (dib.Create(sw, sh, 24) && scaled.Create(dw, dh, 24)) {
        for (int y = 0; y < sh; ++y)
            for (int x = 0; x < sw; ++x) {
                const uint8_t* p = &source[(size_t(y) * sw + x) * 3];
                dib.SetPixel24(x, y, DWORD(p[0]) | DWORD(p[1]) << 8 | DWORD(p[2]) << 16);
            }
        ScaleDibRegion(scaled, dib, x0, y0, rw, rh);
    }
    return 0;
}
