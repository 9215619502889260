// Backend selection: QVLT_BACKEND names a registered backend ("sdl",
// "headless"); without it the real display is used when there is one
// (DISPLAY or WAYLAND_DISPLAY set), the headless backend otherwise. Under the
// test suite (QVLT_TEST) the headless backend is forced unless "sdl" is asked
// for by name. A backend that cannot start falls back to the headless one.
#include <cstdio>
#include <cstdlib>
#include <map>
#include <mutex>
#include <string>

#include "gdi/GdiInternal.h"
#include "user/Backend.h"

namespace qvlt::backend {

namespace {
std::map<std::string, Factory>& Factories() {
    static std::map<std::string, Factory> f;
    return f;
}

bool Set(const char* name) {
    const char* v = std::getenv(name);
    return v && *v;
}

std::string Wanted() {
    if (Set("QVLT_BACKEND")) {
        std::string want = std::getenv("QVLT_BACKEND");
        if (Set("QVLT_TEST") && want != "sdl") return "headless";
        return want;
    }
    if (Set("QVLT_TEST")) return "headless";
    return Set("DISPLAY") || Set("WAYLAND_DISPLAY") ? "sdl" : "headless";
}

// GetDeviceCaps asks the backend's screen through the window layer.
const bool g_screenSize = [] {
    gdi::SetScreenSizeSource([] { return Current().ScreenSize(); });
    return true;
}();
} // namespace

bool RegisterFactory(const char* name, Factory factory) {
    Factories()[name] = std::move(factory);
    return true;
}

Backend& Current() {
    static std::unique_ptr<Backend> current = []() -> std::unique_ptr<Backend> {
        std::string want = Wanted();
        if (want != "headless") {
            auto it = Factories().find(want);
            if (it == Factories().end())
                std::fprintf(stderr, "qvlt: no backend named \"%s\"; using the headless backend\n",
                             want.c_str());
            else if (auto b = it->second())
                return b;
        }
        return Factories().at("headless")();
    }();
    return *current;
}

} // namespace qvlt::backend
