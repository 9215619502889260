// CFileFind over a folder built for the test: every match once, the last one
// reported by FindNextFile's FALSE, lengths and folders told apart, and a name
// that matches nothing.
#include <fstream>
#include <gtest/gtest.h>
#include <map>
#include <string>

#include "afx/afxwin.h"
#include "tests/support/TempDir.h"

namespace {

struct Found {
    ULONGLONG length;
    bool directory;
    std::string path;
};

std::map<std::string, Found> FindAll(const std::string& pattern, int* calls) {
    std::map<std::string, Found> all;
    CFileFind find;
    BOOL more = find.FindFile(pattern.c_str());
    *calls = 0;
    while (more) {
        more = find.FindNextFile();
        ++*calls;
        all[std::string(find.GetFileName())] = {find.GetLength(), find.IsDirectory() != FALSE,
                                                std::string(find.GetFilePath())};
    }
    return all;
}

TEST(FileFind, EveryMatchComesOnceWithItsLengthPathAndKind) {
    qvlt::test::TempDir dir("filefind");
    std::ofstream(dir.Path("a.jpg")) << std::string(1536, 'x');
    std::ofstream(dir.Path("b.jpg")) << "";
    std::ofstream(dir.Path("c.txt")) << "not matched";
    std::filesystem::create_directory(dir / "sub.jpg");
    int calls = 0;
    auto all = FindAll(dir.Path("*.jpg"), &calls);
    ASSERT_EQ(3u, all.size());
    EXPECT_EQ(3, calls);
    EXPECT_EQ(1536u, all["a.jpg"].length);
    EXPECT_FALSE(all["a.jpg"].directory);
    EXPECT_EQ(dir.Path("a.jpg"), all["a.jpg"].path);
    EXPECT_EQ(0u, all["b.jpg"].length);
    EXPECT_TRUE(all["sub.jpg"].directory);
}

TEST(FileFind, OneFileIsFoundByItsOwnNameAndNothingByAMissingOne) {
    qvlt::test::TempDir dir("filefind");
    std::ofstream(dir.Path("only.bmp")) << "1234";
    CFileFind find;
    ASSERT_TRUE(find.FindFile(dir.Path("only.bmp").c_str()));
    EXPECT_FALSE(find.FindNextFile()); // the one file is also the last
    EXPECT_EQ(4u, find.GetLength());
    EXPECT_EQ(CString("only.bmp"), find.GetFileName());
    EXPECT_FALSE(find.FindNextFile()); // nothing after the last
    EXPECT_FALSE(find.FindFile(dir.Path("missing.bmp").c_str()));
    EXPECT_EQ(0u, find.GetLength());
    EXPECT_FALSE(find.IsDirectory());
}

} // namespace
