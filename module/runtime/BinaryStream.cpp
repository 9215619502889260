/*
 * Builds typed values and length-prefixed strings on the virtual Read and Write, then supplies
 * these over a Win32 handle. Open records path and mode, replaces the handle and caches the size;
 * LoadFile goes on to read the whole file into a buffer the object owns. Close gives up the handle
 * alone, so buffer, cached size and path outlive it, while CloseAndFree drops the buffer and size
 * too. File failures are reported through return values.
 */
#include "module/runtime/BinaryStream.h"

#include "module/runtime/TextConvert.h"
#include "module/runtime/WideApi.h"

#include <cstring>
#include <new>

template <typename T> T CBinaryStream::ReadValue() {
    // A short read discards the partial bytes but leaves the position moved past them, and its 0
    // looks the same as a stored 0.
    T v{};
    if (Read(&v, sizeof v) != sizeof v) return T{};
    return v;
}

template <typename T> bool CBinaryStream::WriteValue(T v) {
    return Write(&v, sizeof v) == sizeof v;
}

BYTE CBinaryStream::ReadByte() {
    return ReadValue<BYTE>();
}
bool CBinaryStream::WriteByte(BYTE v) {
    return WriteValue(v);
}
WORD CBinaryStream::ReadWord() {
    return ReadValue<WORD>();
}
bool CBinaryStream::WriteWord(WORD v) {
    return WriteValue(v);
}
DWORD CBinaryStream::ReadDword() {
    return ReadValue<DWORD>();
}
bool CBinaryStream::WriteDword(DWORD v) {
    return WriteValue(v);
}
LONG CBinaryStream::ReadLong() {
    return ReadValue<LONG>();
}
bool CBinaryStream::WriteLong(LONG v) {
    return WriteValue(v);
}
int CBinaryStream::ReadInt() {
    return ReadValue<int>();
}
bool CBinaryStream::WriteInt(int v) {
    return WriteValue(v);
}

// Reads in pieces, so that a length from the file never allocates more than
// the bytes that actually arrive.
std::string CBinaryStream::ReadBytes(uint64_t count) {
    // A length of 150000 is read as 65536, 65536 and 18928 bytes. A false length near 4 GB in a
    // tiny file costs one 64 KB piece before the short read ends it.
    constexpr DWORD kPiece = 64 * 1024;
    std::string out;
    while (out.size() < count) {
        const uint64_t left = count - out.size();
        const DWORD piece = left < kPiece ? DWORD(left) : kPiece;
        const size_t have = out.size();
        out.resize(have + piece);
        const DWORD got = Read(out.data() + have, piece);
        if (got != piece) return {};
    }
    return out;
}

std::string CBinaryStream::ReadString() {
    DWORD length = 0;
    if (Read(&length, sizeof length) != sizeof length) return {};
    return ReadBytes(length);
}

bool CBinaryStream::WriteString(const std::string& text) {
    const DWORD length = DWORD(text.size());
    return WriteValue(length) && Write(text.data(), length) == length;
}

std::string CBinaryStream::ReadShortString() {
    WORD length = 0;
    if (Read(&length, sizeof length) != sizeof length) return {};
    return ReadBytes(length);
}

bool CBinaryStream::WriteShortString(const std::string& text) {
    // Prefix and data use the same cut length, so the stream stays in step: a text of 70000 bytes
    // is stored as 4464 bytes.
    const WORD length = WORD(text.size());
    return WriteValue(length) && Write(text.data(), length) == length;
}

CBinaryFileStream::~CBinaryFileStream() {
    CloseAndFree();
}

DWORD CBinaryFileStream::Read(void* buffer, DWORD count) {
    DWORD done = 0;
    if (!ReadFile(m_hFile, buffer, count, &done, nullptr)) return 0;
    // Only a successful read of no bytes marks the end; a short read or a failed one leaves the
    // flag alone.
    if (done == 0) m_bAtEnd = 1;
    return done;
}

DWORD CBinaryFileStream::Write(const void* buffer, DWORD count) {
    DWORD done = 0;
    if (!WriteFile(m_hFile, buffer, count, &done, nullptr)) return 0;
    return done;
}

bool CBinaryFileStream::Seek(DWORD low, LONG high) {
    // 0xFFFFFFFF is both the error value and a valid low half, as at position 0x1FFFFFFFF. The
    // last error tells them apart, and it is cleared first so that an older error is not taken for
    // this call's.
    SetLastError(NO_ERROR);
    const DWORD result = SetFilePointer(m_hFile, LONG(low), &high, FILE_BEGIN);
    return !(result == INVALID_SET_FILE_POINTER && GetLastError() != NO_ERROR);
}

DWORD CBinaryFileStream::Tell() {
    LONG high = 0;
    SetLastError(NO_ERROR);
    const DWORD result = SetFilePointer(m_hFile, 0, &high, FILE_CURRENT);
    if (result == INVALID_SET_FILE_POINTER && GetLastError() != NO_ERROR) return DWORD(-1);
    return result;
}

bool CBinaryFileStream::Reopen(int mode) {
    if (m_strPath.empty()) return false;
    return Open(m_strPath, mode);
}

bool CBinaryFileStream::Open(const std::string& path, int mode) {
    m_strPath = path;
    m_nMode = mode;
    DWORD access;
    DWORD creation;
    switch (mode) {
    case kRead:
        access = GENERIC_READ;
        creation = OPEN_EXISTING;
        break;
    case kWrite:
        access = GENERIC_WRITE;
        creation = OPEN_EXISTING;
        break;
    case kReadWrite:
        access = GENERIC_READ | GENERIC_WRITE;
        creation = OPEN_EXISTING;
        break;
    case kCreateWrite:
        access = GENERIC_WRITE;
        creation = CREATE_ALWAYS;
        break;
    case kCreateReadWrite:
        access = GENERIC_READ | GENERIC_WRITE;
        creation = CREATE_ALWAYS;
        break;
    default:
        return false;
    }
    // A handle still open would otherwise be lost.
    Close();

    // The earlier handle has to be gone by now: it shares reading only, so it would block
    // reopening the same file for writing.
    HANDLE h;
    if (IsNtPlatform()) {
        if (!g_WideApi.bLoaded) LoadWideApiTable();
        using CreateFileWProc =
            HANDLE(WINAPI*)(LPCWSTR, DWORD, DWORD, LPSECURITY_ATTRIBUTES, DWORD, DWORD, HANDLE);
        auto proc = reinterpret_cast<CreateFileWProc>(
            reinterpret_cast<void (*)()>(WideApiEntryPoint(&WideApiTable::pfnCreateFileW)));
        h = proc ? proc(Utf8ToWide(ToLongPath(path)).c_str(), access, FILE_SHARE_READ, nullptr,
                        creation, FILE_ATTRIBUTE_NORMAL, nullptr)
                 : INVALID_HANDLE_VALUE;
    } else {
        h = CreateFileA(Utf8ToAnsi(path).c_str(), access, FILE_SHARE_READ, nullptr, creation,
                        FILE_ATTRIBUTE_NORMAL, nullptr);
    }
    if (h == INVALID_HANDLE_VALUE) return false;
    m_hFile = h;
    m_nSize = QuerySize();
    if (m_nSize != 0) m_bAtEnd = 0;
    return true;
}

uint64_t CBinaryFileStream::QuerySize() {
    DWORD high = 0;
    SetLastError(NO_ERROR);
    const DWORD low = GetFileSize(m_hFile, &high);
    if (low == INVALID_FILE_SIZE && GetLastError() != NO_ERROR) return 0;
    return uint64_t(high) << 32 | low;
}

int CBinaryFileStream::Close() {
    if (m_hFile != INVALID_HANDLE_VALUE) CloseHandle(m_hFile);
    m_hFile = INVALID_HANDLE_VALUE;
    return 1;
}

bool CBinaryFileStream::LoadFile(const std::string& path) {
    if (!OpenRead(path)) return LoadOther(path);
    if (m_nSize > 0xFFFFFFFFull) {
        CloseAndFree();
        return false;
    }
    const DWORD size = DWORD(m_nSize);
    m_pBuffer.reset(new (std::nothrow) BYTE[size]);
    DWORD done = 0;
    // One ReadFile takes a DWORD count, hence the size limit above. An empty file loads too, as a
    // zero-length new still gives a non-null pointer. The handle stays open after success.
    if (!m_pBuffer || !ReadFile(m_hFile, m_pBuffer.get(), size, &done, nullptr) || done < size) {
        CloseAndFree();
        return false;
    }
    return true;
}

bool CBinaryFileStream::LoadOther(const std::string&) {
    return false;
}

uint64_t CBinaryFileStream::GetSize() {
    // In read mode the size from Open is kept, so it still describes a loaded buffer after Close.
    // The other modes ask the system each time because writes change the size, and give 0 once
    // closed.
    if (m_nMode != kRead) m_nSize = m_hFile == INVALID_HANDLE_VALUE ? 0 : QuerySize();
    return m_nSize;
}

void CBinaryFileStream::CloseAndFree() {
    Close();
    m_pBuffer.reset();
    m_nSize = 0;
}
