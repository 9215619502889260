// A small date tree of three media and the modal runs of the large view on
// the headless backend.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "backend/headless.h"
#include "module/host/QDRDataManager.h"
#include "module/largeview/TRVImageDlg.h"

namespace qvlt::test {

// One line of the host's trace file.
struct TraceLine {
    int level = 0;
    unsigned thread = 0;
    std::string place;
    int line = 0;
    std::string text;
    std::string tail; // "error=... method=..." or empty
};
// The trace file's lines so far (the suite traces at level 5).
std::vector<TraceLine> ReadTrace();

class LargeView : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Runs the dialog modally, one step per idle turn; DoModal's result.
    static INT_PTR Run(CTRVImageDlg& dlg, std::vector<std::function<void()>> steps);
    // The same through the module's export, the steps finding the dialog in
    // g_pCurrentDlg.
    static int Show(CTreeNode* node, RECT rc, std::vector<std::function<void()>> steps);
    // A control's rectangle in the dialog's client coordinates.
    static CRect ClientRectOf(CWnd& dlg, UINT id);

    // The three leaves in date order: first.jpg, middle.jpg, last.jpg, photos
    // of 320 x 240 pixels.
    std::vector<CDataNode*> m_leaves;
    std::string m_folder;
};

} // namespace qvlt::test
