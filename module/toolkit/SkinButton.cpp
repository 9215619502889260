/*
 * Draws a button from a strip of frames and turns mouse clicks into WM_COMMAND messages to the
 * parent. Window messages reach OnDefaultMessage, which moves m_nState between 1 and 2, repaints
 * and sends the command. The state starts at 0, where presses are ignored, so SetState has to be
 * called before the button reacts. Paint draws nothing until the bitmap behind GetBitmap has been
 * loaded.
 */
#include "module/toolkit/SkinButton.h"

#include <climits>
#include <cstdint>

#include "module/runtime/TextConvert.h"
#include "module/runtime/WideApi.h"

CSkinButton::CSkinButton() {
    CToolWindow::SetStyle(WS_CHILD | WS_VISIBLE);
}

CSkinButton::~CSkinButton() {
    m_bitmap.Free();
}

BOOL CSkinButton::Cleanup() {
    m_bitmap.Free();
    return CToolWindow::Cleanup();
}

// Declines every message, so handlers registered with AddHandler are not called for a button.
int CSkinButton::DispatchHandlers(HWND, UINT, WPARAM, LPARAM) {
    return 1;
}

HWND CSkinButton::CreateUnique(HINSTANCE instance, HWND parent, int id) {
    m_hInstance = instance;
    m_hParent = parent;
    m_nId = id;
    // The object's address differs from that of any other live button, so each gets a window class
    // that its own Cleanup can unregister.
    if (m_strClassName.empty()) {
        auto address = static_cast<uint64_t>(reinterpret_cast<intptr_t>(this));
        uint8_t bytes[8];
        for (int i = 0; i < 8; ++i)
            bytes[i] = uint8_t(address >> (8 * i));
        m_strClassName = "UTF8_" + StringToHex(BytesToHex(bytes, sizeof bytes));
    }
    WideString cls = Utf8ToWide(m_strClassName);
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.style = m_uClassStyle;
    wc.lpfnWndProc = WindowProc;
    wc.hInstance = instance;
    wc.hCursor = m_hCursor;
    wc.lpszClassName = cls.c_str();
    // Unlike in CToolWindow::Create, a class name that is still registered ends the call.
    if (!RegisterWindowClass(wc)) return nullptr;
    m_hWnd = CreateWindowExU(m_dwExStyle, m_strClassName, m_strTitle, m_dwStyle, m_nX, m_nY,
                             m_nWidth, m_nHeight, parent,
                             reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), instance, this);
    if (!m_hWnd) return nullptr;
    ShowWindow(m_hWnd, SW_SHOWNORMAL);
    UpdateWindow(m_hWnd);
    return m_hWnd;
}

void CSkinButton::Paint(HWND hwnd) {
    PAINTSTRUCT ps;
    HDC hdc = BeginPaint(hwnd, &ps);
    BITMAPINFO* info = m_bitmap.GetInfo();
    BYTE* pixels = m_bitmap.GetPixels();
    if (hdc && info && pixels) {
        // Frames are numbered from the top; the DIB origin is its lower-left
        // corner, so frame state + k - 1 starts at S - (state + k) * h.
        int strip = m_bitmap.GetHeight();
        // Highlighting moves two frames on: with five frames of 30 rows, state 1 starts at 150 -
        // 60 = 90, or highlighted at 150 - 120 = 30.
        int k = (m_bHighlight && m_nState != 0) ? 3 : 1;
        int64_t ySrc = int64_t(strip) - int64_t(m_nState + k) * m_nHeight;
        // CW_USEDEFAULT is negative as an int, so without SetSize nothing is drawn.
        if (ySrc >= INT32_MIN && ySrc <= INT32_MAX && m_nWidth > 0 && m_nHeight > 0)
            SetDIBitsToDevice(hdc, 0, 0, DWORD(m_nWidth), DWORD(m_nHeight), 0, int(ySrc), 0,
                              UINT(strip), pixels, info, DIB_RGB_COLORS);
    }
    EndPaint(hwnd, &ps);
}

void CSkinButton::Repaint() {
    if (!m_hWnd) return;
    InvalidateRect(m_hWnd, nullptr, TRUE);
    UpdateWindow(m_hWnd);
}

void CSkinButton::Command() {
    SendMessageW(m_hParent, WM_COMMAND, WPARAM(m_nId), 0);
}

int CSkinButton::OnDefaultMessage(HWND hwnd, UINT msg, WPARAM, LPARAM) {
    switch (msg) {
    case WM_PAINT:
        Paint(hwnd);
        return 0;
    case WM_LBUTTONDOWN:
        if (m_nState != 1) return 0;
        // Capture brings the button-up message here even if the pointer has left the button.
        SetCapture(hwnd);
        m_nState = 2;
        Repaint();
        // Toggle and select buttons report on the press, plain ones on the release. The state is
        // already updated when the parent's handler runs.
        if (m_bToggle || m_bSelect) Command();
        return 0;
    case WM_LBUTTONUP:
        ReleaseCapture();
        // A toggle button stays pressed until SetState changes it.
        if (m_bToggle || m_nState != 2) return 0;
        m_nState = 1;
        Repaint();
        if (!m_bSelect) Command();
        return 0;
    case WM_DESTROY:
        return 0;
    default:
        return 1;
    }
}

void CSkinButton::SetStyle(const std::string& style) {
    if (style.find("Push") == std::string::npos) return;
    if (style.find("Toggle") != std::string::npos) m_bToggle = 1;
    if (style.find("Select") != std::string::npos) m_bSelect = 1;
}

void CSkinButton::SetHighlight(int highlight) {
    m_bHighlight = highlight;
}

CBitmapImage* CSkinButton::GetBitmap() {
    return &m_bitmap;
}

int CSkinButton::GetState() {
    return m_nState;
}

void CSkinButton::SetState(int state) {
    if (m_bToggle) {
        m_nState = state;
    } else {
        // Without m_bToggle, a change between 1 and 2 is left to the mouse: SetState(2) in state 1
        // and SetState(1) in state 2 have no effect.
        if (m_nState == 0) m_nState = state;
        if (m_nState == 1 && state != 2) m_nState = state;
        if (m_nState == 2 && state != 1) m_nState = state;
    }
    Repaint();
}

void CSkinButton::Move(int x, int y) {
    m_nX = x;
    m_nY = y;
    if (!m_hWnd) return;
    SetWindowPos(m_hWnd, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    Repaint();
}

void CSkinButton::MoveX(int x) {
    RECT r{};
    GetWindowRect(m_hWnd, &r);
    // SetWindowPos takes a child's position in the parent's client coordinates, not the screen's.
    MapWindowPoints(nullptr, GetParent(m_hWnd), reinterpret_cast<POINT*>(&r), 2);
    Move(x, r.top);
}

void CSkinButton::MoveY(int y) {
    RECT r{};
    GetWindowRect(m_hWnd, &r);
    MapWindowPoints(nullptr, GetParent(m_hWnd), reinterpret_cast<POINT*>(&r), 2);
    Move(r.left, y);
}

void CSkinButton::SetUserValue(int value) {
    m_nUserValue = value;
}

int CSkinButton::GetUserValue() {
    return m_nUserValue;
}
