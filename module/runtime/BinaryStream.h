// Typed little-endian binary stream over four primitives, and its file
// implementation over a system file handle.
#pragma once

#include <windows.h>

#include <cstdint>
#include <memory>
#include <string>

class CBinaryStream {
public:
    virtual ~CBinaryStream() = default;
    virtual int IsAtEnd() { return m_bAtEnd; }

    // Primitives.
    virtual DWORD Read(void* buffer, DWORD count) = 0;
    virtual DWORD Write(const void* buffer, DWORD count) = 0;
    // Absolute position from the start.
    virtual bool Seek(DWORD low, LONG high) = 0;
    virtual DWORD Tell() = 0;

    // Values in machine (little-endian) order; a value that cannot be read
    // whole reads as 0. The writes return true when every byte was written.
    virtual BYTE ReadByte();
    virtual bool WriteByte(BYTE v);
    virtual WORD ReadWord();
    virtual bool WriteWord(WORD v);
    virtual DWORD ReadDword();
    virtual bool WriteDword(DWORD v);
    virtual LONG ReadLong();
    virtual bool WriteLong(LONG v);
    virtual int ReadInt();
    virtual bool WriteInt(int v);
    // Four-byte length, then the bytes; empty when they do not all arrive.
    virtual std::string ReadString();
    virtual bool WriteString(const std::string& text);
    // Two-byte length (the low 16 bits of the size), then that many bytes.
    virtual std::string ReadShortString();
    virtual bool WriteShortString(const std::string& text);

protected:
    int m_bAtEnd = 1;

private:
    template <typename T> T ReadValue();
    template <typename T> bool WriteValue(T v);
    std::string ReadBytes(uint64_t count);
};

class CBinaryFileStream : public CBinaryStream {
public:
    // Open modes.
    static constexpr int kRead = 0;
    static constexpr int kWrite = 1;
    static constexpr int kReadWrite = 2;
    static constexpr int kCreateWrite = 3;
    static constexpr int kCreateReadWrite = 4;

    CBinaryFileStream() = default;
    ~CBinaryFileStream() override;
    CBinaryFileStream(const CBinaryFileStream&) = delete;
    CBinaryFileStream& operator=(const CBinaryFileStream&) = delete;

    DWORD Read(void* buffer, DWORD count) override;
    DWORD Write(const void* buffer, DWORD count) override;
    bool Seek(DWORD low, LONG high) override;
    // Low 32 bits of the position, or 0xFFFFFFFF on error.
    DWORD Tell() override;

    virtual std::string GetPath() { return m_strPath; }
    virtual bool Reopen(int mode);
    virtual bool OpenRead(const std::string& path) { return Open(path, kRead); }
    virtual bool Open(const std::string& path, int mode);
    virtual int Close();
    // Opens for reading and reads the whole file into the buffer.
    virtual bool LoadFile(const std::string& path);
    // Another source for LoadFile when the file cannot be opened; none here.
    virtual bool LoadOther(const std::string& path);
    virtual HANDLE GetHandle() { return m_hFile; }
    virtual uint64_t GetSize();
    virtual const BYTE* GetBuffer() { return m_pBuffer.get(); }
    virtual void CloseAndFree();

private:
    std::string m_strPath;
    HANDLE m_hFile = INVALID_HANDLE_VALUE;
    uint64_t m_nSize = 0;
    std::unique_ptr<BYTE[]> m_pBuffer;
    int m_nMode = 0;

    uint64_t QuerySize();
};
