#include "afx/afxstr.h"

#include <gtest/gtest.h>
#include <string>

TEST(CStringTest, FormatProducesResultsLongerThanAnyInternalBuffer) {
    const std::string big(5000, 'x');
    CString s;
    s.Format("[%s] %d %s", big.c_str(), 42, "end");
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
    EXPECT_STREQ("ab", s.Mid(-3, 2));
}

TEST(CStringTest, FindAndReverseFindReportPositionsOrMinusOne) {
    CString s("a\\b\\c.jpg");
    EXPECT_EQ(1, s.Find('\\'));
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
    CString nullText(static_cast<const char*>(nullptr));
    EXPECT_TRUE(nullText.IsEmpty());
    fromStd.Empty();
    EXPECT_TRUE(fromStd.IsEmpty());
}

TEST(CStringTest, GetBufferAndReleaseBufferTakeTheWrittenLength) {
    CString s;
    char* p = s.GetBuffer(16);
    snprintf(p, 16, "%s", "written");
    s.ReleaseBuffer();
    EXPECT_EQ(7, s.GetLength());
    p = s.GetBuffer(0);
    s.ReleaseBuffer(3);
    EXPECT_STREQ("wri", s);
}
