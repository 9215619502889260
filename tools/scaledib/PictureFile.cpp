/*
 * Converts between PNG, BMP and binary PPM files and a 24-bit CDibBuffer with top-down rows in
 * blue, green, red order. Reading maps or loads the file, picks a decoder by the first bytes and
 * lets it check the header before it creates the picture; writing picks the format by the ending
 * of the name. Failures come back as false with a text in error. libpng reports its errors by a
 * long jump, so the PNG functions free what they hold at the jump target.
 */
#include "tools/scaledib/PictureFile.h"

#include "module/runtime/VectorUnit.h"

#include <fcntl.h>
#include <png.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

// Works at any alignment. The casts come before the shifts because a byte from 0x80 up, shifted by
// 24 as an int, would not fit.
uint32_t Le32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
uint16_t Le16(const uint8_t* p) {
    return uint16_t(p[0] | p[1] << 8);
}

// RGB to BGR and back; the AVX2 clone shuffles many pixels per instruction.
#if QVLT_X86_VECTOR
__attribute__((target_clones("avx2", "default")))
#endif
void SwapRedBlue(uint8_t* __restrict out, const uint8_t* __restrict in, size_t pixels) {
    // The swap undoes itself, so the PPM reader and writer share it. The __restrict pointers
    // promise that the two rows do not overlap.
    for (size_t x = 0; x < pixels; ++x) {
        out[3 * x] = in[3 * x + 2];
        out[3 * x + 1] = in[3 * x + 1];
        out[3 * x + 2] = in[3 * x];
    }
}

// Takes 64 bits so that a size from a file can be tested before it is narrowed to int.
bool SideUsable(int64_t side) {
    return side >= 1 && side <= PICTURE_FILE_MAX_SIDE;
}

// BMP: file header (14 bytes) and BITMAPINFOHEADER or a later version (40+
// bytes), uncompressed 24 or 32 bits, rows padded to 4 bytes, bottom-up unless
// the height is negative.
bool ReadBmp(const uint8_t* data, size_t size, CDibBuffer& picture, std::string& error) {
    if (size < 54) return error = "BMP file too short for its headers", false;
    const uint32_t offBits = Le32(data + 10);
    const uint32_t infoSize = Le32(data + 14);
    // The sum is made in 64 bits, so a huge header size cannot wrap round and appear to fit.
    if (infoSize < 40 || 14 + uint64_t{infoSize} > size)
        return error = "BMP info header not supported", false;
    // The int32_t cast restores the sign and the 64-bit type leaves room to negate: the lowest
    // height becomes 2147483648, which SideUsable then refuses.
    const int64_t width = int32_t(Le32(data + 18));
    const int64_t height = int32_t(Le32(data + 22));
    const uint16_t bits = Le16(data + 28);
    const uint32_t compression = Le32(data + 30);
    if (compression != 0 || (bits != 24 && bits != 32))
        return error = "BMP: only uncompressed 24- and 32-bit pictures are read", false;
    const int64_t rows = height < 0 ? -height : height;
    if (!SideUsable(width) || !SideUsable(rows))
        return error = "BMP picture size not usable", false;
    // Rounds the row's bits up to whole 32-bit words: 3 pixels of 24 bits are 72, (72 + 31) / 32 =
    // 3 words, so 12 bytes.
    const uint64_t stride = (uint64_t(bits) * uint64_t(width) + 31) / 32 * 4;
    // Pixels may not start inside the headers, and all rows must lie within the file with their
    // padding, the last one included.
    if (offBits < 14 + uint64_t{infoSize} || offBits + stride * uint64_t(rows) > size)
        return error = "BMP pixel data runs past the end of the file", false;
    if (!picture.Create(int(width), int(rows), 24)) return error = "out of memory", false;
    const int step = bits / 8;
    for (int64_t y = 0; y < rows; ++y) {
        // Finds the stored row for picture row y. With 2 bottom-up rows, y = 0 takes stored row 1
        // and y = 1 takes stored row 0.
        const int64_t stored = height < 0 ? y : rows - 1 - y;
        const uint8_t* src = data + offBits + stride * uint64_t(stored);
        BYTE* dst = picture.m_pPixels + size_t(picture.m_nStride) * size_t(y);
        // The file already has blue, green, red order, so three bytes are copied as they are; at
        // 32 bits the step of 4 passes over the fourth.
        for (int64_t x = 0; x < width; ++x)
            std::memcpy(dst + 3 * x, src + step * x, 3);
    }
    return true;
}

// PPM P6: "P6", width, height and maximum value as decimal numbers separated
// by whitespace (and # comments), one whitespace byte, then RGB triples.
bool ReadPpm(const uint8_t* data, size_t size, CDibBuffer& picture, std::string& error) {
    size_t at = 2;
    // Skips blanks and comments, reads one decimal number and leaves at on the first byte after
    // it. It fails when no digit follows.
    auto number = [&](int64_t& value) {
        for (;;) {
            while (at < size && std::isspace(data[at]))
                ++at;
            if (at < size && data[at] == '#') {
                while (at < size && data[at] != '\n')
                    ++at;
                continue;
            }
            break;
        }
        if (at >= size || !std::isdigit(data[at])) return false;
        value = 0;
        while (at < size && std::isdigit(data[at])) {
            // The limit is tested after each digit, so a long number stops early and value cannot
            // overflow: 99999999999 is refused at its seventh digit.
            value = value * 10 + (data[at++] - '0');
            if (value > 1000000) return false;
        }
        return true;
    };
    int64_t width = 0, height = 0, maximum = 0;
    if (!number(width) || !number(height) || !number(maximum) || at >= size ||
        !std::isspace(data[at]))
        return error = "PPM header damaged", false;
    // Exactly one byte is skipped, because a first sample of 10 or 32 would look like whitespace
    // too.
    ++at;
    if (maximum != 255) return error = "PPM: only 8-bit samples (maximum 255) are read", false;
    if (!SideUsable(width) || !SideUsable(height))
        return error = "PPM picture size not usable", false;
    const uint64_t rowBytes = uint64_t(width) * 3;
    if (at + rowBytes * uint64_t(height) > size)
        return error = "PPM pixel data runs past the end of the file", false;
    if (!picture.Create(int(width), int(height), 24)) return error = "out of memory", false;
    for (int64_t y = 0; y < height; ++y) {
        const uint8_t* src = data + at + rowBytes * uint64_t(y);
        BYTE* dst = picture.m_pPixels + size_t(picture.m_nStride) * size_t(y);
        SwapRedBlue(dst, src, size_t(width));
    }
    return true;
}

// The place of libpng's reading in the file bytes; at does not go beyond size.
struct PngInput {
    const uint8_t* data;
    size_t size;
    size_t at;
};

void ReadPngBytes(png_structp png, png_bytep out, png_size_t count) {
    auto* in = static_cast<PngInput*>(png_get_io_ptr(png));
    // Comparing with what is left avoids adding to at, which could overflow. png_error does not
    // return, so nothing is copied past the end.
    if (count > in->size - in->at) png_error(png, "PNG file ends early");
    std::memcpy(out, in->data + in->at, count);
    in->at += count;
}

// libpng requires that its error handler does not return. The text goes to the caller's string
// first; the temporary is destroyed at the end of that statement, before the jump.
void PngError(png_structp png, png_const_charp message) {
    auto* error = static_cast<std::string*>(png_get_error_ptr(png));
    *error = std::string("PNG: ") + message;
    png_longjmp(png, 1);
}

// Being empty, it keeps warnings from being printed by libpng's default handler.
void PngWarning(png_structp, png_const_charp) {}

// Any PNG turned into 8-bit blue-green-red rows; no object with a destructor
// lives across the setjmp.
bool ReadPng(const uint8_t* data, size_t size, CDibBuffer& picture, std::string& error) {
    PngInput input{data, size, 0};
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &error, PngError, PngWarning);
    if (!png) return error = "out of memory", false;
    png_infop info = png_create_info_struct(png);
    png_bytep* volatile rows = nullptr; // read again after a longjmp
    // Reached a second time, with a value other than zero, when PngError jumps. A failed info
    // struct takes the same way out without setjmp being called.
    if (!info || setjmp(png_jmpbuf(png))) {
        // rows is still null if the error came before its allocation, and free accepts that.
        std::free(rows);
        png_destroy_read_struct(&png, info ? &info : nullptr, nullptr);
        picture.Free();
        if (error.empty()) error = "PNG decoding failed";
        return false;
    }
    // Set before the header is read, so a picture with a longer side is refused before memory is
    // taken for its pixels.
    png_set_user_limits(png, PICTURE_FILE_MAX_SIDE, PICTURE_FILE_MAX_SIDE);
    png_set_read_fn(png, &input, ReadPngBytes);
    png_read_info(png, info);
    // These requests turn every PNG colour type and depth into three 8-bit samples: 16-bit samples
    // are cut, palettes and small greys widened, grey repeated for three colours and alpha
    // dropped.
    png_set_strip_16(png);
    png_set_palette_to_rgb(png);
    png_set_expand_gray_1_2_4_to_8(png);
    png_set_gray_to_rgb(png);
    png_set_strip_alpha(png);
    png_set_bgr(png);
    png_set_interlace_handling(png);
    // Makes the info describe the rows after the conversions, which the size check below depends
    // on.
    png_read_update_info(png, info);
    const png_uint_32 width = png_get_image_width(png, info);
    const png_uint_32 height = png_get_image_height(png, info);
    // Rows of another length would not fit the 24-bit rows they are decoded into.
    if (png_get_rowbytes(png, info) != size_t(width) * 3) png_error(png, "unexpected row layout");
    if (!picture.Create(int(width), int(height), 24)) png_error(png, "out of memory");
    rows = static_cast<png_bytep*>(std::malloc(sizeof(png_bytep) * height));
    if (!rows) png_error(png, "out of memory");
    for (png_uint_32 y = 0; y < height; ++y)
        rows[y] = picture.m_pPixels + size_t(picture.m_nStride) * y;
    // Decodes every pass of an interlaced picture, which is why pointers to all rows are needed at
    // once.
    png_read_image(png, rows);
    // Reads on to the end chunk, so a file cut off after its pixels is refused as well.
    png_read_end(png, nullptr);
    std::free(rows);
    png_destroy_read_struct(&png, &info, nullptr);
    return true;
}

// Ignores the case of the text but not of the suffix, which must be given in lower case:
// PICTURE.PPM ends with .ppm.
bool EndsWith(const std::string& text, const char* suffix) {
    const size_t n = std::strlen(suffix);
    if (text.size() < n) return false;
    for (size_t i = 0; i < n; ++i)
        if (std::tolower(static_cast<unsigned char>(text[text.size() - n + i])) != suffix[i])
            return false;
    return true;
}

bool WritePng(FILE* file, const CDibBuffer& picture, std::string& error) {
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &error, PngError, PngWarning);
    if (!png) return error = "out of memory", false;
    png_infop info = png_create_info_struct(png);
    // Neither png nor info changes after setjmp, so both can be used after a jump without being
    // volatile. The file stays open for WritePictureFile to close.
    if (!info || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, info ? &info : nullptr);
        return false;
    }
    png_init_io(png, file);
    png_set_IHDR(png, info, picture.m_nWidth, picture.m_nHeight, 8, PNG_COLOR_TYPE_RGB,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    // Level 1 favours speed over a small file.
    png_set_compression_level(png, 1);
    png_write_info(png, info);
    png_set_bgr(png);
    for (int y = 0; y < picture.m_nHeight; ++y)
        png_write_row(png, picture.m_pPixels + size_t(picture.m_nStride) * y);
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return true;
}

bool WritePpm(FILE* file, const CDibBuffer& picture) {
    std::fprintf(file, "P6\n%d %d\n255\n", picture.m_nWidth, picture.m_nHeight);
    // The picture is const, so the colours are swapped into a buffer of its own. It has no
    // padding, since PPM rows follow each other directly.
    std::vector<uint8_t> row(size_t(picture.m_nWidth) * 3);
    for (int y = 0; y < picture.m_nHeight; ++y) {
        const BYTE* src = picture.m_pPixels + size_t(picture.m_nStride) * y;
        SwapRedBlue(row.data(), src, size_t(picture.m_nWidth));
        if (std::fwrite(row.data(), 1, row.size(), file) != row.size()) return false;
    }
    return true;
}

void PutLe32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        p[i] = uint8_t(v >> (8 * i));
}

// BMP as most programs write it: file header, BITMAPINFOHEADER, 24 bits,
// rows bottom-up and padded to 4 bytes; the pixels are the bitmap's own bytes.
bool WriteBmp(FILE* file, const CDibBuffer& picture, std::string& error) {
    // Rounds up to a multiple of 4: 5 pixels are 15 bytes, (15 + 3) / 4 * 4 = 16.
    const uint64_t stride = (uint64_t(picture.m_nWidth) * 3 + 3) / 4 * 4;
    const uint64_t imageBytes = stride * uint64_t(picture.m_nHeight);
    // The file size field has 32 bits, so a larger total could not be stored.
    if (54 + imageBytes > 0xFFFFFFFFu) return error = "picture too large for BMP", false;
    uint8_t header[54] = {'B', 'M'};
    PutLe32(header + 2, uint32_t(54 + imageBytes));
    PutLe32(header + 10, 54); // offset of the pixels
    PutLe32(header + 14, 40); // BITMAPINFOHEADER
    PutLe32(header + 18, uint32_t(picture.m_nWidth));
    PutLe32(header + 22, uint32_t(picture.m_nHeight)); // positive: bottom-up
    header[26] = 1;                                    // planes
    header[28] = 24;                                   // bits per pixel
    PutLe32(header + 34, uint32_t(imageBytes));
    PutLe32(header + 38, 2835); // 72 dots per inch
    PutLe32(header + 42, 2835);
    if (std::fwrite(header, 1, sizeof header, file) != sizeof header) return false;
    // Starts as zeros, and the copies below touch just the pixel bytes, so the padding is written
    // as zeros in every row.
    std::vector<uint8_t> row(size_t(stride), 0);
    for (int y = picture.m_nHeight - 1; y >= 0; --y) {
        std::memcpy(row.data(), picture.m_pPixels + size_t(picture.m_nStride) * y,
                    size_t(picture.m_nWidth) * 3);
        if (std::fwrite(row.data(), 1, row.size(), file) != row.size()) return false;
    }
    return true;
}

} // namespace

// Chooses the decoder by the content, whatever the file is called. The size is tested before the
// bytes are looked at, so empty input, even with a null pointer, ends in the error below.
bool ReadPictureBytes(const uint8_t* data, size_t size, CDibBuffer& picture, std::string& error) {
    error.clear();
    static const uint8_t pngSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    if (size >= 8 && std::memcmp(data, pngSignature, 8) == 0)
        return ReadPng(data, size, picture, error);
    if (size >= 2 && data[0] == 'B' && data[1] == 'M') return ReadBmp(data, size, picture, error);
    if (size >= 2 && data[0] == 'P' && data[1] == '6') return ReadPpm(data, size, picture, error);
    error = "not a PNG, BMP or binary PPM file";
    return false;
}

bool ReadPictureFile(const std::string& path, CDibBuffer& picture, std::string& error) {
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return error = "cannot open " + path + ": " + std::strerror(errno), false;
    struct stat info {};
    // A regular file is mapped rather than copied; anything else is read.
    std::vector<uint8_t> bytes;
    const uint8_t* data = nullptr;
    size_t size = 0;
    void* mapped = MAP_FAILED;
    // An empty file is left to the read loop, since a mapping of length zero is not possible.
    if (fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_size > 0) {
        size = size_t(info.st_size);
        mapped = mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
        if (mapped != MAP_FAILED) data = static_cast<const uint8_t*>(mapped);
    }
    // Also used when mapping failed; size is then set again from what was really read.
    if (!data) {
        uint8_t chunk[1 << 16];
        ssize_t got = 0;
        while ((got = read(fd, chunk, sizeof chunk)) > 0)
            bytes.insert(bytes.end(), chunk, chunk + got);
        if (got < 0) {
            close(fd);
            return error = "cannot read " + path + ": " + std::strerror(errno), false;
        }
        data = bytes.data();
        size = bytes.size();
    }
    // A mapping stays valid after its descriptor is closed.
    close(fd);
    const bool read = ReadPictureBytes(data, size, picture, error);
    // Comes after decoding, because data points into the mapping until then.
    if (mapped != MAP_FAILED) munmap(mapped, size);
    if (!read) error = path + ": " + error;
    return read;
}

bool WritePictureFile(const std::string& path, const CDibBuffer& picture, std::string& error) {
    if (!picture.m_pPixels || picture.m_nBitsPerPixel != 24)
        return error = "no 24-bit picture to write", false;
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) return error = "cannot create " + path, false;
    // Names that end in neither .ppm nor .bmp are written as PNG.
    const bool written = EndsWith(path, ".ppm")   ? WritePpm(file, picture)
                         : EndsWith(path, ".bmp") ? WriteBmp(file, picture, error)
                                                  : WritePng(file, picture, error);
    // fclose writes out the last buffered bytes, so a full disk may show up only here.
    const bool closed = std::fclose(file) == 0;
    if (!written || !closed) {
        // WritePpm sets no text of its own, so a general one is filled in; a more exact text from
        // the other writers is kept.
        if (error.empty()) error = "cannot write " + path;
        // Removes the incomplete file, so that it is not taken for a finished picture.
        std::remove(path.c_str());
        return false;
    }
    return true;
}
