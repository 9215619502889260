// Navigation through the host's date tree, the shown medium and the button
// states of the large view. The picture display, the player and the editing
// commands come with the view's next parts; until then their handlers only
// keep the trace.
#include "module/host/QDRDataManager.h"
#include "module/host/TRVAppConfig.h"
#include "module/host/TRVImageProc.h"
#include "module/host/TRVMediumOperations.h"
#include "module/largeview/ImageDlgTrace.h"
#include "module/largeview/LargeViewModule.h"
#include "module/largeview/TRVImageDlg.h"
#include "module/player/Media.h"

namespace {

// Shows one medium at a time and moves the window through the neighbouring nodes of the date tree.
// A button or arrow key leads to StepTo, which sets m_pTreeNode and lets ShowMedium and UpdateView
// open the path as picture, movie or sound, depending on m_nFileType. A file that cannot be shown
// goes to ShowReadFailed, which puts a placeholder picture in its place and sets m_bFailed. That
// flag freezes UpdateButtonState, so ShowMedium has to clear it before the next medium is opened.
// m_pImageProc is made anew for a picture, while m_pMedia is created once and reused.
CDateTreeModel* DateTree() {
    return CQDRDataManagerFactory::GetDataManager()->GetDateTreeModel();
}

// The system's ids of IDC_WAIT and IDC_ARROW, which follow UNICODE; the wide
// call takes the wide ids.
constexpr WORD kWaitCursor = 32514;
constexpr WORD kArrowCursor = 32512;

} // namespace

CTreeNode* CTRVImageDlg::GetPrevTreeNode() {
    TRV_TRACE(5, "GetPrevTreeNode", "do GetPrevTreeNode ...");
    TRV_TRACE(3, "GetPrevTreeNode", "do GetPrevTreeNode ...");
    // The cast yields null when the current node is null or no CQDRTreeNode, and that null is what
    // the model is then asked about.
    return DateTree()->GetPrevTreeNode(dynamic_cast<CQDRTreeNode*>(m_pTreeNode));
}

CTreeNode* CTRVImageDlg::GetNextTreeNode() {
    TRV_TRACE(5, "GetNextTreeNode", "do GetNextTreeNode ...");
    TRV_TRACE(3, "GetNextTreeNode", "do GetNextTreeNode ...");
    return DateTree()->GetNextTreeNode(dynamic_cast<CQDRTreeNode*>(m_pTreeNode));
}

void CTRVImageDlg::ReleaseShownPhoto() {
    if (m_pImageProc) {
        CTRVImageProcFactory::DeleteImageProcessor(&m_pImageProc);
        if (g_pCurrentDlg) g_pCurrentDlg->InvalidateCanvas(TRUE);
    }
}

// A null node, as at either end of the tree, leaves the current node and its medium alone. The
// buttons are still refreshed and the focus still returns to the dialog.
void CTRVImageDlg::StepTo(CTreeNode* node) {
    if (node) {
        // Set before ShowMedium, because UpdateView ends in UpdateButtonState, which looks for the
        // neighbours of m_pTreeNode.
        m_pTreeNode = node;
        CString path;
        // A node that is no CDataNode has no file: the path stays empty and UpdateView only clears
        // the window.
        if (auto* leaf = dynamic_cast<CDataNode*>(node)) path = leaf->GetDataItem()->GetPathName();
        ShowMedium(path);
        DateTree()->SetFocusedTreeNode(dynamic_cast<CQDRTreeNode*>(node));
    }
    UpdateButtonState();
    SetFocus();
}

void CTRVImageDlg::OnBnClickedBtnPrev() {
    if (!m_btnPrev.m_hWnd || !m_btnPrev.IsWindowEnabled()) return; // the arrow key comes here too
    ReleaseShownPhoto();
    TRV_TRACE(5, "OnBnClickedBtnPrev", "do OnBnClickedBtnPrev ...");
    TRV_TRACE(2, "OnBnClickedBtnPrev", "do OnBnClickedBtnPrev ...");
    if (!m_pTreeNode) return;
    StepTo(GetPrevTreeNode());
}

void CTRVImageDlg::OnBnClickedBtnNext() {
    if (!m_btnNext.m_hWnd || !m_btnNext.IsWindowEnabled()) return;
    ReleaseShownPhoto();
    TRV_TRACE(5, "OnBnClickedBtnNext", "do OnBnClickedBtnNext ...");
    TRV_TRACE(2, "OnBnClickedBtnNext", "do OnBnClickedBtnNext ...");
    if (!m_pTreeNode) return;
    StepTo(GetNextTreeNode());
}

void CTRVImageDlg::ShowMedium(const CString& strPathName) {
    ::SetCursor(::LoadCursorW(nullptr, MAKEINTRESOURCEW(kWaitCursor)));
    // A failure left from the previous medium would make UpdateButtonState return at once and keep
    // the command buttons disabled.
    m_bFailed = 0;
    if (m_iScale <= 1) ResetScrollBars();
    UpdateView(strPathName, true);
    ::SetCursor(::LoadCursorW(nullptr, MAKEINTRESOURCEW(kArrowCursor)));
    // Needed again because UpdateView brings the scale down to 1. Coming from scale 3, the call
    // above is skipped and only this one runs.
    if (m_iScale <= 1) ResetScrollBars();
}

void CTRVImageDlg::UpdateView(const CString& strPathName, bool bShowInfo) {
    TRV_TRACE(5, "UpdateView", "Enter UpdateView ...");
    TRV_TRACE(3, "UpdateView", "Enter UpdateView ...");
    m_wndPicture.ShowWindow(SW_HIDE);
    // Each medium starts at scale 1. From scale 4 the loop passes 3 and 2, and only the step that
    // reaches 1 resets the scroll offsets and the view size.
    while (m_iScale > 1) {
        if (--m_iScale == 1) {
            m_nScrollX = m_nScrollY = 0;
            m_nViewWidth = m_nViewHeight = 1;
            ResetScrollBars();
        }
    }
    m_edComment.SetWindowText("");
    m_stName.SetWindowText("");
    m_stSize.SetWindowText("");
    if (m_pImageProc) CTRVImageProcFactory::DeleteImageProcessor(&m_pImageProc);
    HWND canvas = m_wndCanvas.GetHwnd();
    HDC back = m_wndCanvas.GetBackBufferDC();
    if (!strPathName.IsEmpty()) {
        m_nFileType = CTRVMediumOperations::GetFileType(strPathName.GetString(), m_strExt);
        m_strPathName = strPathName;
        // The back buffer is whitened and the canvas painted at once through UpdateWindow, so the
        // previous picture does not stay visible while the next file is being opened.
        if (canvas && back) {
            RECT rc;
            ::GetClientRect(canvas, &rc);
            ::FillRect(back, &rc, static_cast<HBRUSH>(::GetStockObject(WHITE_BRUSH)));
            ::InvalidateRect(canvas, nullptr, FALSE);
            ::UpdateWindow(canvas);
        }
        if (m_nFileType == 1) {
            m_edComment.ShowWindow(SW_SHOW);
            if (m_pMedia) ::ShowWindow(m_pMedia->m_wndPlayer.GetHwnd(), SW_HIDE);
        } else {
            m_edComment.ShowWindow(SW_HIDE);
            // OnPaint draws the comment frame on the dialog itself, so hiding the edit does not
            // remove it. The box grows by one pixel because that frame starts one pixel further
            // left.
            CRect box = GetCommentBox();
            box.InflateRect(1, 1);
            InvalidateRect(&box, TRUE);
        }
        // Success returns from inside these branches. A file that does not open, or a type other
        // than 1, 2 and 3, falls through to ShowReadFailed below.
        if (m_nFileType == 1) {
            if (m_pMedia) {
                ::ShowWindow(m_pMedia->m_wndPlayer.GetHwnd(), SW_HIDE);
                // The movie is closed but the player object is kept for the next movie or sound;
                // DestroyWindow deletes it.
                m_pMedia->CloseMovie();
            }
            m_pImageProc = CTRVImageProcFactory::CreateImageProcessor();
            if (m_pImageProc && m_pImageProc->Open(m_strPathName) && m_pImageProc->IsLoaded()) {
                if (canvas && back) SetDrawPreview(canvas, back);
                if (g_pCurrentDlg) g_pCurrentDlg->InvalidateCanvas(TRUE);
                if (bShowInfo) ShowImageInfo();
                // Filling the comment field can itself raise EN_CHANGE, which marks the comment as
                // edited, so the flag is cleared after the information is shown.
                m_bCommentDirty = false;
                UpdateButtonState();
                TRV_TRACE(5, "UpdateView", "Leave UpdateView ...");
                TRV_TRACE(3, "UpdateView", "Leave UpdateView ...");
                return;
            }
        } else if (m_nFileType == 2 || m_nFileType == 3) {
            if (!m_pMedia) {
                m_pMedia = new CMedia;
                // A player that cannot be initialised ends the update silently.
                if (!m_pMedia->InitMovie()) return;
                m_pMedia->CreateMovieView(
                    static_cast<HINSTANCE>(TRVLargeViewExtensionModule().hModule), canvas);
            }
            const std::string ext = m_strExt.GetString();
            // Type 3 keeps these defaults. For type 2 the upper-case extension decides: MOV gives
            // sound 0 and mov 1, WMA gives 1 and 0, and others give 0 and 0.
            int sound = 1, mov = 0;
            if (m_nFileType == 2) {
                sound = ext == "WAV" || ext == "WMA" || ext == "MP3";
                mov = ext == "MOV";
                if (bShowInfo) ShowMediumInfo(); // a movie still plays without its information
            } else {
                // A sound whose information cannot be read is not played.
                if (bShowInfo && ShowMediumInfo() < 0) {
                    ShowReadFailed();
                    return;
                }
                m_pMedia->CloseMovie();
            }
            if (m_pMedia->OpenMovie(m_strPathName.GetString(), sound, 1, mov)) {
                ::ShowWindow(m_pMedia->m_wndPlayer.GetHwnd(), SW_SHOW);
                // Timer 1 is the dialog's reshow timer: OnTimer stops it at its first tick and
                // hides and shows the window once.
                if (m_nFileType == 3) SetTimer(1, 50, nullptr);
                UpdateButtonState();
                TRV_TRACE(5, "UpdateView", "Leave UpdateView ...");
                TRV_TRACE(3, "UpdateView", "Leave UpdateView ...");
                return;
            }
        }
    }
    if (!strPathName.IsEmpty()) {
        ShowReadFailed();
        return;
    }
    UpdateButtonState();
    TRV_TRACE(5, "UpdateView", "Leave UpdateView ...");
    TRV_TRACE(3, "UpdateView", "Leave UpdateView ...");
}

void CTRVImageDlg::ShowReadFailed() {
    // Has to run before m_bFailed is set, since afterwards it returns early. This call gives Prev
    // and Next their state for the failed medium, so the user can still move on.
    UpdateButtonState();
    m_edComment.ShowWindow(SW_HIDE);
    Invalidate(TRUE);
    TRV_TRACE_ERROR("UpdateView", "ERROR  ...");
    m_bFailed = 1;
    CBitmapButtonEx* refused[] = {&m_btnRotateLeft, &m_btnRotateRight, &m_btnZoomOut,
                                  &m_btnZoomIn,     &m_btnDelete,      &m_btnAdjust};
    for (CBitmapButtonEx* b : refused)
        b->EnableWindow(FALSE);
    SYSTEMTIME date{};
    CString comment;
    // A picture that does not load may still yield its date and comment. The processor must be
    // asked here, before it is deleted below.
    if (m_nFileType == 1 && m_pImageProc && m_pImageProc->ReadDateAndComment(&date, &comment))
        ShowImageInfo();
    else
        ShowErrorInfo();
    CTRVImageProcFactory::DeleteImageProcessor(&m_pImageProc);
    m_pImageProc = CTRVImageProcFactory::CreateImageProcessor();
    if (!m_pImageProc) return;
    const CString failed = CTRVAppConfig::GetInstance()->GetHomePath() +
                           "/Resource/Themes/Thumb/icon_read_failed_640x480.qbm";
    if (!m_pImageProc->Open(failed) || !m_pImageProc->IsLoaded()) return;
    // The placeholder counts as a picture from here on, whatever the failed file was, so OnSize
    // fits it to the frame like a photo.
    m_nFileType = 1;
    HWND canvas = m_wndCanvas.GetHwnd();
    HDC back = m_wndCanvas.GetBackBufferDC();
    if (!canvas || !back) return;
    const CRect frame = GetFrameRect();
    m_nViewWidth = frame.Width();
    m_nViewHeight = frame.Height();
    ::MoveWindow(canvas, frame.left, frame.top, frame.Width(), frame.Height(), TRUE);
    ::ShowWindow(canvas, SW_SHOW);
    ::InvalidateRect(canvas, nullptr, TRUE);
    SetDrawPreview(canvas, back);
}

void CTRVImageDlg::UpdateButtonState() {
    TRV_TRACE(5, "UpdateButtonState", "do UpdateButtonState ...");
    TRV_TRACE(2, "UpdateButtonState", "do UpdateButtonState ...");
    // After a failure the states set by ShowReadFailed stay until ShowMedium clears the flag. The
    // second test covers calls made before the controls are attached.
    if (m_bFailed || !m_btnPrev.m_hWnd) return;
    m_btnPrev.EnableWindow(GetPrevTreeNode() != nullptr);
    m_btnNext.EnableWindow(GetNextTreeNode() != nullptr);
    CBitmapButtonEx* commands[] = {&m_btnRotateLeft, &m_btnRotateRight, &m_btnZoomOut,
                                   &m_btnZoomIn,     &m_btnDelete,      &m_btnAdjust};
    for (CBitmapButtonEx* b : commands)
        b->EnableWindow(TRUE);
    // All commands were enabled just above, and only a picture at a limit loses one: scale 1
    // cannot zoom out, scale 5 cannot zoom in.
    if (m_nFileType == 1) {
        if (m_iScale == 1) m_btnZoomOut.EnableWindow(FALSE);
        if (m_iScale == 5) m_btnZoomIn.EnableWindow(FALSE);
    }
}
