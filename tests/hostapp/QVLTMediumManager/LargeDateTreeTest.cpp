#include <algorithm>
#include <gtest/gtest.h>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "module/host/QDRDataItem.h"
#include "module/host/TreeModel.h"

// A library with one very full day (a bulk copy of undated files) between
// small days, months and years: every step across a group boundary and every
// removal must keep the walk in date order without visiting the big day.
namespace {

constexpr int kBigDay = 20000;

SYSTEMTIME Date(int y, int mo, int d, int h, int mi, int s) {
    SYSTEMTIME st{};
    st.wYear = static_cast<WORD>(y);
    st.wMonth = static_cast<WORD>(mo);
    st.wDay = static_cast<WORD>(d);
    st.wHour = static_cast<WORD>(h);
    st.wMinute = static_cast<WORD>(mi);
    st.wSecond = static_cast<WORD>(s);
    return st;
}

struct Spec {
    std::string path;
    SYSTEMTIME date;
};

// In date order; the big day's leaves share few seconds, so file names
// (and for equal names, folders) decide most of its order.
std::vector<Spec> Library() {
    std::vector<Spec> specs = {
        {"/lib/a/2003-dec-30.jpg", Date(2003, 12, 30, 9, 0, 0)},
        {"/lib/a/2003-dec-31.jpg", Date(2003, 12, 31, 23, 59, 59)},
    };
    char name[64];
    for (int i = 0; i < kBigDay; ++i) {
        snprintf(name, sizeof name, "/lib/%c/IMG_%05d.jpg", 'b' + i % 2, i / 2);
        specs.push_back({name, Date(2004, 1, 1, 10, 0, i * 4 / kBigDay)});
    }
    specs.push_back({"/lib/c/2004-jan-02.jpg", Date(2004, 1, 2, 8, 0, 0)});
    specs.push_back({"/lib/c/2004-feb-01.jpg", Date(2004, 2, 1, 8, 0, 0)});
    specs.push_back({"/lib/c/2005-jan-01.jpg", Date(2005, 1, 1, 0, 0, 1)});
    // Sort by the tree's rule so the expectation is independent of how the
    // names were generated.
    std::stable_sort(specs.begin(), specs.end(), [](const Spec& a, const Spec& b) {
        auto key = [](const Spec& s) {
            const SYSTEMTIME& d = s.date;
            return std::make_tuple(d.wYear, d.wMonth, d.wDay, d.wHour, d.wMinute, d.wSecond,
                                   s.path.substr(s.path.rfind('/') + 1), s.path);
        };
        return key(a) < key(b);
    });
    return specs;
}

class LargeDateTreeTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_specs = Library();
        std::vector<size_t> order(m_specs.size());
        for (size_t i = 0; i < order.size(); ++i)
            order[i] = i;
        std::shuffle(order.begin(), order.end(), std::mt19937(20));
        m_items.resize(m_specs.size());
        for (size_t i : order)
            File(i);
    }
    void File(size_t i) {
        auto item = std::make_unique<CQDRDataItem>();
        item->SetPathName(m_specs[i].path.c_str());
        item->SetDate(m_specs[i].date);
        ASSERT_NE(nullptr, m_tree.AddItem(item.get()));
        m_items[i] = std::move(item);
    }
    CDataNode* Leaf(size_t i) const { return m_tree.FindNode(m_items[i].get()); }
    size_t Index(const std::string& path) const {
        for (size_t i = 0; i < m_specs.size(); ++i)
            if (m_specs[i].path == path) return i;
        return m_specs.size();
    }
    // The paths in the tree, walked forwards and backwards.
    std::vector<std::string> Walk(bool forward) const {
        std::vector<std::string> paths;
        for (CQDRTreeNode* n = forward ? m_tree.GetFirstLeaf() : m_tree.GetLastLeaf(); n;
             n = forward ? m_tree.GetNextTreeNode(n) : m_tree.GetPrevTreeNode(n))
            paths.push_back(static_cast<CDataNode*>(n)->GetDataItem()->GetPathName().str());
        if (!forward) std::reverse(paths.begin(), paths.end());
        return paths;
    }
    std::vector<std::string> Expected(const std::vector<size_t>& gone = {}) const {
        std::vector<std::string> paths;
        for (size_t i = 0; i < m_specs.size(); ++i)
            if (std::find(gone.begin(), gone.end(), i) == gone.end())
                paths.push_back(m_specs[i].path);
        return paths;
    }
    // As the large view deletes: the leaf out, each emptied group out, then
    // the item disposed of.
    void RemoveLikeTheView(size_t i) {
        CTreeNode* leaf = Leaf(i);
        CTreeNode* day = leaf->GetParent();
        CTreeNode* month = day->GetParent();
        CTreeNode* year = month->GetParent();
        m_tree.RemoveTreeNode(day, leaf);
        if (!day->HasChildren()) m_tree.RemoveTreeNode(month, day);
        if (!month->HasChildren()) m_tree.RemoveTreeNode(year, month);
        if (!year->HasChildren()) m_tree.RemoveTreeNode(m_tree.GetRoot(), year);
        m_tree.DisposeItemNode(m_items[i].get());
        m_items[i].reset();
    }
    void RemoveThroughTheCatalogue(size_t i) {
        m_tree.DisposeItemNode(m_items[i].get());
        m_items[i].reset();
    }

    std::vector<Spec> m_specs;
    std::vector<std::unique_ptr<CQDRDataItem>> m_items; // outlive the tree's leaves
    CDateTreeModel m_tree;
};

TEST_F(LargeDateTreeTest, ShuffledFilingWalksInDateOrderBothWays) {
    EXPECT_EQ(Expected(), Walk(true));
    EXPECT_EQ(Expected(), Walk(false));
    CTreeNode* day = Leaf(2)->GetParent();
    ASSERT_EQ(kBigDay, day->GetChildCount());
    // The children by position, from either end, are the walk's.
    for (int at : {0, 1, kBigDay / 2 - 1, kBigDay / 2, kBigDay / 2 + 1, kBigDay - 1})
        EXPECT_EQ(Leaf(2 + static_cast<size_t>(at)), day->GetChild(at)) << at;
    EXPECT_EQ(nullptr, day->GetChild(kBigDay));
    EXPECT_EQ(nullptr, day->GetChild(-1));
}

// Each boundary: the leaf removed, and the two leaves that must then meet.
struct Boundary {
    const char* what;
    size_t (*pick)(size_t count); // the leaf to remove, by date position
};
const Boundary kBoundaries[] = {
    {"first of all (year 2003 start)", [](size_t) -> size_t { return 0; }},
    {"last of a year", [](size_t) -> size_t { return 1; }},
    {"first of the big day", [](size_t) -> size_t { return 2; }},
    {"inside the big day", [](size_t) -> size_t { return 2 + kBigDay / 2; }},
    {"last of the big day", [](size_t) -> size_t { return 1 + kBigDay; }},
    {"only leaf of a day", [](size_t n) -> size_t { return n - 3; }},
    {"only leaf of a month", [](size_t n) -> size_t { return n - 2; }},
    {"only leaf of a year, last of all", [](size_t n) -> size_t { return n - 1; }},
};

TEST_F(LargeDateTreeTest, NeighboursMeetAcrossEveryBoundaryAfterARemoval) {
    for (bool viewRemoves : {true, false}) {
        for (const Boundary& b : kBoundaries) {
            SCOPED_TRACE(std::string(b.what) + (viewRemoves ? " (view)" : " (catalogue)"));
            const size_t i = b.pick(m_specs.size());
            CDataNode* prev = i > 0 ? Leaf(i - 1) : nullptr;
            CDataNode* next = i + 1 < m_specs.size() ? Leaf(i + 1) : nullptr;
            EXPECT_EQ(prev, m_tree.GetPrevTreeNode(Leaf(i)));
            EXPECT_EQ(next, m_tree.GetNextTreeNode(Leaf(i)));
            if (viewRemoves)
                RemoveLikeTheView(i);
            else
                RemoveThroughTheCatalogue(i);
            if (prev) {
                EXPECT_EQ(next, m_tree.GetNextTreeNode(prev));
            }
            if (next) {
                EXPECT_EQ(prev, m_tree.GetPrevTreeNode(next));
            }
            if (!prev) {
                EXPECT_EQ(next, m_tree.GetFirstLeaf());
            }
            if (!next) {
                EXPECT_EQ(prev, m_tree.GetLastLeaf());
            }
            // Filed again, the medium goes back to its place.
            File(i);
            EXPECT_EQ(prev, m_tree.GetPrevTreeNode(Leaf(i)));
            EXPECT_EQ(next, m_tree.GetNextTreeNode(Leaf(i)));
        }
    }
    EXPECT_EQ(Expected(), Walk(true));
    EXPECT_EQ(static_cast<int>(m_specs.size()), m_tree.GetLeafCount());
}

TEST_F(LargeDateTreeTest, LeavesOfADetachedDayAreNotNeighboursOfNewOnes) {
    // The view takes the whole big day out without disposing of its leaves;
    // media filed for that date afterwards form a new day on their own.
    CTreeNode* day = Leaf(2)->GetParent();
    m_tree.RemoveTreeNode(day->GetParent(), day);
    EXPECT_EQ(Leaf(kBigDay + 2), m_tree.GetNextTreeNode(Leaf(1)));
    auto item = std::make_unique<CQDRDataItem>();
    item->SetPathName("/lib/b/IMG_00000.jpg.copy");
    item->SetDate(Date(2004, 1, 1, 10, 0, 0));
    CDataNode* leaf = m_tree.AddItem(item.get());
    ASSERT_NE(nullptr, leaf);
    EXPECT_NE(day, leaf->GetParent());
    EXPECT_EQ(1, leaf->GetParent()->GetChildCount());
    EXPECT_EQ(leaf, m_tree.GetNextTreeNode(Leaf(1)));
    EXPECT_EQ(Leaf(kBigDay + 2), m_tree.GetNextTreeNode(leaf));
    m_tree.DisposeItemNode(item.get());
}

TEST_F(LargeDateTreeTest, FocusFollowsTheTreeAndTeardownFreesEverything) {
    CDataNode* middle = Leaf(2 + kBigDay / 2);
    m_tree.SetFocusedTreeNode(middle);
    EXPECT_EQ(middle, m_tree.GetFocusedTreeNode());
    // Taken out, a leaf loses the focus; a detached leaf cannot take it.
    m_tree.RemoveTreeNode(middle->GetParent(), middle);
    EXPECT_EQ(nullptr, m_tree.GetFocusedTreeNode());
    m_tree.SetFocusedTreeNode(middle);
    EXPECT_EQ(nullptr, m_tree.GetFocusedTreeNode());
    // Left detached on purpose, with a detached group holding leaves: the
    // teardown frees them all in one pass (the leak checker watches).
    CTreeNode* febDay = Leaf(m_specs.size() - 2)->GetParent();
    CTreeNode* feb = febDay->GetParent();
    m_tree.RemoveTreeNode(feb->GetParent(), feb);
    m_tree.SetFocusedTreeNode(Leaf(0));
    m_tree.DisposeAll();
    EXPECT_EQ(nullptr, m_tree.GetRoot());
    EXPECT_EQ(nullptr, m_tree.GetFirstLeaf());
    EXPECT_EQ(nullptr, m_tree.GetFocusedTreeNode());
    EXPECT_EQ(0, m_tree.GetLeafCount());
    EXPECT_EQ(0, febDay->HasChildren()); // the detached groups stay, emptied of leaves
    // The emptied tree files again.
    File(0);
    EXPECT_EQ(Leaf(0), m_tree.GetFirstLeaf());
    EXPECT_EQ(Leaf(0), m_tree.GetLastLeaf());
}

} // namespace
