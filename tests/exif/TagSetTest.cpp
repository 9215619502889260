/*
 * Tests an in-memory set of tag values that keeps entries in the order they were added. The first
 * test changes the set directly and follows how entries are overwritten, moved and removed. The
 * others fill it with LoadTag, which takes a table row and a loaded directory and copies the value
 * only if it fits the row. A misfit is thrown as an integer, while a tag that is simply not there
 * gives a null entry.
 */
#include "module/exif/TagSet.h"

#include <gtest/gtest.h>

#include <cstring>
#include <optional>

#include "module/exif/Ifd.h"
#include "module/exif/KnownTags.h"
#include "tests/exif/TiffTestUtil.h"

namespace {

using namespace exif_test;

TEST(TagSet, SetReplacesTheLastEntryOfATagOrAppends) {
    CTagSet set;
    const WORD one = 1;
    const WORD three[3] = {7, 8, 9};
    set.Set(0x0100, TIFF_SHORT, 1, &one);
    set.Set(0x0200, TIFF_SHORT, 3, three);
    EXPECT_EQ(2u, set.Size());
    EXPECT_EQ(1, set.GetShort(0x0100));
    set.Set(0x0100, TIFF_SHORT, 3, three); // grows the value buffer
    EXPECT_EQ(2u, set.Size());
    EXPECT_EQ(3u, set.GetCount(0x0100));
    // GetShort gives the first value when there are several.
    EXPECT_EQ(7, set.GetShort(0x0100));
    set.Set(0x0100, TIFF_ASCII, 2, "x"); // shrinks into the same buffer
    // -1 stands for a tag of another type as well as for an absent one, as the check after Remove
    // shows.
    EXPECT_EQ(-1, set.GetShort(0x0100)) << "not a SHORT any more";
    EXPECT_STREQ("x", reinterpret_cast<const char*>(set.GetData(0x0100)));
    EXPECT_EQ(0x0100, set.At(0).tag) << "in the order of adding";

    set.Replace(0x0300, TIFF_SHORT, 1, &one);
    EXPECT_EQ(nullptr, set.Find(0x0300)) << "Replace leaves an absent tag absent";
    // The order was 0x0100, 0x0200. Set would have kept it; Replace moves 0x0100 to the end.
    set.Replace(0x0100, TIFF_SHORT, 1, &one);
    EXPECT_EQ(0x0200, set.At(0).tag) << "Replace removes, then appends";
    set.Remove(0x0200);
    EXPECT_EQ(1u, set.Size());
    EXPECT_EQ(-1, set.GetShort(0x0200));
    set.Clear();
    EXPECT_EQ(0u, set.Size());
    EXPECT_EQ(nullptr, set.GetData(0x0100));
}

struct LoadTagCase {
    const char* name;
    TagTemplate row;
    std::optional<int> thrown; // none: no throw
    bool stored;
};
void PrintTo(const LoadTagCase& c, std::ostream* os) {
    *os << c.name;
}

class TagSetLoadTag : public testing::TestWithParam<LoadTagCase> {};

// The directory the rows below read.
Bytes LoadTagDirectory() {
    // Each entry serves one or more rows of the table below. 0x0111 claims 0x10000000 RATIONALs of
    // 8 bytes, or 0x80000000 bytes, far more than the data holds. 0x0110 is four characters
    // without a NUL, and 0x0200 has no values at all.
    TiffBuilder tiff;
    tiff.Ifd0()
        .Short(0x0100, {640})
        .Rational(0x011A, {{72, 1}, {1, 1}})
        .AsciiRaw(0x0110, "ABCD")
        .RawField(0x0111, TIFF_RATIONAL, 0x10000000, 8)
        .Byte(0x0112, {1, 2, 3, 4, 5})
        .Short(0x0200, {});
    return tiff.Build();
}

TEST_P(TagSetLoadTag, CopiesAValueThroughItsRow) {
    Loaded data(LoadTagDirectory());
    ASSERT_EQ(0, data.io.ReadHeader());
    CIfd dir(&data.io);
    ASSERT_EQ(0, dir.Load(8));
    CTagSet set;
    const LoadTagCase& c = GetParam();
    std::optional<int> thrown;
    const TagEntry* pEntry = nullptr;
    // Only integers are caught, so an exception of another type fails the test.
    try {
        pEntry = set.LoadTag(c.row, &dir);
    } catch (int code) {
        thrown = code;
    }
    EXPECT_EQ(c.thrown, thrown);
    EXPECT_EQ(c.stored, pEntry != nullptr);
    // The returned pointer and the set must agree; after a throw the set may not keep a
    // half-loaded entry.
    EXPECT_EQ(c.stored, set.Find(c.row.tag) != nullptr);
}

// Rows that contradict the file throw -5001: wrong type, wrong count or data that isn't there. An
// absent tag or a count of zero passes quietly with nothing stored, and the default in a row is
// not used in its place.
INSTANTIATE_TEST_SUITE_P(
    Cases, TagSetLoadTag,
    testing::Values(
        LoadTagCase{"Matching", {0x0100, TIFF_SHORT, 1, nullptr}, std::nullopt, true},
        LoadTagCase{"CountDiffers", {0x011A, TIFF_RATIONAL, 1, nullptr}, -5001, false},
        LoadTagCase{
            "AnyCount", {0x011A, TIFF_RATIONAL | TAG_ANY_COUNT, 1, nullptr}, std::nullopt, true},
        LoadTagCase{"TypeDiffers", {0x0100, TIFF_LONG, 1, nullptr}, -5001, false},
        LoadTagCase{"AbsentTagIgnoresTheDefault",
                    {0x0103, TIFF_SHORT, 1, known_tags::kOne16},
                    std::nullopt,
                    false},
        LoadTagCase{
            "CountPastTheData", {0x0111, TIFF_RATIONAL | TAG_ANY_COUNT, 1, nullptr}, -5001, false},
        LoadTagCase{
            "CountZero", {0x0200, TIFF_SHORT | TAG_ANY_COUNT, 1, nullptr}, std::nullopt, false},
        LoadTagCase{"ShortOrLongFromByte", {0x0112, 0 | TAG_ANY_COUNT, 1, nullptr}, -5001, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(TagSet, LoadTagStoresShortOrLongAsLongAndEndsTextWithNul) {
    Loaded data(LoadTagDirectory());
    ASSERT_EQ(0, data.io.ReadHeader());
    CIfd dir(&data.io);
    ASSERT_EQ(0, dir.Load(8));
    CTagSet set;
    // Type 0 in the row accepts SHORT or LONG. The file has a SHORT, but the entry is stored as a
    // LONG, so readers of such tags handle one width only.
    const TagEntry* pWidth = set.LoadTag({0x0100, 0, 1, nullptr}, &dir);
    ASSERT_NE(nullptr, pWidth);
    EXPECT_EQ(TIFF_LONG, pWidth->type);
    DWORD width;
    std::memcpy(&width, pWidth->pValue, 4);
    EXPECT_EQ(640u, width);
    // The file's text has no NUL: its last character gives way.
    const TagEntry* pModel = set.LoadTag({0x0110, TIFF_ASCII | TAG_ANY_COUNT, 1, nullptr}, &dir);
    ASSERT_NE(nullptr, pModel);
    // The count stays 4 because the NUL replaces the "D" and is not added behind it.
    EXPECT_EQ(4u, pModel->count);
    EXPECT_STREQ("ABC", reinterpret_cast<const char*>(pModel->pValue));
    // Already held: returned without reading, and only when of the stored type.
    EXPECT_EQ(set.Find(0x0100), set.LoadTag({0x0100, 0, 1, nullptr}, nullptr));
    // The file does hold a SHORT here, but the set is consulted first and has the tag as a LONG,
    // so the request gets null.
    EXPECT_EQ(nullptr, set.LoadTag({0x0100, TIFF_SHORT, 1, nullptr}, &dir));
    // With no directory to read from, a tag that isn't held gives null and no exception.
    EXPECT_EQ(nullptr, set.LoadTag({0x0101, TIFF_SHORT, 1, nullptr}, nullptr));
}

} // namespace
