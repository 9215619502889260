/*
 * Forks helper programs (Xvfb, xdotool, xwd, convert), reads their answers through pipes and turns
 * the text or PPM bytes into plain values. Execute does the blocking run; Pumping moves it to
 * another thread so that the caller can go on dispatching window messages, and the input, query
 * and grab functions go through Pumping. The helpers find the server through the DISPLAY variable
 * that UseSharedDisplay sets, so that call comes first. VirtualDisplay and Program each own one
 * child process, with a pid of 0 meaning there is none, and reap it themselves.
 */
#include "tests/support/display/VirtualDisplay.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <future>
#include <string_view>
#include <thread>

namespace qvlt::test {

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// Zero or negative once the deadline is reached; fractions of a millisecond are cut, so the last
// partial one already counts as 0.
int MsLeft(Clock::time_point deadline) {
    return int(std::chrono::duration_cast<milliseconds>(deadline - Clock::now()).count());
}

// The text as an extended regular expression that matches it literally.
std::string Literal(const std::string& text) {
    std::string r;
    for (char c : text) {
        // For example, "a.b (1)" becomes "a\.b \(1\)".
        if (std::string_view("\\^$.|?*+()[]{}").find(c) != std::string_view::npos) r += '\\';
        r += c;
    }
    return r;
}

constexpr int kXdotoolMs = 10000;

} // namespace

// args[0] is the program. Output read before the deadline is kept even when the status is -1, and
// standard error stays that of the test process.
Outcome Execute(const std::vector<std::string>& args, int timeoutMs) {
    Outcome r;
    // These pointers borrow the strings in args, and the array is built before the fork so the
    // child has nothing to allocate here.
    std::vector<char*> argv;
    for (const auto& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    int out[2];
    // Close-on-exec keeps both pipe ends out of programs started meanwhile on other threads; a
    // stray write end would hold back the end of file. The copy dup2 puts on descriptor 1 loses
    // the flag and so survives the exec.
    if (pipe2(out, O_CLOEXEC) != 0) return r;
    pid_t pid = fork();
    if (pid == 0) {
        int null = open("/dev/null", O_RDWR);
        dup2(null, 0);
        dup2(out[1], 1);
        execvp(argv[0], argv.data());
        // Reached only when execvp failed, so a program that is not found shows as status 127.
        // _exit skips the exit handlers and stream buffers inherited from the test process.
        _exit(127);
    }
    // While the parent held its own write end, read would never report end of file.
    close(out[1]);
    if (pid < 0) {
        close(out[0]);
        return r;
    }
    auto deadline = Clock::now() + milliseconds(timeoutMs);
    bool timedOut = false;
    for (;;) {
        // Worked out anew on each pass, so the limit covers the whole run and not each wait for
        // data.
        int left = MsLeft(deadline);
        if (left <= 0) {
            timedOut = true;
            break;
        }
        pollfd p{out[0], POLLIN, 0};
        // A timeout or an interrupted wait goes back to the deadline check. A closed pipe also
        // wakes poll, and read then gives 0.
        if (poll(&p, 1, left) <= 0) continue;
        char buf[65536];
        ssize_t n = read(out[0], buf, sizeof buf);
        if (n <= 0) break;
        r.out.append(buf, size_t(n));
    }
    close(out[0]);
    // The kill must come before waitpid, which blocks until the child has ended and then reaps it.
    if (timedOut) kill(pid, SIGKILL);
    int status = 0;
    waitpid(pid, &status, 0);
    r.status = !timedOut && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return r;
}

bool PumpUntil(const std::function<bool()>& done, int timeoutMs) {
    auto deadline = Clock::now() + milliseconds(timeoutMs);
    for (;;) {
        MSG msg;
        // The queue is emptied before the condition is tested, so messages are dispatched at least
        // once even with a timeout of 0, and a condition met late still wins over the deadline.
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
        if (done()) return true;
        if (Clock::now() > deadline) return false;
        std::this_thread::sleep_for(milliseconds(5));
    }
}

Outcome Pumping(const std::vector<std::string>& args, int timeoutMs) {
    auto run = std::async(std::launch::async, Execute, args, timeoutMs);
    // The extra 5 seconds let Execute reach its own deadline and reap the child first; get()
    // blocks for whatever is left.
    PumpUntil([&] { return run.wait_for(milliseconds(0)) == std::future_status::ready; },
              timeoutMs + 5000);
    return run.get();
}

bool VirtualDisplay::Start() {
    if (!m_name.empty()) return true;
    int fds[2];
    // No close-on-exec here: Xvfb must inherit the write end, whose number it gets as text after
    // -displayfd.
    if (pipe(fds) != 0) return false;
    std::string fd = std::to_string(fds[1]);
    m_pid = fork();
    if (m_pid == 0) {
        // Linux sends this signal when the thread that forked ends, not just the process, so Start
        // belongs on a thread that outlives the server.
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        close(fds[0]);
        int null = open("/dev/null", O_RDWR);
        dup2(null, 0);
        dup2(null, 1);
        dup2(null, 2);
        execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "800x600x24", "-nolisten",
               "tcp", "-noreset", static_cast<char*>(nullptr));
        _exit(127);
    }
    // With the parent's write end closed, a server that dies early shows as end of file instead of
    // using up the full wait.
    close(fds[1]);
    if (m_pid < 0) {
        m_pid = 0;
        close(fds[0]);
        return false;
    }
    std::string number;
    auto deadline = Clock::now() + milliseconds(15000);
    // The number may arrive in pieces, so only the newline marks it complete: "99\n" gives the
    // name ":99". The short poll brings the deadline check round about every 100 ms.
    while (Clock::now() < deadline && number.find('\n') == std::string::npos) {
        pollfd p{fds[0], POLLIN, 0};
        if (poll(&p, 1, 100) <= 0) continue;
        char c[16];
        ssize_t n = read(fds[0], c, sizeof c);
        if (n <= 0) break;
        number.append(c, size_t(n));
    }
    close(fds[0]);
    // The server ended or stayed silent for 15 seconds; Stop reaps it and resets the pid, so Start
    // may be tried again.
    if (number.find('\n') == std::string::npos) {
        Stop();
        return false;
    }
    m_name = ":" + number.substr(0, number.find('\n'));
    return true;
}

void VirtualDisplay::Stop() {
    if (m_pid <= 0) return;
    kill(m_pid, SIGTERM);
    auto deadline = Clock::now() + milliseconds(5000);
    int status;
    // 0 means still running. SIGTERM gives the server 5 seconds to shut down in order before
    // SIGKILL ends it.
    while (waitpid(m_pid, &status, WNOHANG) == 0) {
        if (Clock::now() > deadline) {
            kill(m_pid, SIGKILL);
            waitpid(m_pid, &status, 0);
            break;
        }
        std::this_thread::sleep_for(milliseconds(10));
    }
    m_pid = 0;
    m_name.clear();
}

const std::string& UseSharedDisplay() {
    // Made on first use, so destroyed after the backend that opened it.
    static VirtualDisplay display;
    // A failed start leaves the name empty and the environment untouched, and the next call tries
    // again.
    if (display.Name().empty() && display.Start()) {
        setenv("DISPLAY", display.Name().c_str(), 1);
        unsetenv("WAYLAND_DISPLAY");
        setenv("SDL_VIDEODRIVER", "x11", 1);
        setenv("QVLT_BACKEND", "sdl", 1);
    }
    return display.Name();
}

uint32_t Screen::At(POINT p) const {
    // The top byte FF cannot occur in a parsed pixel, so an outside point never compares equal to
    // a real colour.
    if (p.x < 0 || p.y < 0 || p.x >= width || p.y >= height) return 0xFF000000u;
    return pixels[size_t(p.y) * size_t(width) + size_t(p.x)];
}

namespace {

// A binary PPM (P6, maxval 255) as 0x00RRGGBB words; width 0 when malformed.
Screen ParsePpm(const std::string& data) {
    Screen s;
    // P6 <width> <height> <maxval> then one whitespace byte and RGB triples.
    size_t pos = 0;
    // Skips white space and # comments, then reads digits; 0 when there are none. Stopping once v
    // reaches 1000000 keeps it below 10000000, so the size product below fits a 64-bit size_t.
    auto field = [&]() -> long {
        while (pos < data.size() &&
               (std::isspace(static_cast<unsigned char>(data[pos])) || data[pos] == '#')) {
            if (data[pos] == '#')
                while (pos < data.size() && data[pos] != '\n')
                    ++pos;
            else
                ++pos;
        }
        long v = 0;
        while (pos < data.size() && std::isdigit(static_cast<unsigned char>(data[pos])) &&
               v < 1000000)
            v = v * 10 + (data[pos++] - '0');
        return v;
    };
    if (data.compare(0, 2, "P6") != 0) return s;
    pos = 2;
    long w = field(), h = field(), max = field();
    // Exactly one byte is skipped, since the first pixel byte may itself look like white space. In
    // "P6\n2 1\n255\n" the pixels start at byte 11 and 6 bytes must follow.
    ++pos;
    // pos is compared with the size before the subtraction, which would otherwise wrap round.
    if (w <= 0 || h <= 0 || max != 255 || pos > data.size() ||
        data.size() - pos < size_t(w) * size_t(h) * 3)
        return s;
    s.width = int(w);
    s.height = int(h);
    s.pixels.resize(size_t(w) * size_t(h));
    const auto* p = reinterpret_cast<const unsigned char*>(data.data() + pos);
    // The bytes FF 80 00 become 0x00FF8000.
    for (size_t i = 0; i < s.pixels.size(); ++i, p += 3)
        s.pixels[i] = uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2];
    return s;
}

} // namespace

Screen Grab() {
    // The shell reports the status of convert, the last command in the pipe.
    Outcome r = Pumping({"sh", "-c", "xwd -root -silent | convert xwd:- ppm:-"}, 10000);
    if (r.status != 0) return Screen{};
    return ParsePpm(r.out);
}

Screen GrabUntil(const std::function<bool(const Screen&)>& done, int timeoutMs) {
    auto deadline = Clock::now() + milliseconds(timeoutMs);
    for (;;) {
        Screen s = Grab();
        // A failed grab is not shown to done. The grab returned at the deadline may not satisfy
        // it, so the caller has to check again.
        if ((s.width && done(s)) || Clock::now() > deadline) return s;
        PumpUntil([] { return false; }, 50);
    }
}

Screen ReadPictureFile(const std::string& path) {
    // Plain Execute: this thread dispatches nothing while convert runs.
    Outcome r = Execute({"convert", path, "ppm:-"}, 10000);
    if (r.status != 0) return Screen{};
    return ParsePpm(r.out);
}

Program::~Program() {
    if (m_pid <= 0) return;
    kill(m_pid, SIGKILL);
    int status;
    waitpid(m_pid, &status, 0);
}

bool Program::Start(const std::vector<std::string>& args, const std::string& outputFile) {
    // One child at a time: after a program ends, Running or Wait must have noticed it before Start
    // works again.
    if (m_pid > 0 || args.empty()) return false;
    std::vector<char*> argv;
    for (const auto& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    m_status = -1;
    m_pid = fork();
    if (m_pid == 0) {
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        int null = open("/dev/null", O_RDWR);
        // Opened in the child and emptied first; if that fails, the output goes to /dev/null.
        int out = open(outputFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        dup2(null, 0);
        dup2(out >= 0 ? out : null, 1);
        dup2(out >= 0 ? out : null, 2);
        execvp(argv[0], argv.data());
        _exit(127);
    }
    if (m_pid < 0) m_pid = 0;
    // True says only that the fork worked; a program that could not be executed shows later as
    // status 127.
    return m_pid > 0;
}

bool Program::Running() {
    if (m_pid <= 0) return false;
    int status = 0;
    const pid_t done = waitpid(m_pid, &status, WNOHANG);
    if (done == 0) return true;
    // The first call that sees the end reaps the child and keeps its status. The pid is then
    // cleared because the system may give it to another process.
    m_status = done == m_pid && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    m_pid = 0;
    return false;
}

int Program::Wait(int timeoutMs) {
    auto deadline = Clock::now() + milliseconds(timeoutMs);
    while (Running()) {
        // The program is left running and Wait may be called again. Messages are not dispatched
        // during this wait.
        if (Clock::now() > deadline) return -1;
        std::this_thread::sleep_for(milliseconds(10));
    }
    return m_status;
}

bool ClickAt(int x, int y, const std::vector<int>& buttons) {
    std::vector<std::string> args{"xdotool", "mousemove", "--sync", std::to_string(x),
                                  std::to_string(y)};
    // All clicks join one xdotool command after the move, so {1, 1} gives two clicks of button 1
    // at the same point.
    for (int b : buttons) {
        args.push_back("click");
        args.push_back(std::to_string(b));
    }
    return Pumping(args, kXdotoolMs).status == 0;
}

bool ClickOn(HWND hwnd) {
    RECT r{};
    if (!GetWindowRect(hwnd, &r)) return false;
    return ClickAt((r.left + r.right) / 2, (r.top + r.bottom) / 2);
}

bool MoveTo(int x, int y) {
    return Pumping({"xdotool", "mousemove", "--sync", std::to_string(x), std::to_string(y)},
                   kXdotoolMs)
               .status == 0;
}

bool ButtonDown(int button) {
    return Pumping({"xdotool", "mousedown", std::to_string(button)}, kXdotoolMs).status == 0;
}

bool ButtonUp(int button) {
    return Pumping({"xdotool", "mouseup", std::to_string(button)}, kXdotoolMs).status == 0;
}

POINT PointerPosition() {
    const Outcome r = Pumping({"xdotool", "getmouselocation", "--shell"}, kXdotoolMs);
    POINT p{-1, -1};
    if (r.status != 0) return p;
    size_t at = 0;
    while (at < r.out.size()) {
        // A last line without a newline ends at the end of the text, and at then moves past it and
        // stops the loop.
        const size_t end = std::min(r.out.find('\n', at), r.out.size());
        const std::string line = r.out.substr(at, end - at);
        if (line.rfind("X=", 0) == 0) p.x = std::atoi(line.c_str() + 2);
        if (line.rfind("Y=", 0) == 0) p.y = std::atoi(line.c_str() + 2);
        at = end + 1;
    }
    return p;
}

bool TypeText(const std::string& text) {
    // At 20 ms a key, about 500 characters would use up the 10 second limit.
    return Pumping({"xdotool", "type", "--delay", "20", text}, kXdotoolMs).status == 0;
}

bool PressKeys(const std::vector<std::string>& keys) {
    std::vector<std::string> args{"xdotool", "key", "--delay", "20"};
    args.insert(args.end(), keys.begin(), keys.end());
    return Pumping(args, kXdotoolMs).status == 0;
}

bool ResizeXWindow(const std::string& xid, int width, int height) {
    return Pumping({"xdotool", "windowsize", xid, std::to_string(width), std::to_string(height)},
                   kXdotoolMs)
               .status == 0;
}

std::string VisibleXWindow(const std::string& title) {
    Outcome r =
        Pumping({"xdotool", "search", "--onlyvisible", "--name", "^" + Literal(title) + "$"}, 5000);
    if (r.status != 0) return {};
    // When several windows match, the first id printed is taken.
    return r.out.substr(0, r.out.find('\n'));
}

std::string FocusedXWindow() {
    Outcome r = Pumping({"xdotool", "getwindowfocus"}, kXdotoolMs);
    if (r.status != 0) return {};
    return r.out.substr(0, r.out.find('\n'));
}

RECT XWindowRect(const std::string& xid) {
    const Outcome o = Pumping({"xdotool", "getwindowgeometry", "--shell", xid}, kXdotoolMs);
    long x = 0, y = 0, w = 0, h = 0;
    size_t at = 0;
    while (at < o.out.size()) {
        const size_t end = std::min(o.out.find('\n', at), o.out.size());
        const std::string line = o.out.substr(at, end - at);
        at = end + 1;
        // Stores the number only when the line starts with the key; keys that do not appear leave
        // 0, which is how a failed query ends as an empty rectangle.
        auto value = [&](const char* key, long& into) {
            const size_t n = strlen(key);
            if (line.compare(0, n, key) == 0) into = strtol(line.c_str() + n, nullptr, 10);
        };
        value("X=", x);
        value("Y=", y);
        value("WIDTH=", w);
        value("HEIGHT=", h);
    }
    // Size is turned into edges: X=100 and WIDTH=800 give left 100 and right 900.
    return RECT{LONG(x), LONG(y), LONG(x + w), LONG(y + h)};
}

} // namespace qvlt::test
