/*
 * Turns failures of two origins into thrown integers, statuses handed in by a caller and the
 * thread's last Win32 error, and turns such an integer back into a few words. Both code types are
 * plain int, so one catch of int takes whatever is thrown here. The description comes from a table
 * the throwing functions do not use, so a new code needs a row there as well as a case in the
 * switch that throws it.
 */
#include "module/readerstream/ReaderStatus.h"

#include <windows.h>

namespace {

struct CodeRow {
    ReaderCode code;
    const char* pszMeaning;
};

// Ended by the row with a null meaning.
constexpr CodeRow kMeanings[] = {
    {READER_NOTHING, "the reader refused the file"},
    {READER_E_SYSTEM, "out of memory or a system call failed"},
    {READER_E_UNSUPPORTED, "a variant of the format the reader does not support"},
    {READER_E_DAMAGED, "damaged or inconsistent data"},
    {READER_E_NOT_KIND, "not a file of the reader's kind"},
    {READER_E_FILE, "file error"},
    {READER_E_FILE_NOT_FOUND, "file not found"},
    {READER_E_PATH_NOT_FOUND, "path not found"},
    {READER_E_NOT_READY, "device not ready"},
    {READER_E_ACCESS_DENIED, "access denied"},
    {READER_E_INVALID_HANDLE, "invalid handle"},
    {READER_E_INVALID_DRIVE, "invalid drive"},
    {READER_E_NOT_SAME_DEVICE, "not the same device"},
    {READER_E_WRITE_PROTECT, "write protected"},
    {READER_E_WRITE_FAULT, "write fault"},
    {READER_E_READ_FAULT, "read fault"},
    {READER_E_END_OF_FILE, "unexpected end of file"},
    {READER_E_SEEK, "seek failed"},
    {READER_E_DISK_FULL, "disk full"},
    {READER_E_FILE_EXISTS, "file exists"},
    {READER_E_TOO_MANY_OPEN_FILES, "too many open files"},
    {READER_E_DIRECTORY, "folder error"},
    {READER_E_BAD_NAME, "bad path name"},
    {0, nullptr},
};

} // namespace

void ThrowReaderStatus(TiffStatus status) {
    switch (status) {
    case TIFF_OK:
        return;
    case READER_E_SYSTEM:
    case TIFF_E_MEMORY:
        throw READER_E_SYSTEM;
    // A failed or short read while parsing becomes READER_E_DAMAGED, which IsReaderRefusal
    // accepts, so the next decoder can still be tried; passed on as -6010 or -6011 it would end
    // the reader's open.
    case READER_E_READ_FAULT:
    case READER_E_END_OF_FILE:
        throw READER_E_DAMAGED;
    case TIFF_E_UNSUPPORTED:
    case TIFF_E_EXIF_VARIANT:
        throw READER_E_UNSUPPORTED;
    case TIFF_E_NOT_EXIF:
        throw READER_E_NOT_KIND;
    default:
        // File codes are negative and pass unchanged, so -6004 stays -6004, while a model status
        // such as 1200 becomes -5001.
        throw status <= 1 ? status : READER_E_DAMAGED;
    }
}

void ThrowTagStatus(TiffStatus status) {
    // There is no exception for TIFF_OK: a 0 would be thrown as 0, so a caller must test for
    // success first.
    throw status <= 1 ? status : READER_E_DAMAGED;
}

void ThrowFileError() {
    // The last error is kept per thread and later system calls may overwrite it, so call this
    // directly after the failed call, before any cleanup.
    switch (GetLastError()) {
    case ERROR_FILE_NOT_FOUND:
        throw READER_E_FILE_NOT_FOUND;
    case ERROR_PATH_NOT_FOUND:
    case ERROR_CURRENT_DIRECTORY:
        throw READER_E_PATH_NOT_FOUND;
    case ERROR_NOT_READY:
    case ERROR_NOT_DOS_DISK:
        throw READER_E_NOT_READY;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
        throw READER_E_ACCESS_DENIED;
    case ERROR_INVALID_HANDLE:
        throw READER_E_INVALID_HANDLE;
    case ERROR_INVALID_DRIVE:
        throw READER_E_INVALID_DRIVE;
    case ERROR_NOT_SAME_DEVICE:
        throw READER_E_NOT_SAME_DEVICE;
    case ERROR_WRITE_PROTECT:
        throw READER_E_WRITE_PROTECT;
    case ERROR_WRITE_FAULT:
        throw READER_E_WRITE_FAULT;
    case ERROR_READ_FAULT:
        throw READER_E_READ_FAULT;
    case ERROR_HANDLE_EOF:
        throw READER_E_END_OF_FILE;
    case ERROR_SEEK:
    case ERROR_NEGATIVE_SEEK:
    case ERROR_SEEK_ON_DEVICE:
        throw READER_E_SEEK;
    case ERROR_HANDLE_DISK_FULL:
    case ERROR_DISK_FULL:
        throw READER_E_DISK_FULL;
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS:
        throw READER_E_FILE_EXISTS;
    case ERROR_TOO_MANY_OPEN_FILES:
        throw READER_E_TOO_MANY_OPEN_FILES;
    case ERROR_DIR_NOT_ROOT:
    case ERROR_DIR_NOT_EMPTY:
        throw READER_E_DIRECTORY;
    case ERROR_BAD_NET_NAME:
    case ERROR_BAD_PATHNAME:
    case ERROR_FILENAME_EXCED_RANGE:
    case ERROR_DIRECTORY:
        throw READER_E_BAD_NAME;
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY:
        throw READER_E_SYSTEM;
    default:
        throw READER_E_FILE;
    }
}

const char* DescribeReaderCode(ReaderCode code) {
    // The end is found by the null text and not by the code, since READER_NOTHING is 0 too and has
    // the first row.
    for (const CodeRow* pRow = kMeanings; pRow->pszMeaning; ++pRow) {
        if (pRow->code == code) return pRow->pszMeaning;
    }
    return code > 0 ? "directory model status" : "reader failure";
}
