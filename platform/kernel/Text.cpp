// UTF-8/UTF-16/code-page conversion and path spelling shared by the platform.
#include "kernel/Text.h"
#include "kernel/KernelInternal.h"
#include "kernel/winbase.h"
#include "kernel/winnls.h"

#include <cstring>

namespace qvlt {

// Converts code point by code point. Malformed input never fails: a surrogate without its partner
// becomes U+FFFD.
std::string WideToUtf8(std::u16string_view text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        uint32_t cp = text[i];
        if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
            text[i + 1] <= 0xDFFF) {
            // Each half carries ten bits. D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600,
            // written below as F0 9F 98 80.
            cp = 0x10000 + ((cp - 0xD800) << 10) + (text[i + 1] - 0xDC00);
            ++i;
        } else if (cp >= 0xD800 && cp <= 0xDFFF) {
            cp = 0xFFFD;
        }
        if (cp < 0x80) {
            out += static_cast<char>(cp);
        } else if (cp < 0x800) {
            out += static_cast<char>(0xC0 | (cp >> 6));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        } else if (cp < 0x10000) {
            out += static_cast<char>(0xE0 | (cp >> 12));
            out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (cp >> 18));
            out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        }
    }
    return out;
}

// The reverse of WideToUtf8 for well-formed text; malformed sequences become U+FFFD and decoding
// goes on after them.
std::u16string Utf8ToWide(std::string_view text) {
    std::u16string out;
    out.reserve(text.size());
    size_t i = 0;
    while (i < text.size()) {
        const unsigned char lead = static_cast<unsigned char>(text[i]);
        uint32_t cp = 0;
        size_t extra = 0;
        uint32_t min = 0;
        if (lead < 0x80) {
            cp = lead;
        } else if (lead >= 0xC2 && lead < 0xE0) {
            // The lead byte gives the number of continuation bytes and the smallest code point
            // that needs this length. Leads C0 and C1 could only start overlong forms, so they
            // fall to the last branch, as do stray continuation bytes.
            cp = lead & 0x1F, extra = 1, min = 0x80;
        } else if (lead >= 0xE0 && lead < 0xF0) {
            cp = lead & 0x0F, extra = 2, min = 0x800;
        } else if (lead >= 0xF0 && lead < 0xF5) {
            cp = lead & 0x07, extra = 3, min = 0x10000;
        } else {
            out += u'\xFFFD';
            ++i;
            continue;
        }
        size_t k = 1;
        for (; k <= extra; ++k) {
            if (i + k >= text.size()) break;
            const unsigned char c = static_cast<unsigned char>(text[i + k]);
            if ((c & 0xC0) != 0x80) break;
            cp = (cp << 6) | (c & 0x3F);
        }
        // Rejects cut-off sequences, overlong forms such as E0 80 80 (0, below 0x800), values past
        // the Unicode range such as F4 90 80 80 (0x110000), and encoded surrogates.
        if (k <= extra || cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
            out += u'\xFFFD';
            // Skips only the bytes that were accepted. In E2 82 41, k stops at 2, so one U+FFFD is
            // written and 41 is then read as "A".
            i += k > 1 ? k : 1;
            continue;
        }
        i += extra + 1;
        if (cp >= 0x10000) {
            cp -= 0x10000;
            out += static_cast<char16_t>(0xD800 + (cp >> 10));
            out += static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
        } else {
            out += static_cast<char16_t>(cp);
        }
    }
    return out;
}

// Needs a non-null, terminated string; counts UTF-16 units, not characters.
size_t WideLength(const WCHAR* text) {
    size_t n = 0;
    while (text[n])
        ++n;
    return n;
}

std::u16string AnsiToWide(std::string_view text) {
    // The conversion call takes an int length, hence the upper limit. Empty input is answered here
    // because that call treats a zero length as an error.
    if (text.empty() || text.size() > 0x7FFFFFFF) return std::u16string();
    const int size = static_cast<int>(text.size());
    // The first call only measures, the second fills. With an explicit length no terminator is
    // counted.
    const int n = MultiByteToWideChar(CP_ACP, 0, text.data(), size, nullptr, 0);
    if (n <= 0) return std::u16string();
    std::u16string out(static_cast<size_t>(n), u'\0');
    MultiByteToWideChar(CP_ACP, 0, text.data(), size, out.data(), n);
    return out;
}

std::u16string AnsiToWide(const char* text) {
    return text ? AnsiToWide(std::string_view(text)) : std::u16string();
}

std::string WideToAnsi(std::u16string_view text) {
    if (text.empty() || text.size() > 0x7FFFFFFF) return std::string();
    const int size = static_cast<int>(text.size());
    // Asking whether the default character was used turns substitution on.
    BOOL used = FALSE;
    const int n = WideCharToMultiByte(CP_ACP, 0, text.data(), size, nullptr, 0, nullptr, &used);
    if (n <= 0) return std::string();
    std::string out(static_cast<size_t>(n), '\0');
    WideCharToMultiByte(CP_ACP, 0, text.data(), size, out.data(), n, nullptr, &used);
    return out;
}

std::string AnsiPathToUtf8(const char* path) {
    if (!path) return std::string();
    // With UTF-8 as the code page the bytes are already right and pass through unchecked.
    if (GetACP() == CP_UTF8 || *path == 0) return path;
    const std::u16string wide = AnsiToWide(path);
    // A failed conversion gives an empty string, which Load then reports as a module not found.
    if (wide.empty()) return std::string();
    return WideToUtf8(wide);
}

std::string Utf8ToAnsi(const std::string& text) {
    if (GetACP() == CP_UTF8 || text.empty()) return text;
    return WideToAnsi(Utf8ToWide(text));
}

// Returns the length without terminator on success, otherwise the size needed with it, writing
// nothing. For "abc", size 4 returns 3 and size 3 returns 4, so a result below size means success.
DWORD CopyOutA(const std::string& utf8, DWORD size, char* buffer) {
    const std::string text = Utf8ToAnsi(utf8);
    if (!buffer || size < text.size() + 1) return static_cast<DWORD>(text.size() + 1);
    memcpy(buffer, text.c_str(), text.size() + 1);
    return static_cast<DWORD>(text.size());
}

// Sizes and results count WCHARs; only memcpy needs bytes.
DWORD CopyOutW(const std::string& utf8, DWORD size, WCHAR* buffer) {
    const std::u16string text = Utf8ToWide(utf8);
    if (!buffer || size < text.size() + 1) return static_cast<DWORD>(text.size() + 1);
    memcpy(buffer, text.c_str(), (text.size() + 1) * sizeof(WCHAR));
    return static_cast<DWORD>(text.size());
}

// Drops the long-path prefix and turns backslashes round: "\\?\C:\x" becomes "C:/x". The drive
// letter stays, and the prefix is recognised only when spelled with backslashes.
std::string NativePath(std::string_view path) {
    if (path.size() >= 4 && path[0] == '\\' && path[1] == '\\' && path[2] == '?' && path[3] == '\\')
        path.remove_prefix(4);
    std::string out(path);
    for (char& c : out)
        if (c == '\\') c = '/';
    return out;
}

} // namespace qvlt
