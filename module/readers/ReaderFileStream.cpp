/*
 * Wraps a Win32 file handle as a stream whose failures are thrown as integers. Reads, writes and
 * seeks go straight to the handle, and a failing call is turned into a code by ThrowFileError from
 * the thread's last error. ThrowReaderStatus does the same job for status values returned by other
 * parts, folding them into the smaller set that readers throw.
 */
#include "module/readers/ReaderFileStream.h"

#include "module/runtime/WideApi.h"

#include <memory>
#include <new>

CReaderStream& CReaderStream::CopyFromStream(CReaderStream& source) {
    BYTE local[512];
    std::unique_ptr<BYTE[]> heap;
    DWORD size = 16384;
    // Take less memory when it is short, down to the block on the stack.
    while (size > 512) {
        heap.reset(new (std::nothrow) BYTE[size]);
        if (heap) break;
        size /= 2;
    }
    BYTE* buffer = heap ? heap.get() : local;
    DWORD n;
    do {
        n = source.Read(size, buffer);
        // A short read marks the end. A source of 32768 bytes therefore takes three rounds at full
        // size, the last reading and writing zero bytes.
        Write(n, buffer);
    } while (n >= size);
    return *this;
}

CReaderFileStream::CReaderFileStream(const std::string& path, DWORD access) {
    DWORD creation;
    if (access == GENERIC_READ)
        creation = OPEN_EXISTING;
    else if (access == GENERIC_WRITE)
        creation = CREATE_ALWAYS;
    else
        creation = OPEN_ALWAYS;
    m_hFile = CreateFileU(path, access, FILE_SHARE_READ, nullptr, creation, FILE_ATTRIBUTE_NORMAL,
                          nullptr);
    // The destructor does not run when a constructor throws, and here there is no handle to close.
    if (m_hFile == INVALID_HANDLE_VALUE) ThrowFileError();
}

CReaderFileStream::~CReaderFileStream() {
    if (m_hFile != INVALID_HANDLE_VALUE) CloseHandle(m_hFile);
}

// Reaching the end of the file is not an error: the returned count is then smaller than asked,
// down to zero.
DWORD CReaderFileStream::Read(DWORD count, void* buffer) {
    DWORD done = 0;
    if (!ReadFile(m_hFile, buffer, count, &done, nullptr)) ThrowFileError();
    return done;
}

DWORD CReaderFileStream::Write(DWORD count, const void* buffer) {
    DWORD done = 0;
    if (!WriteFile(m_hFile, buffer, count, &done, nullptr)) ThrowFileError();
    return done;
}

DWORD CReaderFileStream::Move(LONGLONG distance, DWORD method) {
    // The signed distance is split into two halves; -2 becomes high -1 and low 0xfffffffe.
    LONG high = LONG(distance >> 32);
    // 0xffffffff is also a valid low half of a position, so the last error is cleared first to
    // tell that from a failure.
    SetLastError(NO_ERROR);
    const DWORD low = SetFilePointer(m_hFile, LONG(DWORD(distance)), &high, method);
    if (low == INVALID_SET_FILE_POINTER && GetLastError() != NO_ERROR) ThrowFileError();
    // Positions are returned as a DWORD, so one at 4 GB or beyond is refused, although the file
    // pointer has already moved there.
    if (high != 0) throw -6012;
    return low;
}

DWORD CReaderFileStream::Tell() {
    return Move(0, FILE_CURRENT);
}
DWORD CReaderFileStream::SeekToEnd() {
    return Move(0, FILE_END);
}
DWORD CReaderFileStream::SeekFromStart(DWORD offset) {
    return Move(offset, FILE_BEGIN);
}
DWORD CReaderFileStream::SeekFromCurrent(LONG delta) {
    return Move(delta, FILE_CURRENT);
}
DWORD CReaderFileStream::SeekFromEnd(LONG delta) {
    return Move(delta, FILE_END);
}

CReaderFileStream* OpenReaderFile(const std::string& path) {
    return new CReaderFileStream(path, GENERIC_READ);
}

void ThrowReaderStatus(int status) {
    switch (status) {
    case 0:
        return;
    case -1:
    case 1002: // memory exhausted
        throw -1;
    case -6010: // read fault
    case -6011: // end of file
        throw -5001;
    case 1003:
    case 1101:
        throw -5000;
    case 1100:
        throw -5002;
    default:
        // Negative codes and 1 pass unchanged, for example -6004; a positive status not listed
        // above, such as 7, becomes -5001.
        throw status <= 1 ? status : -5001;
    }
}

// Call it straight after the failing Win32 call, before another call can replace the last error.
void ThrowFileError() {
    switch (GetLastError()) {
    case ERROR_FILE_NOT_FOUND:
        throw -6001;
    case ERROR_PATH_NOT_FOUND:
    case ERROR_CURRENT_DIRECTORY:
        throw -6002;
    case ERROR_NOT_READY:
    case ERROR_NOT_DOS_DISK:
        throw -6003;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
        throw -6004;
    case ERROR_INVALID_HANDLE:
        throw -6005;
    case ERROR_INVALID_DRIVE:
        throw -6006;
    case ERROR_NOT_SAME_DEVICE:
        throw -6007;
    case ERROR_WRITE_PROTECT:
        throw -6008;
    case ERROR_WRITE_FAULT:
        throw -6009;
    case ERROR_READ_FAULT:
        throw -6010;
    case ERROR_HANDLE_EOF:
        throw -6011;
    case ERROR_SEEK:
    case ERROR_NEGATIVE_SEEK:
    case ERROR_SEEK_ON_DEVICE:
        throw -6012;
    case ERROR_HANDLE_DISK_FULL:
    case ERROR_DISK_FULL:
        throw -6013;
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS:
        throw -6014;
    case ERROR_TOO_MANY_OPEN_FILES:
        throw -6015;
    case ERROR_DIR_NOT_ROOT:
    case ERROR_DIR_NOT_EMPTY:
        throw -6016;
    case ERROR_BAD_NET_NAME:
    case ERROR_BAD_PATHNAME:
    case ERROR_FILENAME_EXCED_RANGE:
    case ERROR_DIRECTORY:
        throw -6017;
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY:
        throw -1;
    default:
        throw -6000;
    }
}
