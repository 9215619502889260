/*
 * Runs the media catalogue against real files and real SQLite databases in temporary folders. The
 * scan tests build a small library, scan it, change files behind the catalogue's back and scan
 * again, checking the counts and the dates that come out. The other tests insert items directly,
 * reopen the database to see what was stored, and open databases of an older and a newer schema.
 * Several close one catalogue before opening the next on the same path, so that what they read
 * comes from the database and not from memory.
 */
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "hostapp/QVLTMediumManager/QDRCatalogue.h"
#include "tests/hostapp/HostFixtures.h"

namespace {

using qvlt::test::MakeTempFolder;

SYSTEMTIME DateOf(const CQDRDataItem* item) {
    SYSTEMTIME st;
    item->GetDate(st);
    return st;
}

// Reads the first column of the first row through a connection of its own, and so reports what the
// database holds and not what the catalogue believes. A statement that fails or gives no row
// yields an empty string.
std::string PragmaText(const std::string& db, const char* sql) {
    sqlite3* h = nullptr;
    sqlite3_open(db.c_str(), &h);
    sqlite3_stmt* st = nullptr;
    std::string out;
    if (sqlite3_prepare_v2(h, sql, -1, &st, nullptr) == SQLITE_OK && sqlite3_step(st) == SQLITE_ROW)
        out = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
    // The statement has to go before the connection, as sqlite3_close refuses to close while one
    // is open.
    sqlite3_finalize(st);
    sqlite3_close(h);
    return out;
}

// The library holds four media that a scan must file: shot.jpg, plain.JPG, clip.avi and raw.KRW.
// Three more files must be left out: notes.txt for its type, .preview.jpg for its leading dot and
// hidden.jpg for the dotted folder it lies in.
class CatalogueScanTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_lib = MakeTempFolder("library");
        // The database has a folder of its own, so the scan does not come across it.
        m_db = MakeTempFolder("db") + "/catalog.sqlite";
        // mkdir makes one level at a time, so 2004 has to exist before 2004/05.
        mkdir((m_lib + "/2004").c_str(), 0700);
        mkdir((m_lib + "/2004/05").c_str(), 0700);
        mkdir((m_lib + "/.thumbnails").c_str(), 0700);
        const auto pic = qvlt::test::QuadrantPicture(32, 24);
        ASSERT_TRUE(qvlt::test::WriteJpeg(m_lib + "/2004/05/shot.jpg", pic));
        ASSERT_TRUE(qvlt::test::SetExifTag(m_lib + "/2004/05/shot.jpg",
                                           "Exif.Photo.DateTimeOriginal", "2004:05:06 07:08:09"));
        // The capital extension checks that file types are recognised whatever the case.
        ASSERT_TRUE(qvlt::test::WriteJpeg(m_lib + "/plain.JPG", pic));
        // Noon keeps the year at 2010 in whatever time zone the test runs: twelve hours back is
        // still 1 January, and fourteen hours on is 2 January.
        qvlt::test::SetMtime(m_lib + "/plain.JPG", 1262304000 + 12 * 3600); // 2010-01-01 12:00 UTC
        qvlt::test::WriteBytes(m_lib + "/clip.avi", "RIFF");
        // A raw file dated by its preview's Exif block.
        ASSERT_TRUE(qvlt::test::WriteJpeg(m_lib + "/.preview.jpg", pic));
        ASSERT_TRUE(qvlt::test::SetExifTag(m_lib + "/.preview.jpg", "Exif.Photo.DateTimeOriginal",
                                           "2001:09:10 11:12:13"));
        qvlt::test::WriteBytes(m_lib + "/raw.KRW", qvlt::test::KrwWithPreview(qvlt::test::ReadBytes(
                                                       m_lib + "/.preview.jpg")));
        qvlt::test::WriteBytes(m_lib + "/notes.txt", "not a medium");
        qvlt::test::WriteBytes(m_lib + "/.thumbnails/hidden.jpg", "hidden");
    }

    std::string m_lib, m_db;
};

TEST_F(CatalogueScanTest, ScanFilesKnownMediaWithShootingDateOrFileTime) {
    CQDRCatalogue cat;
    ASSERT_TRUE(cat.Open(m_db));
    CQDRCatalogue::ScanResult r;
    ASSERT_TRUE(cat.ScanFolder(m_lib, &r));
    EXPECT_EQ(4u, r.nFiles);
    EXPECT_EQ(4u, r.nAdded);
    EXPECT_EQ(4u, cat.GetItemCount());
    EXPECT_EQ(nullptr, cat.FindItem(m_lib + "/notes.txt"));

    CQDRDataItem* shot = cat.FindItem(m_lib + "/2004/05/shot.jpg");
    ASSERT_NE(nullptr, shot);
    SYSTEMTIME st = DateOf(shot);
    EXPECT_EQ(2004, st.wYear);
    EXPECT_EQ(5, st.wMonth);
    EXPECT_EQ(6, st.wDay);
    EXPECT_EQ(7, st.wHour);
    EXPECT_EQ(9, st.wSecond);
    EXPECT_TRUE(shot->IsDateAvailable());

    CQDRDataItem* plain = cat.FindItem(m_lib + "/plain.JPG");
    ASSERT_NE(nullptr, plain);
    // The date came from the file's time, so it counts as not available although GetDate still
    // gives it.
    EXPECT_FALSE(plain->IsDateAvailable());
    EXPECT_EQ(2010, DateOf(plain).wYear);
    EXPECT_EQ(2, cat.FindItem(m_lib + "/clip.avi")->GetMediumType());
    CQDRDataItem* raw = cat.FindItem(m_lib + "/raw.KRW");
    ASSERT_NE(nullptr, raw);
    EXPECT_EQ(2001, DateOf(raw).wYear);
    EXPECT_TRUE(raw->IsDateAvailable());
    // The 2001 raw file comes first in date order, then the 2004 photo.
    CQDRTreeNode* first = cat.GetDateTreeModel()->GetFirstLeaf();
    EXPECT_EQ(raw, static_cast<CDataNode*>(first)->GetDataItem());
    EXPECT_EQ(
        shot,
        static_cast<CDataNode*>(cat.GetDateTreeModel()->GetNextTreeNode(first))->GetDataItem());
}

// The inner scope closes the first catalogue, so the second one starts from the database alone.
// One file is removed, one added and one changed in between, which leaves the total at four.
TEST_F(CatalogueScanTest, RescanFollowsFilesAddedChangedAndRemoved) {
    {
        CQDRCatalogue cat;
        ASSERT_TRUE(cat.Open(m_db));
        ASSERT_TRUE(cat.ScanFolder(m_lib));
    }
    ASSERT_EQ(0, unlink((m_lib + "/clip.avi").c_str()));
    qvlt::test::WriteBytes(m_lib + "/2004/song.mp3", "ID3");
    // plain.JPG had no shooting date and was filed under 2010. With the new tag it moves to 1999,
    // ahead of the raw file of 2001.
    ASSERT_TRUE(qvlt::test::SetExifTag(m_lib + "/plain.JPG", "Exif.Photo.DateTimeOriginal",
                                       "1999:12:31 23:00:00"));

    CQDRCatalogue cat;
    ASSERT_TRUE(cat.Open(m_db));
    EXPECT_EQ(4u, cat.GetItemCount()); // as the last scan left it
    CQDRCatalogue::ScanResult r;
    ASSERT_TRUE(cat.ScanFolder(m_lib, &r));
    EXPECT_EQ(1u, r.nAdded);
    EXPECT_EQ(1u, r.nUpdated);
    EXPECT_EQ(1u, r.nRemoved);
    EXPECT_EQ(nullptr, cat.FindItem(m_lib + "/clip.avi"));
    ASSERT_NE(nullptr, cat.FindItem(m_lib + "/2004/song.mp3"));
    CQDRDataItem* plain = cat.FindItem(m_lib + "/plain.JPG");
    EXPECT_EQ(1999, DateOf(plain).wYear);
    EXPECT_EQ(plain,
              static_cast<CDataNode*>(cat.GetDateTreeModel()->GetFirstLeaf())->GetDataItem());

    // A rescan without changes reads nothing again.
    ASSERT_TRUE(cat.ScanFolder(m_lib, &r));
    // r still held 1, 1 and 1 from the scan before, so a sum of zero also shows that a scan starts
    // its counts afresh.
    EXPECT_EQ(0u, r.nAdded + r.nUpdated + r.nRemoved);
    EXPECT_EQ(4u, r.nFiles);
}

// Rewrites the shooting year in the file's bytes, keeping its size.
void PatchYear(const std::string& path, const std::string& from, const std::string& to) {
    std::string bytes = qvlt::test::ReadBytes(path);
    const size_t at = bytes.find(from + ":05:06 07:08:09");
    ASSERT_NE(std::string::npos, at) << from;
    bytes.replace(at, to.size(), to);
    qvlt::test::WriteBytes(path, bytes);
}

// A file is read again when either its modification time or its size
// differs from what the catalogue holds.
TEST_F(CatalogueScanTest, RescanReadsAFileAgainWhenItsTimeOrItsSizeAlone) {
    const std::string shot = m_lib + "/2004/05/shot.jpg";
    // A fixed time in the past, so that a write during the test cannot happen to produce the same
    // value.
    const long long before = 1100000000;
    qvlt::test::SetMtime(shot, before);
    CQDRCatalogue cat;
    ASSERT_TRUE(cat.Open(m_db));
    ASSERT_TRUE(cat.ScanFolder(m_lib));
    ASSERT_EQ(2004, DateOf(cat.FindItem(shot)).wYear);

    // Same size, another time.
    PatchYear(shot, "2004", "1998");
    qvlt::test::SetMtime(shot, before + 60);
    CQDRCatalogue::ScanResult r;
    ASSERT_TRUE(cat.ScanFolder(m_lib, &r));
    EXPECT_EQ(1u, r.nUpdated);
    EXPECT_EQ(1998, DateOf(cat.FindItem(shot)).wYear);

    // Another size, the same time.
    PatchYear(shot, "1998", "1997");
    // The zero bytes follow the end of the JPEG data, so they change the size by 16 and leave the
    // picture and its Exif block alone. The time is then put back to the value the catalogue
    // already holds.
    qvlt::test::WriteBytes(shot, qvlt::test::ReadBytes(shot) + std::string(16, '\0'));
    qvlt::test::SetMtime(shot, before + 60);
    ASSERT_TRUE(cat.ScanFolder(m_lib, &r));
    EXPECT_EQ(1u, r.nUpdated);
    EXPECT_EQ(1997, DateOf(cat.FindItem(shot)).wYear);

    // Neither changed: the bytes are not read again.
    PatchYear(shot, "1997", "1996");
    qvlt::test::SetMtime(shot, before + 60);
    ASSERT_TRUE(cat.ScanFolder(m_lib, &r));
    EXPECT_EQ(0u, r.nUpdated);
    // The file now says 1996 while the catalogue keeps 1997, which proves that the bytes were not
    // looked at.
    EXPECT_EQ(1997, DateOf(cat.FindItem(shot)).wYear);
}

TEST_F(CatalogueScanTest, DatabaseIsInWalModeAtTheLatestSchemaVersion) {
    CQDRCatalogue cat;
    ASSERT_TRUE(cat.Open(m_db));
    EXPECT_EQ(CQDRCatalogue::GetLatestSchemaVersion(), cat.GetSchemaVersion());
    // WAL mode is stored in the database file, so a second connection sees it too.
    EXPECT_EQ("wal", PragmaText(m_db, "PRAGMA journal_mode"));
}

// The paths need not exist on disk, because each item gets its date before it is inserted. The
// catalogue takes the items over, so the test does not delete them.
TEST(CatalogueTest, ItemsCommentsAndDeletionsSurviveReopening) {
    const std::string db = MakeTempFolder("persist") + "/catalog.sqlite";
    // Quotes and statement separators in a path or comment are plain data.
    const std::string odd = "/photos/it's; DROP TABLE media;--.jpg";
    {
        CQDRCatalogue cat;
        ASSERT_TRUE(cat.Open(db));
        for (const std::string& path :
             {odd, std::string("/photos/keep.jpg"), std::string("/photos/gone.jpg")}) {
            auto* item = new CQDRDataItem();
            item->SetPathName(path.c_str());
            SYSTEMTIME st{};
            st.wYear = 2001;
            st.wMonth = 2;
            st.wDay = 3;
            item->SetDate(st);
            ASSERT_NE(nullptr, cat.InsertDataItem(item));
        }
        // The comment is set on an item already filed, and no save call follows. It has to reach
        // the database by itself to be found after reopening.
        cat.FindItem(odd)->SetComment("x'); DELETE FROM media; --");
        // Takes the file out of the index first and disposes of the item second. The return value
        // tells whether the path was known.
        EXPECT_TRUE(cat.UpdateIndexByDeleteFile("/photos/gone.jpg"));
        EXPECT_FALSE(cat.UpdateIndexByDeleteFile("/photos/never-there.jpg"));
        cat.RemoveDataItem(cat.FindItem("/photos/gone.jpg"));
    }
    CQDRCatalogue cat;
    ASSERT_TRUE(cat.Open(db));
    EXPECT_EQ(2u, cat.GetItemCount());
    ASSERT_NE(nullptr, cat.FindItem(odd));
    EXPECT_STREQ("x'); DELETE FROM media; --", cat.FindItem(odd)->GetComment());
    EXPECT_EQ(2001, DateOf(cat.FindItem(odd)).wYear);
    EXPECT_EQ(nullptr, cat.FindItem("/photos/gone.jpg"));
}

// No date is set before the insertion, so the catalogue has to read the file's Exif block, and the
// item itself must carry the result afterwards.
TEST(CatalogueTest, InsertingAnItemWithoutADateTakesItFromTheFile) {
    const std::string dir = MakeTempFolder("insert");
    ASSERT_TRUE(qvlt::test::WriteJpeg(dir + "/adjusted.jpg", qvlt::test::QuadrantPicture(16, 16)));
    ASSERT_TRUE(qvlt::test::SetExifTag(dir + "/adjusted.jpg", "Exif.Photo.DateTimeOriginal",
                                       "2008:08:08 08:08:08"));
    CQDRCatalogue cat;
    ASSERT_TRUE(cat.Open(":memory:"));
    auto* item = new CQDRDataItem();
    item->SetPathName((dir + "/adjusted.jpg").c_str());
    item->SetMediumType(0);
    item->EnablePlay(FALSE);
    EXPECT_FALSE(item->IsDateAvailable());
    CDataNode* node = cat.InsertDataItem(item);
    ASSERT_NE(nullptr, node);
    EXPECT_EQ(item, node->GetDataItem());
    EXPECT_EQ(2008, DateOf(item).wYear);
    EXPECT_TRUE(item->IsDateAvailable());
    // The same path again replaces the first item.
    auto* again = new CQDRDataItem();
    again->SetPathName((dir + "/adjusted.jpg").c_str());
    // item is not used after this call, since the catalogue keeps one entry for a path and the new
    // object has taken its place.
    ASSERT_NE(nullptr, cat.InsertDataItem(again));
    EXPECT_EQ(1u, cat.GetItemCount());
    // An item without a path cannot be filed and gives null.
    EXPECT_EQ(nullptr, cat.InsertDataItem(new CQDRDataItem()));
}

// The first database is built by hand with the version 1 table and one row, which has to survive
// the migration. The second claims version 99, above the latest, and must be refused with its
// version number left as it was.
TEST(CatalogueTest, OlderSchemaIsMigratedAndANewerOneRefused) {
    const std::string dir = MakeTempFolder("migrate");
    const std::string oldDb = dir + "/v1.sqlite";
    {
        sqlite3* h = nullptr;
        ASSERT_EQ(SQLITE_OK, sqlite3_open(oldDb.c_str(), &h));
        ASSERT_EQ(
            SQLITE_OK,
            sqlite3_exec(h,
                         "CREATE TABLE media(id INTEGER PRIMARY KEY, path TEXT NOT NULL UNIQUE,"
                         " kind INTEGER NOT NULL, shot TEXT NOT NULL, shot_own INTEGER NOT NULL,"
                         " mtime_ns INTEGER NOT NULL, size INTEGER NOT NULL,"
                         " comment TEXT NOT NULL DEFAULT '');"
                         "INSERT INTO media(path, kind, shot, shot_own, mtime_ns, size)"
                         " VALUES('/old/a.jpg', 1, '2002-03-04 05:06:07', 1, 0, 10);"
                         "PRAGMA user_version=1;",
                         nullptr, nullptr, nullptr));
        sqlite3_close(h);
    }
    CQDRCatalogue cat;
    ASSERT_TRUE(cat.Open(oldDb));
    EXPECT_EQ(CQDRCatalogue::GetLatestSchemaVersion(), cat.GetSchemaVersion());
    ASSERT_NE(nullptr, cat.FindItem("/old/a.jpg"));
    EXPECT_EQ(2002, DateOf(cat.FindItem("/old/a.jpg")).wYear);
    // The same object opens the second database, so the first is closed before that.
    cat.Close();

    const std::string newDb = dir + "/future.sqlite";
    {
        sqlite3* h = nullptr;
        ASSERT_EQ(SQLITE_OK, sqlite3_open(newDb.c_str(), &h));
        sqlite3_exec(h, "PRAGMA user_version=99", nullptr, nullptr, nullptr);
        sqlite3_close(h);
    }
    EXPECT_FALSE(cat.Open(newDb));
    EXPECT_EQ("99", PragmaText(newDb, "PRAGMA user_version"));
}

// Two calls must give the same object. XDG_DATA_HOME has to be set for the run, since its value
// goes straight into a std::string.
TEST(CatalogueTest, FactoryCatalogueIsNeverNullAndLivesInTheDataFolder) {
    CQDRDataManager* manager = CQDRDataManagerFactory::GetDataManager();
    ASSERT_NE(nullptr, manager);
    EXPECT_EQ(manager, CQDRDataManagerFactory::GetDataManager());
    auto* cat = dynamic_cast<CQDRCatalogue*>(manager);
    ASSERT_NE(nullptr, cat);
    EXPECT_EQ(std::string(getenv("XDG_DATA_HOME")) + "/qvlt/catalog.sqlite",
              cat->GetDatabasePath());
}

} // namespace
