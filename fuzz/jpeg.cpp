// Parse and decode of arbitrary bytes as a JPEG stream: whole, in bands, and
// on to RGB; a check of the data alone gives the status of the whole decode.
#include "module/exif/ByteStream.h"
#include "module/imaging/YCbCrBuffer.h"
#include "module/jpeg/JpegMarkerParser.h"
#include "module/toolkit/RgbBuffer.h"

#include <cstddef>
#include <cstdint>
#include <memory>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    CMemoryStream stream;
    if (stream.Assign(static_cast<DWORD>(size), data) != 0) return 0;
    CJpegMarkerParser parser(&stream);
    if (parser.ParseHeader() != 0) return 0;
    (void)parser.GetBitsPerPixel();
    std::unique_ptr<CYCbCrBuffer> picture;
    const int decoded = parser.DecodeAll(picture);
    if (decoded == 0) std::unique_ptr<CRgbBuffer>(picture->ToRgbBuffer());
    // A check of the data has to fail exactly where the decode does.
    if (parser.CheckAll() != decoded) __builtin_trap();
    for (int band = 0; band < 64; ++band) {
        std::unique_ptr<CYCbCrBuffer> rows;
        if (parser.DecodeRows(32, rows) != 0 || rows->m_nHeight < 32) break;
    }
    return 0;
}
