// Shared pieces of the kernel stand-in: errno mapping with the operation it
// came from, path and text helpers, and the handle table.
#pragma once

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

// UTF-16 <-> UTF-8 without any code page; unpaired surrogates become U+FFFD.
std::string WideToUtf8(std::u16string_view text);
std::u16string Utf8ToWide(std::string_view text);
// Length of a zero-terminated wide string.
size_t WideLength(const WCHAR* text);
// A path of an A call (process code page) as UTF-8.
std::string AnsiPathToUtf8(const char* path);
// UTF-8 text in the process code page; unrepresentable characters become "?".
std::string Utf8ToAnsi(const std::string& text);
// Copies a result string out as GetCurrentDirectory does: the length without
// terminator when it fits, else the size needed with terminator.
DWORD CopyOutA(const std::string& utf8, DWORD size, char* buffer);
DWORD CopyOutW(const std::string& utf8, DWORD size, WCHAR* buffer);
// A Windows-style path as a POSIX path: a leading "\\?\" dropped and every
// backslash turned into "/".
std::string NativePath(std::string_view path);

} // namespace qvlt
