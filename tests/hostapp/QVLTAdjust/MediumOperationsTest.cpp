/*
 * Runs a table of paths through GetFileType and checks both of its results, the number it returns
 * and the upper-case extension it writes to the CString, with a null path tested apart from the
 * table.
 */
#include <gtest/gtest.h>

#include "module/host/TRVMediumOperations.h"

namespace {

struct TypeCase {
    const char* path;
    int type;
    const char* ext;
};

class GetFileTypeTest : public ::testing::TestWithParam<TypeCase> {};

TEST_P(GetFileTypeTest, KindAndUpperCaseExtensionFollowTheName) {
    // Not empty at the start, so the rows that expect "" fail unless the call clears old text.
    CString ext("stale");
    EXPECT_EQ(GetParam().type, CTRVMediumOperations::GetFileType(GetParam().path, ext));
    EXPECT_STREQ(GetParam().ext, ext);
}

// Just the last dot of the last path component counts: "archive.jpg.gz" gives GZ and 0, and the
// dot in "/dir.jpg/noext" is ignored.
INSTANTIATE_TEST_SUITE_P(
    Names, GetFileTypeTest,
    ::testing::Values(
        TypeCase{"/a/b.jpg", 1, "JPG"}, TypeCase{"c.JPEG", 1, "JPEG"},
        TypeCase{"scan.tif", 1, "TIF"}, TypeCase{"scan.Tiff", 1, "TIFF"},
        TypeCase{"x.bmp", 1, "BMP"}, TypeCase{"raw.krw", 1, "KRW"}, TypeCase{"m.avi", 2, "AVI"},
        TypeCase{"m.mpg", 2, "MPG"}, TypeCase{"m.mpeg", 2, "MPEG"}, TypeCase{"m.asf", 2, "ASF"},
        TypeCase{"m.wmv", 2, "WMV"}, TypeCase{"m.mov", 2, "MOV"}, TypeCase{"s.wav", 3, "WAV"},
        TypeCase{"s.wma", 3, "WMA"}, TypeCase{"s.mp3", 3, "MP3"}, TypeCase{"notes.txt", 0, "TXT"},
        TypeCase{"archive.jpg.gz", 0, "GZ"}, TypeCase{"/dir.jpg/noext", 0, ""},
        TypeCase{"C:\\dir.avi\\noext", 0, ""}, TypeCase{"trailing.", 0, ""}, TypeCase{"", 0, ""}));

TEST(GetFileTypeNullTest, NullPathIsUnknown) {
    CString ext("x");
    EXPECT_EQ(0, CTRVMediumOperations::GetFileType(nullptr, ext));
    EXPECT_TRUE(ext.IsEmpty());
}

} // namespace
