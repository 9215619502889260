/*
 * Checks the tree that groups catalogued media by year, month and day, with the media as its
 * leaves. The fixture files seven items out of order, and the tests then walk the leaves in both
 * directions, take leaves out, or change a date. The catalogue owns the items and the tree, and
 * the tests borrow pointers to both. A leaf can be taken out of the tree before the catalogue
 * disposes of its item, and that order lets a caller still read the item in between. Groups left
 * empty have to disappear, up to the root.
 */
#include <algorithm>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "hostapp/QVLTMediumManager/QDRCatalogue.h"
#include "tests/hostapp/HostFixtures.h"

namespace {

// Noon is the default where the hour does not matter. The seconds stay zero, so items given the
// same hour and minute tie and are sorted by name.
SYSTEMTIME Date(int y, int mo, int d, int h = 12, int mi = 0) {
    SYSTEMTIME st{};
    st.wYear = static_cast<WORD>(y);
    st.wMonth = static_cast<WORD>(mo);
    st.wDay = static_cast<WORD>(d);
    st.wHour = static_cast<WORD>(h);
    st.wMinute = static_cast<WORD>(mi);
    return st;
}

struct Medium {
    const char* path;
    SYSTEMTIME date;
};

// Filed out of order on purpose; the tree must sort by date, then name.
const Medium kMedia[] = {
    {"/lib/b/late-2004.jpg", Date(2004, 12, 31, 23, 59)},
    {"/lib/a/first.jpg", Date(2003, 1, 1, 8)},
    {"/lib/c/zeta.jpg", Date(2004, 5, 6, 10)},
    {"/lib/c/alpha.jpg", Date(2004, 5, 6, 10)},
    {"/lib/d/new-year.avi", Date(2005, 1, 1, 0, 1)},
    {"/lib/c/morning.jpg", Date(2004, 5, 6, 7)},
    {"/lib/e/next-day.wav", Date(2004, 5, 7, 1)},
};
const char* const kOrder[] = {"first.jpg",    "morning.jpg",   "alpha.jpg",   "zeta.jpg",
                              "next-day.wav", "late-2004.jpg", "new-year.avi"};

class DateTreeTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_cat.Open(qvlt::test::MakeTempFolder("tree") + "/catalog.sqlite"));
        for (const Medium& m : kMedia) {
            auto* item = new CQDRDataItem();
            item->SetPathName(m.path);
            item->SetDate(m.date);
            ASSERT_NE(nullptr, m_cat.InsertDataItem(item));
        }
        m_tree = m_cat.GetDateTreeModel();
    }
    // Looks the leaf up afresh on each call, so a test can compare it with a pointer it took
    // earlier.
    CQDRTreeNode* Leaf(const char* path) { return m_tree->FindNode(m_cat.FindItem(path)); }
    // Valid for leaves only: the cast is unchecked, and a year, month or day group carries no
    // item.
    static std::string Name(CQDRTreeNode* node) {
        return static_cast<CDataNode*>(node)->GetDataItem()->GetFileName().str();
    }
    std::vector<std::string> Forward() {
        std::vector<std::string> names;
        for (CQDRTreeNode* n = m_tree->GetFirstLeaf(); n; n = m_tree->GetNextTreeNode(n))
            names.push_back(Name(n));
        return names;
    }

    CQDRCatalogue m_cat;
    // Borrowed from m_cat, which has to stay open while the tree is used.
    CDateTreeModel* m_tree = nullptr;
};

TEST_F(DateTreeTest, NextWalksEveryLeafInDateThenNameOrderAcrossGroups) {
    EXPECT_EQ(std::vector<std::string>(std::begin(kOrder), std::end(kOrder)), Forward());
}

TEST_F(DateTreeTest, PrevWalksBackAndBothEndsGiveNull) {
    std::vector<std::string> names;
    for (CQDRTreeNode* n = m_tree->GetLastLeaf(); n; n = m_tree->GetPrevTreeNode(n))
        names.push_back(Name(n));
    std::vector<std::string> expected(std::rbegin(kOrder), std::rend(kOrder));
    EXPECT_EQ(expected, names);
    EXPECT_EQ(nullptr, m_tree->GetPrevTreeNode(m_tree->GetFirstLeaf()));
    EXPECT_EQ(nullptr, m_tree->GetNextTreeNode(m_tree->GetLastLeaf()));
}

// Climbs from the leaf through day 6, month 5 and year 2004 to the root. The day has three
// children: morning.jpg, alpha.jpg and zeta.jpg.
TEST_F(DateTreeTest, LeavesHangBelowDayMonthAndYearGroups) {
    CQDRTreeNode* leaf = Leaf("/lib/c/alpha.jpg");
    auto* day = static_cast<CQDRTreeNode*>(leaf->GetParent());
    auto* month = static_cast<CQDRTreeNode*>(day->GetParent());
    auto* year = static_cast<CQDRTreeNode*>(month->GetParent());
    EXPECT_EQ(CQDRTreeNode::LevelDay, day->GetLevel());
    EXPECT_EQ(6, day->GetValue());
    EXPECT_EQ(5, month->GetValue());
    EXPECT_EQ(2004, year->GetValue());
    EXPECT_EQ(m_tree->GetRoot(), year->GetParent());
    EXPECT_EQ(3, day->GetChildCount());
    EXPECT_EQ(0, leaf->HasChildren());
}

// The large view deletes a medium by taking its leaf out, then each group
// left empty, then asks the catalogue to dispose of the item.
void RemoveLikeTheLargeView(CQDRCatalogue& cat, CQDRTreeNode* leaf) {
    CDateTreeModel* tree = cat.GetDateTreeModel();
    CTreeNode* root = tree->GetRoot();
    // The parents are read before anything is removed, because a node taken out of the tree can no
    // longer be relied on to lead to them.
    CTreeNode* p1 = leaf->GetParent();
    CTreeNode* p2 = p1->GetParent();
    CTreeNode* p3 = p2->GetParent();
    tree->SetFocusedTreeNode(nullptr);
    tree->RemoveTreeNode(p1, leaf);
    // The groups are tested from the bottom up, since a month can become empty only once its day
    // has gone, and a year only once its month has.
    if (!p1->HasChildren()) tree->RemoveTreeNode(p2, p1);
    if (!p2->HasChildren()) tree->RemoveTreeNode(p3, p2);
    if (!p3->HasChildren()) tree->RemoveTreeNode(root, p3);
    // The leaf has left the tree but still holds its item. The path is passed on before
    // RemoveDataItem, after which neither the leaf nor the item may be used.
    CQDRDataItem* item = static_cast<CDataNode*>(leaf)->GetDataItem();
    cat.UpdateIndexByDeleteFile(item->GetPathName());
    cat.RemoveDataItem(item);
}

TEST_F(DateTreeTest, RemovingTheOnlyMediumOfAYearJoinsItsNeighbours) {
    CQDRTreeNode* before = Leaf("/lib/b/late-2004.jpg");
    CQDRTreeNode* after = Leaf("/lib/d/new-year.avi");
    CQDRTreeNode* first = Leaf("/lib/a/first.jpg");
    // Three steps up from the leaf: day, month, year. After the removal just the address is
    // compared, and the node is not read.
    CTreeNode* year2003 = first->GetParent()->GetParent()->GetParent();
    RemoveLikeTheLargeView(m_cat, first);
    EXPECT_NE(year2003, m_tree->GetRoot()->GetChild(0));
    // 2003 had a single medium, so of the three years 2004 and 2005 remain.
    EXPECT_EQ(2, m_tree->GetRoot()->GetChildCount());
    EXPECT_EQ("morning.jpg", Name(m_tree->GetFirstLeaf()));
    EXPECT_EQ(after, m_tree->GetNextTreeNode(before));
    EXPECT_EQ(nullptr, m_cat.FindItem("/lib/a/first.jpg"));
    EXPECT_EQ(6u, m_cat.GetItemCount());
}

TEST_F(DateTreeTest, RemovingAMediumThroughTheCatalogueDropsEmptiedGroupsUpward) {
    CQDRTreeNode* nextDay = Leaf("/lib/e/next-day.wav");
    CTreeNode* may = nextDay->GetParent()->GetParent();
    ASSERT_EQ(2, may->GetChildCount());
    m_cat.RemoveDataItem(static_cast<CDataNode*>(nextDay)->GetDataItem());
    EXPECT_EQ(1, may->GetChildCount()); // the day 7 group is gone, day 6 stays
    EXPECT_EQ(Leaf("/lib/b/late-2004.jpg"), m_tree->GetNextTreeNode(Leaf("/lib/c/zeta.jpg")));
}

TEST_F(DateTreeTest, RemovingEveryMediumLeavesAnEmptyTreeWithNoRoot) {
    // Taken before the loop, since GetRoot gives null once the tree is empty.
    CTreeNode* root = m_tree->GetRoot();
    // The first leaf is asked for again on every turn, because the previous one is gone after the
    // removal.
    while (CQDRTreeNode* leaf = m_tree->GetFirstLeaf())
        RemoveLikeTheLargeView(m_cat, leaf);
    EXPECT_EQ(nullptr, m_tree->GetRoot());
    EXPECT_EQ(0, root->HasChildren()); // the root object itself stays usable
    EXPECT_EQ(0u, m_cat.GetItemCount());
}

TEST_F(DateTreeTest, FocusFollowsTheHostAndClearsWhenItsNodeLeaves) {
    CQDRTreeNode* zeta = Leaf("/lib/c/zeta.jpg");
    m_tree->SetFocusedTreeNode(zeta);
    m_tree->SetTopestTreeNodeInViewport(zeta);
    EXPECT_EQ(zeta, m_tree->GetFocusedTreeNode());
    // Removing the node has to clear both the focus and the top of the viewport, or the tree would
    // keep pointing at a node outside it.
    m_tree->RemoveTreeNode(zeta->GetParent(), zeta);
    EXPECT_EQ(nullptr, m_tree->GetFocusedTreeNode());
    EXPECT_EQ(nullptr, m_tree->GetTopestTreeNodeInViewport());
    // The item stays valid until the catalogue disposes of it.
    EXPECT_EQ("zeta.jpg", Name(zeta));
    m_tree->SetFocusedTreeNode(zeta);
    // A node that is no longer in the tree is not accepted as the focus.
    EXPECT_EQ(nullptr, m_tree->GetFocusedTreeNode());
}

// A parent that does not hold the node, or a null one, makes the call do nothing. The full walk
// afterwards shows that no link was touched.
TEST_F(DateTreeTest, RemovalWithTheWrongParentChangesNothing) {
    CQDRTreeNode* zeta = Leaf("/lib/c/zeta.jpg");
    CQDRTreeNode* first = Leaf("/lib/a/first.jpg");
    m_tree->RemoveTreeNode(first->GetParent(), zeta);
    m_tree->RemoveTreeNode(nullptr, zeta);
    EXPECT_EQ(std::vector<std::string>(std::begin(kOrder), std::end(kOrder)), Forward());
}

} // namespace

namespace {

// The catalogue keeps a path as its folder (stored once) and its name; the
// leaves of one second and one name still follow the whole paths, including
// folders where one is the start of another.
TEST_F(DateTreeTest, SameNameAndTimeFollowTheWholePathsWhateverTheFolders) {
    // The names are chosen for the characters after "/lib/x/a": '-' sorts before '.', and '.'
    // before '/'. Whole paths therefore run a-, a.b, a/b, a/same.jpg and last /lib/x/same.jpg.
    // Comparing folders first would put /lib/x at the front, and /lib/x/a before /lib/x/a-.
    const char* const paths[] = {"/lib/x/a.b/same.jpg", "/lib/x/a/same.jpg", "/lib/x/a/b/same.jpg",
                                 "/lib/x/same.jpg", "/lib/x/a-/same.jpg"};
    std::vector<std::string> expected;
    for (const char* path : paths) {
        auto* item = new CQDRDataItem();
        item->SetPathName(path);
        item->SetDate(Date(2010, 2, 3, 4, 5));
        ASSERT_NE(nullptr, m_cat.InsertDataItem(item));
        expected.push_back(path);
    }
    std::sort(expected.begin(), expected.end());
    std::vector<std::string> order;
    for (CQDRTreeNode* n = m_tree->GetFirstLeaf(); n; n = m_tree->GetNextTreeNode(n)) {
        const std::string path = static_cast<CDataNode*>(n)->GetDataItem()->GetPathName().str();
        // Skips the seven media of the fixture; rfind with position 0 matches at the start of the
        // path only.
        if (path.rfind("/lib/x/", 0) == 0) order.push_back(path);
    }
    EXPECT_EQ(expected, order);
    for (const std::string& path : expected) {
        CQDRDataItem* item = m_cat.FindItem(path);
        ASSERT_NE(nullptr, item) << path;
        EXPECT_EQ(path, item->GetPathName().str());
        EXPECT_EQ("same.jpg", item->GetFileName().str());
    }
}

// A filed item given another date moves in the tree with the same node, and
// the groups it leaves empty go.
TEST_F(DateTreeTest, SetDateOnAFiledItemMovesItsLeaf) {
    CQDRTreeNode* leaf = Leaf("/lib/a/first.jpg");
    ASSERT_NE(nullptr, leaf);
    CQDRDataItem* item = static_cast<CDataNode*>(leaf)->GetDataItem();
    // 9:00 on 6 May 2004 falls between morning.jpg at 7:00 and alpha.jpg at 10:00, so the leaf
    // moves from first place to second.
    item->SetDate(Date(2004, 5, 6, 9));
    EXPECT_EQ(leaf, Leaf("/lib/a/first.jpg"));
    const std::vector<std::string> moved = {"morning.jpg", "first.jpg",    "alpha.jpg",
                                            "zeta.jpg",    "next-day.wav", "late-2004.jpg",
                                            "new-year.avi"};
    EXPECT_EQ(moved, Forward());
    // 2003 held only this medium.
    EXPECT_EQ(2004, static_cast<CQDRTreeNode*>(m_tree->GetRoot()->GetChild(0))->GetValue());
    m_cat.RemoveDataItem(item);
    // Removing the item after its move must find it in its new day group, which leaves six of the
    // seven leaves.
    EXPECT_EQ(6, m_tree->GetLeafCount());
}

} // namespace
