// CTRVImageDlg: construction, controls, layout, theme, keyboard and painting
// of the large view window.
#include "module/largeview/TRVImageDlg.h"
#include <windowsx.h>

#include "module/player/Media.h"
#include "module/player/MediaControls.h"
#include "module/toolkit/SkinButton.h"

#include "module/host/QDRDataManager.h"
#include "module/host/TRVAppConfig.h"
#include "module/host/TRVImageProc.h"
#include "module/host/TRVMediumOperations.h"
#include "module/host/TRVStringService.h"
#include "module/host/TRVTheme.h"
#include "module/largeview/ImageDlgLayout.h"
#include "module/largeview/ImageDlgTrace.h"
#include "module/runtime/Compiler.h"
#include "module/runtime/TextConvert.h"

// Runs the large view's window from creation to destruction: it attaches and lays out the
// controls, applies the theme, handles keys and clicks, edits the picture's comment and paints
// what the controls do not. OnInitDialog measures captions, builds the canvas, publishes the
// dialog in g_pCurrentDlg and only then shows the first medium. Later sizes go through OnSize,
// which lays out again and refits the picture or player. m_nFileType decides which of m_pImageProc
// and m_pMedia is in use, and m_bCommentDirty whether CommitComment has something to write.
// DestroyWindow frees both objects; the destructor merely clears the pointers.
CTRVImageDlg* g_pCurrentDlg = nullptr;

namespace {

// The default caption widths: 6026, 6028, 5044, 6029.
constexpr int kDefaultLabelWidth[4] = {73, 73, 73, 44};
// String keys of the caption texts measured, in label-width order.
constexpr const char* kMeasuredCaptionKeys[4] = {"QVLTL_Common_PhotoTime", "QVLTL_Common_FileName",
                                                 "QVLTL_Common_Path", "QVLTL_Common_Size"};
constexpr int kCommentLimit = 80;
// Has to stay equal to the literal 1 that UpdateView passes to SetTimer after opening a sound.
constexpr UINT_PTR kReshowTimer = 1;

// The host's texts are UTF-8, while the captions are measured and set through 8-bit calls, hence
// the conversion.
std::string HostText(const char* key) {
    return Utf8ToAnsi(CTRVStringService::GetInstance()->GetTextU(key));
}

// The comment brush lives as long as the module; a static pointer keeps it
// reachable.
HBRUSH CommentBrush() {
    // Created at the first call and shared by OnCtlColor and OnPaint, so no caller may delete it.
    static HBRUSH brush = ::CreateSolidBrush(TRV_COMMENT_FILL);
    return brush;
}

} // namespace

IMPLEMENT_DYNAMIC(CTRVImageDlg, CQDRDVDialog)

CTRVImageDlg::CTRVImageDlg(CWnd* pParent)
    : CQDRDVDialog(IDD_TRV_LARGEVIEW, pParent), m_bFailed(0), m_pMedia(nullptr), m_nImageWidth(0),
      m_nImageHeight(0), m_nFileType(1), m_rcHome{0, 0, 0, 0}, m_iScale(1), m_pImageProc(nullptr),
      m_nScrollX(0), m_nScrollY(0), m_nViewWidth(0), m_nViewHeight(0), m_pTreeNode(nullptr),
      m_bCommentDirty(false) {
    // Each dialog works on its own copy, because OnInitDialog may widen the columns to fit the
    // captions.
    for (int i = 0; i < 4; ++i)
        m_nLabelWidth[i] = kDefaultLabelWidth[i];
    m_strTitleKey = "TRV_TitleBar_LargeView";
    // Stays null until OnInitDialog has created the canvas; users of the pointer test it first.
    g_pCurrentDlg = nullptr;
}

CTRVImageDlg::~CTRVImageDlg() {
    CTRVLargeViewDlgTheme::Get()->ReleaseTheme();
    ReleasePreviewCanvas();
    g_pCurrentDlg = nullptr;
    m_pImageProc = nullptr; // released by DestroyWindow
    m_pMedia = nullptr;
}

BEGIN_MESSAGE_MAP(CTRVImageDlg, CQDRDVDialog)
ON_BN_CLICKED(IDC_BTN_PREV, &CTRVImageDlg::OnBnClickedBtnPrev)
ON_BN_CLICKED(IDC_BTN_NEXT, &CTRVImageDlg::OnBnClickedBtnNext)
ON_BN_CLICKED(IDC_BTN_ROTATELEFT, &CTRVImageDlg::OnBnClickedBtnRotateLeft)
ON_BN_CLICKED(IDC_BTN_ROTATERIGHT, &CTRVImageDlg::OnBnClickedBtnRotateRight)
ON_BN_CLICKED(IDC_BTN_ZOOMIN, &CTRVImageDlg::OnBnClickedBtnZommN)
ON_BN_CLICKED(IDC_BTN_ZOOMOUT, &CTRVImageDlg::OnBnClickedBtnZoomOut)
ON_BN_CLICKED(IDC_BTN_DELETE, &CTRVImageDlg::OnBnClickedBtnDelete)
ON_BN_CLICKED(IDC_BTN_BACK, &CTRVImageDlg::OnBnClickedBtnBack)
ON_BN_CLICKED(IDC_BTN_HIDDEN2, &CTRVImageDlg::OnBnClickedBtnHidden)
ON_BN_CLICKED(IDC_BTN_HIDDEN3, &CTRVImageDlg::OnBnClickedBtnHidden)
ON_BN_CLICKED(IDC_BTN_HIDDEN4, &CTRVImageDlg::OnBnClickedBtnHidden4)
ON_BN_CLICKED(IDC_BTN_ADJUST, &CTRVImageDlg::OnBnClickedBtnAdjust)
ON_BN_CLICKED(IDC_BTN_INFO, &CTRVImageDlg::OnBnClickedBtnInfo)
ON_EN_CHANGE(IDC_EDIT_COMMENT, &CTRVImageDlg::OnEnChangeEditComment)
ON_EN_KILLFOCUS(IDC_EDIT_COMMENT, &CTRVImageDlg::OnEnKillfocusEditComment)
ON_WM_SIZE()
ON_WM_LBUTTONDOWN()
ON_WM_PAINT()
ON_WM_ERASEBKGND()
ON_WM_NCCALCSIZE()
ON_WM_CTLCOLOR()
ON_WM_TIMER()
END_MESSAGE_MAP()

void CTRVImageDlg::DoDataExchange(CDataExchange* pDX) {
    CQDRDVDialog::DoDataExchange(pDX);
    // DDX_Control attaches each member to its control. Until this has run the members have no
    // window handle, which is why OnSize, RecalcLayout and others test m_hWnd before using them.
    DDX_Control(pDX, IDC_PICTURE, m_wndPicture);
    DDX_Control(pDX, IDC_VALUE_DATE, m_stDate);
    DDX_Control(pDX, IDC_VALUE_NAME, m_stName);
    DDX_Control(pDX, IDC_EDIT_COMMENT, m_edComment);
    DDX_Control(pDX, IDC_VALUE_SIZE, m_stSize);
    DDX_Control(pDX, IDC_BTN_PREV, m_btnPrev);
    DDX_Control(pDX, IDC_BTN_NEXT, m_btnNext);
    DDX_Control(pDX, IDC_BTN_ZOOMIN, m_btnZoomIn);
    DDX_Control(pDX, IDC_BTN_ZOOMOUT, m_btnZoomOut);
    DDX_Control(pDX, IDC_BTN_ROTATELEFT, m_btnRotateLeft);
    DDX_Control(pDX, IDC_BTN_ROTATERIGHT, m_btnRotateRight);
    DDX_Control(pDX, IDC_BTN_DELETE, m_btnDelete);
    DDX_Control(pDX, IDC_BTN_BACK, m_btnBack);
    DDX_Control(pDX, IDC_FOOTER_DESC, m_lblFooterDesc);
    DDX_Control(pDX, IDC_CAPTION_DATE, m_stCaptionDate);
    DDX_Control(pDX, IDC_CAPTION_NAME, m_stCaptionName);
    DDX_Control(pDX, IDC_CAPTION_INFO, m_stCaptionInfo);
    DDX_Control(pDX, IDC_CAPTION_SIZE, m_stCaptionSize);
    DDX_Control(pDX, IDC_BTN_ADJUST, m_btnAdjust);
    DDX_Control(pDX, IDC_CAPTION_PATH, m_stCaptionPath);
    DDX_Control(pDX, IDC_VALUE_PATH, m_stPath);
    DDX_Control(pDX, IDC_BTN_INFO, m_btnInfo);
}

BOOL CTRVImageDlg::OnInitDialog() {
    BeginWaitCursor();
    // Captions wider than their defaults widen their column; none shrinks.
    if (HDC hdc = ::GetDC(m_hWnd)) {
        // Measured before the base class initialises the dialog, so that the final widths are
        // there for any layout that follows.
        HGDIOBJ old = ::SelectObject(hdc, CTRVUIFontTheme::Get()->GetCaptionMeasureFont());
        for (int i = 0; i < 4; ++i) {
            const std::string text = HostText(kMeasuredCaptionKeys[i]);
            SIZE extent{};
            ::GetTextExtentPoint32A(hdc, text.c_str(), int(text.size()), &extent);
            // The first column starts at 73: a caption of 90 pixels makes it 90, one of 60 leaves
            // it at 73.
            if (extent.cx > m_nLabelWidth[i]) m_nLabelWidth[i] = extent.cx;
        }
        ::SelectObject(hdc, old);
        ::ReleaseDC(m_hWnd, hdc);
    }
    CQDRDVDialog::OnInitDialog();
    ApplyInfoVisibility();
    TRV_TRACE(5, "OnInitDialog", "Enter OnInitDialog ...");
    TRV_TRACE(2, "OnInitDialog", "Enter OnInitDialog ...");
    CString strPathName;
    // Stays empty for a node that is no CDataNode; the window then opens without a medium.
    if (auto* leaf = dynamic_cast<CDataNode*>(m_pTreeNode))
        strPathName = leaf->GetDataItem()->GetPathName();
    RecalcLayout();
    CQDRDataManagerFactory::GetDataManager()->GetDateTreeModel()->SetFocusedTreeNode(
        dynamic_cast<CQDRTreeNode*>(m_pTreeNode));
    // The canvas has to exist before the window gets its real size below, because OnSize places
    // the picture only when canvas and back buffer are there.
    CreatePreviewCanvas();
    ::SetWindowPos(m_hWnd, HWND_TOP, m_rcHome.left, m_rcHome.top, m_rcHome.right - m_rcHome.left,
                   m_rcHome.bottom - m_rcHome.top, SWP_SHOWWINDOW);
    TRV_TRACE(5, "OnInitDialog", "Leave OnInitDialog ...");
    TRV_TRACE(2, "OnInitDialog", "Leave OnInitDialog ...");
    m_stDate.SetWindowText("");
    m_stName.SetWindowText("");
    m_stSize.SetWindowText("");
    m_stPath.SetWindowText("");
    m_edComment.SetWindowText("");
    // Set before ShowMedium, since UpdateView invalidates the canvas through this pointer and
    // skips that step while it is null.
    g_pCurrentDlg = this;
    ShowMedium(strPathName);
    ApplyInfoVisibility();
    // The limit applies to what the user types; a longer stored comment set by SetWindowText is
    // not cut by it.
    m_edComment.SendMessage(EM_LIMITTEXT, kCommentLimit, 0);
    EndWaitCursor();
    return TRUE;
}

void CTRVImageDlg::RecalcLayout() {
    TRV_TRACE(5, "RecalcLayout", "Enter RecalcLayout ...");
    TRV_TRACE(3, "RecalcLayout", "Enter RecalcLayout ...");
    // A size message can arrive before the controls are attached. The Back button stands for all
    // of them here.
    if (!m_btnBack.m_hWnd || !::IsWindow(m_btnBack.m_hWnd)) {
        TRV_TRACE(5, "RecalcLayout", "Invalid window handler ...");
        TRV_TRACE_ERROR("RecalcLayout", "Invalid window handler ...");
        return;
    }
    CRect client;
    GetClientRect(&client);
    const int W = client.Width(), H = client.Height();
    m_wndPicture.MoveWindow(0, 0, W, H - TRV_PICTURE_FOOTER_HEIGHT);
    // The moves are collected and applied together, so the controls do not jump one by one. The 20
    // is only a starting capacity, which the system raises when the table has more rows.
    HDWP dwp = ::BeginDeferWindowPos(20);
    if (!dwp) {
        TRV_TRACE(5, "RecalcLayout", "memory alloc error ...");
        TRV_TRACE_ERROR("RecalcLayout", "memory alloc error ...");
        return;
    }
    // The table ends with a row whose id is 0. A row whose control is not in the dialog is
    // skipped.
    for (const TRVLayoutRow* row = g_TRVLayout; row->id; ++row) {
        HWND hwnd = ::GetDlgItem(m_hWnd, int(row->id));
        if (!hwnd) continue;
        // The place depends on the client size and on the measured caption widths, so a wider
        // caption can shift its neighbours.
        const TRVLayoutRect r = TRVLayoutPlace(*row, W, H, m_nLabelWidth);
        UINT flags = SWP_NOACTIVATE | SWP_NOZORDER;
        // A kept control retains its own size: with SWP_NOSIZE the cx and cy passed below are
        // ignored. It is also made visible.
        if (r.kept) flags |= SWP_NOSIZE | SWP_SHOWWINDOW;
        HDWP next = ::DeferWindowPos(dwp, hwnd, nullptr, r.x, r.y, r.cx, r.cy, flags);
        if (!next) return; // the batch is gone with its failure
        // The batch may move to a new handle as it grows, so the returned one must be used from
        // here on.
        dwp = next;
    }
    ::EndDeferWindowPos(dwp);
    TRV_TRACE(5, "RecalcLayout", "Leave RecalcLayout ...");
    TRV_TRACE(3, "RecalcLayout", "Leave RecalcLayout ...");
}

void CTRVImageDlg::LoadTheme() {
    CTRVAppConfig* config = CTRVAppConfig::GetInstance();
    CTRVLargeViewDlgTheme* large = CTRVLargeViewDlgTheme::Get();
    CTRVViewDlgTheme* view = CTRVViewDlgTheme::Get();
    large->LoadTheme(config->GetThemePath().GetString());

    // Pairs a button member with its bitmap set, so a single loop can treat the buttons of both
    // themes alike.
    struct ButtonTheme {
        CBitmapButtonEx CTRVImageDlg::*button;
        HBITMAP* bitmaps;
    };
    const ButtonTheme buttons[] = {
        {&CTRVImageDlg::m_btnBack, large->GetBitmaps(CTRVLargeViewDlgTheme::Back)},
        {&CTRVImageDlg::m_btnRotateLeft, large->GetBitmaps(CTRVLargeViewDlgTheme::Left)},
        {&CTRVImageDlg::m_btnRotateRight, large->GetBitmaps(CTRVLargeViewDlgTheme::Right)},
        {&CTRVImageDlg::m_btnDelete, large->GetBitmaps(CTRVLargeViewDlgTheme::Delete)},
        {&CTRVImageDlg::m_btnZoomIn, large->GetBitmaps(CTRVLargeViewDlgTheme::ZoomIn)},
        {&CTRVImageDlg::m_btnZoomOut, large->GetBitmaps(CTRVLargeViewDlgTheme::ZoomOut)},
        {&CTRVImageDlg::m_btnPrev, large->GetBitmaps(CTRVLargeViewDlgTheme::Prev)},
        {&CTRVImageDlg::m_btnNext, large->GetBitmaps(CTRVLargeViewDlgTheme::Next)},
        {&CTRVImageDlg::m_btnAdjust, view->GetBitmaps(CTRVViewDlgTheme::Adjust)},
        {&CTRVImageDlg::m_btnInfo, view->GetBitmaps(CTRVViewDlgTheme::Info)},
    };
    for (const ButtonTheme& b : buttons) {
        CBitmapButtonEx& button = this->*b.button;
        // Adjust is a push button in the template; its bitmaps need it drawn
        // by its owner like the others.
        if ((button.GetStyle() & BS_TYPEMASK) != BS_OWNERDRAW)
            button.ModifyStyle(BS_TYPEMASK, BS_OWNERDRAW);
        // Without a bitmap set the button keeps what it had. A set must hold TRV_BUTTON_STATES
        // bitmaps.
        if (b.bitmaps) button.SetBitmaps(b.bitmaps, TRV_BUTTON_STATES);
    }
    // Only a starting image: ApplyInfoVisibility replaces it with the one that fits the stored
    // setting.
    if (HBITMAP* footer = view->GetFooterDescBitmaps())
        m_lblFooterDesc.SetBitmap(footer[CTRVViewDlgTheme::FOOTER_INFO_SHOWN]);

    m_stCaptionDate.SetWindowText(HostText("QVLTL_Common_PhotoTime").c_str());
    m_stCaptionName.SetWindowText(HostText("QVLTL_Common_FileName").c_str());
    m_stCaptionInfo.SetWindowText(HostText("QVLTL_Common_Info").c_str());
    m_stCaptionSize.SetWindowText(HostText("QVLTL_Common_Size").c_str());
    m_stCaptionPath.SetWindowText(HostText("QVLTL_Common_Path").c_str());

    // The information caption is left out of this list because it lies over the footer bitmap and
    // needs a transparent background instead of the panel colour.
    CColorStatic* footerTexts[] = {&m_stCaptionDate, &m_stDate, &m_stCaptionName, &m_stName,
                                   &m_stCaptionSize, &m_stSize, &m_stCaptionPath, &m_stPath};
    for (CColorStatic* c : footerTexts) {
        c->SetTextColor(TRV_FOOTER_TEXT);
        c->SetBkColor(TRV_FOOTER_PANEL);
    }
    m_stCaptionInfo.SetTextColor(TRV_FOOTER_TEXT);
    m_stCaptionInfo.SetBkColor(CColorStatic::kTransparent);
    m_edComment.SetBkColor(TRV_COMMENT_FILL);
    m_edComment.SetTextColor(0);
    // WM_SETFONT does not hand the font over: it remains the theme's and has to outlive these
    // controls.
    const WPARAM font = reinterpret_cast<WPARAM>(CTRVUIFontTheme::Get()->GetFooterFont());
    for (CColorStatic* c : footerTexts)
        c->SendMessage(WM_SETFONT, font, TRUE);
    m_stCaptionInfo.SendMessage(WM_SETFONT, font, TRUE);
    m_edComment.SendMessage(WM_SETFONT, font, TRUE);

    SetHeaderHeight(0);
    SetHeaderDescHeight(0);
    SetFooterDescHeight(TRV_FOOTER_DESC_HEIGHT);
    m_clrBackground = TRV_DIALOG_COLOUR;
}

void CTRVImageDlg::UnloadTheme() {
    // Only the large view's own theme is released. The adjust, information and footer bitmaps
    // belong to CTRVViewDlgTheme, which LoadTheme reads but does not load.
    CTRVLargeViewDlgTheme::Get()->ReleaseTheme();
}

void CTRVImageDlg::ApplyInfoVisibility() {
    // The host's stored setting is the only source of this state, so calling the method again at
    // any time is harmless and brings the footer back in line with it.
    const bool visible = CTRVAppConfig::GetInstance()->GetInfoVisible() != 0;
    if (HBITMAP* footer = CTRVViewDlgTheme::Get()->GetFooterDescBitmaps())
        m_lblFooterDesc.SetBitmap(footer[visible ? CTRVViewDlgTheme::FOOTER_INFO_SHOWN
                                                 : CTRVViewDlgTheme::FOOTER_INFO_HIDDEN]);
    // The caption and the detail fields exclude each other: it appears just when the date, name,
    // size and path are hidden.
    if (m_stCaptionInfo.m_hWnd) m_stCaptionInfo.ShowWindow(visible ? SW_HIDE : SW_SHOW);
    CWnd* shownWithInfo[] = {&m_stCaptionDate, &m_stCaptionName, &m_stCaptionSize, &m_stCaptionPath,
                             &m_stDate,        &m_stName,        &m_stSize,        &m_stPath};
    for (CWnd* c : shownWithInfo)
        if (c->m_hWnd) c->ShowWindow(visible ? SW_SHOW : SW_HIDE);
    if (!m_hWnd) return;
    CRect client;
    GetClientRect(&client);
    // Repaints only the footer strip. With a client height of 600 it reaches from 552 to 598.
    const CRect strip(TRV_FOOTER_STRIP_LEFT, client.Height() - 48, TRV_FOOTER_STRIP_RIGHT,
                      client.Height() - 2);
    InvalidateRect(&strip, TRUE);
}

bool CTRVImageDlg::CommentHasFocus() const {
    return m_edComment.m_hWnd && ::GetFocus() == m_edComment.m_hWnd;
}

// The box is 20 pixels high whatever the edit's height is: an edit whose top lies at 500 gives 495
// to 515, with the edit's own left and right. OnPaint draws it, PreTranslateMessage tests clicks
// against it and UpdateView erases it, so the three must keep using this one method.
CRect CTRVImageDlg::GetCommentBox() const {
    CRect rc;
    m_edComment.GetWindowRect(&rc);
    ScreenToClient(&rc);
    const int top = rc.top;
    rc.top = top - 5;
    rc.bottom = top + 15;
    return rc;
}

// Sees keys and clicks before the focused control does. Returning TRUE swallows the message;
// everything else goes on to the base class.
BOOL CTRVImageDlg::PreTranslateMessage(MSG* pMsg) {
    if (pMsg->message == WM_KEYDOWN) {
        const bool inComment = CommentHasFocus();
        switch (pMsg->wParam) {
        case VK_RETURN:
            if (inComment) {
                // With nothing edited, Return only leaves the field and the key goes on to the
                // base class. An edited picture comment is written and the key ends here.
                if (!m_bCommentDirty) {
                    SetFocus();
                } else if (m_nFileType == 1 && m_pImageProc) {
                    CommitComment(true);
                    return TRUE;
                }
            }
            break;
        case VK_LEFT:
            // Inside the comment the arrows must move the caret. Elsewhere they act as Prev and
            // Next, whose handlers do nothing while their button is disabled.
            if (!inComment) {
                OnBnClickedBtnPrev();
                return TRUE;
            }
            break;
        case VK_RIGHT:
            if (!inComment) {
                OnBnClickedBtnNext();
                return TRUE;
            }
            break;
        case VK_SPACE:
            // The blank is inserted directly at the caret, and the key is swallowed so that it is
            // not translated into a second blank.
            if (inComment) {
                static const WCHAR kSpace[] = QVLT_WIDE_TEXT(" ");
                ::SendMessageW(m_edComment.m_hWnd, EM_REPLACESEL, TRUE,
                               reinterpret_cast<LPARAM>(kSpace));
                return TRUE;
            }
            break;
        default:
            break;
        }
    } else if (pMsg->message == WM_LBUTTONDOWN && m_edComment.m_hWnd &&
               m_edComment.IsWindowVisible()) {
        // The position is relative to the window that was clicked, which may be a child control,
        // so point and box are both turned into screen coordinates before they are compared.
        POINT pt{GET_X_LPARAM(pMsg->lParam), GET_Y_LPARAM(pMsg->lParam)};
        ::ClientToScreen(pMsg->hwnd, &pt);
        CRect box = GetCommentBox();
        ClientToScreen(&box);
        const bool inside = box.PtInRect(pt) != FALSE;
        const bool focused = CommentHasFocus();
        // This runs before the click is delivered. A click on Next therefore writes the comment to
        // the picture still shown, and only then does the button change the medium.
        if (!inside && focused) {
            SetFocus();
            CommitComment(false);
        } else if (inside && !focused) {
            m_edComment.ShowWindow(SW_SHOW);
            m_edComment.SetFocus();
            m_edComment.SendMessage(EM_SETSEL, 0, -1);
            m_edComment.SendMessage(EM_SCROLLCARET, 0, 0);
            return TRUE;
        }
    }
    return CQDRDVDialog::PreTranslateMessage(pMsg);
}

// Writes an edited comment to the picture, or puts the stored text back when that is refused or
// fails. bOnReturn is true for the Return key and false for a click outside the box, which gives
// up the focus first and leaves no pending edit behind.
void CTRVImageDlg::CommitComment(bool bOnReturn) {
    if (!bOnReturn) SetFocus();
    if (m_nFileType != 1 || !m_pImageProc || !m_bCommentDirty) return;
    // Reads the comment back from the picture. If that fails too, the field keeps the typed text.
    auto restore = [this] {
        SYSTEMTIME date{};
        CString comment;
        if (m_pImageProc->ReadDateAndComment(&date, &comment))
            m_edComment.SetWindowText(comment.GetString());
    };
    if (ITRVImageProc::IsReadOnly(m_strPathName)) {
        ShowErrorMessage(-5);
        restore();
        // Cleared after restore, since setting the text can raise EN_CHANGE and mark the comment
        // as edited again. After Return the flag is left alone and the focus stays in the field.
        if (!bOnReturn) m_bCommentDirty = false;
        return;
    }
    if (ITRVImageProc::IsLocked(m_strPathName)) {
        // The reason has to be in the processor before the message is shown, as
        // ShowErrorMessage(1) is also the call used after a failed write.
        m_pImageProc->SetError(-12);
        ShowErrorMessage(1);
        restore();
        if (!bOnReturn) m_bCommentDirty = false;
        return;
    }
    CString text;
    m_edComment.GetWindowText(text);
    if (m_pImageProc->WriteComment(&text)) {
        // The tree's item gets the same text, so it agrees with the file without reading it again.
        if (auto* leaf = dynamic_cast<CDataNode*>(m_pTreeNode))
            leaf->GetDataItem()->SetComment(text);
        m_bCommentDirty = false;
    } else {
        // A comment that did not reach the file must not look saved: the
        // processor's reason, then the stored text, as for the refusals.
        ShowErrorMessage(1);
        restore();
    }
    if (!bOnReturn) m_bCommentDirty = false;
    // Reached after a successful or failed write; the read-only and locked cases have already
    // returned.
    if (bOnReturn) SetFocus();
}

HBRUSH CTRVImageDlg::OnCtlColor(CDC* pDC, CWnd* pWnd, UINT nCtlColor) {
    HBRUSH brush = CQDRDVDialog::OnCtlColor(pDC, pWnd, nCtlColor);
    // Only the comment edit differs from the base class. The text background and the returned
    // brush must have the same colour, or the letters would stand on visible patches.
    if (pWnd && pWnd->m_hWnd == m_edComment.m_hWnd) {
        pDC->SetBkColor(TRV_COMMENT_FILL);
        return CommentBrush();
    }
    return brush;
}

void CTRVImageDlg::OnPaint() {
    CQDRDVDialog::OnPaint();
    // Runs after the base class has painted, so the box lies on top of the background. Other media
    // have no comment, and their edit is hidden.
    if (m_nFileType == 1 && m_edComment.m_hWnd && m_edComment.IsWindowVisible()) {
        CRect box = GetCommentBox();
        box.left -= 1;
        // A window DC is used because the base class has already finished its own paint cycle.
        HDC hdc = ::GetDC(m_hWnd);
        ::FillRect(hdc, &box, CommentBrush());
        // Right and bottom lie just outside the box, hence the minus one in the lines below: a box
        // from 495 to 515 gets its lower line at 514.
        HPEN pen = ::CreatePen(PS_SOLID, 1, TRV_COMMENT_OUTLINE);
        HGDIOBJ old = ::SelectObject(hdc, pen);
        // Clockwise from the top left corner back to it.
        ::MoveToEx(hdc, box.left, box.top, nullptr);
        ::LineTo(hdc, box.right - 1, box.top);
        ::LineTo(hdc, box.right - 1, box.bottom - 1);
        ::LineTo(hdc, box.left, box.bottom - 1);
        ::LineTo(hdc, box.left, box.top);
        ::SelectObject(hdc, old);
        ::DeleteObject(pen);
        ::ReleaseDC(m_hWnd, hdc);
        // The fill can cover the edit as well, so the edit is asked to draw its text again.
        m_edComment.Invalidate(FALSE);
    }
    // With a video open, painting ties the video window to the player's own window again and keeps
    // it a visible child, then has the control bar and its buttons redrawn.
    if (m_pMedia && m_pMedia->m_pVideoWindow) {
        m_pMedia->m_pVideoWindow->put_Owner(
            reinterpret_cast<OAHWND>(m_pMedia->m_wndVideo.GetHwnd()));
        m_pMedia->m_pVideoWindow->put_Visible(OATRUE);
        m_pMedia->m_pVideoWindow->put_WindowStyle(WS_CHILD | WS_CLIPSIBLINGS | WS_CLIPCHILDREN);
        InvalidateMediaControls(TRUE, false);
        if (HWND bar = m_pMedia->m_wndBar.GetHwnd()) ::InvalidateRect(bar, nullptr, TRUE);
    }
}

// Redraws the visible player buttons; entries without a button or window are skipped. With update
// set they paint before the call returns, otherwise with the next paint message.
void CTRVImageDlg::InvalidateMediaControls(BOOL erase, bool update) {
    for (const auto& [name, button] : g_mapMediaControls) {
        HWND hwnd = button ? button->GetHwnd() : nullptr;
        if (!hwnd || !::IsWindowVisible(hwnd)) continue;
        ::InvalidateRect(hwnd, nullptr, erase);
        if (update) ::UpdateWindow(hwnd);
    }
}

BOOL CTRVImageDlg::OnEraseBkgnd(CDC*) {
    return TRUE; // the base, the canvas and the comment box paint everything
}

void CTRVImageDlg::OnNcCalcSize(BOOL bCalcValidRects, NCCALCSIZE_PARAMS* lpncsp) {
    CQDRDVDialog::OnNcCalcSize(bCalcValidRects, lpncsp);
    // While a video is open, the bar and its buttons are redrawn at once during a frame change,
    // without erasing, instead of waiting for the next paint.
    if (!m_pMedia || !m_pMedia->m_pVideoWindow) return;
    if (HWND bar = m_pMedia->m_wndBar.GetHwnd()) {
        ::InvalidateRect(bar, nullptr, FALSE);
        ::UpdateWindow(bar);
        InvalidateMediaControls(FALSE, true);
    }
}

void CTRVImageDlg::OnTimer(UINT_PTR nIDEvent) {
    if (nIDEvent == kReshowTimer) {
        // Stopped first, so the window is hidden and shown once and not at every interval.
        KillTimer(kReshowTimer);
        ShowWindow(SW_HIDE);
        ShowWindow(SW_SHOW);
    }
    CQDRDVDialog::OnTimer(nIDEvent);
}

void CTRVImageDlg::OnSize(UINT nType, int cx, int cy) {
    CQDRDVDialog::OnSize(nType, cx, cy);
    // The first size messages can come before the controls are attached; OnInitDialog does the
    // layout itself later.
    if (!m_btnBack.m_hWnd) return;
    RecalcLayout();
    HWND canvas = m_wndCanvas.GetHwnd();
    HDC back = m_wndCanvas.GetBackBufferDC();
    if (canvas && back) {
        RECT rc;
        ::GetClientRect(canvas, &rc);
        ::FillRect(back, &rc, static_cast<HBRUSH>(::GetStockObject(WHITE_BRUSH)));
        // The view size follows the new frame before the preview is drawn into it. The back buffer
        // has been whitened above, so nothing of the old picture remains around the new one.
        if (m_nFileType == 1) {
            const CRect frame = GetFrameRect();
            m_nViewWidth = frame.Width();
            m_nViewHeight = frame.Height();
            ::MoveWindow(canvas, frame.left, frame.top, frame.Width(), frame.Height(), TRUE);
            ::ShowWindow(canvas, SW_SHOW);
            ::InvalidateRect(canvas, nullptr, TRUE);
            SetDrawPreview(canvas, back);
        }
        // A player may still exist while a picture is shown, so the type is tested as well as the
        // pointer.
        if ((m_nFileType == 2 || m_nFileType == 3) && m_pMedia) {
            PlacePlayer(canvas, back);
            ShowMediumInfo();
        }
    }
    RecalcLayout();
}

void CTRVImageDlg::PlacePlayer(HWND canvas, HDC back) {
    const CRect frame = GetFrameRect();
    ::MoveWindow(canvas, frame.left, frame.top, frame.Width(), frame.Height(), TRUE);
    ::InvalidateRect(canvas, nullptr, TRUE);
    RECT outer{};
    ::GetWindowRect(canvas, &outer);
    // Four pixels of each dimension are kept for the player's border. A canvas of 644 by 484
    // leaves 640 by 480; a video fitted to 640 by 360 puts the player at 0, 60 with a size of 644
    // by 364.
    const int cw = outer.right - outer.left - 4, ch = outer.bottom - outer.top - 4;
    // Local copies are fitted, so the video's own size stays intact for the next resize.
    int vw = m_pMedia->m_nVideoWidth, vh = m_pMedia->m_nVideoHeight;
    FitSizeInBox(vw, vh, cw, ch);
    ::MoveWindow(m_pMedia->m_wndPlayer.GetHwnd(), (cw - vw) / 2, (ch - vh) / 2, vw + 4, vh + 4,
                 TRUE);
    RECT rc;
    ::GetClientRect(canvas, &rc);
    ::FillRect(back, &rc, static_cast<HBRUSH>(::GetStockObject(WHITE_BRUSH)));
    ::InvalidateRect(canvas, nullptr, TRUE);
    ::ShowWindow(m_pMedia->m_wndPlayer.GetHwnd(), SW_SHOW);
    if (HWND video = m_pMedia->m_wndVideo.GetHwnd()) ::UpdateWindow(video);
    // An unzoomed player needs no scrolling; offsets and view size get the same values as in
    // UpdateView.
    if (m_iScale <= 1) {
        m_nScrollX = m_nScrollY = 0;
        m_nViewWidth = m_nViewHeight = 1;
        ResetScrollBars();
    }
}

void CTRVImageDlg::OnLButtonDown(UINT nFlags, CPoint point) {
    TRV_TRACE(5, "OnLButtonDown", "do OnLButtonDown ...");
    TRV_TRACE(2, "OnLButtonDown", "do OnLButtonDown ...");
    CQDRDVDialog::OnLButtonDown(nFlags, point);
}

BOOL CTRVImageDlg::DestroyWindow() {
    // Picture and player are released while the window still exists. The player is closed, freed
    // and deleted in that order, and its pointer cleared, because messages sent during destruction
    // still reach handlers such as OnNcCalcSize that test m_pMedia.
    CTRVImageProcFactory::DeleteImageProcessor(&m_pImageProc);
    if (m_pMedia) {
        m_pMedia->CloseMovie();
        m_pMedia->FreeMovie();
        delete m_pMedia;
        m_pMedia = nullptr;
    }
    return CQDRDVDialog::DestroyWindow();
}

void CTRVImageDlg::OnBnClickedBtnBack() {
    // IDCANCEL is 2, the result that TRVShowLargeImageWindow gives its caller for Back.
    EndDialog(IDCANCEL);
}

// Takes the clicks of two hidden buttons and does nothing, so the dialog stays open.
void CTRVImageDlg::OnBnClickedBtnHidden() {}

void CTRVImageDlg::OnBnClickedBtnHidden4() {
    EndDialog(TRV_RESULT_HIDDEN_BUTTON);
}

void CTRVImageDlg::OnEnChangeEditComment() {
    // Changes made by the program can arrive here too, so code that fills the field clears the
    // flag afterwards.
    m_bCommentDirty = true;
}

void CTRVImageDlg::OnEnKillfocusEditComment() {
    // Removes the selection and scrolls back to the start, so a long comment shows its beginning.
    // Writing is left to CommitComment, which the key and click handling calls.
    m_edComment.SendMessage(EM_SETSEL, 0, 0);
    m_edComment.SendMessage(EM_SCROLLCARET, 0, 0);
}

void CTRVImageDlg::OnBnClickedBtnInfo() {
    CTRVAppConfig* config = CTRVAppConfig::GetInstance();
    // Any nonzero setting becomes 0, and 0 becomes 1. It is stored before the footer is updated,
    // because ApplyInfoVisibility reads it from there.
    config->SetInfoVisible(config->GetInfoVisible() ? 0 : 1);
    ApplyInfoVisibility();
    // The parent is told after this window has changed, and SendMessage waits until it has handled
    // the message.
    if (CWnd* parent = GetParent()) parent->SendMessage(WM_TRV_INFO_VISIBLE, 0, 0);
}
