// Copying, moving and folder calls with the last errors Windows gives.
#include <windows.h>

#include "tests/support/TempDir.h"

#include <fstream>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>

using qvlt::test::TempDir;

namespace {

void WriteText(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

std::string ReadText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The call's result, and its last error when it failed.
template <typename F> DWORD ErrorOf(F&& call) {
    SetLastError(0);
    return call() ? 0 : GetLastError();
}

class FileSystem : public ::testing::Test {
protected:
    TempDir dir{"filesystem"};
};

TEST_F(FileSystem, copyTakesTheBytesAndTheReadOnlyMarkAndMayRefuseToReplace) {
    const std::string from = dir.Path("from.bin"), to = dir.Path("to.bin");
    std::string bytes(200000, '\0'); // more than one copy block
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = char(i * 7);
    WriteText(from, bytes);
    ASSERT_EQ(0u, ErrorOf([&] { return CopyFileA(from.c_str(), to.c_str(), TRUE); }));
    EXPECT_EQ(bytes, ReadText(to));

    WriteText(to, "kept");
    EXPECT_EQ(DWORD(ERROR_FILE_EXISTS),
              ErrorOf([&] { return CopyFileA(from.c_str(), to.c_str(), TRUE); }));
    EXPECT_EQ("kept", ReadText(to));
    ASSERT_EQ(0u, ErrorOf([&] { return CopyFileA(from.c_str(), to.c_str(), FALSE); }));
    EXPECT_EQ(bytes, ReadText(to));

    ASSERT_TRUE(SetFileAttributesA(from.c_str(), FILE_ATTRIBUTE_READONLY));
    const std::string copy = dir.Path("copy.bin");
    ASSERT_TRUE(CopyFileA(from.c_str(), copy.c_str(), TRUE));
    EXPECT_NE(0u, GetFileAttributesA(copy.c_str()) & FILE_ATTRIBUTE_READONLY);

    EXPECT_EQ(DWORD(ERROR_FILE_NOT_FOUND), ErrorOf([&] {
                  return CopyFileA(dir.Path("none").c_str(), dir.Path("x").c_str(), FALSE);
              }));
    EXPECT_EQ(INVALID_FILE_ATTRIBUTES, GetFileAttributesA(dir.Path("x").c_str()));
    const std::u16string wideFrom(from.begin(), from.end());
    const std::string wideTarget = dir.Path("wide.bin");
    const std::u16string wideTo(wideTarget.begin(), wideTarget.end());
    EXPECT_TRUE(CopyFileW(wideFrom.c_str(), wideTo.c_str(), TRUE));
    EXPECT_EQ(bytes, ReadText(wideTarget));
}

TEST_F(FileSystem, moveRenamesFilesAndFoldersButNeverOverATarget) {
    const std::string a = dir.Path("a.txt"), b = dir.Path("b.txt");
    WriteText(a, "first");
    ASSERT_EQ(0u, ErrorOf([&] { return MoveFileA(a.c_str(), b.c_str()); }));
    EXPECT_EQ("first", ReadText(b));
    EXPECT_EQ(INVALID_FILE_ATTRIBUTES, GetFileAttributesA(a.c_str()));

    WriteText(a, "second");
    EXPECT_EQ(DWORD(ERROR_ALREADY_EXISTS),
              ErrorOf([&] { return MoveFileA(a.c_str(), b.c_str()); }));
    EXPECT_EQ("second", ReadText(a));
    EXPECT_EQ("first", ReadText(b));
    EXPECT_EQ(DWORD(ERROR_FILE_NOT_FOUND),
              ErrorOf([&] { return MoveFileA(dir.Path("none").c_str(), dir.Path("c").c_str()); }));

    const std::string folder = dir.Path("folder"), moved = dir.Path("moved");
    ASSERT_TRUE(CreateDirectoryA(folder.c_str(), nullptr));
    WriteText(folder + "/inside.txt", "in");
    ASSERT_TRUE(MoveFileA(folder.c_str(), moved.c_str()));
    EXPECT_EQ("in", ReadText(moved + "/inside.txt"));
}

TEST_F(FileSystem, foldersAreMadeAndRemovedWithTheWindowsErrors) {
    const std::string folder = dir.Path("made");
    ASSERT_EQ(0u, ErrorOf([&] { return CreateDirectoryA(folder.c_str(), nullptr); }));
    EXPECT_EQ(DWORD(FILE_ATTRIBUTE_DIRECTORY),
              GetFileAttributesA(folder.c_str()) & FILE_ATTRIBUTE_DIRECTORY);
    EXPECT_EQ(DWORD(ERROR_ALREADY_EXISTS),
              ErrorOf([&] { return CreateDirectoryA(folder.c_str(), nullptr); }));
    EXPECT_EQ(DWORD(ERROR_PATH_NOT_FOUND),
              ErrorOf([&] { return CreateDirectoryA(dir.Path("none/below").c_str(), nullptr); }));

    WriteText(folder + "/file.txt", "x");
    EXPECT_EQ(DWORD(ERROR_DIR_NOT_EMPTY),
              ErrorOf([&] { return RemoveDirectoryA(folder.c_str()); }));
    EXPECT_EQ(DWORD(ERROR_DIRECTORY),
              ErrorOf([&] { return RemoveDirectoryA((folder + "/file.txt").c_str()); }));
    ASSERT_TRUE(DeleteFileA((folder + "/file.txt").c_str()));
    EXPECT_EQ(0u, ErrorOf([&] { return RemoveDirectoryA(folder.c_str()); }));
    EXPECT_EQ(DWORD(ERROR_FILE_NOT_FOUND),
              ErrorOf([&] { return RemoveDirectoryA(folder.c_str()); }));

    const std::string wide = dir.Path("wide");
    const std::u16string widePath(wide.begin(), wide.end());
    EXPECT_TRUE(CreateDirectoryW(widePath.c_str(), nullptr));
    EXPECT_TRUE(RemoveDirectoryW(widePath.c_str()));
    EXPECT_FALSE(CreateDirectoryA(nullptr, nullptr));
    EXPECT_FALSE(RemoveDirectoryA(nullptr));
}

} // namespace
