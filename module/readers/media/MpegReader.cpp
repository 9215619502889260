/*
 * Looks for the maker's tag block once and keeps the outcome in the reader. ReadTags searches
 * through LocateExif, which leaves offset and size in two members, and LoadMakerTags then reads
 * the tags from there. A size of 0 is final: later calls return 0 without opening the file.
 */
#include "module/readers/media/MpegReader.h"

#include <cstring>
#include <memory>

#include "module/exif/ExifTagStore.h"
#include "module/readers/MediumReaderFactories.h"
#include "module/readers/media/MakerBlock.h"
#include "module/readerstream/ReaderStatus.h"

namespace {

constexpr char kMakerTag[] = "VELDRIANFXMV";
constexpr size_t kMakerTagBytes = sizeof(kMakerTag) - 1;

} // namespace

void CMpegReader::LocateExif(CReaderStream& file) {
    m_nExifOffset = 0;
    m_nExifSize = 0;
    IReaderSeekable* pSeek = file.GetSeekable();
    if (!pSeek) throw READER_E_DAMAGED;
    pSeek->SeekFromStart(kHeadOffset);
    BYTE head[kHeadBytes];
    if (file.Read(kHeadBytes, head) < kHeadBytes) throw READER_E_DAMAGED;
    if (std::memcmp(head, kMakerTag, kMakerTagBytes) != 0) throw READER_E_NOT_KIND;
    // The head is behind us, so this is 48 + 40 = 88.
    m_nExifOffset = static_cast<int>(pSeek->Tell());
    m_nExifSize = kBlockBytes;
}

int CMpegReader::ReadTags(std::string path, CExifTagStore& tags) {
    tags.ClearAll();
    if (m_nExifSize != 0 && m_nExifOffset == 0) {
        try {
            // Closed again at the end of the try block, before LoadMakerTags opens the file by its
            // path.
            std::unique_ptr<CReaderFileStream> pFile(OpenReaderFile(path));
            LocateExif(*pFile);
        } catch (int) {
            // A short or foreign file only means there is no block.
            m_nExifOffset = 0;
            m_nExifSize = 0;
        }
    }
    if (m_nExifSize != 0 && !LoadMakerTags(path, static_cast<DWORD>(m_nExifOffset),
                                           static_cast<DWORD>(m_nExifSize), tags))
        m_nExifSize = 0;
    return m_nExifSize != 0 ? 1 : 0;
}

CMediumReader* CreateMpegReader() {
    return NewMediumReader<CMpegReader>();
}

CMediumReader* CreateAsfReader() {
    return NewMediumReader<CAsfReader>();
}
