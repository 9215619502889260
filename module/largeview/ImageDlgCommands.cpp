// The editing commands of the large view: rotate, delete, adjust. Every
// refusal shows the warning box of its code and leaves files, catalogue and
// tree untouched.
#include <io.h>

#include <string>

#include "module/host/QDRDataManager.h"
#include "module/host/TRVAdjustView.h"
#include "module/host/TRVImageProc.h"
#include "module/host/TRVStringService.h"
#include "module/host/TRVWindowSetting.h"
#include "module/largeview/ImageDlgErrors.h"
#include "module/largeview/ImageDlgTrace.h"
#include "module/largeview/TRVImageDlg.h"
#include "module/player/Media.h"
#include "module/runtime/TextConvert.h"
#include "module/runtime/WideApi.h"

namespace {

std::string TextU(const char* key) {
    return CTRVStringService::GetInstance()->GetTextU(key);
}

CDateTreeModel* DateTree() {
    return CQDRDataManagerFactory::GetDataManager()->GetDateTreeModel();
}

// A photo is turned only when it is larger than 160 x 120 both ways round.
bool RotatableSize(int w, int h) {
    // Taken together the four tests come down to w > 160 and h >= 160: 161 x 160 passes, while 160
    // x 200 and 1600 x 150 are refused. The 0 x 0 that ShowImageInfo stores when there is no
    // picture is refused too.
    return w > 160 && h > 120 && h >= 160 && w >= 120;
}

} // namespace

// Returns true when the turn must not go on; the first test that fails picks the message. Codes go
// out in two ways: directly, or stored with SetError and read back through ShowErrorMessage(1).
// Where m_pImageProc is null the second way shows no box, yet the turn is still refused.
bool CTRVImageDlg::RotateRefused(bool bRight) {
    if (m_iScale != 1) {
        if (!bRight) {
            TRV_TRACE(5, "OnBnClickedBtnRotateLeft", "m_iScale is not 1 ...");
            TRV_TRACE_ERROR("OnBnClickedBtnRotateLeft", "m_iScale is not 1 ...");
        } else {
            TRV_TRACE(5, "OnBnClickedBtnRotateRight", "m_iScale is not 1 ...");
            TRV_TRACE_ERROR("OnBnClickedBtnRotateRight", "m_iScale is not 1 ...");
        }
        if (m_pImageProc) m_pImageProc->SetError(-14);
        ShowErrorMessage(1);
        return true;
    }
    // Types 2 and 3 are played media, not photos; the adjust command refuses them with the same
    // code.
    if (m_nFileType == 2 || m_nFileType == 3) {
        ShowErrorMessage(-15);
        return true;
    }
    // Mode 0 asks only whether the file exists; whether it can be written is tested separately
    // below.
    if (_access(m_strPathName.GetString(), 0) != 0) {
        if (!bRight) {
            ShowErrorMessage(-6);
        } else {
            if (m_pImageProc) m_pImageProc->SetError(-6);
            ShowErrorMessage(1);
        }
        return true;
    }
    if (ITRVImageProc::IsReadOnly(m_strPathName)) {
        ShowErrorMessage(-5);
        return true;
    }
    if (ITRVImageProc::IsLocked(m_strPathName)) {
        if (m_pImageProc) m_pImageProc->SetError(-12);
        ShowErrorMessage(1);
        return true;
    }
    return false;
}

// Called by both rotate commands once the turn has succeeded, to bring thumbnail, tree, canvas and
// footer in line with the turned picture. With no leaf the thumbnail step is skipped here and the
// footer step inside ShowImageInfo.
void CTRVImageDlg::RotateDone(CDataNode* leaf) {
    if (leaf) {
        // The images the item holds date from before the turn, so they are dropped before the
        // thumbnail is loaded again.
        leaf->GetDataItem()->UnloadAllImages();
        leaf->GetDataItem()->LoadImageA(CTRVWindowSetting::GetInstance()->GetThumbnailSize());
    }
    DateTree()->SetFocusedTreeNode(dynamic_cast<CQDRTreeNode*>(m_pTreeNode));
    if (HWND canvas = m_wndCanvas.GetHwnd())
        if (HDC back = m_wndCanvas.GetBackBufferDC()) SetDrawPreview(canvas, back);
    InvalidateCanvas(TRUE);
    // The next turn's size test reads the width and height this call stores; without it that test
    // would see the sizes from before the turn.
    ShowImageInfo();
}

void CTRVImageDlg::OnBnClickedBtnRotateLeft() {
    TRV_TRACE(5, "OnBnClickedBtnRotateLeft", "Enter OnBnClickedBtnRotateLeft ...");
    TRV_TRACE(2, "OnBnClickedBtnRotateLeft", "Enter OnBnClickedBtnRotateLeft ...");
    if (RotateRefused(false)) return;
    CWaitCursor wait;
    auto* leaf = dynamic_cast<CDataNode*>(m_pTreeNode);
    // Too small a photo has no code in the error table, so its box is put up here. The sizes are
    // those last stored by ShowImageInfo.
    if (!RotatableSize(m_nImageWidth, m_nImageHeight)) {
        MessageBoxU(m_hWnd, TextU("TRV_Edit_InvalidSize"), TextU("COMMON_Warning"),
                    MB_OK | MB_ICONEXCLAMATION);
        TRV_TRACE(5, "OnBnClickedBtnRotateLeft", "TRV_Edit_InvalidSize ...");
        TRV_TRACE_ERROR("OnBnClickedBtnRotateLeft", "TRV_Edit_InvalidSize ...");
        return;
    }
    // Code 1 makes ShowErrorMessage fetch the reason from m_pImageProc; when that pointer is
    // itself null, the command ends without a box.
    if (!m_pImageProc || !m_pImageProc->RotateLeft(1)) {
        ShowErrorMessage(1);
        TRV_TRACE(5, "OnBnClickedBtnRotateLeft", "RotateLeft error ...");
        TRV_TRACE_ERROR("OnBnClickedBtnRotateLeft", "RotateLeft error ...");
        return;
    }
    RotateDone(leaf);
    TRV_TRACE(5, "OnBnClickedBtnRotateLeft", "Leave OnBnClickedBtnRotateLeft ...");
    TRV_TRACE(2, "OnBnClickedBtnRotateLeft", "Leave OnBnClickedBtnRotateLeft ...");
}

// Goes through the same steps as the left turn. The flag given to RotateRefused selects the trace
// name and the way a missing file is reported.
void CTRVImageDlg::OnBnClickedBtnRotateRight() {
    TRV_TRACE(5, "OnBnClickedBtnRotateRight", "Enter OnBnClickedBtnRotateRight ...");
    TRV_TRACE(2, "OnBnClickedBtnRotateRight", "Enter OnBnClickedBtnRotateRight ...");
    if (RotateRefused(true)) return;
    CWaitCursor wait;
    auto* leaf = dynamic_cast<CDataNode*>(m_pTreeNode);
    if (!RotatableSize(m_nImageWidth, m_nImageHeight)) {
        MessageBoxU(m_hWnd, TextU("TRV_Edit_InvalidSize"), TextU("COMMON_Warning"),
                    MB_OK | MB_ICONEXCLAMATION);
        TRV_TRACE(5, "OnBnClickedBtnRotateRight", "TRV_Edit_InvalidSize ...");
        TRV_TRACE_ERROR("OnBnClickedBtnRotateRight", "TRV_Edit_InvalidSize ...");
        return;
    }
    if (!m_pImageProc || !m_pImageProc->RotateRight(1)) {
        ShowErrorMessage(1);
        TRV_TRACE(5, "OnBnClickedBtnRotateRight", "RotateRight error ...");
        TRV_TRACE_ERROR("OnBnClickedBtnRotateRight", "RotateRight error ...");
        return;
    }
    RotateDone(leaf);
    TRV_TRACE(5, "OnBnClickedBtnRotateRight", "Leave OnBnClickedBtnRotateRight ...");
    TRV_TRACE(2, "OnBnClickedBtnRotateRight", "Leave OnBnClickedBtnRotateRight ...");
}

// Asks, checks the file, lets go of the player and deletes the file, and only then changes tree
// and catalogue. Each return up to the file deletion therefore leaves both as they were.
void CTRVImageDlg::OnBnClickedBtnDelete() {
    TRV_TRACE(5, "OnBnClickedBtnDelete", "Enter OnBnClickedBtnDelete ...");
    TRV_TRACE(2, "OnBnClickedBtnDelete", "Enter OnBnClickedBtnDelete ...");
    auto* leaf = dynamic_cast<CDataNode*>(m_pTreeNode);
    if (!leaf) {
        TRV_TRACE(5, "OnBnClickedBtnDelete", "empty tree node ...");
        TRV_TRACE_ERROR("OnBnClickedBtnDelete", "empty tree node  ...");
        return;
    }
    CQDRDataManager* manager = CQDRDataManagerFactory::GetDataManager();
    CDateTreeModel* tree = manager->GetDateTreeModel();
    CTreeNode* root = tree->GetRoot();
    if (!root) {
        TRV_TRACE(5, "OnBnClickedBtnDelete", "empty root node ...");
        TRV_TRACE_ERROR("OnBnClickedBtnDelete", "empty root node  ...");
        return;
    }
    CQDRDataItem* item = leaf->GetDataItem();
    // Kept as a local string because the index update still needs the path after the leaf has left
    // the tree.
    const CString path = item->GetPathName();
    const std::string pathUtf8 = AnsiToUtf8(path.GetString());
    const std::string caption = TextU("COMMON_Warning");
    const int answer = MessageBoxU(m_hWnd, TextU("TRV_Delete_DeleteMudiums"), caption,
                                   MB_OKCANCEL | MB_ICONEXCLAMATION);
    TRV_TRACE(5, "OnBnClickedBtnDelete", "TRV_Delete_DeleteMudiums ...");
    TRV_TRACE_ERROR("OnBnClickedBtnDelete", "TRV_Delete_DeleteMudiums  ...");
    if (answer != IDOK) return;
    // Tested after the question, so a file that vanished while the box was open is reported too.
    if (_access(path.GetString(), 0) != 0) {
        ShowErrorMessage(-6);
        return;
    }
    // Unlike a turn, deleting a read-only file is not refused outright: it takes a second
    // confirmation that names the file.
    if (ITRVImageProc::IsReadOnly(path)) {
        const std::string question =
            TRVFormatWithName(TextU("TRV_File_FileReadOnly"), FileNamePart(pathUtf8));
        const int again = MessageBoxU(m_hWnd, question, caption, MB_OKCANCEL | MB_ICONEXCLAMATION);
        QDRDV_Trace(1, "CTRVImageDlg::OnBnClickedBtnDelete", question.c_str(), __LINE__,
                    ::GetCurrentThreadId(), ::GetLastError(), "TRV_Delete_DeleteMudiums", 0);
        if (again != IDOK) return;
    }
    // Closed and freed before the file is deleted, since Windows can refuse to delete a file that
    // is still open. Clearing the pointer keeps later code from reaching the deleted object.
    if (m_pMedia) {
        m_pMedia->CloseMovie();
        m_pMedia->FreeMovie();
        delete m_pMedia;
        m_pMedia = nullptr;
    }
    if (m_nFileType == 1 && ITRVImageProc::IsLocked(path)) {
        ShowErrorMessage(-12);
        return;
    }
    // The neighbour is looked up while the leaf is still in the tree. With no next node the
    // previous one serves, and null remains when there is neither.
    CTreeNode* next = GetNextTreeNode();
    if (!next) next = GetPrevTreeNode();
    // Zero means success; anything else is the error code for the box. The medium is shown again
    // first, because its player may have been torn down above.
    if (const int error = ITRVImageProc::Delete(path, 0)) {
        ShowMedium(path);
        ShowErrorMessage(error);
        return;
    }
    // Cleared before any node goes, so that the tree's focus does not stay on a removed one.
    tree->SetFocusedTreeNode(nullptr);
    // Up from the leaf, every group that became empty leaves the tree.
    CTreeNode* child = leaf;
    // Level 0 is the leaf, removed even though it was never tested for children; levels 1 to 3 go
    // only when childless. If the leaf was alone in its group and that group has a sibling, leaf
    // and group are removed and the loop stops at level 2. A node without a parent is not removed.
    for (int level = 0; level < 4 && child; ++level) {
        CTreeNode* parent = child->GetParent();
        if (!parent) break;
        if (level > 0 && child->HasChildren()) break;
        tree->RemoveTreeNode(parent, child);
        child = parent;
    }
    m_pTreeNode = next;
    tree->SetFocusedTreeNode(dynamic_cast<CQDRTreeNode*>(next));
    if (!root->HasChildren()) tree->SetTopestTreeNodeInViewport(nullptr);
    manager->UpdateIndexByDeleteFile(path);
    manager->RemoveDataItem(item);
    // Without a neighbour to show, the large view has nothing left and closes.
    if (auto* shown = dynamic_cast<CDataNode*>(next)) {
        ShowMedium(shown->GetDataItem()->GetPathName());
        UpdateButtonState();
    } else {
        EndDialog(IDOK);
    }
    TRV_TRACE(5, "OnBnClickedBtnDelete", "Leave OnBnClickedBtnDelete ...");
    TRV_TRACE(2, "OnBnClickedBtnDelete", "Leave OnBnClickedBtnDelete ...");
}

void CTRVImageDlg::OnBnClickedBtnAdjust() {
    if (m_nFileType == 2 || m_nFileType == 3) {
        ShowErrorMessage(-15);
        return;
    }
    auto* leaf = dynamic_cast<CDataNode*>(m_pTreeNode);
    if (!leaf) return;
    if (_access(leaf->GetDataItem()->GetPathName().GetString(), 0) != 0) {
        ShowErrorMessage(-6);
        return;
    }
    const CString path = leaf->GetDataItem()->GetPathName();
    CString saved;
    const int result = TRVShowAdjustWindow(path.GetString(), &saved, 0);
    // Result 1 means the adjusted picture was saved under the path in saved. It joins the
    // catalogue as a new item, and the original keeps its own.
    if (result == 1) {
        CWaitCursor wait;
        auto* item = new CQDRDataItem;
        item->SetPathName(saved);
        item->SetMediumType(0);
        item->EnablePlay(FALSE);
        item->LoadImageA(CTRVWindowSetting::GetInstance()->GetThumbnailSize());
        if (!leaf->GetDataItem()->IsDateAvailable()) {
            SYSTEMTIME date;
            leaf->GetDataItem()->GetDate(date);
            item->SetDate(date);
        }
        CDataNode* node = CQDRDataManagerFactory::GetDataManager()->InsertDataItem(item);
        if (!node) return;
        DateTree()->SetFocusedTreeNode(node);
        // The footer and the error box take their item from m_pTreeNode, so it moves to the new
        // node before the medium is shown.
        m_pTreeNode = node;
        ShowMedium(saved);
        UpdateButtonState();
    } else if (result == 2) {
        // Result 2 closes the large view too, with a result of its own for the caller. Any other
        // result changes nothing here.
        EndDialog(TRV_RESULT_ADJUST_CLOSED);
    }
}
