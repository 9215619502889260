/*
 * Copies a headerless TIFF directory block from a file into memory and loads its directories from
 * that copy. They are read through m_io, which works on the copy, so offsets count from the
 * block's first byte. LoadBareDirectory resets the earlier state, checks the range, copies, and
 * then follows the pointer tags with LoadPointer.
 */
#include "module/readers/media/BareTiffStructure.h"

#include <memory>
#include <new>

#include "module/exif/KnownTags.h"

// An absent parent directory passes like an absent tag, so a block without an Exif directory can
// still load.
TiffStatus CBareTiffStructure::LoadPointer(TiffIfdSlot from, WORD tag, TiffIfdSlot slot) {
    const CIfd* pFrom = GetIfd(from);
    if (!pFrom) return TIFF_OK;
    const IfdEntry* pEntry = pFrom->Find(tag);
    if (!pEntry) return TIFF_OK;
    if (pEntry->type != TIFF_LONG || pEntry->count != 1) return TIFF_E_TAG_MISMATCH;
    return LoadDirectory(slot, pEntry->value.dword);
}

TiffStatus CBareTiffStructure::LoadBareDirectory(CByteStream& file, DWORD offset, DWORD size) {
    Clear();
    m_io.reset();
    SetIo(nullptr);
    m_nBlockSize = 0;
    TiffStatus status = m_block.Allocate(0);
    if (status != TIFF_OK) return status;
    // The size comes from the file: it must lie within the file before
    // anything is allocated for it.
    const LONGLONG fileSize = file.GetSize();
    // The sum is made in 64 bits and cannot wrap; offset 4008 with size 1000 needs a file of at
    // least 5008 bytes.
    if (fileSize < 0 || ULONGLONG(offset) + size > ULONGLONG(fileSize)) return TIFF_E_RANGE;
    std::unique_ptr<BYTE[]> pBytes(new (std::nothrow) BYTE[size > 0 ? size : 1]);
    if (!pBytes) return TIFF_E_MEMORY;
    status = file.Seek(offset);
    if (status == TIFF_OK && size > 0) status = file.Read(size, pBytes.get());
    if (status == TIFF_OK) status = m_block.Assign(size, pBytes.get());
    if (status != TIFF_OK) {
        (void)m_block.Allocate(0);
        return status;
    }
    m_nBlockSize = size;
    m_io.emplace(&m_block);
    SetIo(&*m_io);
    status = m_io->SetByteOrder(TIFF_ORDER_LITTLE);
    if (status == TIFF_OK) status = LoadDirectory(TIFF_IFD_PRIMARY, 0);
    if (status == TIFF_OK) status = LoadPointer(TIFF_IFD_PRIMARY, TAG_EXIF_IFD, TIFF_IFD_EXIF);
    // Has to follow the Exif step, because the pointer to this directory is looked up in the Exif
    // directory.
    if (status == TIFF_OK) status = LoadPointer(TIFF_IFD_EXIF, TAG_INTEROP_IFD, TIFF_IFD_INTEROP);
    if (status == TIFF_OK) status = LoadPointer(TIFF_IFD_PRIMARY, TAG_GPS_IFD, TIFF_IFD_GPS);
    if (status != TIFF_OK) Clear();
    return status;
}
