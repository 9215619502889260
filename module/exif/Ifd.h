// Image file directories (TIFF 6.0 section 2): 12-byte entries of tag, type,
// count and a 4-byte value field that holds the value itself when it fits,
// else the offset of the value data.
#pragma once

#include <windows.h>

#include <cstddef>

#include "module/exif/TiffIo.h"
#include "module/readerstream/TiffStatus.h"

struct TagTemplate;

struct IfdEntry {
    WORD tag;
    WORD type;
    DWORD count;
    // Up to 4 bytes of value (SHORT, SSHORT, LONG, SLONG in machine order,
    // other types as in the file), else the offset of the value data.
    union {
        BYTE bytes[4];
        WORD words[2];
        DWORD dword;
    } value;
};
static_assert(sizeof(IfdEntry) == 12);

// Byte size of an entry's value (type size x count); 0 for an invalid type.
inline ULONGLONG IfdValueSize(const IfdEntry& entry) {
    return ULONGLONG(TiffTypeSize(IsValidTiffType(entry.type) ? entry.type : 13)) * entry.count;
}

class CIfd {
public:
    static constexpr WORD kMaxEntries = 2048;

    explicit CIfd(CTiffIo* pIo);
    ~CIfd();
    CIfd(const CIfd&) = delete;
    CIfd& operator=(const CIfd&) = delete;

    // Reads the directory at an offset; on failure the directory stays empty.
    [[nodiscard]] TiffStatus Load(DWORD offset);

    const IfdEntry* Find(WORD tag) const;
    WORD GetType(WORD tag) const;
    DWORD GetCount(WORD tag) const;

    // Reads a tag's whole value (type size x count bytes; SHORT, LONG and
    // RATIONAL kinds in machine order) into a buffer of cbBuffer bytes.
    [[nodiscard]] TiffStatus ReadValue(WORD tag, void* pBuffer, size_t cbBuffer);
    // Reads a SHORT or LONG tag as 32-bit values into a buffer of capacity values.
    [[nodiscard]] TiffStatus ReadUInts(WORD tag, DWORD* pValues, DWORD capacity);
    // 0 when the value of a tag lies within the data (or in its value field),
    // 1000 when it would pass the end; lets a caller size a buffer from a
    // count in the file only after the data was seen to hold it.
    [[nodiscard]] TiffStatus CheckValueExtent(WORD tag);

    [[nodiscard]] TiffStatus AddEntry(WORD tag, WORD type, DWORD count);
    // Sets a tag's value from values in machine order (type size x count bytes).
    [[nodiscard]] TiffStatus WriteValue(WORD tag, const void* pValues);
    // Places (first call) and writes the directory; see CTiffStructure::WriteAll.
    [[nodiscard]] TiffStatus Write();

    [[nodiscard]] TiffStatus CopyEntries(const CIfd& source, const TagTemplate* pTable);
    [[nodiscard]] TiffStatus CopyValues(CIfd& source);
    [[nodiscard]] TiffStatus CopyFrom(CIfd& source, const TagTemplate* pTable);

    void Clear();

    CTiffIo* GetIo() const { return m_pIo; }
    DWORD GetOffset() const { return m_offset; }
    DWORD GetNextOffset() const { return m_nextOffset; }
    void SetNextOffset(DWORD offset) { m_nextOffset = offset; }
    WORD GetEntryCount() const { return m_count; }
    const IfdEntry* GetEntries() const { return m_pEntries; }
    bool IsLoaded() const { return m_bLoaded; }

private:
    TiffStatus ReadEntryValue(const IfdEntry& entry, void* pBuffer);
    void Sort();

    CTiffIo* m_pIo;
    DWORD m_offset = 0;
    WORD m_count = 0;
    WORD m_capacity = 0;
    IfdEntry* m_pEntries = nullptr;
    DWORD m_nextOffset = 0;
    bool m_bLoaded = false;
};
