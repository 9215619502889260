/*
 * Implements two byte streams behind one interface: one passes its calls to a Win32 file handle,
 * the other serves seeks and reads from its own copy of some bytes. In both, seeking and reading
 * share one current position, so a read starts where the previous call left off. The file stream
 * is closed while its handle is INVALID_HANDLE_VALUE; size, seek, read and write then return -1.
 * The memory stream is usable from construction and refuses attaching and writing.
 */
#include "module/rawfile/KrwStream.h"

#include <algorithm>
#include <cstring>

CKrwFileStream::~CKrwFileStream() {
    Detach();
}

int CKrwFileStream::Attach(const char* pszName, const KrwOpenMode& mode) {
    // Closing first lets one stream be reused; after a null name or a failed open the old file is
    // closed too.
    Detach();
    if (!pszName) return -1;
    m_hFile = CreateFileA(pszName, mode.dwAccess, mode.dwShare, nullptr, mode.dwDisposition,
                          mode.dwAttributes, nullptr);
    return m_hFile == INVALID_HANDLE_VALUE ? -1 : 0;
}

int CKrwFileStream::Detach() {
    if (m_hFile == INVALID_HANDLE_VALUE) return 0;
    BOOL closed = CloseHandle(m_hFile);
    // Forgotten even when CloseHandle fails, so the destructor cannot close the same handle twice.
    m_hFile = INVALID_HANDLE_VALUE;
    return closed ? 0 : -1;
}

int64_t CKrwFileStream::GetSize() {
    LARGE_INTEGER size{};
    if (m_hFile == INVALID_HANDLE_VALUE || !GetFileSizeEx(m_hFile, &size)) return -1;
    return size.QuadPart;
}

int64_t CKrwFileStream::SeekTo(int64_t offset, int origin) {
    if (m_hFile == INVALID_HANDLE_VALUE || origin < 0 || origin > 2) return -1;
    // The origin is the index here, which is why the range check comes first.
    static constexpr DWORD kMethods[] = {FILE_BEGIN, FILE_CURRENT, FILE_END};
    LARGE_INTEGER distance{};
    distance.QuadPart = offset;
    LARGE_INTEGER position{};
    if (!SetFilePointerEx(m_hFile, distance, &position, kMethods[origin])) return -1;
    return position.QuadPart;
}

int64_t CKrwFileStream::ReadBytes(void* pBuffer, DWORD count) {
    if (m_hFile == INVALID_HANDLE_VALUE || !pBuffer) return -1;
    DWORD read = 0;
    if (!ReadFile(m_hFile, pBuffer, count, &read, nullptr)) return -1;
    return read;
}

int64_t CKrwFileStream::WriteBytes(const void* pBuffer, DWORD count) {
    if (m_hFile == INVALID_HANDLE_VALUE || !pBuffer) return -1;
    DWORD written = 0;
    if (!WriteFile(m_hFile, pBuffer, count, &written, nullptr)) return -1;
    return written;
}

int CKrwFileStream::SetSize(int64_t) {
    return -1;
}

int64_t CKrwFileStream::GetPosition() {
    // A move of zero bytes from the current place reports the position without changing it.
    return SeekTo(0, 1);
}

CKrwMemoryStream::CKrwMemoryStream(const void* pData, size_t size)
    : m_bytes(static_cast<const uint8_t*>(pData), static_cast<const uint8_t*>(pData) + size) {}

int CKrwMemoryStream::Attach(const char*, const KrwOpenMode&) {
    return -1;
}

int CKrwMemoryStream::Detach() {
    return 0;
}

int64_t CKrwMemoryStream::GetSize() {
    return int64_t(m_bytes.size());
}

int64_t CKrwMemoryStream::SeekTo(int64_t offset, int origin) {
    int64_t base = origin == 0   ? 0
                   : origin == 1 ? int64_t(m_position)
                   : origin == 2 ? GetSize()
                                 : -1;
    if (base < 0) return -1;
    // A file pointer may stand past the end, never before the start.
    if (offset < -base || (offset > 0 && offset > INT64_MAX - base)) return -1;
    // With 10 bytes, offset -4 from the end gives 6, and offset 5 gives 15, where ReadBytes
    // returns 0.
    m_position = uint64_t(base + offset);
    return int64_t(m_position);
}

int64_t CKrwMemoryStream::ReadBytes(void* pBuffer, DWORD count) {
    if (!pBuffer) return -1;
    if (m_position >= m_bytes.size()) return 0;
    // The check above keeps this subtraction from wrapping; at position 6 of 10, a request for 8
    // bytes copies 4.
    size_t n = size_t(std::min<uint64_t>(count, m_bytes.size() - m_position));
    std::memcpy(pBuffer, m_bytes.data() + m_position, n);
    m_position += n;
    return int64_t(n);
}

int64_t CKrwMemoryStream::WriteBytes(const void*, DWORD) {
    return -1;
}

int CKrwMemoryStream::SetSize(int64_t) {
    return -1;
}

int64_t CKrwMemoryStream::GetPosition() {
    return int64_t(m_position);
}
