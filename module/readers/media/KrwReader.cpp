#include "module/readers/media/KrwReader.h"

#include "module/exif/ByteStream.h"
#include "module/exif/ExifTagStore.h"
#include "module/exif/Ifd.h"
#include "module/exif/KnownTags.h"
#include "module/exif/TiffIo.h"
#include "module/exif/TiffStructure.h"
#include "module/rawfile/KrwLibrary.h"
#include "module/readers/ExifThumbnail.h"
#include "module/readers/MediumReaderFactories.h"
#include "module/readers/ReaderFileStream.h"
#include "module/runtime/DibBuffer.h"

#include <cstring>
#include <new>
#include <vector>

std::shared_ptr<CKrwLibraryObject> g_spKrwLibrary;

CMediumReader* CreateKrwReader() {
    return NewMediumReader<CKrwReader>();
}

CKrwLibraryObject::CKrwLibraryObject() {
    if (KrwInitialize(nullptr) != KRW_OK) return;
    m_bInitialised = true;
    (void)KrwGetVersion(&m_nMajor, &m_nMinor);
}

CKrwLibraryObject::~CKrwLibraryObject() {
    if (m_bInitialised) (void)KrwTerminate();
}

// The preview as an Exif JPEG: the structure of its first APP1 Exif segment.
class CKrwPreviewFile {
public:
    explicit CKrwPreviewFile(CMemoryStream* pStream) : m_pStream(pStream) {}

    // 0, or 1300 for a stream that is not JPEG segments, 1100 without Exif,
    // or the structure's status.
    int Parse() {
        const BYTE* p = m_pStream->GetData();
        const ULONGLONG size = static_cast<ULONGLONG>(m_pStream->GetSize());
        if (size < 4 || p[0] != 0xff || p[1] != 0xd8) return 1300;
        ULONGLONG pos = 2;
        while (pos + 4 <= size) {
            if (p[pos] != 0xff) return 1300;
            const BYTE marker = p[pos + 1];
            if (marker == 0xff) { // fill byte
                ++pos;
                continue;
            }
            if (marker == 0xda || marker == 0xd9) break;
            const ULONGLONG length = ULONGLONG{p[pos + 2]} << 8 | p[pos + 3];
            if (length < 2 || pos + 2 + length > size) return 1300;
            if (marker == 0xe1 && length > 8 && std::memcmp(p + pos + 4, "Exif\0", 5) == 0) {
                m_spWindow =
                    std::make_unique<CWindowStream>(m_pStream, static_cast<DWORD>(pos + 10));
                m_spIo = std::make_unique<CTiffIo>(m_spWindow.get());
                return m_tiff.Load(m_spIo.get());
            }
            pos += 2 + length;
        }
        return 1100;
    }

    CTiffStructure& Structure() { return m_tiff; }

private:
    CMemoryStream* m_pStream;
    std::unique_ptr<CWindowStream> m_spWindow;
    std::unique_ptr<CTiffIo> m_spIo;
    CTiffStructure m_tiff;
};

namespace {

int OneShortOr(const CIfd* pIfd, WORD tag, int fallback) {
    const IfdEntry* pEntry = pIfd ? pIfd->Find(tag) : nullptr;
    if (!pEntry || pEntry->type != TIFF_SHORT || pEntry->count != 1) return fallback;
    return pEntry->value.words[0];
}

void ThrowKrwStatus(KrwStatus status) {
    switch (status) {
    case KRW_OK:
        return;
    case KRW_ERR_NOMEMORY:
        throw -1;
    case KRW_ERR_NOTKRW:
        throw -5002;
    case KRW_ERR_FILE:
        throw -6000;
    default:
        throw -5001;
    }
}

// An open file of the raw library, closed on every path.
struct KrwOpenFile {
    explicit KrwOpenFile(const std::string& path) {
        ThrowKrwStatus(KrwOpen(path.c_str(), &handle));
    }
    ~KrwOpenFile() { (void)KrwClose(&handle); }
    KrwOpenFile(const KrwOpenFile&) = delete;
    KrwOpenFile& operator=(const KrwOpenFile&) = delete;
    KrwHandle handle{};
};

} // namespace

CKrwReader::CKrwReader() = default;
CKrwReader::~CKrwReader() {
    m_spPreviewFile.reset();
    m_spPreview.reset();
}

void CKrwReader::OpenKrw(const std::string& path) {
    if (!g_spKrwLibrary) {
        std::shared_ptr<CKrwLibraryObject> spLibrary;
        try {
            spLibrary = std::make_shared<CKrwLibraryObject>();
        } catch (const std::bad_alloc&) {
            throw -5000;
        }
        if (!spLibrary->m_bInitialised) throw -5000;
        g_spKrwLibrary = std::move(spLibrary);
    }
    if (m_spPreviewFile) return;

    // The preview length comes from the file: no more than the file holds.
    std::unique_ptr<CReaderFileStream> spFile(OpenReaderFile(path));
    const ULONGLONG fileSize = spFile->SeekToEnd();
    spFile.reset();

    KrwOpenFile file(path);
    KrwInfo info{};
    KrwHeaderRecord header{};
    ThrowKrwStatus(KrwGetInfo(&file.handle, &info));
    ThrowKrwStatus(KrwGetHeader(&file.handle, &header));
    ThrowKrwStatus(KrwGetPictureSize(&file.handle, m_abSize));
    if (info.dwPreviewLength > fileSize) throw -5001;
    std::vector<BYTE> preview;
    try {
        preview.resize(info.dwPreviewLength);
    } catch (const std::bad_alloc&) {
        throw -1;
    }
    ThrowKrwStatus(KrwReadPreview(&file.handle, preview.data()));

    auto spStream = std::unique_ptr<CMemoryStream>(new (std::nothrow) CMemoryStream);
    if (!spStream) throw -1;
    ThrowReaderStatus(spStream->Assign(static_cast<DWORD>(preview.size()), preview.data()));
    ThrowReaderStatus(spStream->Seek(0));
    auto spPreviewFile =
        std::shared_ptr<CKrwPreviewFile>(new (std::nothrow) CKrwPreviewFile(spStream.get()));
    if (!spPreviewFile) throw -1;
    ThrowReaderStatus(spPreviewFile->Parse());
    m_spPreview = std::move(spStream);
    m_spPreviewFile = std::move(spPreviewFile);
}

int CKrwReader::ReadInfo(std::string path, MediumInfo& info, CExifTagStore* pTags) {
    OpenKrw(path);
    DWORD size[2];
    std::memcpy(size, m_abSize, sizeof size);
    info.nWidth = static_cast<int>(size[0]);
    info.nHeight = static_cast<int>(size[1]);
    info.nBitsPerPixel = 24;
    std::unique_ptr<CExifTagStore> spOwn;
    if (!pTags) {
        spOwn.reset(new CExifTagStore);
        pTags = spOwn.get();
    }
    pTags->Load(m_spPreviewFile->Structure());
    m_bAdobeRgb = pTags->IsInteropR03() ? 1 : 0;
    const TagEntry* pFlag = pTags->m_tagsMakerNote.Find(0x1420);
    WORD first = 0;
    if (pFlag && pFlag->pValue && pFlag->count >= 1 &&
        (pFlag->type == TIFF_SHORT || pFlag->type == TIFF_SSHORT))
        std::memcpy(&first, pFlag->pValue, sizeof first);
    m_bMakerFlag = first == 1 ? 1 : 0;
    return 1;
}

int CKrwReader::ReadTags(std::string path, CExifTagStore& tags) {
    tags.ClearAll();
    OpenKrw(path);
    tags.Load(m_spPreviewFile->Structure());
    return 1;
}

void CKrwReader::LoadPicture(std::string path, CDibBuffer& picture) {
    OpenKrw(path);
    DecodeJpegStream(*m_spPreview, picture);
}

void CKrwReader::LoadThumbnail(std::string path, CDibBuffer& thumbnail) {
    OpenKrw(path);
    DecodeStructureThumbnail(m_spPreviewFile->Structure(), thumbnail);
}

int CKrwReader::GetOrientation(std::string path) {
    OpenKrw(path);
    return OneShortOr(m_spPreviewFile->Structure().GetIfd(TIFF_IFD_PRIMARY), TAG_ORIENTATION, 1);
}

int CKrwReader::GetThumbnailOrientation(std::string path) {
    OpenKrw(path);
    return OneShortOr(m_spPreviewFile->Structure().GetIfd(TIFF_IFD_THUMBNAIL), TAG_ORIENTATION, 1);
}
