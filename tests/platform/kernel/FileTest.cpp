/*
 * Runs Win32-style file calls on a POSIX host and checks results, last errors and the bytes left
 * on disk. Files are prepared and read back through standard streams and POSIX calls, so the calls
 * under test do not vouch for themselves. Fixture tests work in a TempDir of their own, while the
 * two parameterised suites make one in the test body and take their rules from tables. Sharing
 * conflicts are tried from the same process and from a forked child, since another process must be
 * refused too. The last error is read straight after the call it belongs to, because later calls
 * may overwrite it.
 */
#include <io.h>
#include <windows.h>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "tests/support/TempDir.h"

using qvlt::test::TempDir;

namespace {

// Replaces any existing content. The stream is a temporary destroyed at the end of the statement,
// so the bytes are flushed and the file closed before the caller goes on to open it.
void WriteText(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

// A file that cannot be opened reads as an empty string, so an empty result does not prove that
// the file exists.
std::string ReadText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The caller owns the handle and must close it. No backup flag is passed, so opening a folder
// through this helper is expected to fail.
HANDLE Open(const std::string& path, DWORD access, DWORD share, DWORD disposition = OPEN_EXISTING) {
    return CreateFileA(path.c_str(), access, share, nullptr, disposition, FILE_ATTRIBUTE_NORMAL,
                       nullptr);
}

// An ASCII path as UTF-16.
std::u16string Widened(const std::string& ascii) {
    // Copies char by char without decoding: a UTF-8 sequence would turn into one wrong unit per
    // byte, so only ASCII may be passed.
    return std::u16string(ascii.begin(), ascii.end());
}

// Result of CreateFile in a forked child, as the child's last error (0 on success).
DWORD OpenInChild(const std::string& path, DWORD access, DWORD share) {
    // The child starts with a copy of the parent's memory and open descriptors. The parent keeps
    // its handles open while it waits, so the child's open meets a file that is still held.
    const pid_t pid = fork();
    if (pid == 0) {
        HANDLE h = Open(path, access, share);
        const DWORD error = h == INVALID_HANDLE_VALUE ? GetLastError() : 0;
        // _exit skips destructors, atexit handlers and the stdio buffers copied from the parent,
        // so the child never goes on into the rest of the test run. An exit status carries eight
        // bits: codes up to 255, such as 32, arrive whole.
        _exit(static_cast<int>(error));
    }
    int status = 0;
    waitpid(pid, &status, 0);
    // An exit status is at most 255, so 0xFFFF cannot be mistaken for an error code. A child
    // killed by a signal therefore matches neither 0 nor 32 in the callers' checks.
    return WIFEXITED(status) ? static_cast<DWORD>(WEXITSTATUS(status)) : 0xFFFF;
}

} // namespace

class Files : public ::testing::Test {
protected:
    // gtest builds a new fixture object for each test, so tests may reuse names such as a.txt.
    TempDir dir;
};

TEST_F(Files, readsWritesSeeksAndSizesAFile) {
    const std::string path = dir.Path("data.bin");
    // CREATE_NEW succeeds only if the file is absent, so the sizes below start from an empty file.
    HANDLE h = Open(path, GENERIC_READ | GENERIC_WRITE, 0, CREATE_NEW);
    ASSERT_NE(INVALID_HANDLE_VALUE, h);
    DWORD n = 0;
    ASSERT_TRUE(WriteFile(h, "0123456789", 10, &n, nullptr));
    EXPECT_EQ(10u, n);
    // Starts non-zero to prove that the call writes the high half even when it is 0.
    DWORD high = 7;
    EXPECT_EQ(10u, GetFileSize(h, &high));
    EXPECT_EQ(0u, high);
    // 10 - 2 = 8, which leaves the two bytes "89" for the next read.
    EXPECT_EQ(8u, SetFilePointer(h, -2, nullptr, FILE_END));
    char buffer[100] = {};
    // A read past the end is short, not a failure.
    ASSERT_TRUE(ReadFile(h, buffer, 100, &n, nullptr));
    EXPECT_EQ(2u, n);
    EXPECT_EQ("89", std::string(buffer, 2));
    // At the end of the file a read succeeds with a count of 0. That count, not the return value,
    // is how a reading loop knows to stop.
    ASSERT_TRUE(ReadFile(h, buffer, 100, &n, nullptr));
    EXPECT_EQ(0u, n);
    EXPECT_EQ(3u, SetFilePointer(h, 3, nullptr, FILE_BEGIN));
    EXPECT_EQ(5u, SetFilePointer(h, 2, nullptr, FILE_CURRENT));
    SetLastError(0);
    // The position is 5, so moving by -6 would give -1. A position before the start is refused
    // with error 131, ERROR_NEGATIVE_SEEK.
    EXPECT_EQ(INVALID_SET_FILE_POINTER, SetFilePointer(h, -6, nullptr, FILE_CURRENT));
    EXPECT_EQ(131u, GetLastError());
    LARGE_INTEGER far, now;
    // Needs more than 32 bits, so a position cut to its low half would show up. Seeking past the
    // end does not grow the file by itself: the final ReadText still finds ten bytes.
    far.QuadPart = 0x123456789LL;
    ASSERT_TRUE(SetFilePointerEx(h, far, &now, FILE_BEGIN));
    EXPECT_EQ(0x123456789LL, now.QuadPart);
    // The high part goes in and comes out: 1 and 0x10 together mean position 0x100000010, returned
    // as 0x10 with highPart 1.
    LONG highPart = 1;
    EXPECT_EQ(0x10u, SetFilePointer(h, 0x10, &highPart, FILE_BEGIN));
    EXPECT_EQ(1, highPart);
    EXPECT_TRUE(CloseHandle(h));
    EXPECT_EQ("0123456789", ReadText(path));
}

// One row: the starting state, the disposition to try and what must be left behind. An empty
// contentAfter means an empty file, unlike null.
struct DispositionCase {
    const char* name;
    bool exists;
    DWORD disposition;
    bool opens;
    // Not just a failure code: CREATE_ALWAYS and OPEN_ALWAYS succeed with 183,
    // ERROR_ALREADY_EXISTS, when the file was there before.
    DWORD lastError;
    const char* contentAfter; // null: file absent
};

class CreateDisposition : public ::testing::TestWithParam<DispositionCase> {};

TEST_P(CreateDisposition, createsOpensOrTruncatesAsWindowsDoes) {
    const DispositionCase& c = GetParam();
    TempDir dir;
    const std::string path = dir.Path("f.txt");
    if (c.exists) WriteText(path, "old");
    // A value that no row expects, so a successful open has to set the last error to 0 or 183
    // rather than leave it alone.
    SetLastError(12345);
    // Write access is asked for in every row because TRUNCATE_EXISTING is invalid without it.
    HANDLE h = Open(path, GENERIC_WRITE, 0, c.disposition);
    EXPECT_EQ(c.opens, h != INVALID_HANDLE_VALUE);
    // Read before CloseHandle, which may change the last error itself.
    EXPECT_EQ(c.lastError, GetLastError());
    if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
    struct stat st;
    // ReadText gives "" for a missing file as well, so absence is checked with stat instead.
    if (c.contentAfter)
        EXPECT_EQ(c.contentAfter, ReadText(path));
    else
        EXPECT_NE(0, stat(path.c_str(), &st));
}

// Each known disposition is tried on a missing and on an existing file. For example, OPEN_ALWAYS
// on an existing file opens it, reports 183 and keeps "old", while CREATE_ALWAYS reports the same
// code but empties it. The unknown value 9 must fail with 87, ERROR_INVALID_PARAMETER, and leave
// the content alone.
INSTANTIATE_TEST_SUITE_P(
    Dispositions, CreateDisposition,
    ::testing::Values(
        DispositionCase{"createNewOnMissing", false, CREATE_NEW, true, 0, ""},
        DispositionCase{"createNewOnExisting", true, CREATE_NEW, false, 80, "old"},
        DispositionCase{"createAlwaysOnMissing", false, CREATE_ALWAYS, true, 0, ""},
        DispositionCase{"createAlwaysOnExisting", true, CREATE_ALWAYS, true, 183, ""},
        DispositionCase{"openExistingOnMissing", false, OPEN_EXISTING, false, 2, nullptr},
        DispositionCase{"openExistingOnExisting", true, OPEN_EXISTING, true, 0, "old"},
        DispositionCase{"openAlwaysOnMissing", false, OPEN_ALWAYS, true, 0, ""},
        DispositionCase{"openAlwaysOnExisting", true, OPEN_ALWAYS, true, 183, "old"},
        DispositionCase{"truncateExistingOnMissing", false, TRUNCATE_EXISTING, false, 2, nullptr},
        DispositionCase{"truncateExistingOnExisting", true, TRUNCATE_EXISTING, true, 0, ""},
        DispositionCase{"unknownDisposition", true, 9, false, 87, "old"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Files, missingFolderIsPathNotFoundAndMissingFileIsFileNotFound) {
    // Three failures that callers tell apart by code: 3 when a parent folder is missing, 2 when
    // just the last name is missing, and 5 when the name is a folder opened without
    // FILE_FLAG_BACKUP_SEMANTICS.
    EXPECT_EQ(INVALID_HANDLE_VALUE, Open(dir.Path("none/f.txt"), GENERIC_READ, FILE_SHARE_READ));
    EXPECT_EQ(3u, GetLastError());
    EXPECT_EQ(INVALID_HANDLE_VALUE, Open(dir.Path("f.txt"), GENERIC_READ, FILE_SHARE_READ));
    EXPECT_EQ(2u, GetLastError());
    EXPECT_EQ(INVALID_HANDLE_VALUE, Open(dir.Root().string(), GENERIC_READ, FILE_SHARE_READ));
    EXPECT_EQ(5u, GetLastError());
}

TEST_F(Files, longPathPrefixAndBackslashesNameTheSameFile) {
    WriteText(dir.Path("a.txt"), "abc");
    // Mixes the styles on purpose: the long-path prefix, the root as the host spells it, and a
    // backslash before the name. The prefix has to be dropped and the backslash treated as a
    // separator for the host to find the file.
    std::string windowsStyle = "\\\\?\\" + dir.Root().string() + "\\a.txt";
    HANDLE h = Open(windowsStyle, GENERIC_READ, FILE_SHARE_READ);
    ASSERT_NE(INVALID_HANDLE_VALUE, h);
    EXPECT_EQ(3u, GetFileSize(h, nullptr));
    CloseHandle(h);
    const std::u16string wide = u"\\\\?\\" + Widened(dir.Root().string()) + u"\\a.txt";
    // A plain writable file reports the archive attribute alone. The wide call must apply the same
    // path rules as the narrow one.
    EXPECT_EQ(DWORD(FILE_ATTRIBUTE_ARCHIVE), GetFileAttributesW(wide.c_str()));
}

TEST_F(Files, wideCallsTakeUtf16Names) {
    // The same name in two encodings: six UTF-8 bytes here, two UTF-16 units in the literal below.
    // The escapes keep the narrow name independent of the encoding the compiler picks for plain
    // strings.
    const std::string utf8Name = dir.Path("\xE5\x86\x99\xE7\x9C\x9F.jpg"); // 写真.jpg
    WriteText(utf8Name, "x");
    // Only the root passes through Widened, so the temporary folder's path must be ASCII.
    const std::u16string wide = Widened(dir.Root().string()) + u"/写真.jpg";
    HANDLE h = CreateFileW(wide.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0,
                           nullptr);
    ASSERT_NE(INVALID_HANDLE_VALUE, h);
    CloseHandle(h);
    EXPECT_TRUE(DeleteFileW(wide.c_str()));
    // Deleted by its wide name and gone by its narrow one, so both spellings reach the same file.
    EXPECT_EQ(INVALID_FILE_ATTRIBUTES, GetFileAttributesA(utf8Name.c_str()));
}

TEST_F(Files, staleAndForeignHandlesFailWithInvalidHandle) {
    WriteText(dir.Path("a.txt"), "abc");
    HANDLE h = Open(dir.Path("a.txt"), GENERIC_READ, FILE_SHARE_READ);
    ASSERT_NE(INVALID_HANDLE_VALUE, h);
    ASSERT_TRUE(CloseHandle(h));
    char buffer[4];
    // Non-zero at first, so the check for 0 below shows that a failed read still clears the count.
    DWORD n = 99;
    HANDLE made_up = reinterpret_cast<HANDLE>(static_cast<uintptr_t>(0x12345678));
    // A closed handle, the invalid value, null and a number that no call returned. The cast on
    // nullptr gives the list a single element type, without which it would not compile.
    for (HANDLE bad : {h, INVALID_HANDLE_VALUE, static_cast<HANDLE>(nullptr), made_up}) {
        // Reset before each call, so that an error left by the previous one cannot satisfy the
        // check.
        SetLastError(0);
        EXPECT_FALSE(ReadFile(bad, buffer, 4, &n, nullptr));
        EXPECT_EQ(6u, GetLastError());
        EXPECT_EQ(0u, n);
        SetLastError(0);
        EXPECT_EQ(INVALID_FILE_SIZE, GetFileSize(bad, nullptr));
        EXPECT_EQ(6u, GetLastError());
        SetLastError(0);
        EXPECT_FALSE(CloseHandle(bad));
        EXPECT_EQ(6u, GetLastError());
    }
    // A new handle may reuse the slot but not the value of the closed one.
    HANDLE again = Open(dir.Path("a.txt"), GENERIC_READ, FILE_SHARE_READ);
    // If the value came back, code still holding the old handle would act on someone else's file.
    // Closing h must fail here, and again must still be open afterwards, which the last line
    // shows.
    EXPECT_NE(h, again);
    EXPECT_FALSE(CloseHandle(h));
    EXPECT_TRUE(CloseHandle(again));
}

TEST_F(Files, accessNotGrantedAtOpenIsRefused) {
    WriteText(dir.Path("a.txt"), "abc");
    HANDLE h = Open(dir.Path("a.txt"), GENERIC_READ, FILE_SHARE_READ);
    DWORD n = 0;
    // Rights are fixed when the handle is opened: the file itself is writable, but this handle was
    // opened for reading, so the write gets 5, ERROR_ACCESS_DENIED.
    EXPECT_FALSE(WriteFile(h, "x", 1, &n, nullptr));
    EXPECT_EQ(5u, GetLastError());
    CloseHandle(h);
    EXPECT_EQ("abc", ReadText(dir.Path("a.txt")));
}

// Two opens of one file. The second is allowed when its access is covered by the first one's share
// mode and the first one's access is covered by the second one's share mode.
struct ShareCase {
    const char* name;
    DWORD firstAccess;
    DWORD firstShare;
    DWORD secondAccess;
    DWORD secondShare;
    bool allowed;
};

class ShareModes : public ::testing::TestWithParam<ShareCase> {};

TEST_P(ShareModes, conflictingOpensFailWithSharingViolationInThisAndAnotherProcess) {
    const ShareCase& c = GetParam();
    TempDir dir;
    const std::string path = dir.Path("held.bin");
    WriteText(path, "held");
    HANDLE first = Open(path, c.firstAccess, c.firstShare);
    ASSERT_NE(INVALID_HANDLE_VALUE, first);
    HANDLE second = Open(path, c.secondAccess, c.secondShare);
    if (c.allowed) {
        EXPECT_NE(INVALID_HANDLE_VALUE, second);
        // Closed before the fork, so the child competes with the first handle alone.
        CloseHandle(second);
    } else {
        EXPECT_EQ(INVALID_HANDLE_VALUE, second);
        EXPECT_EQ(32u, GetLastError());
    }
    // The parent still holds the first handle here, so the same rule must hold across processes. A
    // child's own handle goes away when it exits.
    EXPECT_EQ(c.allowed ? 0u : 32u, OpenInChild(path, c.secondAccess, c.secondShare));
    CloseHandle(first);
    // Closing the holder lifts the refusal.
    EXPECT_EQ(0u, OpenInChild(path, c.secondAccess, c.secondShare));
    // These opens use OPEN_EXISTING and nothing is written, so the content must survive every row.
    EXPECT_EQ("held", ReadText(path));
}

// The check runs both ways. In readerRefusingWriteWhileWriterOpen the writer shares reading, yet
// the reader is refused because its own share mode leaves out the write access already held. In
// attributeOpenIgnoresSharing the second open asks for access 0 and gets through although the
// first shares nothing.
INSTANTIATE_TEST_SUITE_P(
    Modes, ShareModes,
    ::testing::Values(
        ShareCase{"readersSharingRead", GENERIC_READ, FILE_SHARE_READ, GENERIC_READ,
                  FILE_SHARE_READ, true},
        ShareCase{"readerWhileWriterRefusesRead", GENERIC_WRITE, 0, GENERIC_READ,
                  FILE_SHARE_READ | FILE_SHARE_WRITE, false},
        ShareCase{"writerWhileReaderSharesOnlyRead", GENERIC_READ, FILE_SHARE_READ, GENERIC_WRITE,
                  FILE_SHARE_READ, false},
        ShareCase{"readerRefusingWriteWhileWriterOpen", GENERIC_WRITE,
                  FILE_SHARE_READ | FILE_SHARE_WRITE, GENERIC_READ, FILE_SHARE_READ, false},
        ShareCase{"writersSharingWrite", GENERIC_READ | GENERIC_WRITE,
                  FILE_SHARE_READ | FILE_SHARE_WRITE, GENERIC_WRITE,
                  FILE_SHARE_READ | FILE_SHARE_WRITE, true},
        ShareCase{"truncatingWriterWhileReaderRefusesWrite", GENERIC_READ, FILE_SHARE_READ,
                  GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, false},
        ShareCase{"attributeOpenIgnoresSharing", GENERIC_READ | GENERIC_WRITE, 0, 0, 0, true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Files, refusedTruncatingOpenLeavesTheHeldFileIntact) {
    const std::string path = dir.Path("held.bin");
    WriteText(path, "keep me");
    HANDLE reader = Open(path, GENERIC_READ, FILE_SHARE_READ);
    // CREATE_ALWAYS would empty the file, so the sharing check has to come before any truncation.
    // A host open that truncated at once would lose "keep me" even though the call then failed.
    EXPECT_EQ(INVALID_HANDLE_VALUE, Open(path, GENERIC_WRITE, FILE_SHARE_READ, CREATE_ALWAYS));
    EXPECT_EQ(32u, GetLastError());
    EXPECT_EQ("keep me", ReadText(path));
    CloseHandle(reader);
}

TEST_F(Files, deleteIsRefusedWhileAHandleDoesNotShareDeletion) {
    const std::string path = dir.Path("held.bin");
    WriteText(path, "x");
    HANDLE h = Open(path, GENERIC_READ, FILE_SHARE_READ);
    // Deleting needs FILE_SHARE_DELETE from the handles already open, and this one shares only
    // reading. POSIX would unlink an open file without complaint, so the refusal has to be made
    // explicitly.
    EXPECT_FALSE(DeleteFileA(path.c_str()));
    EXPECT_EQ(32u, GetLastError());
    CloseHandle(h);
    h = Open(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE);
    EXPECT_TRUE(DeleteFileA(path.c_str()));
    CloseHandle(h);
    // Checked after the last handle is closed, when the name must be gone: a second delete finds
    // nothing and reports 2.
    EXPECT_FALSE(DeleteFileA(path.c_str()));
    EXPECT_EQ(2u, GetLastError());
}

TEST_F(Files, attributesReportFoldersReadOnlyFilesAndMissingPaths) {
    WriteText(dir.Path("ro.txt"), "x");
    // Removing the write bits is how a file becomes read-only on the host, and it must show up as
    // FILE_ATTRIBUTE_READONLY.
    chmod(dir.Path("ro.txt").c_str(), 0444);
    mkdir(dir.Path("sub").c_str(), 0755);
    EXPECT_EQ(DWORD(FILE_ATTRIBUTE_DIRECTORY), GetFileAttributesA(dir.Path("sub").c_str()));
    EXPECT_EQ(DWORD(FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_READONLY),
              GetFileAttributesA(dir.Path("ro.txt").c_str()));
    // A missing last name gives 2 and a missing folder on the way gives 3, the same split as for
    // opening.
    EXPECT_EQ(INVALID_FILE_ATTRIBUTES, GetFileAttributesA(dir.Path("none").c_str()));
    EXPECT_EQ(2u, GetLastError());
    EXPECT_EQ(INVALID_FILE_ATTRIBUTES, GetFileAttributesA(dir.Path("none/x").c_str()));
    EXPECT_EQ(3u, GetLastError());
    // Windows will not delete a read-only file or a folder with DeleteFile.
    EXPECT_FALSE(DeleteFileA(dir.Path("ro.txt").c_str()));
    EXPECT_EQ(5u, GetLastError());
    EXPECT_FALSE(DeleteFileA(dir.Path("sub").c_str()));
    EXPECT_EQ(5u, GetLastError());
    // FILE_ATTRIBUTE_NORMAL clears the read-only state, after which the delete refused above goes
    // through. On POSIX, unlink looks at the folder's permissions and not the file's mode, so that
    // refusal too needs a check of its own.
    EXPECT_TRUE(SetFileAttributesA(dir.Path("ro.txt").c_str(), FILE_ATTRIBUTE_NORMAL));
    EXPECT_TRUE(DeleteFileA(dir.Path("ro.txt").c_str()));
}

TEST_F(Files, accessTestsExistenceAndTheReadOnlyAttribute) {
    WriteText(dir.Path("ro.txt"), "x");
    chmod(dir.Path("ro.txt").c_str(), 0444);
    WriteText(dir.Path("rw.txt"), "x");
    // Mode 0 asks for existence, 2 for writing, 4 for reading and 6 for both. A read-only file
    // passes 0 and 4 but fails 2.
    EXPECT_EQ(0, _access(dir.Path("ro.txt").c_str(), 0));
    EXPECT_EQ(0, _access(dir.Path("ro.txt").c_str(), 4));
    EXPECT_EQ(-1, _access(dir.Path("ro.txt").c_str(), 2));
    EXPECT_EQ(0, _access((dir.Root().string() + "\\rw.txt").c_str(), 6));
    EXPECT_EQ(-1, _access(dir.Path("none").c_str(), 0));
}

TEST_F(Files, searchListsMatchingNamesInOrder) {
    // Created out of order and in mixed case: the search must sort the names and match *.jpg
    // without regard to case, giving a.jpg and then b.JPG.
    for (const char* name : {"b.JPG", "a.jpg", "c.txt"})
        WriteText(dir.Path(name), "12345");
    WIN32_FIND_DATAA data;
    HANDLE find = FindFirstFileA(dir.Path("*.jpg").c_str(), &data);
    ASSERT_NE(INVALID_HANDLE_VALUE, find);
    EXPECT_STREQ("a.jpg", data.cFileName);
    EXPECT_EQ(5u, data.nFileSizeLow);
    ASSERT_TRUE(FindNextFileA(find, &data));
    EXPECT_STREQ("b.JPG", data.cFileName);
    // Running out of matches is reported as a failure with 18, ERROR_NO_MORE_FILES, which tells a
    // normal end from a real error. The search handle stays open until FindClose.
    EXPECT_FALSE(FindNextFileA(find, &data));
    EXPECT_EQ(18u, GetLastError());
    EXPECT_TRUE(FindClose(find));
    // No match at all is different: there is no handle to close and the error is 2.
    EXPECT_EQ(INVALID_HANDLE_VALUE, FindFirstFileA(dir.Path("*.gif").c_str(), &data));
    EXPECT_EQ(2u, GetLastError());
}

TEST_F(Files, fullPathResolvesDotsAgainstTheCurrentFolderAndReportsSizes) {
    char cwd[4096];
    const DWORD cwdLength = GetCurrentDirectoryA(sizeof(cwd), cwd);
    ASSERT_GT(cwdLength, 0u);
    // With no room for the result, the call returns the size needed including the terminator; on
    // success it returns the length without it. Hence the difference of 1.
    EXPECT_EQ(cwdLength + 1, GetCurrentDirectoryA(0, nullptr));
    char full[4096];
    char* part = nullptr;
    // The ".." cancels "sub" and the "." drops out, leaving pic.jpg under the current folder, with
    // backslashes turned into slashes. part then points into full, just after the last slash.
    const DWORD n = GetFullPathNameA("sub\\..\\.\\pic.jpg", sizeof(full), full, &part);
    EXPECT_EQ(std::string(cwd) + "/pic.jpg", std::string(full, n));
    ASSERT_NE(nullptr, part);
    EXPECT_STREQ("pic.jpg", part);
    // Three bytes are too few, so the needed size comes back, terminator included.
    EXPECT_EQ(n + 1, GetFullPathNameA("sub\\..\\.\\pic.jpg", 3, full, nullptr));
    // The prefix is dropped and "b/.." cancels out. The string is built after its arguments are
    // evaluated, so it reads the path the call has just put in full.
    EXPECT_EQ(std::string("/a/c"),
              std::string(full, GetFullPathNameA("\\\\?\\/a/b/../c", 4096, full, nullptr)));
    char temp[MAX_PATH];
    const DWORD t = GetTempPathA(MAX_PATH, temp);
    ASSERT_GT(t, 0u);
    // The trailing slash lets callers append a file name directly. t does not count the
    // terminator, so the slash is at t - 1.
    EXPECT_EQ('/', temp[t - 1]);
}

TEST_F(Files, tempFileNameCreatesAFreshFileOrOnlyNamesAGivenNumber) {
    char first[MAX_PATH], second[MAX_PATH];
    // Number 0 asks the call to choose a number and create the file. Creating it reserves the
    // name, so the second call has to come up with another.
    const UINT a = GetTempFileNameA(dir.Root().string().c_str(), "QVLT", 0, first);
    const UINT b = GetTempFileNameA(dir.Root().string().c_str(), "QVLT", 0, second);
    ASSERT_NE(0u, a);
    ASSERT_NE(0u, b);
    EXPECT_STRNE(first, second);
    EXPECT_EQ(0, _access(first, 0));
    // Three letters of the prefix are used: "QVLT" becomes "QVL". The 4 counts the slash and those
    // three letters.
    EXPECT_EQ(dir.Root().string() + "/QVL",
              std::string(first).substr(0, dir.Root().string().size() + 4));
    WCHAR named[MAX_PATH];
    const std::u16string root = Widened(dir.Root().string());
    // A given number is used as it is, in hexadecimal, and returned. No file is created, so a name
    // made this way is not reserved.
    EXPECT_EQ(0x1ABu, GetTempFileNameW(root.c_str(), u"x", 0x1AB, named));
    EXPECT_EQ(root + u"/x1AB.TMP", std::u16string(named));
    EXPECT_EQ(INVALID_FILE_ATTRIBUTES, GetFileAttributesW(named));
    // A missing folder gives 0 and error 267, ERROR_DIRECTORY, not the 3 that opening a file there
    // gives.
    EXPECT_EQ(0u, GetTempFileNameA(dir.Path("none").c_str(), "x", 0, first));
    EXPECT_EQ(267u, GetLastError());
}

TEST_F(Files, endOfFileFlushAndTimesFollowTheHandle) {
    const std::string path = dir.Path("cut.bin");
    HANDLE h = Open(path, GENERIC_READ | GENERIC_WRITE, 0, CREATE_NEW);
    ASSERT_NE(INVALID_HANDLE_VALUE, h);
    DWORD n = 0;
    ASSERT_TRUE(WriteFile(h, "0123456789", 10, &n, nullptr));
    // SetEndOfFile cuts at the current position, so seeking to 4 first leaves "0123".
    ASSERT_EQ(4u, SetFilePointer(h, 4, nullptr, FILE_BEGIN));
    ASSERT_TRUE(SetEndOfFile(h));
    EXPECT_EQ(4u, GetFileSize(h, nullptr));
    // Past the end the file grows to the position.
    ASSERT_EQ(6u, SetFilePointer(h, 6, nullptr, FILE_BEGIN));
    ASSERT_TRUE(SetEndOfFile(h));
    EXPECT_TRUE(FlushFileBuffers(h));
    // The length is given because the two zero bytes that fill the gap would otherwise end the
    // literal. ReadText does not go through CreateFile, so h sharing nothing does not stop it.
    EXPECT_EQ(std::string("0123\0\0", 6), ReadText(path));

    // Access and write times of their own, apart from the change time.
    const timespec times[2] = {{1000000000, 0}, {1500000000, 500000000}};
    ASSERT_EQ(0, utimensat(AT_FDCWD, path.c_str(), times, 0));
    FILETIME created{}, accessed{}, written{};
    ASSERT_TRUE(GetFileTime(h, &created, &accessed, &written));
    // 100 ns ticks since 1601.
    auto ticks = [](const FILETIME& t) {
        return uint64_t(t.dwHighDateTime) << 32 | t.dwLowDateTime;
    };
    // Ticks from the start of 1601 to the start of 1970. A second is 10000000 ticks, so the half
    // second of the write time adds 5000000.
    const uint64_t epoch = 116444736000000000ull;
    EXPECT_EQ(epoch + 1500000000ull * 10000000 + 5000000, ticks(written));
    EXPECT_EQ(epoch + 1000000000ull * 10000000, ticks(accessed));
    // utimensat cannot set the change time and moves it to the present itself, so it must be later
    // than the write time set above.
    EXPECT_GT(ticks(created), ticks(written)); // the change time: just now
    // Each output is optional, even all three at once.
    EXPECT_TRUE(GetFileTime(h, nullptr, nullptr, nullptr));
    EXPECT_TRUE(CloseHandle(h));

    HANDLE reading = Open(path, GENERIC_READ, FILE_SHARE_READ);
    SetLastError(0);
    // Moving the end of the file changes it, so a handle opened for reading is refused.
    EXPECT_FALSE(SetEndOfFile(reading));
    EXPECT_EQ(DWORD(ERROR_ACCESS_DENIED), GetLastError());
    EXPECT_TRUE(CloseHandle(reading));
    for (HANDLE stale : {h, INVALID_HANDLE_VALUE}) {
        EXPECT_FALSE(SetEndOfFile(stale));
        EXPECT_FALSE(FlushFileBuffers(stale));
        EXPECT_FALSE(GetFileTime(stale, &created, nullptr, nullptr));
    }
}

TEST_F(Files, positionsThatCannotBeReachedOrReportedAreRefused) {
    const std::string path = dir.Path("far.bin");
    HANDLE h = Open(path, GENERIC_READ | GENERIC_WRITE, 0, CREATE_NEW);
    ASSERT_NE(INVALID_HANDLE_VALUE, h);
    SetLastError(0);
    // 3 is one past FILE_END, the last valid starting point.
    EXPECT_EQ(INVALID_SET_FILE_POINTER, SetFilePointer(h, 0, nullptr, 3));
    EXPECT_EQ(DWORD(ERROR_INVALID_PARAMETER), GetLastError());
    LARGE_INTEGER at, now;
    at.QuadPart = 10;
    ASSERT_TRUE(SetFilePointerEx(h, at, nullptr, FILE_BEGIN));
    // From position 10 this sum does not fit in a signed 64-bit offset. It must be refused instead
    // of wrapping round to a negative position.
    at.QuadPart = INT64_MAX;
    SetLastError(0);
    EXPECT_FALSE(SetFilePointerEx(h, at, &now, FILE_CURRENT)); // past the largest offset
    EXPECT_EQ(DWORD(ERROR_INVALID_PARAMETER), GetLastError());
    // 4 GiB on: reachable, but not through the 32-bit answer alone.
    at.QuadPart = 0x100000000LL;
    ASSERT_TRUE(SetFilePointerEx(h, at, &now, FILE_BEGIN));
    SetLastError(0);
    // The low half of 0x100000000 is 0. Returning it without a high pointer would look like the
    // start of the file, so the call fails; with the pointer, it gives 0 and high 1.
    EXPECT_EQ(INVALID_SET_FILE_POINTER, SetFilePointer(h, 0, nullptr, FILE_CURRENT));
    EXPECT_EQ(DWORD(ERROR_INVALID_PARAMETER), GetLastError());
    LONG high = 0;
    EXPECT_EQ(0u, SetFilePointer(h, 0, &high, FILE_CURRENT));
    EXPECT_EQ(1, high);
    // 0xFFFFFFFF is a position, told apart from the failure by the last error.
    high = 0;
    // With a high pointer the low part counts as unsigned, so high 0 and -1 mean 4294967295, not
    // one byte before the start. The result equals INVALID_SET_FILE_POINTER, so success has to set
    // the last error to 0.
    EXPECT_EQ(0xFFFFFFFFu, SetFilePointer(h, -1, &high, FILE_BEGIN));
    EXPECT_EQ(DWORD(ERROR_SUCCESS), GetLastError());
    SetLastError(0);
    EXPECT_FALSE(GetFileSizeEx(h, nullptr));
    EXPECT_EQ(DWORD(ERROR_INVALID_PARAMETER), GetLastError());
    EXPECT_TRUE(CloseHandle(h));
}

TEST_F(Files, readsAndWritesRefuseWhatTheHandleWasNotOpenedFor) {
    const std::string path = dir.Path("rw.bin");
    WriteText(path, "abc");
    // Both handles share reading and writing, so the two opens do not conflict and later refusals
    // come from the handles' own rights.
    HANDLE reading = Open(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE);
    HANDLE writing = Open(path, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE);
    // FILE_FLAG_BACKUP_SEMANTICS lets a folder be opened. The handle is valid, but its contents
    // cannot be read or written as a file.
    HANDLE folder = CreateFileA(dir.Root().string().c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    ASSERT_NE(INVALID_HANDLE_VALUE, reading);
    ASSERT_NE(INVALID_HANDLE_VALUE, writing);
    ASSERT_NE(INVALID_HANDLE_VALUE, folder);
    char buffer[8];
    DWORD n = 99;
    // Only a pointer is passed: the stand-in has no asynchronous reads.
    alignas(8) char notOverlapped[64] = {};
    auto* overlapped = reinterpret_cast<LPOVERLAPPED>(notOverlapped);
    struct Case {
        const char* name;
        BOOL result;
        // The calls run while the table is being filled, so by the time the loop starts the last
        // error belongs to a single one of them. That is why the loop checks results and the codes
        // are checked separately below.
        DWORD error;
    } const cases[] = {
        {"write on a read handle", WriteFile(reading, "x", 1, &n, nullptr), ERROR_ACCESS_DENIED},
        {"read on a write handle", ReadFile(writing, buffer, 1, &n, nullptr), ERROR_ACCESS_DENIED},
        {"read a folder", ReadFile(folder, buffer, 1, &n, nullptr), ERROR_ACCESS_DENIED},
        {"write a folder", WriteFile(folder, "x", 1, &n, nullptr), ERROR_ACCESS_DENIED},
        {"read, overlapped", ReadFile(reading, buffer, 1, &n, overlapped), ERROR_INVALID_PARAMETER},
        {"read, no buffer", ReadFile(reading, nullptr, 1, &n, nullptr), ERROR_INVALID_PARAMETER},
        {"write, overlapped", WriteFile(writing, "x", 1, &n, overlapped), ERROR_INVALID_PARAMETER},
        {"write, no buffer", WriteFile(writing, nullptr, 1, &n, nullptr), ERROR_INVALID_PARAMETER},
    };
    for (const Case& c : cases) {
        EXPECT_FALSE(c.result) << c.name;
    }
    // The errors, one call at a time (the table above ran them all first).
    SetLastError(0);
    WriteFile(reading, "x", 1, &n, nullptr);
    EXPECT_EQ(DWORD(ERROR_ACCESS_DENIED), GetLastError());
    // A refused write clears the count too.
    EXPECT_EQ(0u, n);
    SetLastError(0);
    ReadFile(folder, buffer, 1, &n, nullptr);
    EXPECT_EQ(DWORD(ERROR_ACCESS_DENIED), GetLastError());
    SetLastError(0);
    ReadFile(reading, buffer, 1, &n, overlapped);
    EXPECT_EQ(DWORD(ERROR_INVALID_PARAMETER), GetLastError());
    SetLastError(0);
    WriteFile(writing, nullptr, 1, &n, nullptr);
    EXPECT_EQ(DWORD(ERROR_INVALID_PARAMETER), GetLastError());
    // Nothing asked, nothing needed.
    EXPECT_TRUE(ReadFile(reading, nullptr, 0, &n, nullptr));
    EXPECT_TRUE(WriteFile(writing, nullptr, 0, nullptr, nullptr));
    for (HANDLE h : {reading, writing, folder})
        EXPECT_TRUE(CloseHandle(h));
    // The refused writes and the empty one must not have touched the file.
    EXPECT_EQ("abc", ReadText(path));
}

TEST_F(Files, opensThatNameNothingOrAskTheImpossibleAreRefused) {
    // These rows hold arguments, not results: the calls are made in the loop, after the file "t"
    // has been written.
    struct Case {
        const char* name;
        std::string path;
        DWORD access, disposition, flags;
        DWORD error;
    } const cases[] = {
        {"empty name", "", GENERIC_READ, OPEN_EXISTING, 0, ERROR_PATH_NOT_FOUND},
        {"truncating without writing", dir.Path("t"), GENERIC_READ, TRUNCATE_EXISTING, 0,
         ERROR_INVALID_PARAMETER},
        {"unknown disposition", dir.Path("t"), GENERIC_READ, 77, 0, ERROR_INVALID_PARAMETER},
        {"folder without backup semantics", dir.Root().string(), GENERIC_READ, OPEN_EXISTING, 0,
         ERROR_ACCESS_DENIED},
    };
    WriteText(dir.Path("t"), "kept");
    for (const Case& c : cases) {
        SetLastError(0);
        EXPECT_EQ(INVALID_HANDLE_VALUE, CreateFileA(c.path.c_str(), c.access, FILE_SHARE_READ,
                                                    nullptr, c.disposition, c.flags, nullptr))
            << c.name;
        EXPECT_EQ(c.error, GetLastError()) << c.name;
    }
    // The refused TRUNCATE_EXISTING matters most here: its arguments must be checked before the
    // file is cut.
    EXPECT_EQ("kept", ReadText(dir.Path("t")));
    SetLastError(0);
    // A null name is a bad argument, while the empty name in the table is a path that leads
    // nowhere, so the codes differ. The wide call must check for null before converting the name.
    EXPECT_EQ(INVALID_HANDLE_VALUE,
              CreateFileA(nullptr, GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr));
    EXPECT_EQ(DWORD(ERROR_INVALID_PARAMETER), GetLastError());
    SetLastError(0);
    EXPECT_EQ(INVALID_HANDLE_VALUE,
              CreateFileW(nullptr, GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr));
    EXPECT_EQ(DWORD(ERROR_INVALID_PARAMETER), GetLastError());
}
