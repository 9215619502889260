/*
 * Makes, copies, moves and frees a bitmap held as two global-heap blocks, and reads or writes
 * single 24-bit pixels. Creation and copying both go through Allocate, which frees the old picture
 * first and sets the fields once both blocks exist, so the object holds either a whole picture or
 * nothing. Free restores the empty state, in which the pixel calls and Clear return 0.
 */
#include "module/runtime/DibBuffer.h"

#include <cstdint>
#include <cstring>
#include <utility>

CDibBuffer::CDibBuffer(CDibBuffer&& other) noexcept {
    *this = std::move(other);
}

CDibBuffer& CDibBuffer::operator=(CDibBuffer&& other) noexcept {
    // Without this test Free would release the blocks about to be taken. Each field is exchanged
    // for its empty value, so the source's destructor frees nothing.
    if (this != &other) {
        Free();
        m_nHeaderBytes = std::exchange(other.m_nHeaderBytes, 0);
        m_pInfo = std::exchange(other.m_pInfo, nullptr);
        m_pHeader = std::exchange(other.m_pHeader, nullptr);
        m_pPalette = std::exchange(other.m_pPalette, nullptr);
        m_nWidth = std::exchange(other.m_nWidth, 0);
        m_nHeight = std::exchange(other.m_nHeight, 0);
        m_nBitsPerPixel = std::exchange(other.m_nBitsPerPixel, 0);
        m_nColors = std::exchange(other.m_nColors, 0);
        m_nStride = std::exchange(other.m_nStride, 0);
        m_pPixels = std::exchange(other.m_pPixels, nullptr);
    }
    return *this;
}

int CDibBuffer::Create(int width, int height, int bitsPerPixel) {
    return Allocate(width, height, bitsPerPixel, true);
}

int CDibBuffer::CreateForOverwrite(int width, int height, int bitsPerPixel) {
    if (!Allocate(width, height, bitsPerPixel, false)) return 0;
    // A 1-bit row 10 pixels wide takes 2 bytes of a 4-byte stride, so 2 bytes are cleared. The 6
    // spare bits of the second byte count as row data and are the caller's to write.
    const size_t rowBytes = (size_t(bitsPerPixel) * size_t(width) + 7) / 8;
    const size_t padding = size_t(m_nStride) - rowBytes;
    if (padding != 0) {
        for (int y = 0; y < height; ++y)
            std::memset(m_pPixels + size_t(m_nStride) * size_t(y) + rowBytes, 0, padding);
    }
    return 1;
}

int CDibBuffer::Allocate(int width, int height, int bitsPerPixel, bool bZeroed) {
    Free();
    if (width <= 0 || height <= 0) return 0;
    if (bitsPerPixel != 1 && bitsPerPixel != 4 && bitsPerPixel != 8 && bitsPerPixel != 24) return 0;
    const int colors = bitsPerPixel == 24 ? 0 : 1 << bitsPerPixel;
    // Rows are rounded up to 32 bits: 5 pixels of 24 bits are 120 bits, and (120 + 31) / 32 * 4 =
    // 16 bytes. The product is formed in 64 bits because a large width times 24 overflows an int.
    const int64_t stride = (int64_t(bitsPerPixel) * width + 31) / 32 * 4;
    const int64_t imageBytes = stride * height;
    // biSizeImage is a DWORD; the pixel block must be addressable by it.
    if (imageBytes > INT32_MAX) return 0;
    const int headerBytes = int(sizeof(BITMAPINFOHEADER)) + 4 * colors;

    auto* info = static_cast<BITMAPINFO*>(GlobalAlloc(GMEM_FIXED, SIZE_T(headerBytes)));
    if (!info) return 0;
    auto* pixels = static_cast<BYTE*>(
        GlobalAlloc(bZeroed ? GMEM_FIXED | GMEM_ZEROINIT : GMEM_FIXED, SIZE_T(imageBytes)));
    if (!pixels) {
        GlobalFree(info);
        return 0;
    }
    std::memset(info, 0, SIZE_T(headerBytes));
    BITMAPINFOHEADER& h = info->bmiHeader;
    h.biSize = sizeof(BITMAPINFOHEADER);
    h.biWidth = width;
    h.biHeight = -height; // top-down
    h.biPlanes = 1;
    h.biBitCount = WORD(bitsPerPixel);
    h.biCompression = BI_RGB;
    h.biSizeImage = DWORD(imageBytes);
    h.biClrUsed = DWORD(colors);

    m_nHeaderBytes = headerBytes;
    m_pInfo = info;
    m_pHeader = &info->bmiHeader;
    m_pPalette = colors ? info->bmiColors : nullptr;
    m_nWidth = width;
    m_nHeight = height;
    m_nBitsPerPixel = bitsPerPixel;
    m_nColors = colors;
    m_nStride = int(stride);
    m_pPixels = pixels;
    return 1;
}

int CDibBuffer::CopyFrom(const BITMAPINFO* info, const void* pixels) {
    // Built aside, so that a source inside this buffer stays valid while it is read.
    CDibBuffer copy;
    if (!info || !pixels) {
        Free();
        return 0;
    }
    const BITMAPINFOHEADER& src = info->bmiHeader;
    // Widened before negation, since the lowest LONG has no positive counterpart; its 2147483648
    // rows are then refused.
    const int64_t signedRows = src.biHeight;
    const int64_t rows = signedRows < 0 ? -signedRows : signedRows;
    if (rows > INT32_MAX || !copy.Create(src.biWidth, int(rows), src.biBitCount)) {
        Free();
        return 0;
    }
    if (copy.m_nColors) {
        // Never more entries than the table holds.
        DWORD count = src.biClrUsed ? src.biClrUsed : DWORD(copy.m_nColors);
        if (count > DWORD(copy.m_nColors)) count = DWORD(copy.m_nColors);
        // Entries past the source's count stay zero from Create: 16 colours in an 8-bit picture
        // fill 16 of 256.
        std::memcpy(copy.m_pPalette, info->bmiColors, count * sizeof(RGBQUAD));
    }
    const auto* from = static_cast<const BYTE*>(pixels);
    const size_t stride = size_t(copy.m_nStride);
    for (int y = 0; y < copy.m_nHeight; ++y) {
        // A positive height means the bottom row comes first: of 3 rows, row 0 is copied from
        // source row 2. Source rows are stepped with this buffer's stride, so they must be padded
        // to 4 bytes as well.
        const int srcRow = signedRows > 0 ? copy.m_nHeight - 1 - y : y;
        std::memcpy(copy.m_pPixels + stride * size_t(y), from + stride * size_t(srcRow), stride);
    }
    *this = std::move(copy);
    return 1;
}

int CDibBuffer::Clear() {
    if (!m_pPixels) return 0;
    std::memset(m_pPixels, 0, size_t(m_nStride) * size_t(m_nHeight));
    return 1;
}

bool CDibBuffer::InRange24(int x, int y) const {
    return m_pPixels && m_nBitsPerPixel == 24 && x >= 0 && y >= 0 && x < m_nWidth && y < m_nHeight;
}

int CDibBuffer::SetPixel24(int x, int y, DWORD colour) {
    if (!InRange24(x, y)) return 0;
    BYTE* p = m_pPixels + size_t(m_nStride) * size_t(y) + size_t(x) * 3;
    // The colour is 0xRRGGBB, so 0x112233 is stored as 33 22 11; a COLORREF has red and blue the
    // other way round.
    p[0] = BYTE(colour);
    p[1] = BYTE(colour >> 8);
    p[2] = BYTE(colour >> 16);
    return 1;
}

DWORD CDibBuffer::GetPixel24(int x, int y) const {
    if (!InRange24(x, y)) return 0;
    const BYTE* p = m_pPixels + size_t(m_nStride) * size_t(y) + size_t(x) * 3;
    return DWORD(p[0]) | DWORD(p[1]) << 8 | DWORD(p[2]) << 16;
}

void CDibBuffer::Free() {
    // The header and palette pointers lie inside the m_pInfo block, so they are only reset.
    // Nulling everything lets Free be called again.
    if (m_pPixels) GlobalFree(m_pPixels);
    if (m_pInfo) GlobalFree(m_pInfo);
    m_nHeaderBytes = 0;
    m_pInfo = nullptr;
    m_pHeader = nullptr;
    m_pPalette = nullptr;
    m_nWidth = 0;
    m_nHeight = 0;
    m_nBitsPerPixel = 0;
    m_nColors = 0;
    m_nStride = 0;
    m_pPixels = nullptr;
}
