// A rescan in the background while the large view shows a medium of the
// folder: its findings reach the catalogue through a host window between the
// view's messages, and the node the view shows stays valid throughout.
#include <sys/stat.h>
#include <unistd.h>

#include <ctime>
#include <filesystem>
#include <set>
#include <string>

#include "LargeViewFixture.h"
#include "hostapp/QVLTMediumManager/QDRCatalogue.h"
#include "module/largeview/LargeViewModule.h"
#include "tests/hostapp/HostFixtures.h"

namespace {

namespace hl = qvlt::headless;
namespace fs = std::filesystem;

constexpr UINT kRescanMessage = WM_APP + 20;
CQDRCatalogue* g_cat = nullptr;

LRESULT CALLBACK HostProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    if (msg == kRescanMessage) {
        g_cat->TakeRescanFindings();
        return 0;
    }
    return DefWindowProcW(hwnd, msg, wp, lp);
}

// Noon UTC of a day of May 2004: the same local day in every time zone
// within eleven hours of UTC.
long long MayNoon(int day) {
    return 1083369600ll + (day - 1) * 86400ll + 43200;
}

int LocalDay(long long seconds) {
    const time_t t = static_cast<time_t>(seconds);
    tm local{};
    localtime_r(&t, &local);
    return local.tm_mday;
}

std::string PathOf(const CTreeNode* node) {
    return static_cast<const CDataNode*>(node)->GetDataItem()->GetPathName().GetString();
}

bool InTree(const CTreeNode* node, const CDateTreeModel* tree) {
    const CTreeNode* root = tree->GetRoot();
    for (; node; node = node->GetParent())
        if (node == root) return true;
    return false;
}

class BackgroundRescan : public ::testing::Test {
protected:
    void SetUp() override {
        hl::SetScreenSize(1280, 1024);
        m_folder = qvlt::test::MakeTempFolder("rescan");
        g_cat = dynamic_cast<CQDRCatalogue*>(CQDRDataManagerFactory::GetDataManager());
        ASSERT_NE(nullptr, g_cat);
        m_previous = g_cat->GetDatabasePath();
        ASSERT_TRUE(g_cat->Open(qvlt::test::MakeTempFolder("rescan-db") + "/lib.sqlite"));
        // Photos without a shooting date, filed by their file times: a on the
        // 1st of May to e on the 5th.
        for (int i = 0; i < 5; ++i)
            Photo(std::string(1, char('a' + i)) + ".jpg", i + 1);
        ASSERT_TRUE(g_cat->ScanFolder(m_folder));
        WNDCLASSEXW wc{};
        wc.cbSize = sizeof wc;
        wc.lpfnWndProc = HostProc;
        wc.hInstance = GetModuleHandleW(nullptr);
        wc.lpszClassName = u"RescanHost";
        RegisterClassExW(&wc);
        m_host = CreateWindowExW(0, u"RescanHost", u"", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr,
                                 wc.hInstance, nullptr);
        ASSERT_NE(nullptr, m_host);
    }
    void TearDown() override {
        hl::SetIdleHook({});
        hl::PumpUntilIdle();
        CWnd::DeleteTempMap();
        g_cat->Close();
        DestroyWindow(m_host);
        UnregisterClassW(u"RescanHost", GetModuleHandleW(nullptr));
        g_cat->Open(m_previous);
    }

    std::string Photo(const std::string& name, int day, int width = 64) {
        const std::string path = m_folder + "/" + name;
        EXPECT_TRUE(qvlt::test::WriteJpeg(path, qvlt::test::QuadrantPicture(width, 48)));
        qvlt::test::SetMtime(path, MayNoon(day));
        return path;
    }
    void StartRescan() {
        const HWND host = m_host;
        ASSERT_TRUE(
            g_cat->StartRescan(m_folder, [host] { ::PostMessageW(host, kRescanMessage, 0, 0); }));
    }

    // The leaves are exactly the folder's photos (and those named beside),
    // in date then name order, each under the groups of its file's day with
    // no group left empty.
    void ExpectTreeIsTheFolder(const std::set<std::string>& besides = {}) {
        std::set<std::string> files = besides;
        for (const auto& e : fs::recursive_directory_iterator(m_folder))
            if (e.is_regular_file()) files.insert(e.path().string());
        CDateTreeModel* tree = g_cat->GetDateTreeModel();
        std::set<std::string> leaves;
        SYSTEMTIME last{};
        std::string lastName, lastPath;
        for (CQDRTreeNode* n = tree->GetFirstLeaf(); n; n = tree->GetNextTreeNode(n)) {
            CQDRDataItem* item = static_cast<CDataNode*>(n)->GetDataItem();
            const std::string path = PathOf(n);
            SCOPED_TRACE(path);
            EXPECT_TRUE(leaves.insert(path).second);
            SYSTEMTIME st;
            item->GetDate(st);
            if (!besides.count(path)) {
                long long mtime = 0;
                struct stat info;
                if (stat(path.c_str(), &info) == 0) mtime = info.st_mtime;
                EXPECT_EQ(LocalDay(mtime), st.wDay);
            }
            const auto* day = static_cast<CQDRTreeNode*>(n->GetParent());
            const auto* month = static_cast<CQDRTreeNode*>(day->GetParent());
            const auto* year = static_cast<CQDRTreeNode*>(month->GetParent());
            EXPECT_EQ(st.wDay, day->GetValue());
            EXPECT_EQ(st.wMonth, month->GetValue());
            EXPECT_EQ(st.wYear, year->GetValue());
            EXPECT_EQ(tree->GetRoot(), year->GetParent());
            const std::string name = item->GetFileName().GetString();
            // Every photo is at noon: the day, then the name, then the path.
            EXPECT_TRUE(st.wDay > last.wDay ||
                        (st.wDay == last.wDay &&
                         (name > lastName || (name == lastName && path > lastPath))));
            last = st;
            lastName = name;
            lastPath = path;
        }
        EXPECT_EQ(files, leaves);
        EXPECT_EQ(files.size(), g_cat->GetItemCount());
        ExpectNoEmptyGroup(tree->GetRoot());
    }
    static void ExpectNoEmptyGroup(CTreeNode* node) {
        if (!node || static_cast<CQDRTreeNode*>(node)->GetLevel() == CQDRTreeNode::LevelMedium)
            return;
        EXPECT_TRUE(node->HasChildren());
        for (int i = 0; i < node->GetChildCount(); ++i)
            ExpectNoEmptyGroup(node->GetChild(i));
    }

    std::string m_folder, m_previous;
    HWND m_host = nullptr;
};

// Steps run at idle; a step returning false is asked again at the next idle
// turn (after the next message), so a step can wait for the rescan.
int ShowWith(CTreeNode* node, std::vector<std::function<bool()>> steps) {
    auto shared = std::make_shared<std::vector<std::function<bool()>>>(std::move(steps));
    auto next = std::make_shared<size_t>(0);
    hl::SetIdleHook([shared, next] {
        if (*next >= shared->size()) return false;
        if (!(*shared)[*next]()) return false;
        ++*next;
        return true;
    });
    return TRVShowLargeImageWindow(node, CRect(40, 30, 1040, 730));
}

TEST_F(BackgroundRescan, FilesAddedChangedAndRemovedEnterTheTreeWhileTheShownNodeStays) {
    CDateTreeModel* tree = g_cat->GetDateTreeModel();
    CDataNode* shown = tree->FindNode(g_cat->FindItem(m_folder + "/c.jpg"));
    ASSERT_NE(nullptr, shown);
    CQDRDataItem* shownItem = shown->GetDataItem();
    auto rescanEnded = [] { return !g_cat->IsRescanning(); };
    const int result = ShowWith(
        shown, {[&] {
                    // Added on the 7th, b moved to the 9th, b and e rewritten, d
                    // removed, and the shown c moved to the 8th.
                    Photo("f.jpg", 7);
                    Photo("b.jpg", 9, 80);
                    Photo("e.jpg", 5, 96);
                    qvlt::test::SetMtime(m_folder + "/c.jpg", MayNoon(8));
                    EXPECT_EQ(0, unlink((m_folder + "/d.jpg").c_str()));
                    StartRescan();
                    return true;
                },
                rescanEnded,
                [&] {
                    EXPECT_EQ(shown, g_pCurrentDlg->m_pTreeNode);
                    EXPECT_EQ(shown, tree->GetFocusedTreeNode());
                    EXPECT_EQ(shownItem, shown->GetDataItem());
                    EXPECT_TRUE(InTree(shown, tree));
                    EXPECT_EQ(8, static_cast<CQDRTreeNode*>(shown->GetParent())->GetValue());
                    ExpectTreeIsTheFolder();
                    // Now the shown file itself goes.
                    EXPECT_EQ(0, unlink((m_folder + "/c.jpg").c_str()));
                    StartRescan();
                    return true;
                },
                rescanEnded,
                [&] {
                    // Still filed and shown until the view moves on.
                    EXPECT_EQ(shown, tree->GetFocusedTreeNode());
                    EXPECT_TRUE(InTree(shown, tree));
                    EXPECT_EQ(m_folder + "/c.jpg", PathOf(shown));
                    EXPECT_EQ(1u, g_cat->DisposeVanished(false));
                    ExpectTreeIsTheFolder({m_folder + "/c.jpg"});
                    g_pCurrentDlg->SendMessage(WM_COMMAND, MAKEWPARAM(6007, BN_CLICKED),
                                               LPARAM(::GetDlgItem(g_pCurrentDlg->m_hWnd, 6007)));
                    return true;
                },
                [&] {
                    EXPECT_NE(shown, g_pCurrentDlg->m_pTreeNode);
                    EXPECT_EQ(m_folder + "/b.jpg", PathOf(g_pCurrentDlg->m_pTreeNode));
                    // What the host's timer does once the view shows another medium.
                    EXPECT_EQ(0u, g_cat->DisposeVanished(false));
                    EXPECT_EQ(nullptr, g_cat->FindItem(m_folder + "/c.jpg"));
                    ExpectTreeIsTheFolder();
                    EXPECT_TRUE(InTree(g_pCurrentDlg->m_pTreeNode, tree));
                    g_pCurrentDlg->SendMessage(WM_COMMAND, MAKEWPARAM(6000, BN_CLICKED),
                                               LPARAM(::GetDlgItem(g_pCurrentDlg->m_hWnd, 6000)));
                    return true;
                }});
    EXPECT_EQ(2, result);
}

// A file deleted through the view while the worker has already found it as
// changed is not filed again, in memory or in the database.
TEST_F(BackgroundRescan, AMediumDeletedHereDuringTheRescanStaysDeleted) {
    const std::string path = m_folder + "/b.jpg";
    Photo("b.jpg", 2, 80); // changed: the rescan reads it again
    StartRescan();
    // The worker has stored b again (its first batch holds one medium) ...
    MSG msg;
    for (int i = 0;
         i < 10000 && !PeekMessageW(&msg, m_host, kRescanMessage, kRescanMessage, PM_NOREMOVE); ++i)
        usleep(1000);
    // ... and here b is deleted before the findings are taken in.
    CQDRDataItem* item = g_cat->FindItem(path);
    ASSERT_NE(nullptr, item);
    ASSERT_EQ(0, unlink(path.c_str()));
    g_cat->UpdateIndexByDeleteFile(CString(path.c_str()));
    g_cat->RemoveDataItem(item);
    while (g_cat->IsRescanning() && GetMessageW(&msg, nullptr, 0, 0) > 0)
        DispatchMessageW(&msg);
    EXPECT_EQ(nullptr, g_cat->FindItem(path));
    ExpectTreeIsTheFolder();
    // Reopened from the database: b is not there either.
    const std::string db = g_cat->GetDatabasePath();
    ASSERT_TRUE(g_cat->Open(db));
    EXPECT_EQ(nullptr, g_cat->FindItem(path));
    EXPECT_EQ(4u, g_cat->GetItemCount());
}

} // namespace

namespace {

// Opened without its media, the catalogue files only the medium a window
// opens on; the worker then brings the rest, in date order, before it
// rescans, and the first medium is not filed twice.
TEST_F(BackgroundRescan, OpenedWithoutItsMediaTheFirstComesAtOnceAndTheRestBehind) {
    // Two more on the first day, at the same second as a.jpg: the tree's
    // order (file name, then path) picks among them.
    Photo("0.jpg", 1);
    fs::create_directory(m_folder + "/sub");
    const std::string early = Photo("sub/0.jpg", 1);
    ASSERT_TRUE(g_cat->ScanFolder(m_folder));
    const std::string db = g_cat->GetDatabasePath();
    ASSERT_TRUE(g_cat->Open(db, false));
    EXPECT_EQ(0u, g_cat->GetItemCount());
    CQDRDataItem* first = g_cat->LoadFirstOf(m_folder, "");
    ASSERT_NE(nullptr, first);
    EXPECT_EQ(m_folder + "/0.jpg", first->GetPathName().GetString());
    EXPECT_EQ(1u, g_cat->GetItemCount());
    EXPECT_EQ(early, g_cat->LoadFirstOf(m_folder, early)->GetPathName().GetString());
    EXPECT_EQ(nullptr, g_cat->LoadFirstOf(m_folder + "/none", ""));

    CDateTreeModel* tree = g_cat->GetDateTreeModel();
    CDataNode* shown = tree->FindNode(first);
    tree->SetFocusedTreeNode(shown);
    StartRescan();
    MSG msg;
    while (g_cat->IsRescanning() && GetMessageW(&msg, nullptr, 0, 0) > 0)
        DispatchMessageW(&msg);
    EXPECT_EQ(first, g_cat->FindItem(m_folder + "/0.jpg"));
    EXPECT_EQ(shown, tree->FindNode(first));
    EXPECT_EQ(shown, tree->GetFirstLeaf());
    ExpectTreeIsTheFolder();
}

} // namespace
