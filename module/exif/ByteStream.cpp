/*
 * Two byte streams: one over a heap block it owns, and one that shifts another stream's positions
 * so that a chosen base counts as offset zero. CMemoryStream's Write raises the size up to the
 * capacity but does not enlarge the block, so Allocate or Assign has to provide room first.
 * CWindowStream keeps no position of its own, so moving it moves the inner stream too.
 */
#include "module/exif/ByteStream.h"

#include <cstring>
#include <new>

CMemoryStream::~CMemoryStream() {
    delete[] m_pData;
}

TiffStatus CMemoryStream::Allocate(DWORD capacity) {
    BYTE* pData = nullptr;
    if (capacity > 0) {
        // The old block is freed only after this succeeds, so running out of memory leaves the
        // stream's contents intact.
        pData = new (std::nothrow) BYTE[capacity];
        if (!pData) return TIFF_E_MEMORY;
    }
    delete[] m_pData;
    m_pData = pData;
    m_capacity = capacity;
    m_position = 0;
    m_size = 0;
    return TIFF_OK;
}

TiffStatus CMemoryStream::Assign(DWORD cb, const void* pBytes) {
    if (cb > m_capacity) {
        TiffStatus status = Allocate(cb);
        if (status != TIFF_OK) return status;
    }
    if (cb > 0) std::memcpy(m_pData, pBytes, cb);
    m_size = cb;
    // The position ends up behind the data; seek to 0 before reading it back.
    m_position = cb;
    return TIFF_OK;
}

TiffStatus CMemoryStream::Read(DWORD cb, void* pBuffer) {
    // Added in 64 bits because 0xFFFFFFF0 + 0x20 would wrap to 0x10 and pass. A read that does not
    // fit copies nothing and leaves the position alone.
    if (static_cast<ULONGLONG>(m_position) + cb > m_size) return TIFF_E_RANGE;
    if (cb > 0) std::memcpy(pBuffer, m_pData + m_position, cb);
    m_position += cb;
    return TIFF_OK;
}

TiffStatus CMemoryStream::Write(DWORD cb, const void* pBuffer) {
    if (static_cast<ULONGLONG>(m_position) + cb > m_capacity) return TIFF_E_MEMORY;
    if (cb > 0) std::memcpy(m_pData + m_position, pBuffer, cb);
    m_position += cb;
    if (m_position > m_size) m_size = m_position;
    return TIFF_OK;
}

TiffStatus CMemoryStream::Seek(DWORD pos) {
    // Positions past the end are accepted here; it is the next Read that fails.
    m_position = pos;
    return TIFF_OK;
}

TiffStatus CMemoryStream::SeekToEnd() {
    m_position = m_size;
    return TIFF_OK;
}

CWindowStream::CWindowStream(CByteStream* pInner) : m_pInner(pInner), m_base(0) {
    LONGLONG pos = pInner->Tell();
    // The base stays 0 if the inner position is negative or beyond 32 bits.
    if (pos > 0 && pos <= 0xFFFFFFFFll) m_base = static_cast<DWORD>(pos);
}

CWindowStream::CWindowStream(CByteStream* pInner, DWORD base) : m_pInner(pInner), m_base(base) {}

TiffStatus CWindowStream::Read(DWORD cb, void* pBuffer) {
    return m_pInner->Read(cb, pBuffer);
}

TiffStatus CWindowStream::Write(DWORD cb, const void* pBuffer) {
    return m_pInner->Write(cb, pBuffer);
}

LONGLONG CWindowStream::Tell() {
    LONGLONG pos = m_pInner->Tell();
    return pos < 0 ? pos : pos - m_base;
}

TiffStatus CWindowStream::Seek(DWORD pos) {
    ULONGLONG inner = static_cast<ULONGLONG>(pos) + m_base;
    // The inner stream cannot be positioned beyond 32 bits; no read could succeed there.
    if (inner > 0xFFFFFFFFull) return TIFF_E_RANGE;
    return m_pInner->Seek(static_cast<DWORD>(inner));
}

LONGLONG CWindowStream::GetSize() {
    LONGLONG size = m_pInner->GetSize();
    // Also turns a negative inner size into 0.
    if (size < m_base) return 0;
    return size - m_base;
}

TiffStatus CWindowStream::SeekToEnd() {
    return m_pInner->SeekToEnd();
}
