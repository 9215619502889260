// The decoders behind ImgLoadFromHandle, in a library of their own so that
// libturbojpeg and libtiff load only when a program first decodes a whole
// picture (ImageLoad.cpp loads this library).
#include <imgload.h>

#include "kernel/winbase.h"

#include <tiffio.h>
#include <turbojpeg.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

namespace {

// Turns the bytes of a JPEG or TIFF held in memory into rows of blue, green, red pixels.
// QvltImgDecode picks the decoder from the first two bytes; either decoder reads the dimensions
// first and gets zeroed pixels from AllocateBitmap, which refuses sizes beyond maxPixels and fills
// the caller's bitmap only once the allocation has succeeded. A JPEG is decoded straight into
// those pixels, while a TIFF goes through a 32-bit raster and is repacked. libtiff pulls its input
// through callbacks that share one TiffSource on LoadTiff's stack.
bool AllocateBitmap(LONG width, LONG height, DWORD maxPixels, IMGBITMAP& bitmap) {
    if (width <= 0 || height <= 0 || uint64_t(width) * uint64_t(height) > maxPixels) return false;
    // Rounds the row up to 4 bytes: width 5 needs 15 bytes and gets a stride of 16, width 4 needs
    // 12 and keeps 12.
    const uint64_t stride = (uint64_t(width) * 3 + 3) / 4 * 4;
    BYTE* pBits = static_cast<BYTE*>(std::calloc(size_t(stride * uint64_t(height)), 1));
    if (!pBits) return false;
    bitmap = IMGBITMAP{width, height, LONG(stride), pBits};
    return true;
}

bool LoadJpeg(const std::vector<BYTE>& bytes, DWORD maxPixels, IMGBITMAP& bitmap) {
    tjhandle h = tjInitDecompress();
    if (!h) return false;
    int width = 0, height = 0, subsampling = 0, colorspace = 0;
    bool ok = tjDecompressHeader3(h, bytes.data(), static_cast<unsigned long>(bytes.size()), &width,
                                  &height, &subsampling, &colorspace) == 0 &&
              AllocateBitmap(width, height, maxPixels, bitmap);
    if (ok && tjDecompress2(h, bytes.data(), static_cast<unsigned long>(bytes.size()), bitmap.pBits,
                            width, bitmap.nStride, height, TJPF_BGR, TJFLAG_ACCURATEDCT) != 0) {
        // The pixels were already allocated, so a failed decode must give them back here.
        ImgFreeBitmap(&bitmap);
        ok = false;
    }
    tjDestroy(h);
    return ok;
}

// libtiff reads from the span in memory.
struct TiffSource {
    const std::vector<BYTE>* pBytes;
    // Offset of the next read; a seek may put it past the end, where TiffRead returns 0.
    uint64_t pos;
};

tmsize_t TiffRead(thandle_t h, void* buffer, tmsize_t size) {
    auto* src = static_cast<TiffSource*>(h);
    const uint64_t total = src->pBytes->size();
    if (size < 0 || src->pos >= total) return 0;
    // A read near the end is cut short: with 10 bytes and pos 8, a request for 4 copies 2.
    const uint64_t n = std::min<uint64_t>(uint64_t(size), total - src->pos);
    std::memcpy(buffer, src->pBytes->data() + src->pos, size_t(n));
    src->pos += n;
    return tmsize_t(n);
}
tmsize_t TiffWrite(thandle_t, void*, tmsize_t) {
    return 0;
}
toff_t TiffSeek(thandle_t h, toff_t offset, int whence) {
    auto* src = static_cast<TiffSource*>(h);
    const uint64_t total = src->pBytes->size();
    uint64_t base = whence == SEEK_CUR ? src->pos : whence == SEEK_END ? total : 0;
    // toff_t is unsigned, so a backward seek arrives as a huge value; the cast recovers its sign.
    const int64_t delta = static_cast<int64_t>(offset);
    if ((delta < 0 && uint64_t(-delta) > base) ||
        (delta > 0 && uint64_t(delta) > UINT64_MAX - base))
        return toff_t(-1);
    // Unsigned wraparound makes this work for negative steps too: base 10 with delta -4 gives 6.
    src->pos = base + uint64_t(delta);
    return src->pos;
}
int TiffClose(thandle_t) {
    return 0;
}
toff_t TiffSize(thandle_t h) {
    return static_cast<TiffSource*>(h)->pBytes->size();
}
// Returning 0 tells libtiff that no mapping is available, so it reads through TiffRead.
int TiffMap(thandle_t, void**, toff_t*) {
    return 0;
}
void TiffUnmap(thandle_t, void*, toff_t) {}
int TiffQuiet(TIFF*, void*, const char*, const char*, va_list) {
    // A nonzero result keeps libtiff from passing the message on to its global handlers.
    return 1;
}

bool LoadTiff(const std::vector<BYTE>& bytes, DWORD flags, DWORD maxPixels, IMGBITMAP& bitmap) {
    TiffSource source{&bytes, 0};
    TIFFOpenOptions* options = TIFFOpenOptionsAlloc();
    if (!options) return false;
    TIFFOpenOptionsSetErrorHandlerExtR(options, TiffQuiet, nullptr);
    TIFFOpenOptionsSetWarningHandlerExtR(options, TiffQuiet, nullptr);
    // Allows 4 bytes per pixel plus 65536: a limit of 1000 pixels gives 69536 bytes.
    TIFFOpenOptionsSetMaxSingleMemAlloc(options, tmsize_t(maxPixels) * 4 + 65536);
    TIFF* tif = TIFFClientOpenExt("picture", "rm", &source, TiffRead, TiffWrite, TiffSeek,
                                  TiffClose, TiffSize, TiffMap, TiffUnmap, options);
    // libtiff has taken over the settings during the open, so the options can go whether it
    // succeeded or not.
    TIFFOpenOptionsFree(options);
    if (!tif) return false;
    uint32_t width = 0, height = 0;
    // Both sides must fit a LONG for the casts below, and the 64-bit product cannot wrap before it
    // is compared.
    bool ok = TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &width) == 1 &&
              TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &height) == 1 && width <= 0x7fffffff &&
              height <= 0x7fffffff && uint64_t(width) * height <= maxPixels;
    std::vector<uint32_t> raster;
    if (ok) {
        try {
            raster.resize(size_t(width) * height);
        } catch (const std::bad_alloc&) {
            ok = false;
        }
    }
    uint16_t orientation = ORIENTATION_TOPLEFT;
    // Asking for the file's own orientation makes source and target equal, so libtiff flips
    // nothing; asking for top-left applies the tag.
    if (ok && (flags & IMG_LOAD_AS_STORED) != 0) {
        if (TIFFGetFieldDefaulted(tif, TIFFTAG_ORIENTATION, &orientation) != 1)
            orientation = ORIENTATION_TOPLEFT;
    }
    // The bitmap is allocated last, so no later step can fail and need to free it.
    ok = ok && TIFFReadRGBAImageOriented(tif, width, height, raster.data(), orientation, 0) == 1 &&
         AllocateBitmap(LONG(width), LONG(height), maxPixels, bitmap);
    if (ok) {
        for (uint32_t y = 0; y < height; ++y) {
            BYTE* pRow = bitmap.pBits + size_t(y) * size_t(bitmap.nStride);
            const uint32_t* pSrc = raster.data() + size_t(y) * width;
            for (uint32_t x = 0; x < width; ++x) {
                // The raster holds red in the lowest byte: 0xFF332211 is stored as 33 22 11, and
                // alpha is dropped.
                pRow[3 * x] = BYTE(TIFFGetB(pSrc[x]));
                pRow[3 * x + 1] = BYTE(TIFFGetG(pSrc[x]));
                pRow[3 * x + 2] = BYTE(TIFFGetR(pSrc[x]));
            }
        }
    }
    TIFFClose(tif);
    return ok;
}

} // namespace

// Decodes a JPEG (bytes start FF D8) or TIFF (II or MM) picture into a
// calloc'ed 24-bit bitmap; false with the bitmap untouched otherwise.
extern "C" bool QvltImgDecode(const std::vector<BYTE>& bytes, DWORD flags, DWORD maxPixels,
                              IMGBITMAP* bitmap) {
    if (bytes.size() >= 2 && bytes[0] == 0xFF && bytes[1] == 0xD8)
        return LoadJpeg(bytes, maxPixels, *bitmap);
    if (bytes.size() >= 2 &&
        ((bytes[0] == 'I' && bytes[1] == 'I') || (bytes[0] == 'M' && bytes[1] == 'M')))
        return LoadTiff(bytes, flags, maxPixels, *bitmap);
    return false;
}
