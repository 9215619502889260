// Streams of the raw file library: the abstract stream and its Win32 file
// implementation, plus one over bytes in memory.
#pragma once

#include <windows.h>

#include <cstdint>
#include <vector>

// How a stream opens its file (CreateFile's access, sharing, disposition, attributes).
struct KrwOpenMode {
    DWORD dwAccess;
    DWORD dwShare;
    DWORD dwDisposition;
    DWORD dwAttributes;
};

class CKrwStream {
public:
    virtual ~CKrwStream() = default;
    // 0 when the file is open, -1 otherwise.
    virtual int Attach(const char* pszName, const KrwOpenMode& mode) = 0;
    virtual int Detach() = 0;
    // Size in bytes, or -1.
    virtual int64_t GetSize() = 0;
    // Origin 0 = start, 1 = current, 2 = end; the new position, or -1.
    virtual int64_t SeekTo(int64_t offset, int origin) = 0;
    // Bytes read (fewer at the end), or -1 on failure or without a buffer.
    virtual int64_t ReadBytes(void* pBuffer, DWORD count) = 0;
    virtual int64_t WriteBytes(const void* pBuffer, DWORD count) = 0;
    virtual int SetSize(int64_t size) = 0;
    virtual int64_t GetPosition() = 0;
};

class CKrwFileStream : public CKrwStream {
public:
    CKrwFileStream() = default;
    ~CKrwFileStream() override;
    CKrwFileStream(const CKrwFileStream&) = delete;
    CKrwFileStream& operator=(const CKrwFileStream&) = delete;

    int Attach(const char* pszName, const KrwOpenMode& mode) override;
    int Detach() override;
    int64_t GetSize() override;
    int64_t SeekTo(int64_t offset, int origin) override;
    int64_t ReadBytes(void* pBuffer, DWORD count) override;
    int64_t WriteBytes(const void* pBuffer, DWORD count) override;
    int SetSize(int64_t size) override;
    int64_t GetPosition() override;

private:
    HANDLE m_hFile = INVALID_HANDLE_VALUE;
};

// A read-only stream over a copy of some bytes (fuzzing and tests).
class CKrwMemoryStream : public CKrwStream {
public:
    CKrwMemoryStream(const void* pData, size_t size);

    int Attach(const char* pszName, const KrwOpenMode& mode) override;
    int Detach() override;
    int64_t GetSize() override;
    int64_t SeekTo(int64_t offset, int origin) override;
    int64_t ReadBytes(void* pBuffer, DWORD count) override;
    int64_t WriteBytes(const void* pBuffer, DWORD count) override;
    int SetSize(int64_t size) override;
    int64_t GetPosition() override;

private:
    std::vector<uint8_t> m_bytes;
    uint64_t m_position = 0;
};
