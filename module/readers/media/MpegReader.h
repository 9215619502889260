// The MPEG and ASF/WMV readers: medium information from the multimedia
// stream. The maker's MPEG files also carry a directory block at a fixed
// place: a 40-byte head at offset 48 opening with "VELDRIANFXMV", then 1960
// bytes of bare TIFF directory.
#pragma once

#include <windows.h>

#include <string>

#include "module/readers/media/StreamReader.h"
#include "module/readerstream/ReaderFileStream.h"

class CMpegReader : public CStreamReader {
public:
    static constexpr DWORD kHeadOffset = 48;
    static constexpr DWORD kHeadBytes = 40;
    static constexpr DWORD kBlockBytes = 1960;

    // The maker block's tags; 1 when the file has a block, else 0.
    int ReadTags(std::string path, CExifTagStore& tags) override;

    // Finds the block in an open file: -5001 when the head cannot be read,
    // -5002 when it is not the maker's.
    void LocateExif(CReaderStream& file);

    int m_nExifOffset = 0; // file offset of the block, 0 when none was found
    int m_nExifSize = 1;   // 1 before the search, 0 when it found no block
};

class CAsfReader : public CStreamReader {};

// New MPEG and ASF/WMV readers; throw READER_E_SYSTEM when memory is short.
CMediumReader* CreateMpegReader();
CMediumReader* CreateAsfReader();
