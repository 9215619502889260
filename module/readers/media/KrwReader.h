// Reader of the maker's raw camera files: the picture size comes from the raw
// file library, everything else from the embedded JPEG preview read as an
// Exif JPEG in memory. The raw sensor data is never touched.
#pragma once

#include "module/readers/MediumReader.h"

#include <memory>

class CMemoryStream;
class CExifJpegFile;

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

class CKrwReader : public CMediumReader {
public:
    CKrwReader();
    ~CKrwReader() override;

    void LoadPicture(std::string path, CDibBuffer& picture) override;
    void LoadThumbnail(std::string path, CDibBuffer& thumbnail) override;
    int ReadTags(std::string path, CExifTagStore& tags) override;
    int ReadInfo(std::string path, MediumInfo& info, CExifTagStore* pTags) override;
    int GetOrientation(std::string path) override;
    int GetThumbnailOrientation(std::string path) override;

private:
    void OpenKrw(const std::string& path);

    std::unique_ptr<CMemoryStream> m_spPreview;
    BYTE m_abSize[512] = {};
    std::shared_ptr<CExifJpegFile> m_spPreviewFile;
};
