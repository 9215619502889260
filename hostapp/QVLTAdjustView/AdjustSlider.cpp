/*
 * Draws a slider and turns keys and mouse into positions within a range. User input ends in
 * MoveTo, which clamps, stores, repaints and then tells the parent, while SetPos changes the
 * position silently. PosFromX and XFromPos convert over the same track, inset by half a thumb at
 * both ends, so that the thumb is drawn where a click would put it.
 */
#include "hostapp/QVLTAdjustView/AdjustSlider.h"

#include <algorithm>

namespace {

constexpr COLORREF kTrackColour = RGB(0x60, 0x60, 0x60);
constexpr COLORREF kThumbColour = RGB(0x1E, 0x7A, 0x7A);
constexpr COLORREF kFocusThumbColour = RGB(0x0A, 0x40, 0x40);
constexpr COLORREF kBackColour = RGB(0xAD, 0xD6, 0xD6);

void Fill(HDC dc, const RECT& rc, COLORREF colour) {
    HBRUSH brush = CreateSolidBrush(colour);
    FillRect(dc, &rc, brush);
    DeleteObject(brush);
}

} // namespace

BOOL CAdjustSlider::Create(const RECT& rc, CWnd* pParent, UINT nID) {
    return CreateEx(0, nullptr, "", WS_CHILD | WS_VISIBLE | WS_TABSTOP, rc.left, rc.top,
                    rc.right - rc.left, rc.bottom - rc.top,
                    pParent ? pParent->GetSafeHwnd() : nullptr,
                    reinterpret_cast<HMENU>(static_cast<UINT_PTR>(nID)));
}

void CAdjustSlider::SetRange(int nMin, int nMax) {
    // Reversed ends are swapped, because std::clamp needs the lower bound first. The position is
    // then clamped again to fit the new range.
    m_nMin = std::min(nMin, nMax);
    m_nMax = std::max(nMin, nMax);
    SetPos(m_nPos);
}

void CAdjustSlider::SetPos(int nPos) {
    m_nPos = std::clamp(nPos, m_nMin, m_nMax);
    if (m_hWnd) Invalidate(FALSE);
}

int CAdjustSlider::PosFromX(int x) const {
    CRect rc;
    GetClientRect(&rc);
    const long long track = rc.Width() - 2 * kThumbHalfWidth;
    // A window no wider than the thumb has no track to divide by.
    if (track <= 0) return m_nMin;
    const long long along = std::clamp<long long>(x - kThumbHalfWidth, 0, track);
    const long long span = static_cast<long long>(m_nMax) - m_nMin;
    // Adding half the divisor rounds to the nearest position. With a width of 420 and a range of
    // -100..100, x 210 is 205 along a track of 410, which gives 100 steps and so position 0.
    return m_nMin + static_cast<int>((along * span + track / 2) / track);
}

int CAdjustSlider::XFromPos(int nPos) const {
    CRect rc;
    GetClientRect(&rc);
    const long long track = std::max(0, rc.Width() - 2 * kThumbHalfWidth);
    const long long span = static_cast<long long>(m_nMax) - m_nMin;
    // An empty range has a single position, drawn at the left end.
    if (span <= 0) return kThumbHalfWidth;
    return kThumbHalfWidth + static_cast<int>(((nPos - m_nMin) * track + span / 2) / span);
}

void CAdjustSlider::MoveTo(int nPos, int nAction) {
    nPos = std::clamp(nPos, m_nMin, m_nMax);
    // Without a change the parent hears nothing, for instance when a key is held at the end of the
    // range.
    if (nPos == m_nPos) return;
    // The position is stored before the message goes out, because SendMessage runs the parent's
    // handler at once and that handler may call GetPos. In wParam the position is cut to 16 bits,
    // so -30 arrives as 65506 and has to be read as a signed short.
    m_nPos = nPos;
    Invalidate(FALSE);
    if (HWND parent = ::GetParent(m_hWnd))
        ::SendMessageW(parent, WM_HSCROLL, MAKEWPARAM(nAction, static_cast<WORD>(nPos)),
                       reinterpret_cast<LPARAM>(m_hWnd));
}

void CAdjustSlider::Paint() {
    PAINTSTRUCT ps;
    HDC dc = ::BeginPaint(m_hWnd, &ps);
    CRect rc;
    GetClientRect(&rc);
    // Painting covers the whole client area itself, as WM_ERASEBKGND only reports the work as
    // done; this avoids flicker.
    Fill(dc, rc, kBackColour);
    const int mid = rc.Height() / 2;
    Fill(dc, RECT{kThumbHalfWidth, mid - 1, rc.right - kThumbHalfWidth, mid + 1}, kTrackColour);
    const int x = XFromPos(m_nPos);
    const bool focused = ::GetFocus() == m_hWnd;
    Fill(dc, RECT{x - kThumbHalfWidth, 1, x + kThumbHalfWidth, rc.bottom - 1},
         focused ? kFocusThumbColour : kThumbColour);
    ::EndPaint(m_hWnd, &ps);
}

LRESULT CAdjustSlider::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_GETDLGCODE:
        // Without this answer the dialog would use the arrow keys to move the focus between
        // controls.
        return DLGC_WANTARROWS;
    case WM_KEYDOWN:
        switch (wParam) {
        case VK_LEFT:
            MoveTo(m_nPos - 1, SB_LINELEFT);
            return 0;
        case VK_RIGHT:
            MoveTo(m_nPos + 1, SB_LINERIGHT);
            return 0;
        case VK_PRIOR:
            MoveTo(m_nPos - m_nPage, SB_PAGELEFT);
            return 0;
        case VK_NEXT:
            MoveTo(m_nPos + m_nPage, SB_PAGERIGHT);
            return 0;
        case VK_HOME:
            MoveTo(m_nMin, SB_LEFT);
            return 0;
        case VK_END:
            MoveTo(m_nMax, SB_RIGHT);
            return 0;
        default:
            break;
        }
        break;
    case WM_LBUTTONDOWN:
        ::SetFocus(m_hWnd);
        ::SetCapture(m_hWnd);
        m_bDragging = true;
        // During capture the mouse may be left of the window, so x must be read as signed: 65533
        // is -3, which PosFromX takes to the start of the track.
        MoveTo(PosFromX(static_cast<short>(LOWORD(lParam))), SB_THUMBTRACK);
        return 0;
    case WM_MOUSEMOVE:
        if (m_bDragging) MoveTo(PosFromX(static_cast<short>(LOWORD(lParam))), SB_THUMBTRACK);
        return 0;
    case WM_LBUTTONUP:
        if (m_bDragging) {
            // The flag is cleared first, since releasing the capture itself sends
            // WM_CAPTURECHANGED.
            m_bDragging = false;
            ::ReleaseCapture();
        }
        return 0;
    // Losing the capture to another window also ends the drag, even though no button release
    // arrives here.
    case WM_CAPTURECHANGED:
        m_bDragging = false;
        return 0;
    case WM_SETFOCUS:
    // The thumb's colour depends on the focus, so both changes need a repaint.
    case WM_KILLFOCUS:
        Invalidate(FALSE);
        return 0;
    case WM_PAINT:
        Paint();
        return 0;
    case WM_ERASEBKGND:
        return 1;
    default:
        break;
    }
    return CWnd::WindowProc(message, wParam, lParam);
}
