// Backend selection: QVLT_BACKEND names a registered backend; the headless one
// is the default and the fallback.
#include <cstdlib>
#include <map>
#include <mutex>
#include <string>

#include "backend/Backend.h"

namespace qvlt::backend {

std::unique_ptr<Backend> MakeHeadless();

namespace {
std::map<std::string, Factory>& Factories() {
    static std::map<std::string, Factory> f;
    return f;
}
} // namespace

bool RegisterFactory(const char* name, Factory factory) {
    Factories()[name] = std::move(factory);
    return true;
}

Backend& Current() {
    static std::unique_ptr<Backend> current = [] {
        const char* want = std::getenv("QVLT_BACKEND");
        if (want && !std::getenv("QVLT_TEST")) {
            auto it = Factories().find(want);
            if (it != Factories().end())
                if (auto b = it->second()) return b;
        }
        return MakeHeadless();
    }();
    return *current;
}

} // namespace qvlt::backend
