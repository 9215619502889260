// Reader of JPEG files: frame size and bit depth from the marker segments,
// Exif tags and the embedded thumbnail through the directory model. A file
// that starts with SOI and an APP1 segment carrying a complete Exif structure
// is read by the Exif decoder; every other baseline JPEG (and an Exif file
// whose structure or thumbnail cannot be read) by the plain decoder.
#pragma once

#include "module/readers/DecoderReader.h"

#include <memory>

class CReaderFileStream;

// One JPEG stream as the reader sees it; failures are thrown integers.
class CJpegDecoder {
public:
    virtual ~CJpegDecoder() = default;
    virtual void Parse() = 0;
    // 1 when the store was loaded from the file's Exif structure.
    virtual int LoadTags(CExifTagStore& tags) = 0;
    virtual void DecodePicture(CDibBuffer& picture) = 0;
    virtual void DecodeThumbnail(CDibBuffer& thumbnail) = 0;
    virtual void GetSize(int* pnWidth, int* pnHeight) = 0;
    virtual int GetBitsPerPixel() = 0;
    virtual void OpenEmbedded(int nElement, std::shared_ptr<CMediumReader>& slot) = 0;
    virtual int GetOrientation() = 0;
    virtual int GetThumbnailOrientation() = 0;
};

// The picture comes from the own baseline decoder, which stands in for the
// imaging library: every file this reader accepts is baseline.
class CJpegReader : public CDecoderReader<CJpegDecoder> {
public:
    CJpegReader();
    ~CJpegReader() override;

    int ReadInfo(std::string path, MediumInfo& info, CExifTagStore* pTags) override;

    std::shared_ptr<CReaderFileStream> m_spFile;
    std::shared_ptr<CJpegDecoder> m_spDecoder;
    BYTE m_bEndsWithEoi = 0;

protected:
    CJpegDecoder& OpenDecoder(const std::string& path) override;
};

// A new JPEG reader; throws READER_E_SYSTEM when memory is short.
CMediumReader* CreateJpegReader();
