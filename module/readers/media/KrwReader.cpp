/*
 * Opens a raw camera file through the KRW library, takes its embedded JPEG preview into memory and
 * parses that as an Exif JPEG. OpenKrw does this once per reader; ReadInfo and OpenDecoder call it
 * first and then use the parsed preview, and ReadTags goes through OpenDecoder. The library object
 * is shared by the whole process and is created by the first open that needs it.
 */
#include "module/readers/media/KrwReader.h"

#include "module/exif/ByteStream.h"
#include "module/exif/ExifTagStore.h"
#include "module/exif/KnownTags.h"
#include "module/rawfile/KrwLibrary.h"
#include "module/readers/ExifJpegFile.h"
#include "module/readers/MediumReaderFactories.h"
#include "module/readerstream/ReaderFileStream.h"
#include "module/runtime/DibBuffer.h"

#include <cstring>
#include <new>
#include <vector>

std::shared_ptr<CKrwLibraryObject> g_spKrwLibrary;

CMediumReader* CreateKrwReader() {
    return NewMediumReader<CKrwReader>();
}

// A refused initialisation does not throw; OpenKrw looks at m_bInitialised, which also decides
// whether the destructor terminates the library.
CKrwLibraryObject::CKrwLibraryObject() {
    if (KrwInitialize(nullptr) != KRW_OK) return;
    m_bInitialised = true;
    (void)KrwGetVersion(&m_nMajor, &m_nMinor);
}

CKrwLibraryObject::~CKrwLibraryObject() {
    if (m_bInitialised) (void)KrwTerminate();
}

namespace {

void ThrowKrwStatus(KrwStatus status) {
    switch (status) {
    case KRW_OK:
        return;
    case KRW_ERR_NOMEMORY:
        throw READER_E_SYSTEM;
    case KRW_ERR_NOTKRW:
        throw READER_E_NOT_KIND;
    case KRW_ERR_FILE:
        throw READER_E_FILE;
    default:
        throw READER_E_DAMAGED;
    }
}

// An open file of the raw library, closed on every path.
struct KrwOpenFile {
    explicit KrwOpenFile(const std::string& path) {
        // When this throws, the object was never completed and its destructor does not run, so a
        // failed open is not closed.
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
    // The preview file was built on a raw pointer to the stream, so it is released first.
    m_spPreviewFile.reset();
    m_spPreview.reset();
}

void CKrwReader::OpenKrw(const std::string& path) {
    if (!g_spKrwLibrary) {
        std::shared_ptr<CKrwLibraryObject> spLibrary;
        try {
            spLibrary = std::make_shared<CKrwLibraryObject>();
        } catch (const std::bad_alloc&) {
            throw READER_E_UNSUPPORTED;
        }
        if (!spLibrary->m_bInitialised) throw READER_E_UNSUPPORTED;
        // Published only once initialised: after a failure the global stays null and the next open
        // tries again.
        g_spKrwLibrary = std::move(spLibrary);
    }
    // A parsed preview marks the reader as open; the path is not compared, so one reader serves
    // one file.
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
    // Checked before the allocation: a claimed length of 5000000 in a file of 4000000 bytes is
    // reported as damage.
    if (info.dwPreviewLength > fileSize) throw READER_E_DAMAGED;
    std::vector<BYTE> preview;
    try {
        preview.resize(info.dwPreviewLength);
    } catch (const std::bad_alloc&) {
        throw READER_E_SYSTEM;
    }
    ThrowKrwStatus(KrwReadPreview(&file.handle, preview.data()));

    auto spStream = std::unique_ptr<CMemoryStream>(new (std::nothrow) CMemoryStream);
    if (!spStream) throw READER_E_SYSTEM;
    ThrowReaderStatus(spStream->Assign(static_cast<DWORD>(preview.size()), preview.data()));
    ThrowReaderStatus(spStream->Seek(0));
    auto spPreviewFile =
        std::shared_ptr<CExifJpegFile>(new (std::nothrow) CExifJpegFile(spStream.get()));
    if (!spPreviewFile) throw READER_E_SYSTEM;
    ThrowReaderStatus(spPreviewFile->Parse());
    // Both members are set only after the steps above succeeded, so a failed open leaves the
    // reader unopened and a later call starts again.
    m_spPreview = std::move(spStream);
    m_spPreviewFile = std::move(spPreviewFile);
}

int CKrwReader::ReadInfo(std::string path, MediumInfo& info, CExifTagStore* pTags) {
    OpenKrw(path);
    DWORD size[2];
    // The size record begins with width and height as two DWORDs; memcpy takes them from the byte
    // array without alignment concerns.
    std::memcpy(size, m_abSize, sizeof size);
    info.nWidth = static_cast<int>(size[0]);
    info.nHeight = static_cast<int>(size[1]);
    info.nBitsPerPixel = 24;
    std::unique_ptr<CExifTagStore> spOwn;
    // The two flags below are derived from tags, so a store is needed even when the caller passes
    // none.
    if (!pTags) {
        spOwn.reset(new CExifTagStore);
        pTags = spOwn.get();
    }
    m_spPreviewFile->LoadTags(*pTags);
    m_bAdobeRgb = pTags->IsInteropR03() ? 1 : 0;
    const TagEntry* pFlag = pTags->m_tagsMakerNote.Find(TAG_MAKER_FLAG);
    WORD first = 0;
    // Only the first value counts: 1, 7 sets the flag to 1, while 2, an absent tag or another type
    // gives 0.
    if (pFlag && pFlag->pValue && pFlag->count >= 1 &&
        (pFlag->type == TIFF_SHORT || pFlag->type == TIFF_SSHORT))
        std::memcpy(&first, pFlag->pValue, sizeof first);
    m_bMakerFlag = first == 1 ? 1 : 0;
    return 1;
}

int CKrwReader::ReadTags(std::string path, CExifTagStore& tags) {
    tags.ClearAll();
    return OpenDecoder(path).LoadTags(tags);
}

CExifJpegFile& CKrwReader::OpenDecoder(const std::string& path) {
    OpenKrw(path);
    // OpenKrw either throws or leaves a parsed preview, so the pointer is not null here.
    return *m_spPreviewFile;
}
