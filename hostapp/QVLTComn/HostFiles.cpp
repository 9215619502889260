#include "hostapp/QVLTComn/HostFiles.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qvlt::host {

namespace {

std::string HomeDir() {
    const char* home = getenv("HOME");
    if (home && *home == '/') return home;
    if (const passwd* pw = getpwuid(getuid()); pw && pw->pw_dir) return pw->pw_dir;
    return "/tmp";
}

bool IsSeparator(char c) {
    return c == '/' || c == '\\';
}

RewriteHook g_rewriteHook = nullptr;

} // namespace

void SetRewriteHook(RewriteHook hook) {
    g_rewriteHook = hook;
}

std::string XdgDir(const char* pszVariable, const char* pszFallback) {
    const char* value = pszVariable ? getenv(pszVariable) : nullptr;
    // XDG base directories ignore relative values.
    if (value && *value == '/') return value;
    return HomeDir() + "/" + pszFallback;
}

bool MakeDirs(const std::string& strPath) {
    if (strPath.empty()) return false;
    struct stat st;
    if (stat(strPath.c_str(), &st) == 0) return S_ISDIR(st.st_mode);
    size_t cut = strPath.find_last_of('/');
    if (cut != std::string::npos && cut > 0 && !MakeDirs(strPath.substr(0, cut))) return false;
    if (mkdir(strPath.c_str(), 0700) == 0 || errno == EEXIST)
        return stat(strPath.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
    return false;
}

namespace {

// The bytes in a hidden temporary file beside strPath, flushed to disk; the
// temporary's name in temp. The mode is kept from an existing strPath.
bool WriteTemporary(const std::string& strPath, const std::string& strData, std::string& temp) {
    std::string folder = FolderOf(strPath);
    if (folder.empty()) folder = ".";
    temp = folder + "/." + FileNameOf(strPath) + ".XXXXXX";
    int fd = mkstemp(temp.data());
    if (fd < 0) return false;
    struct stat st;
    if (stat(strPath.c_str(), &st) == 0)
        fchmod(fd, st.st_mode & 07777);
    else
        fchmod(fd, 0600);
    size_t done = 0;
    bool ok = true;
    const size_t half = strData.size() / 2;
    while (done < strData.size()) {
        const size_t chunk = done < half ? half - done : strData.size() - done;
        ssize_t n = write(fd, strData.data() + done, chunk);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            ok = false;
            break;
        }
        done += static_cast<size_t>(n);
        if (done == half && g_rewriteHook) g_rewriteHook("half written");
    }
    if (ok && fsync(fd) != 0) ok = false;
    if (close(fd) != 0) ok = false;
    if (ok && g_rewriteHook) g_rewriteHook("before rename");
    if (!ok) unlink(temp.c_str());
    return ok;
}

} // namespace

bool WriteFileAtomically(const std::string& strPath, const std::string& strData) {
    std::string temp;
    if (!WriteTemporary(strPath, strData, temp)) return false;
    if (rename(temp.c_str(), strPath.c_str()) == 0) return true;
    unlink(temp.c_str());
    return false;
}

bool WriteNewFileAtomically(const std::string& strPath, const std::string& strData) {
    std::string temp;
    if (!WriteTemporary(strPath, strData, temp)) return false;
    if (chmod(temp.c_str(), 0644) != 0) {
        unlink(temp.c_str());
        return false;
    }
    // The name is taken only if nobody holds it; a file system without
    // RENAME_NOREPLACE gets the same from a hard link.
    int result = renameat2(AT_FDCWD, temp.c_str(), AT_FDCWD, strPath.c_str(), RENAME_NOREPLACE);
    if (result != 0 && errno == EINVAL) {
        result = link(temp.c_str(), strPath.c_str());
        const int saved = errno;
        unlink(temp.c_str());
        errno = saved;
        return result == 0;
    }
    if (result != 0) {
        const int saved = errno;
        unlink(temp.c_str());
        errno = saved;
    }
    return result == 0;
}

bool ReadWholeFile(const std::string& strPath, std::string& strData) {
    strData.clear();
    int fd = open(strPath.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    // Straight into a buffer of the file's size and one byte more, so that a
    // photo of megabytes is neither grown chunk by chunk nor copied, and the
    // end shows without growing it; a file that grows meanwhile, or one the
    // system gives no size for, is still read to its end.
    struct stat st;
    const size_t expected =
        fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0 ? size_t(st.st_size) : 0;
    std::string data(expected + 1, '\0');
    size_t used = 0;
    for (;;) {
        if (used == data.size()) data.resize(data.size() < 32768 ? 65536 : data.size() * 2);
        const ssize_t n = read(fd, &data[used], data.size() - used);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            close(fd);
            return false;
        }
        if (n == 0) break;
        used += static_cast<size_t>(n);
    }
    close(fd);
    data.resize(used);
    strData.swap(data);
    return true;
}

std::string FileNameOf(const std::string& strPath) {
    size_t i = strPath.size();
    while (i > 0 && !IsSeparator(strPath[i - 1]))
        --i;
    return strPath.substr(i);
}

std::string_view FileNamePart(std::string_view strPath) {
    size_t i = strPath.size();
    while (i > 0 && !IsSeparator(strPath[i - 1]))
        --i;
    return strPath.substr(i);
}

std::string FolderOf(const std::string& strPath) {
    size_t i = strPath.size();
    while (i > 0 && !IsSeparator(strPath[i - 1]))
        --i;
    if (i == 0) return std::string();
    size_t end = i - 1;
    while (end > 0 && IsSeparator(strPath[end - 1]))
        --end;
    if (end == 0) return strPath.substr(0, 1);
    return strPath.substr(0, end);
}

} // namespace qvlt::host
