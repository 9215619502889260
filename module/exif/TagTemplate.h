// Rows of the known-tag tables: the type and count a tag must have and the
// value it takes when a directory lacks it. A table ends with a row whose
// count is 0.
#pragma once

#include <windows.h>

#include "module/readerstream/TiffStatus.h"

class CIfd;

// Type word: the low 14 bits are the TIFF type, 0 standing for SHORT or LONG
// (read as 32-bit values); this bit allows any count.
inline constexpr WORD TAG_ANY_COUNT = 0x4000;
inline constexpr WORD TAG_TYPE_MASK = 0x3FFF;

struct TagTemplate {
    WORD tag;
    WORD typeWord;
    DWORD count;
    const void* pDefault;

    constexpr WORD GetType() const { return typeWord & TAG_TYPE_MASK; }
    constexpr bool AllowsAnyCount() const { return (typeWord & TAG_ANY_COUNT) != 0; }

    // Reads the tag through its row: a present entry must have the row's
    // count and type; an absent one takes the default (1203 without one).
    // With no buffer the call only checks. The buffer holds type size x row
    // count bytes (4 per value for a row of type 0).
    [[nodiscard]] static TiffStatus GetValue(const TagTemplate& row, void* pBuffer, CIfd& dir);
    // As GetValue for a buffer of capacity values: the count may be anything
    // up to the capacity.
    [[nodiscard]] static TiffStatus GetValueLimited(const TagTemplate& row, void* pBuffer,
                                                    DWORD capacity, CIfd& dir);
    // The first row for a tag, or null.
    static const TagTemplate* Lookup(const TagTemplate* pTable, WORD tag);
    // Lookup and GetValue / GetValueLimited; 1000 when the table has no row.
    [[nodiscard]] static TiffStatus FindAndGetValue(const TagTemplate* pTable, WORD tag,
                                                    void* pBuffer, CIfd& dir);
    [[nodiscard]] static TiffStatus FindAndGetValueLimited(const TagTemplate* pTable, WORD tag,
                                                           void* pBuffer, DWORD capacity,
                                                           CIfd& dir);
};
