// Navigation through the host's date tree, the shown medium and the button
// states of the large view. The picture display, the player and the editing
// commands come with the view's next parts; until then their handlers only
// keep the trace.
#include "module/host/QDRDataManager.h"
#include "module/host/TRVImageProc.h"
#include "module/host/TRVMediumOperations.h"
#include "module/largeview/ImageDlgTrace.h"
#include "module/largeview/TRVImageDlg.h"

namespace {

CDateTreeModel* DateTree() {
    return CQDRDataManagerFactory::GetDataManager()->GetDateTreeModel();
}

} // namespace

CTreeNode* CTRVImageDlg::GetPrevTreeNode() {
    TRV_TRACE(5, "GetPrevTreeNode", "do GetPrevTreeNode ...");
    TRV_TRACE(3, "GetPrevTreeNode", "do GetPrevTreeNode ...");
    return DateTree()->GetPrevTreeNode(dynamic_cast<CQDRTreeNode*>(m_pTreeNode));
}

CTreeNode* CTRVImageDlg::GetNextTreeNode() {
    TRV_TRACE(5, "GetNextTreeNode", "do GetNextTreeNode ...");
    TRV_TRACE(3, "GetNextTreeNode", "do GetNextTreeNode ...");
    return DateTree()->GetNextTreeNode(dynamic_cast<CQDRTreeNode*>(m_pTreeNode));
}

void CTRVImageDlg::OnBnClickedBtnPrev() {
    if (!m_btnPrev.m_hWnd || !m_btnPrev.IsWindowEnabled()) return; // the arrow key comes here too
    if (m_pImageProc) CTRVImageProcFactory::DeleteImageProcessor(&m_pImageProc);
    TRV_TRACE(5, "OnBnClickedBtnPrev", "do OnBnClickedBtnPrev ...");
    TRV_TRACE(2, "OnBnClickedBtnPrev", "do OnBnClickedBtnPrev ...");
    if (!m_pTreeNode) return;
    if (CTreeNode* node = GetPrevTreeNode()) {
        m_pTreeNode = node;
        CString path;
        if (auto* leaf = dynamic_cast<CDataNode*>(node)) path = leaf->GetDataItem()->GetPathName();
        ShowMedium(path);
        DateTree()->SetFocusedTreeNode(dynamic_cast<CQDRTreeNode*>(node));
    }
    UpdateButtonState();
    SetFocus();
}

void CTRVImageDlg::OnBnClickedBtnNext() {
    if (!m_btnNext.m_hWnd || !m_btnNext.IsWindowEnabled()) return;
    if (m_pImageProc) CTRVImageProcFactory::DeleteImageProcessor(&m_pImageProc);
    TRV_TRACE(5, "OnBnClickedBtnNext", "do OnBnClickedBtnNext ...");
    TRV_TRACE(2, "OnBnClickedBtnNext", "do OnBnClickedBtnNext ...");
    if (!m_pTreeNode) return;
    if (CTreeNode* node = GetNextTreeNode()) {
        m_pTreeNode = node;
        CString path;
        if (auto* leaf = dynamic_cast<CDataNode*>(node)) path = leaf->GetDataItem()->GetPathName();
        ShowMedium(path);
        DateTree()->SetFocusedTreeNode(dynamic_cast<CQDRTreeNode*>(node));
    }
    UpdateButtonState();
    SetFocus();
}

void CTRVImageDlg::ShowMedium(const CString& strPathName) {
    m_bFailed = 0;
    UpdateView(strPathName, true);
}

void CTRVImageDlg::UpdateView(const CString& strPathName, bool) {
    TRV_TRACE(5, "UpdateView", "Enter UpdateView ...");
    TRV_TRACE(3, "UpdateView", "Enter UpdateView ...");
    m_iScale = 1;
    m_nScrollX = m_nScrollY = 0;
    m_nViewWidth = m_nViewHeight = 1;
    if (!strPathName.IsEmpty()) {
        m_nFileType = CTRVMediumOperations::GetFileType(strPathName.GetString(), m_strExt);
        m_strPathName = strPathName;
    }
    if (m_edComment.m_hWnd) m_edComment.ShowWindow(m_nFileType == 1 ? SW_SHOW : SW_HIDE);
    UpdateButtonState();
    TRV_TRACE(5, "UpdateView", "Leave UpdateView ...");
    TRV_TRACE(3, "UpdateView", "Leave UpdateView ...");
}

void CTRVImageDlg::UpdateButtonState() {
    TRV_TRACE(5, "UpdateButtonState", "do UpdateButtonState ...");
    TRV_TRACE(2, "UpdateButtonState", "do UpdateButtonState ...");
    if (m_bFailed || !m_btnPrev.m_hWnd) return;
    m_btnPrev.EnableWindow(GetPrevTreeNode() != nullptr);
    m_btnNext.EnableWindow(GetNextTreeNode() != nullptr);
    CBitmapButtonEx* commands[] = {&m_btnRotateLeft, &m_btnRotateRight, &m_btnZoomOut,
                                   &m_btnZoomIn,     &m_btnDelete,      &m_btnAdjust};
    for (CBitmapButtonEx* b : commands)
        b->EnableWindow(TRUE);
    if (m_nFileType == 1) {
        if (m_iScale == 1) m_btnZoomOut.EnableWindow(FALSE);
        if (m_iScale == 5) m_btnZoomIn.EnableWindow(FALSE);
    }
}

void CTRVImageDlg::OnBnClickedBtnRotateLeft() {
    TRV_TRACE(5, "OnBnClickedBtnRotateLeft", "Enter OnBnClickedBtnRotateLeft ...");
    TRV_TRACE(2, "OnBnClickedBtnRotateLeft", "Enter OnBnClickedBtnRotateLeft ...");
}

void CTRVImageDlg::OnBnClickedBtnRotateRight() {
    TRV_TRACE(5, "OnBnClickedBtnRotateRight", "Enter OnBnClickedBtnRotateRight ...");
    TRV_TRACE(2, "OnBnClickedBtnRotateRight", "Enter OnBnClickedBtnRotateRight ...");
}

void CTRVImageDlg::OnBnClickedBtnZommN() {
    TRV_TRACE(5, "OnBnClickedBtnZommN", "Enter OnBnClickedBtnZommN ...");
    TRV_TRACE(2, "OnBnClickedBtnZommN", "Enter OnBnClickedBtnZommN ...");
}

void CTRVImageDlg::OnBnClickedBtnZoomOut() {
    TRV_TRACE(5, "OnBnClickedBtnZoomOut", "Enter OnBnClickedBtnZoomOut ...");
    TRV_TRACE(2, "OnBnClickedBtnZoomOut", "Enter OnBnClickedBtnZoomOut ...");
}

void CTRVImageDlg::OnBnClickedBtnDelete() {
    TRV_TRACE(5, "OnBnClickedBtnDelete", "Enter OnBnClickedBtnDelete ...");
    TRV_TRACE(2, "OnBnClickedBtnDelete", "Enter OnBnClickedBtnDelete ...");
}

void CTRVImageDlg::OnBnClickedBtnAdjust() {}
