// The real-display backend: one SDL window per visible top-level window,
// showing that window composed with its children, and SDL input fed into the
// window layer through the same entry points as injected input.
//
// Every SDL call runs on one display thread owned by the backend. The window
// layer's threads only record what changed and wake that thread with a user
// event; input goes the other way as posted messages, which wake the message
// loops by themselves.
#include <SDL.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <future>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "backend/XErrors.h"
#include "kernel/Text.h"
#include "user/Backend.h"
#include "user/UserInput.h"
#include "user/winuser.h"

namespace qvlt::backend {
namespace {

// Keys by position (scancode), so that the virtual key does not depend on the
// keyboard layout, as on a US keyboard.
UINT VirtualKey(SDL_Scancode sc) {
    if (sc >= SDL_SCANCODE_A && sc <= SDL_SCANCODE_Z) return UINT('A' + (sc - SDL_SCANCODE_A));
    if (sc >= SDL_SCANCODE_1 && sc <= SDL_SCANCODE_9) return UINT('1' + (sc - SDL_SCANCODE_1));
    if (sc >= SDL_SCANCODE_F1 && sc <= SDL_SCANCODE_F12) return VK_F1 + UINT(sc - SDL_SCANCODE_F1);
    if (sc >= SDL_SCANCODE_KP_1 && sc <= SDL_SCANCODE_KP_9)
        return VK_NUMPAD0 + 1 + UINT(sc - SDL_SCANCODE_KP_1);
    switch (sc) {
    case SDL_SCANCODE_0:
        return '0';
    case SDL_SCANCODE_KP_0:
        return VK_NUMPAD0;
    case SDL_SCANCODE_RETURN:
    case SDL_SCANCODE_KP_ENTER:
        return VK_RETURN;
    case SDL_SCANCODE_ESCAPE:
        return VK_ESCAPE;
    case SDL_SCANCODE_BACKSPACE:
        return VK_BACK;
    case SDL_SCANCODE_TAB:
        return VK_TAB;
    case SDL_SCANCODE_SPACE:
        return VK_SPACE;
    case SDL_SCANCODE_LSHIFT:
    case SDL_SCANCODE_RSHIFT:
        return VK_SHIFT;
    case SDL_SCANCODE_LCTRL:
    case SDL_SCANCODE_RCTRL:
        return VK_CONTROL;
    case SDL_SCANCODE_LALT:
    case SDL_SCANCODE_RALT:
        return VK_MENU;
    case SDL_SCANCODE_LGUI:
    case SDL_SCANCODE_RGUI:
        return VK_LWIN;
    case SDL_SCANCODE_APPLICATION:
        return VK_APPS;
    case SDL_SCANCODE_PAGEUP:
        return VK_PRIOR;
    case SDL_SCANCODE_PAGEDOWN:
        return VK_NEXT;
    case SDL_SCANCODE_END:
        return VK_END;
    case SDL_SCANCODE_HOME:
        return VK_HOME;
    case SDL_SCANCODE_LEFT:
        return VK_LEFT;
    case SDL_SCANCODE_UP:
        return VK_UP;
    case SDL_SCANCODE_RIGHT:
        return VK_RIGHT;
    case SDL_SCANCODE_DOWN:
        return VK_DOWN;
    case SDL_SCANCODE_INSERT:
        return VK_INSERT;
    case SDL_SCANCODE_DELETE:
        return VK_DELETE;
    case SDL_SCANCODE_PAUSE:
        return VK_PAUSE;
    case SDL_SCANCODE_CAPSLOCK:
        return VK_CAPITAL;
    case SDL_SCANCODE_PRINTSCREEN:
        return VK_SNAPSHOT;
    case SDL_SCANCODE_NUMLOCKCLEAR:
        return VK_NUMLOCK;
    case SDL_SCANCODE_SCROLLLOCK:
        return VK_SCROLL;
    case SDL_SCANCODE_KP_MULTIPLY:
        return VK_MULTIPLY;
    case SDL_SCANCODE_KP_PLUS:
        return VK_ADD;
    case SDL_SCANCODE_KP_MINUS:
        return VK_SUBTRACT;
    case SDL_SCANCODE_KP_PERIOD:
        return VK_DECIMAL;
    case SDL_SCANCODE_KP_DIVIDE:
        return VK_DIVIDE;
    case SDL_SCANCODE_SEMICOLON:
        return VK_OEM_1;
    case SDL_SCANCODE_EQUALS:
        return VK_OEM_PLUS;
    case SDL_SCANCODE_COMMA:
        return VK_OEM_COMMA;
    case SDL_SCANCODE_MINUS:
        return VK_OEM_MINUS;
    case SDL_SCANCODE_PERIOD:
        return VK_OEM_PERIOD;
    case SDL_SCANCODE_SLASH:
        return VK_OEM_2;
    case SDL_SCANCODE_GRAVE:
        return VK_OEM_3;
    case SDL_SCANCODE_LEFTBRACKET:
        return VK_OEM_4;
    case SDL_SCANCODE_BACKSLASH:
        return VK_OEM_5;
    case SDL_SCANCODE_RIGHTBRACKET:
        return VK_OEM_6;
    case SDL_SCANCODE_APOSTROPHE:
        return VK_OEM_7;
    default:
        return 0;
    }
}

SDL_SystemCursor SystemCursor(LPCWSTR id) {
    static const struct {
        LPCWSTR id;
        SDL_SystemCursor sdl;
    } kCursors[] = {
        {IDC_IBEAM, SDL_SYSTEM_CURSOR_IBEAM},
        {IDC_WAIT, SDL_SYSTEM_CURSOR_WAIT},
        {IDC_CROSS, SDL_SYSTEM_CURSOR_CROSSHAIR},
        {IDC_SIZENWSE, SDL_SYSTEM_CURSOR_SIZENWSE},
        {IDC_SIZENESW, SDL_SYSTEM_CURSOR_SIZENESW},
        {IDC_SIZEWE, SDL_SYSTEM_CURSOR_SIZEWE},
        {IDC_SIZENS, SDL_SYSTEM_CURSOR_SIZENS},
        {IDC_SIZEALL, SDL_SYSTEM_CURSOR_SIZEALL},
        {IDC_NO, SDL_SYSTEM_CURSOR_NO},
        {IDC_HAND, SDL_SYSTEM_CURSOR_HAND},
        {IDC_APPSTARTING, SDL_SYSTEM_CURSOR_WAITARROW},
    };
    for (const auto& c : kCursors)
        if (c.id == id) return c.sdl;
    return SDL_SYSTEM_CURSOR_ARROW;
}

class Sdl : public Backend {
public:
    ~Sdl() override {
        if (!thread_.joinable()) return;
        // exit() on the display thread itself (Xlib does that when the
        // server goes away) cannot wait for it.
        if (thread_.get_id() == std::this_thread::get_id()) {
            thread_.detach();
            return;
        }
        stop_ = true;
        Wake();
        thread_.join();
    }

    // Starts the display thread; an empty string on success, else the reason.
    std::string Start() {
        std::promise<std::string> ready;
        auto result = ready.get_future();
        thread_ = std::thread([this, &ready] { Run(ready); });
        std::string error = result.get();
        if (!error.empty()) thread_.join();
        return error;
    }

    const char* Name() const override { return "sdl"; }
    SIZE ScreenSize() override {
        std::lock_guard g(m_);
        return screen_;
    }
    RECT WorkArea() override {
        std::lock_guard g(m_);
        return work_;
    }
    void WindowChanged(HWND top) override {
        {
            std::lock_guard g(m_);
            changed_.insert(top);
        }
        Wake();
    }
    void WindowDestroyed(HWND top) override {
        {
            std::lock_guard g(m_);
            destroyed_.insert(top);
        }
        Wake();
    }
    void Present(HWND top) override {
        {
            std::lock_guard g(m_);
            present_.insert(top);
        }
        Wake();
    }
    void CursorChanged(HCURSOR cursor) override {
        {
            std::lock_guard g(m_);
            cursor_ = cursor;
            cursorDirty_ = true;
        }
        Wake();
    }
    void WarpPointer(POINT screen) override {
        {
            std::lock_guard g(m_);
            warp_ = screen;
            warpDirty_ = true;
        }
        Wake();
    }
    void TextInput(bool on) override {
        {
            std::lock_guard g(m_);
            textWanted_ = on;
        }
        Wake();
    }

private:
    struct Win {
        SDL_Window* sdl = nullptr;
        bool shown = false;
        std::u16string title;
    };

    // Thread-safe: SDL_PushEvent may be called from any thread. Wakes are
    // merged while one is still queued.
    void Wake() {
        if (wakeQueued_.exchange(true)) return;
        SDL_Event e{};
        e.type = wakeEvent_;
        if (SDL_PushEvent(&e) != 1) wakeQueued_ = false;
    }

    static std::string Driver() {
        const char* forced = std::getenv("SDL_VIDEODRIVER");
        if (forced && *forced) return forced;
        const char* x = std::getenv("DISPLAY");
        if (x && *x) return "x11";
        const char* w = std::getenv("WAYLAND_DISPLAY");
        if (w && *w) return "wayland";
        return {};
    }

    void Run(std::promise<std::string>& ready) {
        std::string driver = Driver();
        if (driver.empty()) {
            ready.set_value("no display (DISPLAY and WAYLAND_DISPLAY are unset)");
            return;
        }
        // Without the hint SDL quietly falls back to an offscreen driver.
        SDL_SetHint(SDL_HINT_VIDEODRIVER, driver.c_str());
        SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
        SDL_SetHint(SDL_HINT_MOUSE_FOCUS_CLICKTHROUGH, "1");
        // The X11 framebuffer itself: by default SDL would back window
        // surfaces with an OpenGL renderer (a software one without a GPU),
        // which loads a compiler and its threads for a plain copy.
        SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
        if (SDL_Init(SDL_INIT_VIDEO) != 0) {
            ready.set_value("SDL cannot open the display: " + std::string(SDL_GetError()));
            SDL_Quit();
            return;
        }
        const char* got = SDL_GetCurrentVideoDriver();
        if (!got || driver != got) {
            ready.set_value("SDL opened the video driver " + std::string(got ? got : "(none)") +
                            " instead of " + driver);
            SDL_Quit();
            return;
        }
        if (driver == "x11") TolerateVanishedXWindows();
        wakeEvent_ = SDL_RegisterEvents(1);
        // Text input is on by default; it is wanted only while an edit control
        // has the focus.
        SDL_StopTextInput();
        ReadDisplay();
        ready.set_value({});

        while (!stop_) {
            SDL_Event e;
            if (SDL_WaitEventTimeout(&e, 500)) {
                Handle(e);
                while (SDL_PollEvent(&e))
                    Handle(e);
            }
            Sync();
        }
        for (auto& [hwnd, w] : wins_)
            SDL_DestroyWindow(w.sdl);
        wins_.clear();
        for (auto& [id, c] : cursors_)
            SDL_FreeCursor(c);
        cursors_.clear();
        // No SDL_Quit: the backend ends only with the process, and SDL would
        // unload the display libraries it opened, leaving the leak checker
        // unable to name their allocations.
    }

    void ReadDisplay() {
        SDL_Rect all{0, 0, 0, 0}, usable{0, 0, 0, 0};
        if (SDL_GetDisplayBounds(0, &all) != 0) return;
        if (SDL_GetDisplayUsableBounds(0, &usable) != 0) usable = all;
        std::lock_guard g(m_);
        screen_ = {all.w, all.h};
        work_ = {usable.x, usable.y, usable.x + usable.w, usable.y + usable.h};
    }

    HWND WindowOf(Uint32 id) {
        for (auto& [hwnd, w] : wins_)
            if (SDL_GetWindowID(w.sdl) == id) return hwnd;
        return nullptr;
    }

    // A point of an SDL window in the window layer's screen coordinates.
    static POINT ScreenPoint(HWND hwnd, int x, int y) {
        RECT r = user::QueryTopLevel(hwnd).rect;
        return {r.left + x, r.top + y};
    }

    void Handle(const SDL_Event& e) {
        if (e.type == wakeEvent_) {
            wakeQueued_ = false;
            return;
        }
        switch (e.type) {
        case SDL_WINDOWEVENT:
            HandleWindow(e.window);
            break;
        case SDL_DISPLAYEVENT:
            ReadDisplay();
            break;
        case SDL_MOUSEMOTION:
            if (HWND h = WindowOf(e.motion.windowID))
                user::InputMouseMove(ScreenPoint(h, e.motion.x, e.motion.y));
            break;
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP: {
            HWND h = WindowOf(e.button.windowID);
            int vk = e.button.button == SDL_BUTTON_LEFT     ? VK_LBUTTON
                     : e.button.button == SDL_BUTTON_RIGHT  ? VK_RBUTTON
                     : e.button.button == SDL_BUTTON_MIDDLE ? VK_MBUTTON
                                                            : 0;
            if (!h || !vk) break;
            user::InputMouseMove(ScreenPoint(h, e.button.x, e.button.y));
            user::InputMouseButton(vk, e.type == SDL_MOUSEBUTTONDOWN);
            break;
        }
        case SDL_MOUSEWHEEL: {
            int y = e.wheel.y;
            if (e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED) y = -y;
            if (y) user::InputMouseWheel(y * WHEEL_DELTA);
            break;
        }
        case SDL_KEYDOWN:
        case SDL_KEYUP: {
            UINT vk = VirtualKey(e.key.keysym.scancode);
            if (!vk) break;
            bool down = e.type == SDL_KEYDOWN;
            // While text input is on, the characters of printing keys come as
            // SDL_TEXTINPUT (layout and input method applied), queued right
            // after their key-down. The text then travels with the key
            // message, so a key that PreTranslateMessage consumes types
            // nothing and one that is translated types it once. Text an input
            // method sends later arrives on its own. Control keys and
            // shortcuts make no text event and keep their own translation.
            bool control = vk == VK_RETURN || vk == VK_BACK || vk == VK_TAB || vk == VK_ESCAPE;
            bool shortcut = e.key.keysym.mod & (KMOD_CTRL | KMOD_LALT);
            if (!down || !textOn_ || control || shortcut) {
                user::InputKey(vk, down);
                break;
            }
            std::u16string text;
            SDL_Event next;
            if (SDL_PeepEvents(&next, 1, SDL_PEEKEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) == 1 &&
                next.type == SDL_TEXTINPUT &&
                SDL_PeepEvents(&next, 1, SDL_GETEVENT, SDL_TEXTINPUT, SDL_TEXTINPUT) == 1)
                text = Utf8ToWide(next.text.text);
            user::InputKey(vk, down, &text);
            break;
        }
        case SDL_TEXTINPUT:
            if (textOn_)
                for (char16_t c : Utf8ToWide(e.text.text))
                    user::InputChar(c);
            break;
        default:
            break;
        }
    }

    void HandleWindow(const SDL_WindowEvent& e) {
        HWND h = WindowOf(e.windowID);
        if (!h) return;
        switch (e.event) {
        case SDL_WINDOWEVENT_CLOSE:
            PostMessageW(h, WM_CLOSE, 0, 0);
            break;
        case SDL_WINDOWEVENT_SIZE_CHANGED: {
            RECT r = user::QueryTopLevel(h).rect;
            if (r.right - r.left != e.data1 || r.bottom - r.top != e.data2)
                SetWindowPos(h, nullptr, 0, 0, e.data1, e.data2,
                             SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
            // The window layer may have kept another size; the next pass
            // brings the SDL window back to it and redraws.
            MarkForSync(h);
            break;
        }
        case SDL_WINDOWEVENT_MOVED: {
            RECT r = user::QueryTopLevel(h).rect;
            if (r.left != e.data1 || r.top != e.data2)
                SetWindowPos(h, nullptr, e.data1, e.data2, 0, 0,
                             SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
            break;
        }
        case SDL_WINDOWEVENT_EXPOSED:
            MarkForSync(h);
            break;
        case SDL_WINDOWEVENT_FOCUS_GAINED:
            focused_ = h;
            if (GetActiveWindow() != h && IsWindowEnabled(h)) SetActiveWindow(h);
            break;
        default:
            break;
        }
    }

    void MarkForSync(HWND h) {
        std::lock_guard g(m_);
        changed_.insert(h);
        present_.insert(h);
    }

    void Sync() {
        std::set<HWND> changed, destroyed, present;
        HCURSOR cursor = nullptr;
        bool cursorDirty, textWanted, warpDirty;
        POINT warp{};
        {
            std::lock_guard g(m_);
            changed.swap(changed_);
            destroyed.swap(destroyed_);
            present.swap(present_);
            cursor = cursor_;
            cursorDirty = cursorDirty_;
            cursorDirty_ = false;
            warp = warp_;
            warpDirty = warpDirty_;
            warpDirty_ = false;
            textWanted = textWanted_;
        }
        for (HWND h : destroyed)
            Drop(h);
        // A window presented before any change was seen is placed as well.
        for (HWND h : present)
            if (!wins_.count(h)) changed.insert(h);
        for (HWND h : changed)
            if (!destroyed.count(h)) Place(h, present);
        for (HWND h : present)
            if (!destroyed.count(h)) Show(h);
        if (cursorDirty) ApplyCursor(cursor);
        if (warpDirty) SDL_WarpMouseGlobal(warp.x, warp.y);
        if (textWanted != textOn_) {
            textOn_ = textWanted;
            if (textOn_)
                SDL_StartTextInput();
            else
                SDL_StopTextInput();
        }
        // Without a window manager the keyboard goes to the window mapped
        // last: follow the window layer's active window.
        HWND active = GetActiveWindow();
        auto it = wins_.find(active);
        if (active != focused_ && it != wins_.end() && it->second.shown) {
            SDL_RaiseWindow(it->second.sdl);
            SDL_SetWindowInputFocus(it->second.sdl);
            focused_ = active;
        }
    }

    void Drop(HWND h) {
        auto it = wins_.find(h);
        if (it == wins_.end()) return;
        SDL_DestroyWindow(it->second.sdl);
        wins_.erase(it);
        if (focused_ == h) focused_ = nullptr;
    }

    // Creates, shows, hides, moves and sizes the SDL window of h to match.
    void Place(HWND h, std::set<HWND>& present) {
        user::TopLevelState info = user::QueryTopLevel(h);
        if (!info.exists) {
            Drop(h);
            return;
        }
        RECT r = info.rect;
        int width = r.right - r.left, height = r.bottom - r.top;
        bool visible = info.visible && width > 0 && height > 0;
        auto it = wins_.find(h);
        if (!visible) {
            if (it != wins_.end() && it->second.shown) {
                SDL_HideWindow(it->second.sdl);
                it->second.shown = false;
                if (focused_ == h) focused_ = nullptr;
            }
            return;
        }
        if (it == wins_.end()) {
            DWORD style = info.style, ex = info.exStyle;
            Uint32 flags = SDL_WINDOW_HIDDEN;
            // A captioned window gets the desktop's frame as well (around its
            // own); other windows show only themselves.
            if ((style & WS_CAPTION) != WS_CAPTION) flags |= SDL_WINDOW_BORDERLESS;
            if (style & WS_THICKFRAME) flags |= SDL_WINDOW_RESIZABLE;
            if (ex & WS_EX_TOOLWINDOW) flags |= SDL_WINDOW_SKIP_TASKBAR;
            if (ex & WS_EX_TOPMOST) flags |= SDL_WINDOW_ALWAYS_ON_TOP;
            Win w;
            w.title = info.title;
            w.sdl =
                SDL_CreateWindow(WideToUtf8(w.title).c_str(), r.left, r.top, width, height, flags);
            if (!w.sdl) {
                std::fprintf(stderr, "qvlt: SDL_CreateWindow failed: %s\n", SDL_GetError());
                return;
            }
            it = wins_.emplace(h, w).first;
        }
        Win& w = it->second;
        int cw = 0, ch = 0, cx = 0, cy = 0;
        SDL_GetWindowSize(w.sdl, &cw, &ch);
        if (cw != width || ch != height) SDL_SetWindowSize(w.sdl, width, height);
        SDL_GetWindowPosition(w.sdl, &cx, &cy);
        if (cx != r.left || cy != r.top) SDL_SetWindowPosition(w.sdl, r.left, r.top);
        if (!w.shown) {
            SDL_ShowWindow(w.sdl);
            w.shown = true;
            present.insert(h);
        }
    }

    // Copies the composed window into its SDL window surface. The surface is
    // fetched each time: SDL replaces it after a size change.
    void Show(HWND h) {
        auto it = wins_.find(h);
        if (it == wins_.end() || !it->second.shown) return;
        Win& w = it->second;
        std::u16string title = user::QueryTopLevel(h).title;
        if (title != w.title) {
            w.title = title;
            SDL_SetWindowTitle(w.sdl, WideToUtf8(title).c_str());
        }
        int width = 0, height = 0;
        if (!user::Compose(h, pixels_, &width, &height) || width <= 0 || height <= 0) return;
        SDL_Surface* dst = SDL_GetWindowSurface(w.sdl);
        if (!dst) return;
        // 0x00RRGGBB words are SDL's XRGB8888 (B, G, R, x in memory).
        SDL_Surface* src = SDL_CreateRGBSurfaceWithFormatFrom(pixels_.data(), width, height, 32,
                                                              width * 4, SDL_PIXELFORMAT_RGB888);
        if (!src) return;
        SDL_SetSurfaceBlendMode(src, SDL_BLENDMODE_NONE);
        SDL_BlitSurface(src, nullptr, dst, nullptr);
        SDL_FreeSurface(src);
        SDL_UpdateWindowSurface(w.sdl);
    }

    void ApplyCursor(HCURSOR cursor) {
        if (!cursor) {
            SDL_ShowCursor(SDL_DISABLE);
            return;
        }
        SDL_SystemCursor id = SystemCursor(user::SystemCursorId(cursor));
        SDL_Cursor*& c = cursors_[id];
        if (!c) c = SDL_CreateSystemCursor(id);
        if (c) SDL_SetCursor(c);
        SDL_ShowCursor(SDL_ENABLE);
    }

    std::thread thread_;
    std::atomic<bool> stop_{false};
    std::atomic<bool> wakeQueued_{false};
    Uint32 wakeEvent_ = 0;

    // Shared with the window layer's threads.
    std::mutex m_;
    SIZE screen_{1920, 1080};
    RECT work_{0, 0, 1920, 1080};
    std::set<HWND> changed_, destroyed_, present_;
    HCURSOR cursor_ = nullptr;
    bool cursorDirty_ = false;
    POINT warp_{};
    bool warpDirty_ = false;
    bool textWanted_ = false;

    // The display thread's own.
    std::map<HWND, Win> wins_;
    std::map<SDL_SystemCursor, SDL_Cursor*> cursors_;
    std::vector<uint32_t> pixels_;
    HWND focused_ = nullptr;
    bool textOn_ = false;
};

} // namespace

std::unique_ptr<Backend> MakeSdl() {
    auto b = std::make_unique<Sdl>();
    std::string error = b->Start();
    if (!error.empty()) {
        std::fprintf(stderr, "qvlt: %s; using the headless backend\n", error.c_str());
        return nullptr;
    }
    return b;
}

namespace {
const bool registered = RegisterFactory("sdl", MakeSdl);
}

} // namespace qvlt::backend
