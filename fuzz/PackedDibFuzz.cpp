// Any bytes as a bitmap resource (a packed DIB): reading never crashes or
// reads past the bytes, and a bitmap it makes has the header's size.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "afx/afxgdi.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // A copy of exactly `size` bytes, so reading beyond them is caught.
    uint8_t* copy = static_cast<uint8_t*>(std::malloc(size ? size : 1));
    if (size) std::memcpy(copy, data, size);
    HBITMAP bmp = AfxCreateBitmapFromPackedDib(copy, DWORD(size));
    if (bmp) {
        BITMAPINFOHEADER h;
        std::memcpy(&h, copy, sizeof h);
        BITMAP bm{};
        if (!GetObjectW(bmp, sizeof bm, &bm) || bm.bmWidth != h.biWidth ||
            bm.bmHeight != (h.biHeight < 0 ? -h.biHeight : h.biHeight))
            std::abort();
        DeleteObject(bmp);
    }
    std::free(copy);
    return 0;
}
