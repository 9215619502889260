#include "module/readers/JpegReader.h"

#include "module/exif/ByteStream.h"
#include "module/exif/ExifTagStore.h"
#include "module/exif/FileStreamAdapter.h"
#include "module/exif/Ifd.h"
#include "module/exif/TiffIo.h"
#include "module/exif/TiffStructure.h"
#include "module/imaging/StripReader.h"
#include "module/imaging/YCbCrBuffer.h"
#include "module/imaging/YCbCrConverter.h"
#include "module/jpeg/JpegMarkerParser.h"
#include "module/jpeg/JpegStatus.h"
#include "module/readers/MediumReaderFactories.h"
#include "module/readers/ReaderFileStream.h"
#include "module/runtime/DibBuffer.h"
#include "module/toolkit/RgbBuffer.h"

#include <cstring>
#include <vector>

CMediumReader* CreateJpegReader() {
    return NewMediumReader<CJpegReader>();
}

namespace {

constexpr WORD kTagPhotometric = 262;
constexpr WORD kTagOrientation = 274;
constexpr WORD kTagJpegOffset = 513;
constexpr WORD kTagJpegLength = 514;
constexpr WORD kApp1 = 0xffe1;
constexpr WORD kApp2 = 0xffe2;
constexpr WORD kSos = 0xffda;
constexpr int kMaxApp2 = 512;
constexpr DWORD kMaxThumbnail = 65535;
// What the strip readers require to be present rather than defaulted.
constexpr WORD kThumbnailStripTags[] = {258, 259, 277, 278, 296, 0};

// Red, green, blue rows into a top-down 24-bit DIB (blue, green, red).
void RgbToDib(const CRgbBuffer& rgb, CDibBuffer& dib) {
    if (!dib.Create(rgb.m_iWidth, rgb.m_iHeight, 24)) throw -1;
    for (int y = 0; y < rgb.m_iHeight; ++y) {
        const BYTE* pIn = rgb.m_pPixels + static_cast<size_t>(y) * rgb.m_iStride;
        BYTE* pOut = dib.m_pPixels + static_cast<size_t>(y) * dib.m_nStride;
        for (int x = 0; x < rgb.m_iWidth; ++x, pIn += 3, pOut += 3) {
            pOut[0] = pIn[2];
            pOut[1] = pIn[1];
            pOut[2] = pIn[0];
        }
    }
}

// Decodes the parsed stream's picture and converts its frame area to a DIB.
void DecodeToDib(CJpegMarkerParser& parser, CDibBuffer& dib) {
    std::unique_ptr<CYCbCrBuffer> spPicture;
    ThrowReaderStatus(parser.DecodeAll(spPicture));
    CRgbBuffer rgb;
    ThrowReaderStatus(rgb.Allocate(parser.GetWidth(), parser.GetHeight(), 0));
    std::unique_ptr<CYCbCrConverter> spConverter(MakeRgbConverter(spPicture->m_aCoefficients));
    if (!spConverter) throw -1;
    ThrowReaderStatus(spConverter->SetTarget(&rgb, 0, 0, parser.GetWidth(), parser.GetHeight()));
    ThrowReaderStatus(spConverter->Convert(spPicture.get(), 0, 0));
    RgbToDib(rgb, dib);
}

int OrientationOf(const CIfd* pIfd) {
    if (!pIfd) return 1;
    const IfdEntry* pEntry = pIfd->Find(kTagOrientation);
    if (!pEntry || pEntry->type != TIFF_SHORT || pEntry->count != 1) return 1;
    return pEntry->value.words[0];
}

// Uncompressed 8-bit chunky RGB strips.
void ReadRgbStrips(CIfd& ifd, CDibBuffer& dib) {
    CStripReader reader(&ifd);
    WORD wCompression = 0, wPlanar = 0, aBits[3] = {};
    ThrowReaderStatus(reader.ReadBasicTags(&wCompression, &wPlanar));
    ThrowReaderStatus(reader.ReadSampleTags(3, aBits));
    if (wCompression != 1 || wPlanar != 1 || aBits[0] != 8 || aBits[1] != 8 || aBits[2] != 8)
        ThrowReaderStatus(TIFF_E_UNSUPPORTED);
    ThrowReaderStatus(reader.ReadStripTables());
    const ULONGLONG cbRow = ULONGLONG{static_cast<DWORD>(reader.GetWidth())} * 3;
    const LONGLONG nSize = ifd.GetIo()->GetStream()->GetSize();
    if (cbRow * static_cast<DWORD>(reader.GetHeight()) > static_cast<ULONGLONG>(nSize))
        ThrowReaderStatus(TIFF_E_TAG_VALUE);
    CRgbBuffer rgb;
    ThrowReaderStatus(rgb.Allocate(reader.GetWidth(), reader.GetHeight(), 0));
    for (LONG y = 0; y < reader.GetHeight(); ++y) {
        const DWORD nStrip = static_cast<DWORD>(y) / reader.GetRowsPerStrip();
        const DWORD nRow = static_cast<DWORD>(y) % reader.GetRowsPerStrip();
        if (nStrip >= reader.GetStripCount() ||
            (nRow + 1) * cbRow > reader.GetStripByteCounts()[nStrip])
            ThrowReaderStatus(TIFF_E_TAG_VALUE);
        const ULONGLONG nAt = reader.GetStripOffsets()[nStrip] + nRow * cbRow;
        if (nAt > 0xffffffffull) ThrowReaderStatus(TIFF_E_RANGE);
        ThrowReaderStatus(ifd.GetIo()->Seek(static_cast<DWORD>(nAt)));
        ThrowReaderStatus(ifd.GetIo()->ReadBytes(
            static_cast<DWORD>(cbRow), rgb.m_pPixels + static_cast<size_t>(y) * rgb.m_iStride));
    }
    RgbToDib(rgb, dib);
}

// The header parse of a JPEG without usable Exif data.
class CPlainJpegDecoder : public CJpegDecoder {
public:
    explicit CPlainJpegDecoder(std::shared_ptr<CReaderFileStream> spFile)
        : m_spFile(std::move(spFile)), m_adapter(*m_spFile), m_parser(&m_adapter) {}

    void Parse() override { ThrowReaderStatus(m_parser.ParseHeader()); }
    int LoadTags(CExifTagStore&) override { return 0; }
    void DecodePicture(CDibBuffer& picture) override {
        if (m_parser.GetComponentCount() == 0) throw -1;
        DecodeToDib(m_parser, picture);
    }
    void DecodeThumbnail(CDibBuffer&) override { throw 0; }
    void GetSize(int* pnWidth, int* pnHeight) override {
        *pnWidth = m_parser.GetWidth();
        *pnHeight = m_parser.GetHeight();
    }
    int GetBitsPerPixel() override { return m_parser.GetBitsPerPixel(); }
    void OpenEmbedded(int, std::shared_ptr<CMediumReader>& slot) override { slot.reset(); }
    int GetOrientation() override { return 1; }
    int GetThumbnailOrientation() override { return 1; }

private:
    std::shared_ptr<CReaderFileStream> m_spFile;
    CFileStreamAdapter m_adapter;
    CJpegMarkerParser m_parser;
};

// A JPEG whose APP1 segment carries an Exif structure.
class CExifJpegDecoder : public CJpegDecoder {
public:
    explicit CExifJpegDecoder(std::shared_ptr<CReaderFileStream> spFile)
        : m_spFile(std::move(spFile)), m_adapter(*m_spFile), m_parser(&m_adapter) {}

    void Parse() override {
        const int status = ParseExif();
        if (status != TIFF_OK) {
            Drop();
            ThrowReaderStatus(status);
        }
    }
    int LoadTags(CExifTagStore& tags) override {
        tags.Load(m_tiff);
        return 1;
    }
    void DecodePicture(CDibBuffer& picture) override { DecodeToDib(m_parser, picture); }
    void DecodeThumbnail(CDibBuffer& thumbnail) override;
    void GetSize(int* pnWidth, int* pnHeight) override {
        *pnWidth = m_parser.GetWidth();
        *pnHeight = m_parser.GetHeight();
    }
    int GetBitsPerPixel() override { return 24; }
    void OpenEmbedded(int, std::shared_ptr<CMediumReader>& slot) override { slot.reset(); }
    int GetOrientation() override { return OrientationOf(m_tiff.GetIfd(TIFF_IFD_PRIMARY)); }
    int GetThumbnailOrientation() override {
        return OrientationOf(m_tiff.GetIfd(TIFF_IFD_THUMBNAIL));
    }

private:
    int ParseExif();
    int ReadExifSegment();
    void Drop() {
        m_tiff.Clear();
        m_spIo.reset();
        m_spWindow.reset();
        m_parser.Clear();
        m_nApp2 = 0;
    }

    std::shared_ptr<CReaderFileStream> m_spFile;
    CFileStreamAdapter m_adapter;
    CJpegMarkerParser m_parser;
    std::unique_ptr<CWindowStream> m_spWindow;
    std::unique_ptr<CTiffIo> m_spIo;
    CTiffStructure m_tiff;
    struct App2 {
        DWORD dwPosition; // after the length field
        DWORD dwLength;
    } m_aApp2[kMaxApp2] = {};
    int m_nApp2 = 0;
};

int CExifJpegDecoder::ParseExif() {
    m_parser.Clear();
    int status = m_parser.Prescan(); // leaves the stream after SOI
    if (status != TIFF_OK) return status;
    for (;;) {
        WORD wMarker = 0;
        status = m_parser.ReadMarkerCode(&wMarker);
        if (status != TIFF_OK) return status;
        if (wMarker == 0xffff) {
            // A fill byte: the second 0xff may start the marker.
            const LONGLONG nPos = m_adapter.Tell();
            if (nPos < 1 || nPos > m_adapter.GetSize() || m_adapter.Seek(DWORD(nPos - 1)) != 0)
                return JPEG_E_NOT_JPEG;
            continue;
        }
        if (wMarker == kApp1) {
            status = ReadExifSegment();
        } else if (wMarker == kApp2) {
            BYTE ab[2];
            const LONGLONG nPos = m_adapter.Tell();
            if (m_adapter.Read(2, ab) != TIFF_OK) return JPEG_E_NOT_JPEG;
            const DWORD nLength = DWORD(ab[0] << 8 | ab[1]);
            if (nLength == 0 || m_nApp2 == kMaxApp2) return TIFF_E_RANGE;
            m_aApp2[m_nApp2++] = {DWORD(nPos + 2), nLength >= 2 ? nLength - 2 : 0};
            status = m_adapter.Seek(DWORD(nPos + nLength));
        } else {
            status = m_parser.HandleMarker(wMarker);
        }
        if (status != TIFF_OK) return status;
        if (wMarker == kSos) break;
    }
    status = m_parser.CheckFrameTables();
    if (status != TIFF_OK) return status;
    return m_spIo ? TIFF_OK : TIFF_E_NOT_EXIF;
}

// Only the first APP1 segment that carries Exif is used.
int CExifJpegDecoder::ReadExifSegment() {
    const LONGLONG nStart = m_adapter.Tell();
    BYTE ab[6];
    if (nStart < 0 || m_adapter.Read(2, ab) != TIFF_OK) return JPEG_E_NOT_JPEG;
    const DWORD nLength = DWORD(ab[0] << 8 | ab[1]);
    if (!m_spIo && nLength > 8) {
        if (m_adapter.Read(6, ab) != TIFF_OK) return JPEG_E_NOT_JPEG;
        if (std::memcmp(ab, "Exif\0", 5) == 0) {
            m_spWindow = std::make_unique<CWindowStream>(&m_adapter);
            m_spIo = std::make_unique<CTiffIo>(m_spWindow.get());
            const int status = m_tiff.Load(m_spIo.get());
            if (status != TIFF_OK) {
                m_spIo.reset();
                m_spWindow.reset();
                return status;
            }
        }
    }
    return m_adapter.Seek(DWORD(nStart + nLength)) == TIFF_OK ? TIFF_OK : JPEG_E_NOT_JPEG;
}

void CExifJpegDecoder::DecodeThumbnail(CDibBuffer& thumbnail) {
    CIfd* pIfd = m_tiff.GetIfd(TIFF_IFD_THUMBNAIL);
    if (!pIfd) return;
    if (const IfdEntry* pEntry = pIfd->Find(kTagPhotometric)) {
        if (pEntry->type != TIFF_SHORT) ThrowReaderStatus(TIFF_E_TYPE);
        if (pEntry->count != 1) ThrowReaderStatus(TIFF_E_COUNT);
        const WORD wPhotometric = pEntry->value.words[0];
        if (wPhotometric == 6) {
            CStripReader reader(pIfd);
            ThrowReaderStatus(reader.OpenYCbCr(kThumbnailStripTags));
            CRgbBuffer rgb;
            ThrowReaderStatus(reader.ReadAsRgb(rgb));
            RgbToDib(rgb, thumbnail);
            return;
        }
        if (wPhotometric == 2) {
            ReadRgbStrips(*pIfd, thumbnail);
            return;
        }
        ThrowReaderStatus(TIFF_E_UNSUPPORTED);
    }
    const IfdEntry* pOffset = pIfd->Find(kTagJpegOffset);
    if (!pOffset) ThrowReaderStatus(TIFF_E_TAG_VALUE);
    const IfdEntry* pLength = pIfd->Find(kTagJpegLength);
    if (pOffset->type != TIFF_LONG || pOffset->count != 1 || !pLength ||
        pLength->type != TIFF_LONG || pLength->count != 1)
        ThrowReaderStatus(TIFF_E_TAG_VALUE);
    const DWORD nOffset = pOffset->value.dword, nLength = pLength->value.dword;
    if (nLength > kMaxThumbnail) ThrowReaderStatus(TIFF_E_THUMBNAIL_SIZE);
    if (nOffset == 0 || nLength < 4) ThrowReaderStatus(TIFF_E_UNSUPPORTED);
    std::vector<BYTE> bytes(nLength);
    ThrowReaderStatus(m_spIo->Seek(nOffset));
    ThrowReaderStatus(m_spIo->ReadBytes(nLength, bytes.data()));
    CMemoryStream stream;
    ThrowReaderStatus(stream.Assign(nLength, bytes.data()));
    CJpegMarkerParser parser(&stream);
    ThrowReaderStatus(parser.ParseHeader());
    DecodeToDib(parser, thumbnail);
}

} // namespace

CJpegReader::CJpegReader() = default;
CJpegReader::~CJpegReader() = default;

void CJpegReader::Open(const std::string& path) {
    if (m_spDecoder) return;
    m_bEndsWithEoi = 1;
    m_spFile.reset(OpenReaderFile(path));
    IReaderSeekable* pSeek = m_spFile->GetSeekable();
    BYTE ab[4] = {};
    if (pSeek->SeekToEnd() >= 2) {
        pSeek->SeekFromEnd(-2);
        m_bEndsWithEoi = m_spFile->Read(2, ab) == 2 && ab[0] == 0xff && ab[1] == 0xd9;
    } else {
        m_bEndsWithEoi = 0;
    }
    pSeek->SeekFromStart(0);
    if (m_spFile->Read(4, ab) == 4 && ab[0] == 0xff && ab[1] == 0xd8 && ab[2] == 0xff &&
        ab[3] == 0xe1) {
        try {
            auto spExif = std::make_shared<CExifJpegDecoder>(m_spFile);
            spExif->Parse();
            CDibBuffer probe;
            spExif->DecodeThumbnail(probe);
            m_bThumbnail = 1;
            m_spDecoder = std::move(spExif);
        } catch (int code) {
            if (code != -5000 && code != -5001 && code != -5002) throw;
        }
    }
    if (!m_spDecoder) {
        auto spPlain = std::make_shared<CPlainJpegDecoder>(m_spFile);
        spPlain->Parse();
        m_spDecoder = std::move(spPlain);
    }
}

int CJpegReader::ReadInfo(std::string path, MediumInfo& info, CExifTagStore* pTags) {
    Open(path);
    m_spDecoder->GetSize(&info.nWidth, &info.nHeight);
    info.nBitsPerPixel = m_spDecoder->GetBitsPerPixel();
    CExifTagStore own;
    CExifTagStore& tags = pTags ? *pTags : own;
    m_spDecoder->LoadTags(tags);
    info.nQuality = tags.GetQualityClass();
    m_bAdobeRgb = tags.IsInteropR03() ? 1 : 0;
    return 1;
}

int CJpegReader::ReadTags(std::string path, CExifTagStore& tags) {
    Open(path);
    tags.ClearAll();
    return m_spDecoder->LoadTags(tags);
}

void CJpegReader::LoadThumbnail(std::string path, CDibBuffer& thumbnail) {
    Open(path);
    m_spDecoder->DecodeThumbnail(thumbnail);
}

// The own baseline decoder stands in for the imaging library: every file this
// reader accepts is baseline.
void CJpegReader::LoadPicture(std::string path, CDibBuffer& picture) {
    Open(path);
    m_spDecoder->DecodePicture(picture);
}

void CJpegReader::OpenEmbedded(std::string path, int nElement,
                               std::shared_ptr<CMediumReader>& slot) {
    Open(path);
    m_spDecoder->OpenEmbedded(nElement, slot);
}

int CJpegReader::GetOrientation(std::string path) {
    Open(path);
    return m_spDecoder->GetOrientation();
}

int CJpegReader::GetThumbnailOrientation(std::string path) {
    Open(path);
    return m_spDecoder->GetThumbnailOrientation();
}
