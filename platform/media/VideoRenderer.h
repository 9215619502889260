// The video renderer's window: a child of the owner the graph is given, which
// paints the newest decoded frame stretched over its client area.
//
// Threads: frames arrive on GStreamer's streaming threads, which only put
// the decoded buffer into the store under its lock and post a message to the
// window; the window's own thread invalidates, scales and paints. No
// streaming or bus thread ever calls a window procedure.
#pragma once

#include <windows.h>

#include <cstdint>
#include <memory>
#include <mutex>

namespace qvlt::media {

// A decoded picture: 32-bit blue-green-red-x rows, top-down, `stride` bytes
// apart. `owner` keeps the rows alive (the decoder's buffer, mapped) for as
// long as anyone holds a copy, so a frame is never copied on its way.
struct FramePixels {
    std::shared_ptr<const void> owner;
    const uint8_t* rows = nullptr;
    int stride = 0;
};

// The newest frame, shared by the graph, its streaming threads and the window.
struct FrameStore {
    std::mutex lock;
    int width = 0;
    int height = 0;
    int parN = 1; // pixel aspect ratio of the stream
    int parD = 1;
    int fpsN = 0; // frame rate of the stream; 0 when it states none
    int fpsD = 1;
    FramePixels pixels;
    uint64_t frames = 0; // frames delivered so far; also names the newest one
    HWND window = nullptr;
    bool posted = false; // a repaint request is on its way

    // Called on a streaming thread: keeps the frame and asks the window to
    // repaint.
    void Deliver(FramePixels frame, int frameWidth, int frameHeight, int aspectN, int aspectD,
                 int rateN, int rateD);
};

class CVideoRenderer {
public:
    explicit CVideoRenderer(std::shared_ptr<FrameStore> frames) : m_frames(std::move(frames)) {}
    ~CVideoRenderer();
    CVideoRenderer(const CVideoRenderer&) = delete;
    CVideoRenderer& operator=(const CVideoRenderer&) = delete;

    // Makes the window a child of owner (created on the calling thread, which
    // then paints it); null owner destroys it.
    HRESULT SetOwner(HWND owner);
    HWND Owner() const { return m_owner; }
    HWND Window() const { return m_window; }
    // Style bits other than visibility; WS_VISIBLE stays under SetVisible.
    void SetStyle(LONG style);
    LONG Style() const { return m_style; }
    void SetVisible(bool visible);
    bool Visible() const { return m_visible; }
    void SetPosition(const RECT& rect);
    RECT Position() const { return m_rect; }

private:
    void Destroy();

    std::shared_ptr<FrameStore> m_frames;
    HWND m_owner = nullptr;
    HWND m_window = nullptr;
    LONG m_style = WS_CHILD | WS_CLIPSIBLINGS;
    bool m_visible = true;
    RECT m_rect{0, 0, 0, 0};
};

} // namespace qvlt::media
