// Calls on paths: attributes, delete, copy, move, folders, searches, _access.
#include "kernel/File.h"
#include "kernel/KernelInternal.h"
#include "kernel/winbase.h"

#include <io.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace qvlt {
namespace {

// Both spellings of a path become one UTF-8 string here, so the A and W calls further down share
// the same workers.
std::string FromA(LPCSTR path) {
    return NativePath(AnsiPathToUtf8(path));
}
std::string FromW(LPCWSTR path) {
    return NativePath(WideToUtf8(path));
}

// Read-only means that no write bit is set for anyone: 0444 is read-only, 0464 is not.
bool IsReadOnly(const struct stat& st) {
    return (st.st_mode & 0222) == 0;
}

// The name serves only for the hidden flag, so a full path and a bare leaf both work.
// "/home/.config" is hidden; ".", ".." and a path ending in a slash are not.
DWORD AttributesOf(const std::string& name, const struct stat& st) {
    DWORD attributes = 0;
    if (S_ISDIR(st.st_mode))
        attributes |= FILE_ATTRIBUTE_DIRECTORY;
    else if (S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode))
        attributes |= FILE_ATTRIBUTE_DEVICE;
    else
        attributes |= FILE_ATTRIBUTE_ARCHIVE;
    if (IsReadOnly(st)) attributes |= FILE_ATTRIBUTE_READONLY;
    const size_t slash = name.find_last_of('/');
    const std::string leaf = slash == std::string::npos ? name : name.substr(slash + 1);
    if (leaf.size() > 1 && leaf[0] == '.' && leaf != "..") attributes |= FILE_ATTRIBUTE_HIDDEN;
    return attributes;
}

DWORD GetAttributes(const std::string& path) {
    struct stat st;
    if (path.empty()) {
        SetLastError(ERROR_PATH_NOT_FOUND);
        return INVALID_FILE_ATTRIBUTES;
    }
    if (stat(path.c_str(), &st) != 0) {
        SetPathError(errno, path, IoOp::Other);
        return INVALID_FILE_ATTRIBUTES;
    }
    return AttributesOf(path, st);
}

// Only the read-only flag has an effect. Setting it clears all write bits, and removing it gives
// back the owner's alone: 0664 becomes 0444 and then 0644. A file that still has some write bit
// keeps its mode when the flag is absent.
BOOL SetAttributes(const std::string& path, DWORD attributes) {
    struct stat st;
    if (stat(path.c_str(), &st) != 0) {
        SetPathError(errno, path, IoOp::Other);
        return FALSE;
    }
    mode_t mode = st.st_mode & 07777;
    if (attributes & FILE_ATTRIBUTE_READONLY)
        mode &= ~mode_t(0222);
    else if (IsReadOnly(st))
        mode |= S_IWUSR;
    if (chmod(path.c_str(), mode) != 0) {
        SetPathError(errno, path, IoOp::Other);
        return FALSE;
    }
    return TRUE;
}

// Uses lstat, so a symbolic link is judged and removed itself, not its target. An empty path is
// passed on as ENOENT because no call has set errno for it.
BOOL Delete(const std::string& path) {
    struct stat st;
    if (path.empty() || lstat(path.c_str(), &st) != 0) {
        SetPathError(path.empty() ? ENOENT : errno, path, IoOp::Other);
        return FALSE;
    }
    // Windows refuses to delete folders and read-only files here.
    if (S_ISDIR(st.st_mode) || (S_ISREG(st.st_mode) && IsReadOnly(st))) {
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    const DWORD share = CheckDeleteAllowed(path);
    if (share != ERROR_SUCCESS) {
        SetLastError(share);
        return FALSE;
    }
    if (unlink(path.c_str()) != 0) {
        SetPathError(errno, path, IoOp::Other);
        return FALSE;
    }
    return TRUE;
}

// While the source is open, others may only read it, and the target is not shared at all. Where
// share locks work, copying a file onto itself without failIfExists therefore fails at the second
// open with a sharing violation, before CREATE_ALWAYS could empty it. A failure during the copy
// removes the target.
BOOL Copy(const std::string& from, const std::string& to, BOOL failIfExists) {
    HANDLE in = OpenFile(from, GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING, 0);
    if (in == INVALID_HANDLE_VALUE) return FALSE;
    HANDLE out = OpenFile(to, GENERIC_WRITE, 0, failIfExists ? CREATE_NEW : CREATE_ALWAYS, 0);
    if (out == INVALID_HANDLE_VALUE) {
        // Kept across CloseHandle so the caller sees why the open failed.
        const DWORD error = GetLastError();
        CloseHandle(in);
        SetLastError(error);
        return FALSE;
    }
    std::vector<char> buffer(1 << 16);
    BOOL ok = TRUE;
    for (;;) {
        DWORD got = 0, put = 0;
        if (!ReadFile(in, buffer.data(), static_cast<DWORD>(buffer.size()), &got, nullptr)) {
            ok = FALSE;
            break;
        }
        if (got == 0) break;
        if (!WriteFile(out, buffer.data(), got, &put, nullptr)) {
            ok = FALSE;
            break;
        }
    }
    const DWORD error = GetLastError();
    struct stat st;
    // Carries over the permission bits and with them the read-only attribute. A failure here does
    // not fail the copy.
    if (ok && stat(from.c_str(), &st) == 0) chmod(to.c_str(), st.st_mode & 07777);
    CloseHandle(in);
    CloseHandle(out);
    if (!ok) {
        unlink(to.c_str());
        SetLastError(error);
    }
    return ok;
}

// An existing target is an error, even a dangling link, because rename would replace it silently.
// Only EXDEV for something other than a directory goes on to the copy, which again insists on a
// new target.
BOOL Move(const std::string& from, const std::string& to) {
    struct stat st;
    if (lstat(from.c_str(), &st) != 0) {
        SetPathError(errno, from, IoOp::Other);
        return FALSE;
    }
    if (lstat(to.c_str(), &st) == 0) {
        SetLastError(ERROR_ALREADY_EXISTS);
        return FALSE;
    }
    if (rename(from.c_str(), to.c_str()) == 0) return TRUE;
    if (errno != EXDEV || S_ISDIR(st.st_mode)) {
        SetPathError(errno, from, IoOp::Other);
        return FALSE;
    }
    // Across file systems a file is copied, then removed.
    if (!Copy(from, to, TRUE)) return FALSE;
    return Delete(from);
}

// ENOENT from mkdir means that a parent is missing, so it maps straight to the path error instead
// of going through SetPathError.
BOOL MakeDirectory(const std::string& path) {
    if (mkdir(path.c_str(), 0777) != 0) {
        const int err = errno;
        if (err == ENOENT)
            SetLastError(ERROR_PATH_NOT_FOUND);
        else
            SetLastErrorFromErrno(err, IoOp::Directory);
        return FALSE;
    }
    return TRUE;
}

BOOL RemoveDirectory(const std::string& path) {
    if (rmdir(path.c_str()) != 0) {
        SetPathError(errno, path, IoOp::Directory);
        return FALSE;
    }
    return TRUE;
}

// Doubles the buffer as long as getcwd reports ERANGE. Another failure, such as a deleted current
// directory, gives an empty string.
std::string CurrentDirectory() {
    std::vector<char> buffer(PATH_MAX);
    while (!getcwd(buffer.data(), buffer.size())) {
        if (errno != ERANGE) return std::string();
        buffer.resize(buffer.size() * 2);
    }
    return buffer.data();
}

// The result ends in a slash, so a file name can be appended directly. An empty TMPDIR counts as
// unset, which also keeps back() off an empty string.
std::string TempPath() {
    const char* dir = getenv("TMPDIR");
    std::string path = dir && *dir ? dir : "/tmp";
    if (path.back() != '/') path += '/';
    return path;
}

// Absolute form of `path` with "." and ".." resolved by name, as Windows does.
std::string FullPath(const std::string& path) {
    // A relative path is joined to the current directory first. "/a/./b/../c/" then leaves the
    // parts a and c and gives "/a/c/". This works on the text alone, so the path need not exist
    // and links are not followed.
    std::string joined = (!path.empty() && path[0] == '/') ? path : CurrentDirectory() + "/" + path;
    std::vector<std::string> parts;
    size_t i = 0;
    // The last part ends at joined.size(), and i then becomes size + 1, which ends the loop.
    while (i <= joined.size()) {
        size_t next = joined.find('/', i);
        if (next == std::string::npos) next = joined.size();
        const std::string part = joined.substr(i, next - i);
        if (part == "..") {
            // At the root ".." has nothing to remove and stays there, so "/../a" gives "/a".
            if (!parts.empty()) parts.pop_back();
        } else if (!part.empty() && part != ".") {
            parts.push_back(part);
        }
        i = next + 1;
    }
    std::string out;
    for (const std::string& part : parts) {
        out += '/';
        out += part;
    }
    if (out.empty()) out.push_back('/');
    // Splitting drops a trailing slash, so it is put back when the caller wrote one; the root
    // already has its own.
    if (path.size() > 1 && path.back() == '/' && out != "/") out += '/';
    return out;
}

// Windows wildcard match, case-insensitive; "*.*" matches every name.
bool Matches(const char* pattern, const char* name) {
    if (strcmp(pattern, "*.*") == 0) return true;
    // One fallback point replaces recursion: star is the last "*" seen, resume the place in the
    // name where its match currently ends. On a mismatch the "*" takes one more character and
    // matching restarts behind it. For "a*bc" against "abbc" the "*" first takes nothing, fails at
    // the second b, then takes the first b and matches.
    const char* star = nullptr;
    const char* resume = nullptr;
    while (*name) {
        if (*pattern == '?' ||
            (*pattern && tolower((unsigned char)*pattern) == tolower((unsigned char)*name))) {
            ++pattern, ++name;
        } else if (*pattern == '*') {
            star = pattern++;
            resume = name;
        } else if (star) {
            pattern = star + 1;
            name = ++resume;
        } else {
            return false;
        }
    }
    // The name is used up, and only "*" can match nothing: "a*" matches "a", while "a?" does not.
    while (*pattern == '*')
        ++pattern;
    return *pattern == 0;
}

struct FoundEntry {
    std::string name;
    struct stat st;
};

// A search is a snapshot: FindFirst collects all matches up front, and next is the index FindNext
// will hand out. Files created or deleted later do not change the list, and sizes and times are
// those of the moment of collection.
struct FindObject : KernelObject {
    std::vector<FoundEntry> entries;
    size_t next = 0;
};

HANDLE FindFirst(const std::string& spec, FoundEntry* first) {
    const size_t slash = spec.find_last_of('/');
    const std::string dir =
        slash == std::string::npos ? "." : (slash == 0 ? "/" : spec.substr(0, slash));
    const std::string pattern = slash == std::string::npos ? spec : spec.substr(slash + 1);
    auto find = std::make_shared<FindObject>();
    if (pattern.empty()) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return INVALID_HANDLE_VALUE;
    }
    if (pattern.find_first_of("*?") == std::string::npos) {
        FoundEntry entry{pattern, {}};
        if (stat(spec.c_str(), &entry.st) != 0) {
            SetPathError(errno, spec, IoOp::Other);
            return INVALID_HANDLE_VALUE;
        }
        find->entries.push_back(entry);
    } else {
        DIR* d = opendir(dir.c_str());
        if (!d) {
            SetLastError(errno == ENOENT || errno == ENOTDIR ? ERROR_PATH_NOT_FOUND
                                                             : ErrnoToWin32(errno));
            return INVALID_HANDLE_VALUE;
        }
        while (dirent* e = readdir(d)) {
            if (!Matches(pattern.c_str(), e->d_name)) continue;
            FoundEntry entry{e->d_name, {}};
            // Follows links, so an entry shows its target's data. A link without a target, or a
            // file removed since readdir, is left out.
            if (fstatat(dirfd(d), e->d_name, &entry.st, 0) != 0) continue;
            find->entries.push_back(std::move(entry));
        }
        closedir(d);
        // readdir promises no order, so sorting gives callers a predictable one.
        std::sort(find->entries.begin(), find->entries.end(),
                  [](const FoundEntry& a, const FoundEntry& b) {
                      return strcasecmp(a.name.c_str(), b.name.c_str()) < 0;
                  });
        if (find->entries.empty()) {
            SetLastError(ERROR_FILE_NOT_FOUND);
            return INVALID_HANDLE_VALUE;
        }
    }
    *first = find->entries[0];
    // Entry 0 goes out with this call, so FindNext starts at 1. Both branches above guarantee at
    // least one entry.
    find->next = 1;
    HANDLE handle = InsertKernelObject(find);
    return handle ? handle : INVALID_HANDLE_VALUE;
}

bool FindNext(HANDLE handle, FoundEntry* entry) {
    auto find = KernelObjectOf<FindObject>(handle);
    if (!find) return false;
    if (find->next >= find->entries.size()) {
        SetLastError(ERROR_NO_MORE_FILES);
        return false;
    }
    *entry = find->entries[find->next++];
    return true;
}

// Serves the A and W structures alike through their common field names. The size is split into
// halves: 0x100000005 gives high 1 and low 5. Directories report 0, since their POSIX size is no
// content length.
template <class Data> void FillCommon(const FoundEntry& entry, Data* data) {
    data->dwFileAttributes = AttributesOf(entry.name, entry.st);
    data->ftCreationTime = UnixToFileTime(entry.st.st_ctim);
    data->ftLastAccessTime = UnixToFileTime(entry.st.st_atim);
    data->ftLastWriteTime = UnixToFileTime(entry.st.st_mtim);
    const uint64_t size = S_ISDIR(entry.st.st_mode) ? 0 : static_cast<uint64_t>(entry.st.st_size);
    data->nFileSizeHigh = static_cast<DWORD>(size >> 32);
    data->nFileSizeLow = static_cast<DWORD>(size & 0xFFFFFFFF);
    data->dwReserved0 = data->dwReserved1 = 0;
}

// The zeroing supplies the terminator: strncpy copies at most MAX_PATH - 1 bytes and adds no zero
// when the name is longer.
void Fill(const FoundEntry& entry, WIN32_FIND_DATAA* data) {
    *data = WIN32_FIND_DATAA{};
    FillCommon(entry, data);
    const std::string name = Utf8ToAnsi(entry.name);
    strncpy(data->cFileName, name.c_str(), MAX_PATH - 1);
}

void Fill(const FoundEntry& entry, WIN32_FIND_DATAW* data) {
    *data = WIN32_FIND_DATAW{};
    FillCommon(entry, data);
    const std::u16string name = Utf8ToWide(entry.name);
    // The same limit counted in UTF-16 units; the zeroed structure again ends the text.
    std::copy_n(name.begin(), std::min<size_t>(name.size(), MAX_PATH - 1), data->cFileName);
}

// Copies the path out, then looks for the last part in the caller's buffer, since filePart must
// point into it. For "/tmp/a.txt" with n = 10, the scan from the end stops at i = 5, so filePart
// becomes buffer + 5. A path ending in a slash gives null. If n is not below size, filePart is
// left untouched.
template <class Char>
DWORD FullPathOut(const std::string& full, DWORD size, Char* buffer, Char** filePart) {
    DWORD n;
    if constexpr (sizeof(Char) == 1)
        n = CopyOutA(full, size, reinterpret_cast<char*>(buffer));
    else
        n = CopyOutW(full, size, reinterpret_cast<WCHAR*>(buffer));
    if (filePart && buffer && n < size) {
        *filePart = nullptr;
        for (DWORD i = n; i > 0; --i) {
            if (buffer[i - 1] == '/') {
                if (i < n) *filePart = buffer + i;
                break;
            }
        }
    }
    return n;
}

} // namespace
} // namespace qvlt

using namespace qvlt;

extern "C" DWORD WINAPI GetFileAttributesA(LPCSTR p) {
    return p ? GetAttributes(FromA(p)) : INVALID_FILE_ATTRIBUTES;
}
extern "C" DWORD WINAPI GetFileAttributesW(LPCWSTR p) {
    return p ? GetAttributes(FromW(p)) : INVALID_FILE_ATTRIBUTES;
}
extern "C" BOOL WINAPI SetFileAttributesA(LPCSTR p, DWORD a) {
    return p && SetAttributes(FromA(p), a);
}
extern "C" BOOL WINAPI SetFileAttributesW(LPCWSTR p, DWORD a) {
    return p && SetAttributes(FromW(p), a);
}
extern "C" BOOL WINAPI DeleteFileA(LPCSTR p) {
    return p && Delete(FromA(p));
}
extern "C" BOOL WINAPI DeleteFileW(LPCWSTR p) {
    return p && Delete(FromW(p));
}
extern "C" BOOL WINAPI CopyFileA(LPCSTR a, LPCSTR b, BOOL f) {
    return a && b && Copy(FromA(a), FromA(b), f);
}
extern "C" BOOL WINAPI CopyFileW(LPCWSTR a, LPCWSTR b, BOOL f) {
    return a && b && Copy(FromW(a), FromW(b), f);
}
extern "C" BOOL WINAPI MoveFileA(LPCSTR a, LPCSTR b) {
    return a && b && Move(FromA(a), FromA(b));
}
extern "C" BOOL WINAPI MoveFileW(LPCWSTR a, LPCWSTR b) {
    return a && b && Move(FromW(a), FromW(b));
}
extern "C" BOOL WINAPI CreateDirectoryA(LPCSTR p, LPSECURITY_ATTRIBUTES) {
    return p && MakeDirectory(FromA(p));
}
extern "C" BOOL WINAPI CreateDirectoryW(LPCWSTR p, LPSECURITY_ATTRIBUTES) {
    return p && MakeDirectory(FromW(p));
}
extern "C" BOOL WINAPI RemoveDirectoryA(LPCSTR p) {
    return p && RemoveDirectory(FromA(p));
}
extern "C" BOOL WINAPI RemoveDirectoryW(LPCWSTR p) {
    return p && RemoveDirectory(FromW(p));
}

extern "C" DWORD WINAPI GetCurrentDirectoryA(DWORD n, LPSTR b) {
    return CopyOutA(CurrentDirectory(), n, b);
}
extern "C" DWORD WINAPI GetCurrentDirectoryW(DWORD n, LPWSTR b) {
    return CopyOutW(CurrentDirectory(), n, b);
}

namespace {
// The current directory belongs to the whole process, so this changes how relative paths resolve
// in all its threads.
BOOL ChangeDirectory(const std::string& path) {
    if (chdir(path.c_str()) != 0) {
        SetPathError(errno, path, IoOp::Directory);
        return FALSE;
    }
    return TRUE;
}
} // namespace

extern "C" BOOL WINAPI SetCurrentDirectoryA(LPCSTR p) {
    return p && ChangeDirectory(FromA(p));
}
extern "C" BOOL WINAPI SetCurrentDirectoryW(LPCWSTR p) {
    return p && ChangeDirectory(FromW(p));
}
extern "C" DWORD WINAPI GetTempPathA(DWORD n, LPSTR b) {
    return CopyOutA(TempPath(), n, b);
}
extern "C" DWORD WINAPI GetTempPathW(DWORD n, LPWSTR b) {
    return CopyOutW(TempPath(), n, b);
}

extern "C" DWORD WINAPI GetFullPathNameA(LPCSTR p, DWORD n, LPSTR b, LPSTR* part) {
    if (!p) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    return FullPathOut(FullPath(FromA(p)), n, b, part);
}

extern "C" DWORD WINAPI GetFullPathNameW(LPCWSTR p, DWORD n, LPWSTR b, LPWSTR* part) {
    if (!p) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    return FullPathOut(FullPath(FromW(p)), n, b, part);
}

namespace {
// "<folder>/<up to 3 prefix characters><hex number>.TMP"; with unique 0 the
// file is created under a number not yet in use and that number returned.
UINT TempFileName(const std::string& folder, const std::string& prefix, UINT unique,
                  std::string* name) {
    struct stat st;
    if (folder.empty() || stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
        SetLastError(ERROR_DIRECTORY);
        return 0;
    }
    const std::string base = (folder.back() == '/' ? folder : folder + "/") + prefix.substr(0, 3);
    // Prefix "abcd" and number 0x1A2B give a name ending in "abc1A2B.TMP".
    auto nameOf = [&](UINT n) {
        char hex[16];
        snprintf(hex, sizeof(hex), "%X", n & 0xFFFF);
        return base + hex + ".TMP";
    };
    // A number from the caller is only turned into a name: no file is created, and an existing one
    // is not noticed.
    if (unique != 0) {
        // Only the low 16 bits name the file, but the answer is the number
        // given: masked, 0x10000 would read as a failure.
        *name = nameOf(unique);
        return unique;
    }
    // Mixing in the process id makes it less likely that two processes start at the same number.
    // The loop visits each of the 65536 values once, wrapping from 0xFFFF to 0, and skips 0
    // because that result means failure.
    UINT n = (GetTickCount() ^ static_cast<UINT>(getpid())) & 0xFFFF;
    for (int tries = 0; tries < 0x10000; ++tries, n = (n + 1) & 0xFFFF) {
        if (n == 0) continue;
        const std::string candidate = nameOf(n);
        // O_EXCL makes test and claim one step. The empty file stays behind as the reservation, so
        // two callers cannot be given the same name.
        const int fd = open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0) {
            close(fd);
            *name = candidate;
            return n;
        }
        if (errno != EEXIST) {
            SetPathError(errno, candidate, IoOp::Other);
            return 0;
        }
    }
    SetLastError(ERROR_FILE_EXISTS);
    return 0;
}
} // namespace

extern "C" UINT WINAPI GetTempFileNameA(LPCSTR path, LPCSTR prefix, UINT unique, LPSTR out) {
    std::string name;
    if (!path || !out) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    const UINT n = TempFileName(FromA(path), prefix ? AnsiPathToUtf8(prefix) : "", unique, &name);
    if (n == 0) return 0;
    const std::string ansi = Utf8ToAnsi(name);
    // Equality is refused too, because the terminating zero needs the last place: with MAX_PATH at
    // 260, at most 259 bytes fit.
    if (ansi.size() >= MAX_PATH) {
        SetLastError(ERROR_BUFFER_OVERFLOW);
        return 0;
    }
    memcpy(out, ansi.c_str(), ansi.size() + 1);
    return n;
}

extern "C" UINT WINAPI GetTempFileNameW(LPCWSTR path, LPCWSTR prefix, UINT unique, LPWSTR out) {
    std::string name;
    if (!path || !out) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    const UINT n = TempFileName(FromW(path), prefix ? WideToUtf8(prefix) : "", unique, &name);
    if (n == 0) return 0;
    const std::u16string wide = Utf8ToWide(name);
    if (wide.size() >= MAX_PATH) {
        SetLastError(ERROR_BUFFER_OVERFLOW);
        return 0;
    }
    std::copy(wide.begin(), wide.end(), out);
    out[wide.size()] = 0;
    return n;
}

extern "C" HANDLE WINAPI FindFirstFileA(LPCSTR p, LPWIN32_FIND_DATAA data) {
    FoundEntry entry;
    if (!p || !data) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return INVALID_HANDLE_VALUE;
    }
    HANDLE h = FindFirst(FromA(p), &entry);
    if (h != INVALID_HANDLE_VALUE) Fill(entry, data);
    return h;
}

extern "C" HANDLE WINAPI FindFirstFileW(LPCWSTR p, LPWIN32_FIND_DATAW data) {
    FoundEntry entry;
    if (!p || !data) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return INVALID_HANDLE_VALUE;
    }
    HANDLE h = FindFirst(FromW(p), &entry);
    if (h != INVALID_HANDLE_VALUE) Fill(entry, data);
    return h;
}

extern "C" BOOL WINAPI FindNextFileA(HANDLE h, LPWIN32_FIND_DATAA data) {
    FoundEntry entry;
    if (!FindNext(h, &entry)) return FALSE;
    // The search has already advanced, so a null data pointer skips one entry.
    if (data) Fill(entry, data);
    return TRUE;
}

extern "C" BOOL WINAPI FindNextFileW(HANDLE h, LPWIN32_FIND_DATAW data) {
    FoundEntry entry;
    if (!FindNext(h, &entry)) return FALSE;
    if (data) Fill(entry, data);
    return TRUE;
}

// The lookup by type comes first, so a handle that does not yield a FindObject is refused instead
// of being closed.
extern "C" BOOL WINAPI FindClose(HANDLE h) {
    if (!KernelObjectOf<FindObject>(h)) return FALSE;
    return CloseHandle(h);
}

namespace {
// Reports in the C manner, 0 or -1 with errno. Mode 0 asks only whether the path exists, 2 tests
// writing, 4 reading and 6 both.
int Access(const std::string& path, int mode) {
    struct stat st;
    if (stat(path.c_str(), &st) != 0) return -1;
    // Write permission follows the read-only attribute, as on Windows, so the
    // answer does not depend on running as root.
    if ((mode & 2) && IsReadOnly(st)) {
        errno = EACCES;
        return -1;
    }
    if ((mode & 4) && access(path.c_str(), R_OK) != 0) return -1;
    return 0;
}
} // namespace

extern "C" int _access(const char* path, int mode) {
    if (!path) {
        errno = EINVAL;
        return -1;
    }
    return Access(FromA(path), mode);
}

extern "C" int _waccess(const char16_t* path, int mode) {
    if (!path) {
        errno = EINVAL;
        return -1;
    }
    return Access(FromW(path), mode);
}
