/*
 * Manages the memory and row geometry of one pixel block. Allocate and Wrap both take the row
 * length from StrideFor and fill in the fields once their checks have passed; m_bWrapped then
 * decides whether Release frees the block or just forgets it.
 */
#include "module/toolkit/RgbBuffer.h"

#include <climits>
#include <cstdlib>

void CRgbBuffer::Detach() {
    m_pPixels = nullptr;
    m_iLayout = 0;
    m_bWrapped = 0;
}

void CRgbBuffer::Reset() {
    m_iWidth = 0;
    m_iHeight = 0;
    m_pPixels = nullptr;
    m_iStride = 0;
    m_iLayout = 0;
    m_bWrapped = 0;
}

int CRgbBuffer::StrideFor(int width, int layout) {
    int64_t stride;
    switch (layout) {
    case kLayoutPacked24:
        stride = 3 * int64_t(width);
        break;
    case kLayoutPadded24:
        stride = (3 * int64_t(width) + 3) & ~int64_t(3);
        break;
    case kLayoutPadded32:
        // Width 3 gives 12 + 7 = 19, masked down to 16, the next multiple of 8.
        stride = (4 * int64_t(width) + 7) & ~int64_t(7);
        break;
    default:
        return -1;
    }
    return stride <= INT_MAX ? int(stride) : -1;
}

int CRgbBuffer::Allocate(int width, int height, int layout) {
    if (width < 1 || height < 1) return kBadArgument;
    if (m_bWrapped) return kWrongState;
    // The old block goes before the layout is checked, so a later failure leaves the buffer empty.
    Release();
    Reset();
    // Width 0 fits every known layout, so a negative result here means an unknown layout, while
    // the one below means too long a row.
    if (StrideFor(0, layout) < 0) return kWrongState;
    int stride = StrideFor(width, layout);
    if (stride < 0) return kOutOfMemory;
    auto* pixels = static_cast<uint8_t*>(std::malloc(size_t(stride) * size_t(height)));
    if (!pixels) return kOutOfMemory;
    m_iWidth = width;
    m_iHeight = height;
    m_iLayout = layout;
    m_iStride = stride;
    m_pPixels = pixels;
    m_bWrapped = 0;
    return kOk;
}

int CRgbBuffer::Wrap(uint8_t* pixels, int width, int height, int layout) {
    if (width <= 0 || height <= 0) return kBadArgument;
    if (m_pPixels) return kWrongState;
    int stride = StrideFor(width, layout);
    if (StrideFor(0, layout) < 0) return kWrongState;
    if (stride < 0) return kBadArgument;
    m_iWidth = width;
    m_iHeight = height;
    m_iLayout = layout;
    m_iStride = stride;
    m_pPixels = pixels;
    m_bWrapped = 1;
    return kOk;
}

void CRgbBuffer::Release() {
    if (!m_bWrapped) std::free(m_pPixels);
    m_pPixels = nullptr;
    m_bWrapped = 0;
}
