// Reading and writing 24-bit pictures as PNG, BMP (uncompressed 24 or 32 bits)
// and binary PPM (P6, 8 bits) files.
#pragma once

#include "module/runtime/DibBuffer.h"

#include <cstddef>
#include <cstdint>
#include <string>

// Largest picture side accepted from a file.
constexpr int PICTURE_FILE_MAX_SIDE = 32767;

// Decodes a PNG, BMP or PPM file image into a 24-bit top-down bitmap. Returns
// false with a message in error when the bytes are not such a picture.
bool ReadPictureBytes(const uint8_t* data, size_t size, CDibBuffer& picture, std::string& error);
bool ReadPictureFile(const std::string& path, CDibBuffer& picture, std::string& error);

// Writes a 24-bit bitmap as PPM when the name ends in .ppm, as a 24-bit BMP
// when it ends in .bmp, otherwise as PNG.
bool WritePictureFile(const std::string& path, const CDibBuffer& picture, std::string& error);
