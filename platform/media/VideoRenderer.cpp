#include "media/VideoRenderer.h"

#include "media/dshow.h"

#include <algorithm>
#include <cstring>

namespace qvlt::media {

namespace {

constexpr const char16_t* kClassName = QVLT_VIDEO_RENDERER_CLASS;
// Posted by a streaming thread: a new frame is in the store.
constexpr UINT kFrameReady = WM_APP + 0x3e1;

std::shared_ptr<FrameStore>* StoreOf(HWND hwnd) {
    return reinterpret_cast<std::shared_ptr<FrameStore>*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
}

void Paint(HWND hwnd, FrameStore* frames) {
    PAINTSTRUCT ps;
    HDC hdc = BeginPaint(hwnd, &ps);
    RECT client;
    GetClientRect(hwnd, &client);
    bool drawn = false;
    if (frames) {
        std::lock_guard hold(frames->lock);
        if (frames->width > 0 && frames->height > 0) {
            BITMAPINFO info{};
            info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
            info.bmiHeader.biWidth = frames->width;
            info.bmiHeader.biHeight = -frames->height; // top-down rows
            info.bmiHeader.biPlanes = 1;
            info.bmiHeader.biBitCount = 32;
            info.bmiHeader.biCompression = BI_RGB;
            SetStretchBltMode(hdc, HALFTONE);
            StretchDIBits(hdc, 0, 0, client.right, client.bottom, 0, 0, frames->width,
                          frames->height, frames->pixels.data(), &info, DIB_RGB_COLORS, SRCCOPY);
            drawn = true;
            ++frames->painted;
        }
    }
    if (!drawn) FillRect(hdc, &client, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
    EndPaint(hwnd, &ps);
}

LRESULT CALLBACK RendererProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    std::shared_ptr<FrameStore>* store = StoreOf(hwnd);
    switch (msg) {
    case kFrameReady:
        if (store) {
            std::lock_guard hold((*store)->lock);
            (*store)->posted = false;
        }
        InvalidateRect(hwnd, nullptr, FALSE);
        return 0;
    case QVLT_WM_FRAMESPAINTED:
        if (!store) return 0;
        {
            std::lock_guard hold((*store)->lock);
            return LRESULT((*store)->painted);
        }
    case WM_ERASEBKGND:
        return 1; // the paint covers the whole client area
    case WM_PAINT:
        Paint(hwnd, store ? store->get() : nullptr);
        return 0;
    case WM_NCDESTROY:
        if (store) {
            {
                std::lock_guard hold((*store)->lock);
                if ((*store)->window == hwnd) (*store)->window = nullptr;
            }
            SetWindowLongPtrW(hwnd, GWLP_USERDATA, 0);
            delete store;
        }
        break;
    default:
        break;
    }
    return DefWindowProcW(hwnd, msg, wParam, lParam);
}

HINSTANCE Instance() {
    return GetModuleHandleW(nullptr);
}

bool RegisterRendererClass() {
    static const bool registered = [] {
        WNDCLASSEXW wc{};
        wc.cbSize = sizeof wc;
        wc.lpfnWndProc = RendererProc;
        wc.hInstance = Instance();
        wc.lpszClassName = kClassName;
        return RegisterClassExW(&wc) != 0;
    }();
    return registered;
}

} // namespace

void FrameStore::Deliver(const uint8_t* rows, int stride, int frameWidth, int frameHeight,
                         int aspectN, int aspectD, int rateN, int rateD) {
    if (frameWidth <= 0 || frameHeight <= 0 || int64_t(stride) < int64_t(frameWidth) * 4) return;
    HWND target = nullptr;
    {
        std::lock_guard hold(lock);
        pixels.resize(size_t(frameWidth) * size_t(frameHeight));
        for (int y = 0; y < frameHeight; ++y)
            std::memcpy(pixels.data() + size_t(y) * size_t(frameWidth),
                        rows + size_t(y) * size_t(stride), size_t(frameWidth) * 4);
        width = frameWidth;
        height = frameHeight;
        parN = aspectN > 0 ? aspectN : 1;
        parD = aspectD > 0 ? aspectD : 1;
        fpsN = rateN > 0 && rateD > 0 ? rateN : 0;
        fpsD = rateN > 0 && rateD > 0 ? rateD : 1;
        ++frames;
        if (window && !posted) {
            posted = true;
            target = window;
        }
    }
    // Outside the lock; a window destroyed meanwhile makes the post fail harmlessly.
    if (target && !PostMessageW(target, kFrameReady, 0, 0)) {
        std::lock_guard hold(lock);
        posted = false;
    }
}

CVideoRenderer::~CVideoRenderer() {
    Destroy();
}

void CVideoRenderer::Destroy() {
    if (!m_window) return;
    {
        std::lock_guard hold(m_frames->lock);
        m_frames->window = nullptr;
    }
    if (IsWindow(m_window)) {
        // A window is destroyed by its own thread.
        if (GetWindowThreadProcessId(m_window, nullptr) == GetCurrentThreadId())
            DestroyWindow(m_window);
        else
            PostMessageW(m_window, WM_CLOSE, 0, 0);
    }
    m_window = nullptr;
}

HRESULT CVideoRenderer::SetOwner(HWND owner) {
    if (owner == m_owner && (m_window || !owner)) return S_OK;
    Destroy();
    m_owner = owner;
    if (!owner) return S_OK;
    if (!IsWindow(owner)) {
        m_owner = nullptr;
        return E_INVALIDARG;
    }
    if (!RegisterRendererClass()) return E_FAIL;
    const DWORD style = DWORD(m_style) | WS_CHILD | (m_visible ? WS_VISIBLE : 0);
    HWND window = CreateWindowExW(0, kClassName, u"", style, m_rect.left, m_rect.top,
                                  m_rect.right - m_rect.left, m_rect.bottom - m_rect.top, owner,
                                  nullptr, Instance(), nullptr);
    if (!window) {
        m_owner = nullptr;
        return E_FAIL;
    }
    SetWindowLongPtrW(window, GWLP_USERDATA,
                      reinterpret_cast<LONG_PTR>(new std::shared_ptr<FrameStore>(m_frames)));
    {
        std::lock_guard hold(m_frames->lock);
        m_frames->window = window;
        m_frames->posted = false;
    }
    m_window = window;
    InvalidateRect(window, nullptr, FALSE);
    return S_OK;
}

void CVideoRenderer::SetStyle(LONG style) {
    m_style = style & ~LONG(WS_VISIBLE);
    if (!m_window) return;
    const LONG visible = LONG(GetWindowLongPtrW(m_window, GWL_STYLE)) & LONG(WS_VISIBLE);
    SetWindowLongPtrW(m_window, GWL_STYLE, m_style | WS_CHILD | visible);
}

void CVideoRenderer::SetVisible(bool visible) {
    m_visible = visible;
    if (m_window) ShowWindow(m_window, visible ? SW_SHOWNA : SW_HIDE);
}

void CVideoRenderer::SetPosition(const RECT& rect) {
    m_rect = rect;
    if (m_window)
        MoveWindow(m_window, rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top,
                   TRUE);
}

} // namespace qvlt::media
