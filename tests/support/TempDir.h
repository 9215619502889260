// A fresh folder under the system's temporary folder, removed with its
// contents when the object goes. Suites of several build trees run at once,
// so every folder gets a name of its own.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace qvlt::test {

class TempDir {
public:
    // `label` goes into the folder's name, to tell leftovers apart. Throws
    // std::filesystem::filesystem_error when no folder can be made.
    explicit TempDir(std::string_view label = "test");
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& Root() const { return m_root; }
    // The path of `name` inside the folder, as the file calls take it.
    std::string Path(std::string_view name) const { return (m_root / name).string(); }

    friend std::filesystem::path operator/(const TempDir& dir, const std::filesystem::path& name) {
        return dir.m_root / name;
    }

private:
    std::filesystem::path m_root;
};

} // namespace qvlt::test
