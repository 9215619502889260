/*
 * Covers the text helpers: conversion between UTF-8, UTF-16 and the system's 8-bit code page,
 * printf-style formatting, hex dumps and path handling. The code page is process-wide state set
 * through QvltSetCodePageForTesting, so a test that changes it must put it back to 0, by hand or
 * through the ACodePageConversion fixture. Expected texts are mostly spelled as bytes, which keeps
 * them independent of the source file's encoding.
 */
#include "module/runtime/TextConvert.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <string>

namespace {

// name becomes part of the test's name through the lambda at the end of the list, so it must be
// unique and made of letters and digits.
struct WideCase {
    const char* name;
    std::string utf8;
    std::u16string utf16;
};

class AUtf8ToWideConversion : public testing::TestWithParam<WideCase> {};

TEST_P(AUtf8ToWideConversion, givesTheUtf16Units) {
    EXPECT_EQ(GetParam().utf16, Utf8ToWide(GetParam().utf8));
}

// Two bytes C3 BC join as 3 * 64 + 0x3C = 0xFC. Only the low six bits of a following byte count,
// so C3 3C gives the same unit. Beyond U+FFFF, 0x10000 is taken off first: U+1F600 leaves 0xF600,
// whose upper and lower ten bits make D83D and DE00. A cut-short sequence or a zero byte ends the
// text but keeps what came before.
INSTANTIATE_TEST_SUITE_P(
    Sequences, AUtf8ToWideConversion,
    testing::Values(
        WideCase{"Ascii", "abc", u"abc"},
        WideCase{"TwoBytes", "\xC3\xBC", std::u16string(1, char16_t(0x00FC))},
        WideCase{"ThreeBytes", "\xE6\x97\xA5", std::u16string(1, char16_t(0x65E5))},
        WideCase{"FourBytesBecomeASurrogatePair", "\xF0\x9F\x98\x80",
                 std::u16string{char16_t(0xD83D), char16_t(0xDE00)}},
        WideCase{"HighestPlane", "\xF4\x8F\xBF\xBF",
                 std::u16string{char16_t(0xDBFF), char16_t(0xDFFF)}},
        WideCase{"CutShortThreeByteEndsTheResult", "a\xE6\x97", std::u16string(u"a")},
        WideCase{"CutShortFourByteEndsTheResult", "ab\xF0\x9F\x98", std::u16string(u"ab")},
        WideCase{"EmbeddedZeroEndsTheText", std::string("ab\0\xE6", 4), std::u16string(u"ab")},
        WideCase{"ContinuationBytesTakenAsTheyCome", "\xC3\x3C",
                 std::u16string(1, char16_t(0x00FC))},
        WideCase{"Empty", "", std::u16string()}),
    [](const testing::TestParamInfo<WideCase>& info) { return info.param.name; });

TEST(AUtf8ToWideConversion, neverReadsPastTheZeroOfACutShortSequence) {
    // Text too long for the string's inline buffer, so that it lies on the heap
    // and ASan reports any read past its terminator.
    const std::string head(24, 'x');
    const std::u16string wideHead(24, u'x');
    for (const char* lead : {"\xC3", "\xE6", "\xE6\x97", "\xF0", "\xF0\x9F", "\xF0\x9F\x98"}) {
        std::string text = head + lead;
        // Drops spare capacity, which would otherwise let a read past the terminator stay inside
        // the allocation.
        text.shrink_to_fit();
        EXPECT_EQ(wideHead, Utf8ToWide(text)) << text.size();
    }
    // The 8-bit conversion takes at most three bytes per character.
    QvltSetCodePageForTesting(1252);
    // The three-byte start of a four-byte sequence is left out here, since it would fill the three
    // bytes and not count as cut short.
    for (const char* lead : {"\xC3", "\xE6", "\xE6\x97", "\xF0", "\xF0\x9F"}) {
        std::string text = head + lead;
        text.shrink_to_fit();
        EXPECT_EQ(head, Utf8ToAnsi(text)) << text.size();
    }
    // This test has no fixture to do it, and the EXPECT checks above do not return early, so the
    // reset is reached even when one fails.
    QvltSetCodePageForTesting(0);
}

// Runs the conversions under a given system code page.
class ACodePageConversion : public testing::Test {
protected:
    // Runs after a failed assertion too, so one test cannot leave its code page to the next.
    void TearDown() override { QvltSetCodePageForTesting(0); }
};

TEST_F(ACodePageConversion, writesJapaneseTextInTheDoubleByteForm) {
    QvltSetCodePageForTesting(932);
    // "日本" in UTF-8 and in code page 932.
    EXPECT_EQ("\x93\xfa\x96\x7b", Utf8ToAnsi("\xE6\x97\xA5\xE6\x9C\xAC"));
    EXPECT_EQ("a\x82\xa0z", Utf8ToAnsi("a\xE3\x81\x82z"));
}

TEST_F(ACodePageConversion, givesNothingForJapaneseTextOnAWesternCodePage) {
    QvltSetCodePageForTesting(1252);
    // One character the code page lacks empties the whole result, including the \"abc\" in front
    // of it. Callers cannot tell this from empty input by the result alone.
    EXPECT_EQ("", Utf8ToAnsi("abc\xE6\x97\xA5"));
    EXPECT_EQ("caf\xE9", Utf8ToAnsi("caf\xC3\xA9"));
}

TEST_F(ACodePageConversion, readsWesternBytesBackAsUtf8) {
    QvltSetCodePageForTesting(1252);
    EXPECT_EQ("\xC3\xBC", AnsiToUtf8("\xFC"));
    // The euro sign, 0x80 in code page 1252, is U+20AC: three UTF-8 bytes.
    EXPECT_EQ("x\xE2\x82\xAC", AnsiToUtf8("x\x80"));
}

TEST_F(ACodePageConversion, readsDoubleByteCharactersBackAsUtf8) {
    QvltSetCodePageForTesting(932);
    EXPECT_EQ("\xE6\x97\xA5\xE6\x9C\xAC", AnsiToUtf8("\x93\xfa\x96\x7b"));
    // Half-width katakana is one byte in code page 932.
    EXPECT_EQ("a\xEF\xBD\xB1", AnsiToUtf8("a\xB1"));
}

TEST_F(ACodePageConversion, givesNothingForALeadByteWithoutItsTrailByte) {
    QvltSetCodePageForTesting(932);
    std::string text = "ab\x93";
    text.shrink_to_fit();
    // The leading \"ab\" is lost as well, unlike in Utf8ToWide, which keeps the text before a
    // broken sequence.
    EXPECT_EQ("", AnsiToUtf8(text));
}

TEST_F(ACodePageConversion, roundTripsTextOfTheCodePage) {
    QvltSetCodePageForTesting(932);
    // Two double-byte characters followed by plain ASCII, so both widths occur in one string.
    const std::string utf8 = "\xE5\x86\x99\xE7\x9C\x9F DSC_0001.JPG";
    EXPECT_EQ(utf8, AnsiToUtf8(Utf8ToAnsi(utf8)));
}

TEST(AFormattedString, hasNoLengthLimit) {
    const std::string part(5000, 'q');
    // The result is 5005 characters, and the number after the long part shows that the end was not
    // cut.
    const std::string out = FormatString("<%s|%d>", part.c_str(), 42);
    EXPECT_EQ("<" + part + "|42>", out);
}

TEST(AFormattedString, isEmptyForAnEmptyResult) {
    EXPECT_EQ("", FormatString("%s", ""));
}

TEST(AShortFormattedString, staysUnder1024Bytes) {
    const std::string part(3000, 'q');
    // 1023 characters plus the terminator fill 1024 bytes; the rest is dropped without an error.
    EXPECT_EQ(std::string(1023, 'q'), FormatShort("%s", part.c_str()));
    EXPECT_EQ("0a", FormatShort("%02x", 10));
}

TEST(AHexDump, writesTwoLowerCaseDigitsPerByte) {
    const unsigned char bytes[] = {0x00, 0xAB, 0x5F};
    EXPECT_EQ("00ab", BytesToHex(bytes, 2));
    EXPECT_EQ("00ab5f", BytesToHex(bytes, 3));
    EXPECT_EQ("", BytesToHex(bytes, 0));
    // The length is passed because the last byte is zero: the dump goes by size and does not stop
    // at a terminator.
    EXPECT_EQ("41ff00", StringToHex(std::string("A\xff\0", 3)));
}

struct PathCase {
    std::string path;
    std::string fileName;
    bool network;
    std::string longPath;
};

class APath : public testing::TestWithParam<PathCase> {};

TEST_P(APath, splitsAndPrefixesAsItsKindRequires) {
    const PathCase& c = GetParam();
    EXPECT_EQ(c.fileName, FileNamePart(c.path));
    EXPECT_EQ(c.network, IsNetworkPath(c.path));
    EXPECT_EQ(c.longPath, ToLongPath(c.path));
}

// The name starts after the last slash of either kind and is empty if the path ends in one. Two
// leading backslashes make a network path, which stays as it is, as does a path starting with
// \"/\". The others get the prefix, even a relative or empty one. A slash further in, as in
// \"rel/dir\", does not exempt a path.
INSTANTIATE_TEST_SUITE_P(
    Paths, APath,
    testing::Values(PathCase{"C:\\a.jpg", "a.jpg", false, "\\\\?\\C:\\a.jpg"},
                    PathCase{"\\\\server\\share\\a.jpg", "a.jpg", true, "\\\\server\\share\\a.jpg"},
                    PathCase{"C:\\dir\\sub\\", "", false, "\\\\?\\C:\\dir\\sub\\"},
                    PathCase{"plain.tif", "plain.tif", false, "\\\\?\\plain.tif"},
                    PathCase{"/home/u/pic/b.png", "b.png", false, "/home/u/pic/b.png"},
                    PathCase{"rel/dir\\c.bmp", "c.bmp", false, "\\\\?\\rel/dir\\c.bmp"},
                    PathCase{"\\", "", false, "\\\\?\\\\"}, PathCase{"", "", false, "\\\\?\\"}));

} // namespace

TEST_F(ACodePageConversion, takesACodePage932LeadByteWithItsTrailAndAnyOtherByteAlone) {
    QvltSetCodePageForTesting(932);
    // Lead bytes are 0x81-0x9F and 0xE0-0xFC: with 'A' they are one character
    // of three UTF-8 bytes; any other byte is one character before the 'A'.
    const struct {
        unsigned char byte;
        bool lead;
    } rows[] = {{0x80, false}, {0x81, true}, {0x9F, true}, {0xA0, false},
                {0xDF, false}, {0xE0, true}, {0xFC, true}, {0xFD, false}};
    for (const auto& row : rows) {
        const std::string text = {static_cast<char>(row.byte), 'A'};
        const std::string utf8 = AnsiToUtf8(text);
        if (row.lead) {
            EXPECT_EQ(3u, utf8.size()) << std::hex << int(row.byte);
            // A last byte other than 'A' shows that the letter was consumed as the trail byte.
            EXPECT_NE('A', utf8.back()) << std::hex << int(row.byte);
        } else {
            // The single byte takes at least two bytes in UTF-8 and the 'A' one more. The trip
            // back must restore the same two bytes.
            ASSERT_GE(utf8.size(), 3u) << std::hex << int(row.byte);
            EXPECT_EQ('A', utf8.back()) << std::hex << int(row.byte);
            EXPECT_EQ(text, Utf8ToAnsi(utf8)) << std::hex << int(row.byte);
        }
    }
}
