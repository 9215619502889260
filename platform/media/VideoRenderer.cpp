#include "media/VideoRenderer.h"

#include "media/dshow.h"

#include <utility>
#include <vector>

namespace qvlt::media {

namespace {

constexpr const char16_t* kClassName = QVLT_VIDEO_RENDERER_CLASS;
// Posted by a streaming thread: a new frame is in the store.
constexpr UINT kFrameReady = WM_APP + 0x3e1;

// The frame scaled to the window's client size, nearest neighbour with the
// sample centres of StretchDIBits, in a DIB section: the paint is then one
// row copy, and a repaint of a frame already scaled costs only that copy.
class CScaledFrame {
public:
    CScaledFrame() = default;
    CScaledFrame(const CScaledFrame&) = delete;
    CScaledFrame& operator=(const CScaledFrame&) = delete;
    ~CScaledFrame() { Free(); }

    // Scales frame `serial` of the store onto hdc's (0, 0, width, height).
    bool Draw(HDC hdc, const FramePixels& frame, uint64_t serial, int frameWidth, int frameHeight,
              int width, int height) {
        if (!Fit(hdc, width, height)) return false;
        if (serial != m_serial || frameWidth != m_frameWidth || frameHeight != m_frameHeight) {
            Scale(frame, frameWidth, frameHeight);
            m_serial = serial;
            m_frameWidth = frameWidth;
            m_frameHeight = frameHeight;
        }
        return BitBlt(hdc, 0, 0, width, height, m_dc, 0, 0, SRCCOPY) != FALSE;
    }

private:
    // Source index of destination pixel i of n over a source of size:
    // the pixel centre (2i + 1) / 2n of the way along, as StretchDIBits samples.
    static int SourceIndex(int i, int n, int size) {
        return int((int64_t(2 * i + 1) * size) / (2 * int64_t(n)));
    }

    bool Fit(HDC hdc, int width, int height) {
        if (m_dc && width == m_width && height == m_height) return true;
        Free();
        BITMAPINFO info{};
        info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
        info.bmiHeader.biWidth = width;
        info.bmiHeader.biHeight = -height; // top-down rows
        info.bmiHeader.biPlanes = 1;
        info.bmiHeader.biBitCount = 32;
        info.bmiHeader.biCompression = BI_RGB;
        void* bits = nullptr;
        m_bitmap = CreateDIBSection(hdc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
        m_dc = m_bitmap && bits ? CreateCompatibleDC(hdc) : nullptr;
        if (!m_dc) {
            Free();
            return false;
        }
        m_old = SelectObject(m_dc, m_bitmap);
        m_bits = static_cast<uint32_t*>(bits);
        m_width = width;
        m_height = height;
        return true;
    }

    void Scale(const FramePixels& frame, int frameWidth, int frameHeight) {
        m_columns.resize(size_t(m_width));
        for (int x = 0; x < m_width; ++x)
            m_columns[size_t(x)] = SourceIndex(x, m_width, frameWidth);
        for (int y = 0; y < m_height; ++y) {
            const auto* in = reinterpret_cast<const uint32_t*>(
                frame.rows + size_t(SourceIndex(y, m_height, frameHeight)) * size_t(frame.stride));
            uint32_t* out = m_bits + size_t(y) * size_t(m_width);
            for (int x = 0; x < m_width; ++x)
                out[x] = in[m_columns[size_t(x)]] & 0xFFFFFFu; // the x byte is not colour
        }
    }

    void Free() {
        if (m_dc) {
            SelectObject(m_dc, m_old);
            DeleteDC(m_dc);
        }
        if (m_bitmap) DeleteObject(m_bitmap);
        m_dc = nullptr;
        m_bitmap = nullptr;
        m_old = nullptr;
        m_bits = nullptr;
        m_width = m_height = 0;
        m_serial = 0;
    }

    HDC m_dc = nullptr;
    HBITMAP m_bitmap = nullptr;
    HGDIOBJ m_old = nullptr;
    uint32_t* m_bits = nullptr;
    int m_width = 0;
    int m_height = 0;
    uint64_t m_serial = 0; // the store's frame now scaled; 0 for none
    int m_frameWidth = 0;
    int m_frameHeight = 0;
    std::vector<int> m_columns;
};

// What a renderer window keeps: the store it paints from, its scaled frame
// and how many of its paints drew a frame (QVLT_WM_FRAMESPAINTED).
struct RendererWindow {
    std::shared_ptr<FrameStore> frames;
    CScaledFrame scaled;
    uint64_t painted = 0;
};

RendererWindow* RendererOf(HWND hwnd) {
    return reinterpret_cast<RendererWindow*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
}

void Paint(HWND hwnd, RendererWindow* renderer) {
    PAINTSTRUCT ps;
    HDC hdc = BeginPaint(hwnd, &ps);
    RECT client;
    GetClientRect(hwnd, &client);
    // The frame is taken under the lock and scaled outside it, so the
    // streaming thread never waits for a paint.
    FramePixels frame;
    uint64_t serial = 0;
    int width = 0, height = 0;
    if (renderer) {
        std::lock_guard hold(renderer->frames->lock);
        frame = renderer->frames->pixels;
        serial = renderer->frames->frames;
        width = renderer->frames->width;
        height = renderer->frames->height;
    }
    const bool drawn =
        frame.rows && width > 0 && height > 0 &&
        (client.right <= 0 || client.bottom <= 0 ||
         renderer->scaled.Draw(hdc, frame, serial, width, height, client.right, client.bottom));
    if (drawn)
        ++renderer->painted;
    else
        FillRect(hdc, &client, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
    EndPaint(hwnd, &ps);
}

LRESULT CALLBACK RendererProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    RendererWindow* renderer = RendererOf(hwnd);
    switch (msg) {
    case kFrameReady:
        if (renderer) {
            std::lock_guard hold(renderer->frames->lock);
            renderer->frames->posted = false;
        }
        InvalidateRect(hwnd, nullptr, FALSE);
        return 0;
    case QVLT_WM_FRAMESPAINTED:
        return renderer ? LRESULT(renderer->painted) : 0;
    case WM_ERASEBKGND:
        return 1; // the paint covers the whole client area
    case WM_PAINT:
        Paint(hwnd, renderer);
        return 0;
    case WM_NCDESTROY:
        if (renderer) {
            {
                std::lock_guard hold(renderer->frames->lock);
                if (renderer->frames->window == hwnd) renderer->frames->window = nullptr;
            }
            SetWindowLongPtrW(hwnd, GWLP_USERDATA, 0);
            delete renderer;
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

void FrameStore::Deliver(FramePixels frame, int frameWidth, int frameHeight, int aspectN,
                         int aspectD, int rateN, int rateD) {
    if (!frame.rows || frameWidth <= 0 || frameHeight <= 0 ||
        int64_t(frame.stride) < int64_t(frameWidth) * 4)
        return;
    HWND target = nullptr;
    {
        std::lock_guard hold(lock);
        std::swap(pixels, frame); // the frame replaced is let go outside the lock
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
                      reinterpret_cast<LONG_PTR>(new RendererWindow{m_frames, {}}));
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
