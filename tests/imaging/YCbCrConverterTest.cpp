/*
 * Checks the conversion of YCbCr planes to RGB and BGR pixels, the chroma expansion inside it, and
 * the plane buffer itself. Expected values come from worked tables, from EquationPixel as a plain
 * 64-bit model, or from converting the whole picture at once, against which bands, windows and
 * other pixel orders are compared. The converter tests share one path: fill a CYCbCrBuffer, make a
 * converter from its coefficients, call SetTarget, then Convert. Row code has a vector and a plain
 * form, and the broader tests run both through RowKernels and ScalarRows.
 */
#include "module/imaging/YCbCrConverter.h"
#include "module/imaging/YCbCrBuffer.h"
#include "module/imaging/YCbCrRows.h"
#include "module/toolkit/RgbBuffer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <optional>
#include <random>
#include <vector>

namespace {

// The channels are int rather than BYTE so that ConvertOne can return -1, which no real pixel
// equals, and so that messages show numbers instead of characters.
struct Rgb {
    int r, g, b;
    bool operator==(const Rgb&) const = default;
};

std::ostream& operator<<(std::ostream& os, const Rgb& p) {
    return os << "(" << p.r << ", " << p.g << ", " << p.b << ")";
}

// Takes the three bytes in memory order, so for a blue-green-red target r holds the blue byte.
// Going by m_iStride keeps it right for rows with padding.
Rgb PixelAt(const CRgbBuffer& rgb, int x, int y) {
    const uint8_t* p = rgb.m_pPixels + y * rgb.m_iStride + 3 * x;
    return {p[0], p[1], p[2]};
}

// Sends a single pixel through the real conversion: a 1 x 1 picture without subsampling, so chroma
// expansion has no part in the result.
Rgb ConvertOne(int y, int cb, int cr, YCbCrRational red = {299, 1000},
               YCbCrRational green = {587, 1000}, YCbCrRational blue = {114, 1000}) {
    CYCbCrBuffer picture(1, 1);
    EXPECT_EQ(0, picture.SetCoefficients(red, green, blue));
    EXPECT_EQ(0, picture.Allocate(1, 1));
    *picture.YRow(0) = static_cast<BYTE>(y);
    *picture.CbRow(0) = static_cast<BYTE>(cb);
    *picture.CrRow(0) = static_cast<BYTE>(cr);
    std::unique_ptr<CRgbBuffer> rgb(picture.ToRgbBuffer());
    // A failed conversion becomes a value that fails the caller's comparison instead of a null
    // access.
    if (!rgb) return {-1, -1, -1};
    return PixelAt(*rgb, 0, 0);
}

struct PixelCase {
    const char* name;
    int y, cb, cr;
    YCbCrRational red, green, blue;
    Rgb expected;
};

void PrintTo(const PixelCase& c, std::ostream* os) {
    *os << c.name;
}

class PixelEquation : public testing::TestWithParam<PixelCase> {};

TEST_P(PixelEquation, GivesTheExpectedRedGreenAndBlue) {
    const PixelCase& c = GetParam();
    EXPECT_EQ(c.expected, ConvertOne(c.y, c.cb, c.cr, c.red, c.green, c.blue));
}

constexpr YCbCrRational kR{299, 1000}, kG{587, 1000}, kB{114, 1000};
// With red 3/4 and blue 1/8 the red value is Y + (Cr - 128) / 2 exactly and
// blue Y + 1.75 (Cb - 128), so halves show the rounding.
constexpr YCbCrRational kR34{3, 4}, kG18{1, 8}, kB18{1, 8};

// Two rows worked through: 200, 40, 90 gives red 146.7, rounded to 147, and blue 44.06, rounded to
// 44; green is then (200 - 0.114 * 44 - 0.299 * 147) / 0.587 = 257, clipped to 255. With the 3/4
// and 1/8 set, Cr 129 gives red 10.5, which goes to the even 10, while Cr 131 gives 11.5, which
// goes to 12.
INSTANTIATE_TEST_SUITE_P(
    Cases, PixelEquation,
    testing::Values(
        PixelCase{"MidGreyStaysGrey", 128, 128, 128, kR, kG, kB, {128, 128, 128}},
        // Unclipped red (433) would give green 164; the clipped 255 gives 255.
        PixelCase{"ClippedRedEntersGreen", 255, 128, 255, kR, kG, kB, {255, 255, 255}},
        PixelCase{"NegativeRedAndBlueClipToZero", 0, 0, 0, kR, kG, kB, {0, 0, 0}},
        PixelCase{"NegativeGreenClipsToZero", 0, 255, 255, kR, kG, kB, {178, 0, 225}},
        PixelCase{"SaturatedRed", 76, 85, 255, kR, kG, kB, {254, 0, 0}},
        PixelCase{"GreenAboveRangeClipsTo255", 200, 40, 90, kR, kG, kB, {147, 255, 44}},
        PixelCase{"HalfRoundsDownToEven", 10, 128, 129, kR34, kG18, kB18, {10, 10, 10}},
        PixelCase{"HalfRoundsUpToEven", 10, 128, 131, kR34, kG18, kB18, {12, 0, 10}},
        PixelCase{"NegativeHalfRoundsToEven", 10, 128, 127, kR34, kG18, kB18, {10, 10, 10}},
        PixelCase{"GreenDivisionTruncates", 10, 129, 128, kR34, kG18, kB18, {10, 8, 12}}),
    [](const testing::TestParamInfo<PixelCase>& info) { return std::string(info.param.name); });

// 587/1000 * 65536 is 38469.6 and rounds up, the other two round down, and the three add up to
// exactly 65536. A zero denominator gives 0 instead of dividing, and the largest numerator needs
// the 64-bit result.
TEST(YCbCrFixedCoefficient, RoundsTheRationalTo16Point16) {
    EXPECT_EQ(19595, YCbCrFixedCoefficient({299, 1000}));
    EXPECT_EQ(38470, YCbCrFixedCoefficient({587, 1000}));
    EXPECT_EQ(7471, YCbCrFixedCoefficient({114, 1000}));
    EXPECT_EQ(0, YCbCrFixedCoefficient({5, 0}));
    EXPECT_EQ(int64_t{0xffffffff} << 16, YCbCrFixedCoefficient({0xffffffff, 1}));
}

// The pixel equations as written for TIFF YCbCr, in 64 bits with a true
// division, for comparison with whatever the converter computes.
Rgb EquationPixel(int y, int cb, int cr, const YCbCrRational* coefficients) {
    // The third coefficient pairs with Cb and blue, the first with Cr and red. The second must not
    // round to 0, because the green equation divides by it.
    const int64_t lr = YCbCrFixedCoefficient(coefficients[0]);
    const int64_t lg = YCbCrFixedCoefficient(coefficients[1]);
    const int64_t lb = YCbCrFixedCoefficient(coefficients[2]);
    // Rounds a 16.16 value to the nearest integer, halves to even. The added amount is 0x7fff for
    // an even integer part, just too little to carry a half, and 0x8000 for an odd one: 10.5 stays
    // 10 and 11.5 becomes 12. Clipping comes first, so the shift sees only values from 0 to below
    // 255.
    auto clipRound = [](int64_t v) {
        return v < 0           ? 0
               : v >= 0xff0000 ? 255
                               : static_cast<int>((v + 0x7fff + ((v >> 16) & 1)) >> 16);
    };
    // Luma is taken at half scale and the sum doubled, which equals Y + 2 * (1 - lr) * (Cr - 128)
    // in 16.16. With Y 10, Cr 129 and lr 49152 it is 2 * (16384 + 327680) = 688128, that is 10.5.
    const int red = clipRound(2 * ((cr - 128) * (65536 - lr) + y * int64_t{32768}));
    const int blue = clipRound(2 * ((cb - 128) * (65536 - lb) + y * int64_t{32768}));
    // Green uses red and blue after clipping and rounding, so their errors carry over into it.
    // Half the divisor is added before the truncating division. For Y 10, Cb 129, Cr 128 with lr
    // 3/4, lg 1/8 and lb 1/8, blue is 12 and red 10, and 69632 / 8192 = 8.5 gives 8.
    const int64_t g = ((int64_t{y} << 16) + (lg >> 1) - lb * blue - lr * red) / lg;
    return {red, static_cast<int>(std::clamp<int64_t>(g, 0, 255)), blue};
}

struct CoefficientCase {
    const char* name;
    YCbCrRational red, green, blue;
    int cbStep; // Cb values 0, step, 2 * step, ... with every Y and Cr
};

void PrintTo(const CoefficientCase& c, std::ostream* os) {
    *os << c.name;
}

class EveryInput : public testing::TestWithParam<CoefficientCase> {};

// Vector rows off for the rest of a test, and back on at its end.
class ScalarRows {
public:
    // The destructor also runs when an ASSERT leaves the test early, so a failure does not switch
    // the vector rows off for later tests. It sets them on rather than restoring an earlier state,
    // so guards should not be nested.
    ScalarRows() { SetYCbCrVectorRows(false); }
    ~ScalarRows() { SetYCbCrVectorRows(true); }
};

// The row kernels there are: the vector forms where the processor has them,
// and the plain loops.
std::vector<bool> RowKernels() {
    return YCbCrVectorRowsAvailable() ? std::vector<bool>{true, false} : std::vector<bool>{false};
}

// One picture per Cb value and sampling: Y 0..255 along every row, Cr down
// the column, each chroma row shared by the rows of its block (centred
// chroma, so every pixel of a block takes the block's sample unchanged). The
// subsampled forms expand chroma inside the conversion and must give every
// pixel the equations' bytes as the plain form does.
TEST_P(EveryInput, GivesThePixelsOfTheEquations) {
    const CoefficientCase& c = GetParam();
    // Indexed by Cr, then Y: pixel (y, cr) starts at 3 * (256 * cr + y). It is filled once per Cb
    // value and serves both kernels.
    std::vector<BYTE> expected(256 * 256 * 3);
    for (const auto [horz, vert] : {std::pair<WORD, WORD>{1, 1}, {2, 1}, {1, 2}, {2, 2}}) {
        CYCbCrBuffer picture(horz, vert);
        picture.m_dwPositioning = YCBCR_POSITION_CENTERED;
        ASSERT_EQ(0, picture.SetCoefficients(c.red, c.green, c.blue));
        // With vert 2 the picture has 512 rows, which keeps 256 chroma rows, one for each Cr
        // value.
        const LONG height = 256 * vert;
        ASSERT_EQ(0, picture.Allocate(256, height));
        for (LONG row = 0; row < height; ++row)
            for (int y = 0; y < 256; ++y)
                picture.YRow(row)[y] = static_cast<BYTE>(y);
        for (int cr = 0; cr < 256; ++cr)
            std::memset(picture.CrRow(cr), cr, picture.m_nChromaWidth);
        for (int cb = 0; cb < 256; cb += c.cbStep) {
            // Fills the whole Cb plane in one call, which relies on chroma rows lying one after
            // another without gaps.
            std::memset(picture.CbRow(0), cb, static_cast<size_t>(picture.m_nChromaWidth) * 256);
            for (int cr = 0; cr < 256; ++cr)
                for (int y = 0; y < 256; ++y) {
                    const Rgb p = EquationPixel(y, cb, cr, picture.m_aCoefficients);
                    BYTE* q = &expected[3 * (256 * cr + y)];
                    q[0] = static_cast<BYTE>(p.r);
                    q[1] = static_cast<BYTE>(p.g);
                    q[2] = static_cast<BYTE>(p.b);
                }
            for (bool vector : RowKernels()) {
                // The optional holds the guard for this round of the loop only; on the vector
                // round it stays empty and nothing is switched.
                std::optional<ScalarRows> scalar;
                if (!vector) scalar.emplace();
                std::unique_ptr<CRgbBuffer> rgb(picture.ToRgbBuffer());
                ASSERT_TRUE(rgb);
                // The row offsets below are computed as 3 * 256 * row, so the rows must be packed.
                ASSERT_EQ(256 * 3, rgb->m_iStride);
                for (LONG row = 0; row < height; ++row) {
                    // Rows of one block share their chroma row: with vert 2, rows 6 and 7 both use
                    // Cr 3.
                    const int cr = row / vert;
                    // Comparing whole rows keeps the run over all inputs quick. Only a row that
                    // differs goes through the loop below, which finds and names the pixel.
                    if (std::memcmp(&expected[3 * 256 * cr], rgb->m_pPixels + 3 * 256 * row,
                                    3 * 256) == 0)
                        continue;
                    for (int y = 0; y < 256; ++y)
                        ASSERT_EQ(EquationPixel(y, cb, cr, picture.m_aCoefficients),
                                  PixelAt(*rgb, y, row))
                            << "Y " << y << " Cb " << cb << " Cr " << cr << " sampling " << horz
                            << " x " << vert << " row " << row << " vector " << vector;
                }
            }
        }
    }
}

// The step thins out Cb where a full run is not needed: step 17 still covers 0 and 255 with 16
// values, step 1 takes all 256. The green coefficients here all stay above 0 in 16.16, the
// smallest, 1/65536, being exactly 1.
INSTANTIATE_TEST_SUITE_P(
    Cases, EveryInput,
    testing::Values(
        CoefficientCase{"DefaultCoefficients", {299, 1000}, {587, 1000}, {114, 1000}, 1},
        CoefficientCase{"Hdtv", {2126, 10000}, {7152, 10000}, {722, 10000}, 3},
        CoefficientCase{"HalvesThatTie", {3, 4}, {1, 8}, {1, 8}, 5},
        // Scales at the edges of the 16-bit split: 65536 + 32766, 2 * 65536
        // - 32768 (whose odd multiples tie) and 65536 + 0.
        CoefficientCase{"SixteenBitSplitEdges", {16385, 65536}, {1, 2}, {1, 4}, 3},
        CoefficientCase{"HalfRedAndBlue", {1, 2}, {1, 4}, {1, 2}, 5},
        CoefficientCase{"ZeroRedAndBlueFullGreen", {0, 1}, {1, 1}, {0, 1}, 7},
        CoefficientCase{"FullRedAndBlueSmallestGreen", {1, 1}, {1, 65536}, {1, 1}, 7},
        // Outside 0..1 the 32-bit terms would overflow.
        CoefficientCase{"AboveOne", {3, 1}, {5, 2}, {7, 3}, 11},
        CoefficientCase{"HugeNumerators", {0xffffffff, 1}, {0xfffffff0, 3}, {0xfffff, 1}, 17}),
    [](const testing::TestParamInfo<CoefficientCase>& info) {
        return std::string(info.param.name);
    });

// A picture with Y and Cb at 128 and coefficients red 1/2, green 1/4, blue
// 1/4, so that every written red byte is exactly the chroma (Cr) it used.
struct ChromaCase {
    const char* name;
    WORD horz, vert;
    DWORD positioning;
    LONG width, height;
    std::vector<BYTE> cr;              // chroma plane, row by row
    std::vector<std::vector<int>> red; // expected red rows
};

void PrintTo(const ChromaCase& c, std::ostream* os) {
    *os << c.name;
}

class ChromaUpsampling : public testing::TestWithParam<ChromaCase> {};

// Red is Y + 2 * (1 - 1/2) * (Cr - 128), so with Y at 128 it equals Cr, and the red bytes can be
// compared with a table of chroma values.
TEST_P(ChromaUpsampling, UsesTheExpectedChromaForEveryPixel) {
    const ChromaCase& c = GetParam();
    CYCbCrBuffer picture(c.horz, c.vert);
    picture.m_dwPositioning = c.positioning;
    ASSERT_EQ(0, picture.SetCoefficients({1, 2}, {1, 4}, {1, 4}));
    // The planes cover whole chroma blocks; the conversion may stop inside one.
    const LONG width = (c.width + c.horz - 1) / c.horz * c.horz;
    const LONG height = (c.height + c.vert - 1) / c.vert * c.vert;
    ASSERT_EQ(0, picture.Allocate(width, height));
    ASSERT_EQ(c.cr.size(), static_cast<size_t>(picture.m_nChromaWidth) * picture.ChromaHeight());
    std::memset(picture.YRow(0), 128, static_cast<size_t>(width) * height);
    std::memset(picture.CbRow(0), 128, c.cr.size());
    std::memcpy(picture.CrRow(0), c.cr.data(), c.cr.size());
    // The target keeps the size of the case. A width of 5 with pairs has planes 6 wide, so the
    // last chroma sample serves one pixel instead of two.
    CRgbBuffer target;
    ASSERT_EQ(0, target.Allocate(c.width, c.height, 0));
    std::unique_ptr<CYCbCrConverter> converter(MakeRgbConverter(picture.m_aCoefficients));
    ASSERT_EQ(0, converter->SetTarget(&target, 0, 0, c.width, c.height));
    ASSERT_EQ(0, converter->Convert(&picture, 0, 0));
    const CRgbBuffer* rgb = &target;
    for (LONG y = 0; y < c.height; ++y) {
        std::vector<int> row;
        for (LONG x = 0; x < c.width; ++x)
            row.push_back(PixelAt(*rgb, x, y).r);
        // EXPECT on a whole row lets the remaining rows be checked after a mismatch and prints the
        // complete row.
        EXPECT_EQ(c.red[y], row) << "row " << y;
    }
}

constexpr DWORD kCentered = YCBCR_POSITION_CENTERED;
constexpr DWORD kCosited = YCBCR_POSITION_COSITED;

// Co-sited means round differently by direction. Along a row a half goes up: 10 and 21 give 16.
// Between rows it goes down: 10 and 31 give 20. The mean of four, 10 + 20 + 30 + 41 = 101, gives
// 25. Past the last chroma sample or row there is nothing to average with, so the last one is
// repeated, as in the two equal bottom rows of the co-sited cases with row pairs.
INSTANTIATE_TEST_SUITE_P(
    Cases, ChromaUpsampling,
    testing::Values(
        ChromaCase{"CenteredPairsRepeatTheirSample",
                   2,
                   1,
                   kCentered,
                   5,
                   1,
                   {10, 20, 30},
                   {{10, 10, 20, 20, 30}}},
        ChromaCase{"CositedEvenRowInterpolatesAndRepeatsTheLastSample",
                   2,
                   1,
                   kCosited,
                   6,
                   1,
                   {10, 21, 30},
                   {{10, 16, 21, 26, 30, 30}}},
        ChromaCase{"CositedOddRowEndsOnItsLastSample",
                   2,
                   1,
                   kCosited,
                   5,
                   1,
                   {10, 21, 30},
                   {{10, 16, 21, 26, 30}}},
        ChromaCase{"CenteredBlocksShareOneSample",
                   2,
                   2,
                   kCentered,
                   3,
                   2,
                   {10, 20},
                   {{10, 10, 20}, {10, 10, 20}}},
        ChromaCase{"CenteredRowPairsShareOneChromaRow",
                   1,
                   2,
                   kCentered,
                   2,
                   4,
                   {10, 20, 30, 40},
                   {{10, 20}, {10, 20}, {30, 40}, {30, 40}}},
        ChromaCase{"CositedOddRowsTakeTheMeanOfTheChromaRowsAround",
                   1,
                   2,
                   kCosited,
                   2,
                   4,
                   {10, 20, 31, 40},
                   {{10, 20}, {20, 30}, {31, 40}, {31, 40}}},
        ChromaCase{"CositedBlocksMeanFourSamplesBetweenRowsAndColumns",
                   2,
                   2,
                   kCosited,
                   4,
                   4,
                   {10, 20, 30, 41},
                   {{10, 15, 20, 20}, {20, 25, 30, 30}, {30, 36, 41, 41}, {30, 36, 41, 41}}},
        ChromaCase{
            "PlainPicturesUseTheirOwnSamples", 1, 1, kCosited, 3, 1, {7, 8, 9}, {{7, 8, 9}}}),
    [](const testing::TestParamInfo<ChromaCase>& info) { return std::string(info.param.name); });

// Width and height must be multiples of the factors, or Allocate refuses them. The coefficients
// stay those the buffer starts with. The same seed gives the same picture, so a failure can be
// repeated.
std::unique_ptr<CYCbCrBuffer> RandomPicture(WORD horz, WORD vert, DWORD positioning, LONG width,
                                            LONG height, unsigned seed) {
    auto picture = std::make_unique<CYCbCrBuffer>(horz, vert);
    picture->m_dwPositioning = positioning;
    EXPECT_EQ(0, picture->Allocate(width, height));
    std::mt19937 random(seed);
    // The three planes lie one after another in m_pBlock, so one loop over the luma size plus
    // twice the chroma size fills them all.
    const size_t total = static_cast<size_t>(width) * height +
                         2 * static_cast<size_t>(picture->m_nChromaWidth) * picture->ChromaHeight();
    for (size_t i = 0; i < total; ++i)
        picture->m_pBlock[i] = static_cast<BYTE>(random());
    return picture;
}

// Rows [top, top + rows) of a picture as a picture of their own.
std::unique_ptr<CYCbCrBuffer> Band(const CYCbCrBuffer& whole, LONG top, LONG rows) {
    // top and rows must be multiples of the vertical factor, since the chroma start is top /
    // m_wVertFactor: top 4 with factor 2 begins at chroma row 2. Coefficients are not copied; the
    // converter is made from those of the whole picture.
    auto band = std::make_unique<CYCbCrBuffer>(whole.m_wHorzFactor, whole.m_wVertFactor);
    band->m_dwPositioning = whole.m_dwPositioning;
    EXPECT_EQ(0, band->Allocate(whole.m_nWidth, rows));
    std::memcpy(band->YRow(0), whole.YRow(top), static_cast<size_t>(whole.m_nWidth) * rows);
    const size_t chroma = static_cast<size_t>(band->m_nChromaWidth) * band->ChromaHeight();
    std::memcpy(band->CbRow(0), whole.CbRow(top / whole.m_wVertFactor), chroma);
    std::memcpy(band->CrRow(0), whole.CrRow(top / whole.m_wVertFactor), chroma);
    return band;
}

struct BandCase {
    const char* name;
    WORD horz, vert;
    DWORD positioning;
    LONG width, height, bandRows;
};

void PrintTo(const BandCase& c, std::ostream* os) {
    *os << c.name;
}

class BandedConversion : public testing::TestWithParam<BandCase> {};

TEST_P(BandedConversion, GivesTheSamePixelsAsOneBand) {
    const BandCase& c = GetParam();
    auto whole = RandomPicture(c.horz, c.vert, c.positioning, c.width, c.height, 7);
    std::unique_ptr<CRgbBuffer> expected(whole->ToRgbBuffer());
    ASSERT_TRUE(expected);

    CRgbBuffer banded;
    ASSERT_EQ(0, banded.Allocate(c.width, c.height, 0));
    // The fill makes a row that no band wrote stand out in the comparison, such as one held back
    // and never finished.
    std::memset(banded.m_pPixels, 0xee, static_cast<size_t>(banded.m_iStride) * c.height);
    std::unique_ptr<CYCbCrConverter> converter(MakeRgbConverter(whole->m_aCoefficients));
    ASSERT_EQ(0, converter->SetTarget(&banded, 0, 0, c.width, c.height));
    // One converter takes all the bands from top to bottom. The arguments of Convert stay 0, 0
    // because they are positions in the band; the converter itself keeps track of the target row.
    // A co-sited odd row at the end of a band needs the first chroma row of the next one, so the
    // order may not change.
    for (LONG top = 0; top < c.height; top += c.bandRows) {
        auto band = Band(*whole, top, std::min(c.bandRows, c.height - top));
        ASSERT_EQ(0, converter->Convert(band.get(), 0, 0));
    }
    for (LONG y = 0; y < c.height; ++y)
        ASSERT_EQ(0, std::memcmp(expected->m_pPixels + y * expected->m_iStride,
                                 banded.m_pPixels + y * banded.m_iStride, 3 * c.width))
            << "row " << y;
}

// Bands of the whole picture, each with a converter of its own and in reverse
// order, as parallel conversion runs them.
TEST_P(BandedConversion, BandsOfTheWholePictureInAnyOrderGiveTheSamePixelsAsOneBand) {
    const BandCase& c = GetParam();
    auto whole = RandomPicture(c.horz, c.vert, c.positioning, c.width, c.height, 7);
    std::unique_ptr<CRgbBuffer> expected(whole->ToRgbBuffer());
    ASSERT_TRUE(expected);

    CRgbBuffer banded;
    ASSERT_EQ(0, banded.Allocate(c.width, c.height, 0));
    std::memset(banded.m_pPixels, 0xee, static_cast<size_t>(banded.m_iStride) * c.height);
    // Starts at the last multiple of bandRows inside the picture: 10 rows in bands of 4 run 8, 4,
    // 0, and the band at 8 has 2 rows.
    for (LONG top = (c.height - 1) / c.bandRows * c.bandRows; top >= 0; top -= c.bandRows) {
        std::unique_ptr<CYCbCrConverter> converter(MakeRgbConverter(whole->m_aCoefficients));
        ASSERT_EQ(0, converter->SetTarget(&banded, 0, top, c.width,
                                          std::min(c.bandRows, c.height - top)));
        // ConvertBandOf is given the whole picture and the band's top, so the chroma row below the
        // band is within reach. No converter has to carry rows over from another, and the order no
        // longer matters.
        ASSERT_EQ(0, converter->ConvertBandOf(whole.get(), 0, top));
    }
    for (LONG y = 0; y < c.height; ++y)
        ASSERT_EQ(0, std::memcmp(expected->m_pPixels + y * expected->m_iStride,
                                 banded.m_pPixels + y * banded.m_iStride, 3 * c.width))
            << "row " << y;
}

// Only the last case has bands of an odd number of rows, which is possible because its vertical
// factor is 1; with row pairs a band has to end on a pair.
INSTANTIATE_TEST_SUITE_P(
    Cases, BandedConversion,
    testing::Values(BandCase{"CositedBlocksInBandsOfFour", 2, 2, kCosited, 10, 16, 4},
                    BandCase{"CositedRowPairsInBandsOfTwo", 1, 2, kCosited, 5, 12, 2},
                    BandCase{"CositedBlocksWithAShortLastBand", 2, 2, kCosited, 6, 10, 4},
                    BandCase{"CenteredBlocksInBandsOfFour", 2, 2, kCentered, 8, 16, 4},
                    BandCase{"CositedPairsInBandsOfThree", 2, 1, kCosited, 8, 9, 3}),
    [](const testing::TestParamInfo<BandCase>& info) { return std::string(info.param.name); });

struct WideCase {
    const char* name;
    WORD horz, vert;
    DWORD positioning;
};

void PrintTo(const WideCase& c, std::ostream* os) {
    *os << c.name;
}

class WideRows : public testing::TestWithParam<WideCase> {};

// Long rows go through in pieces; a pixel must not depend on where a piece
// starts. A narrow window converted from column `left` sees the same chroma
// as the whole row there, up to the window's own last pair.
TEST_P(WideRows, GiveEveryPixelWhatANarrowWindowGivesIt) {
    const WideCase& c = GetParam();
    constexpr LONG kWidth = 700, kHeight = 6, kWindow = 16;
    auto picture = RandomPicture(c.horz, c.vert, c.positioning, kWidth, kHeight, 21);
    // The whole row and the window are converted with the same kernel, so a difference can only
    // come from where the row was entered.
    for (bool vector : RowKernels()) {
        std::optional<ScalarRows> scalar;
        if (!vector) scalar.emplace();
        std::unique_ptr<CRgbBuffer> whole(picture->ToRgbBuffer());
        ASSERT_TRUE(whole);
        // The columns are even because Convert refuses a source column inside a chroma pair. 684
        // is the last window that fits, 684 + 16 = 700.
        for (LONG left : {0, 2, 240, 246, 250, 252, 254, 256, 258, 498, 508, 510, 512, 514, 684}) {
            CRgbBuffer window;
            ASSERT_EQ(0, window.Allocate(kWindow, kHeight, 0));
            std::unique_ptr<CYCbCrConverter> converter(MakeRgbConverter(picture->m_aCoefficients));
            ASSERT_EQ(0, converter->SetTarget(&window, 0, 0, kWindow, kHeight));
            ASSERT_EQ(0, converter->Convert(picture.get(), left, 0));
            // In a co-sited window the last column has no next sample and repeats its own, where
            // the whole row would interpolate, so the last pair is left out. At the right edge of
            // the picture both repeat, and all 16 columns count.
            const LONG compared = left + kWindow == kWidth ? kWindow : kWindow - 2;
            for (LONG y = 0; y < kHeight; ++y)
                for (LONG x = 0; x < compared; ++x)
                    ASSERT_EQ(PixelAt(*whole, left + x, y), PixelAt(window, x, y))
                        << "left " << left << " x " << x << " y " << y << " vector " << vector;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, WideRows,
                         testing::Values(WideCase{"Plain", 1, 1, kCosited},
                                         WideCase{"CenteredPairs", 2, 1, kCentered},
                                         WideCase{"CositedPairs", 2, 1, kCosited},
                                         WideCase{"CenteredRowPairs", 1, 2, kCentered},
                                         WideCase{"CositedRowPairs", 1, 2, kCosited},
                                         WideCase{"CenteredBlocks", 2, 2, kCentered},
                                         WideCase{"CositedBlocks", 2, 2, kCosited}),
                         [](const testing::TestParamInfo<WideCase>& info) {
                             return std::string(info.param.name);
                         });

// The DIB and BGR converters give the RGB converter's pixels in blue-green-red
// order, bottom row first or top row first.
static void ExpectBlueGreenRedRows(CYCbCrConverter* (*make)(const YCbCrRational*), bool bottomUp,
                                   std::unique_ptr<CYCbCrBuffer> picture, LONG width, LONG height) {
    std::unique_ptr<CRgbBuffer> rgb(picture->ToRgbBuffer());
    CRgbBuffer out;
    ASSERT_EQ(0, out.Allocate(width, height, 1));
    std::unique_ptr<CYCbCrConverter> converter(make(picture->m_aCoefficients));
    ASSERT_EQ(0, converter->SetTarget(&out, 0, 0, width, height));
    ASSERT_EQ(0, converter->Convert(picture.get(), 0, 0));
    for (LONG y = 0; y < height; ++y)
        for (LONG x = 0; x < width; ++x) {
            // Picture row 0 is target row height - 1 when the rows run bottom up.
            const Rgb p = PixelAt(out, x, bottomUp ? height - 1 - y : y);
            // The fields are swapped back because PixelAt names bytes by position. The parentheses
            // keep the macro from splitting the braces at their commas.
            EXPECT_EQ(PixelAt(*rgb, x, y), (Rgb{p.b, p.g, p.r})) << x << "," << y;
        }
}

// The one-pass rows give the bytes of expanding the chroma row first and
// converting the expanded samples, for every layout, row widths around the
// 16-pixel steps and the two-row forms, random samples, both kernels and both
// pixel orders.
TEST(FusedRows, GiveThePixelsOfTheExpandedRows) {
    // Pairs each one-pass layout with the function that expands it separately. shift marks layouts
    // with one chroma sample for two pixels. The common signature takes both chroma rows and
    // nPairs, and an entry ignores what it does not need.
    struct Layout {
        YCbCrChroma layout;
        bool shift;
        void (*expand)(const BYTE* p, const BYTE* q, LONG nPairs, LONG n, BYTE* out);
    };
    const Layout layouts[] = {
        {YCbCrChroma::Own, false,
         [](const BYTE* p, const BYTE*, LONG, LONG n, BYTE* out) { std::memcpy(out, p, n); }},
        {YCbCrChroma::SharedPairs, true,
         [](const BYTE* p, const BYTE*, LONG, LONG n, BYTE* out) {
             ExpandSharedPairs(p, 0, n, out);
         }},
        {YCbCrChroma::Between, false,
         [](const BYTE* p, const BYTE* q, LONG, LONG n, BYTE* out) {
             ExpandBetween(p, q, 0, n, out);
         }},
        {YCbCrChroma::InterpolatedPairs, true,
         [](const BYTE* p, const BYTE*, LONG nPairs, LONG n, BYTE* out) {
             ExpandInterpolatedPairs(p, nPairs, 0, n, out);
         }},
        {YCbCrChroma::InterpolatedPairsBetween, true,
         [](const BYTE* p, const BYTE* q, LONG nPairs, LONG n, BYTE* out) {
             ExpandInterpolatedPairsBetween(p, q, nPairs, 0, n, out);
         }},
    };
    std::mt19937 random(5);
    auto bytes = [&](size_t n) {
        std::vector<BYTE> v(n);
        for (BYTE& b : v)
            b = static_cast<BYTE>(random());
        return v;
    };
    // The second set has scales at the edge of a 16-bit split: 2 * (65536 - 16385) = 98302 is
    // 65536 + 32766, and 2 * (65536 - 16384) = 98304 is 2 * 65536 - 32768.
    const YCbCrFixedLuma lumas[] = {{19595, 38470, 7471}, {16385, 32768, 16384}};
    for (bool vector : RowKernels()) {
        std::optional<ScalarRows> scalar;
        if (!vector) scalar.emplace();
        for (const YCbCrFixedLuma& fixed : lumas) {
            const YCbCrRowLuma luma = YCbCrRowLumaOf(fixed);
            for (const Layout& l : layouts)
                for (LONG n : {1, 2, 3, 15, 16, 17, 31, 32, 33, 34, 47, 160, 161, 700})
                    for (int rows = 1; rows <= 2; ++rows)
                        for (bool blueFirst : {false, true}) {
                            // An odd width still needs a sample for its last pixel: n = 17 takes
                            // 9.
                            const LONG chroma = l.shift ? (n + 1) / 2 : n;
                            const std::vector<BYTE> y = bytes(2 * n), cb = bytes(chroma),
                                                    cr = bytes(chroma), otherCb = bytes(chroma),
                                                    otherCr = bytes(chroma);
                            // Counts the pairs that have a following sample to interpolate with: 7
                            // of the 8 samples for n = 16, 8 of 9 for n = 17, and none for n = 1
                            // or 2. Reading sample nPairs is therefore the furthest an
                            // interpolation may go in the chroma vectors, which have no spare
                            // bytes.
                            const LONG nPairs = (n - 1) / 2;
                            std::vector<BYTE> eCb(n), eCr(n), expected(6 * n), fused(6 * n, 0xee);
                            l.expand(cb.data(), otherCb.data(), nPairs, n, eCb.data());
                            l.expand(cr.data(), otherCr.data(), nPairs, n, eCr.data());
                            // Both luma rows use the same expanded chroma, as the two-row form
                            // does.
                            for (int r = 0; r < rows; ++r)
                                YCbCrRowToPixels(luma, blueFirst, &expected[3 * n * r], &y[n * r],
                                                 eCb.data(), eCr.data(), n);
                            YCbCrChromaRows c;
                            c.layout = l.layout;
                            c.pCb = cb.data();
                            c.pCr = cr.data();
                            c.pOtherCb = otherCb.data();
                            c.pOtherCr = otherCr.data();
                            c.nPairs = nPairs;
                            // The second pointers are set up even when rows is 1; the comparison
                            // then covers just the first row.
                            BYTE* out[2] = {fused.data(), fused.data() + 3 * n};
                            const BYTE* in[2] = {y.data(), y.data() + n};
                            ASSERT_TRUE(
                                YCbCrFusedRowsToPixels(luma, blueFirst, c, out, in, rows, n));
                            for (LONG i = 0; i < 3 * n * rows; ++i)
                                ASSERT_EQ(expected[i], fused[i])
                                    << "layout " << static_cast<int>(l.layout) << " n " << n
                                    << " rows " << rows << " byte " << i << " vector " << vector
                                    << " blue first " << blueFirst << " red " << fixed.nRed;
                        }
        }
    }
}

TEST(CYCbCrToDib, WritesBlueGreenRedFromTheBottomRowUp) {
    // Rows of 3 pixels take 9 bytes, an odd length, and PixelAt goes by the stride, so padding
    // after them would not disturb the comparison.
    ExpectBlueGreenRedRows(MakeDibConverter, true, RandomPicture(1, 1, kCosited, 3, 10, 11), 3, 10);
}

TEST(CYCbCrToBgr, WritesBlueGreenRedFromTheTopRowDown) {
    ExpectBlueGreenRedRows(MakeBgrConverter, false, RandomPicture(2, 2, kCosited, 6, 10, 13), 6,
                           10);
}

TEST(CYCbCrConverter, ConvertsIntoARectangleOfTheTargetOnly) {
    // Centred chroma, so that the rectangle's edges need no edge rule.
    auto picture = RandomPicture(2, 2, kCentered, 8, 4, 3);
    std::unique_ptr<CRgbBuffer> whole(picture->ToRgbBuffer());
    CRgbBuffer target;
    ASSERT_EQ(0, target.Allocate(6, 5, 0));
    std::memset(target.m_pPixels, 0xee, static_cast<size_t>(target.m_iStride) * 5);
    std::unique_ptr<CYCbCrConverter> converter(MakeRgbConverter(picture->m_aCoefficients));
    // The rectangle covers columns 1 to 4 and rows 1 and 2 of the 6 x 5 target. It is smaller than
    // the source, so Convert has to stop at its edges.
    ASSERT_EQ(0, converter->SetTarget(&target, 1, 1, 4, 2));
    // Source columns 2..5, rows 2..3 land at target (1, 1).
    ASSERT_EQ(0, converter->Convert(picture.get(), 2, 2));
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 6; ++x) {
            // Source (2, 2) lands at target (1, 1), hence x + 1 and y + 1 below. The 22 pixels
            // outside must keep the 0xee fill.
            const bool inside = x >= 1 && x < 5 && y >= 1 && y < 3;
            if (inside)
                EXPECT_EQ(PixelAt(*whole, x + 1, y + 1), PixelAt(target, x, y)) << x << "," << y;
            else
                EXPECT_EQ((Rgb{0xee, 0xee, 0xee}), PixelAt(target, x, y)) << x << "," << y;
        }
}

TEST(CYCbCrConverter, RefusesBadTargetsSourcesAndAlignment) {
    CRgbBuffer target;
    ASSERT_EQ(0, target.Allocate(4, 4, 0));
    auto picture = RandomPicture(2, 2, kCosited, 4, 4, 5);
    std::unique_ptr<CYCbCrConverter> converter(MakeRgbConverter(picture->m_aCoefficients));
    // Without a target the status is 1001, a call out of order; the wrong arguments below give
    // 1000.
    EXPECT_EQ(1001, converter->Convert(picture.get(), 0, 0));
    EXPECT_EQ(1000, converter->SetTarget(nullptr, 0, 0, 4, 4));
    EXPECT_EQ(1000, converter->SetTarget(&target, -1, 0, 4, 4));
    EXPECT_EQ(1000, converter->SetTarget(&target, 0, 0, 0, 4));
    // Column 1 plus width 4 goes past the 4 columns, and in the next call row 2 plus 3 rows goes
    // past the 4 rows.
    EXPECT_EQ(1000, converter->SetTarget(&target, 1, 0, 4, 4));
    EXPECT_EQ(1000, converter->SetTarget(&target, 0, 2, 4, 3));
    // A valid target is needed from here on, or the source checks below would stop at the missing
    // target.
    ASSERT_EQ(0, converter->SetTarget(&target, 0, 0, 2, 2));
    EXPECT_EQ(1000, converter->Convert(nullptr, 0, 0));
    EXPECT_EQ(1000, converter->Convert(picture.get(), 1, 0)); // not on a chroma block
    EXPECT_EQ(1000, converter->Convert(picture.get(), 0, 1));
    EXPECT_EQ(1000, converter->Convert(picture.get(), 4, 0)); // narrower than the width
    // Row 6 is even, so it passes the block check and is refused for its position alone.
    EXPECT_EQ(1000, converter->Convert(picture.get(), 0, 6)); // below the picture
    // Never allocated, so it has no planes to read.
    CYCbCrBuffer empty(2, 2);
    EXPECT_EQ(1000, converter->Convert(&empty, 0, 0));
}

TEST(CYCbCrConverter, RefusesAGreenCoefficientThatRoundsToZero) {
    auto picture = RandomPicture(1, 1, kCosited, 2, 2, 9);
    // 65536 / 200000 is 0.33 and rounds to 0. SetCoefficients takes the fraction because its
    // denominator is not 0; the conversion refuses it, as green is divided by this value.
    ASSERT_EQ(0, picture->SetCoefficients({1, 2}, {1, 200000}, {1, 2}));
    CRgbBuffer target;
    ASSERT_EQ(0, target.Allocate(2, 2, 0));
    std::unique_ptr<CYCbCrConverter> converter(MakeRgbConverter(picture->m_aCoefficients));
    ASSERT_EQ(0, converter->SetTarget(&target, 0, 0, 2, 2));
    EXPECT_EQ(1004, converter->Convert(picture.get(), 0, 0));
    EXPECT_EQ(nullptr, picture->ToRgbBuffer());
}

TEST(CYCbCrBuffer, AllocatesPlanesForItsFactors) {
    CYCbCrBuffer picture(2, 0); // 0 is taken as 1
    EXPECT_EQ(1, picture.m_wVertFactor);
    EXPECT_EQ(kCosited, picture.m_dwPositioning);
    ASSERT_EQ(0, picture.Allocate(160, 120));
    EXPECT_EQ(80, picture.m_nChromaWidth);
    // One block holds Y, Cb and Cr in this order: Cb starts at byte 19,200, Cr 9,600 bytes later,
    // and the total is 38,400. RandomPicture relies on this when it fills the block in one loop.
    EXPECT_EQ(picture.m_pBlock + 160 * 120, picture.m_pCb);
    EXPECT_EQ(picture.m_pCb + 80 * 120, picture.m_pCr);
    picture.Release();
    EXPECT_EQ(nullptr, picture.m_pBlock);
    // Converting a released picture gives null, not an access to the freed block.
    EXPECT_EQ(nullptr, picture.ToRgbBuffer());
}

TEST(CYCbCrBuffer, RefusesBadFactorsSizesAndCoefficients) {
    // The constructor takes the factor 4 without complaint; Allocate is where it is refused.
    CYCbCrBuffer four(4, 1);
    EXPECT_EQ(1003, four.Allocate(8, 8));
    CYCbCrBuffer picture(2, 2);
    EXPECT_EQ(1000, picture.Allocate(0, 2));
    EXPECT_EQ(1000, picture.Allocate(3, 2));
    EXPECT_EQ(1000, picture.Allocate(2, 3));
    // -2 is a multiple of 2, so only a check of the sign can catch it.
    EXPECT_EQ(1000, picture.Allocate(-2, 2));
    EXPECT_EQ(1004, picture.SetCoefficients({1, 2}, {1, 0}, {1, 4}));
    // The first fraction of the refused set, 1/2, was valid but must not have been stored: the
    // three change together or not at all.
    EXPECT_EQ(299u, picture.m_aCoefficients[0].dwNumerator);
}

} // namespace
