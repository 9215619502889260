/*
 * Checks the headers of a BMP held in memory, creates a DIB section of the same shape and copies
 * the pixel rows in one block. The caller owns the bitmap returned.
 */
#include "ThemeBitmap.h"

#include <cstring>

namespace qvlt::host {
namespace {

uint32_t Le32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

} // namespace

HBITMAP ThemeBitmapFromBmp(const uint8_t* file, size_t size) {
    if (!file || size < 14 + 40 || file[0] != 'B' || file[1] != 'M') return nullptr;
    const uint8_t* h = file + 14;
    uint32_t offset = Le32(file + 10), headerSize = Le32(h);
    int32_t width = int32_t(Le32(h + 4)), height = int32_t(Le32(h + 8));
    unsigned planes = h[12] | h[13] << 8, bpp = h[14] | h[15] << 8;
    if (headerSize < 40 || planes != 1 || bpp != 24 || Le32(h + 16) != 0 /* BI_RGB */)
        return nullptr;
    if (width <= 0 || width > 8192 || height == 0 || height < -8192 || height > 8192)
        return nullptr;
    // A negative height means rows stored top down; only the magnitude counts for the size.
    uint64_t rows = uint64_t(height < 0 ? -int64_t(height) : height);
    // Rows are padded to four bytes: a width of 5 needs 15 and takes 16.
    uint64_t stride = (uint64_t(width) * 3 + 3) & ~uint64_t(3);
    // offset is compared with size first, so the subtraction can't wrap.
    if (offset < 14 + 40 || offset > size || stride * rows > size - offset) return nullptr;

    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = width;
    // Keeping the sign keeps the file's row order, which the single copy relies on.
    info.bmiHeader.biHeight = height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 24;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    HBITMAP bitmap = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    if (!bitmap || !bits) {
        if (bitmap) DeleteObject(bitmap);
        return nullptr;
    }
    std::memcpy(bits, file + offset, size_t(stride * rows));
    return bitmap;
}

} // namespace qvlt::host
