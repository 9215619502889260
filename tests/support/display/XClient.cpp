/*
 * Each call opens a connection of its own, sends one client message to a window and closes the
 * connection again, so the calls share no state.
 */
#include "tests/support/display/XClient.h"

#include <X11/Xlib.h>

namespace qvlt::test {

bool AskXWindowToClose(const std::string& display, unsigned long window) {
    ::Display* d = XOpenDisplay(display.c_str());
    if (!d) return false;
    XEvent e{};
    e.xclient.type = ClientMessage;
    e.xclient.window = window;
    e.xclient.message_type = XInternAtom(d, "WM_PROTOCOLS", False);
    e.xclient.format = 32;
    // Xlib takes format 32 data as C longs, whatever the width of long.
    e.xclient.data.l[0] = long(XInternAtom(d, "WM_DELETE_WINDOW", False));
    e.xclient.data.l[1] = CurrentTime;
    // With no event mask the server hands the event to the client that created the window, so that
    // client needs no matching event selection.
    Status sent = XSendEvent(d, window, False, NoEventMask, &e);
    XCloseDisplay(d); // flushes the request
    return sent != 0;
}

bool SendToAVanishedXWindow(const std::string& display) {
    ::Display* d = XOpenDisplay(display.c_str());
    if (!d) return false;
    const ::Window gone = XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, 1, 1, 0, 0, 0);
    XDestroyWindow(d, gone);
    XEvent e{};
    e.xclient.type = ClientMessage;
    e.xclient.window = gone;
    e.xclient.message_type = XInternAtom(d, "WM_PROTOCOLS", False);
    e.xclient.format = 32;
    XSendEvent(d, gone, False, NoEventMask, &e);
    XSync(d, False); // the error arrives here
    XCloseDisplay(d);
    return true;
}

} // namespace qvlt::test
