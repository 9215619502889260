// The file object behind a file HANDLE, shared by the file calls.
#pragma once

#include "kernel/HandleTable.h"
#include "kernel/KernelInternal.h"

#include <ctime>
#include <string>

namespace qvlt {

struct FileObject : KernelObject {
    int fd = -1;
    int lockFd = -1; // holds the share-mode locks (fd itself when readable)
    bool canRead = false;
    bool canWrite = false;
    bool isDirectory = false;
    bool deleteOnClose = false;
    std::string path;
    ~FileObject() override;
};

// Opens `path` (POSIX spelling) as CreateFile does; sets the last error.
HANDLE OpenFile(const std::string& path, DWORD access, DWORD share, DWORD disposition, DWORD flags);
std::shared_ptr<FileObject> FileOf(HANDLE handle);
// ERROR_SHARING_VIOLATION while a handle refuses deletion of the file.
DWORD CheckDeleteAllowed(const std::string& path);
// ERROR_PATH_NOT_FOUND when the folder of `path` is missing, else not found.
DWORD MissingPathError(const std::string& path);
// SetLastError for an errno of a call on `path`.
void SetPathError(int err, const std::string& path, IoOp op);

FILETIME UnixToFileTime(const timespec& t);
timespec FileTimeToUnix(const FILETIME& ft);

} // namespace qvlt
