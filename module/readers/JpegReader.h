// Reader of JPEG files: frame size and bit depth from the marker segments,
// Exif tags and the embedded thumbnail through the directory model. A file
// that starts with SOI and an APP1 segment carrying a complete Exif structure
// is read by the Exif decoder; every other baseline JPEG (and an Exif file
// whose structure or thumbnail cannot be read) by the plain decoder.
#pragma once

#include "module/readers/MediumReader.h"

#include <memory>

class CReaderFileStream;
class CJpegDecoder;

class CJpegReader : public CMediumReader {
public:
    CJpegReader();
    ~CJpegReader() override;

    void LoadPicture(std::string path, CDibBuffer& picture) override;
    void LoadThumbnail(std::string path, CDibBuffer& thumbnail) override;
    int ReadTags(std::string path, CExifTagStore& tags) override;
    int ReadInfo(std::string path, MediumInfo& info, CExifTagStore* pTags) override;
    void OpenEmbedded(std::string path, int nElement,
                      std::shared_ptr<CMediumReader>& slot) override;
    int GetOrientation(std::string path) override;
    int GetThumbnailOrientation(std::string path) override;

    std::shared_ptr<CReaderFileStream> m_spFile;
    std::shared_ptr<CJpegDecoder> m_spDecoder;
    BYTE m_bEndsWithEoi = 0;

private:
    void Open(const std::string& path);
};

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
