#include "tests/support/TempDir.h"

#include <cstdint>
#include <cstdio>
#include <random>
#include <system_error>

namespace qvlt::test {

TempDir::TempDir(std::string_view label) {
    namespace fs = std::filesystem;
    const fs::path base = fs::temp_directory_path();
    std::random_device entropy;
    std::mt19937_64 names((uint64_t(entropy()) << 32) ^ entropy());
    std::error_code ec;
    // create_directory is false for a name that exists already: draw another.
    for (int attempt = 0; attempt < 100; ++attempt) {
        char suffix[17];
        std::snprintf(suffix, sizeof suffix, "%016llx", static_cast<unsigned long long>(names()));
        fs::path candidate = base / ("qvlt-" + std::string(label) + "-" + suffix);
        if (fs::create_directory(candidate, ec)) {
            m_root = candidate;
            return;
        }
        if (ec) break;
    }
    throw fs::filesystem_error("no fresh temporary folder", base,
                               ec ? ec : std::make_error_code(std::errc::file_exists));
}

TempDir::~TempDir() {
    namespace fs = std::filesystem;
    if (m_root.empty()) return;
    std::error_code ec;
    // A test may have taken the owner's rights away; removal needs them back.
    fs::permissions(m_root, fs::perms::owner_all, fs::perm_options::add, ec);
    fs::remove_all(m_root, ec);
}

} // namespace qvlt::test
