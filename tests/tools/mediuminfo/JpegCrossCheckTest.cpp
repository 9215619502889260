// mediuminfo --json against exiftool's reading of JPEG files whose Exif block
// exiftool itself wrote: size as seen (after the orientation), DateTimeOriginal
// and the interoperability index, which is what the Adobe RGB flag follows.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

#include "tests/support/JpegBuilder.h"
#include "tests/support/TempDir.h"
#include "tests/support/TiffBuilder.h"
#include "tests/tools/mediuminfo/ToolRun.h"

namespace {

namespace fs = std::filesystem;
using qvlt::test::JsonObject;
using qvlt::test::ShellQuote;

// Width and height are those of the stored pixels, before the orientation is applied. In interop,
// R03 stands for Adobe RGB and R98 for sRGB.
struct JpegCase {
    const char* name;
    int width, height, orientation;
    const char* date;
    const char* interop;
};

class AMediumInfoJpegReading : public testing::TestWithParam<JpegCase> {
protected:
    qvlt::test::TempDir m_dir{"jpegcross"};
    void SetUp() override {
        // The shell prints a path only if the program is found. Skipping in SetUp keeps the test
        // body from running at all.
        if (qvlt::test::RunShell("command -v exiftool").empty())
            GTEST_SKIP() << "exiftool is not installed";
    }
};

TEST_P(AMediumInfoJpegReading, agreesWithExiftool) {
    const JpegCase& c = GetParam();
    qvlt::test::JpegEncodeOptions options;
    const std::string path = (m_dir / "cross.jpg").string();
    qvlt::test::WriteFileBytes(
        path, qvlt::test::EncodeJpeg(qvlt::test::MakeTestPlanes(c.width, c.height, 3, options, 7),
                                     options));
    // The JFIF segment goes, so the Exif block exiftool writes follows the SOI.
    const std::string write = "exiftool -q -overwrite_original -JFIF:all= -Orientation#=" +
                              std::to_string(c.orientation) +
                              " -DateTimeOriginal=" + ShellQuote(c.date) +
                              " -InteropIndex=" + c.interop + " " + ShellQuote(path) + " 2>&1";
    ASSERT_EQ("", qvlt::test::RunShell(write));

    JsonObject ours, e;
    ASSERT_NO_FATAL_FAILURE(qvlt::test::ReadWithBoth(path, "-InteropIndex", ours, e));
    qvlt::test::ExpectSizeAndOrientationAgree(e, ours);
    std::string date = e["DateTimeOriginal"];
    // The length is checked first because the next line writes at fixed positions: 2005:07:14
    // 18:30:05 becomes 2005-07-14 18:30:05, the form the tool prints.
    ASSERT_EQ(19u, date.size()) << date;
    date[4] = date[7] = '-';
    EXPECT_EQ(date, ours["stShotTime"]);
    EXPECT_EQ(e["InteropIndex"] == "R03" ? "1" : "0", ours["bAdobeRgb"]);
}

// Orientations 6 and 8 swap the sides, so 40 x 24 is seen as 24 x 40 and 33 x 17 as 17 x 33; 1 and
// 3 keep them.
INSTANTIATE_TEST_SUITE_P(
    Files, AMediumInfoJpegReading,
    testing::Values(JpegCase{"uprightSrgb", 64, 48, 1, "2005:07:14 18:30:05", "R98"},
                    JpegCase{"turnedAdobe", 40, 24, 6, "1999:12:31 23:59:59", "R03"},
                    JpegCase{"turnedLeftOddSize", 33, 17, 8, "2021:02:03 04:05:06", "R98"},
                    JpegCase{"upsideDownAdobe", 16, 16, 3, "2010:10:10 10:10:10", "R03"}),
    [](const testing::TestParamInfo<JpegCase>& info) { return std::string(info.param.name); });

} // namespace
