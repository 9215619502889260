#include "module/readerstream/ReaderFileStream.h"

#include "module/runtime/WideApi.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>

CReaderStream& CReaderStream::CopyFromStream(CReaderStream& source) {
    BYTE local[512];
    std::unique_ptr<BYTE[]> heap;
    DWORD size = 16384;
    // Take less memory when it is short, down to the block on the stack.
    while (size > 512) {
        heap.reset(new (std::nothrow) BYTE[size]);
        if (heap) break;
        size /= 2;
    }
    BYTE* buffer = heap ? heap.get() : local;
    DWORD n;
    do {
        n = source.Read(size, buffer);
        Write(n, buffer);
    } while (n >= size);
    return *this;
}

CReaderFileStream::CReaderFileStream(const std::string& path, DWORD access) {
    DWORD creation;
    if (access == GENERIC_READ)
        creation = OPEN_EXISTING;
    else if (access == GENERIC_WRITE)
        creation = CREATE_ALWAYS;
    else
        creation = OPEN_ALWAYS;
    m_hFile = CreateFileU(path, access, FILE_SHARE_READ, nullptr, creation, FILE_ATTRIBUTE_NORMAL,
                          nullptr);
    if (m_hFile == INVALID_HANDLE_VALUE) ThrowFileError();
    // Shared for reading only: nobody writes the file while it is open here.
    m_bBuffered = access == GENERIC_READ;
}

CReaderFileStream::~CReaderFileStream() {
    if (m_hFile != INVALID_HANDLE_VALUE) CloseHandle(m_hFile);
}

void CReaderFileStream::PlaceHandle(LONGLONG position) {
    if (m_nHandlePosition == position) return;
    LONG high = LONG(position >> 32);
    SetLastError(NO_ERROR);
    const DWORD low = SetFilePointer(m_hFile, LONG(DWORD(position)), &high, FILE_BEGIN);
    if (low == INVALID_SET_FILE_POINTER && GetLastError() != NO_ERROR) ThrowFileError();
    m_nHandlePosition = position;
}

DWORD CReaderFileStream::ReadAt(LONGLONG position, DWORD count, void* buffer) {
    PlaceHandle(position);
    DWORD done = 0;
    const BOOL ok = ReadFile(m_hFile, buffer, count, &done, nullptr);
    m_nHandlePosition += done;
    if (!ok) ThrowFileError();
    return done;
}

DWORD CReaderFileStream::Read(DWORD count, void* buffer) {
    if (!m_bBuffered) {
        DWORD done = 0;
        if (!ReadFile(m_hFile, buffer, count, &done, nullptr)) ThrowFileError();
        return done;
    }
    BYTE* pOut = static_cast<BYTE*>(buffer);
    DWORD done = 0;
    // What the buffer holds from the position on.
    if (m_nPosition >= m_nBufferStart && m_nPosition < m_nBufferStart + m_nBufferFill) {
        const DWORD offset = DWORD(m_nPosition - m_nBufferStart);
        done = std::min(count, m_nBufferFill - offset);
        std::memcpy(pOut, m_pBuffer.get() + offset, done);
        m_nPosition += done;
    }
    const DWORD rest = count - done;
    if (rest == 0) return done;
    if (!m_pBuffer && rest < kBufferBytes) m_pBuffer.reset(new (std::nothrow) BYTE[kBufferBytes]);
    DWORD got;
    if (rest >= kBufferBytes || !m_pBuffer) {
        got = ReadAt(m_nPosition, rest, pOut + done);
    } else {
        // A failing block read says nothing about the bytes asked for: those
        // are then read alone, and fail or not as they would unbuffered.
        // No more than the file holds once its size is known (a read that
        // stops short asks the system again), but never less than asked for.
        DWORD block = kBufferBytes;
        if (m_nSize >= 0 && m_nSize - m_nPosition < block)
            block = DWORD(std::max<LONGLONG>(m_nSize - m_nPosition, rest));
        DWORD fill = 0;
        try {
            fill = ReadAt(m_nPosition, block, m_pBuffer.get());
        } catch (int) {
            m_nBufferFill = 0;
            got = ReadAt(m_nPosition, rest, pOut + done);
            m_nPosition += got;
            return done + got;
        }
        m_nBufferStart = m_nPosition;
        m_nBufferFill = fill;
        got = std::min(rest, fill);
        std::memcpy(pOut + done, m_pBuffer.get(), got);
    }
    m_nPosition += got;
    return done + got;
}

DWORD CReaderFileStream::Write(DWORD count, const void* buffer) {
    DWORD done = 0;
    if (m_bBuffered) {
        // Opened for reading only, so the system refuses; kept exact anyway.
        PlaceHandle(m_nPosition);
        m_nBufferFill = 0;
        m_nSize = -1;
    }
    const BOOL ok = WriteFile(m_hFile, buffer, count, &done, nullptr);
    if (m_bBuffered) {
        m_nHandlePosition += done;
        m_nPosition += done;
    }
    if (!ok) ThrowFileError();
    return done;
}

DWORD CReaderFileStream::Move(LONGLONG distance, DWORD method) {
    LONG high = LONG(distance >> 32);
    SetLastError(NO_ERROR);
    const DWORD low = SetFilePointer(m_hFile, LONG(DWORD(distance)), &high, method);
    if (low == INVALID_SET_FILE_POINTER && GetLastError() != NO_ERROR) ThrowFileError();
    if (high != 0) throw READER_E_SEEK;
    return low;
}

LONGLONG CReaderFileStream::Size() {
    if (m_nSize < 0) {
        LARGE_INTEGER size;
        if (!GetFileSizeEx(m_hFile, &size)) ThrowFileError();
        m_nSize = size.QuadPart;
    }
    return m_nSize;
}

DWORD CReaderFileStream::MoveBuffered(LONGLONG base, LONGLONG distance) {
    // The system refuses a position before the start and stays where it is;
    // one past 32 bits it takes, but the 32-bit result cannot show it.
    if (base + distance < 0) {
        SetLastError(ERROR_NEGATIVE_SEEK);
        throw READER_E_SEEK;
    }
    m_nPosition = base + distance;
    SetLastError(NO_ERROR);
    if (m_nPosition > 0xffffffffll) throw READER_E_SEEK;
    return DWORD(m_nPosition);
}

DWORD CReaderFileStream::Tell() {
    return m_bBuffered ? MoveBuffered(m_nPosition, 0) : Move(0, FILE_CURRENT);
}
DWORD CReaderFileStream::SeekToEnd() {
    return m_bBuffered ? MoveBuffered(Size(), 0) : Move(0, FILE_END);
}
DWORD CReaderFileStream::SeekFromStart(DWORD offset) {
    return m_bBuffered ? MoveBuffered(0, offset) : Move(offset, FILE_BEGIN);
}
DWORD CReaderFileStream::SeekFromCurrent(LONG delta) {
    return m_bBuffered ? MoveBuffered(m_nPosition, delta) : Move(delta, FILE_CURRENT);
}
DWORD CReaderFileStream::SeekFromEnd(LONG delta) {
    return m_bBuffered ? MoveBuffered(Size(), delta) : Move(delta, FILE_END);
}

CReaderFileStream* OpenReaderFile(const std::string& path) {
    return new CReaderFileStream(path, GENERIC_READ);
}
