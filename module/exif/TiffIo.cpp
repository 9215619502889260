/*
 * Moves TIFF numbers between a byte stream and memory, swapping bytes when file and machine order
 * differ. The file order is set once, by ReadHeader, WriteHeader or SetByteOrder, and the typed
 * reads and writes return TIFF_E_STATE until then. They work at the stream's current position, so
 * callers seek first. Reserve appends zeroed space at the end and reports the offset where a value
 * or directory can be written later.
 */
#include "module/exif/TiffIo.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <new>

namespace {

// Indexed by TIFF type. Entry 0 serves table rows of type 0, whose values are held in 32 bits.
constexpr DWORD kTypeSizes[13] = {4, 1, 1, 2, 4, 8, 1, 1, 2, 4, 8, 4, 8};

// Swapped writes go through a fixed staging buffer, so no write allocates.
constexpr DWORD kStagingBytes = 256;
// Zero fill for Reserve: a small local block, else a heap block halved down
// to this floor while allocation fails.
constexpr DWORD kZeroLocalBytes = 256;
constexpr DWORD kZeroHeapBytes = 16384;
constexpr DWORD kZeroHeapFloor = 512;

// The shift works on an int, and the cast drops the bits above 16: 0x1234 becomes 0x3412.
constexpr WORD Swap16(WORD v) {
    return static_cast<WORD>((v << 8) | (v >> 8));
}
constexpr DWORD Swap32(DWORD v) {
    return (v << 24) | ((v & 0xFF00u) << 8) | ((v >> 8) & 0xFF00u) | (v >> 24);
}

} // namespace

DWORD TiffTypeSize(WORD type) {
    return type <= TIFF_DOUBLE ? kTypeSizes[type] : 0;
}

CTiffIo::CTiffIo(CByteStream* pStream)
    : m_pStream(pStream),
      m_machineOrder(std::endian::native == std::endian::little ? TIFF_ORDER_LITTLE
                                                                : TIFF_ORDER_BIG) {}

TiffStatus CTiffIo::ReadHeader() {
    if (m_fileOrder != 0) return TIFF_E_STATE;
    LONGLONG size = m_pStream->GetSize();
    if (size < 8) return TIFF_E_NOT_TIFF;
    BYTE header[8];
    if (m_pStream->Seek(0) != TIFF_OK || m_pStream->Read(8, header) != TIFF_OK)
        return TIFF_E_NOT_TIFF;
    WORD mark = static_cast<WORD>(header[0] | (header[1] << 8));
    if (mark != TIFF_ORDER_LITTLE && mark != TIFF_ORDER_BIG) return TIFF_E_NOT_TIFF;
    if (header[0] != header[1]) return TIFF_E_NOT_TIFF;
    // ReadU16 and NeedsSwap depend on the order, so it is set before the rest of the header is
    // checked.
    m_fileOrder = mark;
    WORD magic;
    DWORD offset;
    std::memcpy(&magic, header + 2, 2);
    std::memcpy(&offset, header + 4, 4);
    if (NeedsSwap()) {
        magic = Swap16(magic);
        offset = Swap32(offset);
    }
    WORD count = 0;
    // The first directory must lie wholly inside the data: its count, 12
    // bytes per entry, and the next-directory offset.
    bool ok = magic == TIFF_MAGIC && offset > 7 && ULONGLONG(offset) + 2 <= ULONGLONG(size) &&
              m_pStream->Seek(offset) == TIFF_OK && ReadU16(1, &count) == TIFF_OK &&
              ULONGLONG(offset) + 12ull * count + 6 <= ULONGLONG(size);
    if (!ok) {
        // Undone on failure, so that the object again counts as having no header.
        m_fileOrder = 0;
        return TIFF_E_NOT_TIFF;
    }
    m_firstIfdOffset = offset;
    return TIFF_OK;
}

TiffStatus CTiffIo::WriteHeader(WORD order) {
    if (m_fileOrder != 0) return TIFF_E_STATE;
    if (order == 0) order = m_machineOrder;
    if (order != TIFF_ORDER_LITTLE && order != TIFF_ORDER_BIG) return TIFF_E_RANGE;
    // Set first because WriteU16 refuses to work without it. The mark has two equal bytes and
    // survives a swap unchanged.
    m_fileOrder = order;
    WORD words[2] = {order, TIFF_MAGIC};
    TiffStatus status = m_pStream->Seek(0);
    if (status == TIFF_OK) status = WriteU16(2, words);
    if (status == TIFF_OK) status = WriteU32(1, &m_firstIfdOffset);
    if (status != TIFF_OK) m_fileOrder = 0;
    return status;
}

TiffStatus CTiffIo::SetByteOrder(WORD order) {
    if (m_fileOrder != 0) return TIFF_E_STATE;
    if (order != TIFF_ORDER_LITTLE && order != TIFF_ORDER_BIG) return TIFF_E_RANGE;
    m_fileOrder = order;
    return TIFF_OK;
}

TiffStatus CTiffIo::UpdateFirstIfdOffset(DWORD offset) {
    m_firstIfdOffset = offset;
    // Without a byte order there is no header to patch; the offset is kept and WriteHeader writes
    // it.
    if (m_fileOrder == 0) return TIFF_OK;
    TiffStatus status = m_pStream->Seek(4);
    return status != TIFF_OK ? status : WriteU32(1, &offset);
}

TiffStatus CTiffIo::ReadBytes(DWORD cb, void* pBuffer) {
    if (m_fileOrder == 0) return TIFF_E_STATE;
    return m_pStream->Read(cb, pBuffer);
}

TiffStatus CTiffIo::ReadU16(DWORD count, WORD* pValues) {
    if (m_fileOrder == 0) return TIFF_E_STATE;
    // Keeps count * 2 within a DWORD: the largest count, 2147483647, gives 4294967294 bytes.
    if (count > 0xFFFFFFFFu / 2) return TIFF_E_RANGE;
    TiffStatus status = m_pStream->Read(count * 2, pValues);
    if (status == TIFF_OK && NeedsSwap())
        for (DWORD i = 0; i < count; ++i)
            pValues[i] = Swap16(pValues[i]);
    return status;
}

TiffStatus CTiffIo::ReadU32(DWORD count, DWORD* pValues) {
    if (m_fileOrder == 0) return TIFF_E_STATE;
    if (count > 0xFFFFFFFFu / 4) return TIFF_E_RANGE;
    TiffStatus status = m_pStream->Read(count * 4, pValues);
    if (status == TIFF_OK && NeedsSwap())
        for (DWORD i = 0; i < count; ++i)
            pValues[i] = Swap32(pValues[i]);
    return status;
}

TiffStatus CTiffIo::WriteBytes(DWORD cb, const void* pBuffer) {
    if (m_fileOrder == 0) return TIFF_E_STATE;
    return m_pStream->Write(cb, pBuffer);
}

TiffStatus CTiffIo::WriteU16(DWORD count, const WORD* pValues) {
    if (m_fileOrder == 0) return TIFF_E_STATE;
    if (count > 0xFFFFFFFFu / 2) return TIFF_E_RANGE;
    // The caller's values are const and cannot be swapped in place, hence the staging buffer
    // below.
    if (!NeedsSwap()) return m_pStream->Write(count * 2, pValues);
    WORD staging[kStagingBytes / 2];
    while (count > 0) {
        // 128 values a turn, so 300 go out as 128, 128 and 44.
        DWORD n = std::min<DWORD>(count, kStagingBytes / 2);
        for (DWORD i = 0; i < n; ++i)
            staging[i] = Swap16(pValues[i]);
        TiffStatus status = m_pStream->Write(n * 2, staging);
        // Chunks written before the failure stay in the stream.
        if (status != TIFF_OK) return status;
        pValues += n;
        count -= n;
    }
    return TIFF_OK;
}

TiffStatus CTiffIo::WriteU32(DWORD count, const DWORD* pValues) {
    if (m_fileOrder == 0) return TIFF_E_STATE;
    if (count > 0xFFFFFFFFu / 4) return TIFF_E_RANGE;
    if (!NeedsSwap()) return m_pStream->Write(count * 4, pValues);
    DWORD staging[kStagingBytes / 4];
    while (count > 0) {
        // 64 values a turn here, so 150 go out as 64, 64 and 22.
        DWORD n = std::min<DWORD>(count, kStagingBytes / 4);
        for (DWORD i = 0; i < n; ++i)
            staging[i] = Swap32(pValues[i]);
        TiffStatus status = m_pStream->Write(n * 4, staging);
        if (status != TIFF_OK) return status;
        pValues += n;
        count -= n;
    }
    return TIFF_OK;
}

TiffStatus CTiffIo::Reserve(DWORD cb, DWORD* pOffset) {
    TiffStatus status = m_pStream->SeekToEnd();
    if (status != TIFF_OK) return status;
    LONGLONG end = m_pStream->Tell();
    // Tell reports failure as a negative number, which is passed on as the status.
    if (end < 0) return static_cast<TiffStatus>(end);
    // TIFF wants values and directories at even offsets: an end of 101 gets one pad byte and the
    // space starts at 102.
    DWORD pad = static_cast<DWORD>(end & 1);
    // Offsets are 32-bit: the new space must end within them.
    if (ULONGLONG(end) + pad + cb > 0xFFFFFFFFull) return TIFF_E_MEMORY;
    ULONGLONG total = ULONGLONG(pad) + cb;

    BYTE local[kZeroLocalBytes] = {};
    BYTE* pZeros = local;
    DWORD chunk = kZeroLocalBytes;
    BYTE* pHeap = nullptr;
    // Tries 16384 bytes, then half as much, down to 512. If every attempt fails, the local block
    // still does the job in 256-byte pieces.
    if (total > kZeroLocalBytes) {
        for (DWORD size = kZeroHeapBytes; size >= kZeroHeapFloor && !pHeap; size /= 2) {
            // The trailing parentheses zero the block; without them stray memory would end up in
            // the file.
            pHeap = new (std::nothrow) BYTE[size]();
            if (pHeap) {
                pZeros = pHeap;
                chunk = size;
            }
        }
    }
    while (total > 0 && status == TIFF_OK) {
        DWORD n = static_cast<DWORD>(std::min<ULONGLONG>(total, chunk));
        status = m_pStream->Write(n, pZeros);
        total -= n;
    }
    delete[] pHeap;
    // The offset skips the pad byte and is set only on success, so a failed call leaves the
    // caller's variable untouched.
    if (status == TIFF_OK) *pOffset = static_cast<DWORD>(end + pad);
    return status;
}
