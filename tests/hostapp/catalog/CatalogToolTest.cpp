// The qvlt-catalog program: scans, its report and listing, and its refusals.
#include <algorithm>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sqlite3.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <vector>

#include "hostapp/QVLTMediumManager/QDRCatalogue.h"
#include "tests/hostapp/HostFixtures.h"

extern char** environ;

namespace {

struct ToolRun {
    int status;
    std::string out, err;
};

// Runs the program with the arguments (shell words, already quoted).
ToolRun Catalog(const std::string& arguments) {
    const std::string errFile = qvlt::test::MakeTempFolder("err") + "/stderr";
    const std::string command =
        std::string(QVLT_BINARY_DIR) + "/bin/qvlt-catalog " + arguments + " 2>" + errFile;
    ToolRun run{-1, {}, {}};
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return run;
    char buffer[4096];
    while (size_t got = fread(buffer, 1, sizeof buffer, pipe))
        run.out.append(buffer, got);
    const int wait = pclose(pipe);
    run.status = WIFEXITED(wait) ? WEXITSTATUS(wait) : -1;
    run.err = qvlt::test::ReadBytes(errFile);
    return run;
}

class CatalogTool : public ::testing::Test {
protected:
    void SetUp() override {
        m_lib = qvlt::test::MakeTempFolder("tool-library");
        m_db = qvlt::test::MakeTempFolder("tool-db") + "/catalog.sqlite";
        const auto pic = qvlt::test::QuadrantPicture(16, 16);
        ASSERT_TRUE(qvlt::test::WriteJpeg(m_lib + "/late.jpg", pic));
        ASSERT_TRUE(qvlt::test::SetExifTag(m_lib + "/late.jpg", "Exif.Photo.DateTimeOriginal",
                                           "2006:01:02 03:04:05"));
        ASSERT_TRUE(qvlt::test::WriteJpeg(m_lib + "/early.jpg", pic));
        ASSERT_TRUE(qvlt::test::SetExifTag(m_lib + "/early.jpg", "Exif.Photo.DateTimeOriginal",
                                           "2002:03:04 05:06:07"));
        // Without a shooting date: filed by its file time, in 2004.
        qvlt::test::WriteBytes(m_lib + "/clip.avi", "RIFF");
        qvlt::test::SetMtime(m_lib + "/clip.avi", 1075680000); // 2004-02-02 00:00 UTC
    }
    std::string m_lib, m_db;
};

TEST_F(CatalogTool, ReportsWhatAScanChangedAndListsTheCatalogueInDateOrder) {
    ToolRun first = Catalog("--db " + m_db + " " + m_lib);
    ASSERT_EQ(0, first.status) << first.err;
    EXPECT_EQ(0u, first.out.find(m_lib + ": 3 media (3 added, 0 changed, 0 removed) in "))
        << first.out;
    // Into a file, the progress is a line per step, ending with the whole count.
    EXPECT_NE(std::string::npos, first.err.find("read: 3/3\n")) << first.err;

    qvlt::test::WriteBytes(m_lib + "/clip.avi", "RIFF....");
    qvlt::test::SetMtime(m_lib + "/clip.avi", 1075680000);
    ASSERT_EQ(0, unlink((m_lib + "/early.jpg").c_str()));
    ToolRun second = Catalog("--db " + m_db + " " + m_lib + " --list");
    ASSERT_EQ(0, second.status) << second.err;
    const std::string report = m_lib + ": 2 media (0 added, 1 changed, 1 removed) in ";
    ASSERT_EQ(0u, second.out.find(report)) << second.out;
    const std::string listing = second.out.substr(second.out.find('\n') + 1);
    // A star marks a date taken from the file time; the local time zone
    // decides the hour of the file time, so only its day is compared.
    const size_t clip = listing.find("* " + m_lib + "/clip.avi\n");
    const size_t late = listing.find("2006-01-02 03:04:05  " + m_lib + "/late.jpg\n");
    ASSERT_NE(std::string::npos, clip) << listing;
    ASSERT_NE(std::string::npos, late) << listing;
    EXPECT_EQ(0u, listing.find("2004-02-0"));
    EXPECT_LT(clip, late);
    EXPECT_EQ(std::string::npos, listing.find("early.jpg"));
}

TEST_F(CatalogTool, ListsWithoutScanning) {
    ASSERT_EQ(0, Catalog("--db " + m_db + " " + m_lib).status);
    ToolRun list = Catalog("--list --db " + m_db);
    ASSERT_EQ(0, list.status) << list.err;
    EXPECT_EQ(0u, list.out.find("2002-03-04 05:06:07  " + m_lib + "/early.jpg\n")) << list.out;
    EXPECT_EQ(3, std::count(list.out.begin(), list.out.end(), '\n'));
}

TEST_F(CatalogTool, ListingOfOneSecondFollowsTheTreeOrderFileNameThenFolder) {
    // Same file time: the tree orders by file name, then by full path, which
    // is not the order of the paths alone.
    const char* const files[] = {"a/zulu.avi", "b/alpha.avi", "c/same.avi", "a/same.avi"};
    for (const char* file : files) {
        const std::string path = m_lib + "/" + file;
        mkdir(path.substr(0, path.rfind('/')).c_str(), 0755);
        qvlt::test::WriteBytes(path, "RIFF");
        qvlt::test::SetMtime(path, 1075680000);
    }
    ASSERT_EQ(0, Catalog("--db " + m_db + " " + m_lib).status);
    ToolRun list = Catalog("--list --db " + m_db);
    ASSERT_EQ(0, list.status) << list.err;
    // Each line: the date (19 characters), the mark, a space, the path.
    std::vector<std::string> order;
    for (size_t at = 0, end; (end = list.out.find('\n', at)) != std::string::npos; at = end + 1)
        order.push_back(list.out.substr(at + 21, end - at - 21));
    const std::vector<std::string> expected = {
        m_lib + "/early.jpg",  m_lib + "/b/alpha.avi", m_lib + "/clip.avi", m_lib + "/a/same.avi",
        m_lib + "/c/same.avi", m_lib + "/a/zulu.avi",  m_lib + "/late.jpg"};
    EXPECT_EQ(expected, order) << list.out;
}

// While one program rescans a library (storing its changes batch by batch),
// a second opens the same catalogue: every open reads a whole, growing
// catalogue, and what the second files meanwhile (a medium of its own, a
// comment on a medium the rescan leaves alone) is still there after it.
TEST_F(CatalogTool, ASecondProgramReadsAndWritesTheCatalogueWhileTheFirstRescans) {
    constexpr int kMedia = 6000;
    const std::string bytes = qvlt::test::ReadBytes(m_lib + "/late.jpg");
    mkdir((m_lib + "/many").c_str(), 0755);
    for (int i = 0; i < kMedia; ++i) {
        const std::string path = m_lib + "/many/" + std::to_string(i) + ".jpg";
        qvlt::test::WriteBytes(path, bytes);
        qvlt::test::SetMtime(path, 1075680000 + i);
    }
    ASSERT_EQ(0, Catalog("--db " + m_db + " " + m_lib).status);
    // Every other file changes, and as many are new: the rescan stores 6,000.
    for (int i = 0; i < kMedia; ++i) {
        const std::string path = m_lib + "/many/" + std::to_string(i) + ".jpg";
        if (i % 2) qvlt::test::SetMtime(path, 1075680000 + kMedia + i);
        qvlt::test::WriteBytes(m_lib + "/many/new" + std::to_string(i) + ".jpg", bytes);
    }
    const std::string outside = qvlt::test::MakeTempFolder("outside") + "/own.jpg";
    qvlt::test::WriteBytes(outside, bytes);
    const std::string untouched = m_lib + "/many/0.jpg";

    // A reader that keeps one snapshot open for the whole rescan: with a
    // rollback journal the rescan could not commit past it.
    sqlite3* snapshot = nullptr;
    ASSERT_EQ(SQLITE_OK, sqlite3_open_v2(m_db.c_str(), &snapshot, SQLITE_OPEN_READONLY, nullptr));
    auto count = [snapshot] {
        sqlite3_stmt* q = nullptr;
        sqlite3_prepare_v2(snapshot, "SELECT count(*) FROM media", -1, &q, nullptr);
        const long long n = sqlite3_step(q) == SQLITE_ROW ? sqlite3_column_int64(q, 0) : -1;
        sqlite3_finalize(q);
        return n;
    };
    ASSERT_EQ(SQLITE_OK, sqlite3_exec(snapshot, "BEGIN", nullptr, nullptr, nullptr));
    const long long before = count();
    EXPECT_EQ(kMedia + 3, before);

    const std::string tool = std::string(QVLT_BINARY_DIR) + "/bin/qvlt-catalog";
    std::vector<std::string> args = {tool, "--db", m_db, m_lib};
    std::vector<char*> argv;
    for (std::string& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t quiet;
    posix_spawn_file_actions_init(&quiet);
    posix_spawn_file_actions_addopen(&quiet, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&quiet, 2, "/dev/null", O_WRONLY, 0);
    pid_t first = 0;
    ASSERT_EQ(0, posix_spawn(&first, tool.c_str(), &quiet, nullptr, argv.data(), environ));
    posix_spawn_file_actions_destroy(&quiet);

    size_t seen = 0, readsWhileRescanning = 0;
    bool wrote = false;
    int status = 0;
    for (;;) {
        const bool running = waitpid(first, &status, WNOHANG) == 0;
        CQDRCatalogue second;
        ASSERT_TRUE(second.Open(m_db));
        // Whole batches only, and never fewer than before.
        EXPECT_GE(second.GetItemCount(), seen);
        seen = second.GetItemCount();
        if (running && waitpid(first, &status, WNOHANG) == 0) ++readsWhileRescanning;
        if (!wrote) {
            CQDRDataItem* item = second.FindItem(untouched);
            ASSERT_NE(nullptr, item);
            item->SetComment("kept by the second program");
            auto* own = new CQDRDataItem();
            own->SetPathName(outside.c_str());
            ASSERT_NE(nullptr, second.InsertDataItem(own));
            wrote = true;
        }
        if (!running) break;
    }
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(0, WEXITSTATUS(status));
    EXPECT_GT(readsWhileRescanning, 0u);
    EXPECT_EQ(before, count()); // the snapshot stayed whole
    sqlite3_exec(snapshot, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_close(snapshot);

    CQDRCatalogue after;
    ASSERT_TRUE(after.Open(m_db));
    EXPECT_EQ(size_t(2 * kMedia + 3 + 1), after.GetItemCount());
    ASSERT_NE(nullptr, after.FindItem(untouched));
    EXPECT_STREQ("kept by the second program", after.FindItem(untouched)->GetComment());
    EXPECT_NE(nullptr, after.FindItem(outside));
    EXPECT_NE(nullptr, after.FindItem(m_lib + "/many/new" + std::to_string(kMedia - 1) + ".jpg"));
}

struct Refusal {
    const char* name;
    const char* arguments; // after the program name; LIB and DB are replaced
    int status;
    const char* message; // the start of what goes to the error output
    const char* output;  // the start of the standard output
};

void PrintTo(const Refusal& c, std::ostream* os) {
    *os << c.name;
}

class CatalogToolRefusals : public CatalogTool, public ::testing::WithParamInterface<Refusal> {};

TEST_P(CatalogToolRefusals, explainThemselvesWithTheirStatus) {
    auto expand = [this](std::string text) {
        for (const auto& [name, value] : {std::pair<std::string, std::string>{"LIB", m_lib},
                                          std::pair<std::string, std::string>{"DB", m_db}}) {
            for (size_t at; (at = text.find(name)) != std::string::npos;)
                text.replace(at, name.size(), value);
        }
        return text;
    };
    ToolRun run = Catalog(expand(GetParam().arguments));
    EXPECT_EQ(GetParam().status, run.status);
    EXPECT_EQ(0u, run.err.find(expand(GetParam().message))) << run.err;
    EXPECT_EQ(0u, run.out.find(expand(GetParam().output))) << run.out;
    if (!*GetParam().output) EXPECT_EQ("", run.out);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CatalogToolRefusals,
    ::testing::Values(Refusal{"NothingToDo", "", 2, "usage: qvlt-catalog", ""},
                      Refusal{"OnlyADatabase", "--db DB", 2, "usage: qvlt-catalog", ""},
                      Refusal{"DatabaseWithoutItsFile", "LIB --db", 2, "usage: qvlt-catalog", ""},
                      Refusal{"UnknownOption", "--lsit LIB", 2, "usage: qvlt-catalog", ""},
                      Refusal{"DatabaseThatIsAFolder", "--db LIB LIB", 1,
                              "qvlt-catalog: cannot open the catalogue LIB\n", ""},
                      // The other folders are still scanned.
                      Refusal{"MissingFolder", "--db DB LIB/none LIB", 1,
                              "qvlt-catalog: cannot scan LIB/none\n", "LIB: 3 media (3 added, "}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
