// The JPEG and BMP readers through GetMediumInfo, on files built in code.
#include "module/exif/ByteStream.h"
#include "module/imaging/BandPool.h"
#include "module/readers/BmpReader.h"
#include "module/readers/ExifThumbnail.h"
#include "module/readers/JpegReader.h"
#include "module/readers/table/MediumTypeTable.h"
#include "module/runtime/DibBuffer.h"
#include "tests/support/JpegBuilder.h"
#include "tests/support/TempDir.h"
#include "tests/support/Thrown.h"
#include "tests/support/TiffBuilder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <unistd.h>

using namespace qvlt::test;

namespace {

class PhotoFiles : public testing::Test {
protected:
    // Writes the bytes under the fixture's folder and returns the full path; the extension in the
    // name decides which reader GetMediumInfo picks.
    std::string Write(const std::string& name, const Bytes& bytes) {
        const std::string path = (m_dir / name).string();
        WriteFileBytes(path, bytes);
        return path;
    }

    TempDir m_dir{"photo"};
};

// Builds a baseline JPEG from generated planes. With the default lumaHorz of 2 and lumaVert of 1,
// luma is sampled twice as densely across as chroma.
Bytes Encoded(int width, int height, int components, int lumaHorz = 2) {
    JpegEncodeOptions options;
    options.lumaHorz = lumaHorz;
    options.lumaVert = 1;
    return EncodeJpeg(MakeTestPlanes(width, height, components, options, 9), options);
}

// The stream without its JFIF APP0 segment.
Bytes WithoutApp0(Bytes jpeg) {
    // The length field at bytes 4 and 5 counts itself but not the marker, so the segment ends at 4
    // + length. A usual APP0 with length 16 takes bytes 2 to 19.
    if (jpeg[2] == 0xff && jpeg[3] == 0xe0)
        jpeg.erase(jpeg.begin() + 2, jpeg.begin() + 4 + (jpeg[4] << 8 | jpeg[5]));
    return jpeg;
}

// Inserts directly behind the two SOI bytes, so the segment inserted last becomes the first in the
// file.
Bytes Insert(Bytes jpeg, const Bytes& segment) {
    jpeg.insert(jpeg.begin() + 2, segment.begin(), segment.end());
    return jpeg;
}

// A camera file: IFD0 with Orientation, an Exif directory with
// DateTimeOriginal and what `exif` adds, and IFD1 as given.
Bytes CameraJpeg(uint16_t orientation, const std::function<void(TiffDir&)>& thumbnail,
                 int width = 96, int height = 64,
                 const std::function<void(TiffDir&)>& exif = nullptr) {
    TiffBuilder tiff;
    tiff.Ifd0().Short(0x0112, {orientation});
    TiffDir& exifDir = tiff.Ifd0()
                           .Sub(0x8769)
                           .Undefined(0x9000, {'0', '2', '2', '0'})
                           .Ascii(0x9003, "2005:07:14 18:30:05");
    // The extra tags go into the Exif directory, beside the date, before the TIFF data is built.
    if (exif) exif(exifDir);
    // Next() is reached only with a callback, so a null one gives a file without IFD1, which the
    // reader treats differently from an IFD1 that lacks picture tags.
    if (thumbnail) thumbnail(tiff.Ifd0().Next());
    // APP0 is taken out first because the Exif segment has to follow SOI directly; with an APP0 in
    // front the file is read as a plain JPEG.
    return Insert(WithoutApp0(Encoded(width, height, 3)), BuildExifApp1(tiff.Build()));
}

// Compression 6 marks a JPEG thumbnail. Its 160 x 120 differs from the main picture's sizes, so
// mixing up the two pictures would show.
void JpegThumbnail(TiffDir& ifd1) {
    ifd1.Short(0x0103, {6}).JpegThumbnail(WithoutApp0(Encoded(160, 120, 3)));
}

TEST_F(PhotoFiles, ACameraJpegReportsSizeDateOrientationAndThumbnail) {
    const std::string path = Write("camera.jpg", CameraJpeg(1, JpegThumbnail));
    MediumInfo info{};
    ASSERT_EQ(0, GetMediumInfo(path, info));
    EXPECT_EQ(96, info.nWidth);
    EXPECT_EQ(64, info.nHeight);
    EXPECT_EQ(24, info.nBitsPerPixel);
    EXPECT_EQ(1, info.bThumbnail);
    EXPECT_EQ(2005, info.stShotTime.wYear);
    EXPECT_EQ(30, info.stShotTime.wMinute);

    CJpegReader reader;
    CDibBuffer thumbnail;
    reader.LoadThumbnail(path, thumbnail);
    EXPECT_EQ(160, thumbnail.m_nWidth);
    EXPECT_EQ(120, thumbnail.m_nHeight);
    // IFD1 has no Orientation tag here, and the answer is then 1.
    EXPECT_EQ(1, reader.GetThumbnailOrientation(path));
    CDibBuffer picture;
    reader.LoadPicture(path, picture);
    EXPECT_EQ(96, picture.m_nWidth);
    EXPECT_EQ(64, picture.m_nHeight);
}

TEST_F(PhotoFiles, AJpegThumbnailWhoseDataEndsInsideABlockFallsBackToThePlainDecoder) {
    Bytes cut = WithoutApp0(Encoded(160, 120, 3));
    // Past the scan header, well inside the first MCU row.
    const Bytes sosMarker = {0xff, 0xda};
    // The marker is searched for because the tables before it vary in length; in entropy data a
    // 0xff byte is followed by a stuffed zero, so 0xff 0xda cannot occur there by chance.
    const auto sos = std::search(cut.begin(), cut.end(), sosMarker.begin(), sosMarker.end());
    ASSERT_NE(cut.end(), sos);
    // The scan header of three components takes 14 bytes: 2 for the marker and 12 for its length
    // field's count. The 40 bytes kept after it are entropy data, and an EOI is added so that only
    // the data is short.
    cut.resize(static_cast<size_t>(sos - cut.begin()) + 14 + 40);
    cut.insert(cut.end(), {0xff, 0xd9});
    const std::string path =
        Write("cutthumb.jpg",
              CameraJpeg(1, [&](TiffDir& ifd1) { ifd1.Short(0x0103, {6}).JpegThumbnail(cut); }));
    MediumInfo info{};
    ASSERT_EQ(0, GetMediumInfo(path, info));
    EXPECT_EQ(96, info.nWidth);
    // The damaged thumbnail costs the file its Exif data but not its size, which the plain decoder
    // supplies.
    EXPECT_EQ(0, info.bThumbnail);
}

TEST_F(PhotoFiles, AQuarterTurnOrientationSwapsTheReportedSize) {
    // Orientation 6 is a quarter turn, so the stored 40 x 24 is reported as 24 x 40.
    const std::string path = Write("turned.jpg", CameraJpeg(6, JpegThumbnail, 40, 24));
    MediumInfo info{};
    ASSERT_EQ(0, GetMediumInfo(path, info));
    EXPECT_EQ(24, info.nWidth);
    EXPECT_EQ(40, info.nHeight);
}

TEST_F(PhotoFiles, AnApp0BeforeTheExifSegmentReadsAsAPlainJpeg) {
    Bytes jpeg = CameraJpeg(6, JpegThumbnail);
    // The length 0x0010 covers the 16 bytes from the length field on, 18 with the marker.
    const Bytes app0 = {0xff, 0xe0, 0x00, 0x10, 'J', 'F', 'I', 'F', 0, 1, 1, 0, 0, 1, 0, 1, 0, 0};
    const std::string path = Write("jfif.jpg", Insert(jpeg, app0));
    MediumInfo info{};
    ASSERT_EQ(0, GetMediumInfo(path, info));
    EXPECT_EQ(96, info.nWidth); // orientation 1: not turned
    EXPECT_EQ(0, info.bThumbnail);
    // The plain decoder knows no maker note and no date, so the quality is -1 and the year 0.
    EXPECT_EQ(-1, info.nQuality);
    EXPECT_EQ(0, info.stShotTime.wYear);
}

TEST_F(PhotoFiles, AnExifJpegWithoutThumbnailDirectoryKeepsItsExifData) {
    const std::string path = Write("nothumb.jpg", CameraJpeg(1, nullptr));
    MediumInfo info{};
    ASSERT_EQ(0, GetMediumInfo(path, info));
    // The flag is 1 although the file holds no thumbnail: it goes with a file accepted by the Exif
    // decoder, and the tests below use it to tell which decoder did the reading.
    EXPECT_EQ(1, info.bThumbnail);
    EXPECT_EQ(2005, info.stShotTime.wYear);
}

// An IFD1 that is present but describes no picture is a refusal, while a missing IFD1 is not. The
// year 0 shows that the date from the Exif directory is lost as well.
TEST_F(PhotoFiles, AThumbnailDirectoryWithoutPictureTagsFallsBackToThePlainDecoder) {
    const std::string path =
        Write("empty1.jpg", CameraJpeg(1, [](TiffDir& ifd1) { ifd1.Short(0x0103, {6}); }));
    MediumInfo info{};
    ASSERT_EQ(0, GetMediumInfo(path, info));
    EXPECT_EQ(0, info.bThumbnail);
    EXPECT_EQ(0, info.stShotTime.wYear);
}

TEST_F(PhotoFiles, AYCbCrStripThumbnailDecodes) {
    auto strips = [](TiffDir& ifd1) {
        Bytes strip;
        // Two pixels share one Cb and one Cr, so each pair takes 4 bytes: 8 / 2 pairs by 4 bytes
        // by 4 rows is 64 bytes. The values wrap at 256 and only serve as varied data.
        for (int i = 0; i < 8 / 2 * 4 * 4; ++i)
            strip.push_back(static_cast<uint8_t>(i * 29));
        // Photometric 6 is YCbCr and tag 530 gives the subsampling 2 by 1, which has to agree with
        // the strip's 64 bytes. One strip holds all 4 rows.
        ifd1.Long(256, {8})
            .Long(257, {4})
            .Short(258, {8, 8, 8})
            .Short(259, {1})
            .Short(262, {6})
            .Short(277, {3})
            .Long(278, {4})
            .Rational(282, {{72, 1}})
            .Rational(283, {{72, 1}})
            .Short(296, {2})
            .Short(530, {2, 1})
            .Strips({strip});
    };
    const std::string path = Write("strips.jpg", CameraJpeg(1, strips));
    CJpegReader reader;
    CDibBuffer thumbnail;
    reader.LoadThumbnail(path, thumbnail);
    EXPECT_EQ(8, thumbnail.m_nWidth);
    EXPECT_EQ(4, thumbnail.m_nHeight);
    EXPECT_EQ(1, reader.m_bThumbnail);
}

TEST_F(PhotoFiles, AnRgbStripThumbnailDecodesOnlyWhenItsStripHoldsExactlyItsRows) {
    // 2 x 2 pixels, red, green, blue, white; a strip of one byte more is refused.
    for (const size_t extra : {size_t{0}, size_t{1}}) {
        // Everything but the strip's size stays the same in both rounds: 2 x 2 x 3 is 12 bytes,
        // and the second round has 13.
        auto strips = [extra](TiffDir& ifd1) {
            Bytes strip = {255, 0, 0, 0, 255, 0, 0, 0, 255, 255, 255, 255};
            strip.resize(strip.size() + extra);
            ifd1.Long(256, {2})
                .Long(257, {2})
                .Short(258, {8, 8, 8})
                .Short(259, {1})
                .Short(262, {2})
                .Short(277, {3})
                .Long(278, {2})
                .Rational(282, {{72, 1}})
                .Rational(283, {{72, 1}})
                .Short(296, {2})
                .Strips({strip});
        };
        const std::string path = Write("rgb.jpg", CameraJpeg(1, strips));
        CJpegReader reader;
        CDibBuffer thumbnail;
        if (extra != 0) {
            // The lambda turns the outcome into a number: the thrown code, or 1 when nothing is
            // thrown. The expected 0 is therefore a thrown 0, not success.
            EXPECT_EQ(0, [&] {
                try {
                    reader.LoadThumbnail(path, thumbnail);
                } catch (int code) {
                    return code;
                }
                return 1;
            }());
            EXPECT_EQ(0, reader.m_bThumbnail);
            continue;
        }
        reader.LoadThumbnail(path, thumbnail);
        ASSERT_EQ(2, thumbnail.m_nWidth);
        ASSERT_EQ(2, thumbnail.m_nHeight);
        const BYTE* row0 = thumbnail.m_pPixels;
        // The step to the second row is the stride, since a row in the buffer may be longer than
        // its 6 pixel bytes.
        const BYTE* row1 = thumbnail.m_pPixels + thumbnail.m_nStride;
        // The strip's red, green, blue order is reversed in the buffer: red 255, 0, 0 becomes 0,
        // 0, 255.
        EXPECT_EQ((Bytes{0, 0, 255, 0, 255, 0}), Bytes(row0, row0 + 6)); // blue, green, red
        EXPECT_EQ((Bytes{255, 0, 0, 255, 255, 255}), Bytes(row1, row1 + 6));
        EXPECT_EQ(1, reader.m_bThumbnail);
    }
}

// A thumbnail directory whose picture tags have the wrong type or count is no
// thumbnail: the file falls back to the plain decoder. Beside each refused
// variant is the sound one it departs from.
TEST_F(PhotoFiles, AThumbnailTagOfTheWrongTypeOrCountFallsBackToThePlainDecoder) {
    const Bytes jpeg = WithoutApp0(Encoded(160, 120, 3));
    const auto len = uint32_t(jpeg.size());
    // Returns a sound 2 x 1 RGB thumbnail directory, 6 bytes in one strip, to which the callback
    // adds the photometric tag; that tag is the one thing that differs between the cases.
    auto rgb = [](const std::function<void(TiffDir&)>& photometric) {
        return [photometric](TiffDir& ifd1) {
            ifd1.Long(256, {2})
                .Long(257, {1})
                .Short(258, {8, 8, 8})
                .Short(259, {1})
                .Short(277, {3})
                .Long(278, {1})
                .Rational(282, {{72, 1}})
                .Rational(283, {{72, 1}})
                .Short(296, {2})
                .Strips({Bytes{255, 0, 0, 0, 255, 0}});
            photometric(ifd1);
        };
    };
    // The returned function refers to jpeg without copying it, so jpeg must live as long as the
    // cases. Tag 513 gives the stream's offset, and the callback adds tag 514, its length.
    auto jpegTags = [&jpeg](const std::function<void(TiffDir&)>& length) {
        return [&jpeg, length](TiffDir& ifd1) {
            ifd1.Short(0x0103, {6}).OffsetTo(513, jpeg);
            length(ifd1);
        };
    };
    const struct {
        const char* name;
        std::function<void(TiffDir&)> ifd1;
        int thumbnail;
    } cases[] = {
        {"rgb", rgb([](TiffDir& d) { d.Short(262, {2}); }), 1},
        {"rgb photometric as long", rgb([](TiffDir& d) { d.Long(262, {2}); }), 0},
        {"rgb photometric twice", rgb([](TiffDir& d) {
             d.Short(262, {2, 2});
         }),
         0},
        {"rgb photometric palette", rgb([](TiffDir& d) { d.Short(262, {3}); }), 0},
        {"jpeg", jpegTags([len](TiffDir& d) { d.Long(514, {len}); }), 1},
        {"jpeg length as short", jpegTags([len](TiffDir& d) { d.Short(514, {uint16_t(len)}); }), 0},
        {"jpeg length twice", jpegTags([len](TiffDir& d) {
             d.Long(514, {len, len});
         }),
         0},
        {"jpeg without length", jpegTags([](TiffDir&) {}), 0},
    };
    // The length must fit in 16 bits, or the SHORT case would differ from the sound one in its
    // value as well as in its type.
    ASSERT_LT(len, 65536u);
    for (const auto& c : cases) {
        const std::string path = Write("tags.jpg", CameraJpeg(1, c.ifd1));
        MediumInfo info{};
        ASSERT_EQ(0, GetMediumInfo(path, info)) << c.name;
        EXPECT_EQ(c.thumbnail, info.bThumbnail) << c.name;
        // Orientation is 1, so both decoders report the same width and only the thumbnail flag
        // tells them apart.
        EXPECT_EQ(96, info.nWidth) << c.name;
    }
}

// One component of 8 bits gives 8 bits per pixel. The sides 33 and 17 are not multiples of the
// block size, and the width must come back unrounded.
TEST_F(PhotoFiles, AGreyJpegHasEightBitsPerPixel) {
    MediumInfo info{};
    ASSERT_EQ(0, GetMediumInfo(Write("grey.jpg", Encoded(33, 17, 1)), info));
    EXPECT_EQ(33, info.nWidth);
    EXPECT_EQ(8, info.nBitsPerPixel);
}

TEST_F(PhotoFiles, AProgressiveOrTruncatedJpegIsNotReadButCutPictureDataIs) {
    Bytes progressive = Encoded(16, 16, 3);
    // The byte after the segment's 0xff is the marker type. Changing C0 to C2 declares the frame
    // progressive without touching the rest of the stream.
    progressive[SegmentOffset(progressive, 0xc0) + 1] = 0xc2;
    MediumInfo info{};
    info.nWidth = 77;
    EXPECT_EQ(-1, GetMediumInfo(Write("progressive.jpg", progressive), info));
    // A failed read leaves the caller's record as it was.
    EXPECT_EQ(77, info.nWidth);
    Bytes whole = Encoded(16, 16, 3);
    // Everything from the scan header on is cut off, so the stream ends after its tables and frame
    // header, and that is refused.
    EXPECT_EQ(-1, GetMediumInfo(Write("cut.jpg", Bytes(whole.begin(),
                                                       whole.begin() + SegmentOffset(whole, 0xda))),
                                info));
    // With only the last 40 bytes gone the headers are whole, and reading the info does not need
    // the picture data to be complete.
    EXPECT_EQ(0, GetMediumInfo(Write("cutdata.jpg", Bytes(whole.begin(), whole.end() - 40)), info));
    EXPECT_EQ(16, info.nWidth);
}

struct MakerQualityCase {
    const char* name;
    std::string quality; // the maker note's Quality text, NUL added
    int expected;
};

// Takes its file writing from PhotoFiles and adds the parameter, so each quality text runs with a
// fresh folder.
class MakerNoteQuality : public PhotoFiles, public testing::WithParamInterface<MakerQualityCase> {};

TEST_P(MakerNoteQuality, ComesFromTheMakerNoteOfACameraJpeg) {
    const MakerQualityCase& c = GetParam();
    // The note holds a single tag, 0x1000, with the quality text; it travels in the Exif directory
    // under 0x927C, the standard MakerNote tag.
    const Bytes note = BuildMakerNote(TiffDir().Ascii(0x1000, c.quality));
    const std::string path =
        Write("quality.jpg", CameraJpeg(1, JpegThumbnail, 96, 64,
                                        [&](TiffDir& exif) { exif.Undefined(0x927C, note); }));
    MediumInfo info{};
    ASSERT_EQ(0, GetMediumInfo(path, info));
    EXPECT_EQ(c.expected, info.nQuality);
    EXPECT_EQ(1, info.bThumbnail); // read by the Exif decoder
}

// The accepted texts are padded with blanks to 7 characters, 8 bytes with the NUL. "FINE" without
// its blanks has 5 bytes and does not match, which gives -1 but does not make the read fail.
INSTANTIATE_TEST_SUITE_P(Texts, MakerNoteQuality,
                         testing::Values(MakerQualityCase{"Basic", "BASIC  ", 0},
                                         MakerQualityCase{"Normal", "NORMAL ", 1},
                                         MakerQualityCase{"Fine", "FINE   ", 2},
                                         // Compared with its padding and NUL.
                                         MakerQualityCase{"FineUnpadded", "FINE", -1},
                                         MakerQualityCase{"Other", "SUPER  ", -1}),
                         [](const testing::TestParamInfo<MakerQualityCase>& info) {
                             return std::string(info.param.name);
                         });

// The signature decides whether a note is taken seriously: with the first one the broken directory
// is an error that ends the read, with the other the note is passed over and the quality stays -1.
TEST_F(PhotoFiles, ASignedMakerNoteWithADamagedDirectoryFailsTheReadAnUnsignedOneDoesNot) {
    const TiffDir quality = TiffDir().Ascii(0x1000, "FINE   ");
    struct Case {
        const char* signature;
        int result;
        int quality;
    };
    for (const Case& c : {Case{"VELDRIAN", -1, 0}, Case{"OTHERMKR", 0, -1}}) {
        // The directory offset points past the note's end.
        const Bytes note = BuildMakerNote(quality, c.signature, 4000);
        const std::string path =
            Write("damaged.jpg", CameraJpeg(1, JpegThumbnail, 96, 64,
                                            [&](TiffDir& exif) { exif.Undefined(0x927C, note); }));
        MediumInfo info{};
        info.nWidth = 77;
        MediumInfoDetail detail;
        EXPECT_EQ(c.result, GetMediumInfo(path, info, &detail)) << c.signature;
        if (c.result != 0) {
            // The code thrown is 0, which nThrown alone could not tell from no throw, so bThrown
            // has to be checked too.
            EXPECT_TRUE(detail.bThrown) << c.signature;
            EXPECT_EQ(0, detail.nThrown) << c.signature;
            EXPECT_EQ(77, info.nWidth) << c.signature;
        } else {
            EXPECT_EQ(96, info.nWidth) << c.signature;
            EXPECT_EQ(c.quality, info.nQuality) << c.signature;
        }
    }
}

// Unlike a faulty picture tag, an Orientation of the wrong type or count does not cost the file
// its thumbnail; the value falls back to 1.
TEST_F(PhotoFiles, TheThumbnailOrientationComesFromTheThumbnailDirectoryAsOneShort) {
    struct Case {
        const char* name;
        std::function<void(TiffDir&)> orientation; // added to IFD1
        int expected;
    };
    const Case cases[] = {
        {"eight", [](TiffDir& ifd1) { ifd1.Short(0x0112, {8}); }, 8},
        {"five", [](TiffDir& ifd1) { ifd1.Short(0x0112, {5}); }, 5},
        {"asLong", [](TiffDir& ifd1) { ifd1.Long(0x0112, {8}); }, 1},
        {"twoShorts",
         [](TiffDir& ifd1) {
             ifd1.Short(0x0112, {8, 8});
         },
         1},
        {"absent", [](TiffDir&) {}, 1},
    };
    for (const Case& c : cases) {
        // The main picture has orientation 3, a value that none of the cases expects for the
        // thumbnail, so reading the wrong directory would show.
        const std::string path =
            Write(std::string(c.name) + ".jpg", CameraJpeg(3, [&](TiffDir& ifd1) {
                      // The thumbnail has to be complete in every case, or the file would go to
                      // the plain decoder and the flag would be 0.
                      JpegThumbnail(ifd1);
                      c.orientation(ifd1);
                  }));
        CJpegReader reader;
        EXPECT_EQ(c.expected, reader.GetThumbnailOrientation(path)) << c.name;
        EXPECT_EQ(3, reader.GetOrientation(path)) << c.name; // the main picture's own
        EXPECT_EQ(1, reader.m_bThumbnail) << c.name;
    }
}

// `count` APP2 segments with the given length field (payload of length - 2
// bytes, none below 2) after the APP1 segment of a camera file.
Bytes WithApp2(Bytes jpeg, int count, uint16_t lengthField) {
    // Assumes that APP1 is the first segment after SOI, as CameraJpeg writes it: its length is at
    // bytes 4 and 5 and counts from byte 4.
    const size_t app1End = 4 + size_t(jpeg[4] << 8 | jpeg[5]);
    Bytes segments;
    for (int i = 0; i < count; ++i) {
        segments.insert(segments.end(),
                        {0xff, 0xe2, uint8_t(lengthField >> 8), uint8_t(lengthField)});
        // A length field of 6 gives 4 payload bytes, 8 with marker and length. For 0 and 1 nothing
        // is added, so the field contradicts the bytes that follow. The fill value is the low byte
        // of the index.
        segments.resize(segments.size() + (lengthField > 2 ? lengthField - 2 : 0), uint8_t(i));
    }
    jpeg.insert(jpeg.begin() + app1End, segments.begin(), segments.end());
    return jpeg;
}

TEST_F(PhotoFiles, UpTo512App2SegmentsKeepTheExifDecoderAndOneMoreFallsBackToThePlainOne) {
    struct Case {
        int count;
        int thumbnail; // 1: the Exif decoder read the file
        WORD year;
    };
    // Both files have the same picture and Exif data; the thumbnail flag and the year show which
    // decoder read them, since the width is 96 either way.
    for (const Case& c : {Case{512, 1, 2005}, Case{513, 0, 0}}) {
        const std::string path =
            Write("app2.jpg", WithApp2(CameraJpeg(1, JpegThumbnail), c.count, 6));
        MediumInfo info{};
        ASSERT_EQ(0, GetMediumInfo(path, info)) << c.count;
        EXPECT_EQ(96, info.nWidth) << c.count;
        EXPECT_EQ(c.thumbnail, info.bThumbnail) << c.count;
        EXPECT_EQ(c.year, info.stShotTime.wYear) << c.count;
    }
}

TEST_F(PhotoFiles, AnApp2WithALengthBelowTwoIsRefusedByBothDecodersPreScan) {
    // The Exif decoder's own rule for a length of 0 is never reached: the
    // pre-scan that both decoders run first finds no marker where the
    // segment's length sends it.
    for (const uint16_t length : {uint16_t{0}, uint16_t{1}}) {
        const std::string path =
            Write("app2zero.jpg", WithApp2(CameraJpeg(1, JpegThumbnail), 1, length));
        MediumInfo info{};
        info.nWidth = 77;
        MediumInfoDetail detail;
        EXPECT_EQ(-1, GetMediumInfo(path, info, &detail)) << length;
        // This is the same code that elsewhere leads to the plain decoder; here it reaches the
        // caller, as that decoder meets the same refusal.
        EXPECT_EQ(-5001, detail.nThrown) << length;
        EXPECT_EQ(77, info.nWidth) << length;
    }
}

// Builds the headers of a BMP without any pixels. A header size of 12 gives 16-bit sides and 8
// bits per pixel, any other size 32-bit sides and 24 bits per pixel.
Bytes Bmp(int32_t width, int32_t height, uint32_t headerSize = 40, char second = 'M') {
    Bytes b = {'B', static_cast<uint8_t>(second)};
    // Appends the n low bytes of v, lowest first. A negative side arrives as its two's complement,
    // so -480 is stored as the signed 32-bit field expects.
    auto le = [&](uint32_t v, int n) {
        for (int i = 0; i < n; ++i)
            b.push_back(static_cast<uint8_t>(v >> (8 * i)));
    };
    le(0, 4);
    le(0, 4);
    // The pixel data starts right after the file header of 14 bytes and the info header, at 54 for
    // the usual 40.
    le(14 + headerSize, 4);
    le(headerSize, 4);
    if (headerSize == 12) {
        le(static_cast<uint32_t>(width), 2);
        le(static_cast<uint32_t>(height), 2);
        le(1, 2);
        le(8, 2);
    } else {
        le(static_cast<uint32_t>(width), 4);
        le(static_cast<uint32_t>(height), 4);
        le(1, 2);
        le(24, 2);
        // 30 bytes are written at this point; the rest of the header is filled with zeros, which
        // for a 40-byte header means 54 bytes in total and no compression.
        b.resize(14 + headerSize, 0);
    }
    return b;
}

// Takes its argument by value, so the caller's bytes stay whole.
Bytes Cut(Bytes bytes, size_t size) {
    bytes.resize(size);
    return bytes;
}

struct BmpCase {
    const char* name;
    Bytes bytes;
    // For a failing case the three picture values are 0, because the record starts cleared and a
    // failed read does not write to it.
    int result, width, height, bits;
};

void PrintTo(const BmpCase& c, std::ostream* os) {
    *os << c.name;
}

class BmpFiles : public PhotoFiles, public testing::WithParamInterface<BmpCase> {};

// The record is compared after failures too, so a reader that fills in part of it before failing
// would be noticed.
TEST_P(BmpFiles, ReportTheirHeaderOrFail) {
    const BmpCase& c = GetParam();
    MediumInfo info{};
    EXPECT_EQ(c.result, GetMediumInfo(Write("picture.bmp", c.bytes), info));
    EXPECT_EQ(c.width, info.nWidth);
    EXPECT_EQ(c.height, info.nHeight);
    EXPECT_EQ(c.bits, info.nBitsPerPixel);
}

// The cut cases end one byte short of what is needed: 17 of the 18 bytes up to the header size, 25
// of 26 and 53 of 54. Sides in a 12-byte header are unsigned, so 40000 is not read as a negative
// number. The magnitude of INT32_MIN does not fit in an int, and INT32_MAX is reported in its
// place.
INSTANTIATE_TEST_SUITE_P(
    Cases, BmpFiles,
    testing::Values(BmpCase{"BottomUp", Bmp(640, 480), 0, 640, 480, 24},
                    BmpCase{"TopDown", Bmp(640, -480), 0, 640, 480, 24},
                    BmpCase{"CoreHeader", Bmp(300, 200, 12), 0, 300, 200, 8},
                    BmpCase{"WrongSignature", Bmp(640, 480, 40, 'A'), -1, 0, 0, 0},
                    BmpCase{"Version4Header", Bmp(640, 480, 108), -1, 0, 0, 0},
                    BmpCase{"Version5Header", Bmp(640, 480, 124), -1, 0, 0, 0},
                    BmpCase{"ZeroWidth", Bmp(0, 480), -1, 0, 0, 0},
                    BmpCase{"ZeroHeight", Bmp(640, 0), -1, 0, 0, 0},
                    BmpCase{"TenBytes", Bytes(10, 'B'), -1, 0, 0, 0},
                    BmpCase{"HeaderSizeCut", Cut(Bmp(640, 480), 17), -1, 0, 0, 0},
                    BmpCase{"CoreHeaderCut", Cut(Bmp(300, 200, 12), 25), -1, 0, 0, 0},
                    BmpCase{"InfoHeaderCut", Cut(Bmp(640, 480), 53), -1, 0, 0, 0},
                    BmpCase{"NegativeWidth", Bmp(-640, 480), -1, 0, 0, 0},
                    BmpCase{"CoreHeaderUnsignedSides", Bmp(65535, 40000, 12), 0, 65535, 40000, 8},
                    BmpCase{"LowestHeight", Bmp(640, INT32_MIN), 0, 640, INT32_MAX, 24}),
    [](const testing::TestParamInfo<BmpCase>& info) { return std::string(info.param.name); });

// A 3 x 2 picture, blue-green-red triples, top row first: rows of 9 bytes,
// so every stored row carries 3 bytes of padding.
const Bytes kTopRow = {1, 2, 3, 4, 5, 6, 7, 8, 9};
// Its values share none with kTopRow, so swapped rows cannot pass unnoticed.
const Bytes kBottomRow = {11, 12, 13, 14, 15, 16, 17, 18, 19};

// The picture as a 24-bit BMP: bottom-up (positive height) or top-down.
Bytes BmpPicture(bool topDown, uint32_t headerSize = 40) {
    // A negative height marks a top-down file; the order of the rows below has to agree with that
    // sign.
    Bytes b = Bmp(3, topDown ? -2 : 2, headerSize);
    // Rows are stored in multiples of 4 bytes, so 9 becomes 12. The value 0xEE occurs in neither
    // row and would show if padding were taken for pixels.
    const Bytes padding = {0xEE, 0xEE, 0xEE};
    for (const Bytes* row :
         topDown ? std::vector{&kTopRow, &kBottomRow} : std::vector{&kBottomRow, &kTopRow}) {
        b.insert(b.end(), row->begin(), row->end());
        b.insert(b.end(), padding.begin(), padding.end());
    }
    return b;
}

TEST_F(PhotoFiles, ABmpPictureLoadsTopRowFirstWhicheverWayItIsStored) {
    for (const bool topDown : {false, true}) {
        const std::string path =
            Write(topDown ? "topdown.bmp" : "bottomup.bmp", BmpPicture(topDown));
        CBmpReader reader;
        CDibBuffer picture;
        reader.LoadPicture(path, picture);
        ASSERT_EQ(3, picture.m_nWidth) << topDown;
        ASSERT_EQ(2, picture.m_nHeight) << topDown;
        ASSERT_EQ(24, picture.m_nBitsPerPixel) << topDown;
        // Only the 9 pixel bytes of each row are compared, and the second row is found through the
        // buffer's own stride.
        const BYTE* row0 = picture.m_pPixels;
        const BYTE* row1 = picture.m_pPixels + picture.m_nStride;
        EXPECT_EQ(kTopRow, Bytes(row0, row0 + 9)) << topDown;
        EXPECT_EQ(kBottomRow, Bytes(row1, row1 + 9)) << topDown;
    }
}

TEST_F(PhotoFiles, ABmpWhosePixelsAreCutShortOrWithA108ByteHeaderLoadsNoPicture) {
    Bytes cut = BmpPicture(false);
    // The byte removed is padding of the last stored row, not a pixel; even so no picture is
    // loaded.
    cut.pop_back();
    const Bytes version4 = BmpPicture(false, 108);
    struct Case {
        const char* name;
        // A reference, so the byte vectors above have to outlive the loop.
        const Bytes& bytes;
        int thrown;
    };
    // The two failures differ: the short file returns quietly, the 108-byte header throws 0. In
    // both the picture keeps a null pixel pointer.
    for (const Case& c : {Case{"cut", cut, kNothingThrown}, Case{"version4", version4, 0}}) {
        const std::string path = Write(std::string(c.name) + ".bmp", c.bytes);
        CBmpReader reader;
        CDibBuffer picture;
        EXPECT_EQ(c.thrown, Thrown([&] { reader.LoadPicture(path, picture); })) << c.name;
        EXPECT_EQ(nullptr, picture.m_pPixels) << c.name;
    }
}

// The name leads to the same type as BMP, so the reader expects an ordinary bitmap inside.
TEST_F(PhotoFiles, AQbmFileIsReadAsABitmap) {
    MediumInfo info{};
    ASSERT_EQ(0, GetMediumInfo(Write("theme.qbm", Bmp(12, 7)), info));
    EXPECT_EQ(12, info.nWidth);
}

// A picture large enough to be converted in bands on several threads gives
// the pixels of one band; an odd height leaves the last band a single row.
TEST(DecodeJpegStream, ALargePictureConvertedInBandsGivesThePixelsOfOneBand) {
    qvlt::test::JpegEncodeOptions options;
    const qvlt::test::Bytes jpeg =
        qvlt::test::EncodeJpeg(qvlt::test::MakeTestPlanes(1600, 1291, 3, options, 5), options);
    CMemoryStream stream;
    // Assign takes the length first; the stream is then decoded twice without a seek in between,
    // so DecodeJpegStream has to begin at its start by itself.
    ASSERT_EQ(0, stream.Assign(static_cast<DWORD>(jpeg.size()), jpeg.data()));
    CDibBuffer one, banded;
    // The thread count is a setting outside the decoder's arguments and holds until it is changed,
    // so each decode is preceded by its own value.
    SetResampleBandThreads(1);
    DecodeJpegStream(stream, one);
    SetResampleBandThreads(7);
    DecodeJpegStream(stream, banded);
    // Set back before the assertions, because a failing ASSERT leaves the test at once and would
    // pass the 7 on to later tests.
    SetResampleBandThreads(0);
    ASSERT_EQ(1291, banded.m_nHeight);
    ASSERT_EQ(one.m_nStride, banded.m_nStride);
    // Rows are compared one at a time over 1600 x 3 = 4800 pixel bytes, so bytes beyond them do
    // not count and a failure names its row. The offset is computed in size_t, which keeps the
    // product from overflowing an int.
    for (int y = 0; y < one.m_nHeight; ++y)
        ASSERT_EQ(0, std::memcmp(one.m_pPixels + size_t(one.m_nStride) * y,
                                 banded.m_pPixels + size_t(banded.m_nStride) * y, 1600 * 3))
            << "row " << y;
}

} // namespace
