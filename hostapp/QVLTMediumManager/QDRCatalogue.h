// The host's catalogue: media kept in one SQLite database and mirrored in
// memory by items and the date tree.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <unordered_map>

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

    CDateTreeModel* GetDateTreeModel() override;
    CDataNode* InsertDataItem(CQDRDataItem* pItem) override;
    void RemoveDataItem(CQDRDataItem* pItem) override;
    BOOL UpdateIndexByDeleteFile(const CString& strPathName) override;
    BOOL UpdateComment(CQDRDataItem* pItem) override;

private:
    struct Entry {
        std::unique_ptr<CQDRDataItem> pItem;
        long long nMtime = 0;
        long long nSize = 0;
    };
    struct Found;

    bool Migrate();
    bool LoadAll();
    void Forget(CQDRDataItem* pItem);
    CQDRDataItem* Adopt(std::unique_ptr<CQDRDataItem> pItem, long long nMtime, long long nSize);

    sqlite3* m_db = nullptr;
    std::string m_strPath;
    CDateTreeModel m_tree;
    std::unordered_map<const CQDRDataItem*, Entry> m_items;
    std::unordered_map<std::string, CQDRDataItem*> m_byPath;
};
