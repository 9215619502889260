// Files over POSIX descriptors.
//
// Share modes are enforced between handles of this process and of other
// processes with open-file-description locks (F_OFD_SETLK) on reserved bytes
// far beyond any file's data (kShareBase + n). Every handle with read or
// write access holds a shared lock on the byte of each access it has
// (kAccessRead, kAccessWrite) and on the byte of each sharing it refuses
// (kDenyRead, kDenyWrite, kDenyDelete). A new open tests with F_OFD_GETLK
// whether another description holds a byte that conflicts with it (its access
// against others' refusals, its refusals against others' access), then takes
// its own. Test and take are made one step by an exclusive flock() on the
// same file (flock and OFD locks do not interact), held only for that moment.
// The locks are advisory: code that opens the file without these calls is not
// stopped, and a forked child shares its parent's descriptions.
#include "kernel/File.h"
#include "kernel/HandleTable.h"
#include "kernel/KernelInternal.h"
#include "kernel/winbase.h"

#include <cerrno>
#include <fcntl.h>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qvlt {

namespace {

// Leaves room for the small offsets added to it within a signed 64-bit off_t. Record locks may lie
// past the end of a file, so locking there neither grows it nor touches its contents.
constexpr off_t kShareBase = 0x7FFFFFFF00000000LL;
// The values are offsets from kShareBase: kDenyRead is 2 and locks byte 0x7FFFFFFF00000002.
// Processes that share files must agree on them, so the order of the names must not change.
enum ShareByte : off_t { kAccessRead, kAccessWrite, kDenyRead, kDenyWrite, kDenyDelete };

// Asks whether a write lock on the byte would be refused, without placing one. The probe must be a
// write lock, because the claims are read locks and read locks do not conflict with each other.
// The return value tells whether the question could be answered; *held is set only then.
bool Holds(int fd, off_t byte, bool* held) {
    struct flock probe = {};
    probe.l_type = F_WRLCK;
    probe.l_whence = SEEK_SET;
    probe.l_start = kShareBase + byte;
    probe.l_len = 1;
    if (fcntl(fd, F_OFD_GETLK, &probe) != 0) return false;
    *held = probe.l_type != F_UNLCK;
    return true;
}

// Places a read lock, so several handles can claim the same byte at once, such as many readers on
// kAccessRead. A read lock needs a descriptor open for reading, which is why LockDescriptor
// exists.
bool Take(int fd, off_t byte) {
    struct flock lock = {};
    lock.l_type = F_RDLCK;
    lock.l_whence = SEEK_SET;
    lock.l_start = kShareBase + byte;
    lock.l_len = 1;
    return fcntl(fd, F_OFD_SETLK, &lock) == 0;
}

// Makes test and take one step. Should something else hold a flock on the
// file for long, the check goes on ungated after two seconds rather than
// hang the open.
class Gate {
public:
    // 2000 attempts with pauses of 1000 microseconds give the two seconds. A busy lock or an
    // interrupted call is retried; another error ends the attempts at once with m_held still
    // false.
    explicit Gate(int fd) : m_fd(fd) {
        for (int attempt = 0; attempt < 2000; ++attempt) {
            if (flock(m_fd, LOCK_EX | LOCK_NB) == 0) {
                m_held = true;
                return;
            }
            if (errno != EWOULDBLOCK && errno != EINTR) return;
            usleep(1000);
        }
    }
    // Unlocks explicitly because in ClaimShare the descriptor outlives the gate, and the flock
    // would otherwise last as long as the handle.
    ~Gate() {
        if (m_held) flock(m_fd, LOCK_UN);
    }

private:
    int m_fd;
    bool m_held = false;
};

// A descriptor for the share locks: the handle's own when it can read,
// otherwise a second read-only description of the same file.
int LockDescriptor(int fd, bool canRead) {
    if (canRead) return fd;
    // Reopening through /proc reaches the file the descriptor already refers to, even if its path
    // has been renamed since. The result is a new description with its own locks, which the
    // FileObject destructor closes.
    const std::string self = "/proc/self/fd/" + std::to_string(fd);
    return open(self.c_str(), O_RDONLY | O_CLOEXEC);
}

} // namespace

// Runs when the last shared_ptr is dropped, so a call that got the object from FileOf keeps the
// descriptors open until it returns. Closing lockFd also releases the share locks. The comparison
// with fd avoids closing one descriptor twice.
FileObject::~FileObject() {
    if (deleteOnClose && !path.empty()) unlink(path.c_str());
    if (lockFd >= 0 && lockFd != fd) close(lockFd);
    if (fd >= 0) close(fd);
}

// Tests every conflict before claiming anything, so a refused open leaves no share locks. For
// example, a reader that shares only reading holds kAccessRead, kDenyWrite and kDenyDelete; a
// later open for writing finds kDenyWrite held and gets ERROR_SHARING_VIOLATION. A second reader
// with the same share mode passes, since neither kDenyRead nor kAccessWrite is held.
DWORD ClaimShare(FileObject& file, DWORD share) {
    if (!file.canRead && !file.canWrite) return ERROR_SUCCESS;
    file.lockFd = LockDescriptor(file.fd, file.canRead);
    if (file.lockFd < 0) return ERROR_SUCCESS; // unreadable file: sharing is not enforced
    // Has to cover the first probe through the last claim, or two opens could both find the bytes
    // free and then claim conflicting modes.
    Gate gate(file.lockFd);
    struct Rule {
        bool applies;
        off_t conflicting;
    };
    const Rule rules[] = {
        {file.canRead, kDenyRead},
        {file.canWrite, kDenyWrite},
        {!(share & FILE_SHARE_READ), kAccessRead},
        {!(share & FILE_SHARE_WRITE), kAccessWrite},
    };
    for (const Rule& rule : rules) {
        bool held = false;
        // A probe that fails counts as no conflict, in line with leaving sharing unenforced where
        // the locks do not work.
        if (rule.applies && Holds(file.lockFd, rule.conflicting, &held) && held)
            return ERROR_SHARING_VIOLATION;
    }
    const Rule claims[] = {
        {file.canRead, kAccessRead},
        {file.canWrite, kAccessWrite},
        {!(share & FILE_SHARE_READ), kDenyRead},
        {!(share & FILE_SHARE_WRITE), kDenyWrite},
        {!(share & FILE_SHARE_DELETE), kDenyDelete},
    };
    // A file system without OFD locks leaves sharing unenforced rather than
    // refusing every open.
    for (const Rule& claim : claims)
        if (claim.applies) Take(file.lockFd, claim.conflicting);
    return ERROR_SUCCESS;
}

// O_NOFOLLOW refuses a symbolic link instead of testing its target, and O_NONBLOCK keeps a FIFO
// from stalling the open. A path that cannot be opened counts as allowed, leaving the outcome to
// the caller's own operation.
DWORD CheckDeleteAllowed(const std::string& path) {
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0) return ERROR_SUCCESS;
    DWORD result = ERROR_SUCCESS;
    {
        // The inner block ends the gate before close(fd), so it unlocks a descriptor that is still
        // open.
        Gate gate(fd);
        bool held = false;
        if (Holds(fd, kDenyDelete, &held) && held) result = ERROR_SHARING_VIOLATION;
    }
    close(fd);
    return result;
}

// Looks only at the immediate parent: for "/a/b/c.txt" it checks "/a/b". A name without a slash
// lies in the current directory, and one directly under the root has an existing parent, so both
// count as a missing file.
DWORD MissingPathError(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    if (slash == std::string::npos || slash == 0) return ERROR_FILE_NOT_FOUND;
    struct stat st;
    const std::string parent = path.substr(0, slash);
    if (stat(parent.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return ERROR_PATH_NOT_FOUND;
    return ERROR_FILE_NOT_FOUND;
}

// POSIX reports a missing file and a missing folder alike as ENOENT, while Windows has a code for
// each, so this value needs a second look at the path.
void SetPathError(int err, const std::string& path, IoOp op) {
    if (err == ENOENT)
        SetLastError(MissingPathError(path));
    else
        SetLastErrorFromErrno(err, op);
}

// Opens first, checks sharing second and truncates last. The early returns after the open rely on
// the FileObject destructor to close the descriptors.
HANDLE OpenFile(const std::string& path, DWORD access, DWORD share, DWORD disposition,
                DWORD flags) {
    if (path.empty()) {
        SetLastError(ERROR_PATH_NOT_FOUND);
        return INVALID_HANDLE_VALUE;
    }
    auto file = std::make_shared<FileObject>();
    file->path = path;
    file->canRead = (access & (GENERIC_READ | GENERIC_ALL | FILE_READ_DATA)) != 0;
    file->canWrite =
        (access & (GENERIC_WRITE | GENERIC_ALL | FILE_WRITE_DATA | FILE_APPEND_DATA)) != 0;
    // Without read or write access the file is still opened read-only, since calls such as
    // GetFileTime need a descriptor. ReadFile goes by canRead, not by this mode.
    int mode = O_RDONLY;
    if (file->canRead && file->canWrite)
        mode = O_RDWR;
    else if (file->canWrite)
        mode = O_WRONLY;
    mode |= O_CLOEXEC;
    // Matters only if the file gets created, and the umask narrows it: 0666 under umask 022
    // becomes 0644. It does not limit the creating descriptor, so a new read-only file can still
    // be written through this handle.
    const mode_t perms = (flags & FILE_ATTRIBUTE_READONLY) ? 0444 : 0666;

    bool mayCreate = false;
    bool mustCreate = false;
    bool truncate = false;
    switch (disposition) {
    case CREATE_NEW:
        mustCreate = true;
        break;
    case CREATE_ALWAYS:
        mayCreate = truncate = true;
        break;
    case OPEN_EXISTING:
        break;
    case OPEN_ALWAYS:
        mayCreate = true;
        break;
    case TRUNCATE_EXISTING:
        if (!file->canWrite) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return INVALID_HANDLE_VALUE;
        }
        truncate = true;
        break;
    default:
        SetLastError(ERROR_INVALID_PARAMETER);
        return INVALID_HANDLE_VALUE;
    }

    // Truncation waits until the share check has passed, so a refused open
    // cannot empty a file someone else holds.
    bool existed = true;
    // Opening and creating are separate steps so that the code learns whether the file existed. If
    // another process creates it in between, O_EXCL fails with EEXIST and the next round opens it.
    // The limit ends cases that never settle, such as a dangling symbolic link, which the plain
    // open reports as missing and O_EXCL as existing.
    for (int attempt = 0; attempt < 8 && file->fd < 0; ++attempt) {
        if (!mustCreate) {
            file->fd = open(path.c_str(), mode);
            if (file->fd >= 0) break;
            if (errno != ENOENT || !mayCreate) {
                SetPathError(errno, path, IoOp::Other);
                return INVALID_HANDLE_VALUE;
            }
        }
        file->fd = open(path.c_str(), mode | O_CREAT | O_EXCL, perms);
        if (file->fd >= 0) {
            existed = false;
            break;
        }
        if (errno != EEXIST || mustCreate) {
            SetPathError(errno, path, IoOp::Other);
            return INVALID_HANDLE_VALUE;
        }
    }
    if (file->fd < 0) {
        SetLastError(ERROR_ACCESS_DENIED);
        return INVALID_HANDLE_VALUE;
    }
    struct stat st;
    if (fstat(file->fd, &st) != 0) {
        SetLastErrorFromErrno(errno);
        return INVALID_HANDLE_VALUE;
    }
    if (S_ISDIR(st.st_mode)) {
        if (!(flags & FILE_FLAG_BACKUP_SEMANTICS)) {
            SetLastError(ERROR_ACCESS_DENIED);
            return INVALID_HANDLE_VALUE;
        }
        file->isDirectory = true;
    } else {
        const DWORD shareResult = ClaimShare(*file, share);
        if (shareResult != ERROR_SUCCESS) {
            SetLastError(shareResult);
            return INVALID_HANDLE_VALUE;
        }
        if (truncate && existed && ftruncate(file->fd, 0) != 0) {
            SetLastErrorFromErrno(errno, IoOp::Write);
            return INVALID_HANDLE_VALUE;
        }
    }
    // Set only now, so a refused open does not delete the file when the object is destroyed.
    file->deleteOnClose = (flags & FILE_FLAG_DELETE_ON_CLOSE) != 0;
    HANDLE handle = InsertKernelObject(file);
    if (!handle) {
        // The object dies on return, and its destructor would otherwise unlink the file.
        file->deleteOnClose = false;
        return INVALID_HANDLE_VALUE;
    }
    // These two dispositions succeed on an existing file and report it through the last error,
    // beside a valid handle.
    const bool reportExisting =
        existed && (disposition == CREATE_ALWAYS || disposition == OPEN_ALWAYS);
    SetLastError(reportExisting ? ERROR_ALREADY_EXISTS : ERROR_SUCCESS);
    return handle;
}

std::shared_ptr<FileObject> FileOf(HANDLE handle) {
    return KernelObjectOf<FileObject>(handle);
}

} // namespace qvlt

using qvlt::FileObject;
using qvlt::FileOf;
using qvlt::IoOp;

// Differs from the wide form only in how the name becomes UTF-8. The security attributes and the
// last handle are ignored.
extern "C" HANDLE WINAPI CreateFileA(LPCSTR lpFileName, DWORD dwDesiredAccess, DWORD dwShareMode,
                                     LPSECURITY_ATTRIBUTES, DWORD dwCreationDisposition,
                                     DWORD dwFlagsAndAttributes, HANDLE) {
    if (!lpFileName) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return INVALID_HANDLE_VALUE;
    }
    return qvlt::OpenFile(qvlt::NativePath(qvlt::AnsiPathToUtf8(lpFileName)), dwDesiredAccess,
                          dwShareMode, dwCreationDisposition, dwFlagsAndAttributes);
}

extern "C" HANDLE WINAPI CreateFileW(LPCWSTR lpFileName, DWORD dwDesiredAccess, DWORD dwShareMode,
                                     LPSECURITY_ATTRIBUTES, DWORD dwCreationDisposition,
                                     DWORD dwFlagsAndAttributes, HANDLE) {
    if (!lpFileName) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return INVALID_HANDLE_VALUE;
    }
    return qvlt::OpenFile(qvlt::NativePath(qvlt::WideToUtf8(lpFileName)), dwDesiredAccess,
                          dwShareMode, dwCreationDisposition, dwFlagsAndAttributes);
}

// Reads until the request is filled or read returns 0, so TRUE with a short count means the end
// was reached: asking for 100 bytes with 30 left gives 30, and the next call gives TRUE with 0.
// After an error the count still reports the bytes that arrived.
extern "C" BOOL WINAPI ReadFile(HANDLE hFile, LPVOID lpBuffer, DWORD nNumberOfBytesToRead,
                                LPDWORD lpNumberOfBytesRead, LPOVERLAPPED lpOverlapped) {
    if (lpNumberOfBytesRead) *lpNumberOfBytesRead = 0;
    auto file = FileOf(hFile);
    if (!file) return FALSE;
    if (lpOverlapped || (!lpBuffer && nNumberOfBytesToRead > 0)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    if (!file->canRead || file->isDirectory) {
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    DWORD done = 0;
    char* out = static_cast<char*>(lpBuffer);
    while (done < nNumberOfBytesToRead) {
        const ssize_t n = read(file->fd, out + done, nNumberOfBytesToRead - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            qvlt::SetLastErrorFromErrno(errno, IoOp::Read);
            if (lpNumberOfBytesRead) *lpNumberOfBytesRead = done;
            return FALSE;
        }
        if (n == 0) break;
        done += static_cast<DWORD>(n);
    }
    if (lpNumberOfBytesRead) *lpNumberOfBytesRead = done;
    return TRUE;
}

// Repeats partial writes until all bytes are out, so on TRUE the count equals the request. If a
// later part fails, as on a full disk, the call returns FALSE with the bytes already written.
extern "C" BOOL WINAPI WriteFile(HANDLE hFile, LPCVOID lpBuffer, DWORD nNumberOfBytesToWrite,
                                 LPDWORD lpNumberOfBytesWritten, LPOVERLAPPED lpOverlapped) {
    if (lpNumberOfBytesWritten) *lpNumberOfBytesWritten = 0;
    auto file = FileOf(hFile);
    if (!file) return FALSE;
    if (lpOverlapped || (!lpBuffer && nNumberOfBytesToWrite > 0)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    if (!file->canWrite || file->isDirectory) {
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    DWORD done = 0;
    const char* in = static_cast<const char*>(lpBuffer);
    while (done < nNumberOfBytesToWrite) {
        const ssize_t n = write(file->fd, in + done, nNumberOfBytesToWrite - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            qvlt::SetLastErrorFromErrno(errno, IoOp::Write);
            if (lpNumberOfBytesWritten) *lpNumberOfBytesWritten = done;
            return FALSE;
        }
        done += static_cast<DWORD>(n);
    }
    if (lpNumberOfBytesWritten) *lpNumberOfBytesWritten = done;
    return TRUE;
}

namespace {

// Works out the absolute target first and moves with one final lseek, so a refused request leaves
// the position alone. From position 10, a distance of -10 gives 0 and passes, while -11 fails with
// ERROR_NEGATIVE_SEEK.
bool Seek(const FileObject& file, int64_t distance, DWORD method, int64_t* position) {
    int whence;
    switch (method) {
    case FILE_BEGIN:
        whence = SEEK_SET;
        break;
    case FILE_CURRENT:
        whence = SEEK_CUR;
        break;
    case FILE_END:
        whence = SEEK_END;
        break;
    default:
        SetLastError(ERROR_INVALID_PARAMETER);
        return false;
    }
    // Windows refuses a position before the start without moving.
    off_t base = 0;
    if (whence == SEEK_CUR) base = lseek(file.fd, 0, SEEK_CUR);
    if (whence == SEEK_END) {
        struct stat st;
        base = fstat(file.fd, &st) == 0 ? st.st_size : -1;
    }
    if (base < 0) {
        qvlt::SetLastErrorFromErrno(errno, IoOp::Seek);
        return false;
    }
    if (distance < 0 && base < -distance) {
        SetLastError(ERROR_NEGATIVE_SEEK);
        return false;
    }
    // Compares by subtraction because base + distance could overflow a signed value, which is
    // undefined.
    if (distance > 0 && base > INT64_MAX - distance) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return false;
    }
    const off_t result = lseek(file.fd, base + distance, SEEK_SET);
    if (result < 0) {
        qvlt::SetLastErrorFromErrno(errno, IoOp::Seek);
        return false;
    }
    *position = result;
    return true;
}

} // namespace

// Without the high part the low one is signed, so -1 steps back one byte. With it the two form one
// 64-bit value: high 1 and low 0 mean 4294967296, high -1 and low -10 mean -10. The low half goes
// in as unsigned so that its sign does not overwrite the high half.
extern "C" DWORD WINAPI SetFilePointer(HANDLE hFile, LONG lDistanceToMove,
                                       PLONG lpDistanceToMoveHigh, DWORD dwMoveMethod) {
    auto file = FileOf(hFile);
    if (!file) return INVALID_SET_FILE_POINTER;
    int64_t distance = lDistanceToMove;
    if (lpDistanceToMoveHigh)
        distance = static_cast<int64_t>(
            (static_cast<uint64_t>(static_cast<uint32_t>(*lpDistanceToMoveHigh)) << 32) |
            static_cast<uint32_t>(lDistanceToMove));
    int64_t position = 0;
    if (!Seek(*file, distance, dwMoveMethod, &position)) return INVALID_SET_FILE_POINTER;
    // Without the high part the largest position that can be reported is 0xFFFFFFFE, because
    // 0xFFFFFFFF is INVALID_SET_FILE_POINTER.
    if (lpDistanceToMoveHigh) {
        *lpDistanceToMoveHigh = static_cast<LONG>(position >> 32);
    } else if (position > 0xFFFFFFFELL) {
        // The position does not fit the one result the caller can read.
        SetLastError(ERROR_INVALID_PARAMETER);
        return INVALID_SET_FILE_POINTER;
    }
    // With the high part in use, a low half of 0xFFFFFFFF is a valid answer, and the cleared error
    // tells it from a failure.
    SetLastError(ERROR_SUCCESS);
    return static_cast<DWORD>(position & 0xFFFFFFFF);
}

extern "C" BOOL WINAPI SetFilePointerEx(HANDLE hFile, LARGE_INTEGER liDistanceToMove,
                                        PLARGE_INTEGER lpNewFilePointer, DWORD dwMoveMethod) {
    auto file = FileOf(hFile);
    if (!file) return FALSE;
    int64_t position = 0;
    if (!Seek(*file, liDistanceToMove.QuadPart, dwMoveMethod, &position)) return FALSE;
    if (lpNewFilePointer) lpNewFilePointer->QuadPart = position;
    return TRUE;
}

extern "C" DWORD WINAPI GetFileSize(HANDLE hFile, LPDWORD lpFileSizeHigh) {
    LARGE_INTEGER size;
    if (!GetFileSizeEx(hFile, &size)) return INVALID_FILE_SIZE;
    if (lpFileSizeHigh) *lpFileSizeHigh = static_cast<DWORD>(size.QuadPart >> 32);
    // A size whose low half is 0xFFFFFFFF looks like INVALID_FILE_SIZE, so success has to clear
    // the last error.
    SetLastError(ERROR_SUCCESS);
    return static_cast<DWORD>(size.QuadPart & 0xFFFFFFFF);
}

extern "C" BOOL WINAPI GetFileSizeEx(HANDLE hFile, PLARGE_INTEGER lpFileSize) {
    auto file = FileOf(hFile);
    if (!file) return FALSE;
    struct stat st;
    // A null output skips fstat, so errno would be stale; EINVAL is passed in its place.
    if (!lpFileSize || fstat(file->fd, &st) != 0) {
        qvlt::SetLastErrorFromErrno(lpFileSize ? errno : EINVAL);
        return FALSE;
    }
    lpFileSize->QuadPart = st.st_size;
    return TRUE;
}

// Makes the current position the new end: before the old end it cuts the file, beyond it the file
// grows by zero bytes. The position itself stays.
extern "C" BOOL WINAPI SetEndOfFile(HANDLE hFile) {
    auto file = FileOf(hFile);
    if (!file) return FALSE;
    if (!file->canWrite) {
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    const off_t here = lseek(file->fd, 0, SEEK_CUR);
    if (here < 0 || ftruncate(file->fd, here) != 0) {
        qvlt::SetLastErrorFromErrno(errno, IoOp::Write);
        return FALSE;
    }
    return TRUE;
}

extern "C" BOOL WINAPI FlushFileBuffers(HANDLE hFile) {
    auto file = FileOf(hFile);
    if (!file) return FALSE;
    if (fsync(file->fd) != 0) {
        qvlt::SetLastErrorFromErrno(errno, IoOp::Write);
        return FALSE;
    }
    return TRUE;
}

extern "C" BOOL WINAPI GetFileTime(HANDLE hFile, LPFILETIME lpCreationTime,
                                   LPFILETIME lpLastAccessTime, LPFILETIME lpLastWriteTime) {
    auto file = FileOf(hFile);
    if (!file) return FALSE;
    struct stat st;
    if (fstat(file->fd, &st) != 0) {
        qvlt::SetLastErrorFromErrno(errno);
        return FALSE;
    }
    // There is no portable birth time: the change time stands in for it.
    if (lpCreationTime) *lpCreationTime = qvlt::UnixToFileTime(st.st_ctim);
    if (lpLastAccessTime) *lpLastAccessTime = qvlt::UnixToFileTime(st.st_atim);
    if (lpLastWriteTime) *lpLastWriteTime = qvlt::UnixToFileTime(st.st_mtim);
    return TRUE;
}
