// The 16-bit TIFF library: a flat C interface loaded at run time by name
// ("GRTIFF16.DLL" → libGRTIFF16.so). Every entry point returns a 16-bit status.
//
// Statuses: 0 done; -1 not supported (not initialised, not a readable TIFF, an
// entry point this library does not offer); -2 no memory; -3 the file cannot be
// read or is damaged; -4 a required argument is missing; -5 the caller's buffer
// is too small (its size is set to the size needed).
#pragma once

#include <cstdint>

#define GRTIFF16_API __attribute__((visibility("default")))

extern "C" {

struct GRTIFF16_HANDLE {
    void* pContext; // set by GRTiff16Open, cleared by GRTiff16Close
};

// Five 32-bit words; callers provide at least that much.
struct GRTIFF16_INFO {
    uint32_t dwIsTarget; // 1 when the file is a TIFF this library reads
    uint32_t dwWidth;    // primary picture
    uint32_t dwHeight;
    uint32_t dwThumbWidth; // first reduced-resolution picture, 0 when none
    uint32_t dwThumbHeight;
};

struct GRTIFF16_LIBINFO {
    uint32_t dwRecordVersion; // 1
    uint32_t dwMajorVersion;
    uint32_t dwMinorVersion;
    uint32_t dwMaxBitsPerSample; // 16
    uint32_t dwReserved;
};

GRTIFF16_API int16_t GRTiff16Init(void);
GRTIFF16_API int16_t GRTiff16Exit(void);
GRTIFF16_API int16_t GRTiff16GetLibInfo(GRTIFF16_LIBINFO* pInfo);
GRTIFF16_API int16_t GRTiff16Open(const char* pszPath, GRTIFF16_HANDLE* pHandle);
GRTIFF16_API int16_t GRTiff16Close(GRTIFF16_HANDLE* pHandle);
GRTIFF16_API int16_t GRTiff16IsTarget(GRTIFF16_HANDLE* pHandle, GRTIFF16_INFO* pInfo);
// A 40-byte BITMAPINFOHEADER (24 bits, bottom-up) followed by the rows, each
// padded to a multiple of 4 bytes, pixels blue, green, red.
GRTIFF16_API int16_t GRTiff16ReadImage(GRTIFF16_HANDLE* pHandle, void* pBuffer,
                                       uint32_t* pcbBuffer);
GRTIFF16_API int16_t GRTiff16ReadThumbnail(GRTIFF16_HANDLE* pHandle, void* pBuffer,
                                           uint32_t* pcbBuffer);

// Offered for callers that resolve the whole table; they answer -1.
GRTIFF16_API int16_t GRTiff16GetSize(GRTIFF16_HANDLE* pHandle, uint32_t* pcx, uint32_t* pcy);
GRTIFF16_API int16_t GRTiff16ReadImageEx(GRTIFF16_HANDLE* pHandle, void* pBuffer,
                                         uint32_t* pcbBuffer, uint32_t dwFlags);
GRTIFF16_API int16_t GRTiff16ReadThumbnailEx(GRTIFF16_HANDLE* pHandle, void* pBuffer,
                                             uint32_t* pcbBuffer, uint32_t dwFlags);
GRTIFF16_API int16_t GRTiff16ParseHeader(GRTIFF16_HANDLE* pHandle, void* pHeader);
GRTIFF16_API int16_t GRTiff16ParseExifHeader(GRTIFF16_HANDLE* pHandle, void* pHeader);
GRTIFF16_API int16_t GRTiff16QueryHeaderType(GRTIFF16_HANDLE* pHandle, uint32_t* pType);
GRTIFF16_API int16_t GRTiff16QueryHeader(GRTIFF16_HANDLE* pHandle, void* pHeader,
                                         uint32_t* pcbHeader);
GRTIFF16_API int16_t GRTiff16QueryExifHeaderType(GRTIFF16_HANDLE* pHandle, uint32_t* pType);
GRTIFF16_API int16_t GRTiff16QueryExifHeader(GRTIFF16_HANDLE* pHandle, void* pHeader,
                                             uint32_t* pcbHeader);
}
