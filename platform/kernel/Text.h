// Text conversion for the layers above the kernel: UTF-8 <-> UTF-16 without a
// code page, and the 8-bit text of A calls through the process code page.
#pragma once

#include <string>
#include <string_view>

namespace qvlt {

// UTF-16 <-> UTF-8 without any code page; unpaired surrogates and invalid
// bytes become U+FFFD.
std::string WideToUtf8(std::u16string_view text);
std::u16string Utf8ToWide(std::string_view text);
// Text in the process code page as UTF-16; empty when the code page rejects it.
std::u16string AnsiToWide(std::string_view text);
// The same for a zero-terminated text; null gives an empty string.
std::u16string AnsiToWide(const char* text);
// UTF-16 in the process code page; unrepresentable characters become "?".
std::string WideToAnsi(std::u16string_view text);
// A path of an A call (process code page) as UTF-8.
std::string AnsiPathToUtf8(const char* path);
// UTF-8 text in the process code page; unrepresentable characters become "?".
std::string Utf8ToAnsi(const std::string& text);

} // namespace qvlt
