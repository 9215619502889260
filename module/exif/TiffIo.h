// Byte-order aware reading and writing of TIFF data (TIFF 6.0 section 2) on a
// byte stream.
#pragma once

#include <windows.h>

#include "module/exif/ByteStream.h"
#include "module/readerstream/TiffStatus.h"

// TIFF field types.
enum : WORD {
    TIFF_BYTE = 1,
    TIFF_ASCII = 2,
    TIFF_SHORT = 3,
    TIFF_LONG = 4,
    TIFF_RATIONAL = 5,
    TIFF_SBYTE = 6,
    TIFF_UNDEFINED = 7,
    TIFF_SSHORT = 8,
    TIFF_SLONG = 9,
    TIFF_SRATIONAL = 10,
    TIFF_FLOAT = 11,
    TIFF_DOUBLE = 12,
};

inline constexpr WORD TIFF_ORDER_LITTLE = 0x4949; // "II"
inline constexpr WORD TIFF_ORDER_BIG = 0x4D4D;    // "MM"
inline constexpr WORD TIFF_MAGIC = 42;

// Byte size of one value of a type; index 0 (SHORT or LONG in a tag table,
// read as 32-bit values) is 4; 0 for a type above 12.
DWORD TiffTypeSize(WORD type);

// Whether a type may appear in a file (1..12).
inline bool IsValidTiffType(WORD type) {
    return type >= TIFF_BYTE && type <= TIFF_DOUBLE;
}

class CTiffIo {
public:
    explicit CTiffIo(CByteStream* pStream);

    // Reads and checks the 8-byte header and the first directory's extent.
    [[nodiscard]] TiffStatus ReadHeader();
    // Writes the header at position 0 in the given order (0: the machine's).
    [[nodiscard]] TiffStatus WriteHeader(WORD order = 0);
    // Sets the order of data that has no header (1001 once known, 1000 for a bad mark).
    [[nodiscard]] TiffStatus SetByteOrder(WORD order);
    // Stores the first directory's offset and, once the order is known,
    // writes it into the header.
    [[nodiscard]] TiffStatus UpdateFirstIfdOffset(DWORD offset);

    [[nodiscard]] TiffStatus ReadBytes(DWORD cb, void* pBuffer);
    [[nodiscard]] TiffStatus ReadU16(DWORD count, WORD* pValues);
    [[nodiscard]] TiffStatus ReadU32(DWORD count, DWORD* pValues);
    [[nodiscard]] TiffStatus WriteBytes(DWORD cb, const void* pBuffer);
    [[nodiscard]] TiffStatus WriteU16(DWORD count, const WORD* pValues);
    [[nodiscard]] TiffStatus WriteU32(DWORD count, const DWORD* pValues);
    // Appends cb zero bytes at an even offset, returned in *pOffset.
    [[nodiscard]] TiffStatus Reserve(DWORD cb, DWORD* pOffset);

    LONGLONG Tell() { return m_pStream->Tell(); }
    [[nodiscard]] TiffStatus Seek(DWORD pos) { return m_pStream->Seek(pos); }
    [[nodiscard]] TiffStatus SeekToEnd() { return m_pStream->SeekToEnd(); }

    CByteStream* GetStream() const { return m_pStream; }
    WORD GetMachineOrder() const { return m_machineOrder; }
    // 0 until a header has been read or written.
    WORD GetFileOrder() const { return m_fileOrder; }
    bool NeedsSwap() const { return m_fileOrder != m_machineOrder; }
    DWORD GetFirstIfdOffset() const { return m_firstIfdOffset; }

private:
    CByteStream* m_pStream;
    WORD m_machineOrder;
    WORD m_fileOrder = 0;
    DWORD m_firstIfdOffset = 0;
};
