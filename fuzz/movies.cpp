// The maker blocks of movie files: the AVI RIFF walk on arbitrary bytes, the
// fixed MPEG block head, and the bare directory loader with the tag store
// on whatever block the walk finds and on the input itself.
#include <algorithm>
#include <cstdint>
#include <cstring>

#include "module/exif/ExifTagStore.h"
#include "module/exif/FileStreamAdapter.h"
#include "module/readers/media/AviReader.h"
#include "module/readers/media/BareTiffStructure.h"
#include "module/readers/media/MpegReader.h"
#include "module/readerstream/ReaderFileStream.h"

namespace {

// A reader stream over the input, seekable like a file.
class CInputStream : public CReaderStream, public IReaderSeekable {
public:
    CInputStream(const uint8_t* data, size_t size) : m_data(data), m_size(DWORD(size)) {}
    DWORD Read(DWORD count, void* buffer) override {
        DWORD n = m_pos >= m_size ? 0 : std::min(count, m_size - m_pos);
        if (n) std::memcpy(buffer, m_data + m_pos, n);
        m_pos += n;
        return n;
    }
    DWORD Write(DWORD, const void*) override { throw -6013; }
    IReaderSeekable* GetSeekable() override { return this; }
    DWORD Tell() override { return m_pos; }
    DWORD SeekToEnd() override { return m_pos = m_size; }
    DWORD SeekFromStart(DWORD offset) override { return m_pos = offset; }
    DWORD SeekFromCurrent(LONG delta) override { return Move(LONGLONG(m_pos) + delta); }
    DWORD SeekFromEnd(LONG delta) override { return Move(LONGLONG(m_size) + delta); }

private:
    DWORD Move(LONGLONG to) {
        if (to < 0 || to > 0xffffffffLL) throw -6012;
        return m_pos = DWORD(to);
    }
    const uint8_t* m_data;
    DWORD m_size;
    DWORD m_pos = 0;
};

void LoadBlock(CReaderStream& file, DWORD offset, DWORD size) {
    CFileStreamAdapter adapter(file);
    CBareTiffStructure tiff;
    if (tiff.LoadBareDirectory(adapter, offset, size) != TIFF_OK) return;
    CExifTagStore tags;
    try {
        tags.Load(tiff);
    } catch (int) {
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 1 << 20) return 0;
    CInputStream file(data, size);
    int offset = 0, blockSize = 0;
    try {
        CAviReader::FindExifBlock(file, offset, blockSize);
    } catch (int) {
    }
    if (blockSize > 0) LoadBlock(file, DWORD(offset), DWORD(blockSize));

    CMpegReader mpeg;
    try {
        mpeg.LocateExif(file);
    } catch (int) {
    }
    if (mpeg.m_nExifSize > 0) LoadBlock(file, DWORD(mpeg.m_nExifOffset), DWORD(mpeg.m_nExifSize));

    LoadBlock(file, 0, DWORD(size));
    return 0;
}
