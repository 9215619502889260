#include "module/host/TreeModel.h"

#include <algorithm>
#include <cstring>
#include <tuple>

#include "hostapp/QVLTComn/HostFiles.h"
#include "module/host/QDRDataItem.h"

// ---- nodes -----------------------------------------------------------------

CTreeNode::CTreeNode() = default;

CTreeNode::~CTreeNode() {
    for (CTreeNode* child : m_children)
        delete child;
}

CTreeNode* CTreeNode::GetParent() const {
    return m_pParent;
}
int CTreeNode::HasChildren() const {
    return m_children.empty() ? 0 : 1;
}
int CTreeNode::GetChildCount() const {
    return static_cast<int>(m_children.size());
}

CTreeNode* CTreeNode::GetChild(int nIndex) const {
    if (nIndex < 0 || nIndex >= GetChildCount()) return nullptr;
    return m_children[static_cast<size_t>(nIndex)];
}

CQDRTreeNode::CQDRTreeNode(int nLevel, int nValue) : m_nLevel(nLevel), m_nValue(nValue) {}
CQDRTreeNode::~CQDRTreeNode() = default;
int CQDRTreeNode::GetLevel() const {
    return m_nLevel;
}
int CQDRTreeNode::GetValue() const {
    return m_nValue;
}

CDataNode::CDataNode(CQDRDataItem* pItem) : CQDRTreeNode(LevelMedium), m_pItem(pItem) {}
CDataNode::~CDataNode() = default;
CQDRDataItem* CDataNode::GetDataItem() const {
    return m_pItem;
}

// ---- generic model ------------------------------------------------------------

CTreeModel::CTreeModel() : m_pRoot(std::make_unique<CQDRTreeNode>(CQDRTreeNode::LevelRoot)) {}

CTreeModel::~CTreeModel() {
    for (CTreeNode* node : m_detached)
        delete node;
}

CTreeNode* CTreeModel::GetRoot() const {
    return m_pRoot->HasChildren() ? m_pRoot.get() : nullptr;
}
CTreeNode* CTreeModel::Root() const {
    return m_pRoot.get();
}

void CTreeModel::RemoveTreeNode(CTreeNode* pParent, CTreeNode* pChild) {
    if (!pParent || !pChild || pChild->m_pParent != pParent) return;
    auto& siblings = pParent->m_children;
    auto it = std::find(siblings.begin(), siblings.end(), pChild);
    if (it == siblings.end()) return;
    siblings.erase(it);
    pChild->m_pParent = nullptr;
    m_detached.push_back(pChild);
    OnNodeDetached(pChild);
}

void CTreeModel::OnNodeDetached(CTreeNode*) {}

void CTreeModel::InsertChild(CTreeNode* pParent, CTreeNode* pChild, int nIndex) {
    auto& siblings = pParent->m_children;
    size_t at = std::min(static_cast<size_t>(std::max(nIndex, 0)), siblings.size());
    siblings.insert(siblings.begin() + static_cast<std::ptrdiff_t>(at), pChild);
    pChild->m_pParent = pParent;
}

void CTreeModel::DisposeDetached(CTreeNode* pNode) {
    if (!pNode) return;
    if (CTreeNode* parent = pNode->m_pParent) {
        auto& siblings = parent->m_children;
        siblings.erase(std::remove(siblings.begin(), siblings.end(), pNode), siblings.end());
        pNode->m_pParent = nullptr;
    }
    m_detached.erase(std::remove(m_detached.begin(), m_detached.end(), pNode), m_detached.end());
    delete pNode;
}

// ---- date tree ------------------------------------------------------------------

namespace {

bool IsLeaf(const CTreeNode* node) {
    auto* q = dynamic_cast<const CQDRTreeNode*>(node);
    return q && q->GetLevel() == CQDRTreeNode::LevelMedium;
}

// Order of leaves within a day: time of day, then file name, then full path
// so that two files of the same name in different folders keep one order.
} // namespace

auto CDateTreeModel::LeafKey(const CQDRDataItem* item) {
    const SYSTEMTIME& st = item->m_stDate;
    const std::string& path = item->m_strPathName.str();
    return std::make_tuple(st.wHour, st.wMinute, st.wSecond, st.wMilliseconds,
                           qvlt::host::FileNameOf(path), path);
}

namespace {

CQDRTreeNode* FirstLeafIn(CTreeNode* node, bool fromEnd) {
    if (IsLeaf(node)) return static_cast<CQDRTreeNode*>(node);
    const int n = node->GetChildCount();
    for (int i = 0; i < n; ++i) {
        CTreeNode* child = node->GetChild(fromEnd ? n - 1 - i : i);
        if (CQDRTreeNode* leaf = FirstLeafIn(child, fromEnd)) return leaf;
    }
    return nullptr;
}

bool IsWithin(const CTreeNode* node, const CTreeNode* ancestor) {
    for (; node; node = node->GetParent())
        if (node == ancestor) return true;
    return false;
}

} // namespace

CDateTreeModel::CDateTreeModel() = default;
CDateTreeModel::~CDateTreeModel() = default;

CQDRTreeNode* CDateTreeModel::Group(CTreeNode* pParent, int nLevel, int nValue) {
    const int n = pParent->GetChildCount();
    int lo = 0, hi = n;
    while (lo < hi) {
        int mid = (lo + hi) / 2;
        if (static_cast<CQDRTreeNode*>(pParent->GetChild(mid))->GetValue() < nValue)
            lo = mid + 1;
        else
            hi = mid;
    }
    if (lo < n) {
        auto* found = static_cast<CQDRTreeNode*>(pParent->GetChild(lo));
        if (found->GetValue() == nValue) return found;
    }
    auto* group = new CQDRTreeNode(nLevel, nValue);
    InsertChild(pParent, group, lo);
    return group;
}

CDataNode* CDateTreeModel::AddItem(CQDRDataItem* pItem) {
    if (!pItem) return nullptr;
    if (CDataNode* existing = FindNode(pItem); existing && existing->GetParent()) return existing;
    SYSTEMTIME st;
    pItem->GetDate(st);
    CQDRTreeNode* year = Group(Root(), CQDRTreeNode::LevelYear, st.wYear);
    CQDRTreeNode* month = Group(year, CQDRTreeNode::LevelMonth, st.wMonth);
    CQDRTreeNode* day = Group(month, CQDRTreeNode::LevelDay, st.wDay);
    const auto key = LeafKey(pItem);
    int lo = 0, hi = day->GetChildCount();
    while (lo < hi) {
        int mid = (lo + hi) / 2;
        auto* other = static_cast<CDataNode*>(day->GetChild(mid))->GetDataItem();
        if (LeafKey(other) <= key)
            lo = mid + 1;
        else
            hi = mid;
    }
    auto* leaf = new CDataNode(pItem);
    InsertChild(day, leaf, lo);
    m_nodes[pItem] = leaf;
    return leaf;
}

CDataNode* CDateTreeModel::FindNode(const CQDRDataItem* pItem) const {
    auto it = m_nodes.find(pItem);
    return it == m_nodes.end() ? nullptr : it->second;
}

void CDateTreeModel::DisposeItemNode(const CQDRDataItem* pItem) {
    CDataNode* leaf = FindNode(pItem);
    if (!leaf) return;
    m_nodes.erase(pItem);
    CTreeNode* parent = leaf->GetParent();
    const bool inTree = IsWithin(leaf, Root());
    if (m_pFocused == leaf) m_pFocused = nullptr;
    if (m_pTopest == leaf) m_pTopest = nullptr;
    DisposeDetached(leaf);
    // Groups left empty by the removal go too, up to (not including) the root.
    while (inTree && parent && parent != Root() && !parent->HasChildren()) {
        CTreeNode* up = parent->GetParent();
        if (m_pFocused == parent) m_pFocused = nullptr;
        if (m_pTopest == parent) m_pTopest = nullptr;
        DisposeDetached(parent);
        parent = up;
    }
}

int CDateTreeModel::GetLeafCount() const {
    return static_cast<int>(m_nodes.size());
}

void CDateTreeModel::OnNodeDetached(CTreeNode* pNode) {
    if (m_pFocused && IsWithin(m_pFocused, pNode)) m_pFocused = nullptr;
    if (m_pTopest && IsWithin(m_pTopest, pNode)) m_pTopest = nullptr;
}

CQDRTreeNode* CDateTreeModel::GetNextTreeNode(CQDRTreeNode* pNode) const {
    if (!pNode || !IsLeaf(pNode) || !IsWithin(pNode, Root())) return nullptr;
    for (CTreeNode* cur = pNode; CTreeNode* parent = cur->GetParent(); cur = parent) {
        const int n = parent->GetChildCount();
        int i = 0;
        while (i < n && parent->GetChild(i) != cur)
            ++i;
        for (++i; i < n; ++i)
            if (CQDRTreeNode* leaf = FirstLeafIn(parent->GetChild(i), false)) return leaf;
    }
    return nullptr;
}

CQDRTreeNode* CDateTreeModel::GetPrevTreeNode(CQDRTreeNode* pNode) const {
    if (!pNode || !IsLeaf(pNode) || !IsWithin(pNode, Root())) return nullptr;
    for (CTreeNode* cur = pNode; CTreeNode* parent = cur->GetParent(); cur = parent) {
        int i = parent->GetChildCount() - 1;
        while (i >= 0 && parent->GetChild(i) != cur)
            --i;
        for (--i; i >= 0; --i)
            if (CQDRTreeNode* leaf = FirstLeafIn(parent->GetChild(i), true)) return leaf;
    }
    return nullptr;
}

CQDRTreeNode* CDateTreeModel::GetFirstLeaf() const {
    return FirstLeafIn(Root(), false);
}
CQDRTreeNode* CDateTreeModel::GetLastLeaf() const {
    return FirstLeafIn(Root(), true);
}

void CDateTreeModel::SetFocusedTreeNode(CQDRTreeNode* pNode) {
    m_pFocused = pNode && IsWithin(pNode, Root()) ? pNode : nullptr;
}
CQDRTreeNode* CDateTreeModel::GetFocusedTreeNode() const {
    return m_pFocused;
}

void CDateTreeModel::SetTopestTreeNodeInViewport(CQDRTreeNode* pNode) {
    m_pTopest = pNode && IsWithin(pNode, Root()) ? pNode : nullptr;
}
CQDRTreeNode* CDateTreeModel::GetTopestTreeNodeInViewport() const {
    return m_pTopest;
}
