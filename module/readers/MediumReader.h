// The medium information record, the reader interface every format reader
// implements, and the registry that picks a reader by file name extension.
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

// A reader of one medium file. Readers fail by throwing an integer: -1 short
// memory or a failed system call, -5000 an unsupported variant, -5001 damaged
// data, -5002 not this reader's kind, small codes from the directory model.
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

// Creates a new reader on the heap; throws -1 when memory is short.
using MediumReaderFactory = CMediumReader* (*)();

// One row of the medium type table: extension names ended by an empty
// string, and the factory of the row's reader. The table ends with a row
// whose list is null.
struct MediumTypeRow {
    const char* const* pExtensions;
    MediumReaderFactory pfnCreate;
};

extern const MediumTypeRow g_MediumTypeTable[];

// The medium type of a file by its extension (the table's row number), or -1
// for no extension, a directory or an unknown extension. "qbm" gives 3.
int GetMediumType(const std::string& path);

// What GetMediumInfo met on the way, for tools that explain a failure.
struct MediumInfoDetail {
    int nType = -1;       // the medium type; -1 when none matched
    bool bThrown = false; // the reader threw
    int nThrown = 0;      // what it threw
    int nOrientation = 0; // the reader's GetOrientation; 0 when not reached
};

// Fills `info` for one medium; 0 on success, -1 when no reader matches or the
// reader failed (then `info` is left as it was). `pDetail` may be null.
int GetMediumInfo(const std::string& path, MediumInfo& info, MediumInfoDetail* pDetail = nullptr);

// Parses an Exif date "YYYY:MM:DD HH:MM:SS" (digits only, no range check).
// False, leaving `time` as it was, when the text does not match exactly.
bool ParseExifDateTime(const char* text, size_t length, SYSTEMTIME& time);

static_assert(sizeof(MediumInfo) == 15 * 4 + sizeof(SYSTEMTIME));
