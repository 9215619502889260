// Any bytes as a theme bitmap file: reading never crashes or reads past the
// bytes, and a bitmap it makes has the header's size.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "hostapp/QVLTTheme/ThemeBitmap.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // A copy of exactly `size` bytes, so reading beyond them is caught.
    uint8_t* copy = static_cast<uint8_t*>(std::malloc(size ? size : 1));
    if (size) std::memcpy(copy, data, size);
    HBITMAP bmp = qvlt::host::ThemeBitmapFromBmp(copy, size);
    if (bmp) {
        int32_t width, height;
        std::memcpy(&width, copy + 18, 4);
        std::memcpy(&height, copy + 22, 4);
        BITMAP bm{};
        if (!GetObjectW(bmp, sizeof bm, &bm) || bm.bmWidth != width ||
            bm.bmHeight != (height < 0 ? -height : height) || bm.bmBitsPixel != 24)
            std::abort();
        DeleteObject(bmp);
    }
    std::free(copy);
    return 0;
}
