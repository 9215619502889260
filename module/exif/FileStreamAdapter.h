// The readers' throwing file stream seen as a byte stream of the directory
// model: thrown integers become returned statuses. Any seekable reader stream
// will do; the readers pass their CReaderFileStream.
#pragma once

#include <windows.h>

#include "module/exif/ByteStream.h"
#include "module/readerstream/ReaderFileStream.h"

class CFileStreamAdapter : public CByteStream {
public:
    // Status of a read that returned fewer bytes than asked (handle end of file).
    static constexpr TiffStatus kShortRead = READER_E_END_OF_FILE;
    // Status of a write that wrote fewer bytes than asked (disk full).
    static constexpr TiffStatus kShortWrite = READER_E_DISK_FULL;

    // The stream is borrowed and must outlive the adapter. Without a seek
    // interface every position operation fails with -6012 (seek error).
    explicit CFileStreamAdapter(CReaderStream& file) : m_file(file), m_pSeek(file.GetSeekable()) {}

    [[nodiscard]] TiffStatus Read(DWORD cb, void* pBuffer) override;
    [[nodiscard]] TiffStatus Write(DWORD cb, const void* pBuffer) override;
    // -1 when the file stream throws.
    LONGLONG Tell() override;
    [[nodiscard]] TiffStatus Seek(DWORD pos) override;
    // The largest int value when the file stream throws.
    LONGLONG GetSize() override;
    [[nodiscard]] TiffStatus SeekToEnd() override;

private:
    // The seek interface, or throws -6012 when the stream has none.
    IReaderSeekable& Seekable();

    CReaderStream& m_file;
    IReaderSeekable* m_pSeek;
};
