// The imaging library's entry points. Reading the span and the options are
// here; the JPEG and TIFF decoders live in libqvlt_platform_imagecodec.so,
// loaded on the first picture, so programs that never decode a whole picture
// do not load libturbojpeg and libtiff.
#include <imgload.h>

#include "kernel/winbase.h"

#include <cstdio>
#include <cstdlib>
#include <new>
#include <vector>

namespace {

// Checks a picture request, reads its span of the file into memory and passes the bytes to the
// decoder if they start like a JPEG or TIFF. ImgLoadFromHandle empties the caller's bitmap before
// anything else can fail. Decoder looks up the codec's entry point once per process and keeps the
// outcome, even a failure.
constexpr DWORD kDefaultMaxPixels = 100u * 1000u * 1000u;

bool ReadSpan(HANDLE hFile, LONGLONG offset, DWORD cbLength, std::vector<BYTE>& bytes) {
    LARGE_INTEGER size{};
    // Subtracting instead of adding offset and length avoids overflow: in a 100-byte file, offset
    // 90 allows length 10 but not 11.
    if (!GetFileSizeEx(hFile, &size) || offset < 0 || offset > size.QuadPart ||
        LONGLONG(cbLength) > size.QuadPart - offset)
        return false;
    try {
        bytes.resize(cbLength);
    } catch (const std::bad_alloc&) {
        return false;
    }
    LARGE_INTEGER to{};
    to.QuadPart = offset;
    if (!SetFilePointerEx(hFile, to, nullptr, FILE_BEGIN)) return false;
    DWORD done = 0;
    while (done < cbLength) {
        DWORD got = 0;
        // A read may deliver less than asked, hence the loop; zero bytes means the file ended
        // early and would otherwise loop forever.
        if (!ReadFile(hFile, bytes.data() + done, cbLength - done, &got, nullptr) || got == 0)
            return false;
        done += got;
    }
    return true;
}

using Decode = bool (*)(const std::vector<BYTE>&, DWORD, DWORD, IMGBITMAP*);

Decode Decoder() {
    static const Decode decode = []() -> Decode {
        // Loading may change the caller's last error, so it is put back after the message has used
        // the new one.
        const DWORD saved = GetLastError();
        HMODULE library = LoadLibraryA("qvlt_platform_imagecodec.dll");
        FARPROC entry = library ? GetProcAddress(library, "QvltImgDecode") : nullptr;
        if (!entry)
            std::fprintf(stderr, "qvlt: cannot load libqvlt_platform_imagecodec.so (error %u)\n",
                         unsigned(GetLastError()));
        SetLastError(saved);
        // Lookup by name checks no types, so Decode must be kept in step with QvltImgDecode's
        // signature.
        return reinterpret_cast<Decode>(reinterpret_cast<void (*)()>(entry));
    }();
    return decode;
}

} // namespace

void WINAPI ImgGetDefaultLoadOptions(IMGLOADOPTIONS* pOptions) {
    if (pOptions) *pOptions = IMGLOADOPTIONS{0, kDefaultMaxPixels};
}

int WINAPI ImgLoadFromHandle(HANDLE hFile, LONGLONG offset, DWORD cbLength, int nBitsPerPixel,
                             int nColorOrder, DWORD dwFlags, const IMGLOADOPTIONS* pOptions,
                             IMGBITMAP* pBitmap) {
    if (!pBitmap) return 0;
    *pBitmap = IMGBITMAP{};
    if (nBitsPerPixel != 24 || nColorOrder != 1 || cbLength < 4) return 0;
    IMGLOADOPTIONS options{};
    ImgGetDefaultLoadOptions(&options);
    // Replaces the defaults as a whole, so a caller's dwMaxPixels of 0 refuses every picture.
    if (pOptions) options = *pOptions;
    const DWORD flags = dwFlags | options.dwFlags;
    std::vector<BYTE> bytes;
    if (!ReadSpan(hFile, offset, cbLength, bytes)) return 0;
    // The earlier cbLength check guarantees that these two bytes exist.
    const bool known = (bytes[0] == 0xFF && bytes[1] == 0xD8) ||
                       (bytes[0] == 'I' && bytes[1] == 'I') || (bytes[0] == 'M' && bytes[1] == 'M');
    Decode decode = known ? Decoder() : nullptr;
    const bool ok = decode && decode(bytes, flags, options.dwMaxPixels, pBitmap);
    if (!ok) ImgFreeBitmap(pBitmap);
    return ok ? 1 : 0;
}

void WINAPI ImgFreeBitmap(IMGBITMAP* pBitmap) {
    if (!pBitmap) return;
    // Pairs with the calloc in the codec library.
    std::free(pBitmap->pBits);
    *pBitmap = IMGBITMAP{};
}
