#include "hostapp/QVLTMediumManager/QDRCatalogue.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <climits>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <sqlite3.h>
#include <sys/stat.h>
#include <thread>
#include <unordered_set>
#include <vector>

#include "hostapp/QVLTAdjust/PhotoMetadata.h"
#include "hostapp/QVLTComn/CodePageText.h"
#include "hostapp/QVLTComn/HostFiles.h"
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
        sqlite3_bind_text(m_stmt, i, s.data(), static_cast<int>(s.size()), SQLITE_TRANSIENT);
        return *this;
    }
    Statement& Bind(int i, long long v) {
        sqlite3_bind_int64(m_stmt, i, v);
        return *this;
    }
    // SQLITE_ROW or SQLITE_DONE on success.
    int Step() { return m_stmt ? sqlite3_step(m_stmt) : SQLITE_MISUSE; }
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
        m_bOpen = sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) == SQLITE_OK;
    }
    ~Transaction() {
        if (m_bOpen) sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
    }
    bool Open() const { return m_bOpen; }
    bool Commit() {
        if (!m_bOpen) return false;
        m_bOpen = false;
        if (sqlite3_exec(m_db, "COMMIT", nullptr, nullptr, nullptr) == SQLITE_OK) return true;
        sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
        return false;
    }

private:
    sqlite3* m_db;
    bool m_bOpen = false;
};

std::string ShotText(const SYSTEMTIME& st) {
    char buf[64];
    snprintf(buf, sizeof buf, "%04u-%02u-%02u %02u:%02u:%02u", st.wYear, st.wMonth, st.wDay,
             st.wHour, st.wMinute, st.wSecond);
    return buf;
}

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
    CQDRDataItem* pExisting = nullptr;
    FileFacts facts;
};

CQDRCatalogue::CQDRCatalogue() = default;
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

void CQDRCatalogue::Close() {
    // Leaves first: the tree refers to the items. All at once, so closing a
    // large library costs one pass rather than a removal per medium.
    m_tree.DisposeAll();
    m_items.clear();
    m_byPath.clear();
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
    sqlite3_busy_timeout(db, 5000);
    sqlite3_exec(db, "PRAGMA journal_mode=WAL", nullptr, nullptr, nullptr);
    sqlite3_exec(db, "PRAGMA synchronous=NORMAL", nullptr, nullptr, nullptr);
    if (!Migrate() || (bLoadMedia && !LoadAll())) {
        Close();
        return false;
    }
    return true;
}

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

CQDRDataItem* CQDRCatalogue::Adopt(std::unique_ptr<CQDRDataItem> pItem, long long nMtime,
                                   long long nSize) {
    CQDRDataItem* item = pItem.get();
    item->m_pCatalogue = this;
    m_byPath[item->m_strPathName.str()] = item;
    Entry& e = m_items[item];
    e.pItem = std::move(pItem);
    e.nMtime = nMtime;
    e.nSize = nSize;
    m_tree.AddItem(item);
    return item;
}

void CQDRCatalogue::Forget(CQDRDataItem* pItem) {
    m_tree.DisposeItemNode(pItem);
    auto byPath = m_byPath.find(pItem->m_strPathName.str());
    if (byPath != m_byPath.end() && byPath->second == pItem) m_byPath.erase(byPath);
    m_items.erase(pItem); // frees the item
}

bool CQDRCatalogue::LoadAll() {
    Statement q(m_db, "SELECT id, path, kind, shot, shot_own, mtime_ns, size, comment FROM media "
                      "ORDER BY shot, path");
    if (!q.Ok()) return false;
    int rc;
    while ((rc = q.Step()) == SQLITE_ROW) {
        auto item = std::make_unique<CQDRDataItem>();
        item->m_nId = q.Int(0);
        item->m_strPathName = q.Text(1);
        item->m_nMediumType = static_cast<int>(q.Int(2));
        item->m_stDate = ParseShot(q.Text(3));
        item->m_bDateAvailable = q.Int(4) != 0;
        item->m_bPlayEnabled = CTRVMediumOperations::IsPlayable(item->m_nMediumType);
        item->m_strComment = qvlt::host::Utf8ToAnsi(q.Text(7));
        Adopt(std::move(item), q.Int(5), q.Int(6));
    }
    return rc == SQLITE_DONE;
}

bool CQDRCatalogue::ScanFolder(const std::string& strFolder, ScanResult* pResult,
                               const Progress& progress) {
    namespace fs = std::filesystem;
    const auto started = std::chrono::steady_clock::now();
    if (!m_db) return false;
    std::error_code ec;
    fs::path root = fs::canonical(strFolder, ec);
    if (ec || !fs::is_directory(root, ec)) return false;
    const std::string rootText = root.string();
    const std::string prefix = rootText == "/" ? rootText : rootText + "/";

    // 1. Find the media on disk.
    std::vector<Found> found;
    for (fs::recursive_directory_iterator
             it(root, fs::directory_options::skip_permission_denied, ec),
         end;
         !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (!name.empty() && name[0] == '.') {
            if (it->is_directory(ec)) it.disable_recursion_pending();
            continue;
        }
        if (!it->is_regular_file(ec) || it->is_symlink(ec)) continue;
        Found f;
        f.strPath = it->path().string();
        CString ext;
        f.nKind = CTRVMediumOperations::GetFileType(f.strPath.c_str(), ext);
        if (f.nKind == CTRVMediumOperations::TypeUnknown || !StatFile(f.strPath, f.nMtime, f.nSize))
            continue;
        found.push_back(std::move(f));
        if (progress && found.size() % 256 == 0) progress("find", found.size(), 0);
    }
    if (ec) {
        TraceError("CQDRCatalogue::ScanFolder", "folder walk failed", nullptr);
        return false;
    }
    if (progress) progress("find", found.size(), 0);

    // 2. Sort into new, changed and unchanged; what was not seen is gone.
    std::vector<Found*> toRead;
    std::unordered_set<const CQDRDataItem*> seen;
    for (Found& f : found) {
        auto it = m_byPath.find(f.strPath);
        if (it != m_byPath.end()) {
            f.pExisting = it->second;
            seen.insert(it->second);
            const Entry& e = m_items.at(it->second);
            if (e.nMtime == f.nMtime && e.nSize == f.nSize) continue;
        }
        toRead.push_back(&f);
    }
    std::vector<CQDRDataItem*> gone;
    for (auto& [path, item] : m_byPath)
        if (path.compare(0, prefix.size(), prefix) == 0 && !seen.count(item)) gone.push_back(item);

    // 3. Read dates and comments, on a few threads: exiv2 parses each file.
    qvlt::host::InitialiseMetadataLibrary();
    std::atomic<size_t> next{0}, done{0};
    auto work = [&] {
        for (size_t i; (i = next.fetch_add(1)) < toRead.size();) {
            Found& f = *toRead[i];
            f.facts = ReadFacts(f.strPath, f.nKind, f.nMtime);
            done.fetch_add(1);
        }
    };
    const unsigned hw = std::thread::hardware_concurrency();
    const size_t workers = std::min<size_t>(toRead.size() / 64, hw > 1 ? std::min(hw, 4u) - 1 : 0);
    std::vector<std::thread> pool;
    for (size_t i = 0; i < workers; ++i)
        pool.emplace_back(work);
    if (progress && !pool.empty()) {
        while (done.load() < toRead.size() && next.load() < toRead.size()) {
            progress("read", done.load(), toRead.size());
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
    }
    work();
    for (auto& t : pool)
        t.join();
    if (progress) progress("read", toRead.size(), toRead.size());

    // 4. One transaction for the whole change; memory follows only after it
    // is committed.
    Transaction tx(m_db);
    if (!tx.Open()) return false;
    Statement upsert(m_db,
                     "INSERT INTO media(path, kind, shot, shot_own, mtime_ns, size, comment) "
                     "VALUES(?1, ?2, ?3, ?4, ?5, ?6, ?7) ON CONFLICT(path) DO UPDATE SET "
                     "kind=excluded.kind, shot=excluded.shot, shot_own=excluded.shot_own, "
                     "mtime_ns=excluded.mtime_ns, size=excluded.size, comment=excluded.comment "
                     "RETURNING id");
    Statement remove(m_db, "DELETE FROM media WHERE path = ?1");
    Statement library(m_db, "INSERT INTO libraries(path, scanned_ns) VALUES(?1, ?2) "
                            "ON CONFLICT(path) DO UPDATE SET scanned_ns=excluded.scanned_ns");
    if (!upsert.Ok() || !remove.Ok() || !library.Ok()) return false;
    std::vector<long long> ids(toRead.size());
    for (size_t i = 0; i < toRead.size(); ++i) {
        const Found& f = *toRead[i];
        upsert.Bind(1, f.strPath).Bind(2, static_cast<long long>(f.nKind));
        upsert.Bind(3, ShotText(f.facts.stDate)).Bind(4, f.facts.bOwnDate ? 1ll : 0ll);
        upsert.Bind(5, f.nMtime).Bind(6, f.nSize).Bind(7, f.facts.strComment);
        if (upsert.Step() != SQLITE_ROW) {
            TraceError("CQDRCatalogue::ScanFolder", "cannot file a medium", m_db);
            return false;
        }
        ids[i] = upsert.Int(0);
        upsert.Reset();
    }
    for (CQDRDataItem* item : gone)
        if (!remove.Bind(1, item->m_strPathName.str()).Run()) return false;
    if (!library.Bind(1, rootText).Bind(2, NowNs()).Run()) return false;
    if (!tx.Commit()) {
        TraceError("CQDRCatalogue::ScanFolder", "commit failed", m_db);
        return false;
    }

    size_t added = 0, updated = 0;
    for (size_t i = 0; i < toRead.size(); ++i) {
        Found& f = *toRead[i];
        if (CQDRDataItem* item = f.pExisting) {
            Entry& e = m_items.at(item);
            e.nMtime = f.nMtime;
            e.nSize = f.nSize;
            item->m_strComment = qvlt::host::Utf8ToAnsi(f.facts.strComment);
            item->m_bDateAvailable = f.facts.bOwnDate;
            const bool moved = memcmp(&item->m_stDate, &f.facts.stDate, sizeof(SYSTEMTIME)) != 0;
            item->m_stDate = f.facts.stDate;
            // Only a changed date moves the leaf; otherwise its node stays.
            if (moved) {
                m_tree.DisposeItemNode(item);
                m_tree.AddItem(item);
            }
            ++updated;
            continue;
        }
        auto item = std::make_unique<CQDRDataItem>();
        item->m_nId = ids[i];
        item->m_strPathName = f.strPath;
        item->m_nMediumType = f.nKind;
        item->m_bPlayEnabled = CTRVMediumOperations::IsPlayable(f.nKind);
        item->m_stDate = f.facts.stDate;
        item->m_bDateAvailable = f.facts.bOwnDate;
        item->m_strComment = qvlt::host::Utf8ToAnsi(f.facts.strComment);
        Adopt(std::move(item), f.nMtime, f.nSize);
        ++added;
    }
    for (CQDRDataItem* item : gone)
        Forget(item);

    if (pResult) {
        pResult->nFiles = found.size();
        pResult->nAdded = added;
        pResult->nUpdated = updated;
        pResult->nRemoved = gone.size();
        pResult->dSeconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    }
    return true;
}

bool CQDRCatalogue::ListInDateOrder(const std::function<void(const Listed&)>& visit) const {
    if (!m_db) return false;
    // The index on (shot, path) gives the date order without a sort; only
    // media of the same second are put in the tree's order (file name, then
    // path) here.
    Statement q(m_db, "SELECT shot, shot_own, path FROM media ORDER BY shot, path");
    if (!q.Ok()) return false;
    std::vector<Listed> second;
    std::string shot;
    SYSTEMTIME date{};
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
    auto it = m_byPath.find(strPath);
    return it == m_byPath.end() ? nullptr : it->second;
}

size_t CQDRCatalogue::GetItemCount() const {
    return m_items.size();
}

CDateTreeModel* CQDRCatalogue::GetDateTreeModel() {
    return &m_tree;
}

CDataNode* CQDRCatalogue::InsertDataItem(CQDRDataItem* pItem) {
    if (!pItem) return nullptr;
    if (m_items.count(pItem)) return m_tree.FindNode(pItem);
    std::unique_ptr<CQDRDataItem> owned(pItem);
    const std::string path = pItem->m_strPathName.str();
    if (path.empty()) return nullptr;

    long long mtime = 0, size = 0;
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
    if (pItem->m_strComment.IsEmpty())
        pItem->m_strComment = qvlt::host::Utf8ToAnsi(facts.strComment);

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
        upsert.Bind(7, qvlt::host::AnsiToUtf8(pItem->m_strComment.str()));
        if (tx.Open() && upsert.Step() == SQLITE_ROW) {
            pItem->m_nId = upsert.Int(0);
            upsert.Reset();
            if (!tx.Commit()) pItem->m_nId = 0;
        }
        // The medium is shown even when the database cannot take it.
        if (!pItem->m_nId) TraceError("CQDRCatalogue::InsertDataItem", "not stored", m_db);
    }
    Adopt(std::move(owned), mtime, size);
    return m_tree.FindNode(pItem);
}

void CQDRCatalogue::RemoveDataItem(CQDRDataItem* pItem) {
    if (!pItem || !m_items.count(pItem)) return;
    if (m_db && pItem->m_nId) {
        Transaction tx(m_db);
        Statement remove(m_db, "DELETE FROM media WHERE id = ?1");
        if (!tx.Open() || !remove.Bind(1, pItem->m_nId).Run() || !tx.Commit())
            TraceError("CQDRCatalogue::RemoveDataItem", "not removed", m_db);
    }
    Forget(pItem);
}

BOOL CQDRCatalogue::UpdateIndexByDeleteFile(const CString& strPathName) {
    if (!m_db) return FALSE;
    Transaction tx(m_db);
    Statement remove(m_db, "DELETE FROM media WHERE path = ?1");
    const std::string path = qvlt::host::AnsiToUtf8(strPathName.str());
    if (!tx.Open() || !remove.Bind(1, path).Run()) return FALSE;
    const bool dropped = sqlite3_changes(m_db) > 0;
    if (!tx.Commit()) return FALSE;
    if (CQDRDataItem* item = FindItem(path)) item->m_nId = 0;
    return dropped ? TRUE : FALSE;
}

BOOL CQDRCatalogue::UpdateComment(CQDRDataItem* pItem) {
    if (!m_db || !pItem || !pItem->m_nId) return FALSE;
    Transaction tx(m_db);
    Statement update(m_db, "UPDATE media SET comment = ?1 WHERE id = ?2");
    if (!tx.Open()) return FALSE;
    update.Bind(1, qvlt::host::AnsiToUtf8(pItem->m_strComment.str())).Bind(2, pItem->m_nId);
    return update.Run() && tx.Commit() ? TRUE : FALSE;
}

CQDRDataManager::~CQDRDataManager() = default;

CQDRDataManager* CQDRDataManagerFactory::GetDataManager() {
    static CQDRCatalogue* catalogue = [] {
        auto* c = new CQDRCatalogue();
        // Without a usable database file the catalogue still works, in memory.
        if (!c->Open(CTRVAppConfig::GetInstance()->GetCatalogPath().str())) c->Open(":memory:");
        return c;
    }();
    return catalogue;
}
