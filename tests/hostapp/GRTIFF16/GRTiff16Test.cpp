/*
 * Tests the GRTIFF16 library from outside, through functions looked up by name in the loaded
 * module. libtiff writes the input files from a colour formula, and the tests open them, query
 * their sizes, read picture and thumbnail as 24-bit bitmaps and compare the pixels with the same
 * formula. The fixture brackets each test with Init and Exit, which the library needs before other
 * calls work. Further tests cover status codes for bad input and wrong call order, silence on
 * stderr, and the full list of exported names.
 */
#include "hostapp/GRTIFF16/GRTiff16.h"
#include <windows.h>

#include <gtest/gtest.h>
#include <tiffio.h>

#include <dlfcn.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/support/TempDir.h"

namespace {

// The library as a caller sees it: loaded by path, entry points by name.
struct Library {
    void* module = nullptr;
    // decltype takes the signature from the header without calling the function directly, so the
    // pointer types follow the declarations.
    decltype(&GRTiff16Init) Init = nullptr;
    decltype(&GRTiff16Exit) Exit = nullptr;
    decltype(&GRTiff16GetLibInfo) GetLibInfo = nullptr;
    decltype(&GRTiff16Open) Open = nullptr;
    decltype(&GRTiff16Close) Close = nullptr;
    decltype(&GRTiff16IsTarget) IsTarget = nullptr;
    decltype(&GRTiff16ReadImage) ReadImage = nullptr;
    decltype(&GRTiff16ReadThumbnail) ReadThumbnail = nullptr;

    Library() {
        // RTLD_NOW makes an unresolved symbol fail here and not at the first call; RTLD_LOCAL
        // keeps the library's symbols from serving other modules.
        module = dlopen(QVLT_BINARY_DIR "/bin/libGRTIFF16.so", RTLD_NOW | RTLD_LOCAL);
        // The pointers stay null after a failed load, so callers check module first, as SetUp
        // does.
        if (!module) return;
        Resolve(Init, "GRTiff16Init");
        Resolve(Exit, "GRTiff16Exit");
        Resolve(GetLibInfo, "GRTiff16GetLibInfo");
        Resolve(Open, "GRTiff16Open");
        Resolve(Close, "GRTiff16Close");
        Resolve(IsTarget, "GRTiff16IsTarget");
        Resolve(ReadImage, "GRTiff16ReadImage");
        Resolve(ReadThumbnail, "GRTiff16ReadThumbnail");
    }
    ~Library() {
        if (module) dlclose(module);
    }
    // F is deduced from the member passed in, which gives the untyped address its signature. A
    // name that is not found leaves the pointer null.
    template <typename F> void Resolve(F& f, const char* name) {
        f = reinterpret_cast<F>(dlsym(module, name));
    }
};

std::string TempPath(const std::string& name) {
    // One directory serves the whole run and goes away at program exit, so tests must choose
    // different file names.
    static const qvlt::test::TempDir dir("grtiff16");
    return dir.Path(name);
}

// The reference colour of pixel (x, y) of page `page`, 8 bits a channel.
uint8_t Sample(uint32_t x, uint32_t y, int channel, int page) {
    // The sum wraps at 256: x = 3, y = 2, channel 1 on page 1 gives 111 + 22 + 85 + 60 = 278,
    // stored as 22. The page term makes a thumbnail differ from the main picture, so reading the
    // wrong page is noticed.
    return uint8_t(x * 37 + y * 11 + channel * 85 + page * 60);
}

struct TiffShape {
    const char* name;
    uint32_t width;
    uint32_t height;
    uint16_t bits;    // 8 or 16
    uint16_t samples; // 1 (grey) or 3 (RGB)
    uint16_t compression;
    uint16_t planar; // PLANARCONFIG_CONTIG or PLANARCONFIG_SEPARATE
    bool bigEndian;
    // Need not divide the height: 17 rows in strips of 5 leave a last strip of 2 rows.
    uint32_t rowsPerStrip;
};

void PrintTo(const TiffShape& shape, std::ostream* os) {
    *os << shape.name;
}

// Adds one page to an open file and finishes it, so a second call appends a second page. The
// fields must be set before the first scanline, because libtiff lays out its strips from them.
void WritePage(TIFF* tif, const TiffShape& shape, uint32_t width, uint32_t height, int page,
               bool reduced) {
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, width);
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, height);
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, shape.bits);
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, shape.samples);
    TIFFSetField(tif, TIFFTAG_COMPRESSION, shape.compression);
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC,
                 shape.samples == 3 ? PHOTOMETRIC_RGB : PHOTOMETRIC_MINISBLACK);
    TIFFSetField(tif, TIFFTAG_PLANARCONFIG, shape.planar);
    TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, shape.rowsPerStrip);
    if (reduced) TIFFSetField(tif, TIFFTAG_SUBFILETYPE, FILETYPE_REDUCEDIMAGE);
    const bool separate = shape.planar == PLANARCONFIG_SEPARATE;
    // Separate planes are written as three passes over the picture with one sample per pixel,
    // contiguous data as one pass with the samples side by side. For 7 pixels of 16-bit RGB a row
    // is 14 bytes in the first case and 42 in the second.
    const int planes = separate ? shape.samples : 1;
    const int perPixel = separate ? 1 : shape.samples;
    std::vector<uint8_t> row(size_t(width) * perPixel * (shape.bits / 8));
    for (int plane = 0; plane < planes; ++plane) {
        for (uint32_t y = 0; y < height; ++y) {
            for (uint32_t x = 0; x < width; ++x) {
                for (int s = 0; s < perPixel; ++s) {
                    // With separate planes s stays 0, so the plane number selects the colour.
                    int channel = shape.samples == 1 ? 0 : (separate ? plane : s);
                    uint8_t v = Sample(x, y, channel, page);
                    size_t i = size_t(x) * perPixel + s;
                    if (shape.bits == 16) {
                        uint16_t wide = uint16_t(v * 257); // reduces back to v exactly
                        // Stored in the machine's own order; libtiff swaps the bytes itself when
                        // the file has the other order.
                        std::memcpy(&row[2 * i], &wide, 2);
                    } else {
                        row[i] = v;
                    }
                }
            }
            ASSERT_EQ(1, TIFFWriteScanline(tif, row.data(), y, uint16_t(plane)));
        }
    }
    // Closes this page's directory and leaves the file ready for another page.
    ASSERT_TRUE(TIFFWriteDirectory(tif));
}

std::string WriteTiff(const TiffShape& shape, bool withThumbnail) {
    std::string path = TempPath(std::string(shape.name) + (withThumbnail ? "-thumb" : "") + ".tif");
    // In libtiff modes the second letter is the byte order: b for big-endian, l for little-endian.
    // It does not mean binary.
    TIFF* tif = TIFFOpen(path.c_str(), shape.bigEndian ? "wb" : "wl");
    // A fatal ASSERT needs a function returning void, so the null case returns by hand.
    EXPECT_NE(nullptr, tif);
    if (!tif) return path;
    WritePage(tif, shape, shape.width, shape.height, 0, false);
    // The thumbnail keeps the format of the main page but is 4 by 3 and coloured as page 1.
    if (withThumbnail) WritePage(tif, shape, 4, 3, 1, true);
    TIFFClose(tif);
    return path;
}

class GRTiff16 : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_NE(nullptr, lib.module) << dlerror();
        ASSERT_EQ(0, lib.Init());
    }
    void TearDown() override {
        // TearDown also runs after a failed SetUp, when Exit may be null.
        if (lib.module) lib.Exit();
    }

    // Reads a picture through the two-call protocol and checks every pixel.
    void ExpectPicture(GRTIFF16_HANDLE& handle, bool thumb, uint32_t width, uint32_t height,
                       int page, bool grey) {
        auto read = thumb ? lib.ReadThumbnail : lib.ReadImage;
        uint32_t size = 0;
        // A null buffer asks for the size: the call stores it in size and answers -5.
        ASSERT_EQ(-5, read(&handle, nullptr, &size));
        // Bitmap rows are padded to a multiple of 4 bytes: 5 pixels need 15 and take 16, 33 pixels
        // need 99 and take 100.
        const uint32_t rowBytes = (width * 3 + 3) & ~3u;
        ASSERT_EQ(40 + rowBytes * height, size);
        std::vector<uint8_t> buffer(size);
        ASSERT_EQ(0, read(&handle, buffer.data(), &size));
        BITMAPINFOHEADER header;
        // Copied out because the byte buffer is not a BITMAPINFOHEADER object.
        std::memcpy(&header, buffer.data(), sizeof header);
        EXPECT_EQ(40u, header.biSize);
        EXPECT_EQ(LONG(width), header.biWidth);
        EXPECT_EQ(LONG(height), header.biHeight); // bottom-up
        EXPECT_EQ(24, header.biBitCount);
        int wrong = 0;
        for (uint32_t y = 0; y < height; ++y) {
            // The last picture row comes first in memory. With a height of 4, row 0 of the picture
            // is stored as row 3.
            const uint8_t* row = buffer.data() + 40 + size_t(rowBytes) * (height - 1 - y);
            for (uint32_t x = 0; x < width; ++x) {
                for (int c = 0; c < 3; ++c) {
                    uint8_t expected = Sample(x, y, grey ? 0 : c, page);
                    // Pixels are stored blue, green, red, so red, channel 0, sits at byte 2. The
                    // counter runs for each wrong byte but only the first four are described,
                    // which keeps a broken picture from flooding the log.
                    if (row[3 * x + (2 - c)] != expected && ++wrong < 5)
                        ADD_FAILURE() << "pixel " << x << "," << y << " channel " << c;
                }
            }
        }
        EXPECT_EQ(0, wrong);
    }

    Library lib;
};

class GRTiff16Shapes : public GRTiff16, public testing::WithParamInterface<TiffShape> {};

TEST_P(GRTiff16Shapes, readsThePictureAndItsSizeAsLibtiffWroteIt) {
    const TiffShape& shape = GetParam();
    std::string path = WriteTiff(shape, false);
    GRTIFF16_HANDLE handle{};
    ASSERT_EQ(0, lib.Open(path.c_str(), &handle));
    GRTIFF16_INFO info{};
    ASSERT_EQ(0, lib.IsTarget(&handle, &info));
    EXPECT_EQ(1u, info.dwIsTarget);
    EXPECT_EQ(shape.width, info.dwWidth);
    EXPECT_EQ(shape.height, info.dwHeight);
    // A file with a single page reports a thumbnail size of 0 by 0.
    EXPECT_EQ(0u, info.dwThumbWidth);
    EXPECT_EQ(0u, info.dwThumbHeight);
    ExpectPicture(handle, false, shape.width, shape.height, 0, shape.samples == 1);
    uint32_t size = 0;
    // Without a thumbnail even the size query fails with -1 instead of answering -5.
    EXPECT_EQ(-1, lib.ReadThumbnail(&handle, nullptr, &size));
    EXPECT_EQ(0, lib.Close(&handle));
    // Close clears the context, so the handle no longer refers to an open file.
    EXPECT_EQ(nullptr, handle.pContext);
}

// Between them the shapes vary compression, planar layout, byte order, depth and channel count.
// Widths such as 33, 21 and 7 need row padding, and several heights leave a shorter last strip.
INSTANTIATE_TEST_SUITE_P(
    Files, GRTiff16Shapes,
    testing::Values(
        TiffShape{"plain8", 6, 4, 8, 3, COMPRESSION_NONE, PLANARCONFIG_CONTIG, false, 4},
        TiffShape{"lzw8", 33, 17, 8, 3, COMPRESSION_LZW, PLANARCONFIG_CONTIG, false, 5},
        TiffShape{"packbits8", 9, 9, 8, 3, COMPRESSION_PACKBITS, PLANARCONFIG_CONTIG, false, 2},
        TiffShape{"deflate16", 21, 13, 16, 3, COMPRESSION_ADOBE_DEFLATE, PLANARCONFIG_CONTIG, false,
                  4},
        TiffShape{"planar16", 7, 5, 16, 3, COMPRESSION_NONE, PLANARCONFIG_SEPARATE, false, 2},
        TiffShape{"bigendian16lzw", 15, 11, 16, 3, COMPRESSION_LZW, PLANARCONFIG_CONTIG, true, 3},
        TiffShape{"bigendianplanar8", 10, 3, 8, 3, COMPRESSION_LZW, PLANARCONFIG_SEPARATE, true, 1},
        TiffShape{"grey16", 5, 6, 16, 1, COMPRESSION_ADOBE_DEFLATE, PLANARCONFIG_CONTIG, false, 6}),
    [](const testing::TestParamInfo<TiffShape>& info) { return std::string(info.param.name); });

// The second page carries the reduced-image flag, which marks it as a smaller version of another
// page. IsTarget must report both sizes.
TEST_F(GRTiff16, reportsAndReadsAReducedResolutionSecondPageAsTheThumbnail) {
    TiffShape shape{"withthumb", 40, 30, 16, 3, COMPRESSION_LZW, PLANARCONFIG_CONTIG, false, 8};
    std::string path = WriteTiff(shape, true);
    GRTIFF16_HANDLE handle{};
    ASSERT_EQ(0, lib.Open(path.c_str(), &handle));
    GRTIFF16_INFO info{};
    ASSERT_EQ(0, lib.IsTarget(&handle, &info));
    EXPECT_EQ(40u, info.dwWidth);
    EXPECT_EQ(30u, info.dwHeight);
    EXPECT_EQ(4u, info.dwThumbWidth);
    EXPECT_EQ(3u, info.dwThumbHeight);
    // The thumbnail is read first on purpose: the library has to move to the second page and then
    // find its way back.
    ExpectPicture(handle, true, 4, 3, 1, false);
    ExpectPicture(handle, false, 40, 30, 0, false); // the primary page again after the thumbnail
    EXPECT_EQ(0, lib.Close(&handle));
}

TEST_F(GRTiff16, takesItsPathInTheAnsiCodePage) {
    // The file gets its name in UTF-8, where the accented letter takes the two bytes c3 a9. In
    // code page 1252 it is the single byte e9, so Open must convert the path to find the file.
    TiffShape shape{"caf\xc3\xa9", 3, 2, 8, 3, COMPRESSION_NONE, PLANARCONFIG_CONTIG, false, 2};
    std::string utf8 = WriteTiff(shape, false);
    // Cuts the 9-byte UTF-8 name off the path, keeps the directory, and appends the 8-byte name.
    std::string ansi = utf8.substr(0, utf8.size() - std::string("caf\xc3\xa9.tif").size()) +
                       "caf\xe9.tif"; // code page 1252
    GRTIFF16_HANDLE handle{};
    ASSERT_EQ(0, lib.Open(ansi.c_str(), &handle));
    GRTIFF16_INFO info{};
    ASSERT_EQ(0, lib.IsTarget(&handle, &info));
    EXPECT_EQ(3u, info.dwWidth);
    EXPECT_EQ(0, lib.Close(&handle));
}

TEST_F(GRTiff16, refusesFilesThatAreNotTiffWithoutPrintingAnything) {
    std::string text = TempPath("notatiff.tif");
    std::ofstream(text) << "II*\0 this is not a TIFF directory";
    std::string garbage = TempPath("garbage.tif");
    std::ofstream(garbage) << "\xff\xd8\xff\xe0 JPEG bytes";

    // libtiff reports errors on stderr by default, so capturing must start before the first Open.
    testing::internal::CaptureStderr();
    GRTIFF16_HANDLE handle{};
    EXPECT_EQ(-1, lib.Open(text.c_str(), &handle));
    EXPECT_EQ(nullptr, handle.pContext);
    EXPECT_EQ(-1, lib.Open(garbage.c_str(), &handle));
    // A file that does not exist gives -3, unlike one that exists but is no TIFF, which gives -1.
    EXPECT_EQ(-3, lib.Open(TempPath("missing.tif").c_str(), &handle));
    EXPECT_EQ("", testing::internal::GetCapturedStderr());
}

TEST_F(GRTiff16, reportsDamagedPictureDataAsAReadFailureWithoutPrintingAnything) {
    TiffShape shape{"damaged", 64, 64, 8, 3, COMPRESSION_LZW, PLANARCONFIG_CONTIG, false, 64};
    std::string path = WriteTiff(shape, false);
    {
        // The strip follows the 8-byte header; an LZW stream of 0xff codes is invalid.
        std::fstream f(path, std::ios::in | std::ios::out | std::ios::binary);
        // With 64 rows per strip the whole picture is one strip, so the junk spoils the start of
        // its data.
        f.seekp(8);
        std::string junk(200, '\xff');
        f.write(junk.data(), std::streamsize(junk.size()));
    }
    testing::internal::CaptureStderr();
    GRTIFF16_HANDLE handle{};
    // Open still succeeds because the directory is intact; the damage appears when the strip is
    // decoded.
    ASSERT_EQ(0, lib.Open(path.c_str(), &handle));
    // A row is 192 bytes, already a multiple of 4, so no padding is added. The size passed in is
    // the buffer's capacity.
    std::vector<uint8_t> buffer(40 + 64 * 3 * 64);
    uint32_t size = uint32_t(buffer.size());
    EXPECT_EQ(-3, lib.ReadImage(&handle, buffer.data(), &size));
    EXPECT_EQ(0, lib.Close(&handle));
    EXPECT_EQ("", testing::internal::GetCapturedStderr());
}

TEST_F(GRTiff16, answersMissingArgumentsAndAStaleHandleWithStatuses) {
    // A zeroed handle has no context, which is also its state after Close. The calls must answer
    // -4 and not follow the null pointer.
    GRTIFF16_HANDLE handle{};
    GRTIFF16_INFO info{};
    uint32_t size = 0;
    EXPECT_EQ(-4, lib.Open(nullptr, &handle));
    EXPECT_EQ(-4, lib.IsTarget(&handle, &info));
    EXPECT_EQ(-4, lib.ReadImage(&handle, nullptr, &size));
    EXPECT_EQ(-4, lib.Close(&handle));
    EXPECT_EQ(-4, lib.GetLibInfo(nullptr));
}

TEST_F(GRTiff16, answersEveryCallWithMinusOneWhileNotInitialised) {
    TiffShape shape{"uninit", 2, 2, 8, 3, COMPRESSION_NONE, PLANARCONFIG_CONTIG, false, 2};
    std::string path = WriteTiff(shape, false);
    // Undoes the Init of SetUp, so the second Exit finds nothing to end.
    ASSERT_EQ(0, lib.Exit());
    EXPECT_EQ(-1, lib.Exit());
    GRTIFF16_HANDLE handle{};
    GRTIFF16_LIBINFO libInfo{};
    EXPECT_EQ(-1, lib.Open(path.c_str(), &handle));
    EXPECT_EQ(-1, lib.GetLibInfo(&libInfo));
    // Initialises again, both to show that the library can be restarted and to give TearDown its
    // matching Exit.
    ASSERT_EQ(0, lib.Init());
    EXPECT_EQ(0, lib.GetLibInfo(&libInfo));
    EXPECT_EQ(1u, libInfo.dwRecordVersion);
    EXPECT_EQ(16u, libInfo.dwMaxBitsPerSample);
}

TEST_F(GRTiff16, exportsAllSeventeenEntryPointsAndTheUnusedOnesRefuse) {
    const char* names[] = {"GRTiff16Init",
                           "GRTiff16Exit",
                           "GRTiff16GetLibInfo",
                           "GRTiff16GetSize",
                           "GRTiff16Open",
                           "GRTiff16Close",
                           "GRTiff16IsTarget",
                           "GRTiff16ReadImage",
                           "GRTiff16ReadImageEx",
                           "GRTiff16ReadThumbnail",
                           "GRTiff16ReadThumbnailEx",
                           "GRTiff16ParseHeader",
                           "GRTiff16ParseExifHeader",
                           "GRTiff16QueryHeaderType",
                           "GRTiff16QueryHeader",
                           "GRTiff16QueryExifHeaderType",
                           "GRTiff16QueryExifHeader"};
    for (const char* name : names)
        EXPECT_NE(nullptr, dlsym(lib.module, name)) << name;

    GRTIFF16_HANDLE handle{};
    uint32_t a = 0, b = 0;
    uint8_t buffer[64] = {};
    using GetSize = decltype(&GRTiff16GetSize);
    using ReadEx = decltype(&GRTiff16ReadImageEx);
    using Parse = decltype(&GRTiff16ParseHeader);
    using QueryType = decltype(&GRTiff16QueryHeaderType);
    using Query = decltype(&GRTiff16QueryHeader);
    // The library is initialised here, so the -1 is this function's own refusal. The type taken
    // from the header must match the export, because dlsym returns a plain address and the cast
    // checks nothing.
    EXPECT_EQ(-1, reinterpret_cast<GetSize>(dlsym(lib.module, "GRTiff16GetSize"))(&handle, &a, &b));
    for (const char* name : {"GRTiff16ReadImageEx", "GRTiff16ReadThumbnailEx"})
        EXPECT_EQ(-1, reinterpret_cast<ReadEx>(dlsym(lib.module, name))(&handle, buffer, &a, 0));
    for (const char* name : {"GRTiff16ParseHeader", "GRTiff16ParseExifHeader"})
        EXPECT_EQ(-1, reinterpret_cast<Parse>(dlsym(lib.module, name))(&handle, buffer));
    for (const char* name : {"GRTiff16QueryHeaderType", "GRTiff16QueryExifHeaderType"})
        EXPECT_EQ(-1, reinterpret_cast<QueryType>(dlsym(lib.module, name))(&handle, &a));
    for (const char* name : {"GRTiff16QueryHeader", "GRTiff16QueryExifHeader"})
        EXPECT_EQ(-1, reinterpret_cast<Query>(dlsym(lib.module, name))(&handle, buffer, &a));
}

// Does not use the fixture: the module is looked up by its Windows name through LoadLibraryA, and
// the test makes its own Init and Exit calls.
TEST(GRTiff16Module, isFoundByItsDllNameAndResolvesEveryEntryPoint) {
    HMODULE module = LoadLibraryA("GRTIFF16.DLL");
    ASSERT_NE(nullptr, module) << GetLastError();
    for (const char* name : {"GRTiff16Init", "GRTiff16ReadImage", "GRTiff16QueryExifHeader"})
        EXPECT_NE(nullptr, GetProcAddress(module, name)) << name;
    // GetProcAddress returns a generic function pointer, which has to be cast back to the real
    // signature before the call.
    auto init = reinterpret_cast<decltype(&GRTiff16Init)>(
        reinterpret_cast<void*>(GetProcAddress(module, "GRTiff16Init")));
    auto exit = reinterpret_cast<decltype(&GRTiff16Exit)>(
        reinterpret_cast<void*>(GetProcAddress(module, "GRTiff16Exit")));
    EXPECT_EQ(0, init());
    EXPECT_EQ(0, exit());
    // Exit comes before this, since the two function pointers must not be used once the module is
    // released.
    EXPECT_TRUE(FreeLibrary(module));
}

} // namespace
