/*
 * Checks a byte string class that clamps or ignores positions and counts out of range. Extraction
 * returns new text and leaves the source as it was, while trimming, replacing and the calls in the
 * edit table change the object itself. Positions are byte indexes from zero, and a search that
 * finds nothing answers -1.
 */
#include "afx/afxstr.h"

#include <gtest/gtest.h>
#include <string>

TEST(CStringTest, FormatProducesResultsLongerThanAnyInternalBuffer) {
    const std::string big(5000, 'x');
    CString s;
    s.Format("[%s] %d %s", big.c_str(), 42, "end");
    // The terms are '[', the x's, "] ", "42", a blank and "end", 5009 in all. The second Format
    // replaces this text instead of adding to it.
    EXPECT_EQ(1 + 5000 + 2 + 2 + 1 + 3, s.GetLength());
    EXPECT_EQ(std::string("[") + big + "] 42 end", s.str());
    s.Format("%dx%d (%d%s)", 640, 480, 1500, "KB");
    EXPECT_STREQ("640x480 (1500KB)", s);
}

TEST(CStringTest, ExtractionClampsCountsAndPositionsLikeMfc) {
    CString s("abcdef");
    EXPECT_STREQ("abc", s.Left(3));
    EXPECT_STREQ("abcdef", s.Left(99));
    EXPECT_STREQ("", s.Left(-1));
    EXPECT_STREQ("def", s.Right(3));
    EXPECT_STREQ("abcdef", s.Right(10));
    EXPECT_STREQ("", s.Right(0));
    EXPECT_STREQ("cdef", s.Mid(2));
    EXPECT_STREQ("cd", s.Mid(2, 2));
    EXPECT_STREQ("", s.Mid(6));
    // A negative start moves to 0 but the count stays 2, so the result is "ab" and not an empty
    // string.
    EXPECT_STREQ("ab", s.Mid(-3, 2));
}

TEST(CStringTest, FindAndReverseFindReportPositionsOrMinusOne) {
    CString s("a\\b\\c.jpg");
    EXPECT_EQ(1, s.Find('\\'));
    // The start index itself is included in the search: from 2 the next backslash is at 3. A start
    // past the end finds nothing, even though 'a' is at 0.
    EXPECT_EQ(3, s.Find('\\', 2));
    EXPECT_EQ(3, s.ReverseFind('\\'));
    EXPECT_EQ(5, s.Find(".jpg"));
    EXPECT_EQ(-1, s.Find('z'));
    EXPECT_EQ(-1, s.Find('a', 50));
    EXPECT_EQ(-1, CString().ReverseFind('x'));
}

TEST(CStringTest, ReplaceCountsOccurrencesAndIgnoresAnEmptyPattern) {
    CString s("R\\Library\\2004\\05");
    EXPECT_EQ(3, s.Replace("\\", " - "));
    EXPECT_STREQ("R - Library - 2004 - 05", s);
    EXPECT_EQ(0, s.Replace("", "x"));
    CString t("aaa");
    // The scan goes on behind each match, so "aa" at 0 becomes "b" and the single 'a' left over no
    // longer matches.
    EXPECT_EQ(1, t.Replace("aa", "b"));
    EXPECT_STREQ("ba", t);
    EXPECT_EQ(1, t.Replace('b', 'c'));
    EXPECT_STREQ("ca", t);
}

TEST(CStringTest, TrimRemovesWhiteSpaceOnTheChosenSides) {
    CString s(" \t path \r\n");
    CString left = s, right = s, both = s;
    EXPECT_STREQ("path \r\n", left.TrimLeft());
    EXPECT_STREQ(" \t path", right.TrimRight());
    EXPECT_STREQ("path", both.Trim());
    CString blank("   ");
    EXPECT_TRUE(blank.Trim().IsEmpty());
}

TEST(CStringTest, CaseChangesTouchOnlyAsciiLettersSoMultiByteTextSurvives) {
    // Shift-JIS "表" is 0x95 0x5C; UTF-8 "é" is 0xC3 0xA9.
    CString s("jpg\x95\x5C\xC3\xA9Z");
    // Bytes outside a to z pass through unchanged. A conversion that followed a single-byte locale
    // could alter 0xC3 or 0xA9 and break the character.
    s.MakeUpper();
    EXPECT_STREQ("JPG\x95\x5C\xC3\xA9Z", s);
    s.MakeLower();
    EXPECT_STREQ("jpg\x95\x5C\xC3\xA9z", s);
    EXPECT_EQ(0, CString("Photo.JPG").CompareNoCase("photo.jpg"));
    EXPECT_LT(CString("abc").CompareNoCase("ABD"), 0);
    EXPECT_GT(CString("abcd").CompareNoCase("ABC"), 0);
}

TEST(CStringTest, ComparisonAndConcatenationWorkWithBothOperandKinds) {
    CString a("photo");
    std::string ext = ".jpg";
    CString b = a + ext.c_str();
    EXPECT_TRUE(b == "photo.jpg");
    EXPECT_TRUE("photo.jpg" == b);
    EXPECT_TRUE(b != a);
    EXPECT_TRUE(a < b);
    b += '!';
    b += CString("?");
    EXPECT_STREQ("photo.jpg!?", b);
    EXPECT_STREQ("xphoto", 'x' + a);
    CString fromStd(std::string("std"));
    EXPECT_EQ(3, fromStd.GetLength());
    // The cast selects the const char* constructor, which takes null as empty text.
    CString nullText(static_cast<const char*>(nullptr));
    EXPECT_TRUE(nullText.IsEmpty());
    fromStd.Empty();
    EXPECT_TRUE(fromStd.IsEmpty());
}

TEST(CStringTest, GetBufferAndReleaseBufferTakeTheWrittenLength) {
    CString s;
    // Writing through p does not update the length. ReleaseBuffer without an argument finds the
    // terminating zero and gets 7; with 3 it cuts the text there, and GetBuffer(0) has kept the
    // old contents.
    char* p = s.GetBuffer(16);
    snprintf(p, 16, "%s", "written");
    s.ReleaseBuffer();
    EXPECT_EQ(7, s.GetLength());
    p = s.GetBuffer(0);
    s.ReleaseBuffer(3);
    EXPECT_STREQ("wri", s);
}

// Each edit on its own copy of the text: what is left and what the call
// answers (the new length, a count, or -1 where nothing is answered).
TEST(CStringTest, EditsClampTheirPositionsAndAnswerTheNewLengthOrCount) {
    // Lambdas without captures convert to the plain function pointer edit. A negative position
    // moves to 0 with the count kept: Delete(-2, 1) takes the 'a' of "abcdef" and leaves five.
    // Remove answers how many it removed, not the length, as the absent character shows with 0 for
    // a text of three.
    struct Case {
        const char* name;
        const char* before;
        int (*edit)(CString&);
        const char* after;
        int answer;
    } const cases[] = {
        {"insert inside", "abcd", [](CString& s) { return s.Insert(2, "XY"); }, "abXYcd", 6},
        {"insert before the start", "abcd", [](CString& s) { return s.Insert(-4, "X"); }, "Xabcd",
         5},
        {"insert past the end", "abcd", [](CString& s) { return s.Insert(9, "X"); }, "abcdX", 5},
        {"insert nothing", "abcd", [](CString& s) { return s.Insert(1, nullptr); }, "abcd", 4},
        {"delete inside", "abcdef", [](CString& s) { return s.Delete(1, 2); }, "adef", 4},
        {"delete past the end", "abcdef", [](CString& s) { return s.Delete(4, 10); }, "abcd", 4},
        {"delete before the start", "abcdef", [](CString& s) { return s.Delete(-2, 1); }, "bcdef",
         5},
        {"delete at the end", "abc", [](CString& s) { return s.Delete(3, 1); }, "abc", 3},
        {"delete none", "abc", [](CString& s) { return s.Delete(0, 0); }, "abc", 3},
        {"remove a character", "a-b-c-", [](CString& s) { return s.Remove('-'); }, "abc", 3},
        {"remove an absent one", "abc", [](CString& s) { return s.Remove('x'); }, "abc", 0},
        {"trim a character left", "xxaxx", [](CString& s) { return s.TrimLeft('x').GetLength(); },
         "axx", 3},
        {"trim a character right", "xxaxx", [](CString& s) { return s.TrimRight('x').GetLength(); },
         "xxa", 3},
        {"trim a character", "xxaxx", [](CString& s) { return s.Trim('x').GetLength(); }, "a", 1},
        {"trim all", "xxx", [](CString& s) { return s.Trim('x').GetLength(); }, "", 0},
        {"trim a set left", "-+a+-", [](CString& s) { return s.TrimLeft("+-").GetLength(); }, "a+-",
         3},
        {"trim a set right", "-+a+-", [](CString& s) { return s.TrimRight("+-").GetLength(); },
         "-+a", 3},
        {"trim a set from all", "+-+", [](CString& s) { return s.TrimRight("+-").GetLength(); }, "",
         0},
        {"trim no set", "-a-", [](CString& s) { return s.TrimLeft(nullptr).GetLength(); }, "-a-",
         3},
        {"reverse", "abc", [](CString& s) { return s.MakeReverse().GetLength(); }, "cba", 3},
        {"set inside", "abc", [](CString& s) { return s.SetAt(1, 'X'), -1; }, "aXc", -1},
        {"set past the end", "abc", [](CString& s) { return s.SetAt(3, 'X'), -1; }, "abc", -1},
        {"set before the start", "abc", [](CString& s) { return s.SetAt(-1, 'X'), -1; }, "abc", -1},
        {"append a format", "n=", [](CString& s) { return s.AppendFormat("%d/%s", 7, "x"), -1; },
         "n=7/x", -1},
        {"format nothing", "old", [](CString& s) { return s.Format(nullptr), -1; }, "", -1},
    };
    for (const Case& c : cases) {
        CString s(c.before);
        // The edit runs here, so the text check has to come after it.
        EXPECT_EQ(c.answer, c.edit(s)) << c.name;
        EXPECT_STREQ(c.after, s) << c.name;
    }
    CString s("abc");
    EXPECT_EQ('a', s.GetAt(0));
    EXPECT_EQ('c', s.GetAt(2));
    // Index 3 equals the length, so it is already outside and reads as 0, as does -1.
    EXPECT_EQ(0, s.GetAt(3));
    EXPECT_EQ(0, s.GetAt(-1));
}
