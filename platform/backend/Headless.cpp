// The headless backend: a virtual screen in memory, input injected by the
// caller, and an idle hook for scripted steps inside modal loops.
#include <memory>
#include <mutex>
#include <png.h>

#include "backend/headless.h"
#include "user/Backend.h"
#include "user/UserInput.h"
#include "user/winuser.h"

namespace qvlt::backend {
namespace {

// The functions in qvlt::headless reach these members directly, so they are public, and each
// access holds m_.
class Headless : public Backend {
public:
    const char* Name() const override { return "headless"; }
    SIZE ScreenSize() override {
        std::lock_guard g(m_);
        return size_;
    }
    RECT WorkArea() override {
        std::lock_guard g(m_);
        // Until SetWorkArea is called, the area follows the screen size: 1920 by 1080 gives {0, 0,
        // 1920, 1080}. After that, a new screen size leaves it unchanged.
        return hasWork_ ? work_ : RECT{0, 0, size_.cx, size_.cy};
    }
    bool Idle() override {
        std::function<bool()> hook;
        {
            std::lock_guard g(m_);
            // Copied under the lock but called outside it: a hook may itself call SetIdleHook or
            // SetScreenSize, which would deadlock on m_. The copy also keeps a hook alive that
            // replaces itself while running.
            hook = hook_;
        }
        return hook ? hook() : false;
    }

    std::mutex m_;
    SIZE size_{1920, 1080};
    RECT work_{};
    bool hasWork_ = false;
    std::function<bool()> hook_;
};

// Null when another backend is running, which turns the setters below into no-ops. The first call
// may create the backend and so settle the choice.
Headless* The() {
    return dynamic_cast<Headless*>(&Current());
}

} // namespace

std::unique_ptr<Backend> MakeHeadless() {
    return std::make_unique<Headless>();
}

namespace {
const bool registered = RegisterFactory("headless", MakeHeadless);
}

} // namespace qvlt::backend

namespace qvlt::headless {

bool Active() {
    return backend::The() != nullptr;
}

void SetScreenSize(int width, int height) {
    if (auto* h = backend::The()) {
        std::lock_guard g(h->m_);
        h->size_ = {width, height};
    }
}

void SetWorkArea(RECT area) {
    if (auto* h = backend::The()) {
        std::lock_guard g(h->m_);
        h->work_ = area;
        h->hasWork_ = true;
    }
}

void SetIdleHook(std::function<bool()> hook) {
    if (auto* h = backend::The()) {
        std::lock_guard g(h->m_);
        h->hook_ = std::move(hook);
    }
}

void SetIdleSteps(std::vector<std::function<void()>> steps) {
    auto shared = std::make_shared<std::vector<std::function<void()>>>(std::move(steps));
    // Idle copies the hook on each turn, so the position sits behind a shared pointer for all
    // copies to advance together.
    auto next = std::make_shared<size_t>(0);
    SetIdleHook([shared, next] {
        if (*next >= shared->size()) return false;
        (*shared)[(*next)++]();
        return true;
    });
}

void MouseMove(int x, int y) {
    user::InputMouseMove({x, y});
}

void MouseMoveTo(HWND hwnd, int x, int y) {
    POINT p{x, y};
    ClientToScreen(hwnd, &p);
    user::InputMouseMove(p);
}

void MouseButton(int button, bool down) {
    user::InputMouseButton(button, down);
}

void Click(HWND hwnd, int x, int y) {
    // Button input carries no position, so the move has to come first.
    MouseMoveTo(hwnd, x, y);
    user::InputMouseButton(VK_LBUTTON, true);
    user::InputMouseButton(VK_LBUTTON, false);
}

void Wheel(int delta) {
    user::InputMouseWheel(delta);
}
void Key(UINT vk, bool down) {
    user::InputKey(vk, down);
}
void PressKey(UINT vk) {
    user::InputKey(vk, true);
    user::InputKey(vk, false);
}
void Text(const std::u16string& text) {
    // Goes by UTF-16 unit: a character outside the BMP takes two calls.
    for (char16_t c : text)
        user::InputChar(c);
}

Picture Capture(HWND hwnd) {
    Picture p;
    user::Compose(hwnd, p.pixels, &p.width, &p.height);
    return p;
}

Picture CaptureScreen() {
    Picture p;
    user::ComposeScreen(p.pixels, &p.width, &p.height);
    return p;
}

bool WritePng(const Picture& pic, const std::string& path) {
    // Checked before fopen, so an empty picture does not truncate an existing file.
    if (pic.width <= 0 || pic.height <= 0) return false;
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    // A libpng error in any later call jumps back here with a nonzero result and takes the same
    // cleanup path.
    if (!png || !info || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        std::fclose(f);
        return false;
    }
    png_init_io(png, f);
    png_set_IHDR(png, info, png_uint_32(pic.width), png_uint_32(pic.height), 8, PNG_COLOR_TYPE_RGB,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    std::vector<png_byte> row(size_t(pic.width) * 3);
    for (int y = 0; y < pic.height; ++y) {
        for (int x = 0; x < pic.width; ++x) {
            uint32_t px = pic.At(x, y);
            // The casts keep the low 8 bits: 0x00123456 is written as 0x12, 0x34, 0x56.
            row[size_t(x) * 3] = png_byte(px >> 16);
            row[size_t(x) * 3 + 1] = png_byte(px >> 8);
            row[size_t(x) * 3 + 2] = png_byte(px);
        }
        png_write_row(png, row.data());
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    // Closing flushes buffered data, so a late write error still returns false.
    return std::fclose(f) == 0;
}

int PumpUntilIdle() {
    int n = 0;
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        if (msg.message == WM_QUIT) {
            // PM_REMOVE has taken the quit message, so it is posted again with its exit code for
            // the enclosing loop. Without the break, this loop would fetch it again forever.
            PostQuitMessage(int(msg.wParam));
            break;
        }
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
        ++n;
    }
    return n;
}

} // namespace qvlt::headless
