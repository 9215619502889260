// The imaging library: loads a complete JPEG or TIFF picture from a span of an
// open file into a 24-bit top-down bitmap (rows padded to 4 bytes, pixels
// blue, green, red).
#pragma once

#include <windef.h>

struct IMGBITMAP {
    LONG nWidth;
    LONG nHeight;
    LONG nStride;
    BYTE* pBits; // nStride * nHeight bytes; freed by ImgFreeBitmap
};

// Load option flags.
// Rows as stored in the file; without it a TIFF is turned upright by its
// Orientation tag.
inline constexpr DWORD IMG_LOAD_AS_STORED = 0x10;

struct IMGLOADOPTIONS {
    DWORD dwFlags;
    DWORD dwMaxPixels; // larger pictures are refused
};

// Fills the library's default load options.
void WINAPI ImgGetDefaultLoadOptions(IMGLOADOPTIONS* pOptions);

// Loads the picture held in `cbLength` bytes at `offset` of the file. Only 24
// bits per pixel and colour order 1 (blue, green, red) are offered. Returns 1
// with the bitmap filled, else 0 with the bitmap empty. pOptions may be null
// for the defaults.
int WINAPI ImgLoadFromHandle(HANDLE hFile, LONGLONG offset, DWORD cbLength, int nBitsPerPixel,
                             int nColorOrder, DWORD dwFlags, const IMGLOADOPTIONS* pOptions,
                             IMGBITMAP* pBitmap);

// Frees the pixels and empties the bitmap.
void WINAPI ImgFreeBitmap(IMGBITMAP* pBitmap);
