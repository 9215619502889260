// Reader of Windows bitmap files (and the host's .qbm theme images): the file
// header and the information header give size and bit depth.
#pragma once

#include "module/readers/MediumReader.h"

#include <memory>

class CReaderFileStream;

class CBmpReader : public CMediumReader {
public:
    int ReadInfo(std::string path, MediumInfo& info, CExifTagStore* pTags) override;
    void LoadPicture(std::string path, CDibBuffer& picture) override;

private:
    void Open(const std::string& path);

    std::shared_ptr<CReaderFileStream> m_spFile;
    DWORD m_dwPixelOffset = 0;
    // BITMAPINFOHEADER as read; a 12-byte core header fills the first four.
    LONG m_nWidth = 0;
    LONG m_nHeight = 0;
    WORD m_wPlanes = 0;
    WORD m_wBitCount = 0;
    DWORD m_dwCompression = 0;
    BYTE m_abRest[20] = {};
    DWORD m_dwHeaderSize = 0;
};

// A new BMP reader; throws READER_E_SYSTEM when memory is short.
CMediumReader* CreateBmpReader();
