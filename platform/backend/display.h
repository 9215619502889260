// Opening the display ahead of the first window, for programs that know
// they will show one.
#pragma once

namespace qvlt::backend {

// Starts opening the chosen backend on a thread of its own and returns at
// once; the first window call then waits only for what is still left. For
// the real display that is its library, the connection and the input method,
// tens of milliseconds a program can spend on its own work meanwhile. The
// choice is made now, so QVLT_BACKEND must already be set as wanted. Does
// nothing for the headless backend, which opens at once anyway.
void OpenInBackground();

} // namespace qvlt::backend
