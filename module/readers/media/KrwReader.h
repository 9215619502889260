// Reader of the maker's raw camera files: the picture size comes from the raw
// file library, everything else from the embedded JPEG preview read as an
// Exif JPEG in memory. The raw sensor data is never touched.
#pragma once

#include "module/readers/DecoderReader.h"
#include "module/readers/ExifJpegFile.h"

#include <memory>

class CMemoryStream;

// The process's raw file library, initialised once.
class CKrwLibraryObject {
public:
    CKrwLibraryObject();
    ~CKrwLibraryObject();
    CKrwLibraryObject(const CKrwLibraryObject&) = delete;
    CKrwLibraryObject& operator=(const CKrwLibraryObject&) = delete;

    bool m_bInitialised = false;
    int m_nMajor = 0;
    int m_nMinor = 0;
};

extern std::shared_ptr<CKrwLibraryObject> g_spKrwLibrary;

// The preview answers for the picture, the thumbnail, the tags and the
// orientations.
class CKrwReader : public CDecoderReader<CExifJpegFile> {
public:
    CKrwReader();
    ~CKrwReader() override;

    // Clears the store before the file is opened: a failed open leaves it empty.
    int ReadTags(std::string path, CExifTagStore& tags) override;
    int ReadInfo(std::string path, MediumInfo& info, CExifTagStore* pTags) override;

protected:
    CExifJpegFile& OpenDecoder(const std::string& path) override;

private:
    void OpenKrw(const std::string& path);

    std::unique_ptr<CMemoryStream> m_spPreview;
    BYTE m_abSize[512] = {};
    std::shared_ptr<CExifJpegFile> m_spPreviewFile;
};

// A new raw file reader; throws READER_E_SYSTEM when memory is short.
CMediumReader* CreateKrwReader();
