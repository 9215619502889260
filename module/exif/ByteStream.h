// Byte streams of the directory model. Every operation returns a status of
// TiffStatus.h (0 on success) except Tell and GetSize, which give a position or
// a size. Positions are 32-bit TIFF offsets; Tell and GetSize are 64-bit so a
// failure (-1) and a full 32-bit size can both be told apart.
#pragma once

#include <windows.h>

#include "module/readerstream/TiffStatus.h"

class CByteStream {
public:
    virtual ~CByteStream() = default;

    [[nodiscard]] virtual TiffStatus Read(DWORD cb, void* pBuffer) = 0;
    [[nodiscard]] virtual TiffStatus Write(DWORD cb, const void* pBuffer) = 0;
    // Current position, -1 when it cannot be had.
    virtual LONGLONG Tell() = 0;
    // Positions past the end are accepted; the next read there fails.
    [[nodiscard]] virtual TiffStatus Seek(DWORD pos) = 0;
    virtual LONGLONG GetSize() = 0;
    [[nodiscard]] virtual TiffStatus SeekToEnd() = 0;
};

// A stream over a buffer it owns. Writes never grow the buffer beyond the
// capacity chosen with Allocate or Assign.
class CMemoryStream : public CByteStream {
public:
    CMemoryStream() = default;
    ~CMemoryStream() override;
    CMemoryStream(const CMemoryStream&) = delete;
    CMemoryStream& operator=(const CMemoryStream&) = delete;

    // Discards any content and makes an empty stream of that capacity.
    [[nodiscard]] TiffStatus Allocate(DWORD capacity);
    // Copies cb bytes in as the whole content; the position is left at the end.
    [[nodiscard]] TiffStatus Assign(DWORD cb, const void* pBytes);

    [[nodiscard]] TiffStatus Read(DWORD cb, void* pBuffer) override;
    [[nodiscard]] TiffStatus Write(DWORD cb, const void* pBuffer) override;
    LONGLONG Tell() override { return m_position; }
    [[nodiscard]] TiffStatus Seek(DWORD pos) override;
    LONGLONG GetSize() override { return m_size; }
    [[nodiscard]] TiffStatus SeekToEnd() override;

    const BYTE* GetData() const { return m_pData; }
    BYTE* GetData() { return m_pData; }
    DWORD GetCapacity() const { return m_capacity; }

private:
    BYTE* m_pData = nullptr;
    DWORD m_capacity = 0;
    DWORD m_position = 0;
    DWORD m_size = 0;
};

// A view of another stream whose position 0 is the inner stream's position
// when the view was made, so offsets inside an embedded TIFF structure (which
// count from its first byte) can be used directly.
class CWindowStream : public CByteStream {
public:
    // The base is the inner stream's current position.
    explicit CWindowStream(CByteStream* pInner);
    CWindowStream(CByteStream* pInner, DWORD base);

    [[nodiscard]] TiffStatus Read(DWORD cb, void* pBuffer) override;
    [[nodiscard]] TiffStatus Write(DWORD cb, const void* pBuffer) override;
    LONGLONG Tell() override;
    [[nodiscard]] TiffStatus Seek(DWORD pos) override;
    LONGLONG GetSize() override;
    [[nodiscard]] TiffStatus SeekToEnd() override;

    DWORD GetBase() const { return m_base; }

private:
    CByteStream* m_pInner;
    DWORD m_base;
};
