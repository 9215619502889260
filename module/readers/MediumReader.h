// The medium information record and the reader interface every format reader
// implements; the table that picks a reader by file name extension is in
// table/MediumTypeTable.h.
#pragma once

#include <windows.h>

#include <memory>
#include <string>

class CDibBuffer;
class CExifTagStore;

// Filled partly by a reader's ReadInfo and partly by GetMediumInfo.
struct MediumInfo {
    int nWidth; // of the stored picture until GetMediumInfo turns it
    int nHeight;
    int nBitsPerPixel;
    int nQuality; // 0 basic, 1 normal, 2 fine, 3 YCbCr, 4 RGB, -1 unknown
    int bThumbnail;
    int bAdobeRgb;
    int nReserved[4]; // always zero
    int nFrameRate;   // frames per second, rounded
    int nAudioChannels;
    int nAudioBits;
    int nSampleRate100;    // samples per second / 100
    int nDuration;         // hundredths of a second; -1 when unknown
    SYSTEMTIME stShotTime; // from DateTimeOriginal; all zero without it
};

// A reader of one medium file. Readers fail by throwing one of the integers
// of readerstream/ReaderStatus.h (the directory model's statuses reach them
// through ThrowReaderStatus).
// The plain reader knows no format and answers every operation with the
// defaults below. Every operation takes the medium's UTF-8 path first; a
// reader opens its file on first use and keeps it until it is destroyed.
class CMediumReader {
public:
    CMediumReader() = default;
    virtual ~CMediumReader() = default;
    CMediumReader(const CMediumReader&) = delete;
    CMediumReader& operator=(const CMediumReader&) = delete;

    // The whole picture at 24 bits per pixel; nothing here.
    virtual void LoadPicture(std::string path, CDibBuffer& picture);
    // The embedded thumbnail; throws 0 here.
    virtual void LoadThumbnail(std::string path, CDibBuffer& thumbnail);
    // Clears `tags` and fills it with the file's tags; returns 0 here.
    virtual int ReadTags(std::string path, CExifTagStore& tags);
    // Returns 1 when the reader filled `info`. `pTags` receives the tags read
    // on the way; when null the reader uses a store of its own.
    virtual int ReadInfo(std::string path, MediumInfo& info, CExifTagStore* pTags);
    // Kept for the interface's layout; no reader overrides it.
    virtual int Reserved(std::string path, void* pUnused);
    // An independent reader over an image embedded in the file; clears the
    // slot here.
    virtual void OpenEmbedded(std::string path, int nElement, std::shared_ptr<CMediumReader>& slot);
    // Exif orientation (1..8) of the main image; 1 here.
    virtual int GetOrientation(std::string path);
    // Exif orientation of the embedded thumbnail; 1 here.
    virtual int GetThumbnailOrientation(std::string path);

    int m_bThumbnail = 0; // the reader's Exif path found a thumbnail
    int m_bAdobeRgb = 0;  // the file is in the Adobe RGB colour space
    int m_bWideTiff = 0;  // TIFF only: opened with the 16-bit library
    int m_bMakerFlag = 0; // the maker note holds 0x1420 = 1
};

// The plain reader, for a medium type without a reader of its own.
CMediumReader* CreatePlainReader();

static_assert(sizeof(MediumInfo) == 15 * 4 + sizeof(SYSTEMTIME));
