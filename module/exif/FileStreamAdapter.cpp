/*
 * Forwards byte stream calls to a reader stream and turns the integers it throws into results: the
 * integer itself where a status is returned, a fixed value from Tell and GetSize.
 */
#include "module/exif/FileStreamAdapter.h"

#include <climits>

IReaderSeekable& CFileStreamAdapter::Seekable() {
    if (!m_pSeek) throw READER_E_SEEK;
    return *m_pSeek;
}

TiffStatus CFileStreamAdapter::Read(DWORD cb, void* pBuffer) {
    try {
        return m_file.Read(cb, pBuffer) == cb ? TIFF_OK : kShortRead;
    } catch (int code) {
        return code;
    }
}

TiffStatus CFileStreamAdapter::Write(DWORD cb, const void* pBuffer) {
    try {
        return m_file.Write(cb, pBuffer) == cb ? TIFF_OK : kShortWrite;
    } catch (int code) {
        return code;
    }
}

LONGLONG CFileStreamAdapter::Tell() {
    try {
        return Seekable().Tell();
    } catch (int) {
        return -1;
    }
}

TiffStatus CFileStreamAdapter::Seek(DWORD pos) {
    try {
        Seekable().SeekFromStart(pos);
        return TIFF_OK;
    } catch (int code) {
        return code;
    }
}

LONGLONG CFileStreamAdapter::GetSize() {
    try {
        // The size is learned by moving to the end, so the position is saved first and then
        // restored; otherwise the next sequential read would start at the end.
        DWORD pos = Seekable().Tell();
        DWORD size = Seekable().SeekToEnd();
        Seekable().SeekFromStart(pos);
        return size;
    } catch (int) {
        return INT_MAX;
    }
}

TiffStatus CFileStreamAdapter::SeekToEnd() {
    try {
        Seekable().SeekToEnd();
        return TIFF_OK;
    } catch (int code) {
        return code;
    }
}
