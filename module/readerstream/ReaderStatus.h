// The integers the medium readers throw, and how system errors and the
// statuses of the directory model (TiffStatus.h) become them. A reader call
// either returns or throws one of these; GetMediumInfo turns any of them into
// its -1 and keeps the integer for tools that explain the failure.
#pragma once

#include "module/readerstream/TiffStatus.h"

using ReaderCode = int;

// Nothing to give, or a refusal without a reason: no thumbnail, no maker note,
// a header the reader does not take.
inline constexpr ReaderCode READER_NOTHING = 0;
// Exhausted memory or a failed system call.
inline constexpr ReaderCode READER_E_SYSTEM = -1;
// A variant of the format the reader does not support.
inline constexpr ReaderCode READER_E_UNSUPPORTED = -5000;
// Damaged or inconsistent data.
inline constexpr ReaderCode READER_E_DAMAGED = -5001;
// Not a file of the reader's kind.
inline constexpr ReaderCode READER_E_NOT_KIND = -5002;

// A decoder's refusal, after which a reader tries its next decoder; any other
// code ends the reader's open.
constexpr bool IsReaderRefusal(ReaderCode code) {
    return code == READER_E_UNSUPPORTED || code == READER_E_DAMAGED || code == READER_E_NOT_KIND;
}

// File failures, from the thread's last system error (ThrowFileError).

// Any other system error.
inline constexpr ReaderCode READER_E_FILE = -6000;
// The file does not exist.
inline constexpr ReaderCode READER_E_FILE_NOT_FOUND = -6001;
// A folder of the path does not exist, or is the current directory.
inline constexpr ReaderCode READER_E_PATH_NOT_FOUND = -6002;
// The drive is not ready or not a disk.
inline constexpr ReaderCode READER_E_NOT_READY = -6003;
// Access denied, or a sharing or lock violation.
inline constexpr ReaderCode READER_E_ACCESS_DENIED = -6004;
// The handle is not valid.
inline constexpr ReaderCode READER_E_INVALID_HANDLE = -6005;
// The drive does not exist.
inline constexpr ReaderCode READER_E_INVALID_DRIVE = -6006;
// A move between devices.
inline constexpr ReaderCode READER_E_NOT_SAME_DEVICE = -6007;
// The medium is write-protected.
inline constexpr ReaderCode READER_E_WRITE_PROTECT = -6008;
// The device failed to write.
inline constexpr ReaderCode READER_E_WRITE_FAULT = -6009;
// The device failed to read.
inline constexpr ReaderCode READER_E_READ_FAULT = -6010;
// A read past the end of the file.
inline constexpr ReaderCode READER_E_END_OF_FILE = -6011;
// A seek failed, went before the start or left the 32-bit positions.
inline constexpr ReaderCode READER_E_SEEK = -6012;
// The disk is full.
inline constexpr ReaderCode READER_E_DISK_FULL = -6013;
// The file already exists.
inline constexpr ReaderCode READER_E_FILE_EXISTS = -6014;
// The process has too many open files.
inline constexpr ReaderCode READER_E_TOO_MANY_OPEN_FILES = -6015;
// A directory that is not a root or not empty.
inline constexpr ReaderCode READER_E_DIRECTORY = -6016;
// A bad network or path name, a name too long, or a directory given as a file.
inline constexpr ReaderCode READER_E_BAD_NAME = -6017;

// Returns for TIFF_OK; otherwise throws the readers' code for a status:
//   READER_E_SYSTEM, TIFF_E_MEMORY          -> READER_E_SYSTEM
//   READER_E_READ_FAULT, READER_E_END_OF_FILE -> READER_E_DAMAGED
//   TIFF_E_UNSUPPORTED, TIFF_E_EXIF_VARIANT -> READER_E_UNSUPPORTED
//   TIFF_E_NOT_EXIF                         -> READER_E_NOT_KIND
//   any other status of 1 or less           -> the status itself
//   any other status above 1                -> READER_E_DAMAGED
void ThrowReaderStatus(TiffStatus status);

// The tag lists' rule, which knows no refusal: a status of 1 or less (stream
// and memory codes) is thrown as it is, every other one as READER_E_DAMAGED.
[[noreturn]] void ThrowTagStatus(TiffStatus status);

// Throws the code for the thread's last system error: the READER_E_* file code
// named beside it, READER_E_SYSTEM for short memory, else READER_E_FILE.
[[noreturn]] void ThrowFileError();

// What a thrown integer means, in a few words for tools that explain a
// failure; positive codes are the directory model's statuses.
const char* DescribeReaderCode(ReaderCode code);
