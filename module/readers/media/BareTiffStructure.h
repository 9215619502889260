// The maker's directory blocks inside movie files: a TIFF structure without a
// header, little-endian, its primary directory at the block's first byte and
// every value offset counted from there.
#pragma once

#include <windows.h>

#include <optional>

#include "module/exif/ByteStream.h"
#include "module/exif/TiffIo.h"
#include "module/exif/TiffStructure.h"
#include "module/readerstream/TiffStatus.h"

class CBareTiffStructure : public CTiffStructure {
public:
    CBareTiffStructure() = default;
    CBareTiffStructure(const CBareTiffStructure&) = delete;
    CBareTiffStructure& operator=(const CBareTiffStructure&) = delete;

    // Copies `size` bytes at `offset` of the file into memory and loads the
    // primary directory at 0, the Exif directory (34665), its interoperability
    // directory (40965) and the GPS directory (34853). A pointer tag that is
    // absent leaves its directory empty; one that is not a single LONG gives
    // 1201. On any failure nothing stays loaded.
    [[nodiscard]] TiffStatus LoadBareDirectory(CByteStream& file, DWORD offset, DWORD size);

    // The block as copied from the file.
    const BYTE* GetBlock() const { return m_block.GetData(); }
    DWORD GetBlockSize() const { return m_nBlockSize; }

private:
    TiffStatus LoadPointer(TiffIfdSlot from, WORD tag, TiffIfdSlot slot);

    CMemoryStream m_block;
    DWORD m_nBlockSize = 0;
    // Made anew for each load: an I/O object learns its byte order once.
    std::optional<CTiffIo> m_io;
};
