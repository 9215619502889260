/*
 * Turns JPEG, BMP, TIFF and KRW data into unpadded blue-green-red rows, top row first, and moves
 * those pixels by Exif orientation code. The decoders check the size the header gives before they
 * take memory for pixels, then fill the caller's picture in stored order, leaving orientation to a
 * separate step. A KRW file takes two steps: its preview is cut out as JPEG bytes, which then go
 * through the JPEG decoder. The functions keep no state of their own between calls, but decoding a
 * TIFF changes libtiff's process-wide message handlers.
 */
#include "hostapp/QVLTAdjust/PictureCodecs.h"

#include <array>
#include <cstring>
#include <functional>
#include <tiffio.h>
#include <turbojpeg.h>

namespace qvlt::host {

namespace {

// Does no bounds check: the caller must know that at + 1 lies inside the data. The cast to an
// unsigned byte keeps values from 0x80 up from turning negative where char is signed.
uint32_t Le16(const std::string& d, size_t at) {
    return static_cast<uint8_t>(d[at]) | static_cast<uint32_t>(static_cast<uint8_t>(d[at + 1]))
                                             << 8;
}
uint32_t Le32(const std::string& d, size_t at) {
    return Le16(d, at) | Le16(d, at + 2) << 16;
}
uint32_t Be32(const std::string& d, size_t at) {
    return static_cast<uint32_t>(static_cast<uint8_t>(d[at])) << 24 |
           static_cast<uint32_t>(static_cast<uint8_t>(d[at + 1])) << 16 |
           static_cast<uint32_t>(static_cast<uint8_t>(d[at + 2])) << 8 |
           static_cast<uint8_t>(d[at + 3]);
}

// The product is taken in 64 bits, so two 32-bit sides cannot overflow it. 16384 x 8192 is exactly
// the limit and passes.
bool SizeOk(long long w, long long h) {
    return w > 0 && h > 0 && w * h <= kMaxPixels;
}

bool Allocate(BgrPicture& out, int w, int h) {
    if (!SizeOk(w, h)) return false;
    out.nWidth = w;
    out.nHeight = h;
    // The zero fill matters: DecodeBmp skips pixels whose index is outside the colour table and
    // relies on them being black already.
    out.bytes.assign(static_cast<size_t>(w) * static_cast<size_t>(h) * 3, 0);
    return true;
}

} // namespace

bool DecodeJpegInto(const std::string& data, const JpegTarget& target) {
    // The upper bound keeps the length intact in the casts below, even where unsigned long has 32
    // bits.
    if (data.size() < 4 || data.size() > 0x7FFFFFFF) return false;
    tjhandle h = tjInitDecompress();
    if (!h) return false;
    auto* src = reinterpret_cast<const unsigned char*>(data.data());
    int w = 0, hgt = 0, sub = 0, cs = 0, pitch = 0;
    uint8_t* rows = nullptr;
    // The order of the tests counts: the target is asked for memory only once the header is read
    // and the size accepted, and its pitch is checked after it has set it.
    bool ok = tjDecompressHeader3(h, src, static_cast<unsigned long>(data.size()), &w, &hgt, &sub,
                                  &cs) == 0 &&
              SizeOk(w, hgt) && (rows = target(w, hgt, pitch)) != nullptr && pitch >= w * 3;
    // A damaged tail still gives the rows decoded so far (libjpeg fills the
    // rest), so only a hard error fails.
    if (ok && tjDecompress2(h, src, static_cast<unsigned long>(data.size()), rows, w, pitch, hgt,
                            TJPF_BGR, 0) != 0)
        ok = tjGetErrorCode(h) == TJERR_WARNING;
    // The error code belongs to the handle, so it has to be read before this.
    tjDestroy(h);
    return ok;
}

bool DecodeJpeg(const std::string& data, BgrPicture& out) {
    return DecodeJpegInto(data, [&out](int w, int h, int& pitch) -> uint8_t* {
        if (!Allocate(out, w, h)) return nullptr;
        pitch = w * 3;
        return out.bytes.data();
    });
}

bool EncodeJpeg(const BgrPicture& pic, int quality, std::string& out) {
    tjhandle h = tjInitCompress();
    if (!h) return false;
    unsigned char* buf = nullptr;
    unsigned long size = 0;
    // With buf null and size 0, TurboJPEG allocates the output itself, which is why it is released
    // with tjFree.
    bool ok = tjCompress2(h, pic.bytes.data(), pic.nWidth, pic.nWidth * 3, pic.nHeight, TJPF_BGR,
                          &buf, &size, TJSAMP_420, quality, 0) == 0;
    if (ok) out.assign(reinterpret_cast<char*>(buf), size);
    tjFree(buf);
    tjDestroy(h);
    return ok;
}

// BMP: BITMAPFILEHEADER (14 bytes), then a BITMAPINFOHEADER of 40 bytes or
// a later version (the first 40 bytes are the same), uncompressed 1, 4, 8,
// 24 or 32 bits per pixel, rows bottom-up unless the height is negative.
bool DecodeBmp(const std::string& d, BgrPicture& out) {
    const unsigned long long size = d.size();
    // 54 is 14 + 40, so the fixed header fields read below, the last ending at byte 50, are inside
    // the data.
    if (size < 54 || d[0] != 'B' || d[1] != 'M') return false;
    const unsigned long long offBits = Le32(d, 10);
    const unsigned long long hdr = Le32(d, 14);
    if (hdr < 40 || 14 + hdr > size) return false;
    const long long w = static_cast<int32_t>(Le32(d, 18));
    const long long rawH = static_cast<int32_t>(Le32(d, 22));
    const unsigned bpp = Le16(d, 28);
    const uint32_t compression = Le32(d, 30);
    uint32_t colours = Le32(d, 46);
    const bool topDown = rawH < 0;
    // Negated in 64 bits, as the lowest 32-bit height has no positive 32-bit counterpart.
    const long long h = topDown ? -rawH : rawH;
    if (!SizeOk(w, h) || compression != 0) return false;
    if (bpp != 1 && bpp != 4 && bpp != 8 && bpp != 24 && bpp != 32) return false;
    if (bpp <= 8) {
        // Zero stands for a full table, 256 entries at 8 bits; a larger count is cut to what an
        // index can reach.
        if (colours == 0 || colours > (1u << bpp)) colours = 1u << bpp;
    } else {
        colours = 0;
    }
    const unsigned long long paletteAt = 14 + hdr;
    if (paletteAt + 4ull * colours > size) return false;
    // Rows are padded to a multiple of 4 bytes: 5 pixels at 24 bits are 120 bits, (120 + 31) / 32
    // = 4 words, 16 bytes.
    const unsigned long long stride = (static_cast<unsigned long long>(w) * bpp + 31) / 32 * 4;
    // The offset is tested first so that the unsigned subtraction cannot wrap.
    if (offBits > size || stride * static_cast<unsigned long long>(h) > size - offBits)
        return false;
    if (!Allocate(out, static_cast<int>(w), static_cast<int>(h))) return false;
    const auto* px = reinterpret_cast<const uint8_t*>(d.data());
    for (long long y = 0; y < h; ++y) {
        const long long srcRow = topDown ? y : h - 1 - y;
        const uint8_t* row = px + offBits + stride * static_cast<unsigned long long>(srcRow);
        uint8_t* dst = out.bytes.data() + static_cast<size_t>(y) * static_cast<size_t>(w) * 3;
        for (long long x = 0; x < w; ++x, dst += 3) {
            if (bpp == 24 || bpp == 32) {
                const uint8_t* p = row + x * (bpp / 8);
                dst[0] = p[0];
                dst[1] = p[1];
                dst[2] = p[2];
                continue;
            }
            const unsigned long long bit = static_cast<unsigned long long>(x) * bpp;
            // The leftmost pixel sits in the high bits. At 4 bits, x = 0 gives shift 4 and x = 1
            // gives shift 0, both from byte 0.
            const unsigned shift = 8 - bpp - static_cast<unsigned>(bit % 8);
            const unsigned index = (row[bit / 8] >> shift) & ((1u << bpp) - 1);
            // An index beyond the colour table shows black.
            if (index >= colours) continue;
            const uint8_t* c = px + paletteAt + 4ull * index;
            dst[0] = c[0];
            dst[1] = c[1];
            dst[2] = c[2];
        }
    }
    return true;
}

std::string EncodeBmp(const BgrPicture& pic) {
    // Rounds the row up to 4 bytes: 5 pixels give (15 + 3) & ~3 = 16, so one zero byte is appended
    // to each row below.
    const uint32_t stride = (static_cast<uint32_t>(pic.nWidth) * 3 + 3) & ~3u;
    const uint32_t image = stride * static_cast<uint32_t>(pic.nHeight);
    std::string b;
    auto put16 = [&](uint32_t v) {
        b += static_cast<char>(v & 0xFF);
        b += static_cast<char>((v >> 8) & 0xFF);
    };
    auto put32 = [&](uint32_t v) {
        put16(v & 0xFFFF);
        put16(v >> 16);
    };
    b += "BM";
    put32(54 + image);
    put32(0);
    put32(54);
    put32(40);
    put32(static_cast<uint32_t>(pic.nWidth));
    put32(static_cast<uint32_t>(pic.nHeight));
    put16(1);
    put16(24);
    put32(0);
    put32(image);
    put32(2835);
    put32(2835);
    put32(0);
    put32(0);
    const size_t rowBytes = static_cast<size_t>(pic.nWidth) * 3;
    // The height was written as positive, which means bottom-up, so the last row goes first.
    for (int y = pic.nHeight - 1; y >= 0; --y) {
        b.append(reinterpret_cast<const char*>(pic.bytes.data()) +
                     static_cast<size_t>(y) * rowBytes,
                 rowBytes);
        b.append(stride - rowBytes, '\0');
    }
    return b;
}

bool DecodeTiff(const std::string& path, BgrPicture& out) {
    TIFFSetWarningHandler(nullptr);
    TIFFSetErrorHandler(nullptr);
    TIFF* tif = TIFFOpen(path.c_str(), "r");
    if (!tif) return false;
    bool ok = false;
    char emsg[1024] = "";
    TIFFRGBAImage img;
    if (TIFFRGBAImageOK(tif, emsg) && TIFFRGBAImageBegin(&img, tif, 0, emsg)) {
        // Stored order: the caller applies the Orientation tag itself, the
        // same way for every format.
        img.req_orientation = ORIENTATION_TOPLEFT;
        // With the requested and the actual orientation equal, libtiff flips nothing; its default
        // request would put the bottom row first.
        img.orientation = ORIENTATION_TOPLEFT;
        const uint32_t w = img.width, h = img.height;
        // A side too large for int turns negative in the cast and is refused, so the raster below
        // is allocated only for an accepted size.
        if (Allocate(out, static_cast<int>(w), static_cast<int>(h))) {
            std::vector<uint32_t> raster(static_cast<size_t>(w) * h);
            if (TIFFRGBAImageGet(&img, raster.data(), w, h)) {
                for (size_t i = 0; i < raster.size(); ++i) {
                    // libtiff packs red in the low byte of each raster value, so the channels are
                    // picked out one by one; alpha is dropped.
                    out.bytes[i * 3] = static_cast<uint8_t>(TIFFGetB(raster[i]));
                    out.bytes[i * 3 + 1] = static_cast<uint8_t>(TIFFGetG(raster[i]));
                    out.bytes[i * 3 + 2] = static_cast<uint8_t>(TIFFGetR(raster[i]));
                }
                ok = true;
            }
        }
        TIFFRGBAImageEnd(&img);
    }
    TIFFClose(tif);
    return ok;
}

// KRW: a 148-byte big-endian header, "VELDRIAN" "CCD-RAW " "02", with the
// offset (84) and length (88) of a complete JPEG preview.
bool IsKrw(const std::string& d) {
    return d.size() >= 148 && memcmp(d.data(), "VELDRIAN", 8) == 0 &&
           memcmp(d.data() + 8, "CCD-RAW ", 8) == 0 && memcmp(d.data() + 16, "02", 2) == 0;
}

bool KrwPreview(const std::string& d, std::string& jpeg) {
    if (!IsKrw(d)) return false;
    // IsKrw has made sure of 148 bytes, so both fields can be read. With 1000 bytes of data,
    // offset 900 and length 300, the result is the last 100 bytes.
    const unsigned long long off = Be32(d, 84), len = Be32(d, 88);
    if (len == 0 || off >= d.size()) return false;
    // A file that ends early gives what it holds of the preview.
    jpeg = d.substr(static_cast<size_t>(off),
                    static_cast<size_t>(std::min<unsigned long long>(len, d.size() - off)));
    return true;
}

bool SwapsAxes(int n) {
    return n >= 5 && n <= 8;
}

BgrPicture Orient(const BgrPicture& s, int n) {
    if (n < 2 || n > 8) return s;
    const int W = s.nWidth, H = s.nHeight;
    BgrPicture d;
    d.nWidth = SwapsAxes(n) ? H : W;
    d.nHeight = SwapsAxes(n) ? W : H;
    d.bytes.resize(s.bytes.size());
    for (int dy = 0; dy < d.nHeight; ++dy)
        for (int dx = 0; dx < d.nWidth; ++dx) {
            // Works backwards: for each target pixel it finds the stored pixel to copy, so no
            // target pixel is left unset.
            int sx = dx, sy = dy;
            switch (n) {
            case 2:
                sx = W - 1 - dx;
                break;
            case 3:
                sx = W - 1 - dx;
                sy = H - 1 - dy;
                break;
            case 4:
                sy = H - 1 - dy;
                break;
            case 5:
                sx = dy;
                sy = dx;
                break;
            // A quarter turn clockwise: in a 3 x 2 picture, target (0, 0) reads stored (0, 1), the
            // bottom left corner.
            case 6:
                sx = dy;
                sy = H - 1 - dx;
                break;
            case 7:
                sx = W - 1 - dy;
                sy = H - 1 - dx;
                break;
            // A quarter turn anticlockwise: in a 3 x 2 picture, target (0, 0) reads stored (2, 0),
            // the top right corner.
            case 8:
                sx = W - 1 - dy;
                sy = dx;
                break;
            }
            const size_t from = (static_cast<size_t>(sy) * W + sx) * 3;
            const size_t to = (static_cast<size_t>(dy) * d.nWidth + dx) * 3;
            memcpy(&d.bytes[to], &s.bytes[from], 3);
        }
    return d;
}

// The eight codes form a group; compose them by their effect on a small
// picture whose pixels are all different.
int ComposeOrientation(int a, int b) {
    if (a < 1 || a > 8) a = 1;
    if (b < 1 || b > 8) b = 1;
    BgrPicture probe;
    // Unequal sides let the width tell codes that swap the axes from those that do not.
    probe.nWidth = 3;
    probe.nHeight = 2;
    for (int i = 0; i < 6; ++i)
        probe.bytes.insert(probe.bytes.end(), {static_cast<uint8_t>(i), 0, 0});
    // For a = b = 6 the pixels 0 1 2 / 3 4 5 become 5 4 3 / 2 1 0, which the search below finds as
    // code 3.
    const BgrPicture want = Orient(Orient(probe, a), b);
    for (int c = 1; c <= 8; ++c) {
        const BgrPicture got = Orient(probe, c);
        if (got.nWidth == want.nWidth && got.bytes == want.bytes) return c;
    }
    return 1;
}

} // namespace qvlt::host
