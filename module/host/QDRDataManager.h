// The host's catalogue of media and the date tree that orders them.
#pragma once

#include "module/host/QDRDataItem.h"
#include "module/host/TreeModel.h"

class CQDRDataManager {
public:
    virtual ~CQDRDataManager();

    virtual CDateTreeModel* GetDateTreeModel() = 0;
    // Takes ownership of a new item, files it by date (reading the date from
    // the file when the item has none) and returns its leaf. An item already
    // filed under the same path is replaced. Null (and the item freed) only
    // for an item without a path.
    virtual CDataNode* InsertDataItem(CQDRDataItem* pItem) = 0;
    // Removes the item from the tree and the catalogue and frees it and its
    // leaf.
    virtual void RemoveDataItem(CQDRDataItem* pItem) = 0;
    // Drops the catalogue entry of a file that was deleted; non-zero when one
    // was dropped.
    virtual BOOL UpdateIndexByDeleteFile(const CString& strPathName) = 0;
    // Stores an item's comment (called by CQDRDataItem::SetComment).
    virtual BOOL UpdateComment(CQDRDataItem* pItem) = 0;
};

class CQDRDataManagerFactory {
public:
    // The process's catalogue, never null.
    static CQDRDataManager* GetDataManager();
};
