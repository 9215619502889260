#include <thread>

#include "backend/display.h"
#include "user/Backend.h"

namespace qvlt::backend {

void OpenInBackground() {
    if (ChosenBackend() == "headless") return;
    // Joined at exit, so that a program ending at once never leaves the
    // opening half done under the static destructors. A Current() on another
    // thread meanwhile waits for this one, as for any static being made.
    static struct Opener {
        std::thread thread{[] { (void)Current(); }};
        ~Opener() { thread.join(); }
    } opener;
}

} // namespace qvlt::backend
