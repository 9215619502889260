/*
 * Checks the picture readers and writers on small files built in memory or in a temporary folder.
 * Good BMP and PPM bytes must come out as top-down rows in blue, green, red order, and a table of
 * damaged variants must each be refused with an error text. The last test writes one bitmap in
 * three formats and reads it back, so both directions are held to the same pixels.
 */
#include "tools/scaledib/PictureFile.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "tests/support/TempDir.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Stores the low byte first, as BMP fields need: 54 becomes 54, 0, 0, 0. The four bytes must
// already exist, since b is not grown.
void Put32(Bytes& b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        b[at + i] = uint8_t(v >> (8 * i));
}

// A 3 x 2 BMP: file header (14), BITMAPINFOHEADER (40), rows of 12 bytes
// (9 pixel bytes and 3 of padding), bottom row first.
Bytes Bmp3x2() {
    // The zero fill also sets the fields not written below, among them the compression at offset
    // 30, where 0 means uncompressed.
    Bytes b(54 + 24, 0);
    b[0] = 'B';
    b[1] = 'M';
    Put32(b, 2, uint32_t(b.size())); // file size
    Put32(b, 10, 54);                // offset of the pixels
    Put32(b, 14, 40);                // info header size
    Put32(b, 18, 3);                 // width
    Put32(b, 22, 2);                 // height: bottom-up
    b[26] = 1;                       // planes
    b[28] = 24;                      // bits per pixel
    for (int i = 0; i < 9; ++i) {
        b[54 + i] = uint8_t(100 + i); // bottom row
        // The second stored row starts at 54 + 12 = 66; its values 10 to 18 differ from the bottom
        // row's 100 to 108, so a wrong row order shows at once.
        b[66 + i] = uint8_t(10 + i);  // top row
    }
    return b;
}

Bytes Text(const std::string& s) {
    return Bytes(s.begin(), s.end());
}

// The first row starts at m_pPixels, so the row stride is not needed here.
std::vector<BYTE> TopRow(const CDibBuffer& dib) {
    return std::vector<BYTE>(dib.m_pPixels, dib.m_pPixels + dib.m_nWidth * 3);
}

} // namespace

TEST(ReadPictureBytes, BmpRowsComeTopDownInBlueGreenRedOrder) {
    const Bytes bmp = Bmp3x2();
    CDibBuffer dib;
    std::string error;
    ASSERT_TRUE(ReadPictureBytes(bmp.data(), bmp.size(), dib, error)) << error;
    EXPECT_EQ(3, dib.m_nWidth);
    EXPECT_EQ(2, dib.m_nHeight);
    EXPECT_EQ((std::vector<BYTE>{10, 11, 12, 13, 14, 15, 16, 17, 18}), TopRow(dib));
}

TEST(ReadPictureBytes, PpmSkipsCommentsAndTurnsRgbIntoBgr) {
    Bytes ppm = Text("P6\n# made by hand\n2 1\n255\n");
    // Two pixels as red, green, blue; the reader must swap the outer samples of each, 1, 2, 3
    // becoming 3, 2, 1.
    for (uint8_t v : {1, 2, 3, 4, 5, 6})
        ppm.push_back(v);
    CDibBuffer dib;
    std::string error;
    ASSERT_TRUE(ReadPictureBytes(ppm.data(), ppm.size(), dib, error)) << error;
    EXPECT_EQ((std::vector<BYTE>{3, 2, 1, 6, 5, 4}), TopRow(dib));
}

TEST(ReadPictureBytes, RefusesDamagedAndUnsupportedFiles) {
    struct Case {
        const char* name;
        std::function<Bytes()> make;
    };
    // Makes a case from the intact BMP with one change applied, so the refusal can be put down to
    // that change. The maker copies the change because it runs later, in the loop below, after the
    // argument is gone.
    auto bmp = [](std::function<void(Bytes&)> change) {
        return [change] {
            Bytes b = Bmp3x2();
            change(b);
            return b;
        };
    };
    // Some values aim at one check. Cutting one byte removes just padding, yet 54 + 24 = 78 bytes
    // are needed and 77 are there. The offset 0xFFFFFFF0 plus 24 would wrap to 8 in 32 bits and
    // seem to fit. The height 0x80000000 has no positive counterpart in 32 bits. The first PPM
    // needs 12 pixel bytes and has 9.
    const Case cases[] = {
        {"empty", [] { return Bytes(); }},
        {"unknown kind", [] { return Text("GIF89a......"); }},
        {"BMP cut in its header", bmp([](Bytes& b) { b.resize(40); })},
        {"BMP cut in its pixels", bmp([](Bytes& b) { b.resize(b.size() - 1); })},
        {"BMP pixel offset past the end", bmp([](Bytes& b) { Put32(b, 10, 0xFFFFFFF0); })},
        {"BMP pixel offset inside the headers", bmp([](Bytes& b) { Put32(b, 10, 20); })},
        {"BMP 16 bits", bmp([](Bytes& b) { b[28] = 16; })},
        {"BMP run-length compressed", bmp([](Bytes& b) { Put32(b, 30, 1); })},
        {"BMP zero width", bmp([](Bytes& b) { Put32(b, 18, 0); })},
        {"BMP most negative height", bmp([](Bytes& b) { Put32(b, 22, 0x80000000u); })},
        {"BMP width beyond 32767", bmp([](Bytes& b) { Put32(b, 18, 40000); })},
        {"BMP info header too long", bmp([](Bytes& b) { Put32(b, 14, 0x7FFFFFFF); })},
        {"PPM cut in its pixels", [] { return Text("P6 2 2 255\n123456789"); }},
        {"PPM 16-bit samples", [] { return Text("P6 1 1 65535\n123456"); }},
        {"PPM missing height", [] { return Text("P6 2 # no more"); }},
        {"PPM huge width", [] { return Text("P6 99999999999 1 255\n"); }},
        {"PNG signature only", [] { return Bytes{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'}; }},
        {"PNG damaged header",
         [] {
             // The signature is whole, so these bytes get as far as libpng, and the refusal has to
             // come back through its error handler.
             Bytes b{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n', 0, 0, 0, 13, 'I', 'H', 'D', 'R'};
             b.resize(40, 0xFF);
             return b;
         }},
    };
    for (const Case& c : cases) {
        const Bytes bytes = c.make();
        CDibBuffer dib;
        std::string error;
        // EXPECT rather than ASSERT lets the remaining cases run after one fails; the name tells
        // which it was.
        EXPECT_FALSE(ReadPictureBytes(bytes.data(), bytes.size(), dib, error)) << c.name;
        EXPECT_FALSE(error.empty()) << c.name;
    }
}

TEST(WritePictureFile, PngPpmAndBmpReadBackUnchanged) {
    CDibBuffer dib;
    ASSERT_EQ(1, dib.Create(5, 3, 24));
    // Each step in y adds 1, 2 and 3 to the three bytes and each step in x adds 40 to the lowest,
    // without a carry. The 15 pixels all differ, so swapped rows, columns or colours are noticed.
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 5; ++x)
            dib.SetPixel24(x, y, DWORD(x * 40 + y * 0x10203));
    const qvlt::test::TempDir dir("picturefile");
    for (const char* name : {"picture.png", "picture.ppm", "picture.bmp"}) {
        const std::string path = dir.Path(name);
        std::string error;
        ASSERT_TRUE(WritePictureFile(path, dib, error)) << error;
        if (std::string(name).ends_with(".bmp")) {
            // Headers, then three bottom-up rows of 15 bytes padded to 16.
            std::FILE* file = std::fopen(path.c_str(), "rb");
            ASSERT_NE(nullptr, file);
            uint8_t head[30] = {};
            ASSERT_EQ(sizeof head, std::fread(head, 1, sizeof head, file));
            std::fseek(file, 0, SEEK_END);
            // 54 + 48 = 102 bytes; without row padding it would be 99.
            EXPECT_EQ(54 + 3 * 16, std::ftell(file));
            std::fclose(file);
            EXPECT_EQ('B', head[0]);
            EXPECT_EQ(54, head[10]);
            EXPECT_EQ(3, head[22]) << "positive height: bottom-up rows";
            EXPECT_EQ(24, head[28]);
        }
        CDibBuffer back;
        ASSERT_TRUE(ReadPictureFile(path, back, error)) << error;
        // The file can go before the comparison, because back already holds the decoded pixels.
        std::remove(path.c_str());
        ASSERT_EQ(5, back.m_nWidth);
        ASSERT_EQ(3, back.m_nHeight);
        for (int y = 0; y < 3; ++y)
            for (int x = 0; x < 5; ++x)
                EXPECT_EQ(dib.GetPixel24(x, y), back.GetPixel24(x, y))
                    << name << " " << x << "," << y;
    }
}
