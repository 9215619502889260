/*
 * Keeps an uncompressed bitmap as two allocations: an info block with the 40-byte header followed
 * by the colour table or bit masks, and a pixel buffer whose rows run top to bottom, padded to
 * four bytes. Files, memory and resources each locate the header and the rows, then meet in one
 * loader that checks them, allocates the image and copies the data in. MakeSection can later swap
 * the buffer for the memory of a GDI section, and Free then deletes the section instead. Free
 * leaves the dimensions set, so the pointers and not the sizes tell whether an image exists.
 */
#include "module/toolkit/BitmapImage.h"

#include <cstdint>
#include <cstring>

#include "module/runtime/BinaryStream.h"

namespace {

// Largest picture accepted from outside bytes (1 GiB of rows).
constexpr int64_t kMaxImageBytes = int64_t(1) << 30;

bool ValidDepth(int bpp) {
    return bpp == 1 || bpp == 4 || bpp == 8 || bpp == 16 || bpp == 24 || bpp == 32;
}

// Bytes per row padded to 32 bits; -1 when it does not fit an int.
int64_t StrideOf(int64_t width, int bpp) {
    // Five pixels of 24 bits are 120 bits: (120 + 31) / 8 is 18, and clearing the low two bits
    // gives 16 bytes for the 15 in use.
    int64_t stride = ((int64_t(bpp) * width + 31) / 8) & ~int64_t(3);
    return stride > INT32_MAX ? -1 : stride;
}

// Put together byte by byte, because a header that starts 14 bytes into a file need not be aligned
// for a 32-bit read.
uint32_t ReadU32(const BYTE* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
uint16_t ReadU16(const BYTE* p) {
    return uint16_t(p[0] | p[1] << 8);
}

} // namespace

CBitmapImage::~CBitmapImage() {
    Free();
}

void CBitmapImage::SetMasks(DWORD red, DWORD green, DWORD blue) {
    // Only 16-bit and 32-bit images have room for masks; for other depths the call has no effect.
    if (!m_pMasks) return;
    m_pMasks[0] = red;
    m_pMasks[1] = green;
    m_pMasks[2] = blue;
    // The masks only take effect when the header says bit fields.
    m_pHeader->biCompression = (red | green | blue) ? BI_BITFIELDS : BI_RGB;
}

// Prepares the info block only; pixel memory comes from CreateWithBuffer. The old image is gone
// even when the new arguments are refused.
BOOL CBitmapImage::Create(int width, int height, int bpp) {
    Free();
    m_nWidth = width;
    m_nHeight = height;
    m_nBitCount = bpp;
    if (width <= 0 || height <= 0 || !ValidDepth(bpp)) return FALSE;
    int64_t stride = StrideOf(width, bpp);
    // Besides limiting memory, this bound keeps the image size within a DWORD and the later stride
    // times height products from overflowing.
    if (stride < 0 || stride * height > kMaxImageBytes) return FALSE;
    m_nColors = bpp <= 8 ? 1 << bpp : 0;
    // An 8-bit image takes 40 + 1024 = 1064 bytes, a 32-bit one 40 + 12 = 52 and a 24-bit one 40.
    m_nInfoSize = 40 + 4 * m_nColors + ((bpp == 16 || bpp == 32) ? 12 : 0);
    // Zero-filled, so the palette starts black and the masks start at 0.
    auto* block = new BYTE[size_t(m_nInfoSize)]();
    m_pInfo = reinterpret_cast<BITMAPINFO*>(block);
    m_pHeader = &m_pInfo->bmiHeader;
    // Colour table and masks share the place behind the header; the depth decides which pointer is
    // set, never both.
    m_pColors = m_nColors > 0 ? reinterpret_cast<RGBQUAD*>(block + 40) : nullptr;
    m_pMasks = (bpp == 16 || bpp == 32) ? reinterpret_cast<DWORD*>(block + 40) : nullptr;
    m_nStride = int(stride);
    m_pHeader->biSize = 40;
    m_pHeader->biWidth = width;
    // A negative height tells GDI that the first row in memory is the top one.
    m_pHeader->biHeight = -height;
    m_pHeader->biPlanes = 1;
    m_pHeader->biBitCount = WORD(bpp);
    m_pHeader->biCompression = BI_RGB;
    m_pHeader->biSizeImage = DWORD(stride * height);
    m_pHeader->biClrUsed = DWORD(m_nColors);
    return TRUE;
}

BOOL CBitmapImage::CreateWithBuffer(int width, int height, int bpp) {
    Free();
    if (!Create(width, height, bpp)) {
        Free();
        return FALSE;
    }
    // The pixels are not initialised; call Clear or write each row before reading them.
    m_pPixels = new (std::nothrow) BYTE[size_t(m_nStride) * size_t(m_nHeight)];
    if (!m_pPixels) {
        Free();
        return FALSE;
    }
    return TRUE;
}

void CBitmapImage::Free() {
    // With a section the pixels belong to it and go with DeleteObject. Passing them to delete[]
    // would free memory that new did not allocate.
    if (m_hSection) {
        DeleteObject(m_hSection);
    } else {
        delete[] m_pPixels;
    }
    m_hSection = nullptr;
    m_pPixels = nullptr;
    delete[] reinterpret_cast<BYTE*>(m_pInfo);
    m_pInfo = nullptr;
    m_pHeader = nullptr;
    m_pColors = nullptr;
    m_pMasks = nullptr;
    m_nInfoSize = 0;
}

BOOL CBitmapImage::LoadFromFile(const std::string& path) {
    CBinaryFileStream file;
    if (!file.LoadFile(path) || !file.GetBuffer()) return FALSE;
    // The loader copies what it keeps, so the file's buffer may go away on return.
    return LoadFromMemory(file.GetBuffer(), size_t(file.GetSize()));
}

BOOL CBitmapImage::LoadFromMemory(const void* data, size_t size) {
    const auto* p = static_cast<const BYTE*>(data);
    // 14 bytes of file header and 40 of info header must be present before any field is read.
    if (!p || size < 14 + 40 || p[0] != 'B' || p[1] != 'M') return FALSE;
    uint64_t offBits = ReadU32(p + 10); // BITMAPFILEHEADER.bfOffBits
    if (offBits < 14 + 40 || offBits > size) return FALSE;
    return LoadPackedChecked(p + 14, size - 14, p + offBits, size - offBits);
}

BOOL CBitmapImage::LoadPacked(const BITMAPINFOHEADER* header, const BYTE* pixels) {
    // SIZE_MAX makes the size checks pass, so the caller must supply the complete header, table
    // and rows.
    return LoadPackedChecked(reinterpret_cast<const BYTE*>(header), SIZE_MAX, pixels, SIZE_MAX);
}

BOOL CBitmapImage::LoadPackedChecked(const BYTE* h, size_t headerSize, const BYTE* pixels,
                                     size_t pixelSize) {
    if (!h || !pixels || headerSize < 40) return FALSE;
    int32_t width = int32_t(ReadU32(h + 4));
    int32_t height = int32_t(ReadU32(h + 8));
    int bpp = ReadU16(h + 14);
    uint32_t compression = ReadU32(h + 16);
    uint32_t used = ReadU32(h + 32);
    // INT32_MIN has no positive counterpart, so negating it below would overflow.
    if (ReadU32(h) < 40 || height == INT32_MIN) return FALSE;
    int absHeight = height < 0 ? -height : height;
    // Frees the current image first, so neither pointer may refer to this object's own memory.
    // From here on each failure calls Free and leaves no half-loaded image.
    if (!CreateWithBuffer(width, absHeight, bpp)) return FALSE;
    if (bpp <= 8) {
        if (compression != BI_RGB) {
            Free();
            return FALSE;
        }
        uint32_t room = 1u << bpp;
        // A count of 0 means the full table, and one beyond the depth's range is cut to it: for 4
        // bits both 0 and 300 give 16.
        m_nColors = int(used == 0 || used > room ? room : used);
        if (40 + 4 * uint64_t(m_nColors) > headerSize) {
            Free();
            return FALSE;
        }
        m_pHeader->biClrUsed = DWORD(m_nColors);
        std::memcpy(m_pColors, h + 40, size_t(m_nColors) * 4);
    } else if (bpp == 16 || bpp == 32) {
        // These depths are accepted only with explicit masks, which take bytes 40 to 51.
        if (compression != BI_BITFIELDS || headerSize < 52) {
            Free();
            return FALSE;
        }
        SetMasks(ReadU32(h + 40), ReadU32(h + 44), ReadU32(h + 48));
    } else if (compression != BI_RGB) {
        Free();
        return FALSE;
    }
    size_t stride = size_t(m_nStride), rows = size_t(m_nHeight);
    if (stride * rows > pixelSize) {
        Free();
        return FALSE;
    }
    if (height > 0) {
        // A positive height means the source starts with the bottom row: with three rows, row 0 is
        // copied from source row 2.
        for (size_t y = 0; y < rows; ++y)
            std::memcpy(m_pPixels + y * stride, pixels + (rows - 1 - y) * stride, stride);
    } else {
        std::memcpy(m_pPixels, pixels, stride * rows);
    }
    return TRUE;
}

BOOL CBitmapImage::LoadFromResource(HMODULE module, const char* name) {
    // RT_BITMAP follows UNICODE; the 8-bit lookup takes the 8-bit form of its id.
    HRSRC res = FindResourceA(module, name, MAKEINTRESOURCEA(2));
    if (!res) return FALSE;
    HGLOBAL data = LoadResource(module, res);
    const auto* p = static_cast<const BYTE*>(data ? LockResource(data) : nullptr);
    size_t size = SizeofResource(module, res);
    if (!p || size < 40) return FALSE;
    int bpp = ReadU16(p + 14);
    uint32_t used = ReadU32(p + 32);
    uint64_t table = 0;
    if (bpp <= 8 && bpp > 0) table = 4ull * (used == 0 || used > (1u << bpp) ? 1u << bpp : used);
    if (bpp == 16 || bpp == 32) table = 12;
    // A resource has no file header to say where the pixels start, so the offset is worked out. An
    // 8-bit image with 16 colours has them at 40 + 64 = 104.
    uint64_t offset = 40 + table;
    if (offset > size) return FALSE;
    return LoadPackedChecked(p, size, p + offset, size - offset);
}

BOOL CBitmapImage::SaveToFile(const std::string& path) {
    if (!m_pInfo || !m_pPixels) return FALSE;
    CBinaryFileStream file;
    if (!file.Open(path, CBinaryFileStream::kCreateWrite)) return FALSE;
    // The info block is written at its full size even if fewer colours are in use, and the pixel
    // offset counts it in full: 1064 + 14 = 1078 for 8 bits.
    DWORD imageSize = DWORD(m_nStride) * DWORD(m_nHeight);
    bool ok = file.WriteWord(0x4D42) && // "BM"
              file.WriteDword(imageSize + DWORD(m_nInfoSize) + 14) && file.WriteWord(0) &&
              file.WriteWord(0) && file.WriteDword(DWORD(m_nInfoSize) + 14);
    if (ok) {
        m_pHeader->biHeight = m_nHeight; // bottom-up on disk
        ok = file.Write(m_pInfo, DWORD(m_nInfoSize)) == DWORD(m_nInfoSize);
        // Restored whether or not the write succeeded, because drawing and MakeSection rely on the
        // negative height.
        m_pHeader->biHeight = -m_nHeight;
    }
    // Rows go out last to first to match the positive height just written, and the first failed
    // write ends the loop.
    for (int y = m_nHeight - 1; ok && y >= 0; --y)
        ok = file.Write(m_pPixels + size_t(y) * m_nStride, DWORD(m_nStride)) == DWORD(m_nStride);
    file.Close();
    return ok ? TRUE : FALSE;
}

BOOL CBitmapImage::SetPaletteEntry(int index, RGBQUAD value) {
    // The limit is the number of colours in use, which a loaded file can set below the depth's
    // maximum.
    if (!m_pColors || index < 0 || index >= m_nColors) return FALSE;
    m_pColors[index] = value;
    return TRUE;
}

HBITMAP CBitmapImage::MakeSection() {
    // Later calls return the same handle. It stays owned by this object and ends with Free, so the
    // caller must not delete it.
    if (m_hSection) return m_hSection;
    if (!m_pInfo || !m_pPixels) return nullptr;
    void* bits = nullptr;
    HBITMAP section = CreateDIBSection(nullptr, m_pInfo, DIB_RGB_COLORS, &bits, nullptr, 0);
    if (!section || !bits) {
        if (section) DeleteObject(section);
        return nullptr;
    }
    std::memcpy(bits, m_pPixels, size_t(m_nStride) * size_t(m_nHeight));
    delete[] m_pPixels;
    // Later pixel writes go straight into the section. Pixel pointers taken before this call are
    // no longer valid.
    m_pPixels = static_cast<BYTE*>(bits);
    m_hSection = section;
    return section;
}

BOOL CBitmapImage::Clear() {
    if (!m_pPixels) return FALSE;
    std::memset(m_pPixels, 0, size_t(m_nStride) * size_t(m_nHeight));
    return TRUE;
}

// The shared bounds check for the pixel methods. Below 8 bits the address is that of the byte
// holding the pixel: x = 5 at 4 bits gives 20 / 8 = byte 2.
BYTE* CBitmapImage::PixelAddress(int x, int y) {
    if (!m_pPixels || x < 0 || y < 0 || x >= m_nWidth || y >= m_nHeight) return nullptr;
    return m_pPixels + size_t(y) * m_nStride + size_t(x) * m_nBitCount / 8;
}

BOOL CBitmapImage::SetPixelRGB(int x, int y, DWORD colour) {
    BYTE* p = PixelAddress(x, y);
    if (!p) return FALSE;
    if (m_nBitCount == 24) {
        // The lowest byte is stored first, so 0x112233 is kept as 33 22 11, which is blue, green,
        // red.
        p[0] = BYTE(colour & 0xFF);
        p[1] = BYTE((colour >> 8) & 0xFF);
        p[2] = BYTE((colour >> 16) & 0xFF);
        return TRUE;
    }
    if (m_nBitCount == 32) {
        // All four bytes are replaced, including the top one that the 24-bit case ignores.
        std::memcpy(p, &colour, 4);
        return TRUE;
    }
    return FALSE;
}

int CBitmapImage::GetPixelRGB(int x, int y) {
    BYTE* p = PixelAddress(x, y);
    // Zero is also a valid colour, so the result alone does not tell black from a position outside
    // the image.
    if (!p) return 0;
    if (m_nBitCount == 24) return int(p[0] | p[1] << 8 | p[2] << 16);
    if (m_nBitCount == 32) {
        DWORD v;
        std::memcpy(&v, p, 4);
        return int(v);
    }
    return 0;
}

BOOL CBitmapImage::SetPixelIndex(int x, int y, int index) {
    if (!PixelAddress(x, y)) return FALSE;
    BYTE* row = m_pPixels + size_t(y) * m_nStride;
    switch (m_nBitCount) {
    case 1: {
        // The leftmost pixel is the highest bit: x = 10 is bit 0x20 of byte 1.
        BYTE bit = BYTE(0x80 >> (x & 7));
        row[x >> 3] = BYTE((index & 1) ? row[x >> 3] | bit : row[x >> 3] & ~bit);
        return TRUE;
    }
    case 4: {
        BYTE& b = row[x >> 1];
        // Even x uses the high half of the byte and odd x the low half; the neighbour's half is
        // kept.
        b = (x & 1) ? BYTE((b & 0xF0) | (index & 0x0F)) : BYTE((b & 0x0F) | ((index & 0x0F) << 4));
        return TRUE;
    }
    case 8:
        // Only the low eight bits are stored, and the index is not compared with the number of
        // colours in use.
        row[x] = BYTE(index);
        return TRUE;
    }
    return FALSE;
}

int CBitmapImage::ReplaceColor(DWORD from, DWORD to) {
    // Works for 24 and 32 bits only, as SetPixelRGB refuses the other depths. At 32 bits the top
    // byte must match too; at 24 bits a value above 0xFFFFFF matches nothing.
    for (int y = 0; y < m_nHeight; ++y)
        for (int x = 0; x < m_nWidth; ++x)
            if (DWORD(GetPixelRGB(x, y)) == from) SetPixelRGB(x, y, to);
    return 1;
}

int CBitmapImage::DrawStretched(HDC hdc, int x, int y, int width, int height) {
    if (!m_pInfo || !m_pPixels) return 0;
    // COLORONCOLOR drops surplus rows and columns when shrinking instead of combining them. The
    // mode stays set in the caller's device context.
    SetStretchBltMode(hdc, COLORONCOLOR);
    return StretchDIBits(hdc, x, y, width, height, 0, 0, m_nWidth, m_nHeight, m_pPixels, m_pInfo,
                         DIB_RGB_COLORS, SRCCOPY);
}

int CBitmapImage::DrawAt(HDC hdc, int x, int y) {
    return DrawStretched(hdc, x, y, m_nWidth, m_nHeight);
}
