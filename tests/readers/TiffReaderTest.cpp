/*
 * Builds small TIFF files byte by byte in a temporary directory and checks what the reader
 * reports, decodes or refuses. FixtureRgb computes a colour from the pixel position; the same
 * formula fills the strips and predicts the decoded pixels, so no reference pictures are stored.
 * Information goes through GetMediumInfo, which returns 0 or -1 and puts the failure code in the
 * detail's nThrown. Pictures and thumbnails go through a reader object, whose codes arrive as
 * exceptions and are compared by way of Thrown. Orientation swaps only the reported size; loaded
 * pixels are expected as stored.
 */
#include "module/readers/TiffReader.h"

#include <gtest/gtest.h>
#include <tiffio.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

#include "module/exif/ExifTagStore.h"
#include "module/readers/WideTiffLibrary.h"
#include "module/readers/table/MediumTypeTable.h"
#include "module/runtime/DibBuffer.h"
#include "tests/support/JpegBuilder.h"
#include "tests/support/TempDir.h"
#include "tests/support/Thrown.h"
#include "tests/support/TiffBuilder.h"

namespace {

namespace fs = std::filesystem;
using qvlt::test::Bytes;
using qvlt::test::TiffBuilder;
using qvlt::test::TiffDir;
using qvlt::test::TiffOrder;

// The value expected from Thrown when the callable returns normally.
constexpr int kNothing = qvlt::test::kNothingThrown;
using qvlt::test::Thrown;

// The fixture colour of pixel (x, y): red, green, blue.
void FixtureRgb(int x, int y, uint8_t rgb[3]) {
    // The casts keep only the low 8 bits, so red repeats from x = 26 on (260 becomes 4) and green
    // from y = 13 on. Blue depends on both coordinates, which helps to show swapped axes.
    rgb[0] = uint8_t(x * 10);
    rgb[1] = uint8_t(y * 20);
    rgb[2] = uint8_t(200 - x - y);
}

// Uncompressed 8-bit RGB strips of the fixture picture, chunky or planar.
std::vector<Bytes> RgbStrips(int width, int height, int rowsPerStrip, bool planar) {
    std::vector<Bytes> strips;
    // Planar files hold all strips of red first, then those of green, then those of blue. A 7 x 5
    // picture with 2 rows per strip gives 3 strips per plane with 14, 14 and 7 bytes, 9 strips in
    // all; the chunky form makes one pass with 3 bytes per pixel.
    for (int plane = 0; plane < (planar ? 3 : 1); ++plane) {
        for (int top = 0; top < height; top += rowsPerStrip) {
            Bytes strip;
            // The bound at the height makes the last strip shorter rather than padded: 8 rows in
            // strips of 3 give 3, 3 and 2 rows. It also allows a rowsPerStrip above the height,
            // which yields a single strip.
            for (int y = top; y < std::min(height, top + rowsPerStrip); ++y) {
                for (int x = 0; x < width; ++x) {
                    uint8_t rgb[3];
                    FixtureRgb(x, y, rgb);
                    if (planar)
                        strip.push_back(rgb[plane]);
                    else
                        strip.insert(strip.end(), rgb, rgb + 3);
                }
            }
            strips.push_back(strip);
        }
    }
    return strips;
}

// The tags of a strip picture, without its strips and photometric value.
TiffDir& StripTags(TiffDir& dir, int width, int height, int rowsPerStrip, int planar = 1,
                   std::vector<uint16_t> bits = {8, 8, 8}, uint16_t compression = 1) {
    // Returns the same directory so that callers can append tag 262 and the strips in one chain.
    // The arguments only set tags and are not checked against the strips added later, which lets
    // the refusal cases declare a layout that their data does not match.
    return dir.Short(256, {uint16_t(width)})
        .Short(257, {uint16_t(height)})
        .Short(258, bits)
        .Short(259, {compression})
        .Short(277, {3})
        .Short(278, {uint16_t(rowsPerStrip)})
        .Rational(282, {{72, 1}})
        .Rational(283, {{72, 1}})
        .Short(284, {uint16_t(planar)})
        .Short(296, {2});
}

TiffDir& RgbPicture(TiffDir& dir, int width, int height, int rowsPerStrip, bool planar = false) {
    // Tag 284 takes 1 for chunky and 2 for planar samples. It must agree with the order in which
    // RgbStrips lays out the data, so both are derived from the same flag.
    return StripTags(dir, width, height, rowsPerStrip, planar ? 2 : 1)
        .Short(262, {2})
        .Strips(RgbStrips(width, height, rowsPerStrip, planar));
}

// A camera-style TIFF: an RGB picture with an Exif directory.
TiffBuilder CameraTiff(TiffOrder order, int width, int height, int orientation) {
    TiffBuilder tiff(order);
    // The height is passed as rowsPerStrip too, so the picture is one strip.
    RgbPicture(tiff.Ifd0(), width, height, height).Short(274, {uint16_t(orientation)});
    // The chain starts again at the main directory because the tags after Sub belong to the Exif
    // directory, not to the picture.
    tiff.Ifd0()
        .Sub(0x8769)
        .Undefined(0x9000, {'0', '2', '3', '0'})
        .Ascii(36867, "2005:07:14 18:30:05");
    return tiff;
}

// An ASSERT leaves only this helper, not the test that called it, so a caller goes on after a
// mismatch. Checking size and depth first keeps GetPixel24 within the bitmap.
void ExpectFixturePixels(const CDibBuffer& dib, int width, int height) {
    ASSERT_EQ(width, dib.m_nWidth);
    ASSERT_EQ(height, dib.m_nHeight);
    ASSERT_EQ(24, dib.m_nBitsPerPixel);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            uint8_t rgb[3];
            FixtureRgb(x, y, rgb);
            // The expected value has red in the high byte and blue in the low one: pixel (2, 1) is
            // 20, 20, 197, hence 0x1414c5.
            const DWORD expected = DWORD(rgb[0]) << 16 | DWORD(rgb[1]) << 8 | DWORD(rgb[2]);
            ASSERT_EQ(expected, dib.GetPixel24(x, y)) << x << "," << y;
        }
    }
}

// Base of the file tests. GoogleTest creates a new fixture object for each test, so each one has
// its own m_dir.
class ATiffFile : public testing::Test {
protected:
    qvlt::test::TempDir m_dir{"tiff"};

    // Returns the full path for the reader. Files written under the default name share one path
    // within a test, so a test that needs two files at once must name the second.
    std::string Write(const Bytes& bytes, const char* name = "picture.tif") const {
        const std::string path = (m_dir / name).string();
        qvlt::test::WriteFileBytes(path, bytes);
        return path;
    }
    // Takes the reader from entry 1 of the type table, so these tests depend on the order of that
    // table. The caller owns the object that pfnCreate returns.
    static std::unique_ptr<CMediumReader> NewReader() {
        return std::unique_ptr<CMediumReader>(g_MediumTypeTable[1].pfnCreate());
    }
};

// The size may be SHORT or LONG; the orientation counts only as one SHORT,
// else the picture is taken as stored.
TEST_F(ATiffFile, takesTheSizeAsShortOrLongAndTheOrientationOnlyAsOneShort) {
    // The stored picture is 40 x 30 with orientation value 6 throughout. Where the orientation
    // counts, the size is expected as 30 x 40; where its type or count is wrong, 40 x 30 and
    // orientation 1 are expected.
    const struct {
        const char* name;
        bool longSize;
        uint16_t orientationType;
        uint32_t orientationCount;
        int width, height, orientation;
    } cases[] = {{"short size, turned", false, 3, 1, 30, 40, 6},
                 {"long size, turned", true, 3, 1, 30, 40, 6},
                 {"orientation as long", false, 4, 1, 40, 30, 1},
                 {"orientation twice", false, 3, 2, 40, 30, 1}};
    for (const TiffOrder order : {TiffOrder::Little, TiffOrder::Big}) {
        for (const auto& c : cases) {
            TiffBuilder tiff(order);
            TiffDir& dir = tiff.Ifd0();
            if (c.longSize)
                dir.Long(256, {40}).Long(257, {30});
            else
                dir.Short(256, {40}).Short(257, {30});
            const bool big = order == TiffOrder::Big;
            // Type 3 is SHORT with 2 bytes, type 4 is LONG with 4. The value is written high byte
            // first and reversed for little-endian files: 0, 6 becomes 6, 0.
            Bytes orientation = c.orientationType == 3 ? Bytes{0, 6} : Bytes{0, 0, 0, 6};
            if (!big) std::reverse(orientation.begin(), orientation.end());
            // The second SHORT is added after the reversal so that 6 stays the first value in both
            // byte orders. Reversing all four bytes would put the 0 first, and the case would no
            // longer offer a plausible orientation.
            if (c.orientationCount == 2) orientation.insert(orientation.end(), {0, 0});
            dir.Short(258, {8, 8, 8})
                .Short(259, {1})
                .Short(262, {2})
                .Strips(RgbStrips(40, 30, 30, false))
                .Typed(274, c.orientationType, c.orientationCount, orientation)
                .Short(277, {3})
                .Short(278, {30})
                .Rational(282, {{72, 1}})
                .Rational(283, {{72, 1}})
                .Short(284, {1})
                .Short(296, {2});
            // The Exif directory with its shot time makes this a camera file; the year checked
            // below shows that it was read that way.
            tiff.Ifd0()
                .Sub(0x8769)
                .Undefined(0x9000, {'0', '2', '3', '0'})
                .Ascii(36867, "2005:07:14 18:30:05");
            const std::string path = Write(tiff.Build());
            MediumInfo info{};
            MediumInfoDetail detail;
            ASSERT_EQ(0, GetMediumInfo(path, info, &detail)) << c.name << " " << detail.nThrown;
            EXPECT_EQ(c.width, info.nWidth) << c.name << (big ? " big" : " little");
            EXPECT_EQ(c.height, info.nHeight) << c.name << (big ? " big" : " little");
            EXPECT_EQ(c.orientation, detail.nOrientation) << c.name << (big ? " big" : " little");
            EXPECT_EQ(2005, info.stShotTime.wYear) << c.name; // read as a camera file
        }
    }
}

// Runs each test once per byte order; the parameter goes straight to the builder.
class ACameraTiff : public ATiffFile, public testing::WithParamInterface<TiffOrder> {};

TEST_P(ACameraTiff, reportsItsExifInformationTurnedByItsOrientation) {
    const std::string path = Write(CameraTiff(GetParam(), 40, 30, 6).Build());
    MediumInfo info{};
    MediumInfoDetail detail;
    ASSERT_EQ(0, GetMediumInfo(path, info, &detail)) << detail.nThrown;
    // The stored 40 x 30 is reported as 30 x 40, because orientation 6 means a quarter turn.
    EXPECT_EQ(30, info.nWidth);
    EXPECT_EQ(40, info.nHeight);
    EXPECT_EQ(24, info.nBitsPerPixel);
    EXPECT_EQ(4, info.nQuality);
    // The flag is expected as 1 although CameraTiff writes no second directory, so it does not
    // tell that a thumbnail can be loaded.
    EXPECT_EQ(1, info.bThumbnail);
    EXPECT_EQ(0, info.bAdobeRgb);
    EXPECT_EQ(2005, info.stShotTime.wYear);
    EXPECT_EQ(7, info.stShotTime.wMonth);
    EXPECT_EQ(14, info.stShotTime.wDay);
    EXPECT_EQ(5, info.stShotTime.wSecond);
    EXPECT_EQ(6, detail.nOrientation);
}

TEST_P(ACameraTiff, loadsItsPictureThroughTheImagingLibraryAsStored) {
    const std::string path = Write(CameraTiff(GetParam(), 9, 7, 6).Build());
    CDibBuffer picture;
    // The file carries orientation 6, yet the bitmap is expected as 9 x 7: LoadPicture does not
    // turn the pixels, so whoever shows them has to.
    NewReader()->LoadPicture(path, picture);
    ExpectFixturePixels(picture, 9, 7);
}

INSTANTIATE_TEST_SUITE_P(ByteOrders, ACameraTiff,
                         testing::Values(TiffOrder::Little, TiffOrder::Big),
                         [](const testing::TestParamInfo<TiffOrder>& info) {
                             // GoogleTest needs unique test names made of letters, digits and
                             // underscores, hence these words instead of a printed enum value.
                             return info.param == TiffOrder::Little ? "Intel" : "Motorola";
                         });

// One combination of profile and maker note with the two flags expected from it. A missing maker
// note (-1) and a note holding 0 both lead to an expected maker flag of 0.
struct ColourCase {
    const char* name;
    const char* iccDescription; // null: no profile
    int makerFlag;              // -1: no maker note
    int adobeRgb;
    int expectedMakerFlag;
};

class AColourAndMakerTiff : public ATiffFile, public testing::WithParamInterface<ColourCase> {};

TEST_P(AColourAndMakerTiff, setsTheAdobeRgbAndMakerFlags) {
    const ColourCase& c = GetParam();
    TiffBuilder tiff = CameraTiff(TiffOrder::Little, 8, 6, 1);
    // The two profiles used differ only in their description, so the Adobe RGB flag has to follow
    // from that text and not from the mere presence of a profile.
    if (c.iccDescription) {
        qvlt::test::IccOptions icc;
        icc.description = c.iccDescription;
        tiff.Ifd0().Undefined(0x8773, qvlt::test::BuildIccProfile(icc));
    }
    // The maker note sits inside the Exif directory, so a second builder is filled from scratch
    // and replaces the first. Nothing carries over: the profile has to be added again, and this
    // file has neither an orientation nor a shot time.
    if (c.makerFlag >= 0) {
        TiffDir note;
        note.Short(0x1420, {uint16_t(c.makerFlag)});
        TiffBuilder withNote(TiffOrder::Little);
        RgbPicture(withNote.Ifd0(), 8, 6, 6);
        if (c.iccDescription) {
            qvlt::test::IccOptions icc;
            icc.description = c.iccDescription;
            withNote.Ifd0().Undefined(0x8773, qvlt::test::BuildIccProfile(icc));
        }
        withNote.Ifd0()
            .Sub(0x8769)
            .Undefined(0x9000, {'0', '2', '3', '0'})
            .Undefined(0x927C, qvlt::test::BuildMakerNote(note));
        tiff = std::move(withNote);
    }
    const std::string path = Write(tiff.Build());
    // The reader is kept in a variable because ReadInfo leaves both flags in its members, which
    // are read afterwards. ReadInfo reports success as 1, unlike GetMediumInfo with its 0.
    auto pReader = NewReader();
    MediumInfo info{};
    CExifTagStore tags;
    ASSERT_EQ(1, pReader->ReadInfo(path, info, &tags));
    EXPECT_EQ(c.adobeRgb, pReader->m_bAdobeRgb);
    EXPECT_EQ(c.expectedMakerFlag, pReader->m_bMakerFlag);
}

INSTANTIATE_TEST_SUITE_P(Cases, AColourAndMakerTiff,
                         testing::Values(ColourCase{"adobeProfile", "Adobe RGB (1998)", -1, 1, 0},
                                         ColourCase{"otherProfile", "sRGB IEC61966-2.1", -1, 0, 0},
                                         ColourCase{"makerFlagSet", nullptr, 1, 0, 1},
                                         ColourCase{"makerFlagClear", nullptr, 0, 0, 0},
                                         ColourCase{"both", "Adobe RGB (1998)", 1, 1, 1}),
                         [](const testing::TestParamInfo<ColourCase>& info) {
                             return std::string(info.param.name);
                         });

// A strip layout and an orientation; the expected size follows from these in the test.
struct PlainCase {
    const char* name;
    int width, height, rowsPerStrip;
    bool planar;
    int orientation;
};

class APlainRgbTiff : public ATiffFile, public testing::WithParamInterface<PlainCase> {};

TEST_P(APlainRgbTiff, isReadFromItsStripDescriptorWithoutTags) {
    const PlainCase& c = GetParam();
    TiffBuilder tiff(TiffOrder::Big);
    RgbPicture(tiff.Ifd0(), c.width, c.height, c.rowsPerStrip, c.planar)
        .Short(274, {uint16_t(c.orientation)});
    const std::string path = Write(tiff.Build());
    MediumInfo info{};
    ASSERT_EQ(0, GetMediumInfo(path, info));
    // Orientations 5 to 8 swap width and height, 1 to 4 do not. The planar case is 7 x 5 with
    // orientation 6 and is reported as 5 x 7, while its pixels are still compared as 7 x 5.
    const bool turned = c.orientation >= 5;
    EXPECT_EQ(turned ? c.height : c.width, info.nWidth);
    EXPECT_EQ(turned ? c.width : c.height, info.nHeight);
    EXPECT_EQ(24, info.nBitsPerPixel);
    // Without an Exif directory there is nothing to take quality, thumbnail or time from, so these
    // stay at -1, 0 and 0, where a camera file gives 4, 1 and its date.
    EXPECT_EQ(-1, info.nQuality);
    EXPECT_EQ(0, info.bThumbnail);
    EXPECT_EQ(0, info.stShotTime.wYear);
    CDibBuffer picture;
    NewReader()->LoadPicture(path, picture);
    ExpectFixturePixels(picture, c.width, c.height);
}

INSTANTIATE_TEST_SUITE_P(Layouts, APlainRgbTiff,
                         testing::Values(PlainCase{"oneStrip", 12, 8, 8, false, 1},
                                         PlainCase{"shortLastStrip", 12, 8, 3, false, 1},
                                         PlainCase{"rowsPerStripAboveHeight", 5, 4, 100, false, 8},
                                         PlainCase{"planar", 7, 5, 2, true, 6}),
                         [](const testing::TestParamInfo<PlainCase>& info) {
                             return std::string(info.param.name);
                         });

// A name and a function that fills the main directory. A plain function pointer accepts only
// lambdas without captures, so each case must carry its own constants.
struct RefusedCase {
    const char* name;
    void (*build)(TiffDir&);
};

class ARefusedPlainTiff : public ATiffFile, public testing::WithParamInterface<RefusedCase> {};

// Without tag 50425 the 16-bit library's decoder refuses it as well.
TEST_P(ARefusedPlainTiff, failsWithTheLastDecodersCode) {
    TiffBuilder tiff;
    GetParam().build(tiff.Ifd0());
    MediumInfo info{};
    // A value that no case contains, set beforehand to show that a failed call leaves the caller's
    // info as it was.
    info.nWidth = 77;
    MediumInfoDetail detail;
    EXPECT_EQ(-1, GetMediumInfo(Write(tiff.Build()), info, &detail));
    EXPECT_EQ(-5002, detail.nThrown);
    EXPECT_EQ(77, info.nWidth);
}

INSTANTIATE_TEST_SUITE_P(
    Defects, ARefusedPlainTiff,
    testing::Values(
        RefusedCase{
            "noResolutionUnit",
            [](TiffDir& d) {
                // Written tag by tag because StripTags would add the resolution unit, tag 296. Tag
                // 284 is absent here as well.
                d.Short(256, {4})
                    .Short(257, {2})
                    .Short(258, {8, 8, 8})
                    .Short(259, {1})
                    .Short(262, {2});
                d.Short(277, {3}).Short(278, {2}).Rational(282, {{72, 1}}).Rational(283, {{72, 1}});
                d.Strips(RgbStrips(4, 2, 2, false));
            }},
        RefusedCase{"lzw",
                    [](TiffDir& d) {
                        // Only the compression tag says LZW; the strip holds plain bytes. The
                        // refusal therefore has to come from the tag, not from a failed
                        // decompression.
                        StripTags(d, 4, 2, 2, 1, {8, 8, 8}, 5)
                            .Short(262, {2})
                            .Strips(RgbStrips(4, 2, 2, false));
                    }},
        RefusedCase{
            "sixteenBits",
            [](TiffDir& d) {
                // 4 x 2 pixels with 3 samples of 2 bytes take 48 bytes, so the strip length fits
                // and only the sample depth is out of the ordinary.
                StripTags(d, 4, 2, 2, 1, {16, 16, 16}).Short(262, {2}).Strips({Bytes(48, 1)});
            }},
        RefusedCase{
            "greySamples",
            [](TiffDir& d) {
                // One sample per pixel and photometric value 1, with 8 bytes for 4 x 2 pixels: a
                // consistent grey picture that is refused for its kind, not for damage.
                d.Short(256, {4}).Short(257, {2}).Short(258, {8}).Short(259, {1}).Short(262, {1});
                d.Short(277, {1}).Short(278, {2}).Rational(282, {{72, 1}}).Rational(283, {{72, 1}});
                d.Short(296, {2}).Strips({Bytes(8, 1)});
            }},
        RefusedCase{"tooFewStrips",
                    [](TiffDir& d) {
                        // The tags declare 6 rows in strips of 2, which needs 3 strips, but a
                        // picture of 4 rows supplies only 2.
                        StripTags(d, 4, 6, 2).Short(262, {2}).Strips(RgbStrips(4, 4, 2, false));
                    }},
        RefusedCase{"notTiff", [](TiffDir& d) { d.Short(256, {4}); }}),
    [](const testing::TestParamInfo<RefusedCase>& info) { return std::string(info.param.name); });

TEST_F(ATiffFile, failsWithTheFileErrorWhenTheFileIsMissing) {
    MediumInfo info{};
    MediumInfoDetail detail;
    // The path is never written. The code differs from the -5002 of the refused files, so callers
    // can tell a file that cannot be opened from one that cannot be decoded.
    EXPECT_EQ(-1, GetMediumInfo((m_dir / "missing.tif").string(), info, &detail));
    EXPECT_EQ(-6001, detail.nThrown);
}

// Selects both how the thumbnail directory is built and how closely the result can be compared.
enum class ThumbKind { RgbChunky, RgbStrips, RgbPlanar, YCbCr, Jpeg };

struct ThumbCase {
    const char* name;
    ThumbKind kind;
};

class AThumbnailTiff : public ATiffFile, public testing::WithParamInterface<ThumbCase> {};

TEST_P(AThumbnailTiff, decodesItsThumbnailDirectory) {
    TiffBuilder tiff = CameraTiff(TiffOrder::Little, 20, 10, 1);
    // Next gives the directory after the main one, where the thumbnail is described.
    TiffDir& thumb = tiff.Ifd0().Next();
    // The main picture has orientation 1 and the thumbnail 3, so the 3 expected later can only
    // come from the thumbnail's own directory.
    thumb.Short(274, {3});
    switch (GetParam().kind) {
    case ThumbKind::RgbChunky:
        RgbPicture(thumb, 6, 4, 4);
        break;
    case ThumbKind::RgbStrips:
        RgbPicture(thumb, 6, 4, 1);
        break;
    case ThumbKind::RgbPlanar:
        // Three rows per strip for a height of 4 gives each plane a strip of 3 rows and one of 1
        // row, so planar data and a short last strip are covered together.
        RgbPicture(thumb, 6, 4, 3, true);
        break;
    case ThumbKind::YCbCr: {
        // Factors 1 x 1: each data unit is Y, Cb, Cr; neutral chroma gives grey.
        Bytes strip;
        // Luma runs from 40 to 63 over the 24 pixels. The corners checked below are pixel 0, with
        // 40 = 0x28, and pixel 3 * 6 + 5 = 23, with 63 = 0x3f; chroma 128 makes all three channels
        // equal to luma.
        for (int i = 0; i < 6 * 4; ++i)
            strip.insert(strip.end(), {uint8_t(40 + i), 128, 128});
        StripTags(thumb, 6, 4, 4).Short(262, {6}).Short(530, {1, 1}).Strips({strip});
        break;
    }
    case ThumbKind::Jpeg: {
        qvlt::test::JpegEncodeOptions options;
        options.quality = 95;
        thumb.JpegThumbnail(
            qvlt::test::EncodeJpeg(qvlt::test::MakeTestPlanes(6, 4, 3, options, 7), options));
        break;
    }
    }
    const std::string path = Write(tiff.Build());
    auto pReader = NewReader();
    CDibBuffer thumbnail;
    pReader->LoadThumbnail(path, thumbnail);
    EXPECT_EQ(3, pReader->GetThumbnailOrientation(path));
    switch (GetParam().kind) {
    case ThumbKind::YCbCr:
        ASSERT_EQ(6, thumbnail.m_nWidth);
        ASSERT_EQ(4, thumbnail.m_nHeight);
        EXPECT_EQ(0x282828u, thumbnail.GetPixel24(0, 0));
        EXPECT_EQ(0x3f3f3fu, thumbnail.GetPixel24(5, 3));
        break;
    case ThumbKind::Jpeg:
        // JPEG is lossy, so exact pixels cannot be expected; only size and depth are compared.
        EXPECT_EQ(6, thumbnail.m_nWidth);
        EXPECT_EQ(4, thumbnail.m_nHeight);
        EXPECT_EQ(24, thumbnail.m_nBitsPerPixel);
        break;
    default:
        ExpectFixturePixels(thumbnail, 6, 4);
    }
}

INSTANTIATE_TEST_SUITE_P(Kinds, AThumbnailTiff,
                         testing::Values(ThumbCase{"rgbOneStrip", ThumbKind::RgbChunky},
                                         ThumbCase{"rgbRowStrips", ThumbKind::RgbStrips},
                                         ThumbCase{"rgbPlanar", ThumbKind::RgbPlanar},
                                         ThumbCase{"yCbCr", ThumbKind::YCbCr},
                                         ThumbCase{"jpeg", ThumbKind::Jpeg}),
                         [](const testing::TestParamInfo<ThumbCase>& info) {
                             return std::string(info.param.name);
                         });

// A fault in the thumbnail directory and the code that LoadThumbnail must throw for it.
struct BadThumbCase {
    const char* name;
    void (*build)(TiffDir&);
    int thrown;
};

class ABrokenThumbnail : public ATiffFile, public testing::WithParamInterface<BadThumbCase> {};

TEST_P(ABrokenThumbnail, throwsItsStatusAndLeavesTheBitmapEmpty) {
    TiffBuilder tiff = CameraTiff(TiffOrder::Little, 20, 10, 1);
    GetParam().build(tiff.Ifd0().Next());
    const std::string path = Write(tiff.Build());
    CDibBuffer thumbnail;
    // Thrown turns the exception into its code, so the test goes on and can look at the bitmap
    // after the failure.
    EXPECT_EQ(GetParam().thrown, Thrown([&] { NewReader()->LoadThumbnail(path, thumbnail); }));
    EXPECT_EQ(nullptr, thumbnail.m_pPixels);
    // The information does not depend on the thumbnail.
    MediumInfo info{};
    EXPECT_EQ(0, GetMediumInfo(path, info));
    // The thumbnail flag stays 1 even here, so a caller that sees it must still be ready for
    // LoadThumbnail to throw.
    EXPECT_EQ(1, info.bThumbnail);
}

INSTANTIATE_TEST_SUITE_P(
    Defects, ABrokenThumbnail,
    testing::Values(
        BadThumbCase{"stripLongerThanItsRows",
                     [](TiffDir& d) {
                         // 6 x 4 pixels of 3 bytes need 72 bytes; the strip has 73. A single byte
                         // too many is already an error and is not cut off.
                         StripTags(d, 6, 4, 4).Short(262, {2}).Strips({Bytes(6 * 4 * 3 + 1, 9)});
                     },
                     -5001},
        BadThumbCase{"stripPastTheEnd",
                     [](TiffDir& d) {
                         // The offset and the byte count are set by hand because Strips would
                         // record the true position. The length of 72 is right; only the offset
                         // points far past the end of the file.
                         StripTags(d, 6, 4, 4)
                             .Short(262, {2})
                             .Long(279, {72})
                             .RawField(273, 4, 1, 0x7fff0000);
                     },
                     -5001},
        BadThumbCase{"palette",
                     [](TiffDir& d) {
                         // The data is a valid RGB strip and only the photometric value 3 is
                         // unsupported, which gives -5000 where malformed data in the strip cases
                         // gives -5001.
                         StripTags(d, 6, 4, 4).Short(262, {3}).Strips(RgbStrips(6, 4, 4, false));
                     },
                     -5000},
        BadThumbCase{"photometricAsLong", [](TiffDir& d) { d.Long(262, {2}); }, -5001},
        BadThumbCase{"neitherStripsNorJpeg", [](TiffDir& d) { d.Short(256, {6}); }, -5001},
        BadThumbCase{"jpegTooLong", [](TiffDir& d) { d.Long(513, {8}).Long(514, {70000}); }, -5001},
        BadThumbCase{"jpegAtOffsetZero", [](TiffDir& d) { d.Long(513, {0}).Long(514, {100}); },
                     -5000},
        BadThumbCase{"jpegNotAJpeg",
                     [](TiffDir& d) {
                         // The bytes start with the JPEG start marker, but no further marker
                         // follows, so a check of the first two bytes alone would not catch this.
                         d.JpegThumbnail(Bytes{0xff, 0xd8, 0x00, 0x11, 0x22, 0x33});
                     },
                     -5001}),
    [](const testing::TestParamInfo<BadThumbCase>& info) { return std::string(info.param.name); });

// 16-bit strips made by libtiff, LZW-compressed or not, with their tags.
Bytes WideStrip(const fs::path& dir, int width, int height, bool lzw) {
    // Writes a whole file with libtiff and reads back its one strip still encoded, so that a
    // TiffBuilder can wrap it in a directory of its own. The result is empty if either open fails,
    // which the caller has to check.
    const std::string path = (dir / "libtiff16.tif").string();
    TIFF* out = TIFFOpen(path.c_str(), "w");
    if (!out) return {};
    TIFFSetField(out, TIFFTAG_IMAGEWIDTH, uint32_t(width));
    TIFFSetField(out, TIFFTAG_IMAGELENGTH, uint32_t(height));
    TIFFSetField(out, TIFFTAG_BITSPERSAMPLE, 16);
    TIFFSetField(out, TIFFTAG_SAMPLESPERPIXEL, 3);
    TIFFSetField(out, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
    TIFFSetField(out, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(out, TIFFTAG_COMPRESSION, lzw ? COMPRESSION_LZW : COMPRESSION_NONE);
    // All rows go into one strip, so strip 0 read below is the entire picture.
    TIFFSetField(out, TIFFTAG_ROWSPERSTRIP, uint32_t(height));
    std::vector<uint16_t> row(size_t(width) * 3);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            uint8_t rgb[3];
            FixtureRgb(x, y, rgb);
            // The high byte is the fixture value, so the picture matches the 8-bit fixture again
            // once reduced: 20 becomes 0x147f and comes back as 20. The low byte 0x7f lies just
            // under half a step, so rounding to the nearest value gives the same result as
            // dropping it.
            for (int c = 0; c < 3; ++c)
                row[size_t(x) * 3 + c] = uint16_t(rgb[c] << 8 | 0x7f);
        }
        TIFFWriteScanline(out, row.data(), uint32_t(y), 0);
    }
    // Closing writes out the pending strip and the directory; the file must be complete before it
    // is opened for reading.
    TIFFClose(out);
    TIFF* in = TIFFOpen(path.c_str(), "r");
    if (!in) return {};
    Bytes strip(size_t(TIFFRawStripSize(in, 0)));
    // The raw call skips decompression and byte swapping. The samples keep the order libtiff
    // wrote, which is that of the host, so the directory around them has to use the same order.
    TIFFReadRawStrip(in, 0, strip.data(), tmsize_t(strip.size()));
    TIFFClose(in);
    return strip;
}

// The parameter tells whether the strip is LZW-compressed.
class AWideTiff : public ATiffFile, public testing::WithParamInterface<bool> {};

TEST_P(AWideTiff, isReadByTheSixteenBitLibraryWhenItCarriesItsPointer) {
    const bool lzw = GetParam();
    const Bytes strip = WideStrip(m_dir.Root(), 7, 5, lzw);
    ASSERT_FALSE(strip.empty());
    TiffBuilder tiff;
    StripTags(tiff.Ifd0(), 7, 5, 5, 1, {16, 16, 16}, lzw ? 5 : 1).Short(262, {2}).Strips({strip});
    // The directory behind tag 50425 is what sends the file to the 16-bit library; 16-bit samples
    // without it are refused in ARefusedPlainTiff. The shot time is placed in this directory, and
    // no Exif directory is present.
    tiff.Ifd0().Sub(50425).Ascii(36867, "2010:01:02 03:04:05");
    const std::string path = Write(tiff.Build());
    TiffBuilder turned = tiff;
    turned.Ifd0().Short(274, {8});
    // The second name keeps the first file in place, because it is loaded again further down.
    const std::string turnedPath = Write(turned.Build(), "turned.tif");

    MediumInfo info{};
    MediumInfoDetail detail;
    ASSERT_EQ(0, GetMediumInfo(path, info, &detail)) << detail.nThrown;
    EXPECT_EQ(7, info.nWidth);
    EXPECT_EQ(5, info.nHeight);
    // The information gives the stored depth, 3 samples of 16 bits, while LoadPicture below
    // delivers a 24-bit bitmap.
    EXPECT_EQ(48, info.nBitsPerPixel);
    EXPECT_EQ(0, info.bThumbnail);
    EXPECT_EQ(2010, info.stShotTime.wYear);

    MediumInfo turnedInfo{};
    ASSERT_EQ(0, GetMediumInfo(turnedPath, turnedInfo, &detail));
    EXPECT_EQ(8, detail.nOrientation);
    EXPECT_EQ(5, turnedInfo.nWidth);

    auto pReader = NewReader();
    CDibBuffer picture;
    ASSERT_EQ(kNothing, Thrown([&] { pReader->LoadPicture(path, picture); }));
    // Checked after LoadPicture on the same reader, to show that the picture came by way of the
    // 16-bit library and not from another decoder.
    EXPECT_EQ(1, pReader->m_bWideTiff);
    ExpectFixturePixels(picture, 7, 5);
    // No reduced picture: the library's thumbnail size is 0.
    CDibBuffer thumbnail;
    // The bitmap gets pixels first, so the null pointer afterwards shows that a failing
    // LoadThumbnail releases old contents and does not merely leave an empty bitmap alone.
    ASSERT_TRUE(thumbnail.Create(2, 2, 24));
    EXPECT_EQ(-5001, Thrown([&] { pReader->LoadThumbnail(path, thumbnail); }));
    EXPECT_EQ(nullptr, thumbnail.m_pPixels);
}

INSTANTIATE_TEST_SUITE_P(Compressions, AWideTiff, testing::Bool(),
                         [](const testing::TestParamInfo<bool>& info) {
                             return std::string(info.param ? "lzw" : "uncompressed");
                         });

TEST(TheWideLibraryStatusRule, mapsLibraryStatusesToReaderCodes) {
    const struct {
        int16_t status;
        int thrown;
    } cases[] = {{0, kNothing}, {-2, -1}, {-1, -5000}, {-3, -5001}, {-5, -5001}, {1, -5001}};
    for (const auto& c : cases)
        EXPECT_EQ(c.thrown, Thrown([&] { CWideTiffLibrary::CheckStatus(c.status); })) << c.status;
}

} // namespace
