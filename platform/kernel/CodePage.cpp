// Code page conversions over iconv, with the Windows calling conventions:
// a length of -1 takes the terminator along, an output size of 0 asks for the
// size, a short buffer fails with ERROR_INSUFFICIENT_BUFFER.
#include "kernel/CodePage.h"
#include "kernel/KernelInternal.h"
#include "kernel/winbase.h"
#include "kernel/winnls.h"

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <iconv.h>
#include <map>
#include <string>

namespace {

// Converts text between code pages and UTF-16 and answers queries about code pages. The two
// conversion calls check their arguments, turn aliases such as CP_ACP into real numbers with
// Resolve, and run Decode or Encode, which build the whole result in a string before its size is
// compared with the caller's buffer. Both work with an iconv descriptor from Converter, cached per
// thread, and handle by hand the input at which iconv stops. GetACP settles the process code page
// on first use and keeps it in g_acp, where 0 means not chosen yet.
std::atomic<UINT> g_acp{0};

const char* FirstSetting(std::initializer_list<const char*> names) {
    for (const char* name : names) {
        const char* value = getenv(name);
        // An empty variable counts as unset, so the search moves on to the next name.
        if (value && *value) return value;
    }
    return nullptr;
}

// Windows code page numbers that glibc spells differently from "CP<n>".
std::string IconvName(UINT cp) {
    switch (cp) {
    case CP_UTF8:
        return "UTF-8";
    case 1200:
        return "UTF-16LE";
    case 1201:
        return "UTF-16BE";
    case 20127:
        return "ASCII";
    case 20932:
        return "EUC-JP";
    case 28591:
        return "ISO-8859-1";
    case 51932:
        return "EUC-JP";
    case 65000:
        return "UTF-7";
    default:
        return "CP" + std::to_string(cp);
    }
}

// One converter per thread, code page and direction: iconv_t is not shared.
struct ConverterKey {
    UINT cp;
    // True for code page to UTF-16, false for the way back.
    bool toWide;
    bool operator<(const ConverterKey& o) const {
        return cp != o.cp ? cp < o.cp : toWide < o.toWide;
    }
};

struct ConverterCache {
    std::map<ConverterKey, iconv_t> open;
    // The cache is thread_local, so this runs when its thread ends.
    ~ConverterCache() {
        for (auto& entry : open)
            if (entry.second != (iconv_t)-1) iconv_close(entry.second);
    }
};

iconv_t Converter(UINT cp, bool toWide) {
    thread_local ConverterCache cache;
    auto it = cache.open.find({cp, toWide});
    if (it == cache.open.end()) {
        const std::string name = IconvName(cp);
        // Naming the byte order keeps iconv from writing a byte order mark at the start of the
        // output.
        iconv_t cd =
            toWide ? iconv_open("UTF-16LE", name.c_str()) : iconv_open(name.c_str(), "UTF-16LE");
        // A failed open is cached as well, so an unsupported code page is tried once per thread
        // and direction.
        it = cache.open.emplace(ConverterKey{cp, toWide}, cd).first;
    }
    // An earlier conversion may have returned in the middle of a sequence; this clears the state
    // it left in the shared descriptor.
    if (it->second != (iconv_t)-1) iconv(it->second, nullptr, nullptr, nullptr, nullptr);
    return it->second;
}

// Maps the alias values to the code page in force, so that the comparisons with 932, 1252 or
// CP_UTF8 elsewhere see real numbers.
UINT Resolve(UINT cp) {
    switch (cp) {
    case CP_ACP:
    case CP_THREAD_ACP:
    case CP_MACCP:
        return GetACP();
    case CP_OEMCP:
        return GetOEMCP();
    default:
        return cp;
    }
}

// The five bytes Windows 1252 leaves undefined map to the C1 controls of the
// same value both ways, where glibc rejects them.
bool Is1252Gap(uint32_t v) {
    return v == 0x81 || v == 0x8D || v == 0x8F || v == 0x90 || v == 0x9D;
}

// Single bytes of Windows 932 that glibc's table lacks: 0x80 is U+0080, 0xA0
// and 0xFD-0xFF are the private-use U+F8F0-U+F8F3, both ways.
constexpr struct {
    unsigned char byte;
    char16_t unit;
} k932Singles[] = {{0x80, 0x0080}, {0xA0, 0xF8F0}, {0xFD, 0xF8F1}, {0xFE, 0xF8F2}, {0xFF, 0xF8F3}};

char16_t Cp932Unit(unsigned char byte) {
    for (const auto& single : k932Singles)
        if (single.byte == byte) return single.unit;
    // 0 can mean "not in the table" because no entry has 0 as its byte or its unit; Cp932Byte
    // relies on the same.
    return 0;
}

unsigned char Cp932Byte(char16_t unit) {
    for (const auto& single : k932Singles)
        if (single.unit == unit) return single.byte;
    return 0;
}

// Decodes `in` into UTF-16. Returns false on an invalid sequence when `strict`;
// otherwise such bytes become U+FFFD one at a time.
bool Decode(UINT cp, const char* in, size_t len, bool strict, std::u16string& out) {
    out.clear();
    iconv_t cd = Converter(cp, true);
    if (cd == (iconv_t)-1) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return false;
    }
    char16_t chunk[256];
    char* src = const_cast<char*>(in);
    size_t left = len;
    while (left > 0) {
        char* dst = reinterpret_cast<char*>(chunk);
        size_t room = sizeof(chunk);
        // iconv moves src and dst along even when it fails, so the good part before a bad byte is
        // appended first and src is left pointing at that byte.
        const size_t rc = iconv(cd, &src, &left, &dst, &room);
        // room counts unused bytes: 506 left of 512 means 6 bytes written, which is 3 units.
        out.append(chunk, (sizeof(chunk) - room) / 2);
        if (rc != (size_t)-1) continue;
        // The chunk was merely full; it has been emptied above, so the loop goes on with the
        // remaining input.
        if (errno == E2BIG) continue;
        // EILSEQ or EINVAL (cut short): one bad byte.
        const unsigned char bad = static_cast<unsigned char>(*src);
        // Tested before strict, so byte 0x81 in 1252 becomes U+0081 even under
        // MB_ERR_INVALID_CHARS.
        if (cp == 1252 && Is1252Gap(bad)) {
            out += static_cast<char16_t>(bad);
        } else if (cp == 932 && Cp932Unit(bad)) {
            out += Cp932Unit(bad);
        } else if (strict) {
            SetLastError(ERROR_NO_UNICODE_TRANSLATION);
            return false;
        } else {
            out += u'\xFFFD';
        }
        // Only one byte is skipped, so the following byte gets its own chance: E3 81 41 as UTF-8
        // gives U+FFFD, U+FFFD, then A.
        ++src;
        --left;
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
    }
    return true;
}

// Encodes UTF-16 into the code page. An unrepresentable unit becomes
// `defaultChar` when `substitute`, otherwise the conversion fails.
bool Encode(UINT cp, const char16_t* in, size_t len, bool substitute,
            const std::string& defaultChar, bool* usedDefault, std::string& out) {
    out.clear();
    iconv_t cd = Converter(cp, false);
    if (cd == (iconv_t)-1) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return false;
    }
    char chunk[512];
    char* src = reinterpret_cast<char*>(const_cast<char16_t*>(in));
    // iconv counts bytes, so left stays even and at least one whole unit remains wherever the code
    // below reads one.
    size_t left = len * 2;
    while (left > 0) {
        char* dst = chunk;
        size_t room = sizeof(chunk);
        const size_t rc = iconv(cd, &src, &left, &dst, &room);
        out.append(chunk, sizeof(chunk) - room);
        if (rc != (size_t)-1) continue;
        if (errno == E2BIG) continue;
        char16_t unit;
        memcpy(&unit, src, 2);
        size_t skip = 2;
        // A valid surrogate pair that the code page cannot hold counts once.
        if (unit >= 0xD800 && unit <= 0xDBFF && left >= 4) {
            // The check on left above keeps this read inside the input. With the pair skipped
            // whole, D83D DE00 in 1252 yields one default character, not two.
            char16_t next;
            memcpy(&next, src + 2, 2);
            if (next >= 0xDC00 && next <= 0xDFFF) skip = 4;
        }
        // The reverse of the gap handling in Decode. It comes before substitution, so these units
        // neither become the default character nor set usedDefault.
        if (cp == 1252 && Is1252Gap(unit)) {
            out += static_cast<char>(unit);
        } else if (cp == 932 && Cp932Byte(unit)) {
            out += static_cast<char>(Cp932Byte(unit));
        } else if (cp == CP_UTF8) {
            // Only a lone surrogate cannot be written in UTF-8.
            if (!substitute) {
                SetLastError(ERROR_NO_UNICODE_TRANSLATION);
                return false;
            }
            // These bytes are U+FFFD in UTF-8. usedDefault stays as it was, and
            // WideCharToMultiByte refuses that pointer for UTF-8 anyway.
            out += "\xEF\xBF\xBD";
        } else if (substitute) {
            // Appended as raw bytes, so the default character must already be in the target code
            // page.
            out += defaultChar;
            if (usedDefault) *usedDefault = true;
        } else {
            SetLastError(ERROR_NO_UNICODE_TRANSLATION);
            return false;
        }
        src += skip;
        left -= skip;
        // Starts the descriptor afresh after the skipped unit, so the failed sequence cannot
        // affect what follows.
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
    }
    return true;
}

} // namespace

namespace qvlt {

UINT CodePageForLocale(const char* locale) {
    if (!locale) return 1252;
    const std::string name(locale);
    // Matches the start of the name only, so ja_JP.UTF-8 gives 932 whatever character set it
    // names, and a bare zh falls through to 1252.
    auto starts = [&](const char* prefix) { return name.rfind(prefix, 0) == 0; };
    if (starts("ja")) return 932;
    if (starts("zh_CN") || starts("zh-CN") || starts("zh_SG") || starts("zh-SG")) return 936;
    if (starts("zh_TW") || starts("zh-TW") || starts("zh_HK") || starts("zh-HK")) return 950;
    if (starts("ko")) return 949;
    return 1252;
}

UINT ChooseProcessCodePage() {
    if (const char* setting = getenv("QVLT_CODEPAGE")) {
        char* end = nullptr;
        const unsigned long value = strtoul(setting, &end, 10);
        // The whole setting must be a decimal number: 932 passes, while 932x and an empty text
        // fall through to the locale. Zero is refused because g_acp uses it for "not chosen".
        if (end != setting && *end == 0 && value > 0 && value < 65536 &&
            IsValidCodePage(static_cast<UINT>(value)))
            return static_cast<UINT>(value);
    }
    // The first variable that is not empty decides alone, even if its locale only leads to the
    // 1252 fallback.
    return CodePageForLocale(FirstSetting({"QVLT_LOCALE", "LC_ALL", "LC_CTYPE", "LANG"}));
}

} // namespace qvlt

extern "C" UINT WINAPI GetACP() {
    UINT cp = g_acp.load(std::memory_order_acquire);
    // Threads that arrive together may each choose; they store the same value as long as the
    // environment does not change between them.
    if (cp == 0) {
        cp = qvlt::ChooseProcessCodePage();
        g_acp.store(cp, std::memory_order_release);
    }
    return cp;
}

extern "C" UINT WINAPI GetOEMCP() {
    const UINT acp = GetACP();
    // Only 1252 has a separate OEM page here; 932, for example, serves as both.
    return acp == 1252 ? 437 : acp;
}

extern "C" void QvltSetCodePageForTesting(UINT codePage) {
    // Storing 0 makes the next GetACP choose again from the environment.
    g_acp.store(codePage, std::memory_order_release);
}

extern "C" BOOL WINAPI IsValidCodePage(UINT CodePage) {
    // These two are aliases, not code pages; GetCPInfo resolves them before it asks.
    if (CodePage == CP_ACP || CodePage == CP_OEMCP) return FALSE;
    const std::string name = IconvName(CodePage);
    // Tries only the direction to UTF-16, with a descriptor of its own that is closed at once and
    // never enters the cache.
    iconv_t cd = iconv_open("UTF-16LE", name.c_str());
    if (cd == (iconv_t)-1) return FALSE;
    iconv_close(cd);
    return TRUE;
}

extern "C" BOOL WINAPI IsDBCSLeadByteEx(UINT CodePage, BYTE TestChar) {
    switch (Resolve(CodePage)) {
    case 932:
        // Two ranges, because the bytes between them are single characters: 0x83 starts a pair,
        // 0xB1 stands alone.
        return (TestChar >= 0x81 && TestChar <= 0x9F) || (TestChar >= 0xE0 && TestChar <= 0xFC);
    case 936:
    case 949:
    case 950:
        return TestChar >= 0x81 && TestChar <= 0xFE;
    default:
        return FALSE;
    }
}

extern "C" BOOL WINAPI IsDBCSLeadByte(BYTE TestChar) {
    return IsDBCSLeadByteEx(CP_ACP, TestChar);
}

extern "C" BOOL WINAPI GetCPInfo(UINT CodePage, LPCPINFO lpCPInfo) {
    const UINT cp = Resolve(CodePage);
    if (!lpCPInfo || !IsValidCodePage(cp)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    *lpCPInfo = CPINFO{};
    lpCPInfo->DefaultChar[0] = '?';
    switch (cp) {
    case 932:
        lpCPInfo->MaxCharSize = 2;
        // Each pair holds the first and last lead byte of a range, and the zeros left by CPINFO{}
        // end the list. Keep the ranges equal to those in IsDBCSLeadByteEx.
        lpCPInfo->LeadByte[0] = 0x81, lpCPInfo->LeadByte[1] = 0x9F;
        lpCPInfo->LeadByte[2] = 0xE0, lpCPInfo->LeadByte[3] = 0xFC;
        break;
    case 936:
    case 949:
    case 950:
        lpCPInfo->MaxCharSize = 2;
        lpCPInfo->LeadByte[0] = 0x81, lpCPInfo->LeadByte[1] = 0xFE;
        break;
    case CP_UTF8:
        lpCPInfo->MaxCharSize = 4;
        break;
    default:
        lpCPInfo->MaxCharSize = 1;
        break;
    }
    return TRUE;
}

extern "C" int WINAPI MultiByteToWideChar(UINT CodePage, DWORD dwFlags, LPCSTR lpMultiByteStr,
                                          int cbMultiByte, LPWSTR lpWideCharStr, int cchWideChar) {
    if (!lpMultiByteStr || cbMultiByte == 0 || cbMultiByte < -1 || cchWideChar < 0 ||
        (cchWideChar > 0 && !lpWideCharStr) ||
        (lpWideCharStr && static_cast<const void*>(lpWideCharStr) == lpMultiByteStr)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    // With -1 the terminator is converted and counted, so "abc" gives 4; with an explicit length
    // the output gets no terminator of its own.
    const size_t len =
        cbMultiByte == -1 ? strlen(lpMultiByteStr) + 1 : static_cast<size_t>(cbMultiByte);
    std::u16string wide;
    if (!Decode(Resolve(CodePage), lpMultiByteStr, len, (dwFlags & MB_ERR_INVALID_CHARS) != 0,
                wide))
        return 0;
    // The count is returned as an int, so a longer result could not be reported.
    if (wide.size() > 0x7FFFFFFF) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    const int needed = static_cast<int>(wide.size());
    // A size query comes after the full conversion, so it returns the exact size and fails on the
    // same invalid text as the real call.
    if (cchWideChar == 0) return needed;
    // Checked before the copy, so a short buffer is left untouched.
    if (needed > cchWideChar) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    memcpy(lpWideCharStr, wide.data(), wide.size() * sizeof(WCHAR));
    return needed;
}

extern "C" int WINAPI WideCharToMultiByte(UINT CodePage, DWORD dwFlags, LPCWSTR lpWideCharStr,
                                          int cchWideChar, LPSTR lpMultiByteStr, int cbMultiByte,
                                          LPCSTR lpDefaultChar, LPBOOL lpUsedDefaultChar) {
    // Resolved before the checks, because CP_ACP may itself stand for UTF-8, which refuses the
    // default character arguments.
    const UINT cp = Resolve(CodePage);
    if (!lpWideCharStr || cchWideChar == 0 || cchWideChar < -1 || cbMultiByte < 0 ||
        (cbMultiByte > 0 && !lpMultiByteStr) ||
        (cp == CP_UTF8 && (lpDefaultChar || lpUsedDefaultChar))) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    const size_t len =
        cchWideChar == -1 ? qvlt::WideLength(lpWideCharStr) + 1 : static_cast<size_t>(cchWideChar);
    // Substitution of unrepresentable characters happens when the caller
    // names a default character or asks whether one was used; a bare call
    // fails instead, so that a text the code page cannot hold is noticed.
    bool substitute = lpDefaultChar != nullptr || lpUsedDefaultChar != nullptr;
    // UTF-8 has just refused both default character pointers, so the flag alone decides between
    // U+FFFD and failure.
    if (cp == CP_UTF8) substitute = (dwFlags & WC_ERR_INVALID_CHARS) == 0;
    // Takes at most two bytes, room for one double-byte character; anything after them is ignored.
    std::string defaultChar =
        lpDefaultChar ? std::string(lpDefaultChar, strnlen(lpDefaultChar, 2)) : "?";
    // Without this, an empty default would make unrepresentable characters vanish from the output.
    if (defaultChar.empty()) defaultChar = "?";
    bool used = false;
    std::string bytes;
    if (!Encode(cp, lpWideCharStr, len, substitute, defaultChar, &used, bytes)) return 0;
    // Set before the size checks, so a size query, or a call that then fails on a short buffer,
    // reports it too.
    if (lpUsedDefaultChar) *lpUsedDefaultChar = used ? TRUE : FALSE;
    if (bytes.size() > 0x7FFFFFFF) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    const int needed = static_cast<int>(bytes.size());
    if (cbMultiByte == 0) return needed;
    if (needed > cbMultiByte) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    memcpy(lpMultiByteStr, bytes.data(), bytes.size());
    return needed;
}
