#include "module/readers/media/KrwReader.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <unistd.h>

#include "module/exif/ExifTagStore.h"
#include "module/runtime/DibBuffer.h"
#include "tests/support/KrwWriter.h"
#include "tests/support/TiffBuilder.h"

namespace {

namespace fs = std::filesystem;
using qvlt::test::Bytes;
using qvlt::test::KrwWriter;
using qvlt::test::TiffBuilder;

constexpr int kNothing = 0x7fffffff;

template <typename F> int Thrown(F&& f) {
    try {
        f();
    } catch (int code) {
        return code;
    }
    return kNothing;
}

struct PreviewOptions {
    int orientation = 6;
    const char* interop = "R03";
    int makerFlag = 1;
    bool exif = true;
};

// A JPEG preview with an Exif segment placed after SOI.
Bytes MakePreview(const PreviewOptions& o) {
    Bytes jpeg = qvlt::test::MakeTestJpeg(64, 48);
    if (!o.exif) return jpeg;
    TiffBuilder tiff;
    tiff.Ifd0().Short(0x0112, {uint16_t(o.orientation)});
    auto& exif = tiff.Ifd0().Sub(0x8769);
    exif.Undefined(0x9000, {'0', '2', '3', '0'}).Ascii(36867, "2003:04:05 06:07:08");
    exif.Sub(0xA005).Ascii(0x0001, o.interop);
    qvlt::test::TiffDir note;
    note.Short(0x1420, {uint16_t(o.makerFlag)});
    exif.Undefined(0x927C, qvlt::test::BuildMakerNote(note));
    tiff.Ifd0().Next().Short(0x0112, {1}).JpegThumbnail(qvlt::test::MakeTestJpeg(16, 12));
    const Bytes app1 = qvlt::test::BuildExifApp1(tiff.Build());
    jpeg.insert(jpeg.begin() + 2, app1.begin(), app1.end());
    return jpeg;
}

class AKrwFile : public testing::Test {
protected:
    fs::path m_dir;
    void SetUp() override {
        char pattern[] = "/tmp/qvlt_krwXXXXXX";
        ASSERT_NE(nullptr, mkdtemp(pattern));
        m_dir = pattern;
    }
    void TearDown() override { fs::remove_all(m_dir); }

    std::string Write(const KrwWriter& krw) const {
        const std::string path = (m_dir / "raw.KRW").string();
        EXPECT_TRUE(krw.WriteTo(path));
        return path;
    }
};

TEST_F(AKrwFile, reportsTheRawSizeTurnedByThePreviewsOrientation) {
    KrwWriter krw;
    krw.preview = MakePreview({});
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
    ASSERT_EQ(1, reader.ReadInfo(path, info, &tags));
    EXPECT_EQ(1, reader.m_bMakerFlag);
    CDibBuffer picture, thumbnail;
    reader.LoadPicture(path, picture);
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
    EXPECT_EQ(-5002, detail.nThrown) << detail.nThrown;

    KrwWriter notKrw;
    notKrw.magic = "NOTRAW!!";
    notKrw.preview = MakePreview({});
    EXPECT_EQ(-1, GetMediumInfo(Write(notKrw), info, &detail));
    EXPECT_NE(0, detail.nThrown);

    KrwWriter longPreview;
    longPreview.preview = MakePreview({});
    longPreview.previewLength = 0x7fffffff;
    EXPECT_EQ(-1, GetMediumInfo(Write(longPreview), info, &detail));
    EXPECT_EQ(-5001, detail.nThrown) << detail.nThrown;
}

} // namespace
