// The 16-bit TIFF library over libtiff. Pictures are read through libtiff's
// RGBA interface, which handles every compression, sample depth (16-bit
// samples come out as 8), planar layout and byte order libtiff knows.
#include "hostapp/GRTIFF16/GRTiff16.h"

#include <windows.h>

#include <tiffio.h>

#include <atomic>
#include <cstring>
#include <new>
#include <vector>

namespace {

constexpr int16_t kOk = 0;
constexpr int16_t kUnsupported = -1;
constexpr int16_t kNoMemory = -2;
constexpr int16_t kReadFailed = -3;
constexpr int16_t kBadArgument = -4;
constexpr int16_t kBufferTooSmall = -5;

constexpr uint32_t kMajorVersion = 1;
constexpr uint32_t kMinorVersion = 0;
// Directories looked at for a reduced-resolution picture.
constexpr tdir_t kMaxDirectories = 16;
// Largest picture decoded: the RGBA raster is 4 bytes a pixel.
constexpr uint64_t kMaxPixels = uint64_t(1) << 27;
// A size field in a damaged file can ask for a huge block, so libtiff refuses any single
// allocation above 1 GiB. The largest raster allowed here, 2^27 pixels at 4 bytes, is 512 MiB.
constexpr tmsize_t kMaxSingleAlloc = tmsize_t(1) << 30;

// Gates the entry points that do work: while it is false they answer -1 before looking at their
// arguments.
std::atomic<bool> g_bInitialised{false};

// A width or height of 0 means there is no such picture; ReadPicture relies on that for files
// without a thumbnail.
struct Picture {
    tdir_t dir = 0;
    uint32_t width = 0;
    uint32_t height = 0;
};

// The object behind pHandle->pContext. It owns tif, and tif in turn owns the Windows file handle;
// GRTiff16Close releases all of it.
struct OpenFile {
    TIFF* tif = nullptr;
    bool bTarget = false;
    Picture image;
    Picture thumb;
};

// libtiff's messages belong to this library's callers, not to stderr.
int SwallowMessage(TIFF*, void*, const char*, const char*, va_list) {
    // A nonzero result tells libtiff the message is dealt with, so it does not go on to the global
    // handler.
    return 1;
}

// libtiff reads through the platform's file calls, so that an ANSI path
// means what it means to CreateFileA.
tmsize_t ReadProc(thandle_t h, void* buffer, tmsize_t size) {
    // ReadFile takes a 32-bit count, so larger or negative sizes are refused before the cast. A
    // short read at the end of the file returns the smaller count, and libtiff judges it.
    DWORD got = 0;
    if (size < 0 || size > 0x7fffffff || !ReadFile(HANDLE(h), buffer, DWORD(size), &got, nullptr))
        return -1;
    return tmsize_t(got);
}

// The file is opened for reading alone, so a write is answered as a failure.
tmsize_t WriteProc(thandle_t, void*, tmsize_t) {
    return -1;
}

toff_t SeekProc(thandle_t h, toff_t offset, int whence) {
    LARGE_INTEGER distance{};
    // toff_t is unsigned; the cast turns a wrapped negative offset back into a negative distance
    // for relative seeks.
    distance.QuadPart = LONGLONG(offset);
    LARGE_INTEGER position{};
    DWORD method = whence == SEEK_CUR ? FILE_CURRENT : whence == SEEK_END ? FILE_END : FILE_BEGIN;
    if (!SetFilePointerEx(HANDLE(h), distance, &position, method)) return toff_t(-1);
    return toff_t(position.QuadPart);
}

int CloseProc(thandle_t h) {
    return CloseHandle(HANDLE(h)) ? 0 : -1;
}

toff_t SizeProc(thandle_t h) {
    LARGE_INTEGER size{};
    return GetFileSizeEx(HANDLE(h), &size) ? toff_t(size.QuadPart) : 0;
}

// A result of 0 says the file cannot be mapped, which makes libtiff use ReadProc.
int MapProc(thandle_t, void**, toff_t*) {
    return 0;
}
void UnmapProc(thandle_t, void*, toff_t) {}

// The sizes are stored even when one of them is 0 and the result is false, so a caller must
// discard the picture after a failure.
bool ReadSize(TIFF* tif, Picture& picture) {
    uint32_t w = 0, h = 0;
    if (!TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &w) || !TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &h))
        return false;
    picture.width = w;
    picture.height = h;
    return w != 0 && h != 0;
}

// libtiff writes the reason for a refusal into the buffer, which it expects to hold 1024 bytes;
// the text is dropped.
bool Readable(TIFF* tif) {
    char message[1024];
    return TIFFRGBAImageOK(tif, message) != 0;
}

// Directory 0 must be readable to make the file a target. After that, directories 1 to 15 are
// searched for the first readable one flagged as reduced resolution. The walk leaves libtiff on
// whichever directory it tried last.
void Describe(OpenFile& file) {
    TIFF* tif = file.tif;
    file.bTarget = TIFFSetDirectory(tif, 0) && ReadSize(tif, file.image) && Readable(tif);
    if (!file.bTarget) {
        file.image = {};
        return;
    }
    for (tdir_t dir = 1; dir < kMaxDirectories && TIFFSetDirectory(tif, dir); ++dir) {
        uint32_t subfile = 0;
        // A separate candidate keeps the size of a rejected directory out of file.thumb.
        Picture candidate;
        candidate.dir = dir;
        if (TIFFGetField(tif, TIFFTAG_SUBFILETYPE, &subfile) && (subfile & FILETYPE_REDUCEDIMAGE) &&
            ReadSize(tif, candidate) && Readable(tif)) {
            file.thumb = candidate;
            break;
        }
    }
}

OpenFile* FileOf(GRTIFF16_HANDLE* pHandle) {
    return pHandle ? static_cast<OpenFile*>(pHandle->pContext) : nullptr;
}

// Both pictures are read here in two steps: a call with a null or short buffer sets *pcbBuffer to
// the size needed and returns -5, and a second call with that much room fills the buffer. The
// limits are checked before the size is reported, so a picture too large to decode gives -2 at the
// first call.
int16_t ReadPicture(GRTIFF16_HANDLE* pHandle, void* pBuffer, uint32_t* pcbBuffer, bool bThumb) {
    if (!g_bInitialised) return kUnsupported;
    OpenFile* file = FileOf(pHandle);
    if (!file || !pcbBuffer) return kBadArgument;
    const Picture& picture = bThumb ? file->thumb : file->image;
    if (!file->bTarget || picture.width == 0 || picture.height == 0) return kUnsupported;
    const uint64_t pixels = uint64_t(picture.width) * picture.height;
    if (pixels > kMaxPixels || picture.width > 0x7fffffffu / 3 || picture.height > 0x7fffffffu)
        return kNoMemory;
    // Rows are rounded up to a multiple of 4 bytes: a width of 5 gives 15 bytes, (15 + 3) & ~3 =
    // 16. With a height of 2 the caller needs 40 + 32 = 72 bytes. The sum is done in 64 bits so
    // that it can be compared with the 32-bit limit before it is narrowed.
    const uint64_t rowBytes = (uint64_t(picture.width) * 3 + 3) & ~uint64_t(3);
    const uint64_t needed = sizeof(BITMAPINFOHEADER) + rowBytes * picture.height;
    if (needed > 0xffffffffu) return kNoMemory;
    if (!pBuffer || *pcbBuffer < needed) {
        *pcbBuffer = uint32_t(needed);
        return kBufferTooSmall;
    }
    std::vector<uint32_t> raster;
    try {
        // This runs behind extern "C" functions, so running out of memory has to become a status
        // instead of an exception that leaves the library.
        raster.resize(pixels);
    } catch (const std::bad_alloc&) {
        return kNoMemory;
    }
    // Describe or an earlier read may have left libtiff on another directory, so the picture's own
    // one is selected each time.
    if (!TIFFSetDirectory(file->tif, picture.dir)) return kReadFailed;
    // Bottom-left origin gives the rows in DIB order, last picture row first.
    if (!TIFFReadRGBAImageOriented(file->tif, picture.width, picture.height, raster.data(),
                                   ORIENTATION_BOTLEFT, 1))
        return kReadFailed;

    BITMAPINFOHEADER header{};
    header.biSize = sizeof(BITMAPINFOHEADER);
    header.biWidth = LONG(picture.width);
    // A positive height marks the DIB as bottom-up, matching the bottom-left origin asked of
    // libtiff.
    header.biHeight = LONG(picture.height);
    header.biPlanes = 1;
    header.biBitCount = 24;
    header.biCompression = BI_RGB;
    header.biSizeImage = DWORD(rowBytes * picture.height);
    auto* out = static_cast<uint8_t*>(pBuffer);
    std::memcpy(out, &header, sizeof header);
    for (uint32_t y = 0; y < picture.height; ++y) {
        uint8_t* row = out + sizeof header + rowBytes * y;
        const uint32_t* src = raster.data() + uint64_t(y) * picture.width;
        for (uint32_t x = 0; x < picture.width; ++x) {
            // libtiff packs a raster pixel with red in the lowest byte, whereas a DIB stores blue
            // first, so the channels are picked out one by one.
            row[3 * x + 0] = uint8_t(TIFFGetB(src[x]));
            row[3 * x + 1] = uint8_t(TIFFGetG(src[x]));
            row[3 * x + 2] = uint8_t(TIFFGetR(src[x]));
        }
        // Clears the padding, one byte a row for a width of 5, so that no old contents of the
        // caller's buffer remain in the result.
        std::memset(row + 3 * uint64_t(picture.width), 0, rowBytes - 3 * uint64_t(picture.width));
    }
    *pcbBuffer = uint32_t(needed);
    return kOk;
}

} // namespace

extern "C" {

int16_t GRTiff16Init(void) {
    g_bInitialised = true;
    return kOk;
}

int16_t GRTiff16Exit(void) {
    // The exchange lets just one of several simultaneous calls succeed. GRTiff16Close also checks
    // this flag, so handles must be closed before the library is shut down.
    if (!g_bInitialised.exchange(false)) return kUnsupported;
    return kOk;
}

int16_t GRTiff16GetLibInfo(GRTIFF16_LIBINFO* pInfo) {
    if (!g_bInitialised) return kUnsupported;
    if (!pInfo) return kBadArgument;
    *pInfo = GRTIFF16_LIBINFO{1, kMajorVersion, kMinorVersion, 16, 0};
    return kOk;
}

int16_t GRTiff16Open(const char* pszPath, GRTIFF16_HANDLE* pHandle) {
    if (!g_bInitialised) return kUnsupported;
    if (!pszPath || !pHandle) return kBadArgument;
    // Cleared before anything can fail, so that a handle from a failed open is answered with -4 by
    // the later calls.
    pHandle->pContext = nullptr;
    HANDLE hFile = CreateFileA(pszPath, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                               OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (hFile == INVALID_HANDLE_VALUE) return kReadFailed;
    TIFFOpenOptions* options = TIFFOpenOptionsAlloc();
    if (!options) {
        CloseHandle(hFile);
        return kNoMemory;
    }
    TIFFOpenOptionsSetErrorHandlerExtR(options, SwallowMessage, nullptr);
    TIFFOpenOptionsSetWarningHandlerExtR(options, SwallowMessage, nullptr);
    TIFFOpenOptionsSetMaxSingleMemAlloc(options, kMaxSingleAlloc);
    // In the mode, "r" opens for reading and "m" turns memory mapping off.
    TIFF* tif = TIFFClientOpenExt(pszPath, "rm", thandle_t(hFile), ReadProc, WriteProc, SeekProc,
                                  CloseProc, SizeProc, MapProc, UnmapProc, options);
    // The options are needed just for the open call, so they are freed before its result is
    // tested, which covers both outcomes.
    TIFFOpenOptionsFree(options);
    if (!tif) {
        // A failed open leaves the file to its opener.
        CloseHandle(hFile);
        return kUnsupported;
    }
    auto* file = new (std::nothrow) OpenFile;
    if (!file) {
        // TIFFClose closes the Windows handle through CloseProc, so a CloseHandle here as well
        // would close it twice.
        TIFFClose(tif);
        return kNoMemory;
    }
    file->tif = tif;
    // The outcome does not change the status: a TIFF whose pixels cannot be read still opens, and
    // GRTiff16IsTarget then reports 0.
    Describe(*file);
    pHandle->pContext = file;
    return kOk;
}

int16_t GRTiff16Close(GRTIFF16_HANDLE* pHandle) {
    if (!g_bInitialised) return kUnsupported;
    OpenFile* file = FileOf(pHandle);
    if (!file) return kBadArgument;
    TIFFClose(file->tif);
    delete file;
    pHandle->pContext = nullptr;
    return kOk;
}

// The status tells whether the question could be answered; the answer itself is dwIsTarget. For a
// file that is no target the sizes are 0 as well.
int16_t GRTiff16IsTarget(GRTIFF16_HANDLE* pHandle, GRTIFF16_INFO* pInfo) {
    if (!g_bInitialised) return kUnsupported;
    OpenFile* file = FileOf(pHandle);
    if (!file || !pInfo) return kBadArgument;
    *pInfo = GRTIFF16_INFO{file->bTarget ? 1u : 0u, file->image.width, file->image.height,
                           file->thumb.width, file->thumb.height};
    return kOk;
}

int16_t GRTiff16ReadImage(GRTIFF16_HANDLE* pHandle, void* pBuffer, uint32_t* pcbBuffer) {
    return ReadPicture(pHandle, pBuffer, pcbBuffer, false);
}

int16_t GRTiff16ReadThumbnail(GRTIFF16_HANDLE* pHandle, void* pBuffer, uint32_t* pcbBuffer) {
    return ReadPicture(pHandle, pBuffer, pcbBuffer, true);
}

int16_t GRTiff16GetSize(GRTIFF16_HANDLE*, uint32_t*, uint32_t*) {
    return kUnsupported;
}
int16_t GRTiff16ReadImageEx(GRTIFF16_HANDLE*, void*, uint32_t*, uint32_t) {
    return kUnsupported;
}
int16_t GRTiff16ReadThumbnailEx(GRTIFF16_HANDLE*, void*, uint32_t*, uint32_t) {
    return kUnsupported;
}
int16_t GRTiff16ParseHeader(GRTIFF16_HANDLE*, void*) {
    return kUnsupported;
}
int16_t GRTiff16ParseExifHeader(GRTIFF16_HANDLE*, void*) {
    return kUnsupported;
}
int16_t GRTiff16QueryHeaderType(GRTIFF16_HANDLE*, uint32_t*) {
    return kUnsupported;
}
int16_t GRTiff16QueryHeader(GRTIFF16_HANDLE*, void*, uint32_t*) {
    return kUnsupported;
}
int16_t GRTiff16QueryExifHeaderType(GRTIFF16_HANDLE*, uint32_t*) {
    return kUnsupported;
}
int16_t GRTiff16QueryExifHeader(GRTIFF16_HANDLE*, void*, uint32_t*) {
    return kUnsupported;
}
}
