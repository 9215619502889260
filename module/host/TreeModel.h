// The host's date tree: root -> year -> month -> day -> medium leaves, each
// level in ascending order; leaves of a day by shooting time, then file name.
#pragma once

#include <map>
#include <memory>
#include <vector>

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
    // Frees a node that is out of the tree, with its subtree.
    void DisposeDetached(CTreeNode* pNode);

private:
    std::unique_ptr<CTreeNode> m_pRoot;
    std::vector<CTreeNode*> m_detached; // taken out, not yet disposed of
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
    CDataNode* AddItem(CQDRDataItem* pItem);
    CDataNode* FindNode(const CQDRDataItem* pItem) const;
    // Removes the item's leaf from the tree (when still in it) and frees it.
    void DisposeItemNode(const CQDRDataItem* pItem);
    int GetLeafCount() const;

protected:
    void OnNodeDetached(CTreeNode* pNode) override;

private:
    static auto LeafKey(const CQDRDataItem* pItem);
    CQDRTreeNode* Group(CTreeNode* pParent, int nLevel, int nValue);
    std::map<const CQDRDataItem*, CDataNode*> m_nodes;
    CQDRTreeNode* m_pFocused = nullptr;
    CQDRTreeNode* m_pTopest = nullptr;
};
