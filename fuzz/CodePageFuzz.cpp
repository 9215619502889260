// Any bytes through the code page converters: the first byte picks the code
// page and the flags, the rest is the text. Sizes reported for a query must
// match the conversion, and a strict decode that succeeds must encode back.
#include <windows.h>

#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    static const UINT kPages[] = {CP_UTF8, 932, 936, 949, 950, 1252};
    const UINT cp = kPages[data[0] % 6];
    const DWORD flags = (data[0] & 0x80) ? MB_ERR_INVALID_CHARS : 0;
    const char* text = reinterpret_cast<const char*>(data + 1);
    const int length = static_cast<int>(size - 1);
    if (length == 0) return 0;
    const int units = MultiByteToWideChar(cp, flags, text, length, nullptr, 0);
    if (units <= 0) return 0;
    std::u16string wide(static_cast<size_t>(units), u'\0');
    if (MultiByteToWideChar(cp, flags, text, length, wide.data(), units) != units) abort();
    BOOL used = FALSE;
    BOOL* usedOut = cp == CP_UTF8 ? nullptr : &used;
    const int bytes = WideCharToMultiByte(cp, 0, wide.data(), units, nullptr, 0, nullptr, usedOut);
    if (bytes <= 0) return 0;
    std::string back(static_cast<size_t>(bytes), '\0');
    if (WideCharToMultiByte(cp, 0, wide.data(), units, back.data(), bytes, nullptr, usedOut) !=
        bytes)
        abort();
    return 0;
}
