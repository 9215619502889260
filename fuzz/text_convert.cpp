// Text from files and the host goes through the code-page conversions: any
// bytes, under the Japanese and the Western code page.
#include "module/runtime/TextConvert.h"

#include <windows.h>

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    QvltSetCodePageForTesting(data[0] & 1 ? 932 : 1252);
    const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
    const std::u16string wide = Utf8ToWide(text);
    const std::string ansi = Utf8ToAnsi(text);
    const std::string back = AnsiToUtf8(text);
    // A round trip through the code page stays within bounds too.
    AnsiToUtf8(ansi);
    Utf8ToAnsi(back);
    (void)wide;
    return 0;
}
