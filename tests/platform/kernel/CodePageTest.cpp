/*
 * Checks conversion between multi-byte code pages and UTF-16, and how the process code page is
 * chosen. Tables of cases feed parameterized tests, which convert through ToWide and ToBytes or
 * call the Windows functions directly to look at sizes and last errors. The code page override and
 * the environment variables are process-wide state, so the order of set, check and restore inside
 * a test matters. The later tests map locale names to code pages and probe the lead byte limits of
 * 932.
 */
#include "platform/kernel/CodePage.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <string>

namespace {

// Asks for the size first, then converts into a string of just that size. The length is passed
// explicitly, so no terminator is counted. A failed conversion and an empty input both come back
// as an empty string, so callers compare the text or its size.
std::u16string ToWide(UINT cp, const std::string& bytes, DWORD flags = 0) {
    const int n = MultiByteToWideChar(cp, flags, bytes.data(), (int)bytes.size(), nullptr, 0);
    std::u16string out(n > 0 ? n : 0, u'\0');
    if (n > 0) {
        // The second call must write as many units as the first one promised. A mismatch fails the
        // running test, but the string is still returned.
        EXPECT_EQ(n,
                  MultiByteToWideChar(cp, flags, bytes.data(), (int)bytes.size(), out.data(), n));
    }
    return out;
}

// The reverse of ToWide, with the same two passes. Outside UTF-8 it passes a used flag, which
// makes an unrepresentable character come out as the default one instead of failing the call. The
// flag itself is not looked at; the caller notices the substitution when it compares the bytes.
std::string ToBytes(UINT cp, const std::u16string& text) {
    BOOL used = FALSE;
    // UTF-8 takes no default character.
    BOOL* usedOut = cp == CP_UTF8 ? nullptr : &used;
    const int n =
        WideCharToMultiByte(cp, 0, text.data(), (int)text.size(), nullptr, 0, nullptr, usedOut);
    std::string out(n > 0 ? n : 0, '\0');
    if (n > 0) {
        EXPECT_EQ(n, WideCharToMultiByte(cp, 0, text.data(), (int)text.size(), out.data(), n,
                                         nullptr, usedOut));
    }
    return out;
}

struct RoundTrip {
    // Becomes part of the test's name, so it must be unique within its table and made of letters
    // and digits.
    const char* name;
    UINT codePage;
    // Filled from a plain literal, which ends at the first zero byte, so a case cannot hold one
    // this way.
    std::string bytes;
    std::u16string text;
};

class CodePageRoundTrip : public ::testing::TestWithParam<RoundTrip> {};

TEST_P(CodePageRoundTrip, convertsBothWays) {
    const RoundTrip& c = GetParam();
    // The strict flag makes an invalid sequence fail rather than turn into a substitute. Byte 0x81
    // of 1252 therefore has to count as valid, giving U+0081.
    EXPECT_EQ(c.text, ToWide(c.codePage, c.bytes, MB_ERR_INVALID_CHARS));
    EXPECT_EQ(c.bytes, ToBytes(c.codePage, c.text));
}

// The counts differ between the two sides: 95 5C 5C is three bytes but two UTF-16 units, while the
// emoji's four bytes become a surrogate pair.
INSTANTIATE_TEST_SUITE_P(Texts, CodePageRoundTrip,
                         ::testing::Values(
                             // 0x5C is a backslash in 932, not the yen sign of strict Shift JIS.
                             RoundTrip{"cp932Backslash", 932, "C:\\a", u"C:\\a"},
                             // "表" ends in 0x5C: the trail byte must not split the character.
                             RoundTrip{"cp932TrailByte5C", 932, "\x95\x5C\\", u"表\\"},
                             RoundTrip{"cp932Kana", 932, "\x82\xA0\x83\x41", u"あア"},
                             RoundTrip{"cp1252Umlaut", 1252, "\xFC", u"ü"},
                             RoundTrip{"cp1252Euro", 1252, "\x80", u"€"},
                             RoundTrip{"cp1252UndefinedByte", 1252, "\x81", u"\u0081"},
                             RoundTrip{"utf8Emoji", CP_UTF8, "\xF0\x9F\x98\x80", u"\U0001F600"},
                             RoundTrip{"cp936", 936, "\xD6\xD0", u"中"},
                             RoundTrip{"cp949", 949, "\xB0\xA1", u"가"},
                             RoundTrip{"cp950", 950, "\xA4\xA4", u"中"}),
                         [](const auto& info) { return std::string(info.param.name); });

struct Invalid {
    const char* name;
    UINT codePage;
    std::string bytes;
};

class InvalidMultiByte : public ::testing::TestWithParam<Invalid> {};

// Each sequence is converted twice: strictly, where the result must be 0 with error 1113, and with
// no flags, where some output must still appear.
TEST_P(InvalidMultiByte, failsWithNoTranslationOnlyWhenAskedTo) {
    const Invalid& c = GetParam();
    WCHAR out[16];
    // Cleared so that the code read below can only come from the strict call.
    SetLastError(0);
    EXPECT_EQ(0, MultiByteToWideChar(c.codePage, MB_ERR_INVALID_CHARS, c.bytes.data(),
                                     (int)c.bytes.size(), out, 16));
    EXPECT_EQ(1113u, GetLastError());
    EXPECT_GT(MultiByteToWideChar(c.codePage, 0, c.bytes.data(), (int)c.bytes.size(), out, 16), 0);
}

// C0 AF spells a slash in two bytes where one is enough, E3 81 lacks the third byte of a
// character, and ED A0 80 encodes the surrogate U+D800. In 932, 0x82 needs a trail byte, and 0x20
// cannot be one.
INSTANTIATE_TEST_SUITE_P(Sequences, InvalidMultiByte,
                         ::testing::Values(Invalid{"utf8LoneContinuation", CP_UTF8, "a\x80"},
                                           Invalid{"utf8Overlong", CP_UTF8, "\xC0\xAF"},
                                           Invalid{"utf8Truncated", CP_UTF8, "\xE3\x81"},
                                           Invalid{"utf8Surrogate", CP_UTF8, "\xED\xA0\x80"},
                                           Invalid{"cp932LoneLeadByte", 932, "\x82"},
                                           Invalid{"cp932BadTrailByte", 932, "\x82\x20"}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace

TEST(MultiByteToWideChar, followsTheWindowsSizingRules) {
    WCHAR out[8] = {};
    // -1 counts the terminator, an explicit length does not.
    EXPECT_EQ(4, MultiByteToWideChar(CP_UTF8, 0, "abc", -1, nullptr, 0));
    EXPECT_EQ(3, MultiByteToWideChar(CP_UTF8, 0, "abc", 3, nullptr, 0));
    EXPECT_EQ(4, MultiByteToWideChar(CP_UTF8, 0, "abc", -1, out, 8));
    EXPECT_EQ(u'\0', out[3]);
    SetLastError(0);
    // "abc" with its terminator needs four units, so three is one short and the call fails instead
    // of cutting the text.
    EXPECT_EQ(0, MultiByteToWideChar(CP_UTF8, 0, "abc", -1, out, 3));
    EXPECT_EQ(122u, GetLastError());
    SetLastError(0);
    // A length of 0 is an error, not an empty conversion.
    EXPECT_EQ(0, MultiByteToWideChar(CP_UTF8, 0, "abc", 0, out, 8));
    EXPECT_EQ(87u, GetLastError());
    SetLastError(0);
    EXPECT_EQ(0, MultiByteToWideChar(CP_UTF8, 0, nullptr, 3, out, 8));
    EXPECT_EQ(87u, GetLastError());
}

TEST(WideCharToMultiByte, sizesAndFailsOnAShortBuffer) {
    char out[8] = {};
    // One byte for the a, three for the kana and one for the terminator make 5.
    EXPECT_EQ(5, WideCharToMultiByte(CP_UTF8, 0, u"aあ", -1, nullptr, 0, nullptr, nullptr));
    SetLastError(0);
    EXPECT_EQ(0, WideCharToMultiByte(CP_UTF8, 0, u"aあ", -1, out, 4, nullptr, nullptr));
    EXPECT_EQ(122u, GetLastError());
    EXPECT_EQ(5, WideCharToMultiByte(CP_UTF8, 0, u"aあ", -1, out, 8, nullptr, nullptr));
    EXPECT_STREQ("a\xE3\x81\x82", out);
}

TEST(WideCharToMultiByte, failsOnAnUnrepresentableCharacterUnlessADefaultIsWanted) {
    char out[8] = {};
    SetLastError(0);
    // One character with room for two bytes: the buffer is large enough, so the failure is about
    // the character.
    EXPECT_EQ(0, WideCharToMultiByte(1252, 0, u"あ", 1, out, 2, nullptr, nullptr));
    EXPECT_EQ(1113u, GetLastError());
    BOOL used = FALSE;
    // Passing the used flag alone is enough to ask for a default, which is then a question mark.
    EXPECT_EQ(2, WideCharToMultiByte(1252, 0, u"aあ", 2, out, 8, nullptr, &used));
    EXPECT_EQ(TRUE, used);
    EXPECT_EQ(std::string("a?"), std::string(out, 2));
    // Naming a default character is enough too, even without the used flag.
    EXPECT_EQ(1, WideCharToMultiByte(1252, 0, u"あ", 1, out, 8, "#", nullptr));
    EXPECT_EQ('#', out[0]);
}

TEST(WideCharToMultiByte, writesALoneSurrogateAsReplacementInUtf8UnlessStrict) {
    // There is no terminator, so the calls must pass the length 3.
    const char16_t lone[] = {u'a', 0xD800, u'b'};
    char out[8] = {};
    EXPECT_EQ(5, WideCharToMultiByte(CP_UTF8, 0, lone, 3, out, 8, nullptr, nullptr));
    // The literal is split because b is a hex digit and would otherwise be read as part of \xBD.
    // The replacement character takes three bytes, so the total is 1 + 3 + 1 = 5.
    EXPECT_EQ(std::string("a\xEF\xBF\xBD"
                          "b"),
              std::string(out, 5));
    SetLastError(0);
    EXPECT_EQ(
        0, WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, lone, 3, out, 8, nullptr, nullptr));
    EXPECT_EQ(1113u, GetLastError());
    SetLastError(0);
    BOOL used;
    // The text is harmless here; it is the used flag that UTF-8 refuses. ToBytes passes null for
    // the same reason.
    EXPECT_EQ(0, WideCharToMultiByte(CP_UTF8, 0, u"a", 1, out, 8, nullptr, &used));
    EXPECT_EQ(87u, GetLastError());
}

TEST(CodePage, acpFollowsTheTestOverrideAndConvertsThroughIt) {
    // The override outlives the test, so the old value is kept and put back at the end. The checks
    // are EXPECTs, which let the test run on to that line after a mismatch.
    const UINT saved = GetACP();
    QvltSetCodePageForTesting(932);
    EXPECT_EQ(932u, GetACP());
    EXPECT_TRUE(IsDBCSLeadByte(0x82));
    EXPECT_EQ(u"あ", ToWide(CP_ACP, "\x82\xA0"));
    QvltSetCodePageForTesting(1252);
    EXPECT_FALSE(IsDBCSLeadByte(0x82));
    // The same two bytes are now two characters, a low quotation mark and a no-break space.
    EXPECT_EQ(u"\u201A\u00A0", ToWide(CP_ACP, "\x82\xA0"));
    QvltSetCodePageForTesting(saved);
}

struct LocaleCase {
    const char* name;
    const char* locale;
    UINT codePage;
};

class CodePageOfLocale : public ::testing::TestWithParam<LocaleCase> {};

TEST_P(CodePageOfLocale, isTheWindowsOne) {
    // The encoding suffix does not decide the result: ja_JP.UTF-8 still gives 932. For Chinese the
    // region does, with CN giving 936 and TW 950.
    EXPECT_EQ(GetParam().codePage, qvlt::CodePageForLocale(GetParam().locale));
}

INSTANTIATE_TEST_SUITE_P(Locales, CodePageOfLocale,
                         ::testing::Values(LocaleCase{"japaneseUtf8", "ja_JP.UTF-8", 932},
                                           LocaleCase{"japaneseBare", "ja", 932},
                                           LocaleCase{"simplifiedChinese", "zh_CN.UTF-8", 936},
                                           LocaleCase{"traditionalChinese", "zh_TW.Big5", 950},
                                           LocaleCase{"korean", "ko_KR", 949},
                                           LocaleCase{"german", "de_DE.UTF-8", 1252},
                                           LocaleCase{"posix", "C", 1252},
                                           LocaleCase{"unset", nullptr, 1252}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(CodePage, settingNamesTheProcessCodePageBeforeTheLocale) {
    // Both sources are set to different code pages, so 949 shows that the setting wins over LANG.
    setenv("QVLT_CODEPAGE", "949", 1);
    setenv("LANG", "ja_JP.UTF-8", 1);
    EXPECT_EQ(949u, qvlt::ChooseProcessCodePage());
    // A value that is no code page is passed over, and the locale decides. The other variables are
    // removed so that LANG, set above, is left to give 932.
    setenv("QVLT_CODEPAGE", "nonsense", 1);
    unsetenv("LC_ALL");
    unsetenv("LC_CTYPE");
    unsetenv("QVLT_LOCALE");
    EXPECT_EQ(932u, qvlt::ChooseProcessCodePage());
    unsetenv("QVLT_CODEPAGE");
}

// The lead bytes of code page 932 are 0x81-0x9F and 0xE0-0xFC; every other
// byte is a character of its own, so the byte after it is read alone.
struct LeadByteCase {
    unsigned char byte;
    bool lead;
};

// Holds both sides of each limit, so a range that is off by one at either end fails.
constexpr LeadByteCase kCp932LeadLimits[] = {{0x80, false}, {0x81, true},  {0x9F, true},
                                             {0xA0, false}, {0xDF, false}, {0xE0, true},
                                             {0xFC, true},  {0xFD, false}};

// The second byte is 'A', which is a valid trail byte and also a character by itself. One
// resulting unit means it was taken as a trail, two mean it was read alone.
TEST(CodePage932, takesTheByteAfterALeadByteAsItsTrailAndNoOtherByte) {
    for (const LeadByteCase& c : kCp932LeadLimits) {
        const std::string bytes = {static_cast<char>(c.byte), 'A'};
        const std::u16string wide = ToWide(932, bytes);
        // The byte is printed as a hex number, since most of these have no readable character.
        EXPECT_EQ(c.lead, IsDBCSLeadByteEx(932, c.byte) != FALSE) << std::hex << int(c.byte);
        if (c.lead) {
            // Stops the test here on a wrong size, because the next line indexes the string.
            ASSERT_EQ(1u, wide.size()) << std::hex << int(c.byte);
            EXPECT_NE(u'A', wide[0]);
        } else {
            ASSERT_EQ(2u, wide.size()) << std::hex << int(c.byte);
            EXPECT_EQ(u'A', wide[1]);
            // A byte of its own is a character, also when invalid ones are refused.
            EXPECT_EQ(2u, ToWide(932, bytes, MB_ERR_INVALID_CHARS).size())
                << std::hex << int(c.byte);
            EXPECT_EQ(bytes, ToBytes(932, wide)) << std::hex << int(c.byte);
        }
    }
}
