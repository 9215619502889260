/*
 * Reads a directory tag under the rules of its table row. The FindAndGet calls look up the row and
 * pass it on; GetValue asks for the row's exact count, GetValueLimited for no more than the buffer
 * holds. Both then read a present entry through one shared type check, or copy the row's default
 * when the tag is absent.
 */
#include "module/exif/TagTemplate.h"

#include <cstring>

#include "module/exif/Ifd.h"

namespace {

// Shared by both reads: checks the entry's type against the row and reads it
// into a buffer of capacity values of the row's size.
TiffStatus ReadThroughRow(const TagTemplate& row, const IfdEntry& entry, void* pBuffer,
                          DWORD capacity, CIfd& dir) {
    WORD type = row.GetType();
    // Type 0 accepts both integer widths, so the buffer must hold 4 bytes per value even when the
    // file has SHORTs.
    if (type == 0) {
        if (entry.type != TIFF_SHORT && entry.type != TIFF_LONG) return TIFF_E_TYPE;
        return pBuffer ? dir.ReadUInts(row.tag, static_cast<DWORD*>(pBuffer), capacity) : TIFF_OK;
    }
    if (entry.type != type) return TIFF_E_TYPE;
    if (!pBuffer) return TIFF_OK;
    return dir.ReadValue(row.tag, pBuffer, size_t(TiffTypeSize(type)) * capacity);
}

TiffStatus CopyDefault(const TagTemplate& row, void* pBuffer) {
    // Decided before the buffer is looked at, so a check without a buffer also reports a missing
    // default.
    if (!row.pDefault) return TIFF_E_TAG_ABSENT;
    if (pBuffer)
        std::memcpy(pBuffer, row.pDefault, size_t(TiffTypeSize(row.GetType())) * row.count);
    return TIFF_OK;
}

} // namespace

TiffStatus TagTemplate::GetValue(const TagTemplate& row, void* pBuffer, CIfd& dir) {
    // Masking leaves up to 14 bits of type, so values above the last TIFF type are refused here.
    if (row.GetType() > TIFF_DOUBLE) return TIFF_E_RANGE;
    const IfdEntry* pEntry = dir.Find(row.tag);
    if (!pEntry) return CopyDefault(row, pBuffer);
    if (pEntry->count != row.count) return TIFF_E_COUNT;
    return ReadThroughRow(row, *pEntry, pBuffer, row.count, dir);
}

TiffStatus TagTemplate::GetValueLimited(const TagTemplate& row, void* pBuffer, DWORD capacity,
                                        CIfd& dir) {
    if (row.GetType() > TIFF_DOUBLE) return TIFF_E_RANGE;
    const IfdEntry* pEntry = dir.Find(row.tag);
    if (!pEntry) {
        // The default needs room as well: the 768-entry transfer curve is refused for a capacity
        // of 256.
        if (row.count > capacity) return TIFF_E_COUNT;
        return CopyDefault(row, pBuffer);
    }
    if (pEntry->count > capacity) return TIFF_E_COUNT;
    return ReadThroughRow(row, *pEntry, pBuffer, capacity, dir);
}

const TagTemplate* TagTemplate::Lookup(const TagTemplate* pTable, WORD tag) {
    // The count ends the scan before the end row's tag of 0 could match.
    for (const TagTemplate* pRow = pTable; pRow && pRow->count != 0; ++pRow)
        if (pRow->tag == tag) return pRow;
    return nullptr;
}

TiffStatus TagTemplate::FindAndGetValue(const TagTemplate* pTable, WORD tag, void* pBuffer,
                                        CIfd& dir) {
    const TagTemplate* pRow = Lookup(pTable, tag);
    return pRow ? GetValue(*pRow, pBuffer, dir) : TIFF_E_RANGE;
}

TiffStatus TagTemplate::FindAndGetValueLimited(const TagTemplate* pTable, WORD tag, void* pBuffer,
                                               DWORD capacity, CIfd& dir) {
    const TagTemplate* pRow = Lookup(pTable, tag);
    return pRow ? GetValueLimited(*pRow, pBuffer, capacity, dir) : TIFF_E_RANGE;
}
