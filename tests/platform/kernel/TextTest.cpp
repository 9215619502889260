// UTF-8 <-> UTF-16 of the platform's own text: every length of sequence,
// surrogate pairs, and each kind of invalid input turned into U+FFFD; then
// a name outside the basic plane through the wide file calls.
#include <windows.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "kernel/Text.h"
#include "tests/support/TempDir.h"

namespace {

// One row serves either direction: the first test decodes utf8 and expects wide, the second
// encodes wide and expects utf8.
struct Utf8Case {
    const char* name;
    std::string utf8;
    std::u16string wide;
};

// How many U+FFFD come out depends on where a sequence breaks. C0 and F5 can never lead, so C0 AF
// gives two, one for each byte, while E0 80 AF has a possible lead and gives one for the whole. A
// sequence cut short must not swallow what follows: E2 82 and then A gives U+FFFD and A. Some
// literals are split because "\x82A" would read the A as another hex digit.
TEST(Utf8ToWide, decodesEveryLengthAndReplacesEachInvalidSequenceOnce) {
    const Utf8Case cases[] = {
        {"ASCII", "a~", u"a~"},
        {"two bytes", "\xC3\xA9", u"\u00E9"},
        {"lowest two-byte", "\xC2\x80", u"\u0080"},
        {"three bytes", "\xE2\x82\xAC", u"\u20AC"},
        {"highest of the plane", "\xEF\xBF\xBF", u"\uFFFF"},
        {"four bytes", "\xF0\x9F\x98\x80", u"\U0001F600"},
        {"highest code point", "\xF4\x8F\xBF\xBF", u"\U0010FFFF"},
        {"above the highest", "\xF4\x90\x80\x80", u"\uFFFD"},
        {"overlong two bytes", "\xC0\xAF", u"\uFFFD\uFFFD"},
        {"overlong three bytes", "\xE0\x80\xAF", u"\uFFFD"},
        {"overlong four bytes", "\xF0\x8F\xBF\xBF", u"\uFFFD"},
        {"encoded surrogate", "\xED\xA0\x80", u"\uFFFD"},
        {"cut at the end", "a\xE2\x82", u"a\uFFFD"},
        {"cut before ASCII",
         "\xE2\x82"
         "A",
         u"\uFFFDA"},
        {"lead before ASCII",
         "\xC3"
         "A",
         u"\uFFFDA"},
        {"lone continuation",
         "a\x80"
         "b",
         u"a\uFFFDb"},
        {"lead above F4", "\xF5\x80", u"\uFFFD\uFFFD"},
        {"byte FF", "\xFF", u"\uFFFD"},
    };
    for (const Utf8Case& c : cases)
        EXPECT_EQ(c.wide, qvlt::Utf8ToWide(c.utf8)) << c.name;
}

TEST(WideToUtf8, pairsSurrogatesAndReplacesUnpairedOnes) {
    const Utf8Case cases[] = {
        {"two bytes", "\xC3\xA9", u"\u00E9"},
        {"three bytes", "\xE2\x82\xAC", u"\u20AC"},
        {"pair", "\xF0\x9F\x98\x80", u"\U0001F600"},
        {"highest pair", "\xF4\x8F\xBF\xBF", u"\U0010FFFF"},
        {"high surrogate at the end", "a\xEF\xBF\xBD", std::u16string(u"a") + char16_t(0xD83D)},
        {"high surrogate before ASCII",
         "\xEF\xBF\xBD"
         "A",
         std::u16string(1, char16_t(0xD83D)) + u"A"},
        {"low surrogate alone", "\xEF\xBF\xBD", std::u16string(1, char16_t(0xDE00))},
        {"two high surrogates", "\xEF\xBF\xBD\xF0\x9F\x98\x80",
         std::u16string{char16_t(0xD83D), char16_t(0xD83D), char16_t(0xDE00)}},
    };
    for (const Utf8Case& c : cases)
        EXPECT_EQ(c.utf8, qvlt::WideToUtf8(c.wide)) << c.name;
}

TEST(WideNames, aNameOutsideTheBasicPlaneIsStoredAsItsUtf8) {
    qvlt::test::TempDir dir("widenames");
    const std::string ascii = dir.Root().string();
    // Copying byte by byte is right only for ASCII, so the temporary folder's path has to be plain
    // ASCII.
    const std::u16string root(ascii.begin(), ascii.end());
    const std::u16string wide = root + u"/caf\u00E9 \U0001F600.txt";
    HANDLE h = CreateFileW(wide.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
    ASSERT_NE(INVALID_HANDLE_VALUE, h);
    CloseHandle(h);
    // Looks for the UTF-8 bytes through the standard library, independently of the wide calls:
    // U+1F600, a pair of units in the name above, must be the four bytes F0 9F 98 80 on the disk.
    EXPECT_TRUE(std::filesystem::exists(dir / "caf\xC3\xA9 \xF0\x9F\x98\x80.txt"));
    WIN32_FIND_DATAW found;
    // The way back: the name read from the folder must be turned into the same UTF-16, pair
    // included.
    HANDLE find = FindFirstFileW((root + u"/*.txt").c_str(), &found);
    ASSERT_NE(INVALID_HANDLE_VALUE, find);
    EXPECT_EQ(std::u16string(u"caf\u00E9 \U0001F600.txt"), std::u16string(found.cFileName));
    FindClose(find);
    EXPECT_TRUE(DeleteFileW(wide.c_str()));
}

} // namespace
