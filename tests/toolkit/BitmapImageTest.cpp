/*
 * Builds BMP files byte by byte in memory and checks what CBitmapImage makes of them: loading,
 * saving, palette and pixel access, and drawing. Bmp returns a whole file and, on request, its
 * rows with the top one first, which is the order the image keeps in memory, so a plain memcmp
 * checks a load. File tests pass these bytes through a temporary folder; resource tests drop the
 * 14-byte file header and register the rest under a name. The rejection tests start from a valid
 * file and damage it in one way per case.
 */
#include "module/toolkit/BitmapImage.h"

#include <cstdio>
#include <cstring>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <string>
#include <unistd.h>
#include <vector>

#include "tests/support/TempDir.h"

namespace {

// Writes the low byte first, as BMP files need, whatever the byte order of the host: 0x1234
// becomes 34 12.
void Put16(std::vector<uint8_t>& v, uint16_t x) {
    v.push_back(uint8_t(x));
    v.push_back(uint8_t(x >> 8));
}
void Put32(std::vector<uint8_t>& v, uint32_t x) {
    for (int i = 0; i < 4; ++i)
        v.push_back(uint8_t(x >> (8 * i)));
}

// A BMP file written the way SaveToFile writes it: bottom-up rows, a full
// colour table for palette depths, image size and colours-used filled in.
struct BmpSpec {
    int width, height, bpp;
    uint32_t compression = BI_RGB;
    uint32_t clrUsed = 0; // 0: the full table
    bool topDown = false;
};

// Appends the file header, info header, masks, colour table and rows in that order. For {5, 3, 24}
// the stride is 16, the image 48 and the info part 40 bytes, so the pixels start at 54 and the
// file is 102 bytes long.
std::vector<uint8_t> Bmp(const BmpSpec& s, std::vector<uint8_t>* rowsTopFirst = nullptr) {
    // A non-zero clrUsed is taken as it stands, even beyond the depth's room: 300 at 4 bits writes
    // 300 table entries and says so in the header.
    int colours = s.bpp <= 8 ? int(s.clrUsed ? s.clrUsed : 1u << s.bpp) : 0;
    int masks = s.compression == BI_BITFIELDS ? 12 : 0;
    // Rows are padded to whole 32-bit words: 33 pixels of 1 bit give (33 + 31) / 32 = 2 words, so
    // 8 bytes.
    int stride = ((s.width * s.bpp + 31) / 32) * 4;
    uint32_t info = 40 + 4 * colours + masks;
    uint32_t image = uint32_t(stride * s.height);
    std::vector<uint8_t> v;
    v.push_back('B');
    v.push_back('M');
    Put32(v, image + info + 14); // bfSize
    Put16(v, 0);
    Put16(v, 0);
    Put32(v, info + 14);         // bfOffBits
    Put32(v, 40);                // biSize
    Put32(v, uint32_t(s.width)); // biWidth
    // A negative height is how the format marks rows stored from the top down.
    Put32(v, uint32_t(s.topDown ? -s.height : s.height));
    Put16(v, 1);                 // biPlanes
    Put16(v, uint16_t(s.bpp));   // biBitCount
    Put32(v, s.compression);     // biCompression
    Put32(v, image);             // biSizeImage
    Put32(v, 0);                 // biXPelsPerMeter
    Put32(v, 0);                 // biYPelsPerMeter
    Put32(v, uint32_t(colours)); // biClrUsed
    Put32(v, 0);                 // biClrImportant
    if (masks) {
        // The same 5-6-5 masks go in at 16 and at 32 bits; the tests on masked images compare raw
        // pixel bytes, not colours.
        Put32(v, 0xF800);
        Put32(v, 0x07E0);
        Put32(v, 0x001F);
    }
    // Entry i is the grey with i in blue, green and red, so a test can tell from one byte which
    // entry it got: entry 15 reads 0x0F.
    for (int i = 0; i < colours; ++i)
        Put32(v, uint32_t(i * 0x010101));
    // The pattern repeats after 256 bytes, so in these small images swapped or shifted rows show
    // up. Padding bytes carry it too, which makes the comparisons cover the full stride.
    std::vector<uint8_t> rows(size_t(stride) * s.height);
    for (size_t i = 0; i < rows.size(); ++i)
        rows[i] = uint8_t(i * 7 + 3);
    for (int y = 0; y < s.height; ++y) { // file order
        // With height 3, a bottom-up file stores display rows 2, 1, 0.
        int display = s.topDown ? y : s.height - 1 - y;
        v.insert(v.end(), rows.begin() + stride * display, rows.begin() + stride * (display + 1));
    }
    if (rowsTopFirst) *rowsTopFirst = rows;
    return v;
}

std::string TempPath(const char* name) {
    // Created at the first call and shared by later ones, so the same name gives the same path
    // again within a run.
    static const qvlt::test::TempDir dir("bitmap");
    return dir.Path(name);
}

// A file that cannot be opened reads as empty, so the comparison in the calling test fails.
std::vector<uint8_t> ReadAll(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(f), {}};
}

// Checks the layout twice: in the header that Create fills in, and in the length of a file saved
// from an image with pixel memory.
TEST(BitmapImageLayout, StrideAndImageSizeFollowTheThirtyTwoBitPadding) {
    struct Case {
        int width, height, bpp, stride, imageSize, infoSize;
    };
    // infoSize is the 40-byte header plus what follows it: 2 colours at 1 bit make 48, 16 at 4
    // bits 104, 256 at 8 bits 1064, and the three masks at 16 and 32 bits 52.
    const Case cases[] = {{3, 2, 24, 12, 24, 40}, {33, 1, 1, 8, 8, 48}, {5, 3, 4, 4, 12, 104},
                          {2, 2, 16, 4, 8, 52},   {1, 1, 32, 4, 4, 52}, {7, 1, 8, 8, 8, 1064}};
    for (const Case& c : cases) {
        CBitmapImage b;
        ASSERT_TRUE(b.Create(c.width, c.height, c.bpp));
        EXPECT_EQ(c.stride, b.GetStride()) << c.width << "x" << c.bpp;
        const BITMAPINFOHEADER& h = b.GetInfo()->bmiHeader;
        EXPECT_EQ(DWORD(c.imageSize), h.biSizeImage);
        // The header in memory has a negative height because the image keeps its rows from the top
        // down.
        EXPECT_EQ(-c.height, h.biHeight);
        EXPECT_EQ(nullptr, b.GetPixels()); // Create allocates no pixel memory
        CBitmapImage withBuffer;
        ASSERT_TRUE(withBuffer.CreateWithBuffer(c.width, c.height, c.bpp));
        ASSERT_TRUE(withBuffer.SaveToFile(TempPath("layout.bmp")));
        auto file = ReadAll(TempPath("layout.bmp"));
        // The leading 14 bytes are the file header; the first case comes to 14 + 40 + 24 = 78.
        EXPECT_EQ(size_t(14 + c.infoSize + c.imageSize), file.size());
    }
    // A zero width, a negative height and a depth of 2 bits are each refused.
    CBitmapImage bad;
    EXPECT_FALSE(bad.Create(0, 1, 24));
    EXPECT_FALSE(bad.Create(1, -1, 24));
    EXPECT_FALSE(bad.Create(1, 1, 2));
}

// The load turns the rows over and the save turns them back, so equal bytes show that both agree
// on row order, padding, masks, colour table and header fields.
TEST(BitmapImageFile, ABottomUpBmpSurvivesALoadAndSaveByteForByte) {
    for (BmpSpec spec : {BmpSpec{5, 3, 24}, BmpSpec{9, 4, 8}, BmpSpec{3, 2, 16, BI_BITFIELDS},
                         BmpSpec{2, 3, 32, BI_BITFIELDS}, BmpSpec{11, 2, 1}, BmpSpec{5, 2, 4}}) {
        std::vector<uint8_t> rows;
        auto bmp = Bmp(spec, &rows);
        std::string in = TempPath("in.bmp"), out = TempPath("out.bmp");
        // The unnamed stream is destroyed at the end of this statement, which flushes and closes
        // the file before it is loaded.
        std::ofstream(in, std::ios::binary)
            .write(reinterpret_cast<const char*>(bmp.data()), std::streamsize(bmp.size()));
        CBitmapImage b;
        ASSERT_TRUE(b.LoadFromFile(in)) << spec.bpp;
        // In memory the rows are top-down.
        EXPECT_EQ(0, std::memcmp(rows.data(), b.GetPixels(), rows.size()));
        ASSERT_TRUE(b.SaveToFile(out));
        EXPECT_EQ(bmp, ReadAll(out)) << spec.bpp << " bpp";
        // The saved file holds a positive height, but saving must leave the header in memory
        // top-down.
        EXPECT_EQ(-spec.height, b.GetInfo()->bmiHeader.biHeight);
        CBitmapImage again;
        EXPECT_TRUE(again.LoadFromFile(out));
    }
}

TEST(BitmapImageFile, ATopDownSourceIsKeptInItsOrder) {
    std::vector<uint8_t> rows;
    // The final true asks for top-down rows, so the file already has the order of memory and the
    // load must not turn them over.
    auto bmp = Bmp({4, 3, 24, BI_RGB, 0, true}, &rows);
    CBitmapImage b;
    ASSERT_TRUE(b.LoadFromMemory(bmp.data(), bmp.size()));
    EXPECT_EQ(0, std::memcmp(rows.data(), b.GetPixels(), rows.size()));
}

// One way to damage a file. The name becomes the test case's name, so it must be unique and hold
// only characters gtest accepts; mutate edits the bytes or replaces them outright.
struct Mutation {
    const char* name;
    void (*mutate)(std::vector<uint8_t>&);
};

class BitmapImageRejects : public ::testing::TestWithParam<Mutation> {};

TEST_P(BitmapImageRejects, DamagedFileImagesFailWithoutReadingPastTheEnd) {
    // The file before damage: stride 8, 32 bytes of pixels, 16 colours, pixels at 14 + 40 + 64 =
    // 118, 150 bytes in total.
    auto bmp = Bmp({6, 4, 8, BI_RGB, 16});
    GetParam().mutate(bmp);
    CBitmapImage b;
    EXPECT_FALSE(b.LoadFromMemory(bmp.data(), bmp.size()));
}

// Byte positions count from the start of the file: 10 is the pixel offset, 14 the info header's
// size, 18 the width, 22 the height, 30 the compression and 46 the colours used, low byte first.
// Setting byte 21 to 0x7F thus makes the width 0x7F000006, and an offset of 14 + 39 falls one byte
// short of the info header's end.
INSTANTIATE_TEST_SUITE_P(Cases, BitmapImageRejects,
                         ::testing::Values(Mutation{"WrongSignature",
                                                    [](std::vector<uint8_t>& v) { v[1] = 'A'; }},
                                           Mutation{"TruncatedHeader",
                                                    [](std::vector<uint8_t>& v) { v.resize(40); }},
                                           Mutation{"PixelsCutShort",
                                                    [](std::vector<uint8_t>& v) {
                                                        // One missing byte is enough, since the last row
                                                        // must be there in full, padding included.
                                                        v.resize(v.size() - 1);
                                                    }},
                                           Mutation{"OffsetPastTheEnd",
                                                    [](std::vector<uint8_t>& v) { v[12] = 0x7F; }},
                                           Mutation{"ColourTableLongerThanTheFile",
                                                    [](std::vector<uint8_t>& v) {
                                                        v[46] = 0;
                                                        v[47] = 1; // 256 colours used
                                                        // Leaves room for 16 of the 256 claimed entries. The
                                                        // pixel offset becomes 118, the file's new length,
                                                        // so it does not itself point past the end.
                                                        v.resize(14 + 40 + 64);
                                                        v[10] = uint8_t(
                                                            v.size()); // pixels "at the end"
                                                    }},
                                           Mutation{"SixteenBitWithoutBitFields",
                                                    [](std::vector<uint8_t>& v) {
                                                        v = Bmp({3, 2, 16, BI_RGB});
                                                    }},
                                           Mutation{"BitFieldsWithoutTheirMasks",
                                                    [](std::vector<uint8_t>& v) {
                                                        v = Bmp({1, 1, 16, BI_BITFIELDS});
                                                        // Removes the 12 mask bytes behind the 54 bytes of
                                                        // headers, then moves the pixel offset back from 66
                                                        // to 54, so that the offset matches where the pixels
                                                        // now start.
                                                        v.erase(v.begin() + 54, v.begin() + 66);
                                                        v[10] = 54;
                                                    }},
                                           Mutation{"ThirtyTwoBitRunLengthCoded",
                                                    [](std::vector<uint8_t>& v) {
                                                        v = Bmp({2, 2, 32, BI_RLE8});
                                                    }},
                                           Mutation{
                                               "RunLengthCoded",
                                               [](std::vector<uint8_t>& v) { v[30] = BI_RLE8; }},
                                           Mutation{"HugeWidth",
                                                    [](std::vector<uint8_t>& v) { v[21] = 0x7F; }},
                                           Mutation{"InfoHeaderShorterThanForty",
                                                    [](std::vector<uint8_t>& v) { v[14] = 39; }},
                                           Mutation{
                                               "OffsetInsideTheHeaders",
                                               [](std::vector<uint8_t>& v) { v[10] = 14 + 39; }},
                                           Mutation{"HeightWithoutAPositiveForm",
                                                    [](std::vector<uint8_t>& v) {
                                                        // Bytes 22 to 25 now read 0x80000000. Its negation,
                                                        // 2147483648, does not fit a 32-bit int, so the
                                                        // usual way to turn a top-down height positive would
                                                        // overflow.
                                                        v[22] = v[23] = v[24] = 0;
                                                        v[25] = 0x80; // INT32_MIN
                                                    }}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(BitmapImageResource, AnEightBitResourceTakesItsPixelsFromAfterTheTable) {
    // Static, so the bytes given to the resource registration stay valid after the test returns.
    static std::vector<uint8_t> packed;
    std::vector<uint8_t> rows;
    auto file = Bmp({4, 2, 8}, &rows);
    packed.assign(file.begin() + 14, file.end()); // packed DIB: header, 256 colours, rows
    // The address of a static serves to find the module that the resource is registered under and
    // later looked up in.
    HMODULE self = QvltModuleFromAddress(&packed);
    ASSERT_NE(nullptr, self);
    ASSERT_TRUE(
        QvltRegisterResource(self, RT_BITMAP, "TEST_STRIP", packed.data(), DWORD(packed.size())));
    CBitmapImage b;
    ASSERT_TRUE(b.LoadFromResource(self, "TEST_STRIP"));
    EXPECT_EQ(0, std::memcmp(rows.data(), b.GetPixels(), rows.size()));
    EXPECT_EQ(RGBQUAD({1, 1, 1, 0}).rgbBlue, b.GetInfo()->bmiColors[1].rgbBlue);
    // An unknown name must fail even on an image that has just loaded a picture.
    EXPECT_FALSE(b.LoadFromResource(self, "NO_SUCH_STRIP"));
}

// The pixels of a packed resource start after its colour table (the colours
// used, at most the depth's room) or its three masks.
TEST(BitmapImageResource, PixelsStartAfterTheTableOrMasksOfEachDepth) {
    // Static for the same lifetime reason. When the outer vector grows it moves the inner ones,
    // which keep their heap blocks, so pointers registered in earlier rounds stay valid.
    static std::vector<std::vector<uint8_t>> packed;
    const struct {
        const char* name;
        BmpSpec spec;
        // The colour count the image must report after loading. RES_4_USED has 5 entries, so its
        // pixels start at 40 + 20 = 60 and not at 104; RES_4_BEYOND claims 300 but holds 16, so
        // its pixels do start at 104.
        int colours;
        uint32_t claimedUsed = 0; // written over the header's colours used
    } cases[] = {{"RES_1", {9, 2, 1}, 2},
                 {"RES_4_USED", {3, 2, 4, BI_RGB, 5}, 5},
                 {"RES_4_BEYOND", {3, 2, 4}, 16, 300},
                 {"RES_16", {3, 2, 16, BI_BITFIELDS}, 0},
                 {"RES_24", {3, 2, 24}, 0},
                 {"RES_32", {2, 2, 32, BI_BITFIELDS}, 0}};
    HMODULE self = QvltModuleFromAddress(&packed);
    ASSERT_NE(nullptr, self);
    for (const auto& c : cases) {
        std::vector<uint8_t> rows;
        auto file = Bmp(c.spec, &rows);
        packed.emplace_back(file.begin() + 14, file.end());
        // The colours-used field lies 32 bytes into the info header. The table itself keeps its
        // size, so the claim no longer matches the data.
        if (c.claimedUsed) std::memcpy(packed.back().data() + 32, &c.claimedUsed, 4);
        ASSERT_TRUE(QvltRegisterResource(self, RT_BITMAP, c.name, packed.back().data(),
                                         DWORD(packed.back().size())));
        CBitmapImage b;
        ASSERT_TRUE(b.LoadFromResource(self, c.name)) << c.name;
        EXPECT_EQ(0, std::memcmp(rows.data(), b.GetPixels(), rows.size())) << c.name;
        // Masks do not count as colours: the 16- and 32-bit cases report 0.
        EXPECT_EQ(DWORD(c.colours), b.GetInfo()->bmiHeader.biClrUsed) << c.name;
    }
}

// Unlike RES_4_BEYOND, this file really holds 300 entries, with its pixels after them. The image
// keeps the first 16, and the palette setter takes the same limit.
TEST(BitmapImageFile, ColoursUsedBeyondTheDepthsRoomAreCutToIt) {
    auto bmp = Bmp({3, 2, 4, BI_RGB, 300});
    CBitmapImage b;
    ASSERT_TRUE(b.LoadFromMemory(bmp.data(), bmp.size()));
    EXPECT_EQ(16u, b.GetInfo()->bmiHeader.biClrUsed);
    EXPECT_EQ(0x0F, b.GetInfo()->bmiColors[15].rgbBlue);
    RGBQUAD q{1, 2, 3, 0};
    EXPECT_TRUE(b.SetPaletteEntry(15, q));
    EXPECT_FALSE(b.SetPaletteEntry(16, q));
}

TEST(BitmapImagePixels, ThirtyTwoBitPixelsHoldTheWholeValueAndEightBitOnesTheirIndex) {
    CBitmapImage b;
    ASSERT_TRUE(b.CreateWithBuffer(2, 2, 32));
    b.Clear();
    EXPECT_TRUE(b.SetPixelRGB(1, 1, 0x11223344));
    // The stride is 8, so pixel (1, 1) starts at byte 8 + 4 = 12; its value lies there low byte
    // first.
    const BYTE* p = b.GetPixels() + b.GetStride() + 4;
    EXPECT_EQ((std::vector<BYTE>{0x44, 0x33, 0x22, 0x11}), std::vector<BYTE>(p, p + 4));
    EXPECT_EQ(0x11223344, b.GetPixelRGB(1, 1));
    EXPECT_EQ(0, b.GetPixelRGB(0, 1));
    // Width and height are themselves outside. Reading there gives 0, the same as a black pixel,
    // so a caller cannot tell the two apart by the value.
    for (POINT outside : {POINT{2, 0}, POINT{0, 2}, POINT{0, -1}}) {
        EXPECT_FALSE(b.SetPixelRGB(outside.x, outside.y, 1));
        EXPECT_EQ(0, b.GetPixelRGB(outside.x, outside.y));
    }
    EXPECT_FALSE(b.SetPixelIndex(0, 0, 1)); // not an indexed depth
    CBitmapImage eight;
    ASSERT_TRUE(eight.CreateWithBuffer(3, 2, 8));
    eight.Clear();
    EXPECT_TRUE(eight.SetPixelIndex(2, 1, 0xAB));
    // Three 8-bit pixels are padded to a stride of 4, so pixel (2, 1) is byte 6.
    EXPECT_EQ(0xAB, eight.GetPixels()[eight.GetStride() + 2]);
    EXPECT_EQ(0, eight.GetPixelRGB(2, 1)); // not an RGB depth
    CBitmapImage sixteen;
    ASSERT_TRUE(sixteen.CreateWithBuffer(2, 1, 16));
    // 16-bit images are refused too, so RGB access here works at 24 and 32 bits.
    EXPECT_FALSE(sixteen.SetPixelRGB(0, 0, 1));
}

TEST(BitmapImagePixels, IndexedAndRgbPixelsAreAddressedFromTheTopLeft) {
    CBitmapImage one;
    ASSERT_TRUE(one.CreateWithBuffer(10, 2, 1));
    one.Clear();
    EXPECT_TRUE(one.SetPixelIndex(0, 1, 1));
    EXPECT_TRUE(one.SetPixelIndex(9, 1, 1));
    // The leftmost pixel is the highest bit of its byte. Pixel 9 is the second pixel of the second
    // byte, hence 0x40 there.
    EXPECT_EQ(0x80, one.GetPixels()[one.GetStride()]);
    EXPECT_EQ(0x40, one.GetPixels()[one.GetStride() + 1]);
    EXPECT_FALSE(one.SetPixelIndex(10, 0, 1));
    CBitmapImage four;
    four.CreateWithBuffer(3, 1, 4);
    four.Clear();
    four.SetPixelIndex(0, 0, 0xA);
    four.SetPixelIndex(1, 0, 0x5);
    // At 4 bits the left pixel takes the high half of the byte.
    EXPECT_EQ(0xA5, four.GetPixels()[0]);
    CBitmapImage rgb;
    rgb.CreateWithBuffer(2, 2, 24);
    rgb.Clear();
    EXPECT_TRUE(rgb.SetPixelRGB(1, 1, 0x00332211));
    // Pixel (1, 1) starts at 8 + 3, and its first byte is blue, the low byte of the value.
    EXPECT_EQ(0x11, rgb.GetPixels()[rgb.GetStride() + 3]);
    EXPECT_EQ(0x332211, rgb.GetPixelRGB(1, 1));
    // One pixel holds the old colour; the black one at (0, 0) must come through unchanged.
    EXPECT_EQ(1, rgb.ReplaceColor(0x332211, 0x445566));
    EXPECT_EQ(0x445566, rgb.GetPixelRGB(1, 1));
    EXPECT_EQ(0, rgb.GetPixelRGB(0, 0));
    EXPECT_FALSE(rgb.SetPixelRGB(-1, 0, 1));
    EXPECT_FALSE(four.SetPixelRGB(0, 0, 1)); // not an RGB depth
    RGBQUAD q{1, 2, 3, 0};
    EXPECT_TRUE(four.SetPaletteEntry(15, q));
    EXPECT_FALSE(four.SetPaletteEntry(16, q));
}

TEST(BitmapImageDraw, DrawingCopiesThePictureAndSurvivesMovingIntoASection) {
    CBitmapImage b;
    ASSERT_TRUE(b.CreateWithBuffer(2, 2, 24));
    b.Clear();
    // Pixel values have red in the high byte and blue in the low one, the reverse of a COLORREF,
    // so 0x0000FF is read back as RGB(0, 0, 255).
    b.SetPixelRGB(0, 0, 0x0000FF); // bytes B=FF: blue
    b.SetPixelRGB(1, 1, 0xFF0000); // red
    HDC dc = CreateCompatibleDC(nullptr);
    HBITMAP target = CreateCompatibleBitmap(dc, 4, 4);
    SelectObject(dc, target);
    // The result follows the 2 by 2 source: the stretched draw below returns 2 as well, though it
    // covers 4 by 4.
    EXPECT_EQ(2, b.DrawAt(dc, 0, 0));
    EXPECT_EQ(RGB(0, 0, 255), GetPixel(dc, 0, 0));
    EXPECT_EQ(RGB(255, 0, 0), GetPixel(dc, 1, 1));
    ASSERT_NE(nullptr, b.MakeSection());
    // A second call must return the section already made; the pixels set before the move must
    // still be there.
    EXPECT_EQ(b.GetSection(), b.MakeSection());
    EXPECT_EQ(0xFF0000, b.GetPixelRGB(1, 1));
    EXPECT_EQ(2, b.DrawStretched(dc, 0, 0, 4, 4));
    // Each source pixel covers 2 by 2 target pixels, so (3, 3) shows the source's (1, 1).
    EXPECT_EQ(RGB(255, 0, 0), GetPixel(dc, 3, 3));
    b.Free();
    EXPECT_EQ(0, b.DrawAt(dc, 0, 0));
    EXPECT_FALSE(b.Clear());
    EXPECT_EQ(2, b.GetWidth()); // the size survives Free
    // The bitmap is still selected into the DC, and GDI does not delete a selected bitmap, so the
    // DC has to go first.
    DeleteDC(dc);
    DeleteObject(target);
}

// A resource too short for its header, or for the colour table its depth
// needs, is refused.
TEST(BitmapImageResource, AResourceShorterThanItsHeaderOrTableIsRefused) {
    static std::vector<std::vector<uint8_t>> packed;
    auto file = Bmp({4, 2, 8});
    const std::vector<uint8_t> whole(file.begin() + 14, file.end());
    const struct {
        const char* name;
        // Each size is one byte short of what is needed: 39 of the header's 40, and 1063 of the
        // 1064 for header and 256 colours.
        size_t size;
    } cases[] = {{"RES_SHORT_HEADER", 39}, {"RES_SHORT_TABLE", 40 + 4 * 256 - 1}};
    HMODULE self = QvltModuleFromAddress(&packed);
    ASSERT_NE(nullptr, self);
    for (const auto& c : cases) {
        // Both cases are prefixes of one valid image, so the length alone is the reason for
        // refusal.
        packed.emplace_back(whole.begin(), whole.begin() + std::ptrdiff_t(c.size));
        ASSERT_TRUE(QvltRegisterResource(self, RT_BITMAP, c.name, packed.back().data(),
                                         DWORD(packed.back().size())));
        CBitmapImage b;
        EXPECT_FALSE(b.LoadFromResource(self, c.name)) << c.name;
        EXPECT_EQ(nullptr, b.GetPixels()) << c.name;
    }
}

TEST(BitmapImageFile, AMissingFileLoadsNothingAndNothingIsSavedWhereItCannotBe) {
    CBitmapImage b;
    EXPECT_FALSE(b.LoadFromFile(TempPath("no-such.bmp")));
    EXPECT_FALSE(b.SaveToFile(TempPath("empty.bmp"))) << "no picture to save";
    // A refused save must not leave an empty file behind.
    EXPECT_NE(0, access(TempPath("empty.bmp").c_str(), F_OK));
    // With a picture loaded, the missing folder is the one reason left for the next save to fail.
    auto bmp = Bmp({3, 2, 24});
    ASSERT_TRUE(b.LoadFromMemory(bmp.data(), bmp.size()));
    const std::string nowhere = TempPath("no-such-folder/out.bmp");
    EXPECT_FALSE(b.SaveToFile(nowhere));
    EXPECT_NE(0, access(nowhere.c_str(), F_OK));
}

} // namespace
