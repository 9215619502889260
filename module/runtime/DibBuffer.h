// Top-down device-independent bitmap: a BITMAPINFO header block with its
// colour table and a separate pixel block, both from the global heap. Row 0 is
// the top row; rows are padded to 4 bytes; 24-bit pixels are blue, green, red.
#pragma once

#include <windows.h>

class CDibBuffer {
public:
    CDibBuffer() = default;
    ~CDibBuffer() { Free(); }
    // The blocks belong to one object; a move hands them over.
    CDibBuffer(const CDibBuffer&) = delete;
    CDibBuffer& operator=(const CDibBuffer&) = delete;
    CDibBuffer(CDibBuffer&& other) noexcept;
    CDibBuffer& operator=(CDibBuffer&& other) noexcept;

    // Frees what is held and makes a header and a zeroed pixel block. Returns 0
    // (holding nothing) for a zero or negative size, a bit count other than 1,
    // 4, 8 or 24, a picture too large to address, or short memory.
    int Create(int width, int height, int bitsPerPixel);
    // Create for a caller that writes every pixel of every row itself: only
    // the padding after each row's pixels is zeroed, so that a small picture
    // is not cleared just to be overwritten.
    int CreateForOverwrite(int width, int height, int bitsPerPixel);
    // Copies a picture given as header (with colour table) and pixels, turning
    // a bottom-up source top-down.
    int CopyFrom(const BITMAPINFO* info, const void* pixels);
    int Clear();
    int SetPixel24(int x, int y, DWORD colour);
    DWORD GetPixel24(int x, int y) const;
    void Free();

    int m_nHeaderBytes = 0; // 40 + 4 * m_nColors
    BITMAPINFO* m_pInfo = nullptr;
    BITMAPINFOHEADER* m_pHeader = nullptr; // the same block as m_pInfo
    RGBQUAD* m_pPalette = nullptr;         // inside the header block; null without colours
    int m_nWidth = 0;
    int m_nHeight = 0;
    int m_nBitsPerPixel = 0;
    int m_nColors = 0;
    int m_nStride = 0;
    BYTE* m_pPixels = nullptr; // m_nStride * m_nHeight bytes

private:
    int Allocate(int width, int height, int bitsPerPixel, bool bZeroed);
    bool InRange24(int x, int y) const;
};
