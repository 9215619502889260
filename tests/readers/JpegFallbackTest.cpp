// Which JPEG files the Exif decoder gives up to the plain decoder, and which
// failures it does not swallow; the bit depth of a plain JPEG whose scan is
// refused.
#include "module/readers/JpegReader.h"
#include "module/readers/table/MediumTypeTable.h"
#include "module/runtime/DibBuffer.h"
#include "tests/support/JpegBuilder.h"
#include "tests/support/TempDir.h"
#include "tests/support/Thrown.h"
#include "tests/support/TiffBuilder.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <atomic>
#include <dlfcn.h>
#include <filesystem>
#include <functional>
#include <unistd.h>

using namespace qvlt::test;

namespace {

// A read of the file that covers this offset fails with this system error;
// negative when no read fails. The readers call ReadFile through the platform
// library, so a definition here takes its place for this program.
std::atomic<long long> g_failingOffset{-1};
std::atomic<DWORD> g_failingError{0};

} // namespace

extern "C" BOOL WINAPI ReadFile(HANDLE hFile, LPVOID lpBuffer, DWORD nNumberOfBytesToRead,
                                LPDWORD lpNumberOfBytesRead, LPOVERLAPPED lpOverlapped) {
    using Fn = BOOL(WINAPI*)(HANDLE, LPVOID, DWORD, LPDWORD, LPOVERLAPPED);
    static const Fn real = reinterpret_cast<Fn>(dlsym(RTLD_NEXT, "ReadFile"));
    const long long failing = g_failingOffset.load();
    if (failing >= 0) {
        LONG high = 0;
        const DWORD low = SetFilePointer(hFile, 0, &high, FILE_CURRENT);
        const long long from = (static_cast<long long>(high) << 32) | low;
        if (from <= failing && failing < from + nNumberOfBytesToRead) {
            if (lpNumberOfBytesRead) *lpNumberOfBytesRead = 0;
            SetLastError(g_failingError.load());
            return FALSE;
        }
    }
    return real(hFile, lpBuffer, nNumberOfBytesToRead, lpNumberOfBytesRead, lpOverlapped);
}

namespace {

class JpegFiles : public testing::Test {
protected:
    void TearDown() override { g_failingOffset = -1; }
    std::string Write(const Bytes& bytes) {
        const std::string path = (m_dir / "photo.jpg").string();
        WriteFileBytes(path, bytes);
        return path;
    }
    qvlt::test::TempDir m_dir{"jpegopen"};
};

// A baseline stream without its JFIF APP0 segment, so that what is inserted
// after SOI is the first segment.
Bytes BareJpeg(int width, int height, int components) {
    JpegEncodeOptions options;
    options.lumaHorz = 2;
    options.lumaVert = 1;
    Bytes jpeg = EncodeJpeg(MakeTestPlanes(width, height, components, options, 5), options);
    if (jpeg[2] == 0xff && jpeg[3] == 0xe0)
        jpeg.erase(jpeg.begin() + 2, jpeg.begin() + 4 + (jpeg[4] << 8 | jpeg[5]));
    return jpeg;
}

Bytes AfterSoi(Bytes jpeg, const Bytes& segment) {
    jpeg.insert(jpeg.begin() + 2, segment.begin(), segment.end());
    return jpeg;
}

// An APP1 segment holding an XMP packet: APP1 but not Exif.
Bytes XmpApp1() {
    const std::string body = std::string("http://ns.adobe.com/xap/1.0/") + '\0' +
                             "<x:xmpmeta xmlns:x='adobe:ns:meta/'><rdf:RDF "
                             "xmlns:rdf='http://www.w3.org/1999/02/22-rdf-syntax-ns#'/>"
                             "</x:xmpmeta>";
    const size_t length = body.size() + 2;
    Bytes segment = {0xff, 0xe1, static_cast<uint8_t>(length >> 8), static_cast<uint8_t>(length)};
    segment.insert(segment.end(), body.begin(), body.end());
    return segment;
}

// A 56 x 40 camera file: Orientation 6 and a shooting date in IFD0, IFD1 as
// given. Read through the Exif decoder it reports 40 x 56 and a thumbnail.
Bytes CameraJpeg(const std::function<void(TiffDir&)>& thumbnail) {
    TiffBuilder tiff;
    tiff.Ifd0().Short(0x0112, {6});
    tiff.Ifd0()
        .Sub(0x8769)
        .Undefined(0x9000, {'0', '2', '2', '0'})
        .Ascii(0x9003, "2005:07:14 18:30:05");
    thumbnail(tiff.Ifd0().Next());
    return AfterSoi(BareJpeg(56, 40, 3), BuildExifApp1(tiff.Build()));
}

void JpegThumbnail(TiffDir& ifd1) {
    ifd1.Short(0x0103, {6}).JpegThumbnail(BareJpeg(64, 48, 3));
}

// The offset of the thumbnail's stream in a camera file: the second SOI.
long long ThumbnailOffset(const Bytes& file) {
    const Bytes soi = {0xff, 0xd8, 0xff};
    const auto second = std::search(file.begin() + 2, file.end(), soi.begin(), soi.end());
    return second == file.end() ? -1 : second - file.begin();
}

// What the plain decoder reports of the camera file: the stored size, no
// thumbnail, no Exif data.
void ExpectReadPlainly(const std::string& path) {
    MediumInfo info{};
    MediumInfoDetail detail;
    ASSERT_EQ(0, GetMediumInfo(path, info, &detail));
    EXPECT_EQ(56, info.nWidth);
    EXPECT_EQ(40, info.nHeight);
    EXPECT_EQ(24, info.nBitsPerPixel);
    EXPECT_EQ(0, info.bThumbnail);
    EXPECT_EQ(-1, info.nQuality);
    EXPECT_EQ(0, info.stShotTime.wYear);
    EXPECT_EQ(1, detail.nOrientation);
    CJpegReader reader;
    EXPECT_EQ(0, Thrown([&] {
                  CDibBuffer thumbnail;
                  reader.LoadThumbnail(path, thumbnail);
              }));
    CDibBuffer picture;
    reader.LoadPicture(path, picture);
    EXPECT_EQ(56, picture.m_nWidth);
}

TEST_F(JpegFiles, AnXmpSegmentFirstIsReadByThePlainDecoderWithItsFrameSize) {
    const std::string path = Write(AfterSoi(BareJpeg(56, 40, 3), XmpApp1()));
    ExpectReadPlainly(path);
}

TEST_F(JpegFiles, ACompleteCameraFileIsReadByTheExifDecoder) {
    // The counterpart of the fallbacks below: same file, nothing wrong.
    MediumInfo info{};
    ASSERT_EQ(0, GetMediumInfo(Write(CameraJpeg(JpegThumbnail)), info));
    EXPECT_EQ(40, info.nWidth);
    EXPECT_EQ(56, info.nHeight);
    EXPECT_EQ(1, info.bThumbnail);
    EXPECT_EQ(2005, info.stShotTime.wYear);
}

// The segments around the Exif one: the Exif decoder takes the first APP1 that
// carries Exif, skips any other APP1 and steps over fill bytes before a marker.
TEST_F(JpegFiles, TheExifDecoderTakesTheFirstExifSegmentAndStepsOverOthersAndFillBytes) {
    auto exifApp1 = [](const char* date) {
        TiffBuilder tiff;
        tiff.Ifd0().Short(0x0112, {6});
        tiff.Ifd0().Sub(0x8769).Undefined(0x9000, {'0', '2', '2', '0'}).Ascii(0x9003, date);
        JpegThumbnail(tiff.Ifd0().Next());
        return BuildExifApp1(tiff.Build());
    };
    const Bytes first = exifApp1("2005:07:14 18:30:05");
    const Bytes second = exifApp1("2010:01:02 03:04:05");
    const Bytes fill = {0xff}; // before the next marker's own 0xff
    auto join = [](std::initializer_list<Bytes> parts) {
        Bytes all;
        for (const Bytes& part : parts)
            all.insert(all.end(), part.begin(), part.end());
        return all;
    };
    const struct {
        const char* name;
        Bytes segments; // after SOI
    } cases[] = {
        {"xmp before exif", join({XmpApp1(), first})},
        {"xmp after exif", join({first, XmpApp1()})},
        {"a second exif", join({first, second})},
        {"a fill byte after exif", join({first, fill})},
        {"three fill bytes between app1s", join({first, fill, fill, fill, XmpApp1()})},
    };
    for (const auto& c : cases) {
        const std::string path = Write(AfterSoi(BareJpeg(56, 40, 3), c.segments));
        MediumInfo info{};
        ASSERT_EQ(0, GetMediumInfo(path, info)) << c.name;
        EXPECT_EQ(40, info.nWidth) << c.name;
        EXPECT_EQ(1, info.bThumbnail) << c.name;
        EXPECT_EQ(2005, info.stShotTime.wYear) << c.name;
    }
}

struct RefusedThumbnail {
    const char* name;
    std::function<void(TiffDir&)> ifd1;
    int exifThrows; // what the Exif path throws, for the record
};

void PrintTo(const RefusedThumbnail& c, std::ostream* os) {
    *os << c.name;
}

class ExifRefusals : public JpegFiles, public testing::WithParamInterface<RefusedThumbnail> {};

// Each of the three refusals of the Exif path hands the file to the plain decoder.
TEST_P(ExifRefusals, fallBackToThePlainDecoder) {
    ExpectReadPlainly(Write(CameraJpeg(GetParam().ifd1)));
}

INSTANTIATE_TEST_SUITE_P(
    Thumbnails, ExifRefusals,
    testing::Values(
        // Photometric 3 (palette): an unsupported thumbnail, -5000.
        RefusedThumbnail{"UnsupportedPhotometric", [](TiffDir& ifd1) { ifd1.Short(0x0106, {3}); },
                         -5000},
        // Photometric as a LONG: a tag of the wrong type, -5001.
        RefusedThumbnail{"PhotometricOfWrongType", [](TiffDir& ifd1) { ifd1.Long(0x0106, {2}); },
                         -5001},
        // A JPEG thumbnail longer than any thumbnail may be, -5001.
        RefusedThumbnail{"OversizedThumbnailStream",
                         [](TiffDir& ifd1) { ifd1.Long(0x0201, {8}).Long(0x0202, {0x7fffffff}); },
                         -5001}),
    [](const auto& info) { return std::string(info.param.name); });

struct ReadFault {
    const char* name;
    DWORD error;  // the system error of the failing read
    int expected; // what GetMediumInfo's reader throws; 0 for a plain read
};

void PrintTo(const ReadFault& c, std::ostream* os) {
    *os << c.name;
}

class ThumbnailReadFaults : public JpegFiles, public testing::WithParamInterface<ReadFault> {};

// A read of the thumbnail fails: a read fault or an end of file is a refusal
// (-5001) and the plain decoder, which never reads the Exif segment, takes
// over; any other failure reaches the caller.
TEST_P(ThumbnailReadFaults, fallBackOnlyWhenTheyAreARefusal) {
    const Bytes file = CameraJpeg(JpegThumbnail);
    const long long offset = ThumbnailOffset(file);
    ASSERT_GT(offset, 0);
    const std::string path = Write(file);
    g_failingError = GetParam().error;
    g_failingOffset = offset + 40;
    if (GetParam().expected == 0) {
        ExpectReadPlainly(path);
        return;
    }
    MediumInfo info{};
    info.nWidth = 77;
    MediumInfoDetail detail;
    EXPECT_EQ(-1, GetMediumInfo(path, info, &detail));
    EXPECT_TRUE(detail.bThrown);
    EXPECT_EQ(GetParam().expected, detail.nThrown);
    EXPECT_EQ(77, info.nWidth);
}

INSTANTIATE_TEST_SUITE_P(Errors, ThumbnailReadFaults,
                         testing::Values(ReadFault{"ReadFault", ERROR_READ_FAULT, 0},
                                         ReadFault{"HandleEof", ERROR_HANDLE_EOF, 0},
                                         ReadFault{"AccessDenied", ERROR_ACCESS_DENIED, -6004},
                                         ReadFault{"InvalidHandle", ERROR_INVALID_HANDLE, -6005},
                                         ReadFault{"OutOfMemory", ERROR_NOT_ENOUGH_MEMORY, -1}),
                         [](const auto& info) { return std::string(info.param.name); });

// The bit count of a JPEG without Exif is 8 per component of its scan header,
// also when the scan's data is too short to hold the picture and is refused.
TEST_F(JpegFiles, AGreyJpegWhoseScanDataIsCutShortStillHasEightBitsPerPixel) {
    for (const int components : {1, 3}) {
        Bytes jpeg = BareJpeg(64, 64, components);
        const long sos = SegmentOffset(jpeg, 0xda);
        ASSERT_GT(sos, 0);
        const size_t header = static_cast<size_t>(sos) + 2 + (jpeg[sos + 2] << 8 | jpeg[sos + 3]);
        // Three bytes of entropy data cannot hold 64 blocks or more.
        jpeg.resize(header + 3);
        jpeg.insert(jpeg.end(), {0xff, 0xd9});
        MediumInfo info{};
        ASSERT_EQ(0, GetMediumInfo(Write(jpeg), info)) << components;
        EXPECT_EQ(64, info.nWidth);
        EXPECT_EQ(8 * components, info.nBitsPerPixel) << components;
        CJpegReader reader;
        EXPECT_NE(kNothingThrown, Thrown([&] {
                      CDibBuffer picture;
                      reader.LoadPicture((m_dir / "photo.jpg").string(), picture);
                  }));
    }
}

} // namespace
