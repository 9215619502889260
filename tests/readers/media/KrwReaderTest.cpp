/*
 * Checks CKrwReader on raw files that KrwWriter puts together around a small JPEG preview.
 * MakePreview builds the preview with its Exif segment, AKrwFile writes the raw file to a
 * temporary directory, and the tests read it back through GetMediumInfo or a reader of their own.
 * The reported size comes from the raw container, while orientation, shot time, colour flag and
 * pictures come from the preview. The same preview is also given to CJpegReader as a plain file,
 * to compare results or to see both react to a damaged one.
 */
#include "module/readers/media/KrwReader.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <unistd.h>

#include "module/exif/ByteStream.h"
#include "module/exif/ExifTagStore.h"
#include "module/readers/ExifJpegFile.h"
#include "module/readers/JpegReader.h"
#include "module/readers/table/MediumTypeTable.h"
#include "module/runtime/DibBuffer.h"
#include "tests/support/JpegBuilder.h"
#include "tests/support/KrwWriter.h"
#include "tests/support/TempDir.h"
#include "tests/support/Thrown.h"
#include "tests/support/TiffBuilder.h"

#include <cstring>

namespace {

namespace fs = std::filesystem;
using qvlt::test::Bytes;
using qvlt::test::KrwWriter;
using qvlt::test::TiffBuilder;

constexpr int kNothing = qvlt::test::kNothingThrown;
using qvlt::test::Thrown;

struct PreviewOptions {
    int orientation = 6;
    // R03 makes the reader set its Adobe RGB flag, and R98 leaves it clear.
    const char* interop = "R03";
    int makerFlag = 1;
    bool exif = true;
};

// A JPEG preview with an Exif segment placed after SOI.
Bytes MakePreview(const PreviewOptions& o) {
    Bytes jpeg = qvlt::test::MakeTestJpeg(64, 48);
    // Without Exif the preview is still a valid JPEG, which lets a test separate missing Exif from
    // an unreadable preview.
    if (!o.exif) return jpeg;
    TiffBuilder tiff;
    tiff.Ifd0().Short(0x0112, {uint16_t(o.orientation)});
    auto& exif = tiff.Ifd0().Sub(0x8769);
    exif.Undefined(0x9000, {'0', '2', '3', '0'}).Ascii(36867, "2003:04:05 06:07:08");
    exif.Sub(0xA005).Ascii(0x0001, o.interop);
    qvlt::test::TiffDir note;
    note.Short(0x1420, {uint16_t(o.makerFlag)});
    exif.Undefined(0x927C, qvlt::test::BuildMakerNote(note));
    // The thumbnail has its own size and orientation 1, unlike the picture's default of 6, so a
    // mix-up of the two directories shows.
    tiff.Ifd0().Next().Short(0x0112, {1}).JpegThumbnail(qvlt::test::MakeTestJpeg(16, 12));
    const Bytes app1 = qvlt::test::BuildExifApp1(tiff.Build());
    // Two bytes in is just past the SOI marker. AfterExif relies on the segment being there.
    jpeg.insert(jpeg.begin() + 2, app1.begin(), app1.end());
    return jpeg;
}

class AKrwFile : public testing::Test {
protected:
    qvlt::test::TempDir m_dir{"krw"};

    // The file name is fixed, so a second call in one test replaces the first file. Read each file
    // before writing the next.
    std::string Write(const KrwWriter& krw) const {
        const std::string path = (m_dir / "raw.KRW").string();
        EXPECT_TRUE(krw.WriteTo(path));
        return path;
    }
};

TEST_F(AKrwFile, reportsTheRawSizeTurnedByThePreviewsOrientation) {
    KrwWriter krw;
    krw.preview = MakePreview({});
    // The first number comes back doubled, as 2400. Orientation 6 is a quarter turn, so that
    // becomes the width and 3200 the height.
    krw.PictureSize(1200, 3200);
    const std::string path = Write(krw);
    MediumInfo info{};
    MediumInfoDetail detail;
    ASSERT_EQ(0, GetMediumInfo(path, info, &detail)) << detail.nThrown;
    EXPECT_EQ(2400, info.nWidth);
    EXPECT_EQ(3200, info.nHeight);
    EXPECT_EQ(24, info.nBitsPerPixel);
    EXPECT_EQ(1, info.bAdobeRgb);
    EXPECT_EQ(2003, info.stShotTime.wYear);
    EXPECT_EQ(8, info.stShotTime.wSecond);
    EXPECT_EQ(6, detail.nOrientation);

    CKrwReader reader;
    CExifTagStore tags;
    // Success is 1 here but 0 from GetMediumInfo. The reader is used directly because the maker
    // flag is read from its own member.
    ASSERT_EQ(1, reader.ReadInfo(path, info, &tags));
    EXPECT_EQ(1, reader.m_bMakerFlag);
    CDibBuffer picture, thumbnail;
    reader.LoadPicture(path, picture);
    // The picture is delivered as stored, 64 wide and 48 high. Orientation 6 is reported but not
    // applied to the pixels.
    EXPECT_EQ(64, picture.m_nWidth);
    EXPECT_EQ(48, picture.m_nHeight);
    reader.LoadThumbnail(path, thumbnail);
    EXPECT_EQ(16, thumbnail.m_nWidth);
    EXPECT_EQ(12, thumbnail.m_nHeight);
    EXPECT_EQ(1, reader.GetThumbnailOrientation(path));
}

TEST_F(AKrwFile, withoutPictureSizeReportsZeroAndOtherFlagsClear) {
    KrwWriter krw;
    PreviewOptions options;
    options.orientation = 1;
    options.interop = "R98";
    options.makerFlag = 0;
    krw.preview = MakePreview(options);
    krw.Add16(0x100, {1}); // a directory without the picture-size entry
    const std::string path = Write(krw);
    CKrwReader reader;
    MediumInfo info{};
    // A missing size entry does not fail the read; width and height are simply 0.
    ASSERT_EQ(1, reader.ReadInfo(path, info, nullptr));
    EXPECT_EQ(0, info.nWidth);
    EXPECT_EQ(0, info.nHeight);
    EXPECT_EQ(0, reader.m_bAdobeRgb);
    EXPECT_EQ(0, reader.m_bMakerFlag);
}

TEST_F(AKrwFile, failsWhenThePreviewOrTheContainerIsUnreadable) {
    KrwWriter noExif;
    PreviewOptions options;
    options.exif = false;
    noExif.preview = MakePreview(options);
    noExif.PictureSize(10, 20);
    MediumInfo info{};
    MediumInfoDetail detail;
    EXPECT_EQ(-1, GetMediumInfo(Write(noExif), info, &detail));
    // A preview without Exif gives -5002, while one that cannot be read, as in the last case here,
    // gives -5001.
    EXPECT_EQ(-5002, detail.nThrown) << detail.nThrown;

    KrwWriter notKrw;
    notKrw.magic = "NOTRAW!!";
    notKrw.preview = MakePreview({});
    EXPECT_EQ(-1, GetMediumInfo(Write(notKrw), info, &detail));
    EXPECT_NE(0, detail.nThrown);

    KrwWriter longPreview;
    longPreview.preview = MakePreview({});
    // The preview bytes are sound; just the length recorded for them runs far past the end of the
    // file.
    longPreview.previewLength = 0x7fffffff;
    EXPECT_EQ(-1, GetMediumInfo(Write(longPreview), info, &detail));
    EXPECT_EQ(-5001, detail.nThrown) << detail.nThrown;
}

// Where the APP1 segment of MakePreview ends.
size_t AfterExif(const Bytes& preview) {
    // SOI and the APP1 marker take two bytes each, so the big-endian length is at bytes 4 and 5.
    // It counts itself but not the marker, so the segment ends at 4 + length: bytes 01 20 mean 288
    // and give 292.
    return 4 + size_t(preview[4] << 8 | preview[5]);
}

// The main stream's marker, past the thumbnail inside the Exif segment.
size_t MainSegment(const Bytes& preview, uint8_t marker) {
    const size_t from = AfterExif(preview);
    // The search runs on a copy that starts behind the Exif segment, so its result is relative to
    // that copy and needs the start added back.
    return from + size_t(qvlt::test::SegmentOffset(
                      Bytes(preview.begin() + long(from), preview.end()), marker));
}

Bytes InsertAt(Bytes bytes, size_t at, const Bytes& insert) {
    bytes.insert(bytes.begin() + static_cast<long>(at), insert.begin(), insert.end());
    return bytes;
}

// Compares whole rows, padding included. Buffers without pixels never count as equal, so two
// failed loads cannot pass as a match.
bool SamePixels(const CDibBuffer& a, const CDibBuffer& b) {
    return a.m_nWidth == b.m_nWidth && a.m_nHeight == b.m_nHeight && a.m_nStride == b.m_nStride &&
           a.m_pPixels && b.m_pPixels &&
           std::memcmp(a.m_pPixels, b.m_pPixels, size_t(a.m_nStride) * a.m_nHeight) == 0;
}

TEST_F(AKrwFile, readsItsPreviewExactlyAsTheJpegReaderReadsTheSameBytes) {
    // APP2 segments after the Exif one, the second behind a fill byte, keep the
    // JPEG reader on its Exif path and must not disturb the preview's.
    const Bytes app2 = {0xff, 0xe2, 0x00, 0x06, 'I', 'C', 'C', '!'};
    Bytes preview = MakePreview({});
    // Each insertion goes in at this same place and pushes the earlier ones back, so the last one
    // inserted comes first. The order in the file is APP2, fill byte, APP2, APP2.
    const size_t at = AfterExif(preview);
    preview = InsertAt(preview, at, app2);
    preview = InsertAt(preview, at, app2);
    preview = InsertAt(preview, at, {0xff});
    preview = InsertAt(preview, at, app2);
    const std::string jpegPath = (m_dir / "preview.jpg").string();
    qvlt::test::WriteFileBytes(jpegPath, preview);
    KrwWriter krw;
    krw.preview = preview;
    krw.PictureSize(1200, 3200);
    const std::string krwPath = Write(krw);

    CKrwReader raw;
    CJpegReader jpeg;
    MediumInfo rawInfo{}, jpegInfo{};
    CExifTagStore rawTags, jpegTags;
    ASSERT_EQ(1, raw.ReadInfo(krwPath, rawInfo, &rawTags));
    ASSERT_EQ(1, jpeg.ReadInfo(jpegPath, jpegInfo, &jpegTags));
    // Shows that the JPEG reader took its Exif path; otherwise the comparisons below would be with
    // its plain decoder.
    EXPECT_EQ(1, jpeg.m_bThumbnail);
    // A fixed value beside the comparison, so that two readers failing in the same way do not
    // pass.
    EXPECT_EQ(1, raw.m_bAdobeRgb);
    EXPECT_EQ(jpeg.m_bAdobeRgb, raw.m_bAdobeRgb);
    EXPECT_EQ(6, raw.GetOrientation(krwPath));
    EXPECT_EQ(jpeg.GetOrientation(jpegPath), raw.GetOrientation(krwPath));
    EXPECT_EQ(jpeg.GetThumbnailOrientation(jpegPath), raw.GetThumbnailOrientation(krwPath));
    EXPECT_EQ(jpegTags.GetQualityClass(), rawTags.GetQualityClass());

    CDibBuffer rawPicture, jpegPicture, rawThumbnail, jpegThumbnail;
    raw.LoadPicture(krwPath, rawPicture);
    jpeg.LoadPicture(jpegPath, jpegPicture);
    EXPECT_EQ(64, rawPicture.m_nWidth);
    EXPECT_TRUE(SamePixels(jpegPicture, rawPicture));
    raw.LoadThumbnail(krwPath, rawThumbnail);
    jpeg.LoadThumbnail(jpegPath, jpegThumbnail);
    EXPECT_EQ(16, rawThumbnail.m_nWidth);
    EXPECT_TRUE(SamePixels(jpegThumbnail, rawThumbnail));

    // The APP2 table keeps each payload's place and size.
    CMemoryStream stream;
    ASSERT_EQ(0, stream.Assign(DWORD(preview.size()), preview.data()));
    CExifJpegFile file(&stream);
    ASSERT_EQ(0, file.Parse());
    ASSERT_EQ(3, file.GetApp2Count());
    EXPECT_EQ(at + 4, file.GetApp2(0).dwPosition);
    // The length field of 6 includes its own two bytes, which leaves 4 of payload.
    EXPECT_EQ(4u, file.GetApp2(0).dwLength);
    // The first segment takes 8 bytes, the fill byte and the second take 9, so the third starts at
    // + 17 and its payload 4 bytes later, at + 21.
    EXPECT_EQ(at + 4 + 9 + 8, file.GetApp2(2).dwPosition);
}

struct RefusedPreview {
    const char* name;
    // A plain function pointer is enough because the lambdas in the table capture nothing.
    Bytes (*mutate)(Bytes preview);
    int status; // of the Exif JPEG parse
};

class ARefusedPreview : public AKrwFile, public testing::WithParamInterface<RefusedPreview> {};

// Each of these previews holds a readable Exif structure before its fault.
const RefusedPreview kRefusedPreviews[] = {
    {"aFrameComponentWithoutItsQuantisationTable",
     [](Bytes p) {
         // From the frame marker: marker 2 bytes, length 2, precision 1, height 2, width 2,
         // component count 1. Component 1 therefore starts at 10 with its id, then its sampling at
         // 11 and its table number at 12.
         p[MainSegment(p, 0xc0) + 12] = 2; // Tq of component 1
         return p;
     },
     1301},
    {"aProgressiveFrame",
     [](Bytes p) {
         // Changes just the marker code from baseline to progressive; the frame header behind it
         // stays as it was.
         p[MainSegment(p, 0xc0) + 1] = 0xc2;
         return p;
     },
     1300},
    {"aSegmentRunningPastTheEndAfterTheExifOne",
     [](Bytes p) {
         // Leaves 8 bytes after the Exif segment, enough for the next segment's marker and length
         // but not for its body.
         p.resize(AfterExif(p) + 8);
         return p;
     },
     1300},
    {"anApp2WithALengthOfZero",
     [](Bytes p) {
         // A segment length counts its own two bytes, so values below 2 are impossible.
         return InsertAt(p, AfterExif(p), {0xff, 0xe2, 0x00, 0x00});
     },
     1300}, // refused by the pre-scan already
    {"moreApp2SegmentsThanTheTableHolds",
     [](Bytes p) {
         Bytes many;
         // Each segment is valid, with a length of 2 and no payload. Their number is the fault,
         // which is why the status is 1000 and not 1300.
         for (int i = 0; i < 513; ++i)
             many.insert(many.end(), {0xff, 0xe2, 0x00, 0x02});
         return InsertAt(p, AfterExif(p), many);
     },
     1000},
};

TEST_P(ARefusedPreview, failsTheRawFileAndTurnsTheJpegReaderToItsPlainDecoder) {
    const Bytes preview = GetParam().mutate(MakePreview({}));
    CMemoryStream stream;
    ASSERT_EQ(0, stream.Assign(DWORD(preview.size()), preview.data()));
    CExifJpegFile file(&stream);
    EXPECT_EQ(GetParam().status, file.Parse());
    // The Exif structure comes before the fault and can be read, yet a failed parse must give up
    // its directories and its APP2 table.
    EXPECT_EQ(nullptr, file.GetStructure().GetIfd(TIFF_IFD_PRIMARY));
    EXPECT_EQ(0, file.GetApp2Count());

    KrwWriter krw;
    krw.preview = preview;
    krw.PictureSize(10, 20);
    MediumInfo info{};
    MediumInfoDetail detail;
    EXPECT_EQ(-1, GetMediumInfo(Write(krw), info, &detail));
    // The raw reader gives this one code whichever status the parse returned.
    EXPECT_EQ(-5001, detail.nThrown);

    const std::string jpegPath = (m_dir / "preview.jpg").string();
    qvlt::test::WriteFileBytes(jpegPath, preview);
    CJpegReader jpeg;
    (void)Thrown([&] { jpeg.ReadInfo(jpegPath, info, nullptr); }); // plain decoder's own verdict
    // A clear thumbnail flag shows that the Exif path was dropped, whether or not the plain
    // decoder then accepted the file.
    EXPECT_EQ(0, jpeg.m_bThumbnail);
}

INSTANTIATE_TEST_SUITE_P(Previews, ARefusedPreview, testing::ValuesIn(kRefusedPreviews),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
