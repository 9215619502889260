// The few raw X requests the window tests make themselves, kept apart from
// the window layer's headers (Xlib's names would clash with them).
#pragma once

#include <string>

namespace qvlt::test {

// Asks an X window to close as a window manager's close button does (a
// WM_DELETE_WINDOW client message); false when the display cannot be opened.
bool AskXWindowToClose(const std::string& display, unsigned long window);

// Sends a client message to a window it has just destroyed, on a connection
// of its own, and waits for the server's answer: a BadWindow error, which
// Xlib's default handler answers by ending the process. False when the
// display cannot be opened.
bool SendToAVanishedXWindow(const std::string& display);

} // namespace qvlt::test
