// Shared pieces of the kernel stand-in: errno mapping with the operation it
// came from, path and text helpers, and the handle table.
#pragma once

#include "kernel/Text.h"
#include "kernel/wintypes.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace qvlt {

// The operation an errno came from: the same errno means different Win32
// codes for a read (EIO: read fault), a write (write fault), a directory
// call (EEXIST: already exists) or a seek (EINVAL: negative seek).
enum class IoOp { Other, Read, Write, Seek, Directory };

DWORD ErrnoToWin32(int err, IoOp op = IoOp::Other);
void SetLastErrorFromErrno(int err, IoOp op = IoOp::Other);

// Length of a zero-terminated wide string.
size_t WideLength(const WCHAR* text);
// Copies a result string out as GetCurrentDirectory does: the length without
// terminator when it fits, else the size needed with terminator.
DWORD CopyOutA(const std::string& utf8, DWORD size, char* buffer);
DWORD CopyOutW(const std::string& utf8, DWORD size, WCHAR* buffer);
// A Windows-style path as a POSIX path: a leading "\\?\" dropped and every
// backslash turned into "/".
std::string NativePath(std::string_view path);

} // namespace qvlt
