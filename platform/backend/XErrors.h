// Keeping the X connections of the display backend through errors about
// windows that are already gone (XErrors.cpp says why).
#pragma once

namespace qvlt::backend {

// Installs an Xlib error handler, for the whole process, that ignores
// BadWindow and hands every other error to the handler it replaces. Call it
// once SDL has opened its X11 driver; without libX11 loaded it does nothing.
void TolerateVanishedXWindows();

} // namespace qvlt::backend
