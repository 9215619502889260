// A fresh folder per test, removed with its contents afterwards.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <string>

class TempDir {
public:
    TempDir() {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "qvlt-kernel-XXXXXX").string();
        // mkdtemp puts the unique letters in place of the X's inside pattern, which must therefore
        // be writable, and m_path copies the result before pattern goes away.
        m_path = mkdtemp(pattern.data());
    }
    ~TempDir() {
        std::error_code ec;
        // Gives the owner's rights back in case a test took them away from the folder. Passing ec
        // keeps both calls from throwing out of a destructor.
        std::filesystem::permissions(m_path, std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::add, ec);
        std::filesystem::remove_all(m_path, ec);
    }
    std::string Path(const std::string& name) const { return m_path + "/" + name; }
    const std::string& Root() const { return m_path; }

private:
    std::string m_path;
};
