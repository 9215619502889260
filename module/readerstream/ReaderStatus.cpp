#include "module/readerstream/ReaderStatus.h"

#include <windows.h>

void ThrowReaderStatus(TiffStatus status) {
    switch (status) {
    case TIFF_OK:
        return;
    case READER_E_SYSTEM:
    case TIFF_E_MEMORY:
        throw READER_E_SYSTEM;
    case READER_E_READ_FAULT:
    case READER_E_END_OF_FILE:
        throw READER_E_DAMAGED;
    case TIFF_E_UNSUPPORTED:
    case TIFF_E_EXIF_VARIANT:
        throw READER_E_UNSUPPORTED;
    case TIFF_E_NOT_EXIF:
        throw READER_E_NOT_KIND;
    default:
        throw status <= 1 ? status : READER_E_DAMAGED;
    }
}

void ThrowTagStatus(TiffStatus status) {
    throw status <= 1 ? status : READER_E_DAMAGED;
}

void ThrowFileError() {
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
