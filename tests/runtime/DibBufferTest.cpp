/*
 * Checks CDibBuffer, which owns a bitmap header with its colour table and a block of pixels.
 * Whatever the source's row order, the buffer keeps its rows top-down, pads them to 4 bytes and
 * describes them in a 40-byte header with a negative height. The tests cover creation, refusal,
 * 24-bit pixel access, copying from outside pictures built by MakeSource, and moving. A refused
 * Create or CopyFrom also drops the picture held before, so callers must look at the result before
 * they touch the pointers.
 */
#include "module/runtime/DibBuffer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

// The stride is the row's bits rounded up to whole 32-bit units: 33 pixels of 1 bit need 5 bytes
// and take 8. The colours are 2 to the power of the depth, or 0 at 24 bits.
struct Shape {
    int width;
    int height;
    int bits;
    int stride;
    int colors;
};

class ADibBufferShape : public testing::TestWithParam<Shape> {};

TEST_P(ADibBufferShape, createsATopDownHeaderAndZeroedBlocks) {
    const Shape& c = GetParam();
    CDibBuffer dib;
    ASSERT_EQ(1, dib.Create(c.width, c.height, c.bits));
    EXPECT_EQ(c.stride, dib.m_nStride);
    EXPECT_EQ(c.colors, dib.m_nColors);
    // The table lies directly behind the header with 4 bytes per colour, so an 8-bit picture has
    // 40 + 4 * 256 = 1064 header bytes.
    EXPECT_EQ(40 + 4 * c.colors, dib.m_nHeaderBytes);
    EXPECT_EQ(c.width, dib.m_nWidth);
    EXPECT_EQ(c.height, dib.m_nHeight);
    EXPECT_EQ(c.bits, dib.m_nBitsPerPixel);

    ASSERT_NE(nullptr, dib.m_pInfo);
    EXPECT_EQ(&dib.m_pInfo->bmiHeader, dib.m_pHeader);
    const BITMAPINFOHEADER& h = *dib.m_pHeader;
    EXPECT_EQ(40u, h.biSize);
    EXPECT_EQ(c.width, h.biWidth);
    // A negative height marks a top-down bitmap; m_nHeight keeps the positive count of rows.
    EXPECT_EQ(-c.height, h.biHeight);
    EXPECT_EQ(1, h.biPlanes);
    EXPECT_EQ(c.bits, h.biBitCount);
    EXPECT_EQ(0u, h.biCompression);
    EXPECT_EQ(DWORD(c.stride * c.height), h.biSizeImage);
    EXPECT_EQ(0, h.biXPelsPerMeter);
    EXPECT_EQ(0, h.biYPelsPerMeter);
    EXPECT_EQ(DWORD(c.colors), h.biClrUsed);
    EXPECT_EQ(0u, h.biClrImportant);

    if (c.colors) {
        ASSERT_EQ(dib.m_pInfo->bmiColors, dib.m_pPalette);
        std::vector<BYTE> zeros(4 * c.colors);
        EXPECT_EQ(0, std::memcmp(dib.m_pPalette, zeros.data(), zeros.size()));
    } else {
        EXPECT_EQ(nullptr, dib.m_pPalette);
    }
    std::vector<BYTE> zeros(size_t(c.stride) * c.height);
    EXPECT_EQ(0, std::memcmp(dib.m_pPixels, zeros.data(), zeros.size()));
}

// The pixels are left to the caller, but the same header and the padding at
// the end of every row zeroed, after the pixel block had been dirtied by a
// picture freed just before.
TEST_P(ADibBufferShape, createsForOverwriteWithTheHeaderOfCreateAndZeroedRowPadding) {
    const Shape& c = GetParam();
    CDibBuffer dib;
    {
        // Freed at the end of this block so that the allocator may hand the same memory to the
        // next picture. Without it, fresh memory that happens to be zero could hide padding that
        // was never cleared.
        CDibBuffer dirty;
        ASSERT_EQ(1, dirty.Create(c.width, c.height, c.bits));
        std::memset(dirty.m_pPixels, 0xa5, size_t(c.stride) * c.height);
    }
    ASSERT_EQ(1, dib.CreateForOverwrite(c.width, c.height, c.bits));
    CDibBuffer cleared;
    ASSERT_EQ(1, cleared.Create(c.width, c.height, c.bits));
    // The compared bytes include the colour table, so this also requires the table to be zeroed,
    // not only the header.
    EXPECT_EQ(0, std::memcmp(cleared.m_pInfo, dib.m_pInfo, size_t(cleared.m_nHeaderBytes)));
    EXPECT_EQ(c.stride, dib.m_nStride);
    // Rounds up to whole bytes: 3 pixels of 24 bits use 9 bytes, leaving 9 to 11 of the 12-byte
    // row as padding. Unused bits inside the last pixel byte are not checked. With 4 pixels of 24
    // bits there is no padding and the inner loop does not run.
    const int rowBytes = (c.width * c.bits + 7) / 8;
    for (int y = 0; y < c.height; ++y)
        for (int x = rowBytes; x < c.stride; ++x)
            EXPECT_EQ(0, dib.m_pPixels[size_t(y) * c.stride + x]) << "row " << y << " byte " << x;
}

INSTANTIATE_TEST_SUITE_P(Shapes, ADibBufferShape,
                         testing::Values(Shape{3, 2, 24, 12, 0}, Shape{5, 1, 1, 4, 2},
                                         Shape{33, 1, 1, 8, 2}, Shape{7, 3, 4, 4, 16},
                                         Shape{9, 2, 4, 8, 16}, Shape{5, 5, 8, 8, 256},
                                         Shape{4, 1, 24, 12, 0}));

struct Refused {
    int width;
    int height;
    int bits;
};

class ADibBufferRefusal : public testing::TestWithParam<Refused> {};

TEST_P(ADibBufferRefusal, holdsNothingAfterARefusedCreate) {
    const Refused& c = GetParam();
    CDibBuffer dib;
    // Starts from a valid picture, so that the checks below prove the old blocks were let go and
    // not merely that an empty object stayed empty.
    ASSERT_EQ(1, dib.Create(2, 2, 24));
    EXPECT_EQ(0, dib.Create(c.width, c.height, c.bits));
    EXPECT_EQ(nullptr, dib.m_pInfo);
    EXPECT_EQ(nullptr, dib.m_pHeader);
    EXPECT_EQ(nullptr, dib.m_pPixels);
    EXPECT_EQ(0, dib.m_nWidth);
    EXPECT_EQ(0, dib.m_nStride);
    EXPECT_EQ(0, dib.m_nHeaderBytes);
    EXPECT_EQ(0, dib.Clear());
}

INSTANTIATE_TEST_SUITE_P(
    Arguments, ADibBufferRefusal,
    testing::Values(Refused{4, 4, 16}, Refused{4, 4, 32}, Refused{4, 4, 0}, Refused{0, 4, 24},
                    Refused{4, 0, 8}, Refused{-1, 4, 8}, Refused{4, -4, 24},
                    // 3 * 2^30 bytes per row: beyond what the header can describe
                    Refused{1 << 30, 2, 24}));

TEST(ADibBuffer, storesPixelsBlueGreenRedAndReadsThemBack) {
    CDibBuffer dib;
    ASSERT_EQ(1, dib.Create(3, 2, 24));
    EXPECT_EQ(1, dib.SetPixel24(2, 1, 0xAA112233));
    // Row 1 starts at the stride, 12, and pixel 2 lies 2 * 3 bytes further. The top byte 0xAA of
    // the colour is not stored and comes back as 0.
    const BYTE* p = dib.m_pPixels + 12 + 6;
    EXPECT_EQ(0x33, p[0]);
    EXPECT_EQ(0x22, p[1]);
    EXPECT_EQ(0x11, p[2]);
    EXPECT_EQ(0x112233u, dib.GetPixel24(2, 1));
    // Row padding is left alone.
    EXPECT_EQ(0, dib.m_pPixels[12 + 9]);
}

struct Outside {
    int x;
    int y;
};

// Points just beyond each edge of a 3 by 2 picture. (3, 0) matters most: its bytes 9 to 11 lie
// inside the block, in the row padding, so the limit has to be the width and not the stride.
class ADibBufferOutside : public testing::TestWithParam<Outside> {};

TEST_P(ADibBufferOutside, ignoresPixelsOutsideThePicture) {
    CDibBuffer dib;
    ASSERT_EQ(1, dib.Create(3, 2, 24));
    EXPECT_EQ(0, dib.SetPixel24(GetParam().x, GetParam().y, 0xffffff));
    EXPECT_EQ(0u, dib.GetPixel24(GetParam().x, GetParam().y));
    // Two rows of 12 bytes, padding included, so a pixel that strayed into the padding would be
    // found.
    std::vector<BYTE> zeros(24);
    EXPECT_EQ(0, std::memcmp(dib.m_pPixels, zeros.data(), zeros.size()));
}

INSTANTIATE_TEST_SUITE_P(Points, ADibBufferOutside,
                         testing::Values(Outside{-1, 0}, Outside{0, -1}, Outside{3, 0},
                                         Outside{0, 2}, Outside{3, 2}));

TEST(ADibBuffer, refusesPixelAccessWithoutA24BitPicture) {
    CDibBuffer empty;
    EXPECT_EQ(0, empty.SetPixel24(0, 0, 1));
    EXPECT_EQ(0u, empty.GetPixel24(0, 0));

    CDibBuffer indexed;
    ASSERT_EQ(1, indexed.Create(4, 1, 8));
    // Were the depth not checked, the low byte 0x01 would land in the first pixel index.
    EXPECT_EQ(0, indexed.SetPixel24(0, 0, 0x030201));
    EXPECT_EQ(0u, indexed.GetPixel24(0, 0));
    EXPECT_EQ(0, indexed.m_pPixels[0]);
}

TEST(ADibBuffer, clearsAllPixels) {
    CDibBuffer dib;
    ASSERT_EQ(1, dib.Create(3, 2, 24));
    // 24 is stride times height, so the row padding is dirtied too and has to come back as zero.
    std::memset(dib.m_pPixels, 0x7f, 24);
    EXPECT_EQ(1, dib.Clear());
    std::vector<BYTE> zeros(24);
    EXPECT_EQ(0, std::memcmp(dib.m_pPixels, zeros.data(), zeros.size()));
}

// A source picture: header, colour table and rows with distinct contents.
struct Source {
    // Header and colour table share this block as in a packed bitmap; the rows are kept apart. The
    // pointer from info() is valid only as long as the block is neither resized nor destroyed.
    std::vector<BYTE> block;
    std::vector<BYTE> pixels;
    BITMAPINFO* info() { return reinterpret_cast<BITMAPINFO*>(block.data()); }
};

// clrUsed is what the header claims and tableEntries what is really there. They are separate so
// that a header can say 0 and still be followed by a full table.
Source MakeSource(int width, int height, int bits, DWORD clrUsed, int tableEntries) {
    Source s;
    s.block.assign(40 + 4 * size_t(tableEntries), 0);
    BITMAPINFOHEADER& h = s.info()->bmiHeader;
    h.biSize = 40;
    h.biWidth = width;
    h.biHeight = height;
    h.biPlanes = 1;
    h.biBitCount = WORD(bits);
    h.biClrUsed = clrUsed;
    for (size_t i = 40; i < s.block.size(); ++i)
        s.block[i] = BYTE(i);
    const int rows = height < 0 ? -height : height;
    // The same rounding to 4 bytes that the buffer uses, so whole rows can be compared.
    const size_t stride = (size_t(bits) * width + 31) / 32 * 4;
    s.pixels.resize(stride * rows);
    // Row number times 16 plus the column, so byte 2 of row 1 is 18. With rows shorter than 16
    // bytes a swapped or shifted row cannot look right.
    for (size_t i = 0; i < s.pixels.size(); ++i)
        s.pixels[i] = BYTE(i / stride * 16 + i % stride);
    return s;
}

TEST(ADibBuffer, copiesABottomUpSourceWithItsLastStoredRowFirst) {
    Source s = MakeSource(3, 3, 24, 0, 0);
    CDibBuffer dib;
    ASSERT_EQ(1, dib.CopyFrom(s.info(), s.pixels.data()));
    EXPECT_EQ(3, dib.m_nHeight);
    EXPECT_EQ(-3, dib.m_pHeader->biHeight);
    // Row y must equal stored row 2 - y: the top row of the result is the last one in the source.
    for (int y = 0; y < 3; ++y)
        EXPECT_EQ(0, std::memcmp(dib.m_pPixels + 12 * y, s.pixels.data() + 12 * (2 - y), 12))
            << "row " << y;
}

TEST(ADibBuffer, copiesATopDownSourceRowByRow) {
    Source s = MakeSource(3, -3, 24, 0, 0);
    CDibBuffer dib;
    ASSERT_EQ(1, dib.CopyFrom(s.info(), s.pixels.data()));
    EXPECT_EQ(3, dib.m_nHeight);
    EXPECT_EQ(0, std::memcmp(dib.m_pPixels, s.pixels.data(), s.pixels.size()));
}

// copied is the number of entries expected to arrive; the remainder of the buffer's table must be
// zero.
struct TableCase {
    int bits;
    DWORD clrUsed;
    int sourceEntries;
    int copied;
};

class ADibBufferTable : public testing::TestWithParam<TableCase> {};

TEST_P(ADibBufferTable, copiesTheColoursUsedAndNoMoreThanItHolds) {
    const TableCase& c = GetParam();
    Source s = MakeSource(8, 2, c.bits, c.clrUsed, c.sourceEntries);
    CDibBuffer dib;
    ASSERT_EQ(1, dib.CopyFrom(s.info(), s.pixels.data()));
    const auto* table = reinterpret_cast<const BYTE*>(dib.m_pPalette);
    EXPECT_EQ(0, std::memcmp(table, s.block.data() + 40, 4 * size_t(c.copied)));
    for (int i = 4 * c.copied; i < 4 * dib.m_nColors; ++i)
        ASSERT_EQ(0, table[i]) << "byte " << i;
    // The header states the full size of the buffer's own table, not the source's count: 3 colours
    // used at 8 bits still give 256.
    EXPECT_EQ(DWORD(dib.m_nColors), dib.m_pHeader->biClrUsed);
}

// A count of 0 means the full table of the depth. With 3 used colours the source block ends after
// 3 entries, so copying more would read past it. A claim of 40 at 4 bits is cut to the 16 entries
// the buffer has.
INSTANTIATE_TEST_SUITE_P(Tables, ADibBufferTable,
                         testing::Values(TableCase{8, 0, 256, 256}, TableCase{8, 3, 3, 3},
                                         TableCase{1, 0, 2, 2}, TableCase{4, 5, 5, 5},
                                         TableCase{4, 40, 40, 16}));

TEST(ADibBuffer, copiesFromItsOwnBlocks) {
    CDibBuffer dib;
    ASSERT_EQ(1, dib.Create(2, 2, 24));
    dib.SetPixel24(0, 0, 0x010203);
    dib.SetPixel24(1, 1, 0x040506);
    // The source pointers belong to the picture being replaced, so its blocks must stay alive
    // until they have been copied. Its own header is top-down, so the rows keep their order.
    ASSERT_EQ(1, dib.CopyFrom(dib.m_pInfo, dib.m_pPixels));
    EXPECT_EQ(0x010203u, dib.GetPixel24(0, 0));
    EXPECT_EQ(0x040506u, dib.GetPixel24(1, 1));
}

TEST(ADibBuffer, holdsNothingAfterAFailedCopy) {
    // 16 bits is a depth Create refuses as well.
    Source s = MakeSource(4, 4, 16, 0, 0);
    CDibBuffer dib;
    ASSERT_EQ(1, dib.Create(2, 2, 24));
    EXPECT_EQ(0, dib.CopyFrom(s.info(), s.pixels.data()));
    EXPECT_EQ(nullptr, dib.m_pPixels);
    // By now the buffer is empty, and a null header is answered with 0 as well.
    EXPECT_EQ(0, dib.CopyFrom(nullptr, s.pixels.data()));
}

TEST(ADibBuffer, handsItsBlocksOverOnAMove) {
    CDibBuffer first;
    ASSERT_EQ(1, first.Create(2, 2, 8));
    BYTE* pixels = first.m_pPixels;
    CDibBuffer second(std::move(first));
    // The same address shows that the blocks changed owner without being copied. The emptied
    // source must not keep the pointers, or both objects would release them.
    EXPECT_EQ(pixels, second.m_pPixels);
    EXPECT_EQ(nullptr, first.m_pPixels);
    EXPECT_EQ(nullptr, first.m_pInfo);
    EXPECT_EQ(0, first.m_nWidth);
    CDibBuffer third;
    // Gives the target a picture of its own, so the assignment has to replace blocks and not just
    // fill an empty object.
    ASSERT_EQ(1, third.Create(1, 1, 24));
    third = std::move(second);
    EXPECT_EQ(pixels, third.m_pPixels);
    EXPECT_EQ(256, third.m_nColors);
}

} // namespace
