// mediuminfo --json against exiftool's reading of the same TIFF files: size
// (as seen, after the orientation), DateTimeOriginal and orientation.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

#include "tests/support/TempDir.h"
#include "tests/support/TiffBuilder.h"
#include "tests/tools/mediuminfo/ToolRun.h"

namespace {

namespace fs = std::filesystem;
using qvlt::test::Bytes;
using qvlt::test::JsonObject;
using qvlt::test::TiffBuilder;
using qvlt::test::TiffDir;
using qvlt::test::TiffOrder;

// Adds the tags of an uncompressed RGB image with 8 bits per channel to the directory, all its
// rows in one strip, and returns the directory for chaining. Width and height are the stored ones;
// the orientation is only recorded and the pixels are not turned.
TiffDir& Picture(TiffDir& dir, int width, int height, int orientation) {
    // Three bytes per pixel, so 64 x 48 needs 9216 bytes. The cast makes the product a size_t from
    // the first factor on.
    Bytes strip(size_t(width) * height * 3);
    for (size_t i = 0; i < strip.size(); ++i)
        strip[i] = uint8_t(i * 7);
    return dir.Short(256, {uint16_t(width)})
        .Short(257, {uint16_t(height)})
        .Short(258, {8, 8, 8})
        .Short(259, {1})
        .Short(262, {2})
        .Short(274, {uint16_t(orientation)})
        .Short(277, {3})
        .Short(278, {uint16_t(height)})
        .Rational(282, {{300, 1}})
        .Rational(283, {{300, 1}})
        .Short(296, {2})
        .Strips({strip});
}

// placeholder
struct CrossCase {
    const char* name;
    TiffOrder order;
    int width, height, orientation;
    const char* date; // null: no Exif directory
};

class AMediumInfoTiffReading : public testing::TestWithParam<CrossCase> {
protected:
    qvlt::test::TempDir m_dir{"tiffcross"};
};

TEST_P(AMediumInfoTiffReading, agreesWithExiftool) {
    const CrossCase& c = GetParam();
    TiffBuilder tiff(c.order);
    Picture(tiff.Ifd0(), c.width, c.height, c.orientation);
    // 0x8769 is the tag that points to the Exif directory, and 36867 is DateTimeOriginal inside
    // it. Without a date the whole directory is left out, so the tool has to cope with a file that
    // has none.
    if (c.date)
        tiff.Ifd0().Sub(0x8769).Undefined(0x9000, {'0', '2', '3', '0'}).Ascii(36867, c.date);
    const std::string path = (m_dir / "cross.tif").string();
    qvlt::test::WriteFileBytes(path, tiff.Build());

    JsonObject ours, e;
    ASSERT_NO_FATAL_FAILURE(qvlt::test::ReadWithBoth(path, "", ours, e));
    qvlt::test::ExpectSizeAndOrientationAgree(e, ours);
    // The branch follows what exiftool found in the file and not c.date, so the two readings are
    // compared with each other. With no date there, the tool must print null.
    if (e.count("DateTimeOriginal")) {
        std::string date = e["DateTimeOriginal"];
        // Exif separates the date with colons and the tool with dashes, so only positions 4 and 7
        // change: 1999:12:31 becomes 1999-12-31 and the time keeps its colons.
        date[4] = date[7] = '-';
        EXPECT_EQ(date, ours["stShotTime"]);
    } else {
        EXPECT_EQ("null", ours["stShotTime"]);
    }
}

// Both byte orders occur with and without a date. Orientations 5, 6 and 8 swap the sides, so 64 x
// 48 is seen as 48 x 64 and 11 x 5 as 5 x 11, while 1 and 3 keep them.
INSTANTIATE_TEST_SUITE_P(
    Files, AMediumInfoTiffReading,
    testing::Values(CrossCase{"cameraIntel", TiffOrder::Little, 64, 48, 6, "2005:07:14 18:30:05"},
                    CrossCase{"cameraMotorola", TiffOrder::Big, 30, 20, 8, "1999:12:31 23:59:59"},
                    CrossCase{"cameraUpright", TiffOrder::Little, 17, 9, 1, "2021:02:03 04:05:06"},
                    CrossCase{"plainMotorola", TiffOrder::Big, 21, 13, 3, nullptr},
                    CrossCase{"plainTurned", TiffOrder::Little, 11, 5, 5, nullptr}),
    [](const testing::TestParamInfo<CrossCase>& info) { return std::string(info.param.name); });

} // namespace
