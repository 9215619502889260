// One TIFF structure with the directories of an Exif file (Exif 2.2 section
// 4.6): primary image, thumbnail, Exif, GPS, the thumbnail's Exif and GPS,
// and interoperability.
#pragma once

#include <windows.h>

#include <memory>

#include "module/exif/Ifd.h"
#include "module/exif/TagTemplate.h"
#include "module/exif/TiffIo.h"
#include "module/readerstream/TiffStatus.h"

enum TiffIfdSlot : int {
    TIFF_IFD_PRIMARY = 0,
    TIFF_IFD_THUMBNAIL,
    TIFF_IFD_EXIF,
    TIFF_IFD_GPS,
    TIFF_IFD_THUMBNAIL_EXIF,
    TIFF_IFD_THUMBNAIL_GPS,
    TIFF_IFD_INTEROP,
    TIFF_IFD_SLOTS
};

class CTiffStructure {
public:
    CTiffStructure();
    CTiffStructure(const CTiffStructure&) = delete;
    CTiffStructure& operator=(const CTiffStructure&) = delete;

    // Reads the header and every directory the structure points to; on
    // failure no directory is kept.
    [[nodiscard]] TiffStatus Load(CTiffIo* pIo);
    // Seven empty directories in memory on an I/O object, with ExifVersion
    // added to the Exif directory.
    [[nodiscard]] TiffStatus CreateEmpty(CTiffIo* pIo);
    // Writes again every directory already placed (second pass of a write).
    [[nodiscard]] TiffStatus WriteAll();
    void Clear();

    // Loads one directory at an offset into a slot; for loaders of
    // structures without a header. A slot already filled gives 1001.
    [[nodiscard]] TiffStatus LoadDirectory(TiffIfdSlot slot, DWORD offset);

    CIfd* GetIfd(TiffIfdSlot slot) const { return m_apIfd[slot].get(); }
    CTiffIo* GetIo() const { return m_pIo; }
    // Only for structures assembled directory by directory.
    void SetIo(CTiffIo* pIo) { m_pIo = pIo; }

private:
    // Loads a sub-directory from a pointer tag that is one LONG, if present.
    TiffStatus LoadPointed(CIfd& from, WORD tag, TiffIfdSlot slot);

    CTiffIo* m_pIo = nullptr;
    std::unique_ptr<CIfd> m_apIfd[TIFF_IFD_SLOTS];
    const TagTemplate* m_pTemplateRow;
};
