// Shooting dates as the host reads them from Exif text and from files.
#include <gtest/gtest.h>
#include <string>

#include "hostapp/QVLTAdjust/PhotoMetadata.h"
#include "tests/hostapp/HostFixtures.h"

namespace {

struct DateCase {
    const char* text;
    bool valid;
    WORD year, month, day, hour, minute, second;
};

void PrintTo(const DateCase& c, std::ostream* os) {
    *os << '"' << c.text << '"';
}

class ExifDateText : public ::testing::TestWithParam<DateCase> {};

// "YYYY:MM:DD HH:MM:SS"; every field within its calendar range, a leap
// second kept as 59; anything else is no date and leaves the time as it was.
TEST_P(ExifDateText, isADateOnlyWithinTheCalendarRanges) {
    const DateCase& c = GetParam();
    SYSTEMTIME st{};
    st.wYear = 77;
    EXPECT_EQ(c.valid, qvlt::host::ParseExifDateTime(c.text, st));
    if (!c.valid) {
        EXPECT_EQ(77, st.wYear);
        return;
    }
    EXPECT_EQ(c.year, st.wYear);
    EXPECT_EQ(c.month, st.wMonth);
    EXPECT_EQ(c.day, st.wDay);
    EXPECT_EQ(c.hour, st.wHour);
    EXPECT_EQ(c.minute, st.wMinute);
    EXPECT_EQ(c.second, st.wSecond);
}

INSTANTIATE_TEST_SUITE_P(
    Texts, ExifDateText,
    ::testing::Values(
        DateCase{"2004:05:06 07:08:09", true, 2004, 5, 6, 7, 8, 9},
        DateCase{"0001:01:01 00:00:00", true, 1, 1, 1, 0, 0, 0},
        DateCase{"9999:12:31 23:59:59", true, 9999, 12, 31, 23, 59, 59},
        DateCase{"2004:05:06 07:08:60", true, 2004, 5, 6, 7, 8, 59},
        DateCase{"2004:05:06 07:08:09 and more", true, 2004, 5, 6, 7, 8, 9},
        DateCase{"0000:00:00 00:00:00", false}, DateCase{"0000:01:01 00:00:00", false},
        DateCase{"2004:00:06 07:08:09", false}, DateCase{"2004:13:06 07:08:09", false},
        DateCase{"2004:05:00 07:08:09", false}, DateCase{"2004:05:32 07:08:09", false},
        DateCase{"2004:05:06 24:08:09", false}, DateCase{"2004:05:06 07:60:09", false},
        DateCase{"2004:05:06 07:08:61", false},
        DateCase{"2004:05:06 07:08:0", false}, // one character short
        DateCase{"    :  :     :  :  ", false}, DateCase{"2004-05-06 07:08:09", false}));

struct DateTags {
    const char* name;
    const char* original;  // DateTimeOriginal, or null for none
    const char* digitized; // DateTimeDigitized, or null for none
    WORD year;             // 0: no shooting date
};

void PrintTo(const DateTags& c, std::ostream* os) {
    *os << c.name;
}

class ShootingDate : public ::testing::TestWithParam<DateTags> {};

// DateTimeOriginal, else DateTimeDigitized, each only when it is a date; the
// file's DateTime (the last edit) is never the shooting date.
TEST_P(ShootingDate, comesFromTheFirstTagHoldingADate) {
    const std::string path = qvlt::test::MakeTempFolder("dates") + "/dated.jpg";
    ASSERT_TRUE(qvlt::test::WriteJpeg(path, qvlt::test::QuadrantPicture(16, 16)));
    ASSERT_TRUE(qvlt::test::SetExifTag(path, "Exif.Image.DateTime", "2011:11:11 11:11:11"));
    if (GetParam().original)
        ASSERT_TRUE(
            qvlt::test::SetExifTag(path, "Exif.Photo.DateTimeOriginal", GetParam().original));
    if (GetParam().digitized)
        ASSERT_TRUE(
            qvlt::test::SetExifTag(path, "Exif.Photo.DateTimeDigitized", GetParam().digitized));
    qvlt::host::PhotoFacts facts;
    ASSERT_TRUE(qvlt::host::ReadPhotoFacts(path, facts));
    EXPECT_EQ(GetParam().year, facts.stShot.wYear);
}

INSTANTIATE_TEST_SUITE_P(
    Tags, ShootingDate,
    ::testing::Values(DateTags{"Both", "2001:02:03 04:05:06", "2002:02:03 04:05:06", 2001},
                      DateTags{"DigitizedOnly", nullptr, "2002:02:03 04:05:06", 2002},
                      DateTags{"UnsetOriginal", "0000:00:00 00:00:00", "2002:02:03 04:05:06", 2002},
                      DateTags{"Neither", nullptr, nullptr, 0},
                      DateTags{"NeitherADate", "0000:00:00 00:00:00", "    :  :     :  :  ", 0}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
