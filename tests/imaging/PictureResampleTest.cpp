/*
 * Checks the picture resampler on packed three-byte pixels, from the choice of the cut to the
 * finished bytes. Sources are generated from fixed seeds, run through the driver or straight
 * through one engine, and compared with a slow double-precision reference, with another route
 * through the engines, or with exact bytes. CropToAspect supplies the cut and scale that the
 * reference needs to see the same pixels as the engine. The vector switch and the band thread
 * count are settings that outlive a call, so tests that change them put them back before an
 * assertion can leave the test.
 */
#include "module/imaging/PictureResample.h"

#include "module/imaging/BandPool.h"
#include "module/imaging/ResampleKernels.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

namespace {

using Picture = std::vector<uint8_t>;

// The standard fixes the output sequence of mt19937, so a seed gives the same bytes on each
// platform and a failing case can be repeated. Rows follow each other without padding, three bytes
// per pixel.
Picture RandomPicture(int width, int height, unsigned seed) {
    std::mt19937 random(seed);
    Picture p(size_t(width) * height * 3);
    for (uint8_t& b : p)
        b = uint8_t(random() & 0xFF);
    return p;
}

// Smooth picture with some edges: closer to a photo than noise.
Picture PhotoLikePicture(int width, int height, unsigned seed) {
    std::mt19937 random(seed);
    Picture p(size_t(width) * height * 3);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            // Widening y before the multiplication keeps the offset in size_t; the same pattern is
            // used wherever a pixel is addressed here.
            uint8_t* px = &p[(size_t(y) * width + x) * 3];
            // The sine stays between 28 and 228, so the conversion to a byte cannot wrap.
            px[0] = uint8_t(128 + 100 * std::sin(x * 0.11 + y * 0.05));
            // Tiles of 13 by 7 pixels jump between 20 and 230, which gives the kernel hard edges
            // on both axes to overshoot at.
            px[1] = uint8_t((x / 13 + y / 7) % 2 ? 230 : 20);
            // A left-to-right ramp with noise of 0 to 8 on top. Near the right side the sum can
            // pass 255, so it is capped before the conversion, where it would otherwise wrap to a
            // dark value.
            px[2] = uint8_t(std::min(255.0, x * 255.0 / width + (random() % 9)));
        }
    return p;
}

// Piecewise cubic with outer-lobe parameter a: 1 at distance 0, 0 at distances 1 and 2, and 0
// beyond. For a = -0.75, Keys(0.5) is 1.25 / 8 - 2.25 / 4 + 1 = 0.59375.
double Keys(double x, double a) {
    x = std::fabs(x);
    if (x < 1) return (a + 2) * x * x * x - (a + 3) * x * x + 1;
    if (x < 2) return a * x * x * x - 5 * a * x * x + 8 * a * x - 4 * a;
    return 0;
}

// Indexed by taps - 4, so taps must lie in 4 to 8. Distances are multiplied by the result: at 8
// taps the factor 0.5 stretches the kernel's reach from 2 to 4 pixels on each side, which is what
// 8 taps cover.
double Sigma(int taps) {
    const double sigma[] = {1.0, 0.844, 0.7095, 0.5965, 0.5};
    return sigma[taps - 4];
}

// Straightforward separable cubic resampler in double precision: output i of
// an axis samples the cut at (i + 0.5) / s - 0.5 with the Keys kernel stretched
// by 1 / sigma over N taps (renormalised from 5 taps on), edge pixels repeated.
Picture ReferenceResample(const Picture& source, int sourceWidth, int cutLeft, int cutTop,
                          int cutWidth, int cutHeight, int outWidth, int outHeight, double s,
                          int taps) {
    // Number of taps to the left of the base pixel: 1 for 4 taps, 2 for 5 and 6, 3 for 7 and 8.
    const int left = (taps - 1) / 2;
    const double sigma = Sigma(taps);
    struct Tap {
        int index[8];
        double weight[8];
    };
    // Builds the taps of one axis. With s = 0.8 and 5 taps, output 0 has f = 0.5 / 0.8 - 0.5 =
    // 0.125 and base 0, so its taps stand at -2 to 2 and read pixels 0, 0, 0, 1, 2 after clamping.
    auto axis = [&](int count, int limit) {
        // The elements start out zeroed, so the weights past the tap count are 0 and dividing the
        // whole array by the sum below leaves them 0.
        std::vector<Tap> out(count);
        for (int i = 0; i < count; ++i) {
            const double f = (i + 0.5) / s - 0.5;
            const double b = std::floor(f);
            double sum = 0;
            for (int j = 0; j < taps; ++j) {
                // Clamping is to the cut and not to the source: pixels that exist beside the cut
                // must not leak into the result, and its own edge pixel is repeated instead.
                out[i].index[j] = std::clamp(int(b) - left + j, 0, limit - 1);
                out[i].weight[j] = Keys(sigma * (f - (b - left + j)), -0.75);
                sum += out[i].weight[j];
            }
            // A stretched kernel no longer sums to 1 (at a factor of 0.5 the sum is near 2), so
            // without this division the picture would brighten. The unstretched 4-tap kernel
            // already sums to 1.
            if (taps > 4)
                for (double& w : out[i].weight)
                    w /= sum;
        }
        return out;
    };
    const std::vector<Tap> columns = axis(outWidth, cutWidth);
    const std::vector<Tap> rows = axis(outHeight, cutHeight);
    // Holds the cut's rows at output width, unrounded and possibly below 0 or above 255. Rounding
    // here would add an error of the reference's own to the differences being measured.
    std::vector<double> horizontal(size_t(cutHeight) * outWidth * 3);
    for (int y = 0; y < cutHeight; ++y)
        for (int x = 0; x < outWidth; ++x)
            for (int c = 0; c < 3; ++c) {
                double v = 0;
                for (int j = 0; j < taps; ++j)
                    v += columns[x].weight[j] *
                         source[(size_t(cutTop + y) * sourceWidth + cutLeft + columns[x].index[j]) *
                                    3 +
                                c];
                horizontal[(size_t(y) * outWidth + x) * 3 + c] = v;
            }
    Picture out(size_t(outWidth) * outHeight * 3);
    for (int y = 0; y < outHeight; ++y)
        for (int x = 0; x < outWidth; ++x)
            for (int c = 0; c < 3; ++c) {
                double v = 0;
                for (int j = 0; j < taps; ++j)
                    v += rows[y].weight[j] *
                         horizontal[(size_t(rows[y].index[j]) * outWidth + x) * 3 + c];
                // The single rounding of the reference. The bounds are long because lround returns
                // long and std::clamp needs one common type; clipping removes the overshoot that
                // the negative lobes cause at edges.
                out[(size_t(y) * outWidth + x) * 3 + c] =
                    uint8_t(std::clamp(std::lround(v), 0L, 255L));
            }
    return out;
}

// Largest difference of a single byte. The loop runs over the size of a, so b must be at least as
// long. The bytes are promoted to int before subtracting, which keeps negative differences intact.
int MaxDifference(const Picture& a, const Picture& b) {
    int worst = 0;
    for (size_t i = 0; i < a.size(); ++i)
        worst = std::max(worst, std::abs(a[i] - b[i]));
    return worst;
}

// Source pixel (x, y) of a packed picture.
const uint8_t* Pixel(const Picture& p, int width, int x, int y) {
    return &p[(size_t(y) * width + x) * 3];
}

} // namespace

TEST(CropToAspect, CutsTheCentredPartWithTheDestinationsAspect) {
    struct Case {
        int rw, rh, dw, dh, x0, y0;
        CropRect expected;
    };
    // The larger of the two side ratios becomes the scale, and the side with room to spare is
    // trimmed around its centre. In the second row the ratios are 0.5 and 0.25, so s = 0.5, the
    // cut is 50 / 0.5 = 100 high and its top is 3 + (200 - 100) / 2 = 53. An odd surplus puts the
    // smaller half first: 301 - 300 gives left 0.
    const Case cases[] = {
        {200, 100, 100, 100, 0, 0, {100, 100, 50, 0, 1.0f}},
        {100, 200, 50, 50, 7, 3, {100, 100, 7, 53, 0.5f}},
        {640, 480, 1920, 1440, 16, 8, {640, 480, 16, 8, 3.0f}},
        {301, 100, 30, 10, 0, 0, {300, 100, 0, 0, 0.1f}},
        // A destination far wider than the region: the cut keeps one row.
        {8, 8, 800, 8, 0, 0, {8, 1, 0, 3, 100.0f}},
    };
    for (const Case& c : cases) {
        const CropRect cut = CropToAspect(c.rw, c.rh, c.dw, c.dh, c.x0, c.y0);
        EXPECT_EQ(c.expected.width, cut.width) << c.rw << "x" << c.rh;
        EXPECT_EQ(c.expected.height, cut.height) << c.rw << "x" << c.rh;
        EXPECT_EQ(c.expected.left, cut.left) << c.rw << "x" << c.rh;
        EXPECT_EQ(c.expected.top, cut.top) << c.rw << "x" << c.rh;
        EXPECT_FLOAT_EQ(c.expected.s, cut.s) << c.rw << "x" << c.rh;
    }
}

TEST(ResamplePicture, WideRegionToASquareUsesOnlyTheCentredSquare) {
    // Columns 0-49 and 150-199 are white; at s = 1 four taps copy the centre exactly.
    Picture source = RandomPicture(200, 100, 1);
    // White margins make a misplaced cut visible: one column too far to either side would pull
    // white pixels into the copied square.
    for (int y = 0; y < 100; ++y)
        for (int x = 0; x < 200; ++x)
            if (x < 50 || x >= 150) std::fill_n(&source[(size_t(y) * 200 + x) * 3], 3, 255);
    Picture out(100 * 100 * 3, 0);
    // The ratios are 100 / 200 and 100 / 100, so the scale is 1 and the cut covers columns 50 to
    // 149.
    ASSERT_EQ(0, ResamplePicture(source.data(), 200, 100, out.data(), 100, 100));
    for (int y = 0; y < 100; ++y)
        ASSERT_TRUE(std::equal(Pixel(out, 100, 0, y), Pixel(out, 100, 0, y) + 300,
                               Pixel(source, 200, 50, y)))
            << "row " << y;
}

// Source and destination sizes decide here, not the region. By its region of 10 x 5 this call
// would be an enlargement by 2, yet the whole source has to come back byte for byte.
TEST(ResamplePicture, EqualSizesAreCopiedWhateverTheRegion) {
    const Picture source = RandomPicture(20, 9, 2);
    Picture out(source.size(), 0);
    ASSERT_EQ(0, ResamplePictureRegion(source.data(), 20, 9, out.data(), 20, 9, 3, 2, 10, 5));
    EXPECT_EQ(source, out);
}

TEST(ChooseResampleTaps, BandsStartAtTheirLowerBoundAndEndBelowThree) {
    struct Case {
        float s;
        int taps;
    };
    // Each border is tested from both sides: the lower bound still belongs to its band, the next
    // smaller value to the following one. 917 / 1000 and 33 / 100 are written as quotients because
    // a scale arises from a division of sizes, and 0 stands for scales too small for 8 taps.
    const Case cases[] = {
        {917.0f / 1000.0f, 4}, {0.9169f, 5}, {0.771f, 5}, {0.7709f, 6},
        {0.648f, 6},           {0.6479f, 7}, {0.545f, 7}, {0.5449f, 8},
        {33.0f / 100.0f, 8},   {0.3299f, 0}, {0.01f, 0},  {1.0f, 4},
        {250.0f, 4},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.taps, ChooseResampleTaps(c.s)) << c.s;
}

// The driver hands the picture to the engine its scale selects.
TEST(ResamplePicture, SelectsTheEngineByScale) {
    struct Case {
        int from, to, taps; // taps 0: the box path
    };
    // The first four cases lie directly on either side of a border: 917 of 1000 pixels still takes
    // 4 taps and 916 takes 5, while 33 of 100 takes 8 taps and 32 goes to the box path.
    const Case cases[] = {{1000, 917, 4}, {1000, 916, 5}, {100, 33, 8}, {100, 32, 0}, {10, 37, 4}};
    for (const Case& c : cases) {
        const Picture source = PhotoLikePicture(c.from, c.from, 3);
        Picture viaDriver(size_t(c.to) * c.to * 3), direct(viaDriver.size()),
            other(viaDriver.size());
        ASSERT_EQ(0, ResamplePicture(source.data(), c.from, c.from, viaDriver.data(), c.to, c.to));
        // Calls one engine directly on the full square, with the kernel parameter -0.75. A tap
        // count of 0 selects the box path, which takes no tap count.
        const auto run = [&](int taps, Picture& out) {
            return taps ? ResampleCubic(source.data(), c.from, c.from, out.data(), c.to, c.to, 0, 0,
                                        c.from, c.from, -0.75, taps)
                        : ResampleBoxCubic(source.data(), c.from, c.from, out.data(), c.to, c.to, 0,
                                           0, c.from, c.from, -0.75);
        };
        ASSERT_EQ(0, run(c.taps, direct));
        // A second engine that should not have been chosen. Its output must differ from the
        // driver's; if both engines gave equal bytes for this picture, the match with the expected
        // one would prove nothing about the choice.
        ASSERT_EQ(0, run(c.taps == 4 ? 5 : 4, other));
        EXPECT_EQ(direct, viaDriver) << c.from << " -> " << c.to;
        EXPECT_NE(other, viaDriver) << c.from << " -> " << c.to;
    }
}

TEST(ResamplePicture, RefusesBadSizesRegionsAndParametersLeavingTheDestination) {
    struct Case {
        const char* name;
        int sw, sh, dw, dh, x0, y0, rw, rh;
        double a;
        int cubic, box;
    };
    // The rows are grouped by status: source size 3504, destination size 3505, region size 3506,
    // region position 3507, kernel parameter 3508. A region of fitting size can still fail by
    // position: 11 + 10 is 21, one past the 20 columns.
    const Case cases[] = {
        {"source 7 wide", 7, 20, 10, 10, 0, 0, 7, 20, -0.75, 3504, 3504},
        {"source 7 high", 20, 7, 10, 10, 0, 0, 20, 7, -0.75, 3504, 3504},
        {"source beyond 16 bits", 32768, 8, 10, 10, 0, 0, 8, 8, -0.75, 3504, 3504},
        {"source beyond 16 bits high", 8, 32768, 10, 10, 0, 0, 8, 8, -0.75, 3504, 3504},
        {"destination 7 wide", 20, 20, 7, 10, 0, 0, 20, 20, -0.75, 3505, 3505},
        {"destination 7 high", 20, 20, 10, 7, 0, 0, 20, 20, -0.75, 3505, 3505},
        {"destination beyond 16 bits high", 20, 20, 10, 32768, 0, 0, 20, 20, -0.75, 3505, 3505},
        {"destination beyond 16 bits", 20, 20, 40000, 10, 0, 0, 20, 20, -0.75, 3505, 3505},
        {"region wider", 20, 20, 10, 10, 0, 0, 21, 20, -0.75, 3506, 3506},
        {"region higher", 20, 20, 10, 10, 0, 0, 20, 21, -0.75, 3506, 3506},
        {"region empty", 20, 20, 10, 10, 0, 0, 0, 20, -0.75, 3506, 3506},
        {"region past the right", 20, 20, 10, 10, 11, 0, 10, 10, -0.75, 3507, 3507},
        {"region past the bottom", 20, 20, 10, 10, 0, 11, 10, 10, -0.75, 3507, 3507},
        {"region left of the source", 20, 20, 10, 10, -1, 0, 10, 10, -0.75, 3507, 3507},
        {"region above the source", 20, 20, 10, 10, 0, -4, 10, 10, -0.75, 3507, 3507},
        {"a too small", 20, 20, 10, 10, 0, 0, 20, 20, -1.51, 3508, 3508},
        {"a too large", 20, 20, 10, 10, 0, 0, 20, 20, -0.49, 3508, 3508},
    };
    for (const Case& c : cases) {
        // Only the part of the source the region may touch is real memory.
        const Picture source(std::min<size_t>(size_t(c.sw) * c.sh * 3, 20 * 20 * 3), 9);
        // Capped at 64 pixels a side, so for the oversized destinations this block is far smaller
        // than the size passed in. The calls must therefore refuse before they write a pixel.
        Picture out(size_t(std::min(c.dw, 64)) * std::min(c.dh, 64) * 3, 77);
        EXPECT_EQ(c.cubic, ResampleCubic(source.data(), c.sw, c.sh, out.data(), c.dw, c.dh, c.x0,
                                         c.y0, c.rw, c.rh, c.a, 4))
            << c.name;
        EXPECT_EQ(c.box, ResampleBoxCubic(source.data(), c.sw, c.sh, out.data(), c.dw, c.dh, c.x0,
                                          c.y0, c.rw, c.rh, c.a))
            << c.name;
        // The fill value 77 has to survive both calls, which shows that a refusal leaves the
        // destination alone.
        EXPECT_TRUE(std::all_of(out.begin(), out.end(), [](uint8_t b) { return b == 77; }))
            << c.name;
    }
}

// Each limit is itself allowed: the smallest and largest sides, a region that
// ends on the source's last column and row, and both ends of the parameter.
TEST(ResamplePicture, AcceptsEveryLimitItself) {
    struct Case {
        const char* name;
        int sw, sh, dw, dh, x0, y0, rw, rh;
        double a;
    };
    // A side at its limit does not mean that all of it is read: 32767 x 8 to 10 x 10 has the scale
    // 10 / 8 = 1.25, which cuts just 8 of the columns. The region at the bottom right ends exactly
    // on the source, 11 + 9 = 20.
    const Case cases[] = {
        {"8 x 8 source and destination", 8, 8, 8, 8, 0, 0, 8, 8, -0.75},
        {"source 32767 wide", 32767, 8, 10, 10, 0, 0, 32767, 8, -0.75},
        {"source 32767 high", 8, 32767, 10, 10, 0, 0, 8, 32767, -0.75},
        {"destination 32767 wide", 20, 20, 32767, 8, 0, 0, 20, 20, -0.75},
        {"destination 32767 high", 20, 20, 8, 32767, 0, 0, 20, 20, -0.75},
        {"region at the bottom right", 20, 20, 10, 10, 11, 11, 9, 9, -0.75},
        {"a at its lower end", 20, 20, 10, 10, 0, 0, 20, 20, -1.5},
        {"a at its upper end", 20, 20, 10, 10, 0, 0, 20, 20, -0.5},
    };
    for (const Case& c : cases) {
        // Unlike the refused calls, these read and write pixels, so both pictures are allocated in
        // full.
        const Picture source(size_t(c.sw) * c.sh * 3, 9);
        Picture out(size_t(c.dw) * c.dh * 3, 77);
        EXPECT_EQ(RESAMPLE_OK, ResampleCubic(source.data(), c.sw, c.sh, out.data(), c.dw, c.dh,
                                             c.x0, c.y0, c.rw, c.rh, c.a, 4))
            << c.name;
        // A flat picture stays flat whatever the engine.
        EXPECT_TRUE(std::all_of(out.begin(), out.end(), [](uint8_t b) { return b == 9; }))
            << c.name;
        // Restores the marker value, so that the box engine cannot pass on the pixels the cubic
        // engine has just left behind.
        std::fill(out.begin(), out.end(), 77);
        EXPECT_EQ(RESAMPLE_OK, ResampleBoxCubic(source.data(), c.sw, c.sh, out.data(), c.dw, c.dh,
                                                c.x0, c.y0, c.rw, c.rh, c.a))
            << c.name;
        EXPECT_TRUE(std::all_of(out.begin(), out.end(), [](uint8_t b) { return b == 9; }))
            << c.name;
    }
    // Sizes and region are valid from here on, so the null pointer alone causes the status. A
    // missing picture is reported with the code of its size check.
    Picture out(10 * 10 * 3, 77);
    const Picture source(20 * 20 * 3, 9);
    EXPECT_EQ(RESAMPLE_E_SOURCE_SIZE,
              ResampleCubic(nullptr, 20, 20, out.data(), 10, 10, 0, 0, 20, 20, -0.75, 4));
    EXPECT_EQ(RESAMPLE_E_DEST_SIZE,
              ResampleBoxCubic(source.data(), 20, 20, nullptr, 10, 10, 0, 0, 20, 20, -0.75));
}

// The fixed-point engine against the double-precision reference on noise (the
// hardest case for intermediate rounding) and on photo-like pictures, for
// regions with offsets and for enlargements and reductions in every band.
TEST(ResampleCubic, StaysCloseToTheDoublePrecisionReference) {
    struct Case {
        int taps, regionWidth, regionHeight, outWidth, outHeight, maxDifference;
    };
    // The tap count is passed in and need not be the one the scale would select: the last case
    // enlarges 40 to 100 with 6 taps. The others follow the bands, such as 90 to 72 at 0.8 with 5
    // taps. The last number is the largest difference allowed in a byte.
    const Case cases[] = {
        {4, 57, 43, 80, 60, 2},  {4, 31, 40, 93, 120, 2}, {4, 64, 48, 62, 46, 2},
        {5, 90, 60, 72, 48, 3},  {6, 90, 60, 63, 42, 3},  {7, 90, 60, 54, 36, 3},
        {8, 120, 90, 48, 36, 3}, {8, 99, 99, 40, 40, 3},  {6, 40, 40, 100, 100, 3},
    };
    for (const Case& c : cases) {
        for (int kind = 0; kind < 2; ++kind) {
            // With the region at (2, 1) this leaves foreign pixels on all four sides: 2 columns
            // left, 3 right, 1 row above and 2 below. Reading one of them instead of repeating the
            // region's edge would show up against the reference.
            const int sw = c.regionWidth + 5, sh = c.regionHeight + 3;
            const Picture source =
                kind ? PhotoLikePicture(sw, sh, 4) : RandomPicture(sw, sh, 5 + c.taps);
            Picture out(size_t(c.outWidth) * c.outHeight * 3);
            ASSERT_EQ(0, ResampleCubic(source.data(), sw, sh, out.data(), c.outWidth, c.outHeight,
                                       2, 1, c.regionWidth, c.regionHeight, -0.75, c.taps));
            // The engine trims the region to the destination's aspect by itself. The reference
            // does not, so it gets the cut and the scale worked out beforehand.
            const CropRect cut =
                CropToAspect(c.regionWidth, c.regionHeight, c.outWidth, c.outHeight, 2, 1);
            const Picture expected =
                ReferenceResample(source, sw, cut.left, cut.top, cut.width, cut.height, c.outWidth,
                                  c.outHeight, cut.s, c.taps);
            EXPECT_LE(MaxDifference(expected, out), c.maxDifference)
                << c.taps << " taps, " << c.regionWidth << "x" << c.regionHeight << " -> "
                << c.outWidth << "x" << c.outHeight << (kind ? " photo" : " noise");
        }
    }
}

// The box path: exact truncated box means down to twice the destination, then
// 8 taps at s = 0.5; compared with the box means filtered in double precision.
TEST(ResampleBoxCubic, StaysCloseToBoxMeansFilteredInDoublePrecision) {
    struct Case {
        int regionWidth, regionHeight, outWidth, outHeight;
    };
    const Case cases[] = {{200, 150, 40, 30}, {317, 211, 24, 16}, {96, 96, 10, 10}};
    for (const Case& c : cases) {
        const int sw = c.regionWidth + 2, sh = c.regionHeight + 6;
        const Picture source = RandomPicture(sw, sh, 11);
        Picture out(size_t(c.outWidth) * c.outHeight * 3);
        ASSERT_EQ(0, ResampleBoxCubic(source.data(), sw, sh, out.data(), c.outWidth, c.outHeight, 1,
                                      5, c.regionWidth, c.regionHeight, -0.75));
        const CropRect cut =
            CropToAspect(c.regionWidth, c.regionHeight, c.outWidth, c.outHeight, 1, 5);
        // The box stage shrinks to twice the destination, which leaves a factor of exactly 0.5 for
        // the cubic stage. For 200 to 40 that is 80 columns, so a box is 2.5 source pixels wide on
        // average.
        const int iw = 2 * c.outWidth, ih = 2 * c.outHeight;
        // Box j runs from bounds[j] up to but not including bounds[j + 1], hence one entry more
        // than boxes. Both axes share the scale, so one table as long as the longer axis serves
        // both.
        std::vector<int32_t> bounds(std::max(iw, ih) + 1);
        BuildBoxBounds(bounds.data(), std::max(iw, ih), cut.s);
        Picture box(size_t(iw) * ih * 3);
        for (int i = 0; i < ih; ++i)
            for (int j = 0; j < iw; ++j)
                for (int ch = 0; ch < 3; ++ch) {
                    // The last bounds may lie beyond the cut, so the box ends are capped at its
                    // size.
                    const int y1 = std::min(bounds[i + 1], cut.height);
                    const int x1 = std::min(bounds[j + 1], cut.width);
                    int sum = 0, count = 0;
                    for (int y = bounds[i]; y < y1; ++y)
                        for (int x = bounds[j]; x < x1; ++x, ++count)
                            sum += Pixel(source, sw, cut.left + x, cut.top + y)[ch];
                    // Guards the division below: a box without pixels would divide by zero.
                    ASSERT_GT(count, 0);
                    // Integer division drops the fraction, as the means are defined: a sum of 11
                    // over 4 pixels gives 2, not 3.
                    box[(size_t(i) * iw + j) * 3 + ch] = uint8_t(sum / count);
                }
        // The box picture already contains nothing but the cut, so the reference reads it from (0,
        // 0) at full size.
        const Picture expected =
            ReferenceResample(box, iw, 0, 0, iw, ih, c.outWidth, c.outHeight, 0.5, 8);
        EXPECT_LE(MaxDifference(expected, out), 3)
            << c.regionWidth << "x" << c.regionHeight << " -> " << c.outWidth << "x" << c.outHeight;
    }
}

// The box path is exactly 8 taps at s = 0.5 over the truncated box means, in
// the vector and the plain form: reductions of less than 4 (boxes of one or two
// pixels) and stronger ones, widths that leave remainders after groups of
// eight, cuts that end at the last byte of the source.
TEST(ResampleBoxCubic, EqualsEightTapsOverTheExactBoxMeans) {
    struct Case {
        int sw, sh, x0, y0, rw, rh, dw, dh;
    };
    // The first case has s = 50 / 157 = 0.318, so a box is 1 / (2 * 0.318) = 1.57 pixels wide and
    // holds one or two columns. The last one, 312 to 24, has boxes of 6.5 columns on average.
    const Case cases[] = {{157, 101, 0, 0, 157, 101, 50, 32}, {103, 80, 3, 0, 100, 80, 30, 24},
                          {95, 61, 0, 0, 95, 61, 31, 19},     {120, 90, 9, 4, 111, 86, 35, 27},
                          {200, 150, 0, 0, 200, 150, 40, 30}, {317, 211, 5, 2, 312, 209, 24, 16}};
    for (const Case& c : cases) {
        const Picture source = PhotoLikePicture(c.sw, c.sh, unsigned(c.rw));
        const CropRect cut = CropToAspect(c.rw, c.rh, c.dw, c.dh, c.x0, c.y0);
        const int iw = 2 * c.dw, ih = 2 * c.dh;
        std::vector<int32_t> bounds(std::max(iw, ih) + 1);
        BuildBoxBounds(bounds.data(), std::max(iw, ih), cut.s);
        Picture box(size_t(iw) * ih * 3);
        for (int i = 0; i < ih; ++i)
            for (int j = 0; j < iw; ++j)
                for (int ch = 0; ch < 3; ++ch) {
                    // Capping must not leave a box empty: the outer maximum keeps at least the
                    // pixel at its lower bound, so the count is at least 1 when the sum is
                    // divided.
                    const int y1 = std::max(std::min(bounds[i + 1], cut.height), bounds[i] + 1);
                    const int x1 = std::max(std::min(bounds[j + 1], cut.width), bounds[j] + 1);
                    int sum = 0, count = 0;
                    for (int y = bounds[i]; y < y1; ++y)
                        for (int x = bounds[j]; x < x1; ++x, ++count)
                            sum += Pixel(source, c.sw, cut.left + x, cut.top + y)[ch];
                    box[(size_t(i) * iw + j) * 3 + ch] = uint8_t(sum / count);
                }
        Picture expected(size_t(c.dw) * c.dh * 3);
        // The second stage runs through the cubic engine itself and not through the reference, so
        // both sides round alike and the bytes can be compared for equality instead of within a
        // tolerance.
        ASSERT_EQ(0, ResampleCubic(box.data(), iw, ih, expected.data(), c.dw, c.dh, 0, 0, iw, ih,
                                   -0.75, 8));
        for (const bool vector : {true, false}) {
            SetResampleVectorPasses(vector);
            Picture out(expected.size());
            const int status = ResampleBoxCubic(source.data(), c.sw, c.sh, out.data(), c.dw, c.dh,
                                                c.x0, c.y0, c.rw, c.rh, -0.75);
            // The switch goes back on before the status is asserted, because a failing ASSERT
            // returns at once and later tests would then run with the plain loops.
            SetResampleVectorPasses(true);
            ASSERT_EQ(0, status);
            EXPECT_EQ(expected, out) << c.rw << "x" << c.rh << " -> " << c.dw << "x" << c.dh
                                     << (vector ? " vector" : " plain");
        }
    }
}

// Bands of destination rows on several threads give the bytes of the one
// ring walk: every tap count, both box forms, enlargements (bases that repeat
// over many rows), bands that start inside the top and bottom edge windows.
TEST(ResamplePictureRegion, BandsOnSeveralThreadsGiveTheBytesOfOneThread) {
    struct Case {
        int sw, sh, x0, y0, rw, rh, dw, dh;
    };
    // The sizes cover several scales: 90 of 300 columns is 0.3 and takes the box path, while 20 to
    // 150 enlarges by 7.5, so that seven or eight output rows in a row share one base row.
    const Case cases[] = {
        {120, 90, 0, 0, 120, 90, 113, 85},  {120, 90, 5, 3, 110, 84, 90, 69},
        {120, 90, 0, 0, 120, 90, 75, 56},   {120, 90, 0, 0, 120, 90, 62, 47},
        {120, 90, 2, 1, 117, 88, 45, 34},   {300, 200, 0, 0, 300, 200, 90, 60},
        {300, 200, 7, 0, 290, 200, 40, 27}, {40, 30, 3, 2, 20, 15, 150, 112},
    };
    for (const Case& c : cases) {
        const Picture source = PhotoLikePicture(c.sw, c.sh, unsigned(c.dh));
        Picture one(size_t(c.dw) * c.dh * 3);
        // One thread gives the bytes that the banded runs have to repeat.
        SetResampleBandThreads(1);
        const int status = ResamplePictureRegion(source.data(), c.sw, c.sh, one.data(), c.dw, c.dh,
                                                 c.x0, c.y0, c.rw, c.rh);
        ASSERT_EQ(0, status);
        // The 85 rows of the first case divide evenly by none of these counts, so its bands cannot
        // all have the same height.
        for (const int threads : {2, 3, 7}) {
            SetResampleBandThreads(threads);
            Picture banded(one.size());
            const int bandedStatus = ResamplePictureRegion(source.data(), c.sw, c.sh, banded.data(),
                                                           c.dw, c.dh, c.x0, c.y0, c.rw, c.rh);
            // Taken back before the assertion, so that a failure does not leave this thread count
            // in force for later tests.
            SetResampleBandThreads(0);
            ASSERT_EQ(0, bandedStatus);
            EXPECT_EQ(one, banded) << c.rw << "x" << c.rh << " -> " << c.dw << "x" << c.dh << ", "
                                   << threads << " threads";
        }
    }
}

TEST(ResampleCubic, EnlargementKeepsTheCornerPixels) {
    for (int taps = 4; taps <= 8; ++taps) {
        Picture source(8 * 8 * 3, 128);
        const uint8_t corners[4][3] = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {255, 255, 255}};
        const int cx[4] = {0, 7, 0, 7}, cy[4] = {0, 0, 7, 7};
        // Each corner colour fills a block of 3 x 3 pixels on a grey ground, so the taps around
        // the corner meet its colour and the grey has next to no say in the outermost output
        // pixel.
        for (int i = 0; i < 4; ++i)
            for (int y = 0; y < 8; ++y)
                for (int x = 0; x < 8; ++x)
                    if (std::abs(x - cx[i]) < 3 && std::abs(y - cy[i]) < 3)
                        std::copy_n(corners[i], 3, &source[(y * 8 + x) * 3]);
        Picture out(64 * 64 * 3);
        ASSERT_EQ(0,
                  ResampleCubic(source.data(), 8, 8, out.data(), 64, 64, 0, 0, 8, 8, -0.75, taps));
        const int ox[4] = {0, 63, 0, 63}, oy[4] = {0, 0, 63, 63};
        for (int i = 0; i < 4; ++i)
            for (int ch = 0; ch < 3; ++ch)
                EXPECT_NEAR(corners[i][ch], Pixel(out, 64, ox[i], oy[i])[ch], 1)
                    << taps << " taps, corner " << i;
    }
}

TEST(ResampleCubic, VectorPassesGiveTheSameBytesAsThePlainLoops) {
    if (!ResampleVectorPassesAvailable()) GTEST_SKIP() << "no vector unit on this processor";
    struct Case {
        int sw, sh, x0, y0, rw, rh, dw, dh;
    };
    // Widths that leave remainders after groups of two and eight columns, regions
    // at the right and bottom edges, enlargements and reductions.
    const Case cases[] = {{61, 47, 0, 0, 61, 47, 37, 29},
                          {61, 47, 3, 5, 58, 42, 133, 97},
                          {200, 120, 17, 9, 183, 111, 99, 60},
                          {50, 50, 0, 0, 50, 50, 9, 9},
                          {300, 200, 1, 1, 299, 199, 110, 73}};
    for (const Case& c : cases) {
        const Picture source = RandomPicture(c.sw, c.sh, unsigned(c.dw));
        // All tap counts run at each size, whatever the scale would select, because each has its
        // own row and column passes.
        for (int taps = 4; taps <= 8; ++taps) {
            Picture vector(size_t(c.dw) * c.dh * 3), plain(vector.size());
            // Runs with the vector passes on; the other tests that switch them off turn them on
            // again.
            ASSERT_EQ(0, ResampleCubic(source.data(), c.sw, c.sh, vector.data(), c.dw, c.dh, c.x0,
                                       c.y0, c.rw, c.rh, -0.75, taps));
            // Switched off for this one call and on again before the assertion, which may return
            // early.
            SetResampleVectorPasses(false);
            const int status = ResampleCubic(source.data(), c.sw, c.sh, plain.data(), c.dw, c.dh,
                                             c.x0, c.y0, c.rw, c.rh, -0.75, taps);
            SetResampleVectorPasses(true);
            ASSERT_EQ(0, status);
            EXPECT_EQ(plain, vector) << taps << " taps, " << c.dw << "x" << c.dh;
        }
    }
}
