// The large view window: a modal viewer dialog on template 6000 showing one
// medium of the host's date tree, with its footer of information, the
// comment of a photo and the buttons of the commands.
#pragma once

#include <string>

#include "module/host/KWBkgndPainter.h"
#include "module/host/QVLTCtrl.h"
#include "module/runtime/DibBuffer.h"
#include "module/toolkit/ToolWindow.h"
#include <afxwin.h>

class CDataNode;
class CMedia;
class CTreeNode;
class ITRVImageProc;

// Template and control ids of the large view.
enum : UINT {
    IDD_TRV_LARGEVIEW = 6000,
    IDC_BTN_BACK = 6000,
    IDC_BTN_HIDDEN2 = 6001,
    IDC_BTN_HIDDEN3 = 6002,
    IDC_BTN_HIDDEN4 = 6003,
    IDC_BTN_ZOOMIN = 6004,
    IDC_BTN_ZOOMOUT = 6005,
    IDC_BTN_PREV = 6006,
    IDC_BTN_NEXT = 6007,
    IDC_BTN_ROTATELEFT = 6008,
    IDC_BTN_ROTATERIGHT = 6009,
    IDC_BTN_DELETE = 6010,
    IDC_PICTURE = 6012,
    IDC_VALUE_DATE = 6013,
    IDC_VALUE_NAME = 6014,
    IDC_VALUE_SIZE = 6016,
    IDC_EDIT_COMMENT = 6017,
    IDC_CAPTION_DATE = 6026,
    IDC_CAPTION_NAME = 6028,
    IDC_CAPTION_SIZE = 6029,
    IDC_BTN_ADJUST = 6030,
    IDC_BTN_INFO = 5019,
    IDC_FOOTER_DESC = 5032,
    IDC_VALUE_PATH = 5043,
    IDC_CAPTION_PATH = 5044,
    IDC_CAPTION_INFO = 5089,
};

// The dialog's end results besides the framework's IDOK (1) and IDCANCEL (2).
enum { TRV_RESULT_HIDDEN_BUTTON = 8, TRV_RESULT_ADJUST_CLOSED = 3 };

// Sent to the dialog's parent when the information is shown or hidden.
constexpr UINT WM_TRV_INFO_VISIBLE = WM_USER + 140;

// Footer colours (COLORREF).
constexpr COLORREF TRV_FOOTER_TEXT = 0xFFFFFF;
constexpr COLORREF TRV_FOOTER_PANEL = 0x7A7A1E;
constexpr COLORREF TRV_COMMENT_FILL = 0xE5E5CA;
constexpr COLORREF TRV_COMMENT_OUTLINE = 0xBFBF7E;
constexpr COLORREF TRV_DIALOG_COLOUR = 0xD6D6AD;

class CTRVImageDlg : public CQDRDVDialog {
    DECLARE_DYNAMIC(CTRVImageDlg)
public:
    explicit CTRVImageDlg(CWnd* pParent = nullptr);
    ~CTRVImageDlg() override;

    BOOL DestroyWindow() override;

protected:
    void DoDataExchange(CDataExchange* pDX) override;

public:
    BOOL PreTranslateMessage(MSG* pMsg) override;
    BOOL OnInitDialog() override;
    void RecalcLayout() override;
    void LoadTheme() override;
    void UnloadTheme() override;

    // Footer captions and values follow the host's information setting.
    void ApplyInfoVisibility();
    // The warning box of an error code; 1 is the image processor's own error.
    void ShowErrorMessage(int nCode);
    // Blanks the footer of a medium that cannot be read.
    void ShowErrorInfo();

    // Navigation, view and commands; their work is done by the view's
    // update, display and command parts.
    CTreeNode* GetPrevTreeNode();
    CTreeNode* GetNextTreeNode();
    void ShowMedium(const CString& strPathName);
    void UpdateView(const CString& strPathName, bool bShowInfo);
    void UpdateButtonState();
    // Fills the footer of a photo (date, comment, name, size, location).
    void ShowImageInfo();
    // Fills the footer of a played medium; GetMediumInfo's result, or -1
    // without a current node.
    int ShowMediumInfo();

    // The preview canvas and the view bitmap.
    void CreatePreviewCanvas();
    void ReleasePreviewCanvas();
    void SetDrawPreview(HWND hCanvas, HDC hdc);
    void DrawPreview(HWND hCanvas, HDC hdc);
    void ResetScrollBars();
    // A scroll bar's code (SB_LINELEFT ...) on one axis (SB_HORZ, SB_VERT).
    void ScrollView(int nBar, int nCode, int nThumb);
    // At factors of 2 and more: the view size for the canvas's size now.
    void UpdateViewSize(HWND hCanvas);
    // The played medium's part of WM_SIZE: the canvas on the frame, the
    // player fitted and centred in it.
    void PlacePlayer(HWND canvas, HDC back);
    // Invalidates the visible buttons of the player's control bar.
    void InvalidateMediaControls(BOOL erase, bool update);
    void InvalidateCanvas(BOOL bErase);
    // The picture frame's rectangle in client coordinates.
    CRect GetFrameRect() const;
    // Shrinks (w, h) into (W, H) keeping the aspect ratio; never enlarges.
    static void FitSizeInBox(int& w, int& h, int W, int H);

    afx_msg void OnBnClickedBtnPrev();
    afx_msg void OnBnClickedBtnNext();
    afx_msg void OnBnClickedBtnRotateLeft();
    afx_msg void OnBnClickedBtnRotateRight();
    afx_msg void OnBnClickedBtnZommN();
    afx_msg void OnBnClickedBtnZoomOut();
    afx_msg void OnBnClickedBtnDelete();
    afx_msg void OnBnClickedBtnBack();
    afx_msg void OnBnClickedBtnHidden();
    afx_msg void OnBnClickedBtnHidden4();
    afx_msg void OnBnClickedBtnAdjust();
    afx_msg void OnBnClickedBtnInfo();
    afx_msg void OnEnChangeEditComment();
    afx_msg void OnEnKillfocusEditComment();
    afx_msg void OnSize(UINT nType, int cx, int cy);
    afx_msg void OnLButtonDown(UINT nFlags, CPoint point);
    afx_msg void OnPaint();
    afx_msg BOOL OnEraseBkgnd(CDC* pDC);
    afx_msg void OnNcCalcSize(BOOL bCalcValidRects, NCCALCSIZE_PARAMS* lpncsp);
    afx_msg HBRUSH OnCtlColor(CDC* pDC, CWnd* pWnd, UINT nCtlColor);
    afx_msg void OnTimer(UINT_PTR nIDEvent);
    DECLARE_MESSAGE_MAP()

public:
    // The comment box around the edit, in client coordinates: the edit's
    // rectangle with its top raised by 5 and its bottom at its top + 15.
    CRect GetCommentBox() const;

    int m_bFailed;
    CMedia* m_pMedia;
    CStatic m_wndPicture;
    CColorStatic m_stDate;
    CColorStatic m_stSize;
    CColorStatic m_edComment;
    int m_nImageWidth;
    int m_nImageHeight;
    CString m_strExt;
    CString m_strPathName;
    int m_nFileType;
    CDibBuffer m_dibView;
    RECT m_rcHome; // the screen rectangle of the host: left, top, right, bottom
    int m_iScale;
    ITRVImageProc* m_pImageProc;
    int m_nScrollX;
    int m_nScrollY;
    int m_nViewWidth;
    int m_nViewHeight;
    CToolWindow m_wndCanvas;
    CColorStatic m_stName;
    CTreeNode* m_pTreeNode;
    CBitmapButtonEx m_btnPrev;
    CBitmapButtonEx m_btnNext;
    CBitmapButtonEx m_btnZoomIn;
    CBitmapButtonEx m_btnZoomOut;
    CBitmapButtonEx m_btnRotateLeft;
    CBitmapButtonEx m_btnRotateRight;
    CBitmapButtonEx m_btnDelete;
    CBitmapButtonEx m_btnBack;
    CBitmapButtonEx m_btnAdjust;
    CBitmapButtonEx m_btnInfo;
    CKWBkgndPainter m_bkgndPainter;
    CBitmapLabel m_lblFooterDesc;
    CColorStatic m_stCaptionDate;
    CColorStatic m_stCaptionName;
    CColorStatic m_stCaptionInfo;
    CColorStatic m_stCaptionSize;
    CColorStatic m_stCaptionPath;
    CColorStatic m_stPath;
    bool m_bCommentDirty;
    int m_nLabelWidth[4]; // captions 6026, 6028, 5044, 6029

private:
    // The common part of Prev and Next: the processor of the medium left
    // behind goes, then `node` (the neighbour, or null at an end) is shown.
    void ReleaseShownPhoto();
    void StepTo(CTreeNode* node);
    bool CommentHasFocus() const;
    // The failure path of UpdateView: the read-failed picture of the home
    // folder, the editing buttons disabled.
    void ShowReadFailed();
    // The refusals shared by both rotations; true when one was shown.
    bool RotateRefused(bool bRight);
    // After a rotation: thumbnails, focus, view and footer again.
    void RotateDone(CDataNode* leaf);
    // Commits a dirty comment; the processor's refusals show their warning.
    void CommitComment(bool bOnReturn);
};

// The medium's folder below the parent of the repository, its separators
// replaced by the hyphen-path text.
CString TRVStorageLocation(const CString& strPathName);

// The open large view dialog, or null.
extern CTRVImageDlg* g_pCurrentDlg;
