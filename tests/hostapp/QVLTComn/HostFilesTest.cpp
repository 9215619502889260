// The host's folder and file helpers.
#include <cerrno>
#include <cstdlib>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "hostapp/QVLTComn/HostFiles.h"
#include "tests/hostapp/HostFixtures.h"

namespace {

using qvlt::host::XdgDir;

// Sets an environment variable for the test's lifetime.
class ScopedEnv {
public:
    // A null value unsets the variable. m_had tells a variable that was unset from one that was
    // empty, so the destructor can bring back either state. Only the pointer to the name is kept,
    // so the name must outlive the object; the tests pass literals.
    ScopedEnv(const char* name, const char* value) : m_name(name) {
        if (const char* old = getenv(name)) m_old = old, m_had = true;
        value ? setenv(name, value, 1) : unsetenv(name);
    }
    ~ScopedEnv() { m_had ? setenv(m_name, m_old.c_str(), 1) : unsetenv(m_name); }

private:
    const char* m_name;
    std::string m_old;
    bool m_had = false;
};

// An absolute XDG value is used; a relative or empty one is ignored for
// $HOME and the fallback; a relative HOME is ignored too.
TEST(HostFiles, xdgFoldersTakeOnlyAbsoluteValues) {
    ScopedEnv home("HOME", "/home/someone");
    {
        // The inner block ends this override before the loop below sets its own.
        ScopedEnv data("XDG_DATA_HOME", "/data/here");
        EXPECT_EQ("/data/here", XdgDir("XDG_DATA_HOME", ".local/share"));
    }
    for (const char* ignored : {"relative/data", "", static_cast<const char*>(nullptr)}) {
        ScopedEnv data("XDG_DATA_HOME", ignored);
        EXPECT_EQ("/home/someone/.local/share", XdgDir("XDG_DATA_HOME", ".local/share"));
    }
    EXPECT_EQ("/home/someone/.cache", XdgDir(nullptr, ".cache"));
    ScopedEnv relativeHome("HOME", "not/absolute");
    // With no usable HOME the exact fallback folder is left open; the test asks only that the
    // result is still an absolute path.
    EXPECT_EQ('/', XdgDir(nullptr, ".cache")[0]);
}

TEST(HostFiles, makeDirsMakesEveryMissingParentAndRefusesAFileInTheWay) {
    const std::string root = qvlt::test::MakeTempFolder("dirs");
    EXPECT_TRUE(qvlt::host::MakeDirs(root + "/a/b/c"));
    struct stat st;
    ASSERT_EQ(0, stat((root + "/a/b/c").c_str(), &st));
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    // Folders are made for the owner alone. Only the innermost one is checked for its mode.
    EXPECT_EQ(0700u, st.st_mode & 0777);
    EXPECT_TRUE(qvlt::host::MakeDirs(root + "/a/b/c")); // already there
    qvlt::test::WriteBytes(root + "/file", "x");
    EXPECT_FALSE(qvlt::host::MakeDirs(root + "/file"));
    // The parent here is a plain file, so no folder can be made below it, and the call must report
    // that.
    EXPECT_FALSE(qvlt::host::MakeDirs(root + "/file/below"));
    EXPECT_FALSE(qvlt::host::MakeDirs(""));
}

TEST(HostFiles, aWholeFileIsReadWhateverItsSizeAndAFileOfUnknownSizeToItsEnd) {
    const std::string root = qvlt::test::MakeTempFolder("whole");
    // The sizes cover an empty file, a single byte, both sides of 64 KiB, and a length that is no
    // multiple of it.
    for (size_t size : {size_t(0), size_t(1), size_t(65535), size_t(65536), size_t(300001)}) {
        SCOPED_TRACE(size);
        std::string bytes(size, '\0');
        // The i / 256 term makes neighbouring blocks of 256 bytes differ: i * 131 alone repeats
        // every 256 bytes, but with it byte 0 is 0 and byte 256 is 1. A block read twice or
        // skipped next to its neighbour therefore shows up.
        for (size_t i = 0; i < size; ++i)
            bytes[i] = static_cast<char>(i * 131 + i / 256);
        const std::string path = root + "/f" + std::to_string(size);
        qvlt::test::WriteBytes(path, bytes);
        // The old content must be replaced, not appended to, which matters most for the empty
        // file, where nothing is read that could overwrite it.
        std::string data = "stale";
        ASSERT_TRUE(qvlt::host::ReadWholeFile(path, data));
        EXPECT_EQ(bytes, data);
    }
    // The system reports no size for it, yet it has contents.
    std::string status;
    ASSERT_TRUE(qvlt::host::ReadWholeFile("/proc/self/status", status));
    EXPECT_NE(std::string::npos, status.find("VmRSS:"));
}

TEST(HostFiles, anAtomicRewriteKeepsThePermissionsAndLeavesNoTemporaryFile) {
    const std::string root = qvlt::test::MakeTempFolder("atomic");
    const std::string path = root + "/photo.jpg";
    qvlt::test::WriteBytes(path, "old");
    // 0640 differs from the 0644 that the test below expects of a new file, so the check after the
    // rewrite can pass only if the mode was carried over from the old file.
    ASSERT_EQ(0, chmod(path.c_str(), 0640));
    ASSERT_TRUE(qvlt::host::WriteFileAtomically(path, "new bytes"));
    EXPECT_EQ("new bytes", qvlt::test::ReadBytes(path));
    struct stat st;
    ASSERT_EQ(0, stat(path.c_str(), &st));
    EXPECT_EQ(0640u, st.st_mode & 0777);
    std::string data;
    ASSERT_TRUE(qvlt::host::ReadWholeFile(path, data));
    EXPECT_EQ("new bytes", data);
    EXPECT_FALSE(qvlt::host::ReadWholeFile(root + "/none", data));
    // The folder itself is missing, and the writer must fail instead of making it. The listing
    // below uses ls -A, so a leftover temporary file with a leading dot would be counted too.
    EXPECT_FALSE(qvlt::host::WriteFileAtomically(root + "/none/photo.jpg", "x"));
    // Only the photo is left in the folder.
    EXPECT_EQ(0, system(("test $(ls -A " + root + " | wc -l) -eq 1").c_str()));
}

TEST(HostFiles, aNewFileIsWrittenWholeButNeverReplacesOne) {
    const std::string root = qvlt::test::MakeTempFolder("newfile");
    const std::string path = root + "/copy.jpg";
    ASSERT_TRUE(qvlt::host::WriteNewFileAtomically(path, "first"));
    EXPECT_EQ("first", qvlt::test::ReadBytes(path));
    struct stat st;
    ASSERT_EQ(0, stat(path.c_str(), &st));
    EXPECT_EQ(0644u, st.st_mode & 0777);
    // Cleared first so that the EEXIST below must come from this call. That code lets a caller
    // tell a name already taken from other failures.
    errno = 0;
    EXPECT_FALSE(qvlt::host::WriteNewFileAtomically(path, "second"));
    EXPECT_EQ(EEXIST, errno);
    EXPECT_EQ("first", qvlt::test::ReadBytes(path));
    EXPECT_FALSE(qvlt::host::WriteNewFileAtomically(root + "/none/copy.jpg", "x"));
    // No temporary file is left behind by the refusal.
    EXPECT_EQ(0, system(("test $(ls -A " + root + " | wc -l) -eq 1").c_str()));
}

} // namespace
