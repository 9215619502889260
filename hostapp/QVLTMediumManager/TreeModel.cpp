#include "module/host/TreeModel.h"

#include <algorithm>
#include <cstring>
#include <string_view>
#include <vector>

#include "hostapp/QVLTComn/HostFiles.h"
#include "module/host/QDRDataItem.h"

// ---- nodes -----------------------------------------------------------------

CTreeNode::CTreeNode() = default;

CTreeNode::~CTreeNode() {
    for (CTreeNode* child = m_pFirstChild; child;) {
        CTreeNode* next = child->m_pNext;
        delete child;
        child = next;
    }
}

CTreeNode* CTreeNode::GetParent() const {
    return m_pParent;
}
int CTreeNode::HasChildren() const {
    return m_pFirstChild ? 1 : 0;
}
int CTreeNode::GetChildCount() const {
    return m_nChildren;
}

CTreeNode* CTreeNode::GetChild(int nIndex) const {
    if (nIndex < 0 || nIndex >= m_nChildren) return nullptr;
    CTreeNode* child;
    if (nIndex <= m_nChildren / 2) {
        child = m_pFirstChild;
        for (int i = 0; i < nIndex; ++i)
            child = child->m_pNext;
    } else {
        child = m_pLastChild;
        for (int i = m_nChildren - 1; i > nIndex; --i)
            child = child->m_pPrev;
    }
    return child;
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
// The item forgets its leaf when the leaf goes, however it goes.
CDataNode::~CDataNode() {
    if (m_pItem && m_pItem->m_pLeaf == this) {
        m_pItem->m_pLeaf = nullptr;
        m_pItem->m_pTree = nullptr;
        m_pItem->m_bInOrder = false;
    }
}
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

CTreeNode* CTreeModel::FirstChild(const CTreeNode* pNode) {
    return pNode->m_pFirstChild;
}
CTreeNode* CTreeModel::LastChild(const CTreeNode* pNode) {
    return pNode->m_pLastChild;
}
CTreeNode* CTreeModel::NextSibling(const CTreeNode* pNode) {
    return pNode->m_pNext;
}
CTreeNode* CTreeModel::PrevSibling(const CTreeNode* pNode) {
    return pNode->m_pPrev;
}

void CTreeModel::Unlink(CTreeNode* pChild) {
    CTreeNode* parent = pChild->m_pParent;
    (pChild->m_pPrev ? pChild->m_pPrev->m_pNext : parent->m_pFirstChild) = pChild->m_pNext;
    (pChild->m_pNext ? pChild->m_pNext->m_pPrev : parent->m_pLastChild) = pChild->m_pPrev;
    --parent->m_nChildren;
    pChild->m_pParent = pChild->m_pPrev = pChild->m_pNext = nullptr;
}

void CTreeModel::RemoveTreeNode(CTreeNode* pParent, CTreeNode* pChild) {
    if (!pParent || !pChild || pChild->m_pParent != pParent) return;
    Unlink(pChild);
    m_detached.insert(pChild);
    OnNodeDetached(pChild);
}

void CTreeModel::OnNodeDetached(CTreeNode*) {}

void CTreeModel::InsertChild(CTreeNode* pParent, CTreeNode* pChild, int nIndex) {
    CTreeNode* after = nIndex <= 0                      ? nullptr
                       : nIndex >= pParent->m_nChildren ? pParent->m_pLastChild
                                                        : pParent->GetChild(nIndex - 1);
    InsertChildAfter(pParent, pChild, after);
}

void CTreeModel::InsertChildAfter(CTreeNode* pParent, CTreeNode* pChild, CTreeNode* pAfter) {
    CTreeNode* before = pAfter ? pAfter->m_pNext : pParent->m_pFirstChild;
    pChild->m_pParent = pParent;
    pChild->m_pPrev = pAfter;
    pChild->m_pNext = before;
    (pAfter ? pAfter->m_pNext : pParent->m_pFirstChild) = pChild;
    (before ? before->m_pPrev : pParent->m_pLastChild) = pChild;
    ++pParent->m_nChildren;
}

void CTreeModel::DisposeDetached(CTreeNode* pNode) {
    if (!pNode) return;
    if (pNode->m_pParent)
        Unlink(pNode);
    else
        m_detached.erase(pNode);
    delete pNode;
}

namespace {

bool IsLeaf(const CTreeNode* node) {
    auto* q = dynamic_cast<const CQDRTreeNode*>(node);
    return q && q->GetLevel() == CQDRTreeNode::LevelMedium;
}

} // namespace

void CTreeModel::DisposeAllLeavesAndGroups() {
    CTreeNode* root = m_pRoot.get();
    for (CTreeNode* child = root->m_pFirstChild; child;) {
        CTreeNode* next = child->m_pNext;
        delete child;
        child = next;
    }
    root->m_pFirstChild = root->m_pLastChild = nullptr;
    root->m_nChildren = 0;
    // Detached groups may still hold leaves; the leaves go, the groups stay.
    std::vector<CTreeNode*> groups;
    for (auto it = m_detached.begin(); it != m_detached.end();) {
        if (IsLeaf(*it)) {
            delete *it;
            it = m_detached.erase(it);
        } else {
            groups.push_back(*it);
            ++it;
        }
    }
    while (!groups.empty()) {
        CTreeNode* group = groups.back();
        groups.pop_back();
        for (CTreeNode* child = group->m_pFirstChild; child;) {
            CTreeNode* next = child->m_pNext;
            if (IsLeaf(child)) {
                Unlink(child);
                delete child;
            } else {
                groups.push_back(child);
            }
            child = next;
        }
    }
}

// ---- date tree ------------------------------------------------------------------

// Date order: year, month, day (the groups), then within a day time of day,
// then file name, then full path so that two files of the same name in
// different folders keep one order.
bool CDateTreeModel::LeafBefore(const CDataNode* a, const CDataNode* b) {
    const CQDRDataItem* x = a->GetDataItem();
    const CQDRDataItem* y = b->GetDataItem();
    const SYSTEMTIME& s = x->m_stDate;
    const SYSTEMTIME& t = y->m_stDate;
    const WORD ks[] = {s.wYear, s.wMonth, s.wDay, s.wHour, s.wMinute, s.wSecond, s.wMilliseconds};
    const WORD kt[] = {t.wYear, t.wMonth, t.wDay, t.wHour, t.wMinute, t.wSecond, t.wMilliseconds};
    for (size_t i = 0; i < sizeof ks / sizeof ks[0]; ++i)
        if (ks[i] != kt[i]) return ks[i] < kt[i];
    const std::string_view xn = x->NamePart(), yn = y->NamePart();
    const int byName = xn.compare(yn);
    if (byName != 0) return byName < 0;
    // Same name: the whole paths decide, compared in their two parts.
    const std::string_view xf = x->FolderPart(), yf = y->FolderPart();
    const size_t common = std::min(xf.size(), yf.size());
    if (const int c = xf.substr(0, common).compare(yf.substr(0, common))) return c < 0;
    if (xf.size() == yf.size()) return false;
    // One folder is the start of the other: the rest of the longer one meets
    // the other's name.
    if (xf.size() < yf.size()) return xn.compare(yf.substr(common)) < 0;
    return yn.compare(xf.substr(common)) > 0;
}

bool CDateTreeModel::LeafOrder::operator()(const CDataNode* a, const CDataNode* b) const {
    return LeafBefore(a, b);
}

namespace {

bool IsWithin(const CTreeNode* node, const CTreeNode* ancestor) {
    for (; node; node = node->GetParent())
        if (node == ancestor) return true;
    return false;
}

} // namespace

CDateTreeModel::CDateTreeModel() = default;
CDateTreeModel::~CDateTreeModel() = default;

// Groups of one parent are at most the years of a library, or 12 months, or
// 31 days: a walk from the end (where scans in date order add) is enough.
CQDRTreeNode* CDateTreeModel::Group(CTreeNode* pParent, int nLevel, int nValue) {
    CTreeNode* after = LastChild(pParent);
    for (; after; after = PrevSibling(after)) {
        auto* group = static_cast<CQDRTreeNode*>(after);
        if (group->GetValue() == nValue) return group;
        if (group->GetValue() < nValue) break;
    }
    auto* group = new CQDRTreeNode(nLevel, nValue);
    InsertChildAfter(pParent, group, after);
    return group;
}

void CDateTreeModel::Place(CDataNode* pLeaf) {
    CQDRDataItem* item = pLeaf->GetDataItem();
    const SYSTEMTIME& st = item->m_stDate;
    CQDRTreeNode* year = Group(Root(), CQDRTreeNode::LevelYear, st.wYear);
    CQDRTreeNode* month = Group(year, CQDRTreeNode::LevelMonth, st.wMonth);
    CQDRTreeNode* day = Group(month, CQDRTreeNode::LevelDay, st.wDay);
    // Equal keys go after those already filed. The index holds exactly the
    // leaves in the tree, so the one before the new leaf is in the same day
    // unless the new leaf comes first there.
    const auto at = m_order.insert(pLeaf);
    item->m_bInOrder = true;
    CTreeNode* after = nullptr;
    if (at != m_order.begin()) {
        CDataNode* before = *std::prev(at);
        if (before->GetParent() == day) after = before;
    }
    InsertChildAfter(day, pLeaf, after);
}

void CDateTreeModel::Unorder(CDataNode* pLeaf) {
    CQDRDataItem* item = pLeaf->GetDataItem();
    if (!item->m_bInOrder || item->m_pLeaf != pLeaf) return;
    item->m_bInOrder = false;
    auto [it, end] = m_order.equal_range(pLeaf);
    for (; it != end; ++it)
        if (*it == pLeaf) {
            m_order.erase(it);
            return;
        }
    // Only an item whose date or path was changed behind the tree's back
    // lands here: the leaf is found the long way rather than left behind.
    for (it = m_order.begin(); it != m_order.end(); ++it)
        if (*it == pLeaf) {
            m_order.erase(it);
            return;
        }
}

CDataNode* CDateTreeModel::AddItem(CQDRDataItem* pItem) {
    if (!pItem) return nullptr;
    CDataNode* existing = FindNode(pItem);
    if (existing && existing->GetParent()) return existing;
    if (!existing) ++m_nLeaves;
    // A leaf taken out of the tree stays with the model until disposed of;
    // the item gets a new one.
    auto* leaf = new CDataNode(pItem);
    pItem->m_pLeaf = leaf;
    pItem->m_pTree = this;
    Place(leaf);
    return leaf;
}

void CDateTreeModel::Refile(CQDRDataItem* pItem, const SYSTEMTIME& stDate) {
    CDataNode* leaf = FindNode(pItem);
    if (!leaf || !pItem->m_bInOrder || !IsWithin(leaf, Root())) {
        pItem->m_stDate = stDate;
        return;
    }
    Unorder(leaf);
    pItem->m_stDate = stDate;
    CTreeNode* parent = leaf->GetParent();
    Unlink(leaf);
    PruneEmptyGroups(parent);
    Place(leaf);
}

void CDateTreeModel::PruneEmptyGroups(CTreeNode* pGroup) {
    while (pGroup && pGroup != Root() && !pGroup->HasChildren()) {
        CTreeNode* up = pGroup->GetParent();
        if (m_pFocused == pGroup) m_pFocused = nullptr;
        if (m_pTopest == pGroup) m_pTopest = nullptr;
        DisposeDetached(pGroup);
        pGroup = up;
    }
}

CDataNode* CDateTreeModel::FindNode(const CQDRDataItem* pItem) const {
    return pItem && pItem->m_pTree == this ? pItem->m_pLeaf : nullptr;
}

void CDateTreeModel::DisposeItemNode(const CQDRDataItem* pItem) {
    CDataNode* leaf = FindNode(pItem);
    if (!leaf) return;
    Unorder(leaf);
    --m_nLeaves;
    CTreeNode* parent = leaf->GetParent();
    const bool inTree = IsWithin(leaf, Root());
    if (m_pFocused == leaf) m_pFocused = nullptr;
    if (m_pTopest == leaf) m_pTopest = nullptr;
    DisposeDetached(leaf); // the item forgets it
    // Groups left empty by the removal go too, up to (not including) the root.
    if (inTree) PruneEmptyGroups(parent);
}

void CDateTreeModel::DisposeAll() {
    m_pFocused = m_pTopest = nullptr;
    m_order.clear();
    m_nLeaves = 0;
    DisposeAllLeavesAndGroups();
}

int CDateTreeModel::GetLeafCount() const {
    return m_nLeaves;
}

// A leaf taken out of the tree leaves the order index, and so do the leaves
// of a group taken out: the work is that of the subtree, once.
void CDateTreeModel::Unindex(CTreeNode* pNode) {
    if (IsLeaf(pNode)) {
        Unorder(static_cast<CDataNode*>(pNode));
        return;
    }
    for (CTreeNode* child = FirstChild(pNode); child; child = NextSibling(child))
        Unindex(child);
}

void CDateTreeModel::OnNodeDetached(CTreeNode* pNode) {
    Unindex(pNode);
    if (m_pFocused && IsWithin(m_pFocused, pNode)) m_pFocused = nullptr;
    if (m_pTopest && IsWithin(m_pTopest, pNode)) m_pTopest = nullptr;
}

namespace {

// The first (or last) leaf below a node; empty groups are passed over.
CQDRTreeNode* EdgeLeafIn(CTreeNode* node, CTreeNode* (*first)(const CTreeNode*),
                         CTreeNode* (*step)(const CTreeNode*)) {
    if (IsLeaf(node)) return static_cast<CQDRTreeNode*>(node);
    for (CTreeNode* child = first(node); child; child = step(child))
        if (CQDRTreeNode* leaf = EdgeLeafIn(child, first, step)) return leaf;
    return nullptr;
}

} // namespace

CQDRTreeNode* CDateTreeModel::GetNextTreeNode(CQDRTreeNode* pNode) const {
    if (!pNode || !IsLeaf(pNode) || !IsWithin(pNode, Root())) return nullptr;
    for (CTreeNode* cur = pNode; cur->GetParent(); cur = cur->GetParent())
        for (CTreeNode* sib = NextSibling(cur); sib; sib = NextSibling(sib))
            if (CQDRTreeNode* leaf = EdgeLeafIn(sib, FirstChild, NextSibling)) return leaf;
    return nullptr;
}

CQDRTreeNode* CDateTreeModel::GetPrevTreeNode(CQDRTreeNode* pNode) const {
    if (!pNode || !IsLeaf(pNode) || !IsWithin(pNode, Root())) return nullptr;
    for (CTreeNode* cur = pNode; cur->GetParent(); cur = cur->GetParent())
        for (CTreeNode* sib = PrevSibling(cur); sib; sib = PrevSibling(sib))
            if (CQDRTreeNode* leaf = EdgeLeafIn(sib, LastChild, PrevSibling)) return leaf;
    return nullptr;
}

CQDRTreeNode* CDateTreeModel::GetFirstLeaf() const {
    return EdgeLeafIn(Root(), FirstChild, NextSibling);
}
CQDRTreeNode* CDateTreeModel::GetLastLeaf() const {
    return EdgeLeafIn(Root(), LastChild, PrevSibling);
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
