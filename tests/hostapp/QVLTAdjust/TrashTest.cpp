// The desktop trash: info files, names taken in files/, and the trash of
// another file system.
#include <filesystem>
#include <gtest/gtest.h>
#include <regex>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "hostapp/QVLTAdjust/Trash.h"
#include "tests/hostapp/HostFixtures.h"

namespace {

using qvlt::host::MoveToTrash;
using qvlt::host::TrashResult;

std::string HomeTrash() {
    return std::string(getenv("XDG_DATA_HOME")) + "/Trash";
}

// Trashes a new file of that name and gives where it went.
std::string TrashNew(const std::string& dir, const std::string& name, const std::string& bytes) {
    const std::string path = dir + "/" + name;
    qvlt::test::WriteBytes(path, bytes);
    std::string trashedAs;
    EXPECT_EQ(TrashResult::Trashed, MoveToTrash(path, &trashedAs)) << name;
    EXPECT_NE(0, access(path.c_str(), F_OK)) << name;
    EXPECT_EQ(bytes, qvlt::test::ReadBytes(trashedAs)) << name;
    return trashedAs;
}

TEST(Trash, recordsThePathEscapedAndTheDeletionTime) {
    const std::string dir = qvlt::test::MakeTempFolder("trash-escape");
    const std::string trashedAs = TrashNew(dir, "a b%\xC3\xBC~.jpg", "x");
    EXPECT_EQ(HomeTrash() + "/files/a b%\xC3\xBC~.jpg", trashedAs);
    const std::string info =
        qvlt::test::ReadBytes(HomeTrash() + "/info/a b%\xC3\xBC~.jpg.trashinfo");
    // RFC 2396 escaping keeps letters, digits, "/-_.~".
    EXPECT_TRUE(std::regex_match(info, std::regex("\\[Trash Info\\]\nPath=" + dir +
                                                  "/a%20b%25%C3%BC~\\.jpg\n"
                                                  "DeletionDate=\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:"
                                                  "\\d\\d\n")))
        << info;
}

// A name already in the trash gets a number before its extension; a name
// without one, or one that starts with its only dot, gets it at the end.
TEST(Trash, numbersANameAlreadyTaken) {
    const std::string dir = qvlt::test::MakeTempFolder("trash-names");
    const struct {
        const char* name;
        const char* second;
    } rows[] = {
        {"twice.photo.jpg", "twice.photo.2.jpg"}, {"README", "README.2"}, {".hidden", ".hidden.2"}};
    for (const auto& row : rows) {
        TrashNew(dir, row.name, "first");
        EXPECT_EQ(HomeTrash() + "/files/" + row.second, TrashNew(dir, row.name, "second"));
        EXPECT_EQ(0, access((HomeTrash() + "/info/" + row.second + ".trashinfo").c_str(), F_OK));
    }
}

// A file left in files/ without its info file keeps its name, and the info
// name claimed for it is given up again.
TEST(Trash, leavesAStrayFileInTheTrashAlone) {
    const std::string dir = qvlt::test::MakeTempFolder("trash-stray");
    std::filesystem::create_directories(HomeTrash() + "/files");
    qvlt::test::WriteBytes(HomeTrash() + "/files/stray.jpg", "stray");
    EXPECT_EQ(HomeTrash() + "/files/stray.2.jpg", TrashNew(dir, "stray.jpg", "mine"));
    EXPECT_EQ("stray", qvlt::test::ReadBytes(HomeTrash() + "/files/stray.jpg"));
    EXPECT_NE(0, access((HomeTrash() + "/info/stray.jpg.trashinfo").c_str(), F_OK));
}

TEST(Trash, failsForAMissingFile) {
    const std::string dir = qvlt::test::MakeTempFolder("trash-missing");
    EXPECT_EQ(TrashResult::Failed, MoveToTrash(dir + "/none.jpg"));
}

TEST(Trash, recordsARelativePathAsAbsolute) {
    const std::string dir = qvlt::test::MakeTempFolder("trash-relative");
    qvlt::test::WriteBytes(dir + "/here.jpg", "x");
    char cwd[4096];
    ASSERT_NE(nullptr, getcwd(cwd, sizeof cwd));
    ASSERT_EQ(0, chdir(dir.c_str()));
    const TrashResult result = MoveToTrash("here.jpg");
    ASSERT_EQ(0, chdir(cwd));
    ASSERT_EQ(TrashResult::Trashed, result);
    const std::string info = qvlt::test::ReadBytes(HomeTrash() + "/info/here.jpg.trashinfo");
    EXPECT_EQ(0u, info.find("[Trash Info]\nPath=" + dir + "/here.jpg\n")) << info;
}

// On another file system the file goes to $topdir/.Trash-$uid with its path
// recorded relative to the top directory.
TEST(Trash, usesTheTrashOfAnotherFileSystemWithARelativePath) {
    struct stat home, shm;
    if (stat(HomeTrash().substr(0, HomeTrash().rfind('/')).c_str(), &home) != 0 ||
        stat("/dev/shm", &shm) != 0 || home.st_dev == shm.st_dev || access("/dev/shm", W_OK) != 0)
        GTEST_SKIP() << "no second writable file system";
    const std::string dir = "/dev/shm/qvlt-trash-" + std::to_string(getpid());
    std::filesystem::create_directories(dir);
    const std::string trash = "/dev/shm/.Trash-" + std::to_string(getuid());
    const std::string name = "other-" + std::to_string(getpid()) + ".jpg";
    qvlt::test::WriteBytes(dir + "/" + name, "elsewhere");
    std::string trashedAs;
    EXPECT_EQ(TrashResult::Trashed, MoveToTrash(dir + "/" + name, &trashedAs));
    EXPECT_EQ(trash + "/files/" + name, trashedAs);
    const std::string info = qvlt::test::ReadBytes(trash + "/info/" + name + ".trashinfo");
    EXPECT_EQ(
        0u, info.find("[Trash Info]\nPath=" + dir.substr(strlen("/dev/shm/")) + "/" + name + "\n"))
        << info;
    unlink(trashedAs.c_str());
    unlink((trash + "/info/" + name + ".trashinfo").c_str());
    rmdir((trash + "/files").c_str());
    rmdir((trash + "/info").c_str());
    rmdir(trash.c_str());
    std::filesystem::remove_all(dir);
}

} // namespace
