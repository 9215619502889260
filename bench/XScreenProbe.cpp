/*
 * Forks an Xvfb child, learns its display number through a pipe and opens an Xlib connection to
 * it. Pixel returns real colours only after Start has succeeded, and the destructor releases the
 * process and connection that Start stored.
 */
#include "XScreenProbe.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

namespace qvlt::bench {

// The connection closes while the server still runs, because Xlib's default handler ends the
// process on a broken connection. The pid test matters too: kill with 0 or -1 would signal many
// processes.
VirtualScreen::~VirtualScreen() {
    if (m_display) XCloseDisplay(static_cast<Display*>(m_display));
    if (m_pid > 0) {
        kill(m_pid, SIGTERM);
        waitpid(m_pid, nullptr, 0);
    }
}

bool VirtualScreen::Start(int w, int h) {
    int fds[2];
    if (pipe(fds) != 0) return false;
    const std::string screen = std::to_string(w) + "x" + std::to_string(h) + "x24";
    const std::string fd = std::to_string(fds[1]);
    m_pid = fork();
    if (m_pid == 0) {
        close(fds[0]);
        const int null = open("/dev/null", O_WRONLY);
        dup2(null, 1);
        dup2(null, 2);
        execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", screen.c_str(),
               "-nolisten", "tcp", static_cast<char*>(nullptr));
        _exit(127);
    }
    // With the parent's write end closed, the read loop sees end of file if the child exits
    // without writing a number, instead of blocking forever.
    close(fds[1]);
    if (m_pid < 0) return false;
    // The server writes its number once it accepts clients.
    std::string number;
    char c = 0;
    while (read(fds[0], &c, 1) == 1 && c != '\n')
        number += c;
    close(fds[0]);
    if (number.empty()) return false;
    m_name = ":" + number;
    m_display = XOpenDisplay(m_name.c_str());
    return m_display != nullptr;
}

uint32_t VirtualScreen::Pixel(int x, int y) const {
    auto* display = static_cast<Display*>(m_display);
    if (!display) return 0xFF000000u;
    XImage* image = XGetImage(display, DefaultRootWindow(display), x, y, 1, 1, AllPlanes, ZPixmap);
    if (!image) return 0xFF000000u;
    const unsigned long p = XGetPixel(image, 0, 0);
    XDestroyImage(image);
    return uint32_t(p & 0xFFFFFF);
}

} // namespace qvlt::bench
