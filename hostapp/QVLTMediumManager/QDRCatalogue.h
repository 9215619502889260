// The host's catalogue: media kept in one SQLite database and mirrored in
// memory by items and the date tree.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

#include "module/host/QDRDataManager.h"

struct sqlite3;

class CQDRCatalogue : public CQDRDataManager {
public:
    struct ScanResult {
        size_t nFiles = 0; // media found in the folder
        size_t nAdded = 0;
        size_t nUpdated = 0; // changed on disk since the last scan
        size_t nRemoved = 0;
        double dSeconds = 0;
        bool bComplete = false; // the whole folder was walked
    };
    // Phase "find" counts files found so far (total 0); phase "read" counts
    // files whose metadata was read out of total.
    using Progress = std::function<void(const char* pszPhase, size_t nDone, size_t nTotal)>;

    CQDRCatalogue();
    ~CQDRCatalogue() override;

    // Opens (creating or upgrading) a database and loads its media into the
    // tree unless told not to; ":memory:" keeps everything in memory. False
    // leaves it closed.
    bool Open(const std::string& strDatabase, bool bLoadMedia = true);
    void Close();
    bool IsOpen() const;
    std::string GetDatabasePath() const;
    int GetSchemaVersion() const;
    static int GetLatestSchemaVersion();

    // Files every medium of known type below the folder (recursively, hidden
    // entries and symbolic links left out) and drops those no longer there.
    bool ScanFolder(const std::string& strFolder, ScanResult* pResult = nullptr,
                    const Progress& progress = Progress());

    // Files the one medium a window opens on when the catalogue was opened
    // without its media: the file's, or the folder's first in date order.
    // Null when the catalogue holds none there.
    CQDRDataItem* LoadFirstOf(const std::string& strFolder, const std::string& strFile);
    // Files the stored media not yet in memory (after an Open without them).
    bool LoadAllMedia();

    // The same scan on a thread of its own, for a catalogue in a file. When
    // the catalogue was opened without its media, the worker first hands on
    // every stored medium, in date order and in batches, as a load would
    // (those already filed are passed over). Then it walks the folder, compares it with the
    // database through a connection of its own, reads and stores what is new or changed in small
    // batches (the first of a single medium) and calls notify after each one.
    // The owner's thread takes the stored batches into the items and the tree
    // with TakeRescanFindings, between its messages. False when a rescan is
    // already running, the catalogue is in memory or the folder is missing.
    bool StartRescan(const std::string& strFolder, std::function<void()> notify);
    // Files what the worker has stored so far; counts add up in pResult.
    // True while the rescan goes on; false once its last batch is in.
    bool TakeRescanFindings(ScanResult* pResult = nullptr);
    bool IsRescanning() const;
    // Stops the worker at its next file (what it stored stays stored and is
    // filed here) and waits for it.
    void StopRescan();
    // A medium found gone while its leaf was the focused one (the one a window
    // shows) stays filed, out of the database, until the focus is elsewhere;
    // then this frees it. bEvenFocused frees them all (the window is gone).
    // Returns how many are still waiting.
    size_t DisposeVanished(bool bEvenFocused);
    // True when the folder, or one above it, was scanned into this catalogue.
    bool KnowsFolder(const std::string& strFolder) const;

    // One stored medium as a listing sees it; the path in UTF-8.
    struct Listed {
        SYSTEMTIME stDate{};
        bool bOwnDate = false;
        std::string strPath;
    };
    // Hands out the stored media in the date tree's order straight from the
    // database, holding no more than the media of one second at a time.
    bool ListInDateOrder(const std::function<void(const Listed&)>& visit) const;

    CQDRDataItem* FindItem(const std::string& strPath) const;
    size_t GetItemCount() const;
    // A stored medium's comment (UTF-8), read when an item is first asked
    // for it; empty for a row that is not there.
    std::string ReadComment(long long nId) const;

    CDateTreeModel* GetDateTreeModel() override;
    CDataNode* InsertDataItem(CQDRDataItem* pItem) override;
    void RemoveDataItem(CQDRDataItem* pItem) override;
    BOOL UpdateIndexByDeleteFile(const CString& strPathName) override;
    BOOL UpdateComment(CQDRDataItem* pItem) override;

private:
    struct Found;
    // The items and their paths: folders stored once, names packed, items of
    // the catalogue's own making in blocks, one open-addressed table by path.
    struct Store;
    struct Batch;
    struct Rescan;

    bool Migrate();
    // The walk, the comparison with the database and the storing of one
    // scan on db, on whichever thread owns db; each stored batch goes to
    // deliver, the last one marked. False when it failed.
    static bool RunScan(sqlite3* db, const std::string& strRoot, const std::atomic<bool>& stop,
                        const std::function<void(Batch&&)>& deliver, const Progress& progress);
    void File(Batch& batch, ScanResult& result);
    void EndRescan(bool bFile);
    bool LoadAll();
    // The worker's load: every stored row in date order, in batches.
    static bool StreamStored(sqlite3* db, const std::atomic<bool>& stop,
                             const std::function<void(Batch&&)>& deliver);
    void Forget(CQDRDataItem* pItem);
    // Files an item (made by the store, or by new and now owned here) under
    // its path in the store and the tree. The file's time and size are the
    // database's alone: a rescan compares with the rows.
    CQDRDataItem* Adopt(CQDRDataItem* pItem);
    // Reads a comment into the item before its row goes.
    static void KeepComment(CQDRDataItem* pItem);

    sqlite3* m_db = nullptr;
    std::string m_strPath;
    CDateTreeModel m_tree;
    std::unique_ptr<Store> m_pStore;
    std::unique_ptr<Rescan> m_pRescan;
    bool m_bMediaLoaded = false;           // every stored medium is in memory
    std::vector<CQDRDataItem*> m_vanished; // gone from disk, still shown
    // Paths deleted here while a rescan runs: what the worker found of them
    // before is not filed again.
    std::unordered_set<std::string> m_deletedWhileRescanning;
};
