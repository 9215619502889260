// Conversions between UTF-8, the system code page and UTF-16, printf-style
// formatting into strings, hexadecimal dumps and small path operations. None
// keeps state; all return a new string.
#pragma once

#include <windows.h>

#include <cstddef>
#include <string>

#include "module/runtime/Compiler.h"

// Text in the system's wide character type (UTF-16 units), as the W functions take it.
using WideString = std::basic_string<WCHAR>;

// UTF-8 to UTF-16; a sequence cut short by the end of the text ends the result.
WideString Utf8ToWide(const std::string& text);
// UTF-8 to the system code page; empty when a character cannot be represented.
std::string Utf8ToAnsi(const std::string& text);
// System code page to UTF-8; empty on an invalid byte sequence.
std::string AnsiToUtf8(const std::string& text);

// printf-style formatting of any length.
std::string FormatString(const char* format, ...) QVLT_PRINTF_FORMAT(1, 2);
// printf-style formatting cut to at most 1,023 bytes.
std::string FormatShort(const char* format, ...) QVLT_PRINTF_FORMAT(1, 2);

// Two lower-case hexadecimal digits per byte.
std::string BytesToHex(const void* bytes, size_t count);
std::string StringToHex(const std::string& text);

// The text after the last separator ("\" or "/"); the whole path without one.
std::string FileNamePart(const std::string& path);
// True when the path begins with two separators (\\server\share).
bool IsNetworkPath(const std::string& path);
// The path with the "\\?\" prefix that lifts the system's length limit; a
// network path, an absolute POSIX path or an already prefixed path is left as it is.
std::string ToLongPath(const std::string& path);
