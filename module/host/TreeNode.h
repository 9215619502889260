// Nodes of the host's date tree: the root, then year, month and day groups,
// then one leaf (CDataNode) per medium. Nodes belong to their tree model; a
// node pointer stays valid while its item is in the catalogue.
#pragma once

#include <windows.h>

#include <afxstr.h>

class CQDRDataItem;

class CTreeNode {
public:
    CTreeNode();
    virtual ~CTreeNode();
    CTreeNode(const CTreeNode&) = delete;
    CTreeNode& operator=(const CTreeNode&) = delete;

    // The parent, or null for the root and for a node taken out of the tree.
    virtual CTreeNode* GetParent() const;
    // Zero when no children are left.
    virtual int HasChildren() const;
    int GetChildCount() const;
    // Walks from the nearer end of the children: meant for small groups.
    CTreeNode* GetChild(int nIndex) const;

private:
    friend class CTreeModel;
    // Children are a doubly linked list, so taking one out costs nothing
    // however many siblings it has.
    CTreeNode* m_pParent = nullptr;
    CTreeNode* m_pPrev = nullptr;
    CTreeNode* m_pNext = nullptr;
    CTreeNode* m_pFirstChild = nullptr;
    CTreeNode* m_pLastChild = nullptr;
    int m_nChildren = 0;
};

class CQDRTreeNode : public CTreeNode {
public:
    enum Level { LevelRoot = 0, LevelYear = 1, LevelMonth = 2, LevelDay = 3, LevelMedium = 4 };

    explicit CQDRTreeNode(int nLevel, int nValue = 0);
    ~CQDRTreeNode() override;

    int GetLevel() const;
    // Year, month or day number of a group node; 0 otherwise.
    int GetValue() const;

private:
    int m_nLevel;
    int m_nValue;
};

class CDataNode : public CQDRTreeNode {
public:
    explicit CDataNode(CQDRDataItem* pItem);
    ~CDataNode() override;

    // The medium of the leaf, never null.
    CQDRDataItem* GetDataItem() const;

private:
    CQDRDataItem* m_pItem;
};
