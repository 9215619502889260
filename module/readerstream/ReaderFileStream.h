// The throwing file stream of the medium readers; what it throws is named in
// ReaderStatus.h.
#pragma once

#include <windows.h>

#include "module/readerstream/ReaderStatus.h"

#include <memory>
#include <string>

class IReaderSeekable;

class CReaderStream {
public:
    virtual ~CReaderStream() = default;
    // Copies the rest of `source` into this stream; returns this stream.
    virtual CReaderStream& CopyFromStream(CReaderStream& source);
    // Bytes read; fewer than count at the end of the stream.
    virtual DWORD Read(DWORD count, void* buffer) = 0;
    virtual DWORD Write(DWORD count, const void* buffer) = 0;
    virtual IReaderSeekable* GetSeekable() { return nullptr; }
};

// Seeking of a stream; each operation returns the new position.
class IReaderSeekable {
public:
    virtual DWORD Tell() = 0;
    virtual DWORD SeekToEnd() = 0;
    virtual DWORD SeekFromStart(DWORD offset) = 0;
    virtual DWORD SeekFromCurrent(LONG delta) = 0;
    virtual DWORD SeekFromEnd(LONG delta) = 0;

protected:
    ~IReaderSeekable() = default;
};

// A stream over a Win32 file handle; every failure throws. A stream opened for
// reading alone reads through a block buffer and keeps its position and the
// file's size itself, so the many small reads and seeks of a header walk cost
// no system calls; the counts, positions and thrown codes are those of the
// unbuffered stream. The handle's own file pointer is then unspecified.
class CReaderFileStream : public CReaderStream, public IReaderSeekable {
public:
    // Bytes of the read buffer, and the smallest read that bypasses it.
    static constexpr DWORD kBufferBytes = 16384;

    // Opens `path` (UTF-8) with the Win32 access mask: read alone opens an
    // existing file, write alone creates or empties it, anything else opens
    // or creates it. Throws the file error code on failure.
    CReaderFileStream(const std::string& path, DWORD access);
    ~CReaderFileStream() override;
    CReaderFileStream(const CReaderFileStream&) = delete;
    CReaderFileStream& operator=(const CReaderFileStream&) = delete;

    DWORD Read(DWORD count, void* buffer) override;
    DWORD Write(DWORD count, const void* buffer) override;
    IReaderSeekable* GetSeekable() override { return this; }

    // Positions are 32-bit; a move beyond that range throws READER_E_SEEK.
    DWORD Tell() override;
    DWORD SeekToEnd() override;
    DWORD SeekFromStart(DWORD offset) override;
    DWORD SeekFromCurrent(LONG delta) override;
    DWORD SeekFromEnd(LONG delta) override;

    HANDLE GetHandle() const { return m_hFile; }

private:
    HANDLE m_hFile = INVALID_HANDLE_VALUE;
    bool m_bBuffered = false;
    std::unique_ptr<BYTE[]> m_pBuffer; // made on the first read
    LONGLONG m_nBufferStart = 0;       // file offset of m_pBuffer[0]
    DWORD m_nBufferFill = 0;           // valid bytes in m_pBuffer
    LONGLONG m_nPosition = 0;          // of a buffered stream
    LONGLONG m_nHandlePosition = 0;    // the handle's file pointer, for a buffered stream
    LONGLONG m_nSize = -1;             // of a buffered stream, once asked

    DWORD Move(LONGLONG distance, DWORD method);
    // A buffered stream's move by `distance` from `base`, with the checks and
    // codes of the system's seek.
    DWORD MoveBuffered(LONGLONG base, LONGLONG distance);
    // Moves the handle's file pointer to a buffered stream's position.
    void PlaceHandle(LONGLONG position);
    // One system read of count bytes at a position of a buffered stream.
    DWORD ReadAt(LONGLONG position, DWORD count, void* buffer);
    LONGLONG Size();
};

// A new stream opened for reading, owned by the caller; throws on failure.
CReaderFileStream* OpenReaderFile(const std::string& path);
