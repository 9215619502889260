// Backend selection: QVLT_BACKEND names a registered backend ("sdl",
// "headless"); without it the real display is used when there is one
// (DISPLAY or WAYLAND_DISPLAY set), the headless backend otherwise. Under the
// test suite (QVLT_TEST) the headless backend is forced unless "sdl" is asked
// for by name. A backend that cannot start falls back to the headless one.
//
// The headless backend is part of the platform library; the real-display one
// lives in its own library with SDL and registers itself when loaded, which
// happens only when it is chosen.
#include <cstdio>
#include <cstdlib>
#include <map>
#include <mutex>
#include <string>

#include "gdi/GdiInternal.h"
#include "kernel/winbase.h"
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

} // namespace

std::string ChosenBackend() {
    if (Set("QVLT_BACKEND")) {
        std::string want = std::getenv("QVLT_BACKEND");
        if (Set("QVLT_TEST") && want != "sdl") return "headless";
        return want;
    }
    if (Set("QVLT_TEST")) return "headless";
    return Set("DISPLAY") || Set("WAYLAND_DISPLAY") ? "sdl" : "headless";
}

namespace {

// Backends in libraries of their own, by name.
constexpr struct {
    const char* name;
    const char* library; // for LoadLibrary: lib<library>.so beside the program or the platform
} kLoadable[] = {{"sdl", "qvlt_platform_sdl"}};

const char* LibraryOf(const std::string& name) {
    for (const auto& l : kLoadable)
        if (name == l.name) return l.library;
    return nullptr;
}

// Loads a backend's library, whose load registers it; says so on stderr when
// it cannot. The caller's last error is kept.
bool LoadBackend(const char* library) {
    const DWORD saved = GetLastError();
    const bool loaded = LoadLibraryA(library) != nullptr;
    if (!loaded)
        std::fprintf(stderr, "qvlt: cannot load lib%s.so (error %u); using the headless backend\n",
                     library, unsigned(GetLastError()));
    SetLastError(saved);
    return loaded;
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
        std::string want = ChosenBackend();
        if (want != "headless") {
            auto it = Factories().find(want);
            if (it == Factories().end()) {
                if (const char* library = LibraryOf(want)) {
                    if (LoadBackend(library)) it = Factories().find(want);
                } else {
                    std::fprintf(stderr,
                                 "qvlt: no backend named \"%s\"; using the headless backend\n",
                                 want.c_str());
                }
            }
            if (it != Factories().end())
                if (auto b = it->second()) return b;
        }
        return Factories().at("headless")();
    }();
    return *current;
}

} // namespace qvlt::backend
