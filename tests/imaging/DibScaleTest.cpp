/*
 * Scales small 24-bit bitmaps, painted by formula or with seeded noise, and compares the resulting
 * pixels exactly. ScaleDibRegionSmall is first held to averages worked out by hand; ScaleDibRegion
 * is then compared with it where a side is under eight pixels, and with ResamplePicture for a
 * larger region. The last test passes regions and bitmaps that must be refused and expects the
 * painted destination to survive. The calls take no target size, so each destination is created at
 * its final size beforehand.
 */
#include "module/imaging/DibScale.h"

#include "module/imaging/PictureResample.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace {

// A 24-bit bitmap whose pixel (x, y) is colour(x, y).
template <class Colour> void Paint(CDibBuffer& dib, int width, int height, Colour colour) {
    // A fatal assertion compiles only in a function returning void, so the bitmap goes out through
    // the reference.
    ASSERT_EQ(1, dib.Create(width, height, 24));
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            dib.SetPixel24(x, y, colour(x, y));
}

// The generator's sequence is fixed by the C++ standard, so one seed gives the same picture in
// every run and failures can be repeated.
void PaintNoise(CDibBuffer& dib, int width, int height, unsigned seed) {
    std::mt19937 random(seed);
    Paint(dib, width, height, [&](int, int) { return DWORD(random() & 0xFFFFFF); });
}

// Leaves out the padding at the end of each row, so bitmaps compare by their pixels alone and can
// be matched against the engine's packed output.
std::vector<BYTE> Rows(const CDibBuffer& dib) {
    std::vector<BYTE> bytes;
    for (int y = 0; y < dib.m_nHeight; ++y)
        bytes.insert(bytes.end(), dib.m_pPixels + size_t(dib.m_nStride) * y,
                     dib.m_pPixels + size_t(dib.m_nStride) * y + size_t(dib.m_nWidth) * 3);
    return bytes;
}

DWORD Channel(DWORD pixel, int shift) {
    return (pixel >> shift) & 0xFF;
}

} // namespace

TEST(ScaleDibRegionSmall, FourByFourToTwoByTwoAveragesEachBlockInTwoTruncatedSteps) {
    CDibBuffer source, out;
    // Blue: (1, 2) over (2, 3) in every block.
    Paint(source, 4, 4, [](int x, int y) {
        return DWORD((x % 2) + (y % 2) + 1) | DWORD(x * 10 + y * 40) << 8 | DWORD(255 - x) << 16;
    });
    ASSERT_EQ(1, out.Create(2, 2, 24));
    ScaleDibRegionSmall(out, source, 0, 0, 4, 4);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 2; ++x) {
            const DWORD p = out.GetPixel24(x, y);
            // (1 + 2) / 2 = 1 and (2 + 3) / 2 = 2 average to 1, not to the exact 2.
            EXPECT_EQ(1u, Channel(p, 0)) << x << "," << y;
            // Green x * 10 + y * 40 has exact means; red 255 - x truncates 254.5.
            EXPECT_EQ(DWORD(20 * x + 80 * y + 25), Channel(p, 8)) << x << "," << y;
            // For x = 1 the reds of a row are 253 and 252: 252.5 is cut to 252 in both rows, and
            // their mean stays 252.
            EXPECT_EQ(DWORD(254 - 2 * x), Channel(p, 16)) << x << "," << y;
        }
}

TEST(ScaleDibRegionSmall, FourByFourToEightByEightKeepsCornersAndMixesThirteenToOne) {
    CDibBuffer source, out;
    PaintNoise(source, 4, 4, 7);
    ASSERT_EQ(1, out.Create(8, 8, 24));
    ScaleDibRegionSmall(out, source, 0, 0, 4, 4);
    EXPECT_EQ(source.GetPixel24(0, 0), out.GetPixel24(0, 0));
    EXPECT_EQ(source.GetPixel24(3, 0), out.GetPixel24(7, 0));
    EXPECT_EQ(source.GetPixel24(0, 3), out.GetPixel24(0, 7));
    EXPECT_EQ(source.GetPixel24(3, 3), out.GetPixel24(7, 7));
    // Channel values 200 and 60 would give (13 * 200 + 60) / 14 = 190. The pixel lies in the top
    // row, so no second source row enters the sum.
    for (int shift : {0, 8, 16})
        EXPECT_EQ((13 * Channel(source.GetPixel24(0, 0), shift) +
                   Channel(source.GetPixel24(1, 0), shift)) /
                      14,
                  Channel(out.GetPixel24(1, 0), shift))
            << shift;
}

TEST(ScaleDibRegion, PicturesBelowEightPixelsTakeThePixelScaler) {
    struct Case {
        const char* name;
        int sw, sh, x0, y0, rw, rh, dw, dh;
    };
    // Each case has just one side below eight, in the source, the region or the destination, so
    // each of the three must trigger the choice by itself.
    const Case cases[] = {
        {"source 7 high", 40, 7, 0, 0, 40, 7, 20, 30},
        {"region 5 wide in a large source", 40, 40, 3, 2, 5, 30, 25, 25},
        {"destination 6 wide", 40, 40, 0, 0, 40, 40, 6, 50},
    };
    for (const Case& c : cases) {
        CDibBuffer source, viaRegion, viaSmall;
        PaintNoise(source, c.sw, c.sh, 9);
        ASSERT_EQ(1, viaRegion.Create(c.dw, c.dh, 24));
        ASSERT_EQ(1, viaSmall.Create(c.dw, c.dh, 24));
        viaRegion.SetPixel24(0, 0, 0x123456); // both scalers must overwrite it
        ScaleDibRegion(viaRegion, source, c.x0, c.y0, c.rw, c.rh);
        ScaleDibRegionSmall(viaSmall, source, c.x0, c.y0, c.rw, c.rh);
        // Equal rows alone would not show that the destination was written, hence the separate
        // check of the marked corner.
        EXPECT_EQ(Rows(viaSmall), Rows(viaRegion)) << c.name;
        EXPECT_NE(0x123456u, viaRegion.GetPixel24(0, 0)) << c.name;
    }
}

// Rows of 3 * 37 bytes are padded to 112; the packed engine sees the region only.
TEST(ScaleDibRegion, ScalesTheRegionThroughTheEngineAcrossPaddedRows) {
    CDibBuffer source, out;
    PaintNoise(source, 37, 29, 3);
    ASSERT_EQ(1, out.Create(51, 22, 24));
    // The region ends at row 3 + 26 = 29, exactly the source height, so the last source row is
    // read too.
    ScaleDibRegion(out, source, 4, 3, 30, 26);

    std::vector<uint8_t> packed;
    // Skipping 4 pixels is 12 bytes, and 30 pixels are 90 bytes.
    for (int y = 3; y < 29; ++y)
        packed.insert(packed.end(), source.m_pPixels + source.m_nStride * y + 12,
                      source.m_pPixels + source.m_nStride * y + 12 + 90);
    std::vector<uint8_t> expected(51 * 22 * 3);
    ASSERT_EQ(0, ResamplePicture(packed.data(), 30, 26, expected.data(), 51, 22));
    EXPECT_EQ(expected, Rows(out));
}

TEST(ScaleDibRegion, RefusedRegionsAndBitmapsLeaveTheDestinationUnchanged) {
    struct Case {
        const char* name;
        int x0, y0, rw, rh;
    };
    // The regions are meant for the 30 x 20 source below. In the overflowing case 2147483600 + 100
    // exceeds the largest 32-bit int, so a bounds check that simply adds the two could wrap to a
    // negative end and accept it.
    const Case cases[] = {
        {"zero width", 0, 0, 0, 10},         {"zero height", 0, 0, 10, 0},
        {"negative width", 0, 0, -5, 10},    {"past the right edge", 25, 0, 10, 10},
        {"past the bottom", 0, 15, 10, 10},  {"left of the source", -1, 0, 10, 10},
        {"above the source", 0, -1, 10, 10}, {"overflowing end", 2147483600, 0, 100, 10},
    };
    CDibBuffer source;
    PaintNoise(source, 30, 20, 5);
    for (const Case& c : cases) {
        // Both scalers are called directly, so each has to refuse by itself.
        for (auto scale : {ScaleDibRegion, ScaleDibRegionSmall}) {
            CDibBuffer out;
            Paint(out, 12, 9, [](int, int) { return DWORD(0xABCDEF); });
            const std::vector<BYTE> before = Rows(out);
            scale(out, source, c.x0, c.y0, c.rw, c.rh);
            EXPECT_EQ(before, Rows(out)) << c.name;
        }
    }
    CDibBuffer palette, out;
    ASSERT_EQ(1, palette.Create(30, 20, 8));
    Paint(out, 12, 9, [](int, int) { return DWORD(0xABCDEF); });
    const std::vector<BYTE> before = Rows(out);
    // The region fits and all sides are at least eight, which leaves the 8-bit depth as the reason
    // to refuse.
    ScaleDibRegion(out, palette, 0, 0, 30, 20);
    EXPECT_EQ(before, Rows(out));

    // Sides beyond 16-bit source positions, as source and as destination.
    CDibBuffer wide, wideOut;
    // 32768 is one more than a signed 16-bit value holds. The height of 8 keeps the case away from
    // the pixel scaler.
    ASSERT_EQ(1, wide.Create(32768, 8, 24));
    ScaleDibRegion(out, wide, 0, 0, 32768, 8);
    EXPECT_EQ(before, Rows(out));
    ASSERT_EQ(1, wideOut.Create(32768, 9, 24));
    // One marked pixel stands in for a full comparison here; a scaled picture would have replaced
    // it.
    wideOut.SetPixel24(0, 0, 0x445566);
    ScaleDibRegion(wideOut, source, 0, 0, 30, 20);
    EXPECT_EQ(0x445566u, wideOut.GetPixel24(0, 0));
}
