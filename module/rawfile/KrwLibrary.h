// The raw file library: a flat interface over KRW raw camera files that checks
// and opens a file, hands out its header as records, reads the embedded JPEG
// preview and reports the picture size from the parameter directory. Every
// function returns one of the 16-bit statuses below.
#pragma once

#include <windows.h>

#include <cstdint>

using KrwStatus = int16_t;

inline constexpr KrwStatus KRW_OK = 0; // done
inline constexpr KrwStatus KRW_ERR_FAILED =
    -1; // not initialised (or twice), no open context, seek/read/directory failure
inline constexpr KrwStatus KRW_ERR_NOMEMORY = -2; // no memory for the context
inline constexpr KrwStatus KRW_ERR_FILE = -3;     // not a ".KRW" name, or the file cannot be opened
inline constexpr KrwStatus KRW_ERR_NOTKRW = -7;   // the header is not that of a KRW file
inline constexpr KrwStatus KRW_ERR_ARGUMENT = -8; // a required argument is null
inline constexpr KrwStatus KRW_ERR_PROFILE = -10; // a colour profile name was given
inline constexpr KrwStatus KRW_ERR_NOCONTEXT = -12; // KrwClose on a handle without a context

struct KrwContext;

// Owned by the caller, passed to every per-file function.
struct KrwHandle {
    BYTE bMode;           // 0: the source is a file name
    DWORD dwBlockSize;    // 0
    KrwContext* pContext; // set by KrwOpen, cleared by KrwClose or a failed open
};

// File information (68 bytes).
struct KrwInfo {
    char szModel[32];
    BYTE abExtra1[2];
    BYTE abExtra2[2];
    DWORD adwParams[5];
    DWORD dwPreviewLength;
    DWORD dwSensorExtra;
    DWORD dwExtension;
};
static_assert(sizeof(KrwInfo) == 68);

// The header as read (140 bytes); the 21 numbers of offsets 64 … 144 in host order.
struct KrwHeaderRecord {
    char achMagic[8];
    char achMajor[2];
    char achMinor[2];
    char achCamera[8];
    char szModel[32];
    BYTE abExtra1[2];
    BYTE abExtra2[2];
    DWORD adwNumbers[21];
};
static_assert(sizeof(KrwHeaderRecord) == 140);

// Size of the buffer KrwGetPictureSize fills.
inline constexpr size_t KRW_PICTURE_SIZE_BYTES = 512;

[[nodiscard]] KrwStatus KrwInitialize(const char* pszProfile);
[[nodiscard]] KrwStatus KrwTerminate();
[[nodiscard]] KrwStatus KrwGetVersion(int* pnMajor, int* pnMinor);
[[nodiscard]] KrwStatus KrwCheckExtension(const char* pszName);
[[nodiscard]] KrwStatus KrwOpen(const char* pszName, KrwHandle* pHandle);
[[nodiscard]] KrwStatus KrwClose(KrwHandle* pHandle);
[[nodiscard]] KrwStatus KrwGetInfo(KrwHandle* pHandle, KrwInfo* pInfo);
[[nodiscard]] KrwStatus KrwGetHeader(KrwHandle* pHandle, KrwHeaderRecord* pHeader);
// pBuffer holds the preview length bytes of KrwGetInfo.
[[nodiscard]] KrwStatus KrwReadPreview(KrwHandle* pHandle, void* pBuffer);
// pBuffer holds KRW_PICTURE_SIZE_BYTES; receives width and height as 32-bit numbers.
[[nodiscard]] KrwStatus KrwGetPictureSize(KrwHandle* pHandle, void* pBuffer);
