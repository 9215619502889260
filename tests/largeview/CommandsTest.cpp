// Rotate and delete on real photo files, with their refusals.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <string>

#include "LargeViewFixture.h"
#include "hostapp/QVLTAdjustView/TRVAdjustViewDlg.h"
#include "module/host/TRVImageProc.h"
#include "module/host/TRVStringService.h"
#include "module/largeview/ImageDlgErrors.h"
#include "module/runtime/TextConvert.h"
#include "tests/hostapp/HostFixtures.h"

namespace {

using qvlt::test::LargeView;
namespace hl = qvlt::headless;

// Lets the tests name an expected text by its key. The result is UTF-8 and goes through Utf8ToWide
// before it is compared with a box.
std::string Text(const char* key) {
    return CTRVStringService::GetInstance()->GetTextU(key);
}

// Runs the large view's dialog on the fixture's photos and records the message boxes it raises.
// The recording starts with a call of Answer, so that call comes before the Act whose boxes a test
// wants to see.
class Commands : public LargeView {
protected:
    // Answers every box with `answer` and keeps the captions' texts (UTF-16
    // kept as bytes of ASCII for the comparisons below).
    void Answer(int answer) { Answer(std::vector<int>{answer}); }
    // The boxes in turn, the last answer for every further one.
    void Answer(std::vector<int> answers) {
        qvlt::user::SetMessageBoxResponder(
            [this, answers](const std::u16string& text, const std::u16string&, UINT) {
                m_boxes.push_back(text);
                // The count of boxes so far, this one included, picks the answer: with {IDOK,
                // IDCANCEL} the first box takes index 0, the second and any later one index 1. The
                // list must not be empty, and clearing m_boxes starts it over.
                return answers[std::min(m_boxes.size(), answers.size()) - 1];
            });
    }
    // Runs the dialog on `leaf` with one action, then Back; DoModal's result.
    INT_PTR Act(CTreeNode* leaf, std::function<void(CTRVImageDlg&)> act,
                std::function<void(CTRVImageDlg&)> look = {}) {
        CTRVImageDlg dlg;
        dlg.m_pTreeNode = leaf;
        dlg.m_rcHome = RECT{0, 0, 1000, 700};
        return Run(dlg, {[&] { act(dlg); },
                         [&] {
                             // The action may have closed the dialog itself; then look is not
                             // called, and what it would have filled in keeps its old value. A
                             // dialog still open is ended here, which makes Act return 2.
                             if (!::IsWindow(dlg.m_hWnd)) return;
                             if (look) look(dlg);
                             dlg.EndDialog(2);
                         }});
    }
    // Reads the file again from disk, so it shows what was saved and not what the view holds. The
    // size stays 0 by 0 when the file does not open or gives no image.
    static std::pair<int, int> PhotoSize(const CString& path) {
        ITRVImageProc* p = CTRVImageProcFactory::CreateImageProcessor();
        std::pair<int, int> size{0, 0};
        if (p->Open(path))
            if (const CDibBuffer* d = p->GetImage(2)) size = {d->m_nWidth, d->m_nHeight};
        CTRVImageProcFactory::DeleteImageProcessor(&p);
        return size;
    }
    std::vector<std::u16string> m_boxes;
};

TEST_F(Commands, RotateLeftTurnsThePhotoFileAndSwapsTheFootersSize) {
    std::pair<int, int> shown;
    Act(
        m_leaves[1], [](CTRVImageDlg& d) { d.OnBnClickedBtnRotateLeft(); },
        [&](CTRVImageDlg& d) {
            shown = {d.m_nImageWidth, d.m_nImageHeight};
        });
    EXPECT_EQ((std::pair<int, int>{240, 320}), shown);
    EXPECT_EQ((std::pair<int, int>{240, 320}),
              PhotoSize(m_leaves[1]->GetDataItem()->GetPathName()));
}

TEST_F(Commands, RotateIsRefusedWhileZoomedAndForTooSmallPhotos) {
    Answer(IDOK);
    // Zoom and rotate run in the same step, so the view is still zoomed when the rotation is asked
    // for.
    Act(m_leaves[1], [](CTRVImageDlg& d) {
        d.OnBnClickedBtnZommN();
        d.OnBnClickedBtnRotateRight();
    });
    ASSERT_EQ(1u, m_boxes.size());
    EXPECT_EQ(Utf8ToWide(TRVErrorMessageText(-14, "middle.jpg")), m_boxes[0]);
    EXPECT_EQ((std::pair<int, int>{320, 240}),
              PhotoSize(m_leaves[1]->GetDataItem()->GetPathName()));

    struct Case {
        int w, h;
        bool turns;
    };
    // The limit lies just above 160 by 160: one more pixel of width is enough. 200 by 120 is
    // refused although it is wider, so the width alone does not decide.
    for (const Case c : {Case{160, 160, false}, Case{161, 160, true}, Case{200, 120, false}}) {
        SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h));
        const CString path = m_leaves[0]->GetDataItem()->GetPathName();
        ASSERT_TRUE(qvlt::test::WriteJpeg(path.GetString(), qvlt::test::QuadrantPicture(c.w, c.h)));
        m_boxes.clear();
        Act(m_leaves[0], [](CTRVImageDlg& d) { d.OnBnClickedBtnRotateLeft(); });
        ASSERT_EQ(c.turns ? 0u : 1u, m_boxes.size());
        if (!c.turns) {
            EXPECT_EQ(Utf8ToWide(Text("TRV_Edit_InvalidSize")), m_boxes[0]);
        }
        const std::pair<int, int> want =
            c.turns ? std::pair<int, int>{c.h, c.w} : std::pair<int, int>{c.w, c.h};
        EXPECT_EQ(want, PhotoSize(path));
    }
}

TEST_F(Commands, DeleteConfirmedMovesToTheNextMediumAndCancelKeepsTheFile) {
    // A copy of the path, needed because the node and its item are gone once the deletion is
    // confirmed.
    const CString middle = m_leaves[1]->GetDataItem()->GetPathName();
    Answer(IDCANCEL);
    Act(m_leaves[1], [](CTRVImageDlg& d) { d.OnBnClickedBtnDelete(); });
    EXPECT_EQ(0, access(middle.GetString(), F_OK));

    // m_boxes is not cleared here, but a list of one answer gives index 0 at any count.
    Answer(IDOK);
    CTreeNode* shown = nullptr;
    CTreeNode* last = m_leaves[2];
    Act(
        m_leaves[1], [](CTRVImageDlg& d) { d.OnBnClickedBtnDelete(); },
        [&](CTRVImageDlg& d) { shown = d.m_pTreeNode; });
    EXPECT_NE(0, access(middle.GetString(), F_OK));
    EXPECT_EQ(last, shown);
    m_leaves.erase(m_leaves.begin() + 1); // the catalogue disposed of it
}

// The days of the date tree as "year-month-day", in order.
std::vector<std::string> Days() {
    std::vector<std::string> days;
    CTreeNode* root = CQDRDataManagerFactory::GetDataManager()->GetDateTreeModel()->GetRoot();
    auto value = [](CTreeNode* n) {
        return std::to_string(static_cast<CQDRTreeNode*>(n)->GetValue());
    };
    // An emptied tree has no root and gives an empty list.
    for (int y = 0; root && y < root->GetChildCount(); ++y) {
        CTreeNode* year = root->GetChild(y);
        for (int m = 0; m < year->GetChildCount(); ++m) {
            CTreeNode* month = year->GetChild(m);
            for (int d = 0; d < month->GetChildCount(); ++d)
                days.push_back(value(year) + "-" + value(month) + "-" + value(month->GetChild(d)));
        }
    }
    return days;
}

// Starts from one photo on each of 10, 11 and 12 May 2004. The deletions then cover a day left
// empty, a day that keeps a photo, and a year left empty together with its month and day.
TEST_F(Commands, DeletingTheLastMediumOfADayOrOfAYearTakesOutEveryGroupLeftEmpty) {
    // A second photo on the last day, and one alone in its year, last in
    // date order.
    auto add = [this](const char* name, WORD year, WORD month, WORD day) -> CDataNode* {
        const std::string path = m_folder + "/" + name;
        if (!qvlt::test::WriteJpeg(path, qvlt::test::QuadrantPicture(320, 240))) return nullptr;
        auto* item = new CQDRDataItem();
        item->SetPathName(path.c_str());
        SYSTEMTIME st{};
        st.wYear = year;
        st.wMonth = month;
        st.wDay = day;
        st.wHour = 12;
        item->SetDate(st);
        return CQDRDataManagerFactory::GetDataManager()->InsertDataItem(item);
    };
    CDataNode* twin = add("twin.jpg", 2004, 5, 12);
    CDataNode* alone = add("later.jpg", 2005, 1, 1);
    ASSERT_TRUE(twin && alone);
    ASSERT_EQ((std::vector<std::string>{"2004-5-10", "2004-5-11", "2004-5-12", "2005-1-1"}),
              Days());
    CDateTreeModel* tree = CQDRDataManagerFactory::GetDataManager()->GetDateTreeModel();
    Answer(IDOK);
    CTreeNode* shown = nullptr;
    CTreeNode* focused = nullptr;
    auto deleteShown = [&](CTreeNode* leaf) {
        // Cleared first, so that a dialog closed by the deletion leaves null here and not the
        // nodes of the call before.
        shown = focused = nullptr;
        return Act(
            leaf, [](CTRVImageDlg& d) { d.OnBnClickedBtnDelete(); },
            [&](CTRVImageDlg& d) {
                shown = d.m_pTreeNode;
                focused = tree->GetFocusedTreeNode();
            });
    };

    EXPECT_EQ(2, deleteShown(m_leaves[1]));
    EXPECT_EQ((std::vector<std::string>{"2004-5-10", "2004-5-12", "2005-1-1"}), Days());
    EXPECT_EQ(m_leaves[2], shown);
    // Kept by itself because the erase moves this leaf from index 2 to 1.
    CDataNode* last = m_leaves[2];
    m_leaves.erase(m_leaves.begin() + 1);

    // The day keeps its other medium.
    EXPECT_EQ(2, deleteShown(twin));
    EXPECT_EQ((std::vector<std::string>{"2004-5-10", "2004-5-12", "2005-1-1"}), Days());
    EXPECT_EQ(1, last->GetParent()->GetChildCount());
    EXPECT_EQ(alone, shown);

    // Nothing follows the last medium: the one before it is shown.
    EXPECT_EQ(2, deleteShown(alone));
    EXPECT_EQ((std::vector<std::string>{"2004-5-10", "2004-5-12"}), Days());
    // Only 2004 is left under the root: the group of 2005 went with its single photo.
    EXPECT_EQ(1, tree->GetRoot()->GetChildCount());
    EXPECT_EQ(last, shown);
    EXPECT_EQ(last, focused);
    EXPECT_NE(0, access((m_folder + "/later.jpg").c_str(), F_OK));
}

TEST_F(Commands, AReadOnlyFileIsAskedForTwiceAndCancelOnTheSecondQuestionKeepsIt) {
    const CString middle = m_leaves[1]->GetDataItem()->GetPathName();
    // On POSIX systems removing a file depends on the rights of its folder, not on the file's own
    // mode, so the second question has to come from the program.
    ASSERT_EQ(0, chmod(middle.GetString(), 0444));
    Answer({IDOK, IDCANCEL});
    CTreeNode* shown = nullptr;
    auto look = [&](CTRVImageDlg& d) { shown = d.m_pTreeNode; };
    Act(
        m_leaves[1], [](CTRVImageDlg& d) { d.OnBnClickedBtnDelete(); }, look);
    ASSERT_EQ(2u, m_boxes.size());
    EXPECT_EQ(Utf8ToWide(TRVFormatWithName(Text("TRV_File_FileReadOnly"), "middle.jpg")),
              m_boxes[1]);
    // F_OK asks only whether the file exists, so the read-only mode does not affect the result.
    EXPECT_EQ(0, access(middle.GetString(), F_OK));
    EXPECT_EQ(m_leaves[1], shown);
    EXPECT_EQ(3, CQDRDataManagerFactory::GetDataManager()->GetDateTreeModel()->GetLeafCount());

    // Starts the count and the answers over. The file is still there and read-only, so both
    // questions come again.
    m_boxes.clear();
    Answer({IDOK, IDOK});
    Act(
        m_leaves[1], [](CTRVImageDlg& d) { d.OnBnClickedBtnDelete(); }, look);
    EXPECT_EQ(2u, m_boxes.size());
    EXPECT_NE(0, access(middle.GetString(), F_OK));
    EXPECT_EQ(m_leaves[2], shown);
    m_leaves.erase(m_leaves.begin() + 1);
}

TEST_F(Commands, DeletingTheOnlyMediumEndsTheCallWith1AndEmptiesTheTree) {
    CQDRDataManager* manager = CQDRDataManagerFactory::GetDataManager();
    manager->RemoveDataItem(m_leaves[0]->GetDataItem());
    manager->RemoveDataItem(m_leaves[2]->GetDataItem());
    CDataNode* only = m_leaves[1];
    // Two of these nodes have just been removed and the third is about to go, so the list is
    // emptied before it can be used again.
    m_leaves.clear();
    Answer(IDOK);
    // No step closes the dialog, so the 1 is what the deletion itself ends it with.
    EXPECT_EQ(1,
              Show(only, RECT{0, 0, 1000, 700}, {[] { g_pCurrentDlg->OnBnClickedBtnDelete(); }}));
    EXPECT_EQ(nullptr, manager->GetDateTreeModel()->GetRoot());
}

// The adjust window opened over the shown photo: its "Save copy" files the
// copy as a new medium of the same day and shows it; "Close viewer" ends the
// large view with 3.
TEST_F(Commands, AdjustSavingACopyShowsTheCopyAndClosingTheViewerEndsTheCallWith3) {
    // Makes a step that presses a button of the adjust window. The window is looked up when the
    // step runs, since it does not exist yet when the list of steps is built. The click is posted,
    // so the step returns before the window handles it.
    auto press = [](int id) {
        return [id] {
            HWND adjust = ::GetActiveWindow();
            ASSERT_NE(g_pCurrentDlg->GetSafeHwnd(), adjust) << "the adjust window is not up";
            ::PostMessageW(adjust, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED),
                           LPARAM(::GetDlgItem(adjust, id)));
        };
    };
    const CString original = m_leaves[1]->GetDataItem()->GetPathName();
    // Filled inside the last step and checked after Show, when the dialog has ended.
    std::string shownPath, treePath;
    int leaves = 0;
    INT_PTR result =
        Show(m_leaves[1], RECT{0, 0, 1000, 700},
             {[] { g_pCurrentDlg->OnBnClickedBtnAdjust(); }, press(IDC_ADJUST_SAVECOPY),
              [&] {
                  shownPath = g_pCurrentDlg->m_strPathName.GetString();
                  auto* node = dynamic_cast<CDataNode*>(g_pCurrentDlg->m_pTreeNode);
                  if (node) treePath = node->GetDataItem()->GetPathName().GetString();
                  leaves =
                      CQDRDataManagerFactory::GetDataManager()->GetDateTreeModel()->GetLeafCount();
                  g_pCurrentDlg->EndDialog(2);
              }});
    EXPECT_EQ(2, result);
    EXPECT_NE(std::string::npos, shownPath.find("middle (adjusted)")) << shownPath;
    EXPECT_EQ(shownPath, treePath);
    // The three photos of the fixture and the copy.
    EXPECT_EQ(4, leaves);
    EXPECT_EQ(0, access(original.GetString(), F_OK));

    // Opened on the original again. No step ends the dialog this time, so the 3 comes from the
    // button of the adjust window.
    result = Show(m_leaves[1], RECT{0, 0, 1000, 700},
                  {[] { g_pCurrentDlg->OnBnClickedBtnAdjust(); }, press(IDC_ADJUST_CLOSEVIEWER)});
    EXPECT_EQ(3, result);
}

} // namespace
