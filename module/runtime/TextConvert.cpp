/*
 * Text is converted one character at a time: UTF-8 is packed and unpacked by hand, while the
 * system maps between its code page and UTF-16. The three converters stop at the first zero byte,
 * so text after an embedded zero is dropped; the two that read UTF-8 share one decoder, which
 * moves their index. Formatting either measures first and then writes, or writes into a fixed
 * buffer, and the hex dump is built on the second way. The path helpers look only at the
 * characters and never ask the file system.
 */
#include "module/runtime/TextConvert.h"

#include <windows.h>

#include <cstdarg>
#include <cstdio>
#include <memory>

namespace {

// Code point of the sequence starting at text[i], at most maxBytes long (3 or
// 4); advances i. Continuation bytes are taken as they come (low six bits).
// Returns false when the terminating zero cuts the sequence short; nothing past
// that zero is read.
bool DecodeUtf8(const char* text, size_t& i, int maxBytes, char32_t& cp) {
    const auto lead = static_cast<unsigned char>(text[i]);
    int more;
    if (lead < 0x80) {
        cp = lead;
        more = 0;
    } else if (lead < 0xE0) {
        cp = lead & 0x1F;
        more = 1;
    } else if (lead < 0xF0 || maxBytes == 3) {
        cp = lead & 0x0F;
        more = 2;
    } else {
        cp = lead & 0x07;
        more = 3;
    }
    ++i;
    for (; more > 0; --more, ++i) {
        if (text[i] == '\0') return false;
        // For C3 A9 the lead leaves 3 and the next byte adds 0x29, so (3 << 6) | 0x29 gives 0xE9.
        cp = (cp << 6) | (static_cast<unsigned char>(text[i]) & 0x3F);
    }
    return true;
}

// Takes one UTF-16 unit, so three bytes are enough: 0x20AC becomes E2 82 AC.
void AppendUtf8(std::string& out, char16_t unit) {
    if (unit < 0x80) {
        out += char(unit);
    } else if (unit < 0x800) {
        out += char(0xC0 | (unit >> 6));
        out += char(0x80 | (unit & 0x3F));
    } else {
        out += char(0xE0 | (unit >> 12));
        out += char(0x80 | ((unit >> 6) & 0x3F));
        out += char(0x80 | (unit & 0x3F));
    }
}

std::string FormatV(const char* format, va_list args) {
    va_list measure;
    // The measuring pass uses up its argument list, so it works on a copy and leaves args for the
    // writing pass.
    va_copy(measure, args);
    const int length = std::vsnprintf(nullptr, 0, format, measure);
    va_end(measure);
    // Covers both an empty result and a formatting error, which is negative.
    if (length <= 0) return {};
    std::string out(size_t(length), '\0');
    // The string's own terminator slot takes the formatter's zero.
    std::vsnprintf(out.data(), size_t(length) + 1, format, args);
    return out;
}

bool IsSeparator(char c) {
    return c == '\\' || c == '/';
}

} // namespace

WideString Utf8ToWide(const std::string& text) {
    WideString out;
    const char* s = text.c_str();
    size_t i = 0;
    while (s[i] != '\0') {
        char32_t cp;
        // What was converted before the cut sequence is kept and returned.
        if (!DecodeUtf8(s, i, 4, cp)) break;
        if (cp < 0x10000) {
            out += WCHAR(cp);
        } else {
            // U+1F600 leaves 0xF600 here, which splits into D83D and DE00.
            const char32_t v = cp - 0x10000;
            out += WCHAR(0xD800 + (v >> 10));
            out += WCHAR(0xDC00 + (v & 0x3FF));
        }
    }
    return out;
}

std::string Utf8ToAnsi(const std::string& text) {
    std::string out;
    const char* s = text.c_str();
    size_t i = 0;
    while (s[i] != '\0') {
        char32_t cp;
        if (!DecodeUtf8(s, i, 3, cp)) break;
        const WCHAR unit = WCHAR(cp);
        char bytes[2];
        const int n = WideCharToMultiByte(CP_ACP, 0, &unit, 1, bytes, 2, nullptr, nullptr);
        if (n <= 0) return {};
        out.append(bytes, size_t(n));
    }
    return out;
}

std::string AnsiToUtf8(const std::string& text) {
    std::string out;
    const char* s = text.c_str();
    for (size_t i = 0; s[i] != '\0'; ++i) {
        WCHAR unit = 0;
        // The flag makes a lone lead byte fail instead of turning into a default character, and
        // that failure is what leads to the two-byte try.
        if (MultiByteToWideChar(CP_ACP, MB_ERR_INVALID_CHARS, s + i, 1, &unit, 1) != 1) {
            // A lead byte: try it with its trail byte, which must not be the terminator.
            if (s[i + 1] == '\0' ||
                MultiByteToWideChar(CP_ACP, MB_ERR_INVALID_CHARS, s + i, 2, &unit, 1) != 1)
                return {};
            // Steps over the trail byte; the loop's own increment then passes the lead byte.
            ++i;
        }
        AppendUtf8(out, unit);
    }
    return out;
}

std::string FormatString(const char* format, ...) {
    va_list args;
    va_start(args, format);
    std::string out = FormatV(format, args);
    va_end(args);
    return out;
}

std::string FormatShort(const char* format, ...) {
    constexpr size_t kSize = 1024;
    auto buffer = std::make_unique<char[]>(kSize);
    va_list args;
    va_start(args, format);
    const int length = std::vsnprintf(buffer.get(), kSize, format, args);
    va_end(args);
    // The length is what the full text would need, so it stays positive when the text was cut; the
    // buffer is zero-terminated either way.
    if (length <= 0) return {};
    return std::string(buffer.get());
}

std::string BytesToHex(const void* bytes, size_t count) {
    const auto* p = static_cast<const unsigned char*>(bytes);
    std::string out;
    out.reserve(count * 2);
    for (size_t i = 0; i < count; ++i)
        out += FormatShort("%02x", p[i]);
    return out;
}

std::string StringToHex(const std::string& text) {
    return BytesToHex(text.data(), text.size());
}

std::string FileNamePart(const std::string& path) {
    // In "C:\a\b.txt" the last separator is at 4, which gives "b.txt". A path that ends in a
    // separator gives an empty name.
    const size_t last = path.find_last_of("\\/");
    return last == std::string::npos ? path : path.substr(last + 1);
}

bool IsNetworkPath(const std::string& path) {
    return path.size() >= 2 && IsSeparator(path[0]) && IsSeparator(path[1]);
}

std::string ToLongPath(const std::string& path) {
    // The prefix itself starts with two separators, so the network test also catches a path that
    // already has it.
    if (IsNetworkPath(path) || (!path.empty() && path[0] == '/')) return path;
    return "\\\\?\\" + path;
}
