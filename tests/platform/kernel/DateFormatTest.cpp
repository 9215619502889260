/*
 * Checks date and time formatting against expected texts for several locales, then the buffer,
 * code page and error rules, and last the conversion between calendar time and file time. A table
 * drives the Formats fixture, which sets a test locale, formats through LOCALE_USER_DEFAULT and
 * drops the locale again in TearDown. Tests outside the fixture set and reset the locale
 * themselves, because it is shared by the whole process.
 */
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

namespace {

// Sunday 5 May 2024, 14:07:09.
const SYSTEMTIME kAfternoon = {2024, 5, 3 /* wrong on purpose: ignored */, 5, 14, 7, 9, 0};
// Thursday 1 February 2024, 00:05:03.
const SYSTEMTIME kMidnight = {2024, 2, 4, 1, 0, 5, 3, 0};

struct FormatCase {
    const char* name;
    const char* locale;
    // Picks the function under test: GetDateFormatW when true, GetTimeFormatW when false. The
    // flags must belong to the same one.
    bool isDate;
    DWORD flags;
    const char16_t* picture; // null: the locale's own
    // Only the pointer is stored, so it has to refer to something that outlives the table, such as
    // the constants above.
    const SYSTEMTIME* when;
    const char16_t* expected;
};

class Formats : public ::testing::TestWithParam<FormatCase> {
protected:
    // Runs after a failed check too, so one case's locale does not leak into the next test.
    void TearDown() override { QvltSetLocaleForTesting(nullptr); }
};

TEST_P(Formats, matchTheLocaleTables) {
    const FormatCase& c = GetParam();
    // Must come before the formatting call, which names only the user default and gets the real
    // locale from here.
    QvltSetLocaleForTesting(c.locale);
    WCHAR out[64] = {};
    const int n = c.isDate
                      ? GetDateFormatW(LOCALE_USER_DEFAULT, c.flags, c.when, c.picture, out, 64)
                      : GetTimeFormatW(LOCALE_USER_DEFAULT, c.flags, c.when, c.picture, out, 64);
    EXPECT_EQ(std::u16string(c.expected), std::u16string(out));
    // The returned count includes the terminator: "5/5/2024" has 8 characters, so 9 is expected.
    EXPECT_EQ(static_cast<int>(std::u16string(c.expected).size()) + 1, n);
}

// Hour 0 is 12 AM in the US format but 0 in the Japanese one. The weekday comes from the date:
// kAfternoon carries 3, yet Sunday is expected. In a picture, quoted text is copied as it stands
// and a doubled quote inside it gives one apostrophe, while a single t gives only the first letter
// of AM or PM.
INSTANTIATE_TEST_SUITE_P(
    Cases, Formats,
    ::testing::Values(
        FormatCase{"usShortDate", "en-US", true, DATE_SHORTDATE, nullptr, &kAfternoon, u"5/5/2024"},
        FormatCase{"usDefaultIsShort", "en_US.UTF-8", true, 0, nullptr, &kMidnight, u"2/1/2024"},
        FormatCase{"usLongDate", "en-US", true, DATE_LONGDATE, nullptr, &kAfternoon,
                   u"Sunday, May 5, 2024"},
        FormatCase{"usTime", "en-US", false, 0, nullptr, &kAfternoon, u"2:07:09 PM"},
        FormatCase{"usMidnightIsTwelve", "en-US", false, 0, nullptr, &kMidnight, u"12:05:03 AM"},
        FormatCase{"usNoSeconds", "en-US", false, TIME_NOSECONDS, nullptr, &kAfternoon, u"2:07 PM"},
        FormatCase{"usForced24Hours", "en-US", false, TIME_FORCE24HOURFORMAT | TIME_NOTIMEMARKER,
                   nullptr, &kAfternoon, u"14:07:09"},
        FormatCase{"jaShortDate", "ja_JP.UTF-8", true, DATE_SHORTDATE, nullptr, &kMidnight,
                   u"2024/02/01"},
        FormatCase{"jaLongDate", "ja-JP", true, DATE_LONGDATE, nullptr, &kAfternoon,
                   u"2024年5月5日"},
        FormatCase{"jaTime", "ja-JP", false, 0, nullptr, &kMidnight, u"0:05:03"},
        FormatCase{"pictureWithNamesAndQuotes", "en-US", true, 0, u"ddd dd MMM yy 'o''clock' g",
                   &kMidnight, u"Thu 01 Feb 24 o'clock A.D."},
        FormatCase{"japaneseNamesFromPicture", "ja-JP", true, 0, u"dddd MMMM", &kAfternoon,
                   u"日曜日 5月"},
        FormatCase{"timePictureKeepsLiteralLetters", "en-US", false, 0, u"HH'h'mm t", &kMidnight,
                   u"00h05 A"}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace

TEST(DateFormat, followsTheWindowsBufferRules) {
    QvltSetLocaleForTesting("en-US");
    char out[16];
    // A size of 0 asks for the space needed and writes nothing, so the null buffer is allowed.
    EXPECT_EQ(
        9, GetDateFormatA(LOCALE_USER_DEFAULT, DATE_SHORTDATE, &kAfternoon, nullptr, nullptr, 0));
    SetLastError(0);
    // Eight bytes would hold the text but not its terminator, so the call fails.
    EXPECT_EQ(0, GetDateFormatA(LOCALE_USER_DEFAULT, DATE_SHORTDATE, &kAfternoon, nullptr, out, 8));
    EXPECT_EQ(122u, GetLastError());
    EXPECT_EQ(9, GetDateFormatA(LOCALE_USER_DEFAULT, DATE_SHORTDATE, &kAfternoon, nullptr, out, 9));
    EXPECT_STREQ("5/5/2024", out);
    // "2:07:09 PM" is 10 characters, plus the terminator.
    EXPECT_EQ(11, GetTimeFormatA(LOCALE_USER_DEFAULT, 0, &kAfternoon, nullptr, nullptr, 0));
    QvltSetLocaleForTesting(nullptr);
}

TEST(DateFormat, ansiResultIsInTheProcessCodePage) {
    const UINT saved = GetACP();
    QvltSetCodePageForTesting(932);
    QvltSetLocaleForTesting("ja-JP");
    char out[32];
    // Counted in bytes, not characters: five digits, three kanji of two bytes each and the
    // terminator would be 12, but the year has four digits and month and day one each, so it is 6
    // + 6 + 1 = 13.
    ASSERT_EQ(13,
              GetDateFormatA(LOCALE_USER_DEFAULT, DATE_LONGDATE, &kAfternoon, nullptr, out, 32));
    // The literal is split before each 5, which would otherwise be read as another hex digit of
    // the escape.
    EXPECT_STREQ("2024\x94\x4E"
                 "5\x8C\x8E"
                 "5\x93\xFA",
                 out); // 2024年5月5日 in 932
    QvltSetLocaleForTesting(nullptr);
    QvltSetCodePageForTesting(saved);
}

TEST(DateFormat, refusesBadFlagsDatesTimesAndBuffers) {
    // Static, because the lambdas below become plain function pointers and so cannot capture
    // locals.
    static WCHAR out[32];
    // The third field is the weekday and the fourth the day, so this is 29 February of a year that
    // is not a leap year.
    static const SYSTEMTIME badDay = {2023, 2, 0, 29, 0, 0, 0, 0};
    static const SYSTEMTIME badHour = {2024, 1, 0, 1, 24, 0, 0, 0};
    struct Refusal {
        const char* name;
        int (*call)();
        DWORD error;
    };
    const Refusal refusals[] = {
        {"twoForms",
         [] {
             // Short and long form exclude each other.
             return GetDateFormatW(LOCALE_USER_DEFAULT, DATE_SHORTDATE | DATE_LONGDATE, &kAfternoon,
                                   nullptr, out, 32);
         },
         1004},
        {"formWithPicture",
         [] {
             // A form flag picks the locale's own picture, so it cannot be combined with a given
             // one.
             return GetDateFormatW(LOCALE_USER_DEFAULT, DATE_SHORTDATE, &kAfternoon, u"yyyy", out,
                                   32);
         },
         1004},
        {"february29In2023",
         [] { return GetDateFormatW(LOCALE_USER_DEFAULT, 0, &badDay, nullptr, out, 32); }, 87},
        {"hour24",
         [] { return GetTimeFormatW(LOCALE_USER_DEFAULT, 0, &badHour, nullptr, out, 32); }, 87},
        {"sizeWithoutBuffer",
         [] { return GetDateFormatW(LOCALE_USER_DEFAULT, 0, &kAfternoon, nullptr, nullptr, 32); },
         87},
        {"negativeSize",
         [] { return GetDateFormatW(LOCALE_USER_DEFAULT, 0, &kAfternoon, nullptr, out, -1); }, 87},
        {"unknownLocale", [] { return GetDateFormatW(0x0407, 0, &kAfternoon, nullptr, out, 32); },
         87},
    };
    for (const Refusal& r : refusals) {
        // Reset for each case, so that an error left by the one before cannot pass for this one's.
        SetLastError(0);
        EXPECT_EQ(0, r.call()) << r.name;
        EXPECT_EQ(r.error, GetLastError()) << r.name;
    }
}

TEST(DateFormat, nullDateMeansNow) {
    SYSTEMTIME now;
    GetLocalTime(&now);
    WCHAR out[32];
    ASSERT_GT(GetDateFormatW(LOCALE_USER_DEFAULT, 0, nullptr, u"yyyy", out, 32), 0);
    // The picture gives four digits, so narrowing the first four units loses nothing.
    EXPECT_EQ(std::to_string(now.wYear), std::string(out, out + 4));
}

TEST(FileTime, convertsToCalendarTimeAndBack) {
    // The weekday is given as 0 although the date is a Monday. The way back must work it out from
    // the date and return 1.
    SYSTEMTIME st = {2004, 5, 0, 31, 23, 59, 58, 123};
    FILETIME ft;
    ASSERT_TRUE(SystemTimeToFileTime(&st, &ft));
    SYSTEMTIME back;
    ASSERT_TRUE(FileTimeToSystemTime(&ft, &back));
    EXPECT_EQ(2004, back.wYear);
    EXPECT_EQ(5, back.wMonth);
    EXPECT_EQ(31, back.wDay);
    EXPECT_EQ(1, back.wDayOfWeek); // a Monday
    EXPECT_EQ(23, back.wHour);
    EXPECT_EQ(58, back.wSecond);
    EXPECT_EQ(123, back.wMilliseconds);
    // A file time counts from the start of 1601, so zero is 1 January of that year, also a Monday.
    FILETIME epoch = {0, 0};
    ASSERT_TRUE(FileTimeToSystemTime(&epoch, &back));
    EXPECT_EQ(1601, back.wYear);
    EXPECT_EQ(1, back.wDayOfWeek);
}
