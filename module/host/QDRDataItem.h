// One medium of the host's library: a photo, movie or sound file with its
// shooting date, comment and thumbnail. Texts and paths are in the system
// code page, as the platform's 8-bit calls take them.
#pragma once

#include <windows.h>

#include <afxstr.h>
#include <atltypes.h>

#include <string>
#include <string_view>

class CQDRDataManager;
class CDataNode;
class CDateTreeModel;

class CQDRDataItem {
public:
    // Year of a date that is not known.
    static const int c_nInvalidYear = 0;

    CQDRDataItem();
    virtual ~CQDRDataItem();
    CQDRDataItem(const CQDRDataItem&) = delete;
    CQDRDataItem& operator=(const CQDRDataItem&) = delete;

    CString GetPathName() const;
    // The part of the path after its last separator.
    CString GetFileName() const;
    void GetDate(SYSTEMTIME& stDate) const;
    // Non-zero when the date comes from the medium itself (its shooting
    // date) or was set explicitly, not from the file's modification time.
    BOOL IsDateAvailable() const;
    // One of CTRVMediumOperations' types (TRVMediumOperations.h).
    int GetMediumType() const;
    BOOL IsPlayEnabled() const;
    CString GetComment() const;

    void SetDate(const SYSTEMTIME& stDate);
    void SetPathName(const CString& strPathName);
    void SetMediumType(int nType);
    void EnablePlay(BOOL bEnable);
    // Stored in the item and, once the item is in the catalogue, there too.
    void SetComment(const CString& strComment);

    // Thumbnails: LoadImageA builds one that fits the size (from the on-disk
    // cache when the file has not changed since); UnloadAllImages drops it.
    void UnloadAllImages();
    BOOL LoadImageA(const CSize& sizeThumb);
    // The cached thumbnail file (a BMP) after a successful LoadImageA.
    CString GetThumbnailPath() const;

private:
    friend class CQDRCatalogue;
    friend class CDateTreeModel;
    friend class CDataNode;
    // What few items need: the path of an item of its own, the comment once
    // read or set, the thumbnail's file. Made when first needed, so most
    // media of a large library have none.
    struct Extras;
    Extras& GetExtras() const;
    // The file-system path (UTF-8). A filed item's folder is the catalogue's,
    // stored once per folder, and its name is in the catalogue's name store;
    // an item of its own (not yet filed) keeps the whole path itself.
    std::string PathUtf8() const;
    std::string_view FolderPart() const; // up to and with the last '/'
    std::string_view NamePart() const;

    const std::string* m_pFolder = nullptr;
    const char* m_pszName = nullptr;
    mutable Extras* m_pExtras = nullptr;
    SYSTEMTIME m_stDate{};
    BOOL m_bDateAvailable = FALSE;
    int m_nMediumType = 0;
    BOOL m_bPlayEnabled = FALSE;
    bool m_bInOrder = false;                 // in its tree's date-order index
    bool m_bPooled = false;                  // made in the catalogue's item store, not by new
    long long m_nId = 0;                     // row in the catalogue, 0 when not filed
    CQDRDataManager* m_pCatalogue = nullptr; // the catalogue that holds the item
    CDataNode* m_pLeaf = nullptr;            // its leaf in m_pTree
    const CDateTreeModel* m_pTree = nullptr;
};
