// The host's date tree: root -> year -> month -> day -> medium leaves, each
// level in ascending order; leaves of a day by shooting time, then file name.
#pragma once

#include <memory>
#include <set>
#include <unordered_set>

#include "module/host/TreeNode.h"

class CTreeModel {
public:
    CTreeModel();
    virtual ~CTreeModel();
    CTreeModel(const CTreeModel&) = delete;
    CTreeModel& operator=(const CTreeModel&) = delete;

    // The root, or null while the tree holds no node. The root object itself
    // lives as long as the model, so a pointer to it stays usable.
    virtual CTreeNode* GetRoot() const;
    // Takes pChild out of pParent. The child (and a leaf's item) stays valid;
    // the model keeps it until the catalogue disposes of it.
    virtual void RemoveTreeNode(CTreeNode* pParent, CTreeNode* pChild);

protected:
    // Hooks for a derived model to learn that a node left the tree.
    virtual void OnNodeDetached(CTreeNode* pNode);
    CTreeNode* Root() const;
    void InsertChild(CTreeNode* pParent, CTreeNode* pChild, int nIndex);
    // Links pChild in right after pAfter, or first when pAfter is null.
    void InsertChildAfter(CTreeNode* pParent, CTreeNode* pChild, CTreeNode* pAfter);
    // Frees a node that is out of the tree, with its subtree.
    void DisposeDetached(CTreeNode* pNode);
    // Frees every node below the root and every detached leaf, in one pass;
    // detached groups stay (emptied of leaves) until the model goes.
    void DisposeAllLeavesAndGroups();
    static CTreeNode* FirstChild(const CTreeNode* pNode);
    static CTreeNode* LastChild(const CTreeNode* pNode);
    static CTreeNode* NextSibling(const CTreeNode* pNode);
    static CTreeNode* PrevSibling(const CTreeNode* pNode);
    // Takes a child out of its parent without detaching it.
    void Unlink(CTreeNode* pChild);

private:
    std::unique_ptr<CTreeNode> m_pRoot;
    std::unordered_set<CTreeNode*> m_detached; // taken out, not yet disposed of
};

class CDateTreeModel : public CTreeModel {
public:
    CDateTreeModel();
    ~CDateTreeModel() override;

    // Neighbour leaves in date order, across day, month and year groups;
    // null at either end or for a node that is not a leaf of this tree.
    CQDRTreeNode* GetPrevTreeNode(CQDRTreeNode* pNode) const;
    CQDRTreeNode* GetNextTreeNode(CQDRTreeNode* pNode) const;
    CQDRTreeNode* GetFirstLeaf() const;
    CQDRTreeNode* GetLastLeaf() const;

    // The host view's focused node and first visible node; null clears them.
    void SetFocusedTreeNode(CQDRTreeNode* pNode);
    CQDRTreeNode* GetFocusedTreeNode() const;
    void SetTopestTreeNodeInViewport(CQDRTreeNode* pNode);
    CQDRTreeNode* GetTopestTreeNodeInViewport() const;

    // Catalogue side: file an item under its date (creating groups as
    // needed), find its leaf, and take it out pruning emptied groups.
    // Every one costs a logarithm of the library at most.
    CDataNode* AddItem(CQDRDataItem* pItem);
    CDataNode* FindNode(const CQDRDataItem* pItem) const;
    // Removes the item's leaf from the tree (when still in it) and frees it.
    void DisposeItemNode(const CQDRDataItem* pItem);
    int GetLeafCount() const;
    // Frees every leaf and group at once (the catalogue closing).
    void DisposeAll();

protected:
    void OnNodeDetached(CTreeNode* pNode) override;

private:
    friend class CQDRCatalogue;
    friend class CQDRDataItem;
    // The leaves in the tree in date order: where a new leaf goes in its day
    // is found here rather than by a search of the day's children. A leaf
    // and its place are kept in its item, so the tree keeps no map of items.
    struct LeafOrder {
        bool operator()(const CDataNode* a, const CDataNode* b) const;
    };
    static bool LeafBefore(const CDataNode* a, const CDataNode* b);
    using LeafIndex = std::multiset<CDataNode*, LeafOrder>;
    CQDRTreeNode* Group(CTreeNode* pParent, int nLevel, int nValue);
    // Links a leaf into its day (made as needed) and the order index.
    void Place(CDataNode* pLeaf);
    // Takes a leaf out of the order index (its item's date and path must be
    // those it was filed with).
    void Unorder(CDataNode* pLeaf);
    // Gives a filed item a new date, moving its leaf in the tree; the node
    // stays the same object, so a window showing it keeps it.
    void Refile(CQDRDataItem* pItem, const SYSTEMTIME& stDate);
    // Frees the group and those above it that are left without children.
    void PruneEmptyGroups(CTreeNode* pGroup);
    void Unindex(CTreeNode* pNode);
    LeafIndex m_order;
    int m_nLeaves = 0;
    CQDRTreeNode* m_pFocused = nullptr;
    CQDRTreeNode* m_pTopest = nullptr;
};
