/*
 * Three MFC controls that draw themselves: a button showing one of four bitmaps by its state, a
 * label showing one bitmap, and a static text with its own colours or with no background. The
 * setters store handles or colours and invalidate the window if it exists; the paint handlers do
 * the drawing. A transparent text copies the parent and the lower siblings while it paints. That
 * copy goes stale when a label beneath it repaints, so the label ends its painting by invalidating
 * the transparent texts above it.
 */
#include "module/host/QVLTCtrl.h"

#include <algorithm>
#include <vector>

// ---- CBitmapButtonEx --------------------------------------------------------

IMPLEMENT_DYNAMIC(CBitmapButtonEx, CButton)

BEGIN_MESSAGE_MAP(CBitmapButtonEx, CButton)
ON_WM_MOUSEMOVE()
ON_WM_MOUSELEAVE()
ON_WM_ERASEBKGND()
END_MESSAGE_MAP()

CBitmapButtonEx::CBitmapButtonEx() = default;
CBitmapButtonEx::~CBitmapButtonEx() = default;

// The slots are normal, hover, pressed and disabled, as DrawItem indexes them. Slots from nCount
// on become null: with nCount 2, pressed and disabled show the normal bitmap. Only handles are
// stored and nothing here deletes them, so the caller must keep the bitmaps alive while the button
// may draw.
void CBitmapButtonEx::SetBitmaps(HBITMAP* phBitmaps, int nCount) {
    for (int i = 0; i < 4; ++i)
        m_hBitmaps[i] = phBitmaps && i < nCount ? phBitmaps[i] : nullptr;
    if (m_hWnd) Invalidate(FALSE);
}

// Disabled wins over pressed, pressed over hover. A state without a bitmap
// shows the normal one.
void CBitmapButtonEx::DrawItem(LPDRAWITEMSTRUCT lpDIS) {
    int state = 0;
    if (lpDIS->itemState & ODS_DISABLED)
        state = 3;
    else if (lpDIS->itemState & ODS_SELECTED)
        state = 2;
    else if (m_bHover)
        state = 1;
    HBITMAP bitmap = m_hBitmaps[state] ? m_hBitmaps[state] : m_hBitmaps[0];
    const RECT& rc = lpDIS->rcItem;
    if (!bitmap) {
        HBRUSH face = GetSysColorBrush(COLOR_BTNFACE);
        FillRect(lpDIS->hDC, &rc, face);
        return;
    }
    HDC memory = CreateCompatibleDC(lpDIS->hDC);
    HGDIOBJ old = SelectObject(memory, bitmap);
    BitBlt(lpDIS->hDC, rc.left, rc.top, rc.right - rc.left, rc.bottom - rc.top, memory, 0, 0,
           SRCCOPY);
    // The bitmap must leave the memory DC before that is deleted, as a bitmap can be selected into
    // one DC at a time and the next paint selects it again.
    SelectObject(memory, old);
    DeleteDC(memory);
}

void CBitmapButtonEx::OnMouseMove(UINT nFlags, CPoint point) {
    // TrackMouseEvent reports one leave and then ends, so each entry asks anew; m_bHover keeps the
    // moves in between from asking and repainting again.
    if (!m_bHover) {
        m_bHover = TRUE;
        TRACKMOUSEEVENT track{sizeof(TRACKMOUSEEVENT), TME_LEAVE, m_hWnd, 0};
        TrackMouseEvent(&track);
        Invalidate(FALSE);
    }
    CButton::OnMouseMove(nFlags, point);
}

void CBitmapButtonEx::OnMouseLeave() {
    m_bHover = FALSE;
    Invalidate(FALSE);
    CButton::OnMouseLeave();
}

// The bitmap covers the whole button; erasing first would only flicker.
BOOL CBitmapButtonEx::OnEraseBkgnd(CDC*) {
    return TRUE;
}

// ---- CBitmapLabel -------------------------------------------------------------

namespace {
void RepaintTransparentAbove(HWND hwnd);
}

IMPLEMENT_DYNAMIC(CBitmapLabel, CStatic)

BEGIN_MESSAGE_MAP(CBitmapLabel, CStatic)
ON_WM_PAINT()
ON_WM_ERASEBKGND()
END_MESSAGE_MAP()

CBitmapLabel::CBitmapLabel() = default;
CBitmapLabel::~CBitmapLabel() = default;

void CBitmapLabel::SetBitmap(HBITMAP hBitmap) {
    m_hBitmap = hBitmap;
    if (m_hWnd) Invalidate(TRUE);
}

void CBitmapLabel::OnPaint() {
    // Created even when nothing is drawn: its constructor calls BeginPaint, which validates the
    // window, and without that WM_PAINT would keep coming.
    CPaintDC dc(this);
    if (!m_hBitmap) return;
    BITMAP bm{};
    if (!GetObjectW(m_hBitmap, sizeof bm, &bm)) return;
    HDC memory = CreateCompatibleDC(dc.GetSafeHdc());
    HGDIOBJ old = SelectObject(memory, m_hBitmap);
    BitBlt(dc.GetSafeHdc(), 0, 0, bm.bmWidth, bm.bmHeight, memory, 0, 0, SRCCOPY);
    SelectObject(memory, old);
    DeleteDC(memory);
    RepaintTransparentAbove(m_hWnd);
}

// Without a bitmap the parent's pixels stay; with one, the bitmap covers.
BOOL CBitmapLabel::OnEraseBkgnd(CDC*) {
    return TRUE;
}

// ---- CColorStatic -------------------------------------------------------------

IMPLEMENT_DYNAMIC(CColorStatic, CStatic)

BEGIN_MESSAGE_MAP(CColorStatic, CStatic)
ON_WM_CTLCOLOR_REFLECT()
ON_WM_ERASEBKGND()
END_MESSAGE_MAP()

CColorStatic::CColorStatic() = default;

CColorStatic::~CColorStatic() {
    if (m_hBrush) DeleteObject(m_hBrush);
}

void CColorStatic::SetTextColor(COLORREF clrText) {
    m_clrText = clrText;
    if (m_hWnd) Invalidate(TRUE);
}

// The control owns its brush, so the old one goes before its handle is overwritten, and the
// destructor deletes the last. Transparent keeps none, as CtlColor then answers with a stock
// brush.
void CColorStatic::SetBkColor(COLORREF clrBack) {
    m_clrBack = clrBack;
    if (m_hBrush) DeleteObject(m_hBrush);
    m_hBrush = clrBack == kTransparent ? nullptr : CreateSolidBrush(clrBack);
    if (m_hWnd) Invalidate(TRUE);
}

namespace {

// Copies into `dc` what the window covers: the parent's own pixels, then the
// visible siblings below it in the z-order, bottom first. Each window keeps
// its own pixels, so this is what the screen shows under the window.
void CopyWhatIsBehind(HWND hwnd, HDC dc) {
    HWND parent = ::GetParent(hwnd);
    if (!parent) return;
    RECT mine;
    ::GetWindowRect(hwnd, &mine);
    POINT at{mine.left, mine.top};
    ::ScreenToClient(parent, &at);
    HDC from = ::GetDC(parent);
    BitBlt(dc, 0, 0, mine.right - mine.left, mine.bottom - mine.top, from, at.x, at.y, SRCCOPY);
    ::ReleaseDC(parent, from);

    // GW_HWNDNEXT walks down the z-order, so the list runs from nearest to farthest and is drawn
    // backwards to let nearer windows cover farther ones.
    std::vector<HWND> below;
    for (HWND s = ::GetWindow(hwnd, GW_HWNDNEXT); s; s = ::GetWindow(s, GW_HWNDNEXT))
        below.push_back(s);
    for (auto it = below.rbegin(); it != below.rend(); ++it) {
        if (!::IsWindowVisible(*it)) continue;
        RECT client;
        ::GetClientRect(*it, &client);
        POINT origin{0, 0};
        ::ClientToScreen(*it, &origin);
        // The overlap in screen coordinates. With this window at (100,50)-(200,80) and a sibling's
        // 100 by 20 client area at (150,40), it is (150,50)-(200,60): 50 by 10 pixels go from
        // (0,10) in the sibling to (50,0) here.
        int left = std::max<int>(mine.left, origin.x), top = std::max<int>(mine.top, origin.y);
        int right = std::min<int>(mine.right, origin.x + client.right);
        int bottom = std::min<int>(mine.bottom, origin.y + client.bottom);
        if (left >= right || top >= bottom) continue;
        HDC sibling = ::GetDC(*it);
        BitBlt(dc, left - mine.left, top - mine.top, right - left, bottom - top, sibling,
               left - origin.x, top - origin.y, SRCCOPY);
        ::ReleaseDC(*it, sibling);
    }
}

// Transparent colour statics in front of a window show its pixels: when it
// has painted anew, they copy them again.
void RepaintTransparentAbove(HWND hwnd) {
    RECT mine;
    ::GetWindowRect(hwnd, &mine);
    for (HWND s = ::GetWindow(hwnd, GW_HWNDPREV); s; s = ::GetWindow(s, GW_HWNDPREV)) {
        auto* control = dynamic_cast<CColorStatic*>(CWnd::FromHandlePermanent(s));
        RECT theirs, common;
        ::GetWindowRect(s, &theirs);
        if (control && control->GetBkColor() == CColorStatic::kTransparent &&
            ::IntersectRect(&common, &mine, &theirs))
            ::InvalidateRect(s, nullptr, FALSE);
    }
}

} // namespace

HBRUSH CColorStatic::CtlColor(CDC* pDC, UINT) {
    pDC->SetTextColor(m_clrText);
    if (m_clrBack == kTransparent) {
        // Copied before the text is drawn; the transparent mode and the null brush then keep the
        // text's drawing from covering the copy.
        CopyWhatIsBehind(m_hWnd, pDC->GetSafeHdc());
        pDC->SetBkMode(TRANSPARENT);
        return HBRUSH(GetStockObject(NULL_BRUSH));
    }
    pDC->SetBkMode(OPAQUE);
    pDC->SetBkColor(m_clrBack);
    return m_hBrush;
}

// A transparent control copies what is behind it when it paints (CtlColor).
BOOL CColorStatic::OnEraseBkgnd(CDC* pDC) {
    if (m_clrBack == kTransparent) return TRUE;
    return CStatic::OnEraseBkgnd(pDC);
}
