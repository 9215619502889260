// The per-thread last error and the mapping of POSIX errno values onto it.
#include "kernel/KernelInternal.h"
#include "kernel/winbase.h"

#include <cerrno>

namespace {
// Each thread starts at ERROR_SUCCESS and has its own copy, so a failure on one thread never
// replaces the code another is about to read.
thread_local DWORD t_lastError = ERROR_SUCCESS;
}

extern "C" DWORD WINAPI GetLastError() {
    return t_lastError;
}

extern "C" void WINAPI SetLastError(DWORD dwErrCode) {
    t_lastError = dwErrCode;
}

namespace qvlt {

// Only computes the code and leaves the last error alone. `op` matters for just ENOTDIR, EIO,
// EEXIST and EINVAL.
DWORD ErrnoToWin32(int err, IoOp op) {
    switch (err) {
    case 0:
        return ERROR_SUCCESS;
    case ENOENT:
        return ERROR_FILE_NOT_FOUND;
    case ENOTDIR:
        return op == IoOp::Directory ? ERROR_DIRECTORY : ERROR_PATH_NOT_FOUND;
    case EMFILE:
    case ENFILE:
        return ERROR_TOO_MANY_OPEN_FILES;
    case EACCES:
    case EPERM:
    case EISDIR:
        return ERROR_ACCESS_DENIED;
    case EBADF:
        return ERROR_INVALID_HANDLE;
    case ENOMEM:
        return ERROR_NOT_ENOUGH_MEMORY;
    case ENOBUFS:
        return ERROR_OUTOFMEMORY;
    case ENODEV:
    case ENXIO:
        return ERROR_INVALID_DRIVE;
    case EBUSY:
        return ERROR_CURRENT_DIRECTORY;
    case EXDEV:
        return ERROR_NOT_SAME_DEVICE;
    case EROFS:
        return ERROR_WRITE_PROTECT;
    case ENOMEDIUM:
    // On Linux EWOULDBLOCK has the same value as EAGAIN, so it lands here too and cannot get a
    // case of its own.
    case EAGAIN:
        return ERROR_NOT_READY;
    case EOVERFLOW:
        return ERROR_SEEK;
    case EMEDIUMTYPE:
        return ERROR_NOT_DOS_DISK;
    case EIO:
        if (op == IoOp::Read) return ERROR_READ_FAULT;
        if (op == IoOp::Write) return ERROR_WRITE_FAULT;
        // Seeks, directory calls and unspecified operations end here, as neither fault code fits
        // them.
        return ERROR_GEN_FAILURE;
    case ETXTBSY:
        return ERROR_SHARING_VIOLATION;
    case ENOLCK:
    case EDEADLK:
        return ERROR_LOCK_VIOLATION;
    case ENODATA:
        return ERROR_HANDLE_EOF;
    case EFBIG:
        return ERROR_HANDLE_DISK_FULL;
    case ENOSPC:
    case EDQUOT:
        return ERROR_DISK_FULL;
    case EHOSTDOWN:
    case EHOSTUNREACH:
    case ENETUNREACH:
    case ENONET:
    case ENETDOWN:
        return ERROR_BAD_NET_NAME;
    case EEXIST:
        return op == IoOp::Directory ? ERROR_ALREADY_EXISTS : ERROR_FILE_EXISTS;
    case ESPIPE:
        return ERROR_SEEK_ON_DEVICE;
    case ENOTEMPTY:
        return ERROR_DIR_NOT_EMPTY;
    case ELOOP:
    case EILSEQ:
        return ERROR_BAD_PATHNAME;
    case ENAMETOOLONG:
        return ERROR_FILENAME_EXCED_RANGE;
    case EINVAL:
        return op == IoOp::Seek ? ERROR_NEGATIVE_SEEK : ERROR_INVALID_PARAMETER;
    case EFAULT:
        return ERROR_NOACCESS;
    case ENOSYS:
    case EOPNOTSUPP:
        return ERROR_NOT_SUPPORTED;
    case EPIPE:
        return ERROR_BROKEN_PIPE;
    case ETIMEDOUT:
        return ERROR_TIMEOUT;
    // An errno without a case still gives an error code; only 0 maps to ERROR_SUCCESS.
    default:
        return ERROR_GEN_FAILURE;
    }
}

// Takes errno as an argument, so a caller can save it before cleanup calls change it. Passing 0
// resets the last error to ERROR_SUCCESS.
void SetLastErrorFromErrno(int err, IoOp op) {
    SetLastError(ErrnoToWin32(err, op));
}

} // namespace qvlt

// C callers cannot name an operation, so EEXIST is ERROR_FILE_EXISTS here even after a directory
// call.
extern "C" DWORD QvltErrnoToWin32(int err) {
    return qvlt::ErrnoToWin32(err, qvlt::IoOp::Other);
}

// Uses the default operation, so the code set is the one QvltErrnoToWin32 returns.
extern "C" void QvltSetLastErrorFromErrno(int err) {
    qvlt::SetLastErrorFromErrno(err);
}
