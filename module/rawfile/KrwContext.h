// The per-file state of the raw file library and the reading of the KRW
// container: the 148-byte header, the parameter directory and the preview.
// All numbers of the container are big-endian.
#pragma once

#include "module/rawfile/KrwLibrary.h"
#include "module/rawfile/KrwStream.h"

#include <cstdint>
#include <memory>

inline constexpr size_t KRW_HEADER_BYTES = 148;
inline constexpr size_t KRW_HEADER_BYTES_V0 = 108; // minor version 0 has no extension
inline constexpr size_t KRW_MAX_ENTRY_BYTES = 1024;

// Index of each kept number among the 21 header numbers (offsets 64 … 144).
enum KrwHeaderNumber {
    KRW_NUM_PARAMS = 0, // five numbers
    KRW_NUM_PREVIEW_OFFSET = 5,
    KRW_NUM_PREVIEW_LENGTH = 6,
    KRW_NUM_DIRECTORY_OFFSET = 7,
    KRW_NUM_DIRECTORY_EXTRA = 8,
    KRW_NUM_SENSOR_OFFSET = 9,
    KRW_NUM_SENSOR_EXTRA = 10,
    KRW_NUM_EXTENSION = 11,      // ten numbers from offset 108
    KRW_NUM_EXTENSION_INFO = 18, // offset 136
    KRW_NUM_COUNT = 21,
};

struct KrwHeaderFields {
    char achMagic[8];
    char achMajor[2];
    char achMinor[2];
    int nMajor;
    int nMinor;
    char achCamera[8];
    char szModel[32];
    BYTE abExtra1[2];
    BYTE abExtra2[2];
    DWORD adwNumbers[KRW_NUM_COUNT];
};

// Presence flags of the kept tags, in the order of the tag table.
enum KrwTagFlag {
    KRW_FLAG_SENSOR_SIZE, // 0x100
    KRW_FLAG_110,
    KRW_FLAG_PICTURE_SIZE, // 0x111
    KRW_FLAG_120,
    KRW_FLAG_121,
    KRW_FLAG_LAYOUT, // 0x130
    KRW_FLAG_140,
    KRW_FLAG_1000,
    KRW_FLAG_1100, // 0x1100 … 0x1140: five flags
    KRW_FLAG_1800 = KRW_FLAG_1100 + 5,
    KRW_FLAG_GROUPS, // 0x2000, 0x2100, 0x2200, 0x2300, 0x2301, 0x2302, 0x2400: seven flags
    KRW_FLAG_2F00 = KRW_FLAG_GROUPS + 7,
    KRW_FLAG_2FF0,
    KRW_FLAG_3000,
    KRW_FLAG_4000,
    KRW_FLAG_4100,
    KRW_FLAG_8000,
    KRW_FLAG_COUNT
};
static_assert(KRW_FLAG_COUNT <= 32);

// The values kept from the parameter directory. Pair-exchanged groups hold
// each pair of 16-bit numbers with its members exchanged.
struct KrwRawParameters {
    BYTE abPresent[32];
    WORD wSensorSamplesPerRow;
    WORD wSensorRows;
    WORD awTag120[2];
    WORD awTag121[2];
    WORD awTag110[2];
    WORD wPictureWidth;
    WORD wPictureBaseHeight;
    WORD wLayout; // 0 … 3
    DWORD dwTag140;
    DWORD dwTag1000;
    WORD wTag1800;
    WORD awGroups[7][8]; // 0x2000, 0x2100, 0x2200, 0x2300, 0x2301, 0x2302, 0x2400
    WORD awTag2f00[16][8];
    WORD awTag2ff0[8];
    WORD awTag3000[8];
    DWORD dwTag4100;
    DWORD adwTag4000[4];
    DWORD adwTag1100[5]; // 0x1100, 0x1110, 0x1120, 0x1130, 0x1140
    DWORD adwTag8000[512];
};

struct KrwContext {
    std::unique_ptr<CKrwStream> spStream;
    KrwOpenMode mode{};
    char achByteOrder[2]{}; // host order: "II" or "MM"
    bool bClosed = true;
    bool bHeaderRead = false;
    KrwHeaderFields header{};
    bool bDirectoryRead = false;
    KrwRawParameters raw{};
};

// Fresh context with the host byte-order mark; nullptr without memory.
KrwContext* KrwCreateContext();

// Reads the header once; KRW_ERR_NOTKRW for a foreign file.
[[nodiscard]] KrwStatus KrwReadHeader(KrwContext& context);

// Sets the record to its state before a directory read.
void KrwResetRawParameters(KrwRawParameters& raw);

// Reads the parameter directory (the header first if needed).
[[nodiscard]] KrwStatus KrwReadDirectory(KrwContext& context);

// Reads the preview length bytes into pBuffer (the header first if needed).
[[nodiscard]] KrwStatus KrwReadPreviewBytes(KrwContext& context, void* pBuffer);

// KrwOpen over a stream that is already open (bytes in memory); takes the stream.
[[nodiscard]] KrwStatus KrwOpenStream(std::unique_ptr<CKrwStream> spStream, KrwHandle* pHandle);
