/*
 * Builds, fills and rewrites the set of directories that make up one Exif structure, one owned
 * CIfd per slot, all working through a single borrowed CTiffIo. Load follows the offsets from the
 * header through the primary directory to the others, while CreateEmpty fills every slot in
 * memory. WriteAll then rewrites the directories that have an offset. Load and CreateEmpty start
 * by clearing the slots and clear them again on failure, so a caller gets no partial set from
 * them.
 */
#include "module/exif/TiffStructure.h"

#include <new>

#include "module/exif/KnownTags.h"

namespace {

// A sub-directory that cannot be read means the Exif structure is incomplete;
// exhausted memory keeps its own code.
TiffStatus SubDirectoryStatus(TiffStatus status) {
    return status == TIFF_OK || status == TIFF_E_MEMORY ? status : TIFF_E_NOT_EXIF;
}

// Guards the read of value.dword as an offset: an absent entry, a SHORT or a count of 2 gives
// false.
bool HoldsOneLong(const CIfd& dir, WORD tag) {
    const IfdEntry* pEntry = dir.Find(tag);
    return pEntry && pEntry->type == TIFF_LONG && pEntry->count == 1;
}

} // namespace

CTiffStructure::CTiffStructure()
    : m_pTemplateRow(TagTemplate::Lookup(kExifTagTable, TAG_EXIF_VERSION)) {}

// Keeps m_pIo, so LoadDirectory can fill the slots again without another SetIo.
void CTiffStructure::Clear() {
    for (auto& pIfd : m_apIfd)
        pIfd.reset();
}

TiffStatus CTiffStructure::LoadDirectory(TiffIfdSlot slot, DWORD offset) {
    if (!m_pIo) return TIFF_E_STATE;
    if (m_apIfd[slot]) return TIFF_E_STATE;
    std::unique_ptr<CIfd> pIfd(new (std::nothrow) CIfd(m_pIo));
    if (!pIfd) return TIFF_E_MEMORY;
    TiffStatus status = pIfd->Load(offset);
    // The slot takes the directory only after a successful load, so a failed one stays empty and
    // can be tried again.
    if (status == TIFF_OK) m_apIfd[slot] = std::move(pIfd);
    return status;
}

TiffStatus CTiffStructure::LoadPointed(CIfd& from, WORD tag, TiffIfdSlot slot) {
    // A pointer of another type or count is ignored, as if absent.
    if (!HoldsOneLong(from, tag)) return TIFF_OK;
    return SubDirectoryStatus(LoadDirectory(slot, from.Find(tag)->value.dword));
}

TiffStatus CTiffStructure::Load(CTiffIo* pIo) {
    Clear();
    m_pIo = pIo;
    TiffStatus status = pIo->ReadHeader();
    if (status == TIFF_OK) status = LoadDirectory(TIFF_IFD_PRIMARY, pIo->GetFirstIfdOffset());
    if (status == TIFF_OK) {
        CIfd& primary = *m_apIfd[TIFF_IFD_PRIMARY];
        DWORD exifOffset = 0;
        // Unlike the pointers that go through LoadPointed, this one is required: any failure to
        // get it ends the load with TIFF_E_NOT_EXIF.
        if (TagTemplate::FindAndGetValue(kPrimaryTagTable, TAG_EXIF_IFD, &exifOffset, primary) !=
            TIFF_OK)
            status = TIFF_E_NOT_EXIF;
        if (status == TIFF_OK)
            status = SubDirectoryStatus(LoadDirectory(TIFF_IFD_EXIF, exifOffset));
        if (status == TIFF_OK)
            status = LoadPointed(*m_apIfd[TIFF_IFD_EXIF], TAG_INTEROP_IFD, TIFF_IFD_INTEROP);
        // A next offset of 0 means there is no thumbnail directory. A failed load here keeps its
        // own code instead of becoming TIFF_E_NOT_EXIF.
        if (status == TIFF_OK && primary.GetNextOffset() != 0)
            status = LoadDirectory(TIFF_IFD_THUMBNAIL, primary.GetNextOffset());
        if (status == TIFF_OK) status = LoadPointed(primary, TAG_GPS_IFD, TIFF_IFD_GPS);
    }
    if (status == TIFF_OK && m_apIfd[TIFF_IFD_THUMBNAIL]) {
        CIfd& thumbnail = *m_apIfd[TIFF_IFD_THUMBNAIL];
        status = LoadPointed(thumbnail, TAG_EXIF_IFD, TIFF_IFD_THUMBNAIL_EXIF);
        if (status == TIFF_OK) status = LoadPointed(thumbnail, TAG_GPS_IFD, TIFF_IFD_THUMBNAIL_GPS);
    }
    if (status != TIFF_OK) Clear();
    return status;
}

TiffStatus CTiffStructure::CreateEmpty(CTiffIo* pIo) {
    Clear();
    m_pIo = pIo;
    for (auto& pIfd : m_apIfd) {
        pIfd.reset(new (std::nothrow) CIfd(pIo));
        if (!pIfd) {
            Clear();
            return TIFF_E_MEMORY;
        }
    }
    CIfd& exif = *m_apIfd[TIFF_IFD_EXIF];
    if (m_pTemplateRow && !exif.Find(m_pTemplateRow->tag)) {
        TiffStatus status =
            exif.AddEntry(m_pTemplateRow->tag, m_pTemplateRow->GetType(), m_pTemplateRow->count);
        if (status != TIFF_OK) {
            Clear();
            return status;
        }
    }
    return TIFF_OK;
}

TiffStatus CTiffStructure::WriteAll() {
    static constexpr TiffIfdSlot kOrder[] = {
        TIFF_IFD_PRIMARY,        TIFF_IFD_EXIF,          TIFF_IFD_THUMBNAIL, TIFF_IFD_GPS,
        TIFF_IFD_THUMBNAIL_EXIF, TIFF_IFD_THUMBNAIL_GPS, TIFF_IFD_INTEROP,
    };
    for (TiffIfdSlot slot : kOrder) {
        CIfd* pIfd = m_apIfd[slot].get();
        // Offset 0 marks a directory that has no place in the stream yet, such as an unused one
        // from CreateEmpty.
        if (!pIfd || pIfd->GetOffset() == 0) continue;
        TiffStatus status = pIfd->Write();
        if (status != TIFF_OK) return status;
    }
    return TIFF_OK;
}
