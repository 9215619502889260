// The artwork converter: PNG renders to a BMP strip or to a C++ source of
// packed DIBs, transparency laid over the matte, and its refusals.
#include <gtest/gtest.h>
#include <png.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <sys/wait.h>
#include <vector>

#include "tests/support/TempDir.h"

namespace {

using Bytes = std::vector<uint8_t>;

// The status is the tool's exit code, or -1 when the shell did not exit normally; err holds what
// was written to stderr.
struct ToolResult {
    int status;
    std::string err;
};

// Makes one shell word. Nothing is special inside single quotes except the quote itself, so that
// one closes the string, adds an escaped quote and opens it again: it's becomes 'it'\''s'.
std::string Quote(const std::string& word) {
    std::string q = "'";
    for (char c : word)
        q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

// A file that cannot be opened gives an empty vector, so callers check the size before they index
// into it.
Bytes ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

// Runs the converter with shell words (already quoted) and an optional matte.
ToolResult Convert(const qvlt::test::TempDir& dir, const std::string& words,
                   const char* matte = nullptr) {
    std::string err = dir.Path("stderr.txt");
    // Any matte inherited from the caller's environment is dropped first, so a test without one
    // sees the tool's default. The matte goes into the command unquoted and must be a plain word.
    std::string command = "env -u QVLT_ART_MATTE " +
                          (matte ? "QVLT_ART_MATTE=" + std::string(matte) + " " : std::string()) +
                          Quote(QVLT_PNGDIB_TOOL) + " " + words + " 2>" + Quote(err);
    int raw = std::system(command.c_str());
    Bytes text = ReadAll(err);
    // std::system returns a wait status, not the exit code, so it has to be unpacked before it can
    // be compared with 0 or 1.
    return {WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, std::string(text.begin(), text.end())};
}

// Writes an RGBA PNG, rows top-down.
std::string WritePng(const qvlt::test::TempDir& dir, const std::string& name, uint32_t width,
                     uint32_t height, const Bytes& rgba) {
    // libpng's simplified API wants the structure zeroed and its version set before use.
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    image.width = width;
    image.height = height;
    image.format = PNG_FORMAT_RGBA;
    std::string path = dir.Path(name);
    // The first 0 keeps the samples at 8 bits; the second, the row stride, lets libpng derive it
    // from the width, so the rows must be tightly packed.
    EXPECT_TRUE(png_image_write_to_file(&image, path.c_str(), 0, rgba.data(), 0, nullptr))
        << image.message;
    return path;
}

// Each byte is widened before the shift, since a byte of 0x80 or more shifted by 24 would not fit
// a signed int.
uint32_t Le32(const Bytes& b, size_t at) {
    return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 |
           uint32_t(b[at + 3]) << 24;
}
uint16_t Le16(const Bytes& b, size_t at) {
    return uint16_t(b[at] | b[at + 1] << 8);
}

// The blue, green and red bytes of pixel (x, y) counted from the top of a
// 24-bit bottom-up DIB whose header starts at `dib`.
Bytes PixelAt(const Bytes& b, size_t dib, uint32_t x, uint32_t y) {
    // Rows are stored last first and padded to 4 bytes. For a 3 x 3 picture the stride is (9 + 3)
    // & ~3 = 12, so the top row starts 2 * 12 = 24 bytes after the 40-byte header. The coordinates
    // are not checked against the size.
    uint32_t width = Le32(b, dib + 4), height = Le32(b, dib + 8);
    uint32_t stride = (width * 3 + 3) & ~3u;
    size_t at = dib + 40 + size_t(height - 1 - y) * stride + size_t(x) * 3;
    return Bytes(b.begin() + long(at), b.begin() + long(at) + 3);
}

// 3 x 2: red, green, blue / white, half-transparent black, transparent.
const Bytes kTop = {255, 0,   0,   255, 0, 255, 0, 255, 0, 0, 255, 255,
                    255, 255, 255, 255, 0, 0,   0, 128, 9, 9, 9,   0};
// 3 x 1 grey.
const Bytes kBottom = {50, 60, 70, 255, 80, 90, 100, 255, 110, 120, 130, 255};

class PngDib : public ::testing::Test {
protected:
    // Must stay declared before the two paths: members are initialised in this order, and both
    // initialisers write their PNG into this folder.
    qvlt::test::TempDir dir{"pngdib"};
    std::string top = WritePng(dir, "top.png", 3, 2, kTop);
    std::string bottom = WritePng(dir, "bottom.png", 3, 1, kBottom);
};

TEST_F(PngDib, StacksInputsIntoOneBottomUpBmpWithPaddedRows) {
    std::string out = dir.Path("strip.bmp");
    ASSERT_EQ(0, Convert(dir, "bmp " + Quote(out) + " " + Quote(top) + " " + Quote(bottom)).status);
    Bytes b = ReadAll(out);
    const uint32_t stride = 12; // 3 pixels of 3 bytes, padded to 4
    // 14 bytes of file header, 40 of info header and three rows of 12 make 90.
    ASSERT_EQ(14u + 40 + stride * 3, b.size());
    EXPECT_EQ(0x4D42, Le16(b, 0));
    EXPECT_EQ(b.size(), Le32(b, 2));
    EXPECT_EQ(54u, Le32(b, 10));
    EXPECT_EQ(40u, Le32(b, 14));
    EXPECT_EQ(3u, Le32(b, 18));
    EXPECT_EQ(3u, Le32(b, 22)); // both inputs, one under the other
    EXPECT_EQ(1, Le16(b, 26));
    EXPECT_EQ(24, Le16(b, 28));
    EXPECT_EQ(0u, Le32(b, 30));
    EXPECT_EQ(stride * 3, Le32(b, 34));
    EXPECT_EQ(Bytes({0, 0, 255}), PixelAt(b, 14, 0, 0));
    EXPECT_EQ(Bytes({0, 255, 0}), PixelAt(b, 14, 1, 0));
    EXPECT_EQ(Bytes({255, 0, 0}), PixelAt(b, 14, 2, 0));
    EXPECT_EQ(Bytes({255, 255, 255}), PixelAt(b, 14, 0, 1));
    // Alpha 128 leaves 127/255 of the matte, and 255 * 127 / 255 is 127.
    EXPECT_EQ(Bytes({127, 127, 127}), PixelAt(b, 14, 1, 1)); // half over the white matte
    EXPECT_EQ(Bytes({255, 255, 255}), PixelAt(b, 14, 2, 1)); // only the matte
    EXPECT_EQ(Bytes({70, 60, 50}), PixelAt(b, 14, 0, 2));
    EXPECT_EQ(Bytes({130, 120, 110}), PixelAt(b, 14, 2, 2));
    // Each row has 9 bytes of colour, so bytes 9 to 11 are padding and must be zero.
    for (uint32_t row = 0; row < 3; ++row)
        for (uint32_t pad = 9; pad < stride; ++pad)
            EXPECT_EQ(0, b[54 + row * stride + pad]) << "row " << row;
}

TEST_F(PngDib, LaysTransparentPixelsOverTheMatteOfTheEnvironment) {
    std::string out = dir.Path("matte.bmp");
    ASSERT_EQ(0, Convert(dir, "bmp " + Quote(out) + " " + Quote(top), "2040C0").status);
    Bytes b = ReadAll(out);
    ASSERT_EQ(14u + 40 + 12 * 2, b.size());
    // The matte is written as red, green, blue, while the DIB stores blue first, hence the
    // reversed order.
    EXPECT_EQ(Bytes({0xC0, 0x40, 0x20}), PixelAt(b, 14, 2, 1));
    // The matte's share is 127/255: 192 gives 95.6, 64 gives 31.9 and 32 gives 15.9. Cutting off
    // the fractions would yield 95, 31 and 15 instead.
    EXPECT_EQ(Bytes({96, 32, 16}), PixelAt(b, 14, 1, 1)); // black at 128 over it, rounded
    EXPECT_EQ(Bytes({0, 0, 255}), PixelAt(b, 14, 0, 0));  // opaque pixels keep their colour
}

// The numbers of the `kBitmap<index>` array of a generated source.
Bytes ArrayOf(const std::string& src, int index) {
    // The text after the index is part of the search, so index 1 cannot match kBitmap10. The
    // numbers must be decimal: 0x28 would be read as 0 and then 28. An array that is not found
    // comes back empty, which fails the comparison in the caller.
    std::string head = "kBitmap" + std::to_string(index) + "[] = {";
    size_t at = src.find(head);
    if (at == std::string::npos) return {};
    size_t end = src.find("};", at);
    Bytes bytes;
    for (size_t i = at + head.size(); i < end;) {
        if (src[i] < '0' || src[i] > '9') {
            ++i;
            continue;
        }
        unsigned v = 0;
        // Needs no check against the end, because the closing brace is not a digit and stops it.
        while (src[i] >= '0' && src[i] <= '9')
            v = v * 10 + unsigned(src[i++] - '0');
        bytes.push_back(uint8_t(v));
    }
    return bytes;
}

TEST_F(PngDib, SourceHoldsEachNamedDibAndRegistersThemAsBitmaps) {
    std::string bmp = dir.Path("strip.bmp"), cpp = dir.Path("art.cpp");
    ASSERT_EQ(0, Convert(dir, "bmp " + Quote(bmp) + " " + Quote(top) + " " + Quote(bottom)).status);
    // A comma joins inputs into one stacked bitmap, while a further NAME= argument starts another.
    // The first bitmap gets the same inputs as the BMP above, so the two outputs can be compared
    // byte for byte.
    ASSERT_EQ(0, Convert(dir, "cpp " + Quote(cpp) + " STRIP=" + Quote(top + "," + bottom) +
                                  " GREY=" + Quote(bottom))
                     .status);
    Bytes text = ReadAll(cpp);
    std::string src(text.begin(), text.end());
    Bytes file = ReadAll(bmp);
    // The packed DIB is the BMP file without its 14-byte file header.
    EXPECT_EQ(Bytes(file.begin() + 14, file.end()), ArrayOf(src, 0));
    Bytes grey = ArrayOf(src, 1);
    ASSERT_EQ(40u + 12, grey.size());
    EXPECT_EQ(1u, Le32(grey, 8));
    // The header starts at offset 0 here, as a packed DIB has no file header before it.
    EXPECT_EQ(Bytes({100, 90, 80}), PixelAt(grey, 0, 1, 0));
    EXPECT_NE(std::string::npos, src.find("{\"STRIP\", kBitmap0, sizeof kBitmap0},"));
    EXPECT_NE(std::string::npos, src.find("{\"GREY\", kBitmap1, sizeof kBitmap1},"));
    EXPECT_NE(std::string::npos,
              src.find("QvltRegisterResource(self, RT_BITMAP, e.name, e.data, e.size);"));
}

TEST_F(PngDib, RefusesWhatItCannotConvertWithStatusOneAndTheReason) {
    // Two opaque white pixels, 8 bytes of RGBA: a valid PNG that fails only because its width is 2
    // and not 3.
    std::string narrow = WritePng(dir, "narrow.png", 2, 1, Bytes(8, 255));
    std::string junk = dir.Path("junk.png");
    // The temporary stream closes at the end of this statement, so the text is on disk before the
    // tool runs.
    std::ofstream(junk) << "not a picture";
    std::string out = Quote(dir.Path("out"));
    struct Case {
        const char* name;
        std::string words;
        const char* reason;
    } cases[] = {
        {"too few arguments", "bmp " + out, "usage"},
        {"unknown mode", "gif " + out + " " + Quote(top), "unknown mode gif"},
        {"missing input", "bmp " + out + " " + Quote(dir.Path("none.png")), "none.png"},
        {"not a PNG", "bmp " + out + " " + Quote(junk), "junk.png"},
        {"widths differ", "bmp " + out + " " + Quote(top) + " " + Quote(narrow), "width differs"},
        {"no name", "cpp " + out + " " + Quote(top), "expected NAME=IN.png"},
        {"empty name", "cpp " + out + " =" + Quote(top), "expected NAME=IN.png"},
        {"output not writable", "bmp " + Quote(dir.Path("no/such/dir/out.bmp")) + " " + Quote(top),
         "cannot write"},
    };
    // Each reason is looked for as a part of stderr, so the tool may word the rest freely. For
    // unreadable inputs the file name must appear.
    for (const Case& c : cases) {
        ToolResult r = Convert(dir, c.words);
        EXPECT_EQ(1, r.status) << c.name;
        EXPECT_NE(std::string::npos, r.err.find(c.reason)) << c.name << ": " << r.err;
    }
}

} // namespace
