// A JPEG stream whose APP1 segment carries an Exif structure: frame and tables
// through the marker parser, the Exif block through the directory model, and
// the places of its APP2 segments. It reads any byte stream, so a JPEG file
// and a JPEG held in memory are parsed alike.
#pragma once

#include <windows.h>

#include <memory>

#include "module/exif/TiffStructure.h"
#include "module/jpeg/JpegMarkerParser.h"

class CByteStream;
class CDibBuffer;
class CExifTagStore;
class CTiffIo;
class CWindowStream;

class CExifJpegFile {
public:
    static constexpr int kMaxApp2 = 512;
    struct App2 {
        DWORD dwPosition; // after the length field
        DWORD dwLength;
    };

    // The stream is borrowed and must outlive the file.
    explicit CExifJpegFile(CByteStream* pStream);
    ~CExifJpegFile();
    CExifJpegFile(const CExifJpegFile&) = delete;
    CExifJpegFile& operator=(const CExifJpegFile&) = delete;

    // Pre-scan, then the segments up to SOS; 0, or the first failure's status,
    // after which nothing read is kept.
    [[nodiscard]] int Parse();

    // Loads the structure's tags into `tags`; 1, as the readers' LoadTags
    // report a store loaded from the file.
    int LoadTags(CExifTagStore& tags);
    // The main picture and the Exif thumbnail; failures are thrown integers.
    void DecodePicture(CDibBuffer& picture);
    void DecodeThumbnail(CDibBuffer& thumbnail);
    // Throws what DecodeThumbnail would, without making the thumbnail's pixels.
    void CheckThumbnail();

    WORD GetWidth() const { return m_parser.GetWidth(); }
    WORD GetHeight() const { return m_parser.GetHeight(); }
    // Orientation (one SHORT) of the primary and the thumbnail directory, else 1.
    int GetOrientation() const;
    int GetThumbnailOrientation() const;

    CTiffStructure& GetStructure() { return m_tiff; }
    int GetApp2Count() const { return m_nApp2; }
    const App2& GetApp2(int i) const { return m_aApp2[i]; }

private:
    int ParseExif();
    int ReadExifSegment();
    void Drop();

    CByteStream* m_pStream;
    CJpegMarkerParser m_parser;
    std::unique_ptr<CWindowStream> m_spWindow;
    std::unique_ptr<CTiffIo> m_spIo;
    CTiffStructure m_tiff;
    App2 m_aApp2[kMaxApp2] = {};
    int m_nApp2 = 0;
};
