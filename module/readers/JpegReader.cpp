/*
 * Turns a JPEG file into size, depth, tags and pixels through one of two decoders that share the
 * reader's open file. OpenDecoder makes the choice on first use: a file starting with SOI and APP1
 * goes to the Exif decoder, and if that is refused, or the start differs, the plain decoder parses
 * the file instead. The chosen decoder is kept, so later calls skip the opening and parsing. A
 * decoder must have been parsed before its size, tags or pixels are asked for, which OpenDecoder
 * ensures by storing it after Parse succeeds.
 */
#include "module/readers/JpegReader.h"

#include "module/exif/ExifTagStore.h"
#include "module/exif/FileStreamAdapter.h"
#include "module/jpeg/JpegMarkerParser.h"
#include "module/readers/ExifJpegFile.h"
#include "module/readers/ExifThumbnail.h"
#include "module/readers/MediumReaderFactories.h"
#include "module/readerstream/ReaderFileStream.h"
#include "module/readerstream/TiffStatus.h"
#include "module/runtime/DibBuffer.h"

CMediumReader* CreateJpegReader() {
    return NewMediumReader<CJpegReader>();
}

namespace {

// The header parse of a JPEG without usable Exif data.
class CPlainJpegDecoder : public CJpegDecoder {
public:
    explicit CPlainJpegDecoder(std::shared_ptr<CReaderFileStream> spFile)
        : m_spFile(std::move(spFile)), m_adapter(*m_spFile), m_parser(&m_adapter) {}

    void Parse() override { ThrowReaderStatus(m_parser.ParseHeader()); }
    int LoadTags(CExifTagStore&) override { return 0; }
    void DecodePicture(CDibBuffer& picture) override {
        // Without components there is no frame to decode, so this stops before the parser is
        // handed on.
        if (m_parser.GetComponentCount() == 0) throw READER_E_SYSTEM;
        DecodeParsedJpeg(m_parser, picture);
    }
    void DecodeThumbnail(CDibBuffer&) override { throw READER_NOTHING; }
    void GetSize(int* pnWidth, int* pnHeight) override {
        *pnWidth = m_parser.GetWidth();
        *pnHeight = m_parser.GetHeight();
    }
    int GetBitsPerPixel() override { return m_parser.GetBitsPerPixel(); }
    void OpenEmbedded(int, std::shared_ptr<CMediumReader>& slot) override { slot.reset(); }
    int GetOrientation() override { return 1; }
    int GetThumbnailOrientation() override { return 1; }

private:
    // The declaration order matters: the adapter is built on the stream and the parser on the
    // adapter, and they are destroyed in reverse.
    std::shared_ptr<CReaderFileStream> m_spFile;
    CFileStreamAdapter m_adapter;
    CJpegMarkerParser m_parser;
};

// A JPEG whose APP1 segment carries an Exif structure.
class CExifJpegDecoder : public CJpegDecoder {
public:
    explicit CExifJpegDecoder(std::shared_ptr<CReaderFileStream> spFile)
        : m_spFile(std::move(spFile)), m_adapter(*m_spFile), m_file(&m_adapter) {}

    void Parse() override { ThrowReaderStatus(m_file.Parse()); }
    int LoadTags(CExifTagStore& tags) override { return m_file.LoadTags(tags); }
    void DecodePicture(CDibBuffer& picture) override { m_file.DecodePicture(picture); }
    void DecodeThumbnail(CDibBuffer& thumbnail) override { m_file.DecodeThumbnail(thumbnail); }
    // Not part of CJpegDecoder, so OpenDecoder calls it while it still holds the concrete type.
    void CheckThumbnail() { m_file.CheckThumbnail(); }
    void GetSize(int* pnWidth, int* pnHeight) override {
        *pnWidth = m_file.GetWidth();
        *pnHeight = m_file.GetHeight();
    }
    int GetBitsPerPixel() override { return 24; }
    void OpenEmbedded(int, std::shared_ptr<CMediumReader>& slot) override { slot.reset(); }
    int GetOrientation() override { return m_file.GetOrientation(); }
    int GetThumbnailOrientation() override { return m_file.GetThumbnailOrientation(); }

private:
    std::shared_ptr<CReaderFileStream> m_spFile;
    CFileStreamAdapter m_adapter;
    CExifJpegFile m_file;
};

} // namespace

CJpegReader::CJpegReader() = default;
CJpegReader::~CJpegReader() = default;

CJpegDecoder& CJpegReader::OpenDecoder(const std::string& path) {
    if (m_spDecoder) return *m_spDecoder;
    m_bEndsWithEoi = 1;
    m_spFile.reset(OpenReaderFile(path));
    IReaderSeekable* pSeek = m_spFile->GetSeekable();
    BYTE ab[4] = {};
    // A file of fewer than two bytes has no room for the end marker, and seeking to two bytes
    // before its end would throw.
    if (pSeek->SeekToEnd() >= 2) {
        pSeek->SeekFromEnd(-2);
        m_bEndsWithEoi = m_spFile->Read(2, ab) == 2 && ab[0] == 0xff && ab[1] == 0xd9;
    } else {
        m_bEndsWithEoi = 0;
    }
    // The end check left the position at the end of the file, and the signature has to be read
    // from the start.
    pSeek->SeekFromStart(0);
    if (m_spFile->Read(4, ab) == 4 && ab[0] == 0xff && ab[1] == 0xd8 && ab[2] == 0xff &&
        ab[3] == 0xe1) {
        try {
            auto spExif = std::make_shared<CExifJpegDecoder>(m_spFile);
            spExif->Parse();
            // Whether the thumbnail decodes; its pixels are not needed yet.
            spExif->CheckThumbnail();
            m_bThumbnail = 1;
            m_spDecoder = std::move(spExif);
        } catch (int code) {
            // A refusal leaves m_spDecoder empty, so the plain decoder gets its turn below; other
            // codes end the call.
            if (!IsReaderRefusal(code)) throw;
        }
    }
    if (!m_spDecoder) {
        auto spPlain = std::make_shared<CPlainJpegDecoder>(m_spFile);
        // Nothing catches a failure here, so it reaches the caller with m_spDecoder still empty,
        // and the next call opens the file again.
        spPlain->Parse();
        m_spDecoder = std::move(spPlain);
    }
    return *m_spDecoder;
}

int CJpegReader::ReadInfo(std::string path, MediumInfo& info, CExifTagStore* pTags) {
    CJpegDecoder& decoder = OpenDecoder(path);
    decoder.GetSize(&info.nWidth, &info.nHeight);
    info.nBitsPerPixel = decoder.GetBitsPerPixel();
    CExifTagStore own;
    CExifTagStore& tags = pTags ? *pTags : own;
    // The plain decoder leaves the store untouched, so quality and colour space are then worked
    // out from the store as it stands.
    decoder.LoadTags(tags);
    info.nQuality = tags.GetQualityClass();
    m_bAdobeRgb = tags.IsInteropR03() ? 1 : 0;
    return 1;
}
