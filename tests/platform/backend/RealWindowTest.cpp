// Real windows on a virtual X server: the SDL backend shows a tool window
// with a bitmap canvas, a skin button and an edit control; real X input comes
// from xdotool and the screen is read back with xwd.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "module/toolkit/BitmapImage.h"
#include "module/toolkit/SkinButton.h"
#include "module/toolkit/ToolWindow.h"
#include "tests/platform/backend/XClient.h"
#include "user/Backend.h"

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

HINSTANCE Instance() {
    return reinterpret_cast<HINSTANCE>(0x7702);
}

struct Outcome {
    int status = -1; // exit status; -1 when killed at the deadline or not started
    std::string out;
};

// Runs a program with a deadline and returns its exit status and output.
Outcome Execute(const std::vector<std::string>& args, int timeoutMs) {
    Outcome r;
    std::vector<char*> argv;
    for (const auto& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    int out[2];
    if (pipe2(out, O_CLOEXEC) != 0) return r;
    pid_t pid = fork();
    if (pid == 0) {
        int null = open("/dev/null", O_RDWR);
        dup2(null, 0);
        dup2(out[1], 1);
        execvp(argv[0], argv.data());
        _exit(127);
    }
    close(out[1]);
    if (pid < 0) {
        close(out[0]);
        return r;
    }
    auto deadline = Clock::now() + milliseconds(timeoutMs);
    bool timedOut = false;
    for (;;) {
        int left = int(std::chrono::duration_cast<milliseconds>(deadline - Clock::now()).count());
        if (left <= 0) {
            timedOut = true;
            break;
        }
        pollfd p{out[0], POLLIN, 0};
        if (poll(&p, 1, left) <= 0) continue;
        char buf[65536];
        ssize_t n = read(out[0], buf, sizeof buf);
        if (n <= 0) break;
        r.out.append(buf, size_t(n));
    }
    close(out[0]);
    if (timedOut) kill(pid, SIGKILL);
    int status = 0;
    waitpid(pid, &status, 0);
    r.status = !timedOut && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return r;
}

// A virtual X server on a display number it picks itself (-displayfd: it
// takes the first number without a lock file and reports it once it accepts
// clients). It dies with the test process.
class VirtualDisplay {
public:
    bool Start() {
        int fds[2];
        if (pipe(fds) != 0) return false;
        std::string fd = std::to_string(fds[1]);
        pid_ = fork();
        if (pid_ == 0) {
            prctl(PR_SET_PDEATHSIG, SIGKILL);
            close(fds[0]);
            int null = open("/dev/null", O_RDWR);
            dup2(null, 0);
            dup2(null, 1);
            dup2(null, 2);
            execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "800x600x24",
                   "-nolisten", "tcp", "-noreset", static_cast<char*>(nullptr));
            _exit(127);
        }
        close(fds[1]);
        if (pid_ < 0) {
            close(fds[0]);
            return false;
        }
        std::string number;
        auto deadline = Clock::now() + milliseconds(15000);
        while (Clock::now() < deadline && number.find('\n') == std::string::npos) {
            pollfd p{fds[0], POLLIN, 0};
            if (poll(&p, 1, 100) <= 0) continue;
            char c[16];
            ssize_t n = read(fds[0], c, sizeof c);
            if (n <= 0) break;
            number.append(c, size_t(n));
        }
        close(fds[0]);
        if (number.empty() || number.find('\n') == std::string::npos) return false;
        name_ = ":" + number.substr(0, number.find('\n'));
        return true;
    }
    void Stop() {
        if (pid_ <= 0) return;
        kill(pid_, SIGTERM);
        auto deadline = Clock::now() + milliseconds(5000);
        int status;
        while (waitpid(pid_, &status, WNOHANG) == 0) {
            if (Clock::now() > deadline) {
                kill(pid_, SIGKILL);
                waitpid(pid_, &status, 0);
                break;
            }
            std::this_thread::sleep_for(milliseconds(10));
        }
        pid_ = 0;
    }
    ~VirtualDisplay() { Stop(); }
    const std::string& Name() const { return name_; }

private:
    pid_t pid_ = 0;
    std::string name_;
};

// Dispatches messages until `done` holds or the time is up.
bool PumpUntil(const std::function<bool()>& done, int timeoutMs) {
    auto deadline = Clock::now() + milliseconds(timeoutMs);
    for (;;) {
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
        if (done()) return true;
        if (Clock::now() > deadline) return false;
        std::this_thread::sleep_for(milliseconds(5));
    }
}

// Runs a program while this thread goes on dispatching its messages: the
// display thread may wait for the window's thread meanwhile.
Outcome Pumping(const std::vector<std::string>& args, int timeoutMs) {
    auto run = std::async(std::launch::async, Execute, args, timeoutMs);
    PumpUntil([&] { return run.wait_for(milliseconds(0)) == std::future_status::ready; },
              timeoutMs + 5000);
    return run.get();
}

// The X screen as 0x00RRGGBB words, read with xwd and converted to binary PPM.
struct Screen {
    int width = 0;
    int height = 0;
    std::vector<uint32_t> pixels;
    uint32_t At(POINT p) const {
        if (p.x < 0 || p.y < 0 || p.x >= width || p.y >= height) return 0xFF000000u;
        return pixels[size_t(p.y) * size_t(width) + size_t(p.x)];
    }
};

Screen Grab() {
    Screen s;
    Outcome r = Pumping({"sh", "-c", "xwd -root -silent | convert xwd:- ppm:-"}, 10000);
    if (r.status != 0) return s;
    // P6 <width> <height> <maxval> then one whitespace byte and RGB triples.
    size_t pos = 0;
    auto field = [&]() -> long {
        while (pos < r.out.size() &&
               (std::isspace(static_cast<unsigned char>(r.out[pos])) || r.out[pos] == '#')) {
            if (r.out[pos] == '#')
                while (pos < r.out.size() && r.out[pos] != '\n')
                    ++pos;
            else
                ++pos;
        }
        long v = 0;
        while (pos < r.out.size() && std::isdigit(static_cast<unsigned char>(r.out[pos])))
            v = v * 10 + (r.out[pos++] - '0');
        return v;
    };
    if (r.out.compare(0, 2, "P6") != 0) return s;
    pos = 2;
    long w = field(), h = field(), max = field();
    ++pos;
    if (w <= 0 || h <= 0 || max != 255 || r.out.size() - pos < size_t(w) * size_t(h) * 3) return s;
    s.width = int(w);
    s.height = int(h);
    s.pixels.resize(size_t(w) * size_t(h));
    const auto* p = reinterpret_cast<const unsigned char*>(r.out.data() + pos);
    for (size_t i = 0; i < s.pixels.size(); ++i, p += 3)
        s.pixels[i] = uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2];
    return s;
}

std::string Hex(uint32_t v) {
    char b[16];
    std::snprintf(b, sizeof b, "%06X", v);
    return b;
}

constexpr int kButtonId = 77;
constexpr int kEditId = 101;
constexpr int kCanvasW = 64;
constexpr int kCanvasH = 48;
constexpr int kSkinW = 40;
constexpr int kSkinH = 20;
// The four quadrants of the canvas bitmap.
constexpr uint32_t kQuadrant[4] = {0xE02010, 0x10C040, 0x2040D0, 0xF0E020};
const char* const kTitle = "Real window check";

int PaintCanvas(HWND hwnd, UINT, WPARAM, LPARAM lParam) {
    auto* record = reinterpret_cast<HandlerRecord*>(lParam);
    auto* bitmap = static_cast<CBitmapImage*>(record->context);
    delete record;
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(hwnd, &ps);
    bitmap->DrawAt(dc, 0, 0);
    EndPaint(hwnd, &ps);
    return 0;
}

int OnCommand(HWND, UINT, WPARAM wParam, LPARAM lParam) {
    auto* record = reinterpret_cast<HandlerRecord*>(lParam);
    static_cast<std::vector<WPARAM>*>(record->context)->push_back(wParam);
    delete record;
    return 1; // the default handling goes on
}

int OnSize(HWND, UINT, WPARAM, LPARAM lParam) {
    auto* record = reinterpret_cast<HandlerRecord*>(lParam);
    static_cast<std::vector<SIZE>*>(record->context)
        ->push_back({LOWORD(record->value), HIWORD(record->value)});
    delete record;
    return 1;
}

// Key-down and wheel messages that reach the top-level window.
struct Received {
    std::vector<WPARAM> keys;
    std::vector<int> wheel;
};

int OnKeyDown(HWND, UINT, WPARAM wParam, LPARAM lParam) {
    auto* record = reinterpret_cast<HandlerRecord*>(lParam);
    static_cast<Received*>(record->context)->keys.push_back(wParam);
    delete record;
    return 1;
}

int OnWheel(HWND, UINT, WPARAM wParam, LPARAM lParam) {
    auto* record = reinterpret_cast<HandlerRecord*>(lParam);
    static_cast<Received*>(record->context)->wheel.push_back(GET_WHEEL_DELTA_WPARAM(wParam));
    delete record;
    return 1;
}

class RealWindow : public ::testing::Test {
protected:
    void SetUp() override {
        // One server for the process, stopped at exit after the backend (made
        // later, so destroyed first) has let go of it.
        static VirtualDisplay display;
        if (display.Name().empty()) {
            ASSERT_TRUE(display.Start()) << "Xvfb did not start";
        }
        display_ = display.Name();
        setenv("DISPLAY", display_.c_str(), 1);
        unsetenv("WAYLAND_DISPLAY");
        setenv("SDL_VIDEODRIVER", "x11", 1);
        setenv("QVLT_BACKEND", "sdl", 1);
        ASSERT_STREQ("sdl", qvlt::backend::Current().Name());

        main_.SetCentered(0);
        main_.SetPosition(40, 30);
        main_.SetSize(320, 200);
        main_.SetBackground(6);
        main_.SetStyle(WS_CAPTION | WS_SYSMENU | WS_THICKFRAME);
        main_.AddHandler(WM_COMMAND, OnCommand, &commands_);
        main_.AddHandler(WM_SIZE, OnSize, &sizes_);
        main_.AddHandler(WM_KEYDOWN, OnKeyDown, &received_);
        main_.AddHandler(WM_MOUSEWHEEL, OnWheel, &received_);
        ASSERT_NE(nullptr, main_.CreateTopLevel(Instance(), kTitle, SW_SHOW));
        HWND top = main_.GetHwnd();

        ASSERT_TRUE(bitmap_.CreateWithBuffer(kCanvasW, kCanvasH, 24));
        for (int y = 0; y < kCanvasH; ++y)
            for (int x = 0; x < kCanvasW; ++x)
                bitmap_.SetPixelRGB(x, y, kQuadrant[(y >= kCanvasH / 2) * 2 + (x >= kCanvasW / 2)]);
        canvas_.SetStyle(WS_CHILD | WS_VISIBLE);
        canvas_.SetPosition(10, 10);
        canvas_.SetSize(kCanvasW, kCanvasH);
        canvas_.AddHandler(WM_PAINT, PaintCanvas, &bitmap_);
        ASSERT_NE(nullptr, canvas_.Create(Instance(), top, "canvas", SW_SHOW));

        skin_.SetPosition(100, 10);
        skin_.SetSize(kSkinW, kSkinH);
        skin_.SetStyle("Push");
        ASSERT_NE(nullptr, skin_.CreateUnique(Instance(), top, kButtonId));
        CBitmapImage* strip = skin_.GetBitmap();
        ASSERT_TRUE(strip->CreateWithBuffer(kSkinW, kSkinH * 4, 24));
        for (int y = 0; y < kSkinH * 4; ++y)
            for (int x = 0; x < kSkinW; ++x)
                strip->SetPixelRGB(x, y, 0x303030u * uint32_t(y / kSkinH + 1));
        skin_.SetState(1);

        edit_ = CreateWindowExW(WS_EX_CLIENTEDGE, u"EDIT", u"", WS_CHILD | WS_VISIBLE | WS_TABSTOP,
                                10, 80, 200, 24, top, reinterpret_cast<HMENU>(kEditId), Instance(),
                                nullptr);
        ASSERT_NE(nullptr, edit_);

        // Mapped and viewable on the X server.
        std::string pattern = std::string("^") + kTitle + "$";
        bool mapped = PumpUntil(
            [&] {
                Outcome r =
                    Pumping({"xdotool", "search", "--onlyvisible", "--name", pattern}, 5000);
                xid_ = r.out.substr(0, r.out.find('\n'));
                return r.status == 0 && !xid_.empty();
            },
            15000);
        ASSERT_TRUE(mapped) << "the window never appeared on " << display_;
    }

    void TearDown() override {
        if (edit_) DestroyWindow(edit_);
        if (skin_.GetHwnd()) DestroyWindow(skin_.GetHwnd());
        if (canvas_.GetHwnd()) DestroyWindow(canvas_.GetHwnd());
        if (main_.GetHwnd()) DestroyWindow(main_.GetHwnd());
        PumpUntil([] { return true; }, 0);
        skin_.Cleanup();
        canvas_.Cleanup();
        main_.Cleanup();
    }

    // Clicks at the centre of a window with the real pointer.
    static bool ClickOn(HWND hwnd) {
        RECT r{};
        GetWindowRect(hwnd, &r);
        std::string x = std::to_string((r.left + r.right) / 2);
        std::string y = std::to_string((r.top + r.bottom) / 2);
        return Pumping({"xdotool", "mousemove", "--sync", x, y, "click", "1"}, 10000).status == 0;
    }

    static std::u16string TextOf(HWND hwnd) {
        char16_t buf[256] = {};
        GetWindowTextW(hwnd, buf, 256);
        return buf;
    }

    std::string display_;
    std::string xid_; // the X window of the top-level window
    std::vector<SIZE> sizes_;
    Received received_;
    CToolWindow main_;
    CToolWindow canvas_;
    CBitmapImage bitmap_;
    CSkinButton skin_;
    HWND edit_ = nullptr;
    std::vector<WPARAM> commands_;
};

TEST_F(RealWindow, AClickOnTheSkinButtonSendsItsCommand) {
    ASSERT_TRUE(ClickOn(skin_.GetHwnd()));
    EXPECT_TRUE(PumpUntil([&] { return !commands_.empty(); }, 10000));
    EXPECT_EQ(std::vector<WPARAM>{kButtonId}, commands_);
}

TEST_F(RealWindow, TypedTextArrivesOnceInTheFocusedEditAndBackspaceStillWorks) {
    ASSERT_TRUE(ClickOn(edit_));
    ASSERT_TRUE(PumpUntil([&] { return GetFocus() == edit_; }, 10000));
    ASSERT_EQ(0, Pumping({"xdotool", "type", "--delay", "20", "Hello 42"}, 10000).status);
    EXPECT_TRUE(PumpUntil([&] { return TextOf(edit_) == u"Hello 42"; }, 10000))
        << "the edit holds " << TextOf(edit_).size() << " characters";
    ASSERT_EQ(0, Pumping({"xdotool", "key", "BackSpace"}, 10000).status);
    EXPECT_TRUE(PumpUntil([&] { return TextOf(edit_) == u"Hello 4"; }, 10000));
}

TEST_F(RealWindow, TheScreenShowsTheCanvasBitmapWhereTheCanvasIs) {
    // The quadrant centres, in screen coordinates through the window layer.
    POINT at[4];
    for (int i = 0; i < 4; ++i) {
        at[i] = {kCanvasW / 4 + (i % 2) * kCanvasW / 2, kCanvasH / 4 + (i / 2) * kCanvasH / 2};
        ClientToScreen(canvas_.GetHwnd(), &at[i]);
    }
    Screen shot;
    auto shows = [&] {
        shot = Grab();
        for (int i = 0; i < 4; ++i)
            if (shot.At(at[i]) != kQuadrant[i]) return false;
        return true;
    };
    bool ok = PumpUntil(shows, 15000);
    ASSERT_GT(shot.width, 0) << "no screenshot";
    EXPECT_TRUE(ok);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(Hex(kQuadrant[i]), Hex(shot.At(at[i])))
            << "quadrant " << i << " at " << at[i].x << "," << at[i].y;
}

TEST_F(RealWindow, AResizeOnTheDisplayResizesTheWindowWithWmSize) {
    sizes_.clear();
    ASSERT_EQ(0, Pumping({"xdotool", "windowsize", xid_, "400", "260"}, 10000).status);
    HWND top = main_.GetHwnd();
    // The rectangle changes first, WM_SIZE follows on this thread.
    auto sized = [&] {
        RECT r{}, client{};
        GetWindowRect(top, &r);
        GetClientRect(top, &client);
        return r.right - r.left == 400 && r.bottom - r.top == 260 && !sizes_.empty() &&
               sizes_.back().cx == client.right && sizes_.back().cy == client.bottom;
    };
    EXPECT_TRUE(PumpUntil(sized, 10000));
}

TEST_F(RealWindow, TheDesktopsCloseRequestClosesTheWindow) {
    HWND top = main_.GetHwnd();
    ASSERT_TRUE(AskXWindowToClose(display_, std::stoul(xid_)));
    EXPECT_TRUE(PumpUntil([&] { return !IsWindow(top); }, 10000));
    std::string pattern = std::string("^") + kTitle + "$";
    auto gone = [&] {
        return Pumping({"xdotool", "search", "--onlyvisible", "--name", pattern}, 5000).status != 0;
    };
    EXPECT_TRUE(PumpUntil(gone, 10000));
}

TEST_F(RealWindow, KeysReachTheFocusedWindowAsVirtualKeysByPosition) {
    ASSERT_TRUE(PumpUntil([&] { return GetFocus() == main_.GetHwnd(); }, 10000));
    ASSERT_EQ(0, Pumping({"xdotool", "key", "--delay", "20", "F5", "Left", "Delete", "a", "KP_Add",
                          "bracketleft"},
                         10000)
                     .status);
    std::vector<WPARAM> want{0x74 /* F5 */,       VK_LEFT, VK_DELETE, 'A',
                             0x6B /* numpad + */, 0xDB /* [ */};
    EXPECT_TRUE(PumpUntil([&] { return received_.keys.size() >= want.size(); }, 10000));
    EXPECT_EQ(want, received_.keys);
}

TEST_F(RealWindow, TheWheelGivesOneNotchPerStepUpPositive) {
    ASSERT_TRUE(PumpUntil([&] { return GetFocus() == main_.GetHwnd(); }, 10000));
    RECT r{};
    GetWindowRect(canvas_.GetHwnd(), &r);
    ASSERT_EQ(0, Pumping({"xdotool", "mousemove", "--sync", std::to_string(r.left + 5),
                          std::to_string(r.top + 5), "click", "4", "click", "5", "click", "5"},
                         10000)
                     .status);
    std::vector<int> want{120, -120, -120};
    EXPECT_TRUE(PumpUntil([&] { return received_.wheel.size() >= want.size(); }, 10000));
    EXPECT_EQ(want, received_.wheel);
}

TEST_F(RealWindow, TheScreenAndTheWorkAreaAreTheDisplays) {
    EXPECT_EQ(800, GetSystemMetrics(SM_CXSCREEN));
    EXPECT_EQ(600, GetSystemMetrics(SM_CYSCREEN));
    RECT work{};
    ASSERT_TRUE(SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0));
    EXPECT_EQ(0, work.left);
    EXPECT_EQ(0, work.top);
    EXPECT_EQ(800, work.right); // no desktop panels on the bare server
    EXPECT_EQ(600, work.bottom);
}

} // namespace
