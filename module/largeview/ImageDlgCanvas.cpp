// The preview canvas of the large view: the photo fitted at zoom factor 1,
// magnified at 2 to 5 with the canvas's scroll bars panning over it. Only
// the visible part is resampled, into m_dibView, which painting copies
// unscaled.
#include <algorithm>

#include "module/host/TRVImageProc.h"
#include "module/imaging/DibScale.h"
#include "module/largeview/ImageDlgTrace.h"
#include "module/largeview/LargeViewModule.h"
#include "module/largeview/TRVImageDlg.h"

namespace {

constexpr DWORD kCanvasStyle = 0x56300000; // child, visible, clip siblings and children, both bars
constexpr int kMaxScale = 5;

// The dialog of a canvas handler's record, which the handler frees; null
// for a missing record or context.
CTRVImageDlg* DialogOf(LPARAM lParam, LPARAM* value = nullptr) {
    // The value is copied out before the delete because the record is gone afterwards, so a
    // handler may call this only once per message and must not touch lParam again.
    auto* record = reinterpret_cast<HandlerRecord*>(lParam);
    if (!record) return nullptr;
    auto* dlg = static_cast<CTRVImageDlg*>(record->context);
    if (value) *value = record->value;
    delete record;
    return dlg;
}

void FillWhite(HWND hwnd, HDC hdc) {
    RECT rc;
    ::GetClientRect(hwnd, &rc);
    ::FillRect(hdc, &rc, static_cast<HBRUSH>(::GetStockObject(WHITE_BRUSH)));
}

// The client area leaves out scroll bars that are shown, so the result changes when a bar appears
// or goes.
SIZE ClientSize(HWND hwnd) {
    RECT rc{};
    ::GetClientRect(hwnd, &rc);
    return SIZE{rc.right - rc.left, rc.bottom - rc.top};
}

// Copies the first w x h pixels of the view bitmap to (x, y).
void CopyView(HDC hdc, const CDibBuffer& view, int x, int y, int w, int h) {
    if (!view.m_pInfo || !view.m_pPixels) return;
    // The view bitmap may be smaller than the size asked for, so the copy is cut to the pixels it
    // holds.
    w = std::min(w, view.m_nWidth);
    h = std::min(h, view.m_nHeight);
    ::StretchDIBits(hdc, x, y, w, h, 0, 0, w, h, view.m_pPixels, view.m_pInfo, DIB_RGB_COLORS,
                    SRCCOPY);
}

int OnCanvasSize(HWND, UINT, WPARAM, LPARAM lParam) {
    CTRVImageDlg* dlg = DialogOf(lParam);
    if (!dlg) return -1;
    dlg->ResetScrollBars();
    return 0;
}

// One handler serves both bars. The high word of wParam is a position only for thumb codes, and
// ScrollView reads it only for SB_THUMBTRACK.
int OnCanvasScroll(HWND, UINT msg, WPARAM wParam, LPARAM lParam) {
    CTRVImageDlg* dlg = DialogOf(lParam);
    if (!dlg) return -1;
    dlg->ScrollView(msg == WM_HSCROLL ? SB_HORZ : SB_VERT, LOWORD(wParam), HIWORD(wParam));
    return 0;
}

// Painting goes through the back buffer: DrawPreview refills it from m_dibView without resampling,
// then it is copied to the window. With no drawable image, the buffer is shown as it was last
// filled.
int OnCanvasPaint(HWND hwnd, UINT, WPARAM, LPARAM lParam) {
    CTRVImageDlg* dlg = DialogOf(lParam);
    if (!dlg) return -1;
    HDC back = dlg->m_wndCanvas.GetBackBufferDC();
    if (!back) return 1;
    PAINTSTRUCT ps;
    HDC hdc = ::BeginPaint(hwnd, &ps);
    if (dlg->m_pImageProc && dlg->m_pImageProc->IsDrawable()) dlg->DrawPreview(hwnd, back);
    dlg->m_wndCanvas.DrawBackBuffer(hdc);
    ::EndPaint(hwnd, &ps);
    return 0;
}

int OnCanvasPointer(HWND hwnd, UINT, WPARAM, LPARAM lParam) {
    CTRVImageDlg* dlg = DialogOf(lParam);
    if (!dlg) return -1;
    dlg->UpdateViewSize(hwnd);
    return 0;
}

// CreatePreviewCanvas and ReleasePreviewCanvas both walk this table, so an entry added here is
// registered and removed alike.
constexpr struct {
    UINT msg;
    MessageHandlerProc handler;
} kCanvasHandlers[] = {
    {WM_SIZE, OnCanvasSize},   {WM_HSCROLL, OnCanvasScroll},      {WM_VSCROLL, OnCanvasScroll},
    {WM_PAINT, OnCanvasPaint}, {WM_LBUTTONDOWN, OnCanvasPointer}, {WM_MOUSEMOVE, OnCanvasPointer},
};

} // namespace

// Shrinks w x h to fit into W x H with the proportions kept. It never enlarges, and sizes of zero
// or less leave w and h as they are. The height test uses the result of the width step: 4000 x
// 3000 in 800 x 500 becomes 800 x 600, then 666 x 500. The products are 64-bit so that large
// pictures cannot overflow them.
void CTRVImageDlg::FitSizeInBox(int& w, int& h, int W, int H) {
    if (W <= 0 || H <= 0 || w <= 0 || h <= 0) return;
    if (W < w) {
        h = int(static_cast<long long>(W) * h / w);
        w = W;
    }
    if (H < h) {
        w = int(static_cast<long long>(H) * w / h);
        h = H;
    }
}

// The picture control's rectangle in the dialog's client coordinates, which MoveWindow needs for
// the canvas, a child of the dialog.
CRect CTRVImageDlg::GetFrameRect() const {
    CRect rc;
    m_wndPicture.GetWindowRect(&rc);
    ScreenToClient(&rc);
    return rc;
}

void CTRVImageDlg::CreatePreviewCanvas() {
    // The handlers are registered before the window exists, with the dialog as the context that
    // DialogOf later takes from the record.
    for (const auto& h : kCanvasHandlers)
        m_wndCanvas.AddHandler(h.msg, h.handler, this);
    m_wndCanvas.SetStyle(kCanvasStyle);
    HWND canvas = m_wndCanvas.CreateUnique(TRVLargeViewExtensionModule().hModule, m_hWnd, 1);
    if (!canvas) return;
    ::SetWindowPos(canvas, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    m_wndCanvas.CreateBackBuffer();
    m_wndPicture.ShowWindow(SW_HIDE);
    if (HDC back = m_wndCanvas.GetBackBufferDC()) FillWhite(canvas, back);
    const CRect frame = GetFrameRect();
    // Set before MoveWindow, since the resulting WM_SIZE leads to ResetScrollBars, which reads the
    // view size.
    m_nViewWidth = frame.Width();
    m_nViewHeight = frame.Height();
    ::MoveWindow(canvas, frame.left, frame.top, frame.Width(), frame.Height(), TRUE);
    ::ShowWindow(canvas, SW_SHOW);
    ::InvalidateRect(canvas, nullptr, FALSE);
    ::UpdateWindow(canvas);
}

void CTRVImageDlg::ReleasePreviewCanvas() {
    m_dibView.Free();
    // The handlers go before the window does, so that messages sent during its destruction no
    // longer reach this dialog.
    for (const auto& h : kCanvasHandlers)
        m_wndCanvas.RemoveHandler(h.msg, h.handler);
    if (HWND canvas = m_wndCanvas.GetHwnd(); canvas && ::IsWindow(canvas)) ::DestroyWindow(canvas);
    m_wndCanvas.Cleanup();
}

void CTRVImageDlg::InvalidateCanvas(BOOL bErase) {
    if (HWND canvas = m_wndCanvas.GetHwnd()) ::InvalidateRect(canvas, nullptr, bErase);
}

namespace {

// One scroll bar over a view of `view` pixels seen `page` at a time, at `pos`;
// zoomed, the bar stays shown even when nothing can scroll.
void SetViewScrollBar(HWND canvas, int bar, int view, int page, int pos, bool zoomed) {
    // Windows lets a bar travel to max - page + 1, so a maximum of view - 1 makes view - page the
    // last position: a view of 1600 with a page of 800 scrolls from 0 to 800.
    SCROLLINFO si{sizeof si,
                  SIF_RANGE | SIF_PAGE | SIF_POS,
                  0,
                  std::max(view - 1, 0),
                  UINT(std::max(page, 0)),
                  pos,
                  0};
    if (zoomed) si.fMask |= SIF_DISABLENOSCROLL;
    ::SetScrollInfo(canvas, bar, &si, TRUE);
}

} // namespace

// Clamps the pan offsets to the current view and canvas sizes and sets both bars to match.
// m_nScrollX and m_nScrollY count from the centred position, so 0 shows the middle of the photo,
// while a bar position counts from the left or top edge.
void CTRVImageDlg::ResetScrollBars() {
    HWND canvas = m_wndCanvas.GetHwnd();
    if (!canvas) return;
    const SIZE page = ClientSize(canvas);
    auto axis = [&](int bar, int view, int pageSize, int& scroll) {
        const int range = view - pageSize;
        const int span = std::max(range, 0);
        // With a view of 1600 and a page of 800 the range is 800: offset 0 gives position 400, and
        // offset 500 gives 900, which is cut to 800 and stored back as offset 400.
        const int pos = std::clamp(scroll + range / 2, 0, span);
        SetViewScrollBar(canvas, bar, view, pageSize, pos, m_iScale >= 2);
        scroll = pos - range / 2;
    };
    axis(SB_HORZ, m_nViewWidth, page.cx, m_nScrollX);
    axis(SB_VERT, m_nViewHeight, page.cy, m_nScrollY);
    // A view smaller than the canvas has a negative range, so the conversion back leaves a false
    // offset: 600 in 800 gives position 0 and offset 100. Such a view has nothing to pan and stays
    // centred.
    if (m_nViewWidth < page.cx) m_nScrollX = 0;
    if (m_nViewHeight < page.cy) m_nScrollY = 0;
}

// Turns the stored offset into a bar position, moves it by the scroll code, clamps it and stores
// it back as an offset. The visible part is then resampled at once, because painting only copies
// m_dibView.
void CTRVImageDlg::ScrollView(int nBar, int nCode, int nThumb) {
    HWND canvas = m_wndCanvas.GetHwnd();
    const SIZE client = ClientSize(canvas);
    const bool horz = nBar == SB_HORZ;
    const int page = horz ? client.cx : client.cy;
    const int view = horz ? m_nViewWidth : m_nViewHeight;
    int& scroll = horz ? m_nScrollX : m_nScrollY;
    const int range = view - page;
    int pos = scroll + range / 2;
    // The vertical codes have the same values as these horizontal ones, so one switch serves both
    // bars. A page step is nine tenths of the canvas, which keeps a tenth of the old view in
    // sight.
    switch (nCode) {
    case SB_LINELEFT:
        pos -= page / 10;
        break;
    case SB_LINERIGHT:
        pos += page / 10;
        break;
    case SB_PAGELEFT:
        pos -= 9 * page / 10;
        break;
    case SB_PAGERIGHT:
        pos += 9 * page / 10;
        break;
    case SB_THUMBTRACK:
        pos = nThumb;
        break;
    default:
        break;
    }
    pos = std::clamp(pos, 0, std::max(range, 0));
    SetViewScrollBar(canvas, nBar, view, page, pos, m_iScale >= 2);
    scroll = pos - range / 2;
    if (HDC back = m_wndCanvas.GetBackBufferDC()) SetDrawPreview(canvas, back);
    ::InvalidateRect(canvas, nullptr, FALSE);
}

// Recomputes the zoomed view size from the fitted photo and the canvas. At factor 1 nothing
// changes, as there is nothing to pan.
void CTRVImageDlg::UpdateViewSize(HWND hCanvas) {
    if (m_iScale < 2 || !m_pImageProc) return;
    const CDibBuffer* picture = m_pImageProc->GetImage(2);
    if (!picture) return;
    const SIZE client = ClientSize(hCanvas);
    int fw = picture->m_nWidth, fh = picture->m_nHeight;
    FitSizeInBox(fw, fh, client.cx, client.cy);
    m_nViewWidth = m_iScale * fw;
    m_nViewHeight = m_iScale * fh;
}

// Resamples the visible part of the photo into m_dibView; hdc itself only gets the white fill. It
// must run after a change of zoom or pan and before the canvas is invalidated, because DrawPreview
// shows whatever m_dibView holds.
void CTRVImageDlg::SetDrawPreview(HWND hCanvas, HDC hdc) {
    TRV_TRACE(5, "SetDrawPreview", "Enter SetDrawPreview ...");
    TRV_TRACE(2, "SetDrawPreview", "Enter SetDrawPreview ...");
    FillWhite(hCanvas, hdc);
    if (m_nFileType != 1 || !m_pImageProc || !m_pImageProc->IsDrawable() || m_strPathName.IsEmpty())
        return;
    const CDibBuffer* picture = m_pImageProc->GetImage(2);
    if (!picture) return;
    const int pw = picture->m_nWidth, ph = picture->m_nHeight;
    const SIZE client = ClientSize(hCanvas);
    int fw = pw, fh = ph;
    FitSizeInBox(fw, fh, client.cx, client.cy);
    if (m_iScale <= 1) {
        m_nScrollX = m_nScrollY = 0;
        ::SetStretchBltMode(hdc, COLORONCOLOR);
        if (m_dibView.Create(fw, fh, 24)) ScaleDibRegion(m_dibView, *picture, 0, 0, pw, ph);
    } else {
        m_nViewWidth = m_iScale * fw;
        m_nViewHeight = m_iScale * fh;
        // Needs the view size set just above, and must come before the source rectangle is worked
        // out, since it clamps the offsets used there.
        ResetScrollBars();
        const int dw =
            client.cx > 0 && m_nViewWidth > 0 ? std::min<int>(client.cx, m_nViewWidth) : 1;
        const int dh =
            client.cy > 0 && m_nViewHeight > 0 ? std::min<int>(client.cy, m_nViewHeight) : 1;
        if (m_dibView.Create(dw, dh, 24)) {
            // Products as unsigned numbers, as the pan offsets can be negative
            // only by less than half the view.
            auto part = [](int size, int shown, int view) {
                // Photo pixels covered by the shown part: with a photo 4000 wide, a view of 1600
                // and 800 shown, 4000 * 800 / 1600 = 2000.
                return view > 0
                           ? std::min(int(unsigned(size) * unsigned(shown) / unsigned(view)), size)
                           : 1;
            };
            auto start = [](int scroll, int view, int shown, int size) {
                if (view <= 0) return 0;
                // The first photo pixel shown. With the same numbers, offset 0 gives 400 * 4000 /
                // 1600 = 1000, the middle half of the photo; offset 400 gives 2000, which ends
                // exactly at the right edge.
                return int(unsigned(scroll + (view - shown) / 2) * unsigned(size) / unsigned(view));
            };
            const int sw = part(pw, dw, m_nViewWidth), sh = part(ph, dh, m_nViewHeight);
            const int sx = start(m_nScrollX, m_nViewWidth, dw, pw);
            const int sy = start(m_nScrollY, m_nViewHeight, dh, ph);
            ScaleDibRegion(m_dibView, *picture, sx, sy, sw, sh);
        }
    }
    TRV_TRACE(5, "SetDrawPreview", "Leave SetDrawPreview ...");
    TRV_TRACE(2, "SetDrawPreview", "Leave SetDrawPreview ...");
}

// Places m_dibView in the back buffer. The sizes are worked out as in SetDrawPreview and have to
// stay in step with it, or the bitmap is cut or off centre.
void CTRVImageDlg::DrawPreview(HWND hCanvas, HDC hdc) {
    TRV_TRACE(5, "DrawPreview", "Enter DrawPreview ...");
    TRV_TRACE(2, "DrawPreview", "Enter DrawPreview ...");
    FillWhite(hCanvas, hdc);
    if (m_nFileType != 1 || m_strPathName.IsEmpty() || !m_pImageProc) return;
    const CDibBuffer* picture = m_pImageProc->GetImage(2);
    if (!picture) return;
    const SIZE client = ClientSize(hCanvas);
    int fw = picture->m_nWidth, fh = picture->m_nHeight;
    FitSizeInBox(fw, fh, client.cx, client.cy);
    if (m_iScale <= 1) {
        m_nScrollX = m_nScrollY = 0;
        ::SetStretchBltMode(hdc, COLORONCOLOR);
        // Centred, then moved by a fixed 2 pixels right and 5 down; the zoomed branch has no such
        // shift.
        CopyView(hdc, m_dibView, (client.cx - fw) / 2 + 2, (client.cy - fh) / 2 + 5, fw, fh);
    } else {
        m_nViewWidth = m_iScale * fw;
        m_nViewHeight = m_iScale * fh;
        ResetScrollBars();
        const int dw =
            client.cx > 0 && m_nViewWidth > 0 ? std::min<int>(client.cx, m_nViewWidth) : 1;
        const int dh =
            client.cy > 0 && m_nViewHeight > 0 ? std::min<int>(client.cy, m_nViewHeight) : 1;
        CopyView(hdc, m_dibView, (client.cx - dw) / 2, (client.cy - dh) / 2, dw, dh);
    }
    TRV_TRACE(5, "DrawPreview", "Leave DrawPreview ...");
    TRV_TRACE(2, "DrawPreview", "Leave DrawPreview ...");
}

void CTRVImageDlg::OnBnClickedBtnZommN() {
    TRV_TRACE(5, "OnBnClickedBtnZommN", "Enter OnBnClickedBtnZommN ...");
    TRV_TRACE(2, "OnBnClickedBtnZommN", "Enter OnBnClickedBtnZommN ...");
    if (m_nFileType == 2 || m_nFileType == 3) {
        ShowErrorMessage(-15);
        return;
    }
    if (m_iScale <= 1) {
        m_nScrollX = m_nScrollY = 0;
        // A view of one pixel leaves nothing to scroll, so ResetScrollBars empties both bars
        // before the first magnified view is set up.
        m_nViewWidth = m_nViewHeight = 1;
        ResetScrollBars();
    }
    if (m_iScale >= kMaxScale) return;
    const int s = ++m_iScale;
    if (HWND canvas = m_wndCanvas.GetHwnd()) {
        // A temporary range, not redrawn; ResetScrollBars sets the real one when SetDrawPreview
        // draws the magnified photo.
        SCROLLINFO si{sizeof si, SIF_RANGE | SIF_PAGE | SIF_POS, 0, 2, 1, 0, 0};
        ::SetScrollInfo(canvas, SB_HORZ, &si, FALSE);
        ::SetScrollInfo(canvas, SB_VERT, &si, FALSE);
    }
    m_nScrollX = m_nScrollX * (s + 1) / s;
    m_nScrollY = m_nScrollY * (s + 1) / s;
    m_iScale = std::clamp(m_iScale, 1, kMaxScale);
    if (HWND canvas = m_wndCanvas.GetHwnd())
        if (HDC back = m_wndCanvas.GetBackBufferDC()) SetDrawPreview(canvas, back);
    InvalidateCanvas(TRUE);
    UpdateButtonState();
    TRV_TRACE(5, "OnBnClickedBtnZommN", "Leave OnBnClickedBtnZommN ...");
    TRV_TRACE(2, "OnBnClickedBtnZommN", "Leave OnBnClickedBtnZommN ...");
}

void CTRVImageDlg::OnBnClickedBtnZoomOut() {
    TRV_TRACE(5, "OnBnClickedBtnZoomOut", "Enter OnBnClickedBtnZoomOut ...");
    TRV_TRACE(2, "OnBnClickedBtnZoomOut", "Enter OnBnClickedBtnZoomOut ...");
    if (m_nFileType == 2 || m_nFileType == 3) {
        ShowErrorMessage(-15);
        return;
    }
    if (m_iScale <= 1) return;
    // Between magnified steps the offsets are not rescaled; ResetScrollBars, called by
    // SetDrawPreview, cuts them to the smaller range. From factor 3 to 2 with a fitted width and
    // canvas of 800, offset 800 becomes 400, still at the right edge.
    if (--m_iScale == 1) {
        m_nScrollX = m_nScrollY = 0;
        m_nViewWidth = m_nViewHeight = 1;
        ResetScrollBars();
    }
    if (HWND canvas = m_wndCanvas.GetHwnd())
        if (HDC back = m_wndCanvas.GetBackBufferDC()) SetDrawPreview(canvas, back);
    InvalidateCanvas(TRUE);
    UpdateButtonState();
    TRV_TRACE(5, "OnBnClickedBtnZoomOut", "Leave OnBnClickedBtnZoomOut ...");
    TRV_TRACE(2, "OnBnClickedBtnZoomOut", "Leave OnBnClickedBtnZoomOut ...");
}
