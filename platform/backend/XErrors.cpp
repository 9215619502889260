// X protocol errors about windows that are already gone, made harmless.
//
// SDL 2.26 wakes its waiting display thread by sending a client message to
// the window it waits on, from the waking thread and on a connection of its
// own. When the display thread destroys that window at the same moment (a
// message box closing), the server answers BadWindow to the late message, and
// Xlib's default handler ends the process. Such an error means only that the
// window went first; any other error still reaches the handler before.
#include "backend/XErrors.h"

#include <X11/Xlib.h>
#include <dlfcn.h>

namespace qvlt::backend {

namespace {

XErrorHandler g_previous = nullptr;

int IgnoreVanishedWindows(::Display* display, XErrorEvent* error) {
    if (error->error_code == BadWindow) return 0;
    return g_previous ? g_previous(display, error) : 0;
}

} // namespace

void TolerateVanishedXWindows() {
    // The libX11 that SDL has loaded; nothing new is loaded here.
    void* x11 = dlopen("libX11.so.6", RTLD_NOW | RTLD_NOLOAD);
    if (!x11) return;
    using SetHandler = XErrorHandler (*)(XErrorHandler);
    if (auto set = reinterpret_cast<SetHandler>(dlsym(x11, "XSetErrorHandler"))) {
        const XErrorHandler previous = set(IgnoreVanishedWindows);
        if (previous != IgnoreVanishedWindows) g_previous = previous;
    }
    dlclose(x11);
}

} // namespace qvlt::backend
