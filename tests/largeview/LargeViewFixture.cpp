/*
 * Builds the date tree of three photos that a test starts from and opens the large view on it,
 * either with DoModal directly or through TRVShowLargeImageWindow. Both routes hand their steps to
 * the headless backend before the modal call, because control comes back to the test only when the
 * dialog ends. Teardown removes the item of every leaf still listed in m_leaves, so a test that
 * deletes a medium must drop its leaf from the list.
 */
#include "LargeViewFixture.h"

#include <cstdlib>
#include <fstream>
#include <memory>

#include "module/largeview/LargeViewModule.h"
#include "tests/hostapp/HostFixtures.h"

namespace qvlt::test {

namespace hl = qvlt::headless;

namespace {

SYSTEMTIME Day(int day) {
    SYSTEMTIME st{};
    st.wYear = 2004;
    st.wMonth = 5;
    st.wDay = WORD(day);
    st.wHour = 10;
    return st;
}

} // namespace

std::vector<TraceLine> ReadTrace() {
    return ReadTraceFile(std::string(getenv("XDG_STATE_HOME")) + "/qvlt/trace.log");
}

void LargeView::SetUp() {
    hl::SetScreenSize(1280, 1024);
    m_folder = MakeTempFolder("lv");
    CQDRDataManager* manager = CQDRDataManagerFactory::GetDataManager();
    const char* names[] = {"first.jpg", "middle.jpg", "last.jpg"};
    for (int i = 0; i < 3; ++i) {
        const std::string path = m_folder + "/" + names[i];
        ASSERT_TRUE(WriteJpeg(path, QuadrantPicture(320, 240)));
        auto* item = new CQDRDataItem();
        item->SetPathName(path.c_str());
        // Dates of 10, 11 and 12 May keep the tree's date order equal to the index in m_leaves.
        item->SetDate(Day(10 + i));
        CDataNode* leaf = manager->InsertDataItem(item);
        ASSERT_NE(nullptr, leaf);
        m_leaves.push_back(leaf);
    }
}

void LargeView::TearDown() {
    // Cleared before the pump, so that no idle callback holding references to the finished test's
    // locals can run in it.
    hl::SetIdleHook({});
    qvlt::user::SetMessageBoxResponder({});
    hl::PumpUntilIdle();
    CWnd::DeleteTempMap();
    CQDRDataManager* manager = CQDRDataManagerFactory::GetDataManager();
    for (CDataNode* leaf : m_leaves)
        manager->RemoveDataItem(leaf->GetDataItem());
}

INT_PTR LargeView::Run(CTRVImageDlg& dlg, std::vector<std::function<void()>> steps) {
    hl::SetIdleSteps(std::move(steps));
    return dlg.DoModal();
}

int LargeView::Show(CTreeNode* node, RECT rc, std::vector<std::function<void()>> steps) {
    hl::SetIdleSteps(std::move(steps));
    return TRVShowLargeImageWindow(node, CRect(rc));
}

CRect LargeView::ClientRectOf(CWnd& dlg, UINT id) {
    CRect rc;
    ::GetWindowRect(::GetDlgItem(dlg.m_hWnd, int(id)), &rc);
    dlg.ScreenToClient(&rc);
    return rc;
}

} // namespace qvlt::test
