// Plain pixel buffer that the JPEG decoders and YCbCr converters write a
// decoded picture into, either owning its memory or wrapping the caller's.
#pragma once

#include <cstdint>

class CRgbBuffer {
public:
    // Status codes shared with the directory model's vocabulary.
    static constexpr int kOk = 0;
    static constexpr int kBadArgument = 1000; // width or height out of range
    static constexpr int kWrongState = 1001; // wrapped or already holding pixels, or unknown layout
    static constexpr int kOutOfMemory = 1002; // the pixel block could not be allocated

    // Row layouts: 3-byte pixels packed, 3-byte pixels with rows padded to 4
    // bytes, 4-byte pixels with rows padded to 8 bytes.
    static constexpr int kLayoutPacked24 = 0;
    static constexpr int kLayoutPadded24 = 1;
    static constexpr int kLayoutPadded32 = 2;

    CRgbBuffer() { Reset(); }
    ~CRgbBuffer() { Release(); }
    CRgbBuffer(const CRgbBuffer&) = delete;
    CRgbBuffer& operator=(const CRgbBuffer&) = delete;

    // Forgets the pixels, layout and wrapped flag without freeing anything.
    void Detach();
    // Sets every field to 0 without freeing anything.
    void Reset();
    [[nodiscard]] int Allocate(int width, int height, int layout);
    [[nodiscard]] int Wrap(uint8_t* pixels, int width, int height, int layout);
    // Frees owned pixels; wrapped pixels are left to their owner.
    void Release();

    // Bytes per row for the layout, or -1 for an unknown layout or a width
    // whose row would not fit in an int.
    static int StrideFor(int width, int layout);

    int m_iWidth;
    int m_iHeight;
    uint8_t* m_pPixels;
    int m_iStride;
    int m_iLayout;
    uint8_t m_bWrapped;
};
