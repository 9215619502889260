// The theme's bitmap files: uncompressed 24-bit BMPs, read into DIB sections.
#pragma once

#include <windows.h>

#include <cstddef>
#include <cstdint>

namespace qvlt::host {

// The bytes of a theme BMP as a DIB section of its size; null for anything
// but an uncompressed 24-bit BMP whose rows all lie inside the bytes, so a
// damaged theme file shows as a missing bitmap.
HBITMAP ThemeBitmapFromBmp(const uint8_t* file, size_t size);

} // namespace qvlt::host
