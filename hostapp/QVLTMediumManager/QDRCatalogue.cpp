/*
 * Keeps a SQLite database of media files and, in memory, the items and date tree made from it. A
 * scan walks a folder, compares each file's time and size with its row, reads the changed files,
 * stores them in growing batches and hands each batch to File, which updates items and tree.
 * ScanFolder does this on the caller's thread; StartRescan uses a worker with its own connection,
 * whose batches wait behind a mutex until TakeRescanFindings or StopRescan files them. The worker
 * never touches items or tree. Open must succeed before scans and listings can work.
 */
#include "hostapp/QVLTMediumManager/QDRCatalogue.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <climits>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <mutex>
#include <sqlite3.h>
#include <sys/stat.h>
#include <thread>
#include <unordered_set>
#include <vector>

#include "hostapp/QVLTAdjust/PhotoMetadata.h"
#include "hostapp/QVLTComn/CodePageText.h"
#include "hostapp/QVLTComn/HostFiles.h"
#include "hostapp/QVLTMediumManager/DataItemExtras.h"
#include "module/host/QDRDVTrace.h"
#include "module/host/TRVAppConfig.h"
#include "module/host/TRVMediumOperations.h"

namespace {

// Each step brings the schema from the version before it; user_version holds
// the step reached. Steps are never edited once released, only appended.
struct Migration {
    int nVersion;
    const char* pszSql;
};
// Sorted by version, because Migrate runs the steps in list order and GetLatestSchemaVersion
// returns the last one's number. The entry with null SQL ends both loops.
constexpr Migration kMigrations[] = {
    {1, "CREATE TABLE media("
        " id INTEGER PRIMARY KEY,"
        " path TEXT NOT NULL UNIQUE,"
        " kind INTEGER NOT NULL,"
        " shot TEXT NOT NULL,"        // 'YYYY-MM-DD HH:MM:SS', local time
        " shot_own INTEGER NOT NULL," // 1: from the medium, 0: file time
        " mtime_ns INTEGER NOT NULL,"
        " size INTEGER NOT NULL,"
        " comment TEXT NOT NULL DEFAULT '')"},
    {2, "CREATE INDEX media_by_shot ON media(shot, path);"
        "CREATE TABLE libraries(path TEXT PRIMARY KEY, scanned_ns INTEGER NOT NULL)"},
    {0, nullptr},
};

void TraceError(const char* place, const char* text, sqlite3* db) {
    std::string line = std::string(text) + ": " + (db ? sqlite3_errmsg(db) : "no database");
    QDRDV_Trace(1, place, line.c_str(), __LINE__, 0, 0, nullptr, 0);
}

// A prepared statement; values are bound, never spliced into the text.
class Statement {
public:
    Statement(sqlite3* db, const char* sql) {
        if (sqlite3_prepare_v2(db, sql, -1, &m_stmt, nullptr) != SQLITE_OK) m_stmt = nullptr;
    }
    ~Statement() { sqlite3_finalize(m_stmt); }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    bool Ok() const { return m_stmt != nullptr; }
    Statement& Bind(int i, const std::string& s) {
        // SQLITE_TRANSIENT makes SQLite copy the bytes, since callers bind temporaries such as
        // ShotText's result that are gone before Step. The index i counts from 1, while the
        // columns in Int and Text count from 0.
        sqlite3_bind_text(m_stmt, i, s.data(), static_cast<int>(s.size()), SQLITE_TRANSIENT);
        return *this;
    }
    Statement& Bind(int i, long long v) {
        sqlite3_bind_int64(m_stmt, i, v);
        return *this;
    }
    // SQLITE_ROW or SQLITE_DONE on success.
    int Step() { return m_stmt ? sqlite3_step(m_stmt) : SQLITE_MISUSE; }
    // For statements whose rows are not wanted. The reset ends the statement and frees it for new
    // bindings, which SQLite refuses on a statement in mid-run.
    bool Run() {
        int rc = Step();
        Reset();
        return rc == SQLITE_DONE || rc == SQLITE_ROW;
    }
    void Reset() {
        if (!m_stmt) return;
        sqlite3_reset(m_stmt);
        sqlite3_clear_bindings(m_stmt);
    }
    long long Int(int col) const { return sqlite3_column_int64(m_stmt, col); }
    // Valid until the next step.
    std::string_view TextView(int col) const {
        // The text is fetched before the byte count, as fetching may convert the value and so
        // change its length; a NULL column gives an empty view.
        const unsigned char* p = sqlite3_column_text(m_stmt, col);
        int n = sqlite3_column_bytes(m_stmt, col);
        return p ? std::string_view(reinterpret_cast<const char*>(p), static_cast<size_t>(n))
                 : std::string_view();
    }
    std::string Text(int col) const {
        const unsigned char* p = sqlite3_column_text(m_stmt, col);
        int n = sqlite3_column_bytes(m_stmt, col);
        return p ? std::string(reinterpret_cast<const char*>(p), static_cast<size_t>(n))
                 : std::string();
    }

private:
    sqlite3_stmt* m_stmt = nullptr;
};

// Rolls back unless committed.
class Transaction {
public:
    explicit Transaction(sqlite3* db) : m_db(db) {
        // IMMEDIATE takes the write lock at the start, so a busy database shows up here, after the
        // busy timeout, rather than midway through the writes.
        m_bOpen = sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) == SQLITE_OK;
    }
    ~Transaction() {
        if (m_bOpen) sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
    }
    bool Open() const { return m_bOpen; }
    bool Commit() {
        if (!m_bOpen) return false;
        // Cleared first so that the destructor does nothing afterwards: either the commit goes
        // through, or the rollback below ends the transaction, which SQLite can leave open when a
        // commit fails.
        m_bOpen = false;
        if (sqlite3_exec(m_db, "COMMIT", nullptr, nullptr, nullptr) == SQLITE_OK) return true;
        sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
        return false;
    }

private:
    sqlite3* m_db;
    bool m_bOpen = false;
};

// Fixed widths with leading zeros make the text sort in time order, which the index on shot and
// the date-ordered queries rely on: 5 March 2020, 7:08:09 becomes 2020-03-05 07:08:09.
std::string ShotText(const SYSTEMTIME& st) {
    char buf[64];
    snprintf(buf, sizeof buf, "%04u-%02u-%02u %02u:%02u:%02u", st.wYear, st.wMonth, st.wDay,
             st.wHour, st.wMinute, st.wSecond);
    return buf;
}

// Reads what ShotText writes. A text that does not give six numbers in range yields an all-zero
// time rather than a partly filled one; second 60 passes, as a leap second.
SYSTEMTIME ParseShot(const std::string& s) {
    SYSTEMTIME st{};
    unsigned y, mo, d, h, mi, se;
    if (sscanf(s.c_str(), "%u-%u-%u %u:%u:%u", &y, &mo, &d, &h, &mi, &se) == 6 && y <= 9999 &&
        mo >= 1 && mo <= 12 && d >= 1 && d <= 31 && h < 24 && mi < 60 && se < 61) {
        st.wYear = static_cast<WORD>(y);
        st.wMonth = static_cast<WORD>(mo);
        st.wDay = static_cast<WORD>(d);
        st.wHour = static_cast<WORD>(h);
        st.wMinute = static_cast<WORD>(mi);
        st.wSecond = static_cast<WORD>(se);
    }
    return st;
}

SYSTEMTIME LocalTimeOf(long long ns) {
    time_t t = static_cast<time_t>(ns / 1000000000);
    tm local{};
    localtime_r(&t, &local);
    SYSTEMTIME st{};
    st.wYear = static_cast<WORD>(local.tm_year + 1900);
    st.wMonth = static_cast<WORD>(local.tm_mon + 1);
    st.wDay = static_cast<WORD>(local.tm_mday);
    st.wDayOfWeek = static_cast<WORD>(local.tm_wday);
    st.wHour = static_cast<WORD>(local.tm_hour);
    st.wMinute = static_cast<WORD>(local.tm_min);
    st.wSecond = static_cast<WORD>(local.tm_sec);
    return st;
}

// mtime is in nanoseconds, by the same formula WalkFolder uses, so stamps written by
// InsertDataItem and by a scan compare equal for an unchanged file. On failure both outputs are
// left as they were.
bool StatFile(const std::string& path, long long& mtime, long long& size) {
    struct stat st;
    if (stat(path.c_str(), &st) != 0) return false;
    mtime = static_cast<long long>(st.st_mtim.tv_sec) * 1000000000ll + st.st_mtim.tv_nsec;
    size = static_cast<long long>(st.st_size);
    return true;
}

long long NowNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// What the file tells of its date and comment: the shooting date of a photo,
// else the modification time.
struct FileFacts {
    SYSTEMTIME stDate{};
    bool bOwnDate = false;
    std::string strComment; // UTF-8
};

// Only photos are opened, and the second reader is tried when the first fails. A year of 0 means
// the photo tells no shooting date: its comment is kept, but the date falls back to the
// modification time and bOwnDate stays false. Other kinds take the modification time and have no
// comment.
FileFacts ReadFacts(const std::string& path, int kind, long long mtime) {
    FileFacts f;
    if (kind == CTRVMediumOperations::TypePhoto) {
        qvlt::host::PhotoFacts photo;
        if (qvlt::host::ReadPhotoFacts(path, photo) || qvlt::host::ReadKrwFacts(path, photo)) {
            f.strComment = photo.strComment;
            if (photo.stShot.wYear != 0) {
                f.stDate = photo.stShot;
                f.bOwnDate = true;
            }
        }
    }
    if (!f.bOwnDate) f.stDate = LocalTimeOf(mtime);
    return f;
}

} // namespace

struct CQDRCatalogue::Found {
    std::string strPath;
    int nKind = CTRVMediumOperations::TypeUnknown;
    long long nMtime = 0, nSize = 0;
    long long nId = 0; // its row once stored
    FileFacts facts;
};

// ---- the store of items ----------------------------------------------------

namespace {

// FNV-1a, which can go on over a second piece: a folder and a name hash as
// their path does.
constexpr uint64_t kFnvStart = 14695981039346656037ull;
uint64_t Fnv(uint64_t h, std::string_view bytes) {
    for (unsigned char c : bytes)
        h = (h ^ c) * 1099511628211ull;
    return h;
}

// FNV's low bits mix poorly (its prime's low part is small), and the table
// takes its slot from them: paths differing in a few digits would crowd
// into runs. A final mix spreads every bit into the low ones.
uint64_t Spread(uint64_t h) {
    h ^= h >> 33;
    h *= 0xff51afd7ed558ccdull;
    h ^= h >> 33;
    h *= 0xc4ceb9fe1a85ec53ull;
    h ^= h >> 33;
    return h;
}

} // namespace

// An open-addressing hash table of item pointers keyed by path, together with the memory of the
// items, names and folders. The path is the key, so it must be set before Insert and stay
// unchanged while the item is in the table. Insert does not look for duplicates, so callers ask
// Find first.
struct CQDRCatalogue::Store {
    ~Store() { Clear(); }

    static uint64_t HashOf(const CQDRDataItem* item) {
        return Spread(Fnv(Fnv(kFnvStart, item->FolderPart()), item->NamePart()));
    }
    static bool HasPath(const CQDRDataItem* item, std::string_view path) {
        const std::string_view folder = item->FolderPart(), name = item->NamePart();
        return path.size() == folder.size() + name.size() &&
               path.substr(0, folder.size()) == folder && path.substr(folder.size()) == name;
    }

    // An item of the store's own, its path split into folder and name.
    CQDRDataItem* Make(std::string_view path) {
        // Slots given back by Free are used first, then the current block. Blocks do not move, so
        // an item's address stays good until Free or Clear, which matters because the table and
        // m_vanished hold plain pointers.
        void* slot;
        if (!m_freeItems.empty()) {
            slot = m_freeItems.back();
            m_freeItems.pop_back();
        } else {
            if (m_nUsedInBlock == kItemsPerBlock) {
                m_itemBlocks.push_back(std::make_unique<Slot[]>(kItemsPerBlock));
                m_nUsedInBlock = 0;
            }
            slot = &m_itemBlocks.back()[m_nUsedInBlock++];
        }
        auto* item = new (slot) CQDRDataItem();
        item->m_bPooled = true;
        SetPath(item, path);
        return item;
    }
    // The path goes into the store: the folder once, the name packed.
    void SetPath(CQDRDataItem* item, std::string_view path) {
        const std::string_view name = qvlt::host::FileNamePart(path);
        const std::string_view folder = path.substr(0, path.size() - name.size());
        // Set nodes do not move when the set grows, so this pointer stays good until Clear. A
        // thousand files in one folder share one string.
        item->m_pFolder = &*m_folders.emplace(folder).first;
        item->m_pszName = Pack(name);
        if (item->m_pExtras) item->m_pExtras->strOwnPath = std::string();
    }
    // Two kinds of item live in the table. Those from Make sit in a block, so only their
    // destructor runs and the slot is kept for reuse; those handed to InsertDataItem were
    // allocated singly and are deleted.
    void Free(CQDRDataItem* item) {
        if (item->m_bPooled) {
            item->~CQDRDataItem();
            m_freeItems.push_back(item);
        } else {
            delete item;
        }
    }

    // Probing starts at the hash's slot and ends at the path or at the first empty slot. The mask
    // works as a modulus because the table's length is a power of two, and the search ends because
    // Insert grows the table before it is more than 7/8 full.
    CQDRDataItem* Find(std::string_view path) const {
        if (m_table.empty()) return nullptr;
        const size_t mask = m_table.size() - 1;
        for (size_t i = Spread(Fnv(kFnvStart, path)) & mask; m_table[i]; i = (i + 1) & mask)
            if (HasPath(m_table[i], path)) return m_table[i];
        return nullptr;
    }
    void Insert(CQDRDataItem* item) {
        // A table of 1024 takes 896 items: for the 896th the test is 7168 > 7168, false; the 897th
        // gives 7176 and doubles the table first. An empty table gives 8 > 0, so Grow makes the
        // first 1024 slots.
        if ((m_nCount + 1) * 8 > m_table.size() * 7) Grow();
        Place(m_table, item);
        ++m_nCount;
    }
    // Linear probing with deletion by shifting back, so that no tombstone
    // ever lengthens a search.
    void Erase(CQDRDataItem* item) {
        if (m_table.empty()) return;
        const size_t mask = m_table.size() - 1;
        size_t i = HashOf(item) & mask;
        while (m_table[i] && m_table[i] != item)
            i = (i + 1) & mask;
        if (!m_table[i]) {
            // Only an item whose path changed behind the catalogue's back.
            auto it = std::find(m_table.begin(), m_table.end(), item);
            if (it == m_table.end()) return;
            i = static_cast<size_t>(it - m_table.begin());
        }
        // i is the hole, and j looks along the run after it. An item moves into the hole unless
        // its home lies past the hole, where a search for it does not cross the hole. In a table
        // of 1024 with the hole at 1023 and j at 0, an item of home 1023 moves back and one of
        // home 0 stays. The run ends at an empty slot, and the last hole is then cleared.
        for (size_t j = (i + 1) & mask; m_table[j]; j = (j + 1) & mask) {
            const size_t home = HashOf(m_table[j]) & mask;
            // Moves back when its home is not in the cyclic range (i, j].
            const bool between = i < j ? (home > i && home <= j) : (home > i || home <= j);
            if (!between) {
                m_table[i] = m_table[j];
                i = j;
            }
        }
        m_table[i] = nullptr;
        --m_nCount;
    }
    size_t Count() const { return m_nCount; }
    template <class Visit> void ForEach(Visit&& visit) const {
        for (CQDRDataItem* item : m_table)
            if (item) visit(item);
    }
    // Frees every item and every block.
    void Clear() {
        // Items go before the blocks, since their destructors free the Extras and need the items'
        // memory still there. Marking the item block as full and the name room as 0 makes the next
        // Make and Pack start new blocks. Pointers to items are dead after this.
        for (CQDRDataItem* item : m_table)
            if (item) {
                if (item->m_bPooled)
                    item->~CQDRDataItem();
                else
                    delete item;
            }
        std::vector<CQDRDataItem*>().swap(m_table);
        m_nCount = 0;
        std::vector<void*>().swap(m_freeItems);
        m_itemBlocks.clear();
        m_nUsedInBlock = kItemsPerBlock;
        m_nameBlocks.clear();
        m_nNameRoom = 0;
        m_folders.clear();
    }

private:
    struct alignas(CQDRDataItem) Slot {
        unsigned char bytes[sizeof(CQDRDataItem)];
    };
    static constexpr size_t kItemsPerBlock = 4096;
    static constexpr size_t kNameBlock = 64 * 1024;

    // Copies the name with a closing zero, by which NamePart finds its length. A name needing more
    // than 16 KB gets a block of its own, so that it does not waste the rest of the current one;
    // others are cut from the current 64 KB block, or from a new one when the room runs out. The
    // bytes stay taken until Clear, even after the item is freed.
    const char* Pack(std::string_view name) {
        const size_t need = name.size() + 1;
        char* at;
        if (need > kNameBlock / 4) {
            m_nameBlocks.push_back(std::make_unique<char[]>(need));
            at = m_nameBlocks.back().get();
        } else {
            if (need > m_nNameRoom) {
                m_nameBlocks.push_back(std::make_unique<char[]>(kNameBlock));
                m_pNameNext = m_nameBlocks.back().get();
                m_nNameRoom = kNameBlock;
            }
            at = m_pNameNext;
            m_pNameNext += need;
            m_nNameRoom -= need;
        }
        memcpy(at, name.data(), name.size());
        at[name.size()] = '\0';
        return at;
    }
    static void Place(std::vector<CQDRDataItem*>& table, CQDRDataItem* item) {
        const size_t mask = table.size() - 1;
        size_t i = HashOf(item) & mask;
        while (table[i])
            i = (i + 1) & mask;
        table[i] = item;
    }
    void Grow() {
        std::vector<CQDRDataItem*> bigger(m_table.empty() ? 1024 : m_table.size() * 2);
        for (CQDRDataItem* item : m_table)
            if (item) Place(bigger, item);
        m_table.swap(bigger);
    }

    std::vector<CQDRDataItem*> m_table; // a power of two long, at most 7/8 full
    size_t m_nCount = 0;
    std::vector<std::unique_ptr<Slot[]>> m_itemBlocks;
    size_t m_nUsedInBlock = kItemsPerBlock;
    std::vector<void*> m_freeItems;
    std::vector<std::unique_ptr<char[]>> m_nameBlocks;
    char* m_pNameNext = nullptr;
    size_t m_nNameRoom = 0;
    std::unordered_set<std::string> m_folders; // each ends with its separator
};

CQDRCatalogue::CQDRCatalogue() : m_pStore(std::make_unique<Store>()) {}
CQDRCatalogue::~CQDRCatalogue() {
    Close();
}

int CQDRCatalogue::GetLatestSchemaVersion() {
    int v = 0;
    for (const Migration* m = kMigrations; m->pszSql; ++m)
        v = m->nVersion;
    return v;
}

bool CQDRCatalogue::IsOpen() const {
    return m_db != nullptr;
}
std::string CQDRCatalogue::GetDatabasePath() const {
    return m_strPath;
}

int CQDRCatalogue::GetSchemaVersion() const {
    if (!m_db) return 0;
    Statement q(m_db, "PRAGMA user_version");
    return q.Step() == SQLITE_ROW ? static_cast<int>(q.Int(0)) : 0;
}

// Stops and joins the worker first, without filing its batches, since the items they would enter
// are about to go. Open calls this too, so opening again starts from an empty catalogue.
void CQDRCatalogue::Close() {
    EndRescan(false);
    m_vanished.clear();
    // Leaves first: the tree refers to the items. All at once, so closing a
    // large library costs one pass rather than a removal per medium.
    m_tree.DisposeAll();
    m_pStore->Clear();
    if (m_db) sqlite3_close_v2(m_db);
    m_db = nullptr;
    m_strPath.clear();
}

bool CQDRCatalogue::Open(const std::string& strDatabase, bool bLoadMedia) {
    Close();
    if (strDatabase.empty()) return false;
    if (strDatabase != ":memory:") qvlt::host::MakeDirs(qvlt::host::FolderOf(strDatabase));
    sqlite3* db = nullptr;
    const int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX;
    if (sqlite3_open_v2(strDatabase.c_str(), &db, flags, nullptr) != SQLITE_OK) {
        TraceError("CQDRCatalogue::Open", "cannot open the catalogue", db);
        sqlite3_close_v2(db);
        return false;
    }
    m_db = db;
    m_strPath = strDatabase;
    // Waits up to five seconds for a lock, as a rescan's worker writes through a second
    // connection. WAL lets this one go on reading meanwhile; the result of the two settings is not
    // checked, so a database that cannot use WAL still opens.
    sqlite3_busy_timeout(db, 5000);
    sqlite3_exec(db, "PRAGMA journal_mode=WAL", nullptr, nullptr, nullptr);
    sqlite3_exec(db, "PRAGMA synchronous=NORMAL", nullptr, nullptr, nullptr);
    m_bMediaLoaded = bLoadMedia;
    if (!Migrate() || (bLoadMedia && !LoadAll())) {
        Close();
        return false;
    }
    return true;
}

// Runs the steps above the stored version, in order. Each step and its new user_version share one
// transaction, so a failure leaves the database at the last whole step and the next Open goes on
// from there: at version 1, only step 2 runs.
bool CQDRCatalogue::Migrate() {
    const int have = GetSchemaVersion();
    if (have > GetLatestSchemaVersion()) {
        // Written by a newer program: leave it alone rather than guess.
        TraceError("CQDRCatalogue::Migrate", "catalogue schema is newer than this program", m_db);
        return false;
    }
    for (const Migration* m = kMigrations; m->pszSql; ++m) {
        if (m->nVersion <= have) continue;
        Transaction tx(m_db);
        if (!tx.Open()) return false;
        // Constant schema text, no outside input.
        if (sqlite3_exec(m_db, m->pszSql, nullptr, nullptr, nullptr) != SQLITE_OK) {
            TraceError("CQDRCatalogue::Migrate", "schema step failed", m_db);
            return false;
        }
        const std::string pragma = "PRAGMA user_version=" + std::to_string(m->nVersion);
        if (sqlite3_exec(m_db, pragma.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK)
            return false;
        if (!tx.Commit()) return false;
    }
    return true;
}

// Path and date must be set before this: the table hashes the path, and the tree files by date.
// From here on the store owns the item.
CQDRDataItem* CQDRCatalogue::Adopt(CQDRDataItem* pItem) {
    pItem->m_pCatalogue = this;
    m_pStore->Insert(pItem);
    m_tree.AddItem(pItem);
    return pItem;
}

// Called for its effect: GetComment puts the text into the item and marks it known, so later calls
// no longer query the database.
void CQDRCatalogue::KeepComment(CQDRDataItem* pItem) {
    pItem->GetComment();
}

// The order matters: the waiting list and the tree drop the item first, then the table, which
// needs the item's path to find its slot, and the memory goes last. The database row is not
// touched.
void CQDRCatalogue::Forget(CQDRDataItem* pItem) {
    if (!m_vanished.empty())
        m_vanished.erase(std::remove(m_vanished.begin(), m_vanished.end(), pItem),
                         m_vanished.end());
    m_tree.DisposeItemNode(pItem);
    m_pStore->Erase(pItem);
    m_pStore->Free(pItem);
}

bool CQDRCatalogue::LoadAll() {
    // Comments stay in the database until an item is asked for its own. In
    // date order the shooting time is parsed once per second of media.
    Statement q(m_db, "SELECT id, path, kind, shot, shot_own, mtime_ns, size FROM media "
                      "ORDER BY shot, path");
    if (!q.Ok()) return false;
    int rc;
    std::string shot;
    SYSTEMTIME date{};
    while ((rc = q.Step()) == SQLITE_ROW) {
        // Items filed earlier, as by LoadFirstOf or InsertDataItem, are kept rather than made
        // twice.
        if (m_pStore->Count() != 0 && m_pStore->Find(q.TextView(1))) continue;
        CQDRDataItem* item = m_pStore->Make(q.TextView(1));
        item->m_nId = q.Int(0);
        item->m_nMediumType = static_cast<int>(q.Int(2));
        if (q.TextView(3) != shot) {
            shot = q.TextView(3);
            date = ParseShot(shot);
        }
        item->m_stDate = date;
        item->m_bDateAvailable = q.Int(4) != 0;
        item->m_bPlayEnabled = CTRVMediumOperations::IsPlayable(item->m_nMediumType);
        Adopt(item);
    }
    if (rc != SQLITE_DONE) return false;
    m_bMediaLoaded = true;
    return true;
}

bool CQDRCatalogue::LoadAllMedia() {
    return m_db && (m_bMediaLoaded || LoadAll());
}

namespace {

// What the database holds of a file below the folder being scanned: a hash
// of its path and the time and size it was read at. A scan of a million
// files keeps 24 bytes for each rather than its path.
struct KnownStamp {
    size_t nHash;
    long long nMtime, nSize;
    bool operator<(const KnownStamp& o) const { return nHash < o.nHash; }
};

size_t PathHash(std::string_view path) {
    return std::hash<std::string_view>()(path);
}

// The files below root, folder by folder in name order; hidden entries and
// symbolic links are left out, unreadable folders below the root skipped.
// False when the root cannot be read.
template <class Visit>
bool WalkFolder(const std::string& root, const std::atomic<bool>& stop, Visit&& visit) {
    // A stack of the folders still to walk takes the place of recursion. Each directory is closed
    // before its subfolders are opened, so one descriptor is in use however deep the folders go.
    std::vector<std::string> folders{root};
    std::vector<std::pair<std::string, unsigned char>> entries;
    std::vector<std::string> below;
    while (!folders.empty() && !stop.load(std::memory_order_relaxed)) {
        const std::string folder = std::move(folders.back());
        folders.pop_back();
        DIR* dir = opendir(folder.c_str());
        if (!dir) {
            if (folder == root) return false;
            continue;
        }
        const int fd = dirfd(dir);
        entries.clear();
        // Leaving out names with a leading dot also drops . and .., which would send the walk
        // round in circles.
        while (const dirent* e = readdir(dir))
            if (e->d_name[0] != '.') entries.emplace_back(e->d_name, e->d_type);
        std::sort(entries.begin(), entries.end());
        const std::string stem = folder == "/" ? folder : folder + "/";
        below.clear();
        for (auto& [name, type] : entries) {
            struct stat st;
            unsigned char kind = type;
            // Some file systems do not give the type in readdir, so it is asked for here. DT_LNK
            // then stands for whatever is neither folder nor regular file, and is skipped below.
            if (kind == DT_UNKNOWN) {
                if (fstatat(fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
                kind = S_ISDIR(st.st_mode) ? DT_DIR : S_ISREG(st.st_mode) ? DT_REG : DT_LNK;
            }
            if (kind == DT_DIR) {
                below.push_back(stem + name);
                continue;
            }
            if (kind != DT_REG) continue;
            std::string path = stem + name;
            CString ext;
            const int medium = CTRVMediumOperations::GetFileType(path.c_str(), ext);
            if (medium == CTRVMediumOperations::TypeUnknown) continue;
            if (fstatat(fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode))
                continue;
            visit(std::move(path), medium,
                  static_cast<long long>(st.st_mtim.tv_sec) * 1000000000ll + st.st_mtim.tv_nsec,
                  static_cast<long long>(st.st_size));
        }
        closedir(dir);
        // Pushed last first, so that they are walked in name order.
        for (auto it = below.rbegin(); it != below.rend(); ++it)
            folders.push_back(std::move(*it));
    }
    return true;
}

// The first batch holds one medium, so that a first scan has something to
// show at once; each one after is four times larger, up to this.
constexpr size_t kLargestBatch = 4096;

} // namespace

// One parcel from RunScan or StreamStored to File. What is in stored enters the items without
// being counted, filed counts as added or updated, and gone as removed; each kind travels in
// batches of its own. A last batch without bComplete tells of a scan that was stopped or failed.
struct CQDRCatalogue::Batch {
    std::vector<Found> stored;     // rows as they are stored (the load)
    bool bLoaded = false;          // the last of the load
    std::vector<Found> filed;      // stored in the database, with their rows
    std::vector<std::string> gone; // dropped from the database
    size_t nFiles = 0;             // the last batch: media found in the folder
    bool bLast = false;
    bool bComplete = false; // the last batch: the whole folder was walked
};

// Both threads change ready, under the mutex; stop is the owner's signal to the worker. The worker
// holds a plain pointer to this object, so it must be joined before the object goes.
struct CQDRCatalogue::Rescan {
    std::atomic<bool> stop{false};
    std::mutex mutex;
    std::vector<Batch> ready; // stored, not yet filed in memory
    std::thread worker;
};

// Works through db alone and touches no items, so it can run on either thread. When stopped it
// returns true without delivering a last batch, so a finished scan is known by bComplete and not
// by the result.
bool CQDRCatalogue::RunScan(sqlite3* db, const std::string& strRoot, const std::atomic<bool>& stop,
                            const std::function<void(Batch&&)>& deliver, const Progress& progress) {
    const std::string prefix = strRoot == "/" ? strRoot : strRoot + "/";
    std::string upper = prefix;
    // For /a/b the range runs from /a/b/ to /a/b0, as 0 follows / in ASCII: /a/b/x.jpg lies
    // inside, /a/bc/x.jpg and /a/b-c/x.jpg outside. Unlike a LIKE pattern, this needs no escaping
    // of characters in the folder's name.
    upper.back() = '/' + 1; // every path below the folder sorts before this
    Statement below(db, "SELECT path, mtime_ns, size FROM media WHERE path >= ?1 AND path < ?2");
    if (!below.Ok()) return false;
    std::vector<KnownStamp> known;
    below.Bind(1, prefix).Bind(2, upper);
    int rc;
    while (!stop.load(std::memory_order_relaxed) && (rc = below.Step()) == SQLITE_ROW)
        known.push_back({PathHash(below.TextView(0)), below.Int(1), below.Int(2)});
    // The reset also ends the read, so that the write transactions to come do not start from an
    // outdated snapshot.
    below.Reset();
    if (stop.load()) return true;
    if (rc != SQLITE_DONE) return false;
    std::sort(known.begin(), known.end());
    std::vector<bool> seen(known.size());

    Statement upsert(db, "INSERT INTO media(path, kind, shot, shot_own, mtime_ns, size, comment) "
                         "VALUES(?1, ?2, ?3, ?4, ?5, ?6, ?7) ON CONFLICT(path) DO UPDATE SET "
                         "kind=excluded.kind, shot=excluded.shot, shot_own=excluded.shot_own, "
                         "mtime_ns=excluded.mtime_ns, size=excluded.size, comment=excluded.comment "
                         "RETURNING id");
    Statement remove(db, "DELETE FROM media WHERE path = ?1");
    Statement library(db, "INSERT INTO libraries(path, scanned_ns) VALUES(?1, ?2) "
                          "ON CONFLICT(path) DO UPDATE SET scanned_ns=excluded.scanned_ns");
    if (!upsert.Ok() || !remove.Ok() || !library.Ok()) return false;

    size_t files = 0, read = 0, batchSize = 1;
    std::vector<Found> pending;
    // Reads the pending media (on a few threads: exiv2 parses each file),
    // stores them in one transaction and hands them on.
    auto store = [&]() -> bool {
        if (pending.empty()) return true;
        std::atomic<size_t> next{0};
        auto work = [&] {
            // Each thread takes the next index from the shared counter, so no two work on the same
            // Found and pending needs no lock; it must not change size before the joins.
            for (size_t i; !stop.load(std::memory_order_relaxed) &&
                           (i = next.fetch_add(1)) < pending.size();) {
                Found& f = pending[i];
                f.facts = ReadFacts(f.strPath, f.nKind, f.nMtime);
            }
        };
        const unsigned hw = std::thread::hardware_concurrency();
        // One helper for each 64 pending files, at most three beside this thread: 256 files on
        // eight cores give min(4, 3) = 3, while 16 files give 0 and are read here alone. An
        // unknown core count, reported as 0, also gives 0.
        const size_t helpers =
            std::min<size_t>(pending.size() / 64, hw > 1 ? std::min(hw, 4u) - 1 : 0);
        std::vector<std::thread> pool;
        for (size_t i = 0; i < helpers; ++i)
            pool.emplace_back(work);
        work();
        for (auto& t : pool)
            t.join();
        // Stopped: what was read goes unstored; the next scan reads it again.
        if (stop.load()) return true;
        Transaction tx(db);
        if (!tx.Open()) return false;
        for (Found& f : pending) {
            upsert.Bind(1, f.strPath).Bind(2, static_cast<long long>(f.nKind));
            upsert.Bind(3, ShotText(f.facts.stDate)).Bind(4, f.facts.bOwnDate ? 1ll : 0ll);
            upsert.Bind(5, f.nMtime).Bind(6, f.nSize).Bind(7, f.facts.strComment);
            // RETURNING gives a row for an insert and an update alike, so SQLITE_ROW means
            // success. The id is read before the reset, which ends the row, and the reset must
            // come before the next bindings and the commit.
            if (upsert.Step() != SQLITE_ROW) {
                TraceError("CQDRCatalogue::ScanFolder", "cannot file a medium", db);
                return false;
            }
            f.nId = upsert.Int(0);
            upsert.Reset();
        }
        if (!tx.Commit()) {
            TraceError("CQDRCatalogue::ScanFolder", "commit failed", db);
            return false;
        }
        read += pending.size();
        // Handed on only after the commit, so that File does not show a medium whose row was
        // rolled back. The batch takes the files over and leaves pending empty for the next round.
        Batch batch;
        batch.filed = std::move(pending);
        pending.clear();
        deliver(std::move(batch));
        if (progress) progress("read", read, 0);
        batchSize = std::min(batchSize * 4, kLargestBatch);
        return true;
    };

    bool failed = false;
    const bool walked = WalkFolder(
        strRoot, stop, [&](std::string&& path, int kind, long long mtime, long long size) {
            // The walk cannot be ended from here, so after a failure the remaining files are
            // passed over.
            if (failed) return;
            ++files;
            if (progress && files % 256 == 0) progress("find", files, 0);
            const KnownStamp key{PathHash(path), 0, 0};
            bool same = false;
            for (auto it = std::lower_bound(known.begin(), known.end(), key);
                 it != known.end() && it->nHash == key.nHash; ++it) {
                // All stamps with this hash are marked, so a row whose hash the walk has met is
                // not dropped later. The file counts as unchanged if one of them has its time and
                // size, and is then not opened.
                seen[static_cast<size_t>(it - known.begin())] = true;
                same = same || (it->nMtime == mtime && it->nSize == size);
            }
            if (same) return;
            Found f;
            f.strPath = std::move(path);
            f.nKind = kind;
            f.nMtime = mtime;
            f.nSize = size;
            pending.push_back(std::move(f));
            if (pending.size() >= batchSize && !store()) failed = true;
        });
    if (!walked) TraceError("CQDRCatalogue::ScanFolder", "folder walk failed", nullptr);
    if (!walked || failed || !store()) return false;
    if (stop.load()) return true;
    if (progress) progress("find", files, 0);

    // What the database holds below the folder and the walk did not see is
    // gone. Paths are read again only when there is something to drop.
    if (std::find(seen.begin(), seen.end(), false) != seen.end()) {
        Batch gone;
        below.Bind(1, prefix).Bind(2, upper);
        while (!stop.load(std::memory_order_relaxed) && (rc = below.Step()) == SQLITE_ROW) {
            std::string path = below.Text(0);
            const KnownStamp key{PathHash(path), 0, 0};
            auto it = std::lower_bound(known.begin(), known.end(), key);
            // lower_bound gives the first stamp of this hash, and looking at that one is enough,
            // as the walk marks all stamps of a hash together.
            if (it != known.end() && it->nHash == key.nHash &&
                !seen[static_cast<size_t>(it - known.begin())])
                gone.gone.push_back(std::move(path));
        }
        below.Reset();
        if (stop.load()) return true;
        if (rc != SQLITE_DONE) return false;
        Transaction tx(db);
        if (!tx.Open()) return false;
        for (const std::string& path : gone.gone) {
            if (stop.load(std::memory_order_relaxed)) return true; // rolled back
            if (!remove.Bind(1, path).Run()) return false;
        }
        if (!tx.Commit()) return false;
        deliver(std::move(gone));
    }
    // Recorded only after the whole folder was handled, so a first scan that stops or fails does
    // not make KnowsFolder answer yes.
    if (!library.Bind(1, strRoot).Bind(2, NowNs()).Run()) return false;
    if (progress) progress("read", read, read);
    Batch last;
    last.nFiles = files;
    last.bLast = true;
    last.bComplete = true;
    deliver(std::move(last));
    return true;
}

// On the owner's thread: what a batch stored enters the items and the tree.
void CQDRCatalogue::File(Batch& batch, ScanResult& result) {
    // A medium the items do not hold yet, stored or newly found alike.
    auto fileNew = [this](const Found& f) {
        CQDRDataItem* item = m_pStore->Make(f.strPath);
        item->m_nId = f.nId;
        item->m_nMediumType = f.nKind;
        item->m_bPlayEnabled = CTRVMediumOperations::IsPlayable(f.nKind);
        item->m_stDate = f.facts.stDate;
        item->m_bDateAvailable = f.facts.bOwnDate;
        Adopt(item);
    };
    for (Found& f : batch.stored) {
        // A stored row does not overwrite an item already there, which may have changed since the
        // worker read the row, nor does it bring back one deleted since the rescan began.
        if (FindItem(f.strPath) ||
            (!m_deletedWhileRescanning.empty() && m_deletedWhileRescanning.count(f.strPath)))
            continue;
        fileNew(f);
    }
    if (batch.bLoaded) m_bMediaLoaded = true;
    for (Found& f : batch.filed) {
        if (!m_deletedWhileRescanning.empty() && m_deletedWhileRescanning.count(f.strPath)) {
            // Deleted here after the worker had found it: its row goes again.
            Statement remove(m_db, "DELETE FROM media WHERE id = ?1");
            if (!remove.Bind(1, f.nId).Run())
                TraceError("CQDRCatalogue::File", "cannot drop a deleted medium", m_db);
            continue;
        }
        if (CQDRDataItem* item = FindItem(f.strPath)) {
            // Back on disk after it was found gone.
            m_vanished.erase(std::remove(m_vanished.begin(), m_vanished.end(), item),
                             m_vanished.end());
            item->m_nId = f.nId;
            item->m_nMediumType = f.nKind;
            item->m_bPlayEnabled = CTRVMediumOperations::IsPlayable(f.nKind);
            // A comment not yet read is read from the row when asked for.
            if (item->m_pExtras) {
                item->m_pExtras->strComment = qvlt::host::Utf8ToAnsi(f.facts.strComment);
                item->m_pExtras->bCommentKnown = true;
            }
            item->m_bDateAvailable = f.facts.bOwnDate;
            // Only a changed date moves the leaf, and its node stays the same.
            if (memcmp(&item->m_stDate, &f.facts.stDate, sizeof(SYSTEMTIME)) != 0)
                m_tree.Refile(item, f.facts.stDate);
            ++result.nUpdated;
            continue;
        }
        fileNew(f);
        ++result.nAdded;
    }
    for (const std::string& path : batch.gone) {
        CQDRDataItem* item = FindItem(path);
        if (!item) continue;
        ++result.nRemoved;
        KeepComment(item);
        item->m_nId = 0;
        const CDataNode* leaf = m_tree.FindNode(item);
        // The item under the tree's focus is not freed yet but waits in m_vanished for
        // DisposeVanished; the search keeps it from being listed twice.
        if (leaf && leaf == m_tree.GetFocusedTreeNode()) {
            if (std::find(m_vanished.begin(), m_vanished.end(), item) == m_vanished.end())
                m_vanished.push_back(item);
        } else {
            Forget(item);
        }
    }
    if (batch.bLast) {
        result.nFiles = batch.nFiles;
        result.bComplete = batch.bComplete;
    }
}

// Lets a rescan also do the load that Open was told to skip. Rows go out in date order, 4096 at a
// time, and a closing batch, which may be empty, carries bLoaded. A stop drops the unsent rows and
// sends no bLoaded.
bool CQDRCatalogue::StreamStored(sqlite3* db, const std::atomic<bool>& stop,
                                 const std::function<void(Batch&&)>& deliver) {
    Statement q(db, "SELECT id, path, kind, shot, shot_own FROM media ORDER BY shot, path");
    if (!q.Ok()) return false;
    Batch batch;
    std::string shot;
    SYSTEMTIME date{};
    int rc;
    while (!stop.load(std::memory_order_relaxed) && (rc = q.Step()) == SQLITE_ROW) {
        Found f;
        f.nId = q.Int(0);
        f.strPath = q.TextView(1);
        f.nKind = static_cast<int>(q.Int(2));
        if (q.TextView(3) != shot) {
            shot = q.TextView(3);
            date = ParseShot(shot);
        }
        f.facts.stDate = date;
        f.facts.bOwnDate = q.Int(4) != 0;
        batch.stored.push_back(std::move(f));
        if (batch.stored.size() == kLargestBatch) {
            deliver(std::move(batch));
            batch = Batch();
        }
    }
    if (stop.load()) return true;
    batch.bLoaded = true;
    deliver(std::move(batch));
    return rc == SQLITE_DONE;
}

// Files a single medium ahead of the full load: the one named by strFile or, when that is empty,
// the earliest in strFolder. It goes through File as a stored row, and the full load later meets
// it again and passes it by.
CQDRDataItem* CQDRCatalogue::LoadFirstOf(const std::string& strFolder, const std::string& strFile) {
    if (!m_db) return nullptr;
    if (!strFile.empty())
        if (CQDRDataItem* filed = FindItem(strFile)) return filed;
    std::vector<Found> rows;
    auto collect = [&rows](Statement& q) {
        while (q.Step() == SQLITE_ROW) {
            Found f;
            f.nId = q.Int(0);
            f.strPath = q.Text(1);
            f.nKind = static_cast<int>(q.Int(2));
            f.facts.stDate = ParseShot(q.Text(3));
            f.facts.bOwnDate = q.Int(4) != 0;
            rows.push_back(std::move(f));
        }
    };
    if (!strFile.empty()) {
        Statement q(m_db, "SELECT id, path, kind, shot, shot_own FROM media WHERE path = ?1");
        q.Bind(1, strFile);
        collect(q);
    } else {
        const std::string prefix = strFolder == "/" ? strFolder : strFolder + "/";
        std::string upper = prefix;
        upper.back() = '/' + 1;
        // The date index in order, up to the folder's first medium; then the
        // media of that second, of which the tree's order takes the first.
        Statement first(m_db, "SELECT shot FROM media INDEXED BY media_by_shot "
                              "WHERE path >= ?1 AND path < ?2 ORDER BY shot, path LIMIT 1");
        // INDEXED BY holds SQLite to the date index, where the first row inside the folder ends
        // the search; by the path index it would have to collect and sort the whole folder.
        first.Bind(1, prefix).Bind(2, upper);
        if (first.Step() != SQLITE_ROW) return nullptr;
        const std::string shot = first.Text(0);
        Statement q(m_db, "SELECT id, path, kind, shot, shot_own FROM media "
                          "WHERE shot = ?1 AND path >= ?2 AND path < ?3");
        q.Bind(1, shot).Bind(2, prefix).Bind(3, upper);
        collect(q);
    }
    if (rows.empty()) return nullptr;
    const Found& f =
        *std::min_element(rows.begin(), rows.end(), [](const Found& a, const Found& b) {
            const int byName =
                qvlt::host::FileNamePart(a.strPath).compare(qvlt::host::FileNamePart(b.strPath));
            return byName != 0 ? byName < 0 : a.strPath < b.strPath;
        });
    Batch one;
    one.stored.push_back(f);
    ScanResult ignored;
    File(one, ignored);
    return FindItem(f.strPath);
}

bool CQDRCatalogue::ScanFolder(const std::string& strFolder, ScanResult* pResult,
                               const Progress& progress) {
    namespace fs = std::filesystem;
    const auto started = std::chrono::steady_clock::now();
    if (!m_db || m_pRescan) return false;
    std::error_code ec;
    // The canonical path has no links and no closing slash, so the paths a scan stores and the
    // range RunScan builds agree however the caller wrote the folder.
    fs::path root = fs::canonical(strFolder, ec);
    if (ec || !fs::is_directory(root, ec)) return false;
    qvlt::host::InitialiseMetadataLibrary();
    ScanResult result;
    const std::atomic<bool> never{false};
    if (!RunScan(
            m_db, root.string(), never, [&](Batch&& b) { File(b, result); }, progress) ||
        !result.bComplete)
        return false;
    result.dSeconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    if (pResult) *pResult = result;
    return true;
}

bool CQDRCatalogue::StartRescan(const std::string& strFolder, std::function<void()> notify) {
    namespace fs = std::filesystem;
    // Each connection to :memory: has a database of its own, so a worker could not reach this one;
    // ScanFolder, which uses the open connection, still works.
    if (!m_db || m_pRescan || m_strPath.empty() || m_strPath == ":memory:") return false;
    std::error_code ec;
    fs::path root = fs::canonical(strFolder, ec);
    if (ec || !fs::is_directory(root, ec)) return false;
    qvlt::host::InitialiseMetadataLibrary();
    m_pRescan = std::make_unique<Rescan>();
    Rescan* rescan = m_pRescan.get();
    rescan->worker = std::thread([rescan, database = m_strPath, rootText = root.string(),
                                  notify = std::move(notify), load = !m_bMediaLoaded] {
        // Notes whether RunScan sent its closing batch. One batch with bLast must arrive in any
        // case, as TakeRescanFindings ends the rescan on it.
        bool last = false;
        auto deliver = [&](Batch&& batch) {
            last = last || batch.bLast;
            {
                std::lock_guard<std::mutex> lock(rescan->mutex);
                rescan->ready.push_back(std::move(batch));
            }
            // Runs on the worker's thread with the mutex released, so that the owner can fetch at
            // once. It must not wait for the owner, which may be joining this thread in EndRescan.
            if (notify) notify();
        };
        sqlite3* db = nullptr;
        if (sqlite3_open_v2(database.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX,
                            nullptr) == SQLITE_OK) {
            sqlite3_busy_timeout(db, 5000);
            if (!load || StreamStored(db, rescan->stop, deliver))
                RunScan(db, rootText, rescan->stop, deliver, Progress());
        } else {
            TraceError("CQDRCatalogue::StartRescan", "cannot open the catalogue again", db);
        }
        sqlite3_close_v2(db);
        // Failed or stopped: the owner still learns that the rescan ended.
        if (!last) {
            Batch end;
            end.bLast = true;
            deliver(std::move(end));
        }
    });
    return true;
}

// Called on the owner's thread, again and again until it returns false. The swap holds the lock
// only briefly, so the worker can go on delivering while these batches are filed. Counts add up in
// pResult over the calls; nFiles and bComplete are set with the last batch.
bool CQDRCatalogue::TakeRescanFindings(ScanResult* pResult) {
    if (!m_pRescan) return false;
    std::vector<Batch> ready;
    {
        std::lock_guard<std::mutex> lock(m_pRescan->mutex);
        ready.swap(m_pRescan->ready);
    }
    ScanResult found;
    bool ended = false;
    for (Batch& batch : ready) {
        File(batch, found);
        ended = ended || batch.bLast;
    }
    if (pResult) {
        pResult->nAdded += found.nAdded;
        pResult->nUpdated += found.nUpdated;
        pResult->nRemoved += found.nRemoved;
        if (ended) {
            pResult->nFiles = found.nFiles;
            pResult->bComplete = found.bComplete;
        }
    }
    if (ended) EndRescan(false);
    return !ended;
}

bool CQDRCatalogue::IsRescanning() const {
    return m_pRescan != nullptr;
}

void CQDRCatalogue::StopRescan() {
    EndRescan(true);
}

// The worker is joined before ready is read, so no lock is needed. bFile files the waiting
// batches, whose changes are already in the database and would otherwise be missing from the
// items. The deleted paths are cleared last, because File consults them.
void CQDRCatalogue::EndRescan(bool bFile) {
    if (!m_pRescan) return;
    m_pRescan->stop.store(true);
    if (m_pRescan->worker.joinable()) m_pRescan->worker.join();
    if (bFile) {
        ScanResult ignored;
        for (Batch& batch : m_pRescan->ready)
            File(batch, ignored);
    }
    m_pRescan.reset();
    m_deletedWhileRescanning.clear();
}

size_t CQDRCatalogue::DisposeVanished(bool bEvenFocused) {
    std::vector<CQDRDataItem*> waiting;
    // Goes over a copy, because Forget removes from m_vanished during the loop. What is left at
    // the end is at most the focused item, and nothing with bEvenFocused.
    for (CQDRDataItem* item : std::vector<CQDRDataItem*>(m_vanished)) {
        const CDataNode* leaf = m_tree.FindNode(item);
        if (!bEvenFocused && leaf && leaf == m_tree.GetFocusedTreeNode())
            waiting.push_back(item);
        else
            Forget(item);
    }
    m_vanished = std::move(waiting);
    return m_vanished.size();
}

bool CQDRCatalogue::KnowsFolder(const std::string& strFolder) const {
    if (!m_db) return false;
    std::error_code ec;
    const std::string folder = std::filesystem::canonical(strFolder, ec).string();
    if (ec) return false;
    Statement q(m_db, "SELECT path FROM libraries");
    while (q.Step() == SQLITE_ROW) {
        const std::string known = q.Text(0);
        // A known /photos covers /photos and /photos/2020 but not /photos2, whose next character
        // is no slash; a known / already ends in one.
        if (folder == known || (folder.compare(0, known.size(), known) == 0 &&
                                (known.back() == '/' || folder[known.size()] == '/')))
            return true;
    }
    return false;
}

bool CQDRCatalogue::ListInDateOrder(const std::function<void(const Listed&)>& visit) const {
    if (!m_db) return false;
    // The index on (shot, path) gives the date order without a sort; only
    // media of the same second are put in the tree's order (file name, then
    // path) here.
    // The index walk fetches each row from the table by its id: mapped pages
    // save a copy per page read, which is most of a long listing's time.
    sqlite3_exec(m_db, "PRAGMA mmap_size=1073741824", nullptr, nullptr, nullptr);
    Statement q(m_db, "SELECT shot, shot_own, path FROM media ORDER BY shot, path");
    if (!q.Ok()) return false;
    std::vector<Listed> second;
    std::string shot;
    SYSTEMTIME date{};
    // Sorts and hands out the media of one second. It runs when the shot text changes and once
    // more after the loop, as no change follows the last group.
    auto flush = [&] {
        std::sort(second.begin(), second.end(), [](const Listed& a, const Listed& b) {
            const int byName =
                qvlt::host::FileNamePart(a.strPath).compare(qvlt::host::FileNamePart(b.strPath));
            return byName != 0 ? byName < 0 : a.strPath < b.strPath;
        });
        for (const Listed& m : second)
            visit(m);
        second.clear();
    };
    int rc;
    while ((rc = q.Step()) == SQLITE_ROW) {
        std::string text = q.Text(0);
        if (text != shot) {
            flush();
            shot = std::move(text);
            date = ParseShot(shot);
        }
        Listed m;
        m.stDate = date;
        m.bOwnDate = q.Int(1) != 0;
        m.strPath = q.Text(2);
        second.push_back(std::move(m));
    }
    flush();
    return rc == SQLITE_DONE;
}

CQDRDataItem* CQDRCatalogue::FindItem(const std::string& strPath) const {
    return m_pStore->Find(strPath);
}

size_t CQDRCatalogue::GetItemCount() const {
    return m_pStore->Count();
}

std::string CQDRCatalogue::ReadComment(long long nId) const {
    if (!m_db || !nId) return {};
    Statement q(m_db, "SELECT comment FROM media WHERE id = ?1");
    q.Bind(1, nId);
    return q.Step() == SQLITE_ROW ? q.Text(0) : std::string();
}

CDateTreeModel* CQDRCatalogue::GetDateTreeModel() {
    return &m_tree;
}

// Takes ownership of the item: without a path it is deleted and null returned, so the caller must
// not use it then. An item already filed here just gives its node. The item's own date and comment
// win over the file's, and for a known path the upsert reuses the row, id included.
CDataNode* CQDRCatalogue::InsertDataItem(CQDRDataItem* pItem) {
    if (!pItem) return nullptr;
    if (pItem->m_pCatalogue == this) return m_tree.FindNode(pItem);
    std::unique_ptr<CQDRDataItem> owned(pItem);
    const std::string path = pItem->PathUtf8();
    if (path.empty()) return nullptr;

    long long mtime = 0, size = 0;
    // If this fails both stay 0, so a scan that later finds the file sees a different stamp and
    // reads it.
    StatFile(path, mtime, size);
    CString ext;
    const int kind = CTRVMediumOperations::GetFileType(path.c_str(), ext);
    FileFacts facts = ReadFacts(path, kind, mtime);
    if (pItem->m_stDate.wYear != CQDRDataItem::c_nInvalidYear) {
        facts.stDate = pItem->m_stDate;
        facts.bOwnDate = pItem->m_bDateAvailable;
    }
    pItem->m_stDate = facts.stDate;
    pItem->m_bDateAvailable = facts.bOwnDate;
    // The item's own comment, else the file's, is kept in the item.
    CQDRDataItem::Extras& extras = pItem->GetExtras();
    if (extras.strComment.IsEmpty()) extras.strComment = qvlt::host::Utf8ToAnsi(facts.strComment);
    extras.bCommentKnown = true;

    // A medium already filed under this path is replaced by the new item.
    if (CQDRDataItem* old = FindItem(path)) Forget(old);

    if (m_db) {
        Statement upsert(m_db,
                         "INSERT INTO media(path, kind, shot, shot_own, mtime_ns, size, comment) "
                         "VALUES(?1, ?2, ?3, ?4, ?5, ?6, ?7) ON CONFLICT(path) DO UPDATE SET "
                         "kind=excluded.kind, shot=excluded.shot, shot_own=excluded.shot_own, "
                         "mtime_ns=excluded.mtime_ns, size=excluded.size, comment=excluded.comment "
                         "RETURNING id");
        Transaction tx(m_db);
        upsert.Bind(1, path).Bind(2, static_cast<long long>(kind));
        upsert.Bind(3, ShotText(facts.stDate)).Bind(4, facts.bOwnDate ? 1ll : 0ll);
        upsert.Bind(5, mtime).Bind(6, size);
        upsert.Bind(7, qvlt::host::AnsiToUtf8(extras.strComment.str()));
        if (tx.Open() && upsert.Step() == SQLITE_ROW) {
            pItem->m_nId = upsert.Int(0);
            // Ends the statement before the commit, which SQLite refuses while a writing statement
            // is still running.
            upsert.Reset();
            if (!tx.Commit()) pItem->m_nId = 0;
        }
        // The medium is shown even when the database cannot take it.
        if (!pItem->m_nId) TraceError("CQDRCatalogue::InsertDataItem", "not stored", m_db);
    }
    // The path moves into the store before Adopt, which puts the item into the table by it.
    m_pStore->SetPath(owned.get(), path);
    Adopt(owned.release());
    return m_tree.FindNode(pItem);
}

void CQDRCatalogue::RemoveDataItem(CQDRDataItem* pItem) {
    if (!pItem || pItem->m_pCatalogue != this) return;
    // Noted so that a batch the worker has already prepared does not bring the medium back; File
    // checks this set and EndRescan clears it.
    if (m_pRescan) m_deletedWhileRescanning.insert(pItem->PathUtf8());
    if (m_db && pItem->m_nId) {
        Transaction tx(m_db);
        Statement remove(m_db, "DELETE FROM media WHERE id = ?1");
        if (!tx.Open() || !remove.Bind(1, pItem->m_nId).Run() || !tx.Commit())
            TraceError("CQDRCatalogue::RemoveDataItem", "not removed", m_db);
    }
    Forget(pItem);
}

// Drops the row by its path but leaves the item in the tree, with id 0 for having no row. TRUE
// only if there was a row to drop and the commit went through.
BOOL CQDRCatalogue::UpdateIndexByDeleteFile(const CString& strPathName) {
    if (!m_db) return FALSE;
    Transaction tx(m_db);
    Statement remove(m_db, "DELETE FROM media WHERE path = ?1");
    const std::string path = qvlt::host::AnsiToUtf8(strPathName.str());
    if (m_pRescan) m_deletedWhileRescanning.insert(path);
    if (!tx.Open() || !remove.Bind(1, path).Run()) return FALSE;
    const bool dropped = sqlite3_changes(m_db) > 0;
    if (!tx.Commit()) return FALSE;
    if (CQDRDataItem* item = FindItem(path)) {
        KeepComment(item);
        item->m_nId = 0;
    }
    return dropped ? TRUE : FALSE;
}

// The time and size in the row are left alone, so a scan still sees an unchanged file as such and
// does not replace this comment with the file's. An item without a row gives FALSE, and its text
// then lives in the item only.
BOOL CQDRCatalogue::UpdateComment(CQDRDataItem* pItem) {
    if (!m_db || !pItem || !pItem->m_nId) return FALSE;
    Transaction tx(m_db);
    Statement update(m_db, "UPDATE media SET comment = ?1 WHERE id = ?2");
    if (!tx.Open()) return FALSE;
    update.Bind(1, qvlt::host::AnsiToUtf8(pItem->GetComment().str())).Bind(2, pItem->m_nId);
    return update.Run() && tx.Commit() ? TRUE : FALSE;
}

CQDRDataManager::~CQDRDataManager() = default;

CQDRDataManager* CQDRDataManagerFactory::GetDataManager() {
    // Made on the first call, which C++ lets only one thread carry out, and held by a plain
    // pointer, so no destructor runs for it at exit.
    static CQDRCatalogue* catalogue = [] {
        auto* c = new CQDRCatalogue();
        // Without a usable database file the catalogue still works, in memory.
        if (!c->Open(CTRVAppConfig::GetInstance()->GetCatalogPath().str())) c->Open(":memory:");
        return c;
    }();
    return catalogue;
}
