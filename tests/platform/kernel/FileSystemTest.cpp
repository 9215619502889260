// Copying, moving and folder calls with the last errors Windows gives.
#include <io.h>
#include <windows.h>

#include "tests/support/TempDir.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>

using qvlt::test::TempDir;

namespace {

// Replaces what the file held. The stream is a temporary that closes at the end of the statement,
// so the bytes are written out before the caller goes on.
void WriteText(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

// A missing file reads as an empty string, just like an empty one, so the tests compare against
// text that is not empty.
std::string ReadText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The call's result, and its last error when it failed.
template <typename F> DWORD ErrorOf(F&& call) {
    // Cleared first, so a code left by an earlier call is not taken for this one's. On success the
    // last error is not looked at, and the result is 0.
    SetLastError(0);
    return call() ? 0 : GetLastError();
}

class FileSystem : public ::testing::Test {
protected:
    // The test framework builds a new fixture object for each test, so each one makes its own
    // TempDir.
    TempDir dir{"filesystem"};
};

TEST_F(FileSystem, copyTakesTheBytesAndTheReadOnlyMarkAndMayRefuseToReplace) {
    const std::string from = dir.Path("from.bin"), to = dir.Path("to.bin");
    std::string bytes(200000, '\0'); // more than one copy block
    // The pattern runs through all 256 byte values, zeros and line ends included, so a copy that
    // treats the data as text would show.
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = char(i * 7);
    WriteText(from, bytes);
    ASSERT_EQ(0u, ErrorOf([&] { return CopyFileA(from.c_str(), to.c_str(), TRUE); }));
    EXPECT_EQ(bytes, ReadText(to));

    // The target gets a different content, so that the next two copies can be told apart: TRUE
    // must leave "kept" in place, FALSE must replace it.
    WriteText(to, "kept");
    EXPECT_EQ(DWORD(ERROR_FILE_EXISTS),
              ErrorOf([&] { return CopyFileA(from.c_str(), to.c_str(), TRUE); }));
    EXPECT_EQ("kept", ReadText(to));
    ASSERT_EQ(0u, ErrorOf([&] { return CopyFileA(from.c_str(), to.c_str(), FALSE); }));
    EXPECT_EQ(bytes, ReadText(to));

    ASSERT_TRUE(SetFileAttributesA(from.c_str(), FILE_ATTRIBUTE_READONLY));
    const std::string copy = dir.Path("copy.bin");
    ASSERT_TRUE(CopyFileA(from.c_str(), copy.c_str(), TRUE));
    // The mark is set on the source only, so finding it on the copy shows that it came along with
    // the bytes.
    EXPECT_NE(0u, GetFileAttributesA(copy.c_str()) & FILE_ATTRIBUTE_READONLY);

    EXPECT_EQ(DWORD(ERROR_FILE_NOT_FOUND), ErrorOf([&] {
                  return CopyFileA(dir.Path("none").c_str(), dir.Path("x").c_str(), FALSE);
              }));
    // A copy that fails for want of a source must not leave an empty target behind.
    EXPECT_EQ(INVALID_FILE_ATTRIBUTES, GetFileAttributesA(dir.Path("x").c_str()));
    // Widens the path unit by unit, which is right only while it is plain ASCII.
    const std::u16string wideFrom(from.begin(), from.end());
    const std::string wideTarget = dir.Path("wide.bin");
    const std::u16string wideTo(wideTarget.begin(), wideTarget.end());
    // The source is still read-only here, which does not stop it from being copied.
    EXPECT_TRUE(CopyFileW(wideFrom.c_str(), wideTo.c_str(), TRUE));
    EXPECT_EQ(bytes, ReadText(wideTarget));
}

TEST_F(FileSystem, moveRenamesFilesAndFoldersButNeverOverATarget) {
    const std::string a = dir.Path("a.txt"), b = dir.Path("b.txt");
    WriteText(a, "first");
    ASSERT_EQ(0u, ErrorOf([&] { return MoveFileA(a.c_str(), b.c_str()); }));
    EXPECT_EQ("first", ReadText(b));
    EXPECT_EQ(INVALID_FILE_ATTRIBUTES, GetFileAttributesA(a.c_str()));

    // Both names exist now with different texts, so the checks below show that a refused move
    // changes neither file.
    WriteText(a, "second");
    EXPECT_EQ(DWORD(ERROR_ALREADY_EXISTS),
              ErrorOf([&] { return MoveFileA(a.c_str(), b.c_str()); }));
    EXPECT_EQ("second", ReadText(a));
    EXPECT_EQ("first", ReadText(b));
    EXPECT_EQ(DWORD(ERROR_FILE_NOT_FOUND),
              ErrorOf([&] { return MoveFileA(dir.Path("none").c_str(), dir.Path("c").c_str()); }));

    const std::string folder = dir.Path("folder"), moved = dir.Path("moved");
    ASSERT_TRUE(CreateDirectoryA(folder.c_str(), nullptr));
    // The folder is not empty when it moves, and its file must be found under the new name.
    WriteText(folder + "/inside.txt", "in");
    ASSERT_TRUE(MoveFileA(folder.c_str(), moved.c_str()));
    EXPECT_EQ("in", ReadText(moved + "/inside.txt"));
}

TEST_F(FileSystem, foldersAreMadeAndRemovedWithTheWindowsErrors) {
    const std::string folder = dir.Path("made");
    ASSERT_EQ(0u, ErrorOf([&] { return CreateDirectoryA(folder.c_str(), nullptr); }));
    // Only the folder bit is compared, since other attributes may be set as well.
    EXPECT_EQ(DWORD(FILE_ATTRIBUTE_DIRECTORY),
              GetFileAttributesA(folder.c_str()) & FILE_ATTRIBUTE_DIRECTORY);
    EXPECT_EQ(DWORD(ERROR_ALREADY_EXISTS),
              ErrorOf([&] { return CreateDirectoryA(folder.c_str(), nullptr); }));
    // It is the parent that is missing here, which gives a different error from a missing last
    // part, as the removal of a missing folder shows further down.
    EXPECT_EQ(DWORD(ERROR_PATH_NOT_FOUND),
              ErrorOf([&] { return CreateDirectoryA(dir.Path("none/below").c_str(), nullptr); }));

    WriteText(folder + "/file.txt", "x");
    EXPECT_EQ(DWORD(ERROR_DIR_NOT_EMPTY),
              ErrorOf([&] { return RemoveDirectoryA(folder.c_str()); }));
    // The name exists but belongs to a file, so the error is neither "not found" nor "not empty".
    EXPECT_EQ(DWORD(ERROR_DIRECTORY),
              ErrorOf([&] { return RemoveDirectoryA((folder + "/file.txt").c_str()); }));
    // The folder has to be empty before the next call can remove it.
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

// Turns each byte into one UTF-16 unit. That holds for ASCII only; a UTF-8 path with other
// characters would come out wrong.
std::u16string Widened(const std::string& ascii) {
    return std::u16string(ascii.begin(), ascii.end());
}

// The reverse of Widened, for ASCII text. It reads up to the terminator, so the pointer must not
// be null and the text must be terminated.
std::string Narrowed(const char16_t* wide) {
    std::string s;
    for (; *wide; ++wide)
        s += char(*wide);
    return s;
}

// The wide calls name the same files and give the same answers as the
// 8-bit ones they mirror.
TEST_F(FileSystem, wideCallsSearchMoveMarkAndResolveAsTheAnsiOnes) {
    // Written out of order and in mixed case: the search below must return a.jpg before b.JPG,
    // match *.jpg without regard to case and leave out c.txt.
    for (const char* name : {"b.JPG", "a.jpg", "c.txt"})
        WriteText(dir.Path(name), "12345");
    WIN32_FIND_DATAW data;
    HANDLE find = FindFirstFileW(Widened(dir.Path("*.jpg")).c_str(), &data);
    ASSERT_NE(INVALID_HANDLE_VALUE, find);
    EXPECT_EQ(u"a.jpg", std::u16string(data.cFileName));
    EXPECT_EQ(5u, data.nFileSizeLow);
    ASSERT_TRUE(FindNextFileW(find, &data));
    EXPECT_EQ(u"b.JPG", std::u16string(data.cFileName));
    // The end of the list is reported as a failure, and only the last error tells it from a real
    // one. It is read before the search is closed.
    EXPECT_FALSE(FindNextFileW(find, &data));
    EXPECT_EQ(DWORD(ERROR_NO_MORE_FILES), GetLastError());
    EXPECT_TRUE(FindClose(find));
    // A folder that exists but has no match gives "file not found"; in the next search the folder
    // itself is missing, which gives "path not found".
    EXPECT_EQ(INVALID_HANDLE_VALUE, FindFirstFileW(Widened(dir.Path("*.gif")).c_str(), &data));
    EXPECT_EQ(DWORD(ERROR_FILE_NOT_FOUND), GetLastError());
    EXPECT_EQ(INVALID_HANDLE_VALUE, FindFirstFileW(Widened(dir.Path("none/*.jpg")).c_str(), &data));
    EXPECT_EQ(DWORD(ERROR_PATH_NOT_FOUND), GetLastError());
    EXPECT_FALSE(FindClose(nullptr));

    const std::u16string from = Widened(dir.Path("c.txt")), to = Widened(dir.Path("d.txt"));
    ASSERT_EQ(0u, ErrorOf([&] { return MoveFileW(from.c_str(), to.c_str()); }));
    EXPECT_EQ("12345", ReadText(dir.Path("d.txt")));
    // The same move again must fail, because the first one took the source away.
    EXPECT_EQ(DWORD(ERROR_FILE_NOT_FOUND),
              ErrorOf([&] { return MoveFileW(from.c_str(), to.c_str()); }));

    ASSERT_TRUE(SetFileAttributesW(to.c_str(), FILE_ATTRIBUTE_READONLY));
    // Set through the wide call and read through the 8-bit one, which shows that both work on the
    // same file.
    EXPECT_NE(0u, GetFileAttributesA(dir.Path("d.txt").c_str()) & FILE_ATTRIBUTE_READONLY);
    // A read-only file cannot be deleted, so the mark has to be taken off before the delete
    // further down.
    EXPECT_EQ(DWORD(ERROR_ACCESS_DENIED), ErrorOf([&] { return DeleteFileW(to.c_str()); }));
    ASSERT_TRUE(SetFileAttributesW(to.c_str(), FILE_ATTRIBUTE_NORMAL));
    EXPECT_EQ(0u, GetFileAttributesW(to.c_str()) & FILE_ATTRIBUTE_READONLY);
    EXPECT_EQ(DWORD(ERROR_FILE_NOT_FOUND),
              ErrorOf([&] { return SetFileAttributesW(from.c_str(), FILE_ATTRIBUTE_NORMAL); }));
    EXPECT_TRUE(DeleteFileW(to.c_str()));

    WCHAR full[MAX_PATH];
    WCHAR* part = nullptr;
    const DWORD n =
        GetFullPathNameW(Widened(dir.Path("sub/../pic.jpg")).c_str(), MAX_PATH, full, &part);
    // The folder "sub" is not created in this test, so the path is worked out from its text alone.
    // On success the returned length leaves out the terminator.
    EXPECT_EQ(Widened(dir.Path("pic.jpg")), std::u16string(full, n));
    ASSERT_NE(nullptr, part);
    EXPECT_EQ(u"pic.jpg", std::u16string(part));
    // With only 3 units of room the call returns the size it needs, now with the terminator. The
    // path is the same as above, hence n + 1.
    EXPECT_EQ(n + 1, GetFullPathNameW(Widened(dir.Path("pic.jpg")).c_str(), 3, full, &part));
    // A folder's path ends in its separator and has no file part.
    part = full;
    // The pointer was set to something other than null just before, so a null afterwards must have
    // been written by the call.
    GetFullPathNameW(u"/", MAX_PATH, full, &part);
    EXPECT_EQ(u"/", std::u16string(full));
    EXPECT_EQ(nullptr, part);

    char ansiTemp[MAX_PATH];
    WCHAR wideTemp[MAX_PATH];
    ASSERT_GT(GetTempPathA(MAX_PATH, ansiTemp), 0u);
    ASSERT_GT(GetTempPathW(MAX_PATH, wideTemp), 0u);
    // Both widths must name the same temporary folder.
    EXPECT_EQ(std::string(ansiTemp), Narrowed(wideTemp));
}

TEST_F(FileSystem, currentFolderChangesThroughEitherWidthAndRefusesAMissingOne) {
    // The current folder belongs to the whole process, so it is kept here and put back at the end
    // for the tests that follow.
    char before[4096];
    ASSERT_GT(GetCurrentDirectoryA(sizeof before, before), 0u);
    ASSERT_TRUE(CreateDirectoryA(dir.Path("sub").c_str(), nullptr));
    ASSERT_EQ(0u, ErrorOf([&] { return SetCurrentDirectoryA(dir.Path("sub").c_str()); }));
    WCHAR wide[4096];
    const DWORD n = GetCurrentDirectoryW(4096, wide);
    EXPECT_EQ(Widened(dir.Path("sub")), std::u16string(wide, n));
    // With no buffer the call returns the size needed, one more than the length it gave above
    // because of the terminator.
    EXPECT_EQ(n + 1, GetCurrentDirectoryW(0, nullptr));
    // Relative names now resolve below the new folder.
    WriteText(dir.Path("sub/here.txt"), "here");
    EXPECT_NE(INVALID_FILE_ATTRIBUTES, GetFileAttributesA("here.txt"));
    EXPECT_EQ(DWORD(ERROR_FILE_NOT_FOUND),
              ErrorOf([&] { return SetCurrentDirectoryW(Widened(dir.Path("none")).c_str()); }));
    // The path exists but is a file, which is told apart from a missing one.
    EXPECT_EQ(DWORD(ERROR_DIRECTORY),
              ErrorOf([&] { return SetCurrentDirectoryA(dir.Path("sub/here.txt").c_str()); }));
    // Goes back through the wide call, and the 8-bit one then confirms it.
    ASSERT_TRUE(SetCurrentDirectoryW(Widened(before).c_str()));
    char after[4096];
    GetCurrentDirectoryA(sizeof after, after);
    EXPECT_STREQ(before, after);
}

TEST_F(FileSystem, tempFileNameKeepsAGivenNumberWhole) {
    char name[MAX_PATH];
    // Only the low 16 bits name the file; the number itself is the answer.
    EXPECT_EQ(0x10000u, GetTempFileNameA(dir.Root().string().c_str(), "ab", 0x10000, name));
    // 0x10000 has nothing in its low 16 bits, so the name gets a plain 0 after the prefix, without
    // padding.
    EXPECT_EQ(dir.Path("ab0.TMP"), std::string(name));
    EXPECT_EQ(0x12345u, GetTempFileNameA(dir.Root().string().c_str(), "", 0x12345, name));
    // The low 16 bits of 0x12345 are 0x2345, written in hex. The empty prefix adds nothing to the
    // name.
    EXPECT_EQ(dir.Path("2345.TMP"), std::string(name));
}

// Every call given no name, or no place for its answer, fails cleanly.
TEST(FileSystemArguments, missingPointersAreRefused) {
    WIN32_FIND_DATAA a;
    WIN32_FIND_DATAW w;
    char buffer[MAX_PATH];
    WCHAR wide[MAX_PATH];
    struct Case {
        const char* name;
        // Returns true when the call was refused as expected. The buffers come in as parameters
        // because a lambda that captures cannot become a function pointer; each case uses those it
        // needs.
        bool (*failed)(char*, WCHAR*, WIN32_FIND_DATAA*, WIN32_FIND_DATAW*);
    } cases[] = {
        {"GetFileAttributesA",
         [](char*, WCHAR*, WIN32_FIND_DATAA*, WIN32_FIND_DATAW*) {
             return GetFileAttributesA(nullptr) == INVALID_FILE_ATTRIBUTES;
         }},
        {"GetFileAttributesW",
         [](char*, WCHAR*, WIN32_FIND_DATAA*, WIN32_FIND_DATAW*) {
             return GetFileAttributesW(nullptr) == INVALID_FILE_ATTRIBUTES;
         }},
        {"SetFileAttributesA", [](char*, WCHAR*, WIN32_FIND_DATAA*,
                                  WIN32_FIND_DATAW*) { return !SetFileAttributesA(nullptr, 0); }},
        {"SetFileAttributesW", [](char*, WCHAR*, WIN32_FIND_DATAA*,
                                  WIN32_FIND_DATAW*) { return !SetFileAttributesW(nullptr, 0); }},
        {"DeleteFileA",
         [](char*, WCHAR*, WIN32_FIND_DATAA*, WIN32_FIND_DATAW*) { return !DeleteFileA(nullptr); }},
        {"DeleteFileW",
         [](char*, WCHAR*, WIN32_FIND_DATAA*, WIN32_FIND_DATAW*) { return !DeleteFileW(nullptr); }},
        {"CopyFileA",
         [](char* b, WCHAR*, WIN32_FIND_DATAA*, WIN32_FIND_DATAW*) {
             // Tries each name as null in turn, with a usable one in the other place.
             return !CopyFileA(nullptr, "/tmp/x", TRUE) && !CopyFileA(b, nullptr, TRUE);
         }},
        {"CopyFileW",
         [](char*, WCHAR* w, WIN32_FIND_DATAA*, WIN32_FIND_DATAW*) {
             return !CopyFileW(nullptr, u"/tmp/x", TRUE) && !CopyFileW(w, nullptr, TRUE);
         }},
        {"MoveFileA",
         [](char* b, WCHAR*, WIN32_FIND_DATAA*, WIN32_FIND_DATAW*) {
             return !MoveFileA(nullptr, "/tmp/x") && !MoveFileA(b, nullptr);
         }},
        {"MoveFileW",
         [](char*, WCHAR* w, WIN32_FIND_DATAA*, WIN32_FIND_DATAW*) {
             return !MoveFileW(nullptr, u"/tmp/x") && !MoveFileW(w, nullptr);
         }},
        {"CreateDirectoryW", [](char*, WCHAR*, WIN32_FIND_DATAA*,
                                WIN32_FIND_DATAW*) { return !CreateDirectoryW(nullptr, nullptr); }},
        {"RemoveDirectoryW", [](char*, WCHAR*, WIN32_FIND_DATAA*,
                                WIN32_FIND_DATAW*) { return !RemoveDirectoryW(nullptr); }},
        {"SetCurrentDirectoryA", [](char*, WCHAR*, WIN32_FIND_DATAA*,
                                    WIN32_FIND_DATAW*) { return !SetCurrentDirectoryA(nullptr); }},
        {"SetCurrentDirectoryW", [](char*, WCHAR*, WIN32_FIND_DATAA*,
                                    WIN32_FIND_DATAW*) { return !SetCurrentDirectoryW(nullptr); }},
        {"GetFullPathNameA",
         [](char* b, WCHAR*, WIN32_FIND_DATAA*, WIN32_FIND_DATAW*) {
             // The && matters: the last error is read right after the call that set it.
             return GetFullPathNameA(nullptr, MAX_PATH, b, nullptr) == 0 &&
                    GetLastError() == ERROR_INVALID_PARAMETER;
         }},
        {"GetFullPathNameW",
         [](char*, WCHAR* w, WIN32_FIND_DATAA*, WIN32_FIND_DATAW*) {
             return GetFullPathNameW(nullptr, MAX_PATH, w, nullptr) == 0 &&
                    GetLastError() == ERROR_INVALID_PARAMETER;
         }},
        {"GetTempFileNameA",
         [](char* b, WCHAR*, WIN32_FIND_DATAA*, WIN32_FIND_DATAW*) {
             // The last error is checked between the two calls, so it belongs to the one with the
             // null folder. For the null buffer only the result counts.
             return GetTempFileNameA(nullptr, "x", 1, b) == 0 &&
                    GetLastError() == ERROR_INVALID_PARAMETER &&
                    GetTempFileNameA("/tmp", "x", 1, nullptr) == 0;
         }},
        {"GetTempFileNameW",
         [](char*, WCHAR* w, WIN32_FIND_DATAA*, WIN32_FIND_DATAW*) {
             return GetTempFileNameW(nullptr, u"x", 1, w) == 0 &&
                    GetLastError() == ERROR_INVALID_PARAMETER &&
                    GetTempFileNameW(u"/tmp", u"x", 1, nullptr) == 0;
         }},
        {"FindFirstFileA",
         [](char*, WCHAR*, WIN32_FIND_DATAA* a, WIN32_FIND_DATAW*) {
             return FindFirstFileA(nullptr, a) == INVALID_HANDLE_VALUE &&
                    GetLastError() == ERROR_INVALID_PARAMETER &&
                    FindFirstFileA("/tmp/*", nullptr) == INVALID_HANDLE_VALUE;
         }},
        {"FindFirstFileW",
         [](char*, WCHAR*, WIN32_FIND_DATAA*, WIN32_FIND_DATAW* w) {
             return FindFirstFileW(nullptr, w) == INVALID_HANDLE_VALUE &&
                    GetLastError() == ERROR_INVALID_PARAMETER &&
                    FindFirstFileW(u"/tmp/*", nullptr) == INVALID_HANDLE_VALUE;
         }},
        {"FindFirstFileA, empty pattern",
         [](char*, WCHAR*, WIN32_FIND_DATAA* a, WIN32_FIND_DATAW*) {
             // The path ends in its separator, so there is no pattern to search for. That counts
             // as nothing found, not as a bad argument.
             return FindFirstFileA("/tmp/", a) == INVALID_HANDLE_VALUE &&
                    GetLastError() == ERROR_FILE_NOT_FOUND;
         }},
        {"_access",
         [](char*, WCHAR*, WIN32_FIND_DATAA*, WIN32_FIND_DATAW*) {
             // This function reports through errno, not through the last error that the loop
             // clears, so errno is cleared here.
             errno = 0;
             return _access(nullptr, 0) == -1 && errno == EINVAL;
         }},
        {"_waccess",
         [](char*, WCHAR*, WIN32_FIND_DATAA*, WIN32_FIND_DATAW*) {
             errno = 0;
             return _waccess(nullptr, 0) == -1 && errno == EINVAL;
         }},
    };
    // The buffers hold a valid path, so in the calls that take them as a name it is the other
    // argument, the null one, that is missing.
    std::strcpy(buffer, "/tmp");
    // Five units: the four of "/tmp" and the terminator.
    std::copy_n(u"/tmp", 5, wide);
    for (const Case& c : cases) {
        // Cleared for each case, so that a lambda reading the last error does not see the one from
        // the case before.
        SetLastError(0);
        EXPECT_TRUE(c.failed(buffer, wide, &a, &w)) << c.name;
    }
}

} // namespace
