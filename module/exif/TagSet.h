// Tag values copied out of a TIFF structure, so they outlive the file and its
// parser.
#pragma once

#include <windows.h>

#include <cstddef>
#include <vector>

#include "module/exif/TagTemplate.h"

class CIfd;

struct TagEntry {
    WORD tag;
    WORD type; // TIFF type 1..12
    DWORD count;
    // Owned; type size x count bytes, numbers in machine order, rationals as
    // numerator/denominator pairs of 32-bit values.
    BYTE* pValue;
};

// Entries in the order they were added. Failures are thrown as integers:
// -1 for exhausted memory, -5001 for a tag whose type, count or value is bad.
class CTagSet {
public:
    CTagSet() = default;
    ~CTagSet();
    CTagSet(const CTagSet&) = delete;
    CTagSet& operator=(const CTagSet&) = delete;

    // First entry with the tag, or null.
    const TagEntry* Find(WORD tag) const;
    DWORD GetCount(WORD tag) const;
    const BYTE* GetData(WORD tag) const;
    // The first value of a SHORT entry, else -1.
    int GetShort(WORD tag) const;

    // Replaces the value of the last entry with the tag, or appends one.
    const TagEntry* Set(WORD tag, WORD type, DWORD count, const void* pBytes);
    void Remove(WORD tag);
    // Remove and Set, when the tag is present; nothing otherwise.
    void Replace(WORD tag, WORD type, DWORD count, const void* pBytes);
    void Clear();

    // Copies one tag from a directory through its known-tag row. Null when
    // the tag is absent (defaults are not copied) or has no values.
    const TagEntry* LoadTag(const TagTemplate& row, CIfd* pDir);

    size_t Size() const { return m_entries.size(); }
    const TagEntry& At(size_t i) const { return m_entries[i]; }

private:
    std::vector<TagEntry> m_entries;
};
