/*
 * Reads TIFF files through three decoders, tried from the most to the least specific use of the
 * directory model: a full Exif structure, a single directory of uncompressed RGB strips, and a
 * wide TIFF opened with the 16-bit library. OpenDecoder keeps the first one whose Parse succeeds,
 * and the other methods work through it. Size and tags come from that decoder. Pixels of a wide
 * file do too, while LoadPicture hands other files to the imaging library once a decoder has
 * accepted them. The decoders share the reader's open stream, but the 16-bit library and the
 * imaging library get the file by path or by a handle of their own.
 */
#include "module/readers/TiffReader.h"

#include "module/exif/ExifTagStore.h"
#include "module/exif/FileStreamAdapter.h"
#include "module/exif/Ifd.h"
#include "module/exif/KnownTags.h"
#include "module/exif/TiffIo.h"
#include "module/exif/TiffStructure.h"
#include "module/imaging/StripReader.h"
#include "module/readers/ExifThumbnail.h"
#include "module/readers/MediumReaderFactories.h"
#include "module/readers/WideTiffLibrary.h"
#include "module/readerstream/ReaderFileStream.h"
#include "module/runtime/DibBuffer.h"
#include "module/runtime/TextConvert.h"
#include "module/runtime/WideApi.h"

#include <algorithm>
#include <cstring>
#include <imgload.h>
#include <vector>

CMediumReader* CreateTiffReader() {
    return NewMediumReader<CTiffReader>();
}

namespace {

// Largest picture buffer handed to the 16-bit library (bytes).
constexpr ULONGLONG kMaxWidePicture = 512ull << 20;

// A missing directory, a missing tag, another type and a count other than 1 all give the fallback,
// so callers need no null check of their own.
int OneShortOr(const CIfd* pIfd, WORD tag, int fallback) {
    if (!pIfd) return fallback;
    const IfdEntry* pEntry = pIfd->Find(tag);
    if (!pEntry || pEntry->type != TIFF_SHORT || pEntry->count != 1) return fallback;
    return pEntry->value.words[0];
}

// One SHORT or LONG; 0 when absent or of another form.
int OneNumber(const CIfd* pIfd, WORD tag) {
    const IfdEntry* pEntry = pIfd ? pIfd->Find(tag) : nullptr;
    if (!pEntry || pEntry->count != 1) return 0;
    if (pEntry->type == TIFF_SHORT) return pEntry->value.words[0];
    if (pEntry->type == TIFF_LONG)
        return static_cast<int>(std::min<DWORD>(pEntry->value.dword, 0x7fffffff));
    return 0;
}

// The file as the directory model sees it.
struct TiffFileView {
    explicit TiffFileView(std::shared_ptr<CReaderFileStream> spFile)
        : m_spFile(std::move(spFile)), m_adapter(*m_spFile), m_io(&m_adapter) {}
    // Declared in the order they depend on each other: the adapter refers to the stream and the
    // I/O object to the adapter. Reordering them would build one on a member that does not exist
    // yet.
    std::shared_ptr<CReaderFileStream> m_spFile;
    CFileStreamAdapter m_adapter;
    CTiffIo m_io;
    CTiffStructure m_tiff;
};

class CExifTiffDecoder : public CTiffDecoder {
public:
    CExifTiffDecoder(std::shared_ptr<CReaderFileStream> spFile, std::string path)
        : m_view(std::move(spFile)), m_path(std::move(path)) {}

    void Parse() override { ThrowReaderStatus(m_view.m_tiff.Load(&m_view.m_io)); }
    int LoadTags(CExifTagStore& tags) override {
        tags.Load(m_view.m_tiff);
        return 1;
    }
    void DecodePicture(CDibBuffer& picture) override {
        // A null directory yields the fallback 0 and lands in the default case, so the two cases
        // that dereference pPrimary are reached with a real directory.
        CIfd* pPrimary = m_view.m_tiff.GetIfd(TIFF_IFD_PRIMARY);
        switch (OneShortOr(pPrimary, TAG_PHOTOMETRIC, 0)) {
        case 2:
            return ReadRgbStripPicture(*pPrimary, picture);
        case 6:
            return ReadYCbCrStripPicture(*pPrimary, picture);
        default:
            ThrowReaderStatus(TIFF_E_UNSUPPORTED);
        }
    }
    void DecodeThumbnail(CDibBuffer& thumbnail) override {
        DecodeStructureThumbnail(m_view.m_tiff, thumbnail);
    }
    // A reader of its own over the same file, for use apart from this one.
    void OpenEmbedded(int, std::shared_ptr<CMediumReader>& slot) override {
        // The element number is ignored. The new reader has no file open yet; it opens one when
        // first called with a path.
        slot.reset(CreateTiffReader());
    }
    int IsRgb() override {
        return OneShortOr(m_view.m_tiff.GetIfd(TIFF_IFD_PRIMARY), TAG_PHOTOMETRIC, 0) == 2;
    }
    void GetSize(int* pnWidth, int* pnHeight) override {
        const CIfd* pPrimary = m_view.m_tiff.GetIfd(TIFF_IFD_PRIMARY);
        *pnWidth = OneNumber(pPrimary, TAG_IMAGE_WIDTH);
        *pnHeight = OneNumber(pPrimary, TAG_IMAGE_LENGTH);
    }
    int GetOrientation() override {
        return OneShortOr(m_view.m_tiff.GetIfd(TIFF_IFD_PRIMARY), TAG_ORIENTATION, 1);
    }
    int GetThumbnailOrientation() override {
        return OneShortOr(m_view.m_tiff.GetIfd(TIFF_IFD_THUMBNAIL), TAG_ORIENTATION, 1);
    }

private:
    TiffFileView m_view;
    std::string m_path;
};

// Handles a TIFF without a usable Exif structure by loading the primary directory alone. It has no
// tags to offer, and its size is fixed during Parse.
class CRgbTiffDecoder : public CTiffDecoder {
public:
    explicit CRgbTiffDecoder(std::shared_ptr<CReaderFileStream> spFile)
        : m_view(std::move(spFile)) {}

    void Parse() override {
        // The header has to be read first because it supplies the offset of the first directory,
        // and the structure needs its I/O object before it can load one.
        ThrowReaderStatus(m_view.m_io.ReadHeader());
        m_view.m_tiff.SetIo(&m_view.m_io);
        ThrowReaderStatus(
            m_view.m_tiff.LoadDirectory(TIFF_IFD_PRIMARY, m_view.m_io.GetFirstIfdOffset()));
        CIfd* pPrimary = m_view.m_tiff.GetIfd(TIFF_IFD_PRIMARY);
        CStripReader reader(pPrimary);
        WORD wPlanar = 1;
        // Throws when the strips are not plain 8-bit RGB, which is how this decoder refuses a file
        // and lets OpenDecoder go on to the wide one. The planar setting is not needed here.
        CheckRgbStrips(reader, *pPrimary, &wPlanar);
        m_nWidth = reader.GetWidth();
        m_nHeight = reader.GetHeight();
    }
    int LoadTags(CExifTagStore&) override { return 0; }
    void DecodePicture(CDibBuffer& picture) override {
        ReadRgbStripPicture(*m_view.m_tiff.GetIfd(TIFF_IFD_PRIMARY), picture);
    }
    void GetSize(int* pnWidth, int* pnHeight) override {
        *pnWidth = m_nWidth;
        *pnHeight = m_nHeight;
    }
    int GetOrientation() override {
        return OneShortOr(m_view.m_tiff.GetIfd(TIFF_IFD_PRIMARY), TAG_ORIENTATION, 1);
    }

private:
    TiffFileView m_view;
    int m_nWidth = 0;
    int m_nHeight = 0;
};

// The structure of a wide TIFF: as an Exif structure, with TAG_WIDE_EXIF_IFD of the
// primary directory in place of the Exif pointer.
TiffStatus LoadWideStructure(CTiffStructure& tiff, CTiffIo& io) {
    // A broken linked directory means the file is not a wide Exif TIFF, whatever the exact cause.
    // Short memory keeps its own status because it says nothing about the file.
    auto sub = [](TiffStatus status) {
        return status == TIFF_OK || status == TIFF_E_MEMORY ? status : TIFF_E_NOT_EXIF;
    };
    auto oneLong = [](const CIfd& dir, WORD tag) -> const IfdEntry* {
        const IfdEntry* pEntry = dir.Find(tag);
        return pEntry && pEntry->type == TIFF_LONG && pEntry->count == 1 ? pEntry : nullptr;
    };
    // Follows an optional pointer. An absent or malformed one counts as success and leaves the
    // slot unloaded; one that is present must lead to a readable directory. The directory `from`
    // must already be loaded, since it is dereferenced.
    auto pointed = [&](TiffIfdSlot from, WORD tag, TiffIfdSlot slot) {
        const IfdEntry* pEntry = oneLong(*tiff.GetIfd(from), tag);
        return pEntry ? sub(tiff.LoadDirectory(slot, pEntry->value.dword)) : TIFF_OK;
    };
    tiff.Clear();
    tiff.SetIo(&io);
    TiffStatus status = io.ReadHeader();
    if (status == TIFF_OK) status = tiff.LoadDirectory(TIFF_IFD_PRIMARY, io.GetFirstIfdOffset());
    if (status == TIFF_OK) {
        const IfdEntry* pPointer = oneLong(*tiff.GetIfd(TIFF_IFD_PRIMARY), TAG_WIDE_EXIF_IFD);
        // Unlike the other pointers, this one is required: without it the file is refused.
        status = pPointer ? sub(tiff.LoadDirectory(TIFF_IFD_EXIF, pPointer->value.dword))
                          : TIFF_E_NOT_EXIF;
    }
    if (status == TIFF_OK) status = pointed(TIFF_IFD_EXIF, TAG_INTEROP_IFD, TIFF_IFD_INTEROP);
    // The thumbnail directory is the one chained after the primary; a next offset of 0 means there
    // is none. Its load status is passed on as it is, not through `sub`.
    if (status == TIFF_OK && tiff.GetIfd(TIFF_IFD_PRIMARY)->GetNextOffset() != 0)
        status =
            tiff.LoadDirectory(TIFF_IFD_THUMBNAIL, tiff.GetIfd(TIFF_IFD_PRIMARY)->GetNextOffset());
    if (status == TIFF_OK) status = pointed(TIFF_IFD_PRIMARY, TAG_GPS_IFD, TIFF_IFD_GPS);
    // Without this test `pointed` would dereference a null thumbnail directory when the file has
    // no second one.
    if (status == TIFF_OK && tiff.GetIfd(TIFF_IFD_THUMBNAIL)) {
        status = pointed(TIFF_IFD_THUMBNAIL, TAG_EXIF_IFD, TIFF_IFD_THUMBNAIL_EXIF);
        if (status == TIFF_OK)
            status = pointed(TIFF_IFD_THUMBNAIL, TAG_GPS_IFD, TIFF_IFD_THUMBNAIL_GPS);
    }
    // A failed load leaves no half-filled structure behind.
    if (status != TIFF_OK) tiff.Clear();
    return status;
}

// An open file of the 16-bit library, closed on every path.
class CWideTiffFile {
public:
    CWideTiffFile(CWideTiffLibrary& library, const std::string& path) : m_library(library) {
        // The library's open function takes a narrow path, while readers are given UTF-8.
        const std::string ansi = Utf8ToAnsi(path);
        CWideTiffLibrary::CheckStatus(m_library.m_pfnOpen(ansi.c_str(), &m_handle));
        m_bOpen = true;
    }
    ~CWideTiffFile() {
        if (m_bOpen) m_library.m_pfnClose(&m_handle);
    }
    CWideTiffFile(const CWideTiffFile&) = delete;
    CWideTiffFile& operator=(const CWideTiffFile&) = delete;

    // The picture description; throws -5000 unless the file is a target.
    WideTiffInfo IsTarget() {
        WideTiffInfo info{};
        // A zero first word counts as a refusal even when the call itself reports success.
        if (m_library.m_pfnIsTarget(&m_handle, &info) != 0 || info.adwWords[0] == 0)
            throw READER_E_UNSUPPORTED;
        return info;
    }

    WideTiffHandle m_handle{};

private:
    // Held by reference, so the library object must outlive this file.
    CWideTiffLibrary& m_library;
    bool m_bOpen = false;
};

// Combines two views of one file: tags and orientation from the directory model over the shared
// stream, size and pixels from the 16-bit library, which opens the file again by path for each
// use.
class CWideTiffDecoder : public CTiffDecoder {
public:
    CWideTiffDecoder(std::shared_ptr<CReaderFileStream> spFile, std::string path)
        : m_view(std::move(spFile)), m_path(std::move(path)) {}

    void Parse() override {
        // The library is started once and shared through the global pointer, which is set after a
        // successful start-up.
        if (!g_spWideTiffLibrary) {
            std::shared_ptr<CWideTiffLibrary> spLibrary;
            try {
                spLibrary = std::make_shared<CWideTiffLibrary>();
                spLibrary->Startup();
            } catch (const std::bad_alloc&) {
                throw READER_E_UNSUPPORTED;
            }
            // A failed start-up is not remembered: the next wide TIFF tries again.
            if (spLibrary->m_nStatus != 0) throw READER_E_UNSUPPORTED;
            g_spWideTiffLibrary = std::move(spLibrary);
        }
        // The decoder's own share keeps the library loaded for as long as the decoder lives, even
        // if the global pointer is released.
        m_spLibrary = g_spWideTiffLibrary;
        ThrowReaderStatus(LoadWideStructure(m_view.m_tiff, m_view.m_io));
        try {
            CWideTiffFile file(*m_spLibrary, m_path);
            // Kept for GetSize, so asking for the size does not open the file again. The file
            // object closes at the end of this block.
            m_info = file.IsTarget();
        } catch (int) {
            // Whatever code the library gives while opening or describing the file, the caller
            // sees an unsupported format.
            throw READER_E_UNSUPPORTED;
        }
    }
    int LoadTags(CExifTagStore& tags) override {
        tags.Load(m_view.m_tiff);
        return 1;
    }
    void DecodePicture(CDibBuffer& picture) override { Read(picture, false); }
    void DecodeThumbnail(CDibBuffer& thumbnail) override { Read(thumbnail, true); }
    void GetSize(int* pnWidth, int* pnHeight) override {
        *pnWidth = static_cast<int>(std::min<DWORD>(m_info.adwWords[1], 0x7fffffff));
        *pnHeight = static_cast<int>(std::min<DWORD>(m_info.adwWords[2], 0x7fffffff));
    }
    // Describes the stored picture; the decoded picture and thumbnail are still 24-bit.
    int GetBitsPerPixel() override { return 48; }
    int GetOrientation() override {
        return OneShortOr(m_view.m_tiff.GetIfd(TIFF_IFD_PRIMARY), TAG_ORIENTATION, 1);
    }
    int GetThumbnailOrientation() override {
        return OneShortOr(m_view.m_tiff.GetIfd(TIFF_IFD_THUMBNAIL), TAG_ORIENTATION, 1);
    }

private:
    // Fetches the picture or the thumbnail as a DIB in a temporary buffer and copies it into a
    // top-down one. `dib` gets the result at the very end, and is emptied when an integer is
    // thrown on the way.
    void Read(CDibBuffer& dib, bool thumbnail) {
        try {
            CWideTiffFile file(*m_spLibrary, m_path);
            const WideTiffInfo info = file.IsTarget();
            const DWORD nWidth = info.adwWords[thumbnail ? 3 : 1];
            const DWORD nHeight = info.adwWords[thumbnail ? 4 : 2];
            // Zero has no pixels, and the upper limit keeps the later casts to int from going
            // negative.
            if (nWidth == 0 || nHeight == 0 || nWidth > 0x7fffffff || nHeight > 0x7fffffff)
                throw READER_E_DAMAGED;
            // Rows are padded to a multiple of 4 bytes: width 5 needs 15 bytes and takes (15 + 3)
            // / 4 * 4 = 16. The sum is done in 64 bits so that a large width cannot wrap.
            const ULONGLONG cbRow = (ULONGLONG{nWidth} * 3 + 3) / 4 * 4;
            const ULONGLONG cbBuffer = sizeof(BITMAPINFOHEADER) + cbRow * nHeight;
            // Checked before anything is allocated from sizes the file supplied. It also
            // guarantees that the size fits the 32-bit count passed to the library.
            if (cbBuffer > kMaxWidePicture) throw READER_E_DAMAGED;
            CDibBuffer out;
            if (!out.Create(static_cast<int>(nWidth), static_cast<int>(nHeight), 24))
                throw READER_E_SYSTEM;
            std::vector<BYTE> buffer;
            try {
                buffer.resize(static_cast<size_t>(cbBuffer));
            } catch (const std::bad_alloc&) {
                throw READER_E_SYSTEM;
            }
            uint32_t cb = static_cast<uint32_t>(cbBuffer);
            CWideTiffLibrary::PfnRead pfnRead =
                thumbnail ? m_spLibrary->m_pfnReadThumbnail : m_spLibrary->m_pfnReadImage;
            CWideTiffLibrary::CheckStatus(pfnRead(&file.m_handle, buffer.data(), &cb));
            BITMAPINFOHEADER header;
            // Copied out because the buffer is plain bytes, not a header object.
            std::memcpy(&header, buffer.data(), sizeof header);
            const bool bTopDown = header.biHeight < 0;
            const BYTE* pRows = buffer.data() + sizeof(BITMAPINFOHEADER);
            for (DWORD y = 0; y < nHeight; ++y) {
                // A positive height means the bottom row comes first: with 3 rows, output row 0 is
                // taken from row 2, row 1 from 1 and row 2 from 0.
                const DWORD from = bTopDown ? y : nHeight - 1 - y;
                // Copies the pixels without the padding, as the two buffers may have different
                // strides.
                std::memcpy(out.m_pPixels + static_cast<size_t>(y) * out.m_nStride,
                            pRows + static_cast<size_t>(from) * cbRow, size_t{nWidth} * 3);
            }
            dib = std::move(out);
        } catch (int) {
            dib.Free();
            throw;
        }
    }

    TiffFileView m_view;
    std::string m_path;
    std::shared_ptr<CWideTiffLibrary> m_spLibrary;
    WideTiffInfo m_info{};
};

} // namespace

CTiffReader::CTiffReader() = default;
CTiffReader::~CTiffReader() = default;

CTiffDecoder& CTiffReader::OpenDecoder(const std::string& path) {
    if (m_spDecoder) return *m_spDecoder;
    m_spFile.reset(OpenReaderFile(path));
    std::shared_ptr<CTiffDecoder> spDecoder;
    try {
        spDecoder = std::make_shared<CExifTiffDecoder>(m_spFile, path);
        spDecoder->Parse();
        m_bThumbnail = 1;
    } catch (int code) {
        // A refusal means another decoder may still fit; other codes, which say nothing about the
        // format, end the search.
        if (!IsReaderRefusal(code)) throw;
        // The decoder was assigned before Parse threw, so it must be dropped for the next test to
        // see that none was found.
        spDecoder.reset();
    }
    if (!spDecoder) {
        try {
            spDecoder = std::make_shared<CRgbTiffDecoder>(m_spFile);
            spDecoder->Parse();
        } catch (int code) {
            if (!IsReaderRefusal(code)) throw;
            spDecoder.reset();
        }
    }
    if (!spDecoder) {
        spDecoder = std::make_shared<CWideTiffDecoder>(m_spFile, path);
        // The last candidate is not wrapped in a try, so its refusal becomes the result for the
        // whole file.
        spDecoder->Parse();
        m_bWideTiff = 1;
    }
    // Stored once parsed, so a failed opening leaves the member empty and the next call starts
    // again from the file.
    m_spDecoder = std::move(spDecoder);
    return *m_spDecoder;
}

int CTiffReader::ReadInfo(std::string path, MediumInfo& info, CExifTagStore* pTags) {
    CTiffDecoder& decoder = OpenDecoder(path);
    decoder.GetSize(&info.nWidth, &info.nHeight);
    info.nBitsPerPixel = decoder.GetBitsPerPixel();
    std::unique_ptr<CExifTagStore> spOwn;
    // A store is created here when the caller passed none, because quality and the flags below are
    // worked out from tags either way.
    if (!pTags) {
        spOwn.reset(new CExifTagStore);
        pTags = spOwn.get();
    }
    decoder.LoadTags(*pTags);
    info.nQuality = pTags->GetQualityClass();
    m_bAdobeRgb = pTags->IsIccAdobeRgb() ? 1 : 0;
    const TagEntry* pFlag = pTags->m_tagsMakerNote.Find(TAG_MAKER_FLAG);
    // Type, count and pointer are tested before the value is read as a WORD. Only the first
    // element counts: values 1, 0 set the flag, values 0, 1 do not.
    m_bMakerFlag = pFlag && pFlag->type == TIFF_SHORT && pFlag->count >= 1 && pFlag->pValue &&
                           reinterpret_cast<const WORD*>(pFlag->pValue)[0] == 1
                       ? 1
                       : 0;
    return 1;
}

void CTiffReader::LoadPicture(std::string path, CDibBuffer& picture) {
    // Comes first because it rejects files no decoder accepts and sets m_bWideTiff, which is
    // tested next.
    CTiffDecoder& decoder = OpenDecoder(path);
    if (m_bWideTiff) {
        decoder.DecodePicture(picture);
        return;
    }
    // A second handle beside the stream m_spFile keeps open; both ask for read access and share
    // reading, so they can coexist.
    HANDLE hFile = CreateFileU(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                               FILE_ATTRIBUTE_NORMAL, nullptr);
    if (hFile == INVALID_HANDLE_VALUE) throw READER_E_DAMAGED;
    LARGE_INTEGER size{};
    IMGBITMAP bitmap{};
    int loaded = 0;
    // The loader takes the length as a DWORD. For a larger file, or when the size cannot be read,
    // `loaded` stays 0 and the call ends as damaged below.
    if (GetFileSizeEx(hFile, &size) && size.QuadPart <= 0xffffffffll) {
        IMGLOADOPTIONS options{};
        ImgGetDefaultLoadOptions(&options);
        options.dwFlags |= IMG_LOAD_AS_STORED;
        loaded = ImgLoadFromHandle(hFile, 0, static_cast<DWORD>(size.QuadPart), 24, 1, 3, &options,
                                   &bitmap);
    }
    // Closed before the result is tested, so that the throw does not leak the handle.
    CloseHandle(hFile);
    if (loaded != 1) throw READER_E_DAMAGED;
    CDibBuffer out;
    const bool ok = out.Create(bitmap.nWidth, bitmap.nHeight, 24) != 0;
    if (ok) {
        // Goes row by row because the strides may differ; each row carries 3 bytes per pixel.
        for (LONG y = 0; y < bitmap.nHeight; ++y)
            std::memcpy(out.m_pPixels + static_cast<size_t>(y) * out.m_nStride,
                        bitmap.pBits + static_cast<size_t>(y) * bitmap.nStride,
                        static_cast<size_t>(bitmap.nWidth) * 3);
    }
    // The loader's bitmap is released before a failed Create is reported, so both outcomes free
    // it.
    ImgFreeBitmap(&bitmap);
    if (!ok) throw READER_E_SYSTEM;
    // The caller's picture is replaced only after the whole copy has succeeded; on the failures
    // above it keeps its old content.
    picture = std::move(out);
}
