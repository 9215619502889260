// The few raw X requests the window tests make themselves, kept apart from
// the window layer's headers (Xlib's names would clash with them).
#pragma once

#include <string>

namespace qvlt::test {

// Asks an X window to close as a window manager's close button does (a
// WM_DELETE_WINDOW client message); false when the display cannot be opened.
bool AskXWindowToClose(const std::string& display, unsigned long window);

} // namespace qvlt::test
