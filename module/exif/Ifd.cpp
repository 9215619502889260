/*
 * Holds one TIFF directory as an array of entries and moves it and its values between memory and a
 * stream. A directory is either read by Load, which sorts it and closes it to AddEntry, or built
 * with AddEntry and then laid out by Write. Values of up to four bytes live in the entry; for
 * larger ones the entry holds a stream offset. The stream position is shared by all users of
 * m_pIo, so each transfer of a directory or a larger value seeks first.
 */
#include "module/exif/Ifd.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <utility>
#include <vector>

#include "module/exif/TagTemplate.h"

namespace {

constexpr WORD kGrowEntries = 64;
constexpr DWORD kMaxOffset = 0xFFFFFFFFu;

bool IsShortKind(WORD type) {
    return type == TIFF_SHORT || type == TIFF_SSHORT;
}
bool IsLongKind(WORD type) {
    return type == TIFF_LONG || type == TIFF_SLONG;
}
bool IsRationalKind(WORD type) {
    return type == TIFF_RATIONAL || type == TIFF_SRATIONAL;
}

} // namespace

CIfd::CIfd(CTiffIo* pIo) : m_pIo(pIo) {}

CIfd::~CIfd() {
    delete[] m_pEntries;
}

// Restores the empty state that Load requires. Pointers obtained from Find are dead afterwards.
void CIfd::Clear() {
    delete[] m_pEntries;
    m_pEntries = nullptr;
    m_count = 0;
    m_capacity = 0;
    m_offset = 0;
    m_nextOffset = 0;
    m_bLoaded = false;
}

// Reads into a local array and sets the members only at the end, so after a failure the directory
// is still empty and Load can be tried again. A directory in use needs Clear first, or the result
// is TIFF_E_STATE. A count of 0 gives a loaded directory without entries.
TiffStatus CIfd::Load(DWORD offset) {
    if (m_bLoaded || m_count > 0) return TIFF_E_STATE;
    TiffStatus status = m_pIo->Seek(offset);
    WORD count = 0;
    if (status == TIFF_OK) status = m_pIo->ReadU16(1, &count);
    if (status != TIFF_OK) return status;
    if (count > kMaxEntries) return TIFF_E_NOT_TIFF;
    IfdEntry* pEntries = nullptr;
    if (count > 0) {
        pEntries = new (std::nothrow) IfdEntry[count];
        if (!pEntries) return TIFF_E_MEMORY;
    }
    WORD stored = 0;
    for (WORD i = 0; i < count && status == TIFF_OK; ++i) {
        // Once an entry is dropped, stored trails i: the next entry overwrites the dropped one and
        // the array keeps no gaps.
        IfdEntry& entry = pEntries[stored];
        WORD tagType[2];
        status = m_pIo->ReadU16(2, tagType);
        if (status == TIFF_OK) status = m_pIo->ReadU32(1, &entry.count);
        if (status != TIFF_OK) break;
        entry.tag = tagType[0];
        entry.type = tagType[1];
        entry.value.dword = 0;
        if (!IsValidTiffType(entry.type)) {
            // Unknown types are dropped; the rest of the directory is still read.
            BYTE skip[4];
            // The value field must still be consumed, or the next entry would be read four bytes
            // too early.
            status = m_pIo->ReadBytes(4, skip);
            continue;
        }
        // The size decides how the field is read, so that byte order is applied to each number: a
        // single SHORT lands in words[0]. Two SHORTs take 4 bytes and stay in the entry; three
        // take 6, and the field is an offset.
        if (IfdValueSize(entry) > 4)
            status = m_pIo->ReadU32(1, &entry.value.dword);
        else if (IsShortKind(entry.type))
            status = m_pIo->ReadU16(2, entry.value.words);
        else if (IsLongKind(entry.type))
            status = m_pIo->ReadU32(1, &entry.value.dword);
        else
            status = m_pIo->ReadBytes(4, entry.value.bytes);
        if (status == TIFF_OK) ++stored;
    }
    DWORD next = 0;
    if (status == TIFF_OK) status = m_pIo->ReadU32(1, &next);
    if (status != TIFF_OK) {
        delete[] pEntries;
        return status;
    }
    m_pEntries = pEntries;
    m_count = stored;
    m_capacity = count;
    m_nextOffset = next;
    m_offset = offset;
    m_bLoaded = true;
    // Find stops early in a loaded directory and depends on this sort.
    Sort();
    return TIFF_OK;
}

void CIfd::Sort() {
    // Two-way bubble sort: stable, and a single pass for the usual sorted directory.
    if (m_count < 2) return;
    int lo = 0;
    int hi = m_count - 1;
    while (lo < hi) {
        bool swapped = false;
        for (int i = lo; i < hi; ++i) {
            if (m_pEntries[i].tag > m_pEntries[i + 1].tag) {
                std::swap(m_pEntries[i], m_pEntries[i + 1]);
                swapped = true;
            }
        }
        // The largest tag has now reached hi; the backward pass brings the smallest to lo. Tags 5,
        // 3, 4 become 3, 4, 5 in the first pass, and the pass back swaps nothing and ends the
        // sort.
        --hi;
        if (!swapped) break;
        swapped = false;
        for (int i = hi; i > lo; --i) {
            if (m_pEntries[i - 1].tag > m_pEntries[i].tag) {
                std::swap(m_pEntries[i - 1], m_pEntries[i]);
                swapped = true;
            }
        }
        ++lo;
        if (!swapped) break;
    }
}

// Gives the first entry with the tag, or null. The pointer leads into the array and is lost when
// AddEntry grows it.
const IfdEntry* CIfd::Find(WORD tag) const {
    for (WORD i = 0; i < m_count; ++i) {
        if (m_pEntries[i].tag == tag) return &m_pEntries[i];
        // A directory that is being built may be in any order, so only a loaded one can stop at a
        // larger tag.
        if (m_bLoaded && m_pEntries[i].tag > tag) break;
    }
    return nullptr;
}

WORD CIfd::GetType(WORD tag) const {
    const IfdEntry* pEntry = Find(tag);
    return pEntry ? pEntry->type : 0;
}

DWORD CIfd::GetCount(WORD tag) const {
    const IfdEntry* pEntry = Find(tag);
    return pEntry ? pEntry->count : 0;
}

// pBuffer must have room for the whole value; ReadValue and ReadUInts check that before they call.
TiffStatus CIfd::ReadEntryValue(const IfdEntry& entry, void* pBuffer) {
    ULONGLONG size = IfdValueSize(entry);
    if (size <= 4) {
        std::memcpy(pBuffer, entry.value.bytes, static_cast<size_t>(size));
        return TIFF_OK;
    }
    // This bound also keeps the doubled count below within 32 bits: at 8 bytes each, at most
    // 0x1FFFFFFF rationals pass, which makes 0x3FFFFFFE numbers.
    if (size > kMaxOffset) return TIFF_E_RANGE;
    TiffStatus status = m_pIo->Seek(entry.value.dword);
    if (status != TIFF_OK) return status;
    if (IsShortKind(entry.type)) return m_pIo->ReadU16(entry.count, static_cast<WORD*>(pBuffer));
    if (IsLongKind(entry.type)) return m_pIo->ReadU32(entry.count, static_cast<DWORD*>(pBuffer));
    if (IsRationalKind(entry.type))
        return m_pIo->ReadU32(entry.count * 2, static_cast<DWORD*>(pBuffer));
    return m_pIo->ReadBytes(static_cast<DWORD>(size), pBuffer);
}

TiffStatus CIfd::ReadValue(WORD tag, void* pBuffer, size_t cbBuffer) {
    const IfdEntry* pEntry = Find(tag);
    if (!pEntry) return TIFF_E_TAG_ABSENT;
    if (!IsValidTiffType(pEntry->type)) return TIFF_E_TYPE;
    if (IfdValueSize(*pEntry) > cbBuffer) return TIFF_E_RANGE;
    return ReadEntryValue(*pEntry, pBuffer);
}

// Gives SHORT and LONG values alike as DWORDs. The capacity counts values, not bytes.
TiffStatus CIfd::ReadUInts(WORD tag, DWORD* pValues, DWORD capacity) {
    const IfdEntry* pEntry = Find(tag);
    if (!pEntry) return TIFF_E_TAG_ABSENT;
    if (pEntry->type != TIFF_SHORT && pEntry->type != TIFF_LONG) return TIFF_E_TYPE;
    if (pEntry->count > capacity) return TIFF_E_RANGE;
    if (pEntry->type == TIFF_LONG) return ReadEntryValue(*pEntry, pValues);
    // SHORT values land in the first half of the buffer and are widened in
    // place from the back, so no second buffer is needed.
    WORD* pWords = reinterpret_cast<WORD*>(pValues);
    TiffStatus status = ReadEntryValue(*pEntry, pWords);
    if (status != TIFF_OK) return status;
    // With three values, slot 2 covers bytes 8 to 11, clear of all the words. Starting at the
    // front, slot 0 would overwrite word 1 before it was read.
    for (DWORD i = pEntry->count; i-- > 0;) {
        WORD w;
        std::memcpy(&w, pWords + i, sizeof w);
        pValues[i] = w;
    }
    return TIFF_OK;
}

TiffStatus CIfd::CheckValueExtent(WORD tag) {
    const IfdEntry* pEntry = Find(tag);
    if (!pEntry) return TIFF_E_TAG_ABSENT;
    if (!IsValidTiffType(pEntry->type)) return TIFF_E_TYPE;
    ULONGLONG size = IfdValueSize(*pEntry);
    if (size <= 4) return TIFF_OK;
    LONGLONG streamSize = m_pIo->GetStream()->GetSize();
    // An 8-byte value at offset 100 passes in a stream of 108 bytes and fails in one of 107. The
    // sum is 64-bit so it cannot wrap, and a size of -1 fails too.
    if (streamSize < 0 || ULONGLONG(pEntry->value.dword) + size > ULONGLONG(streamSize))
        return TIFF_E_RANGE;
    return TIFF_OK;
}

TiffStatus CIfd::AddEntry(WORD tag, WORD type, DWORD count) {
    if (m_bLoaded) return TIFF_E_STATE;
    if (Find(tag)) return TIFF_E_TAG_PRESENT;
    if (!IsValidTiffType(type)) return TIFF_E_TYPE;
    if (count == 0) return TIFF_E_COUNT;
    // Each step adds 64 places, or fewer where kMaxEntries is nearer. The old array stays in use
    // until the new one has been allocated and filled, so a failure loses no entry.
    if (m_count == m_capacity) {
        if (m_capacity >= kMaxEntries) return TIFF_E_MEMORY;
        WORD capacity = static_cast<WORD>(std::min<int>(m_capacity + kGrowEntries, kMaxEntries));
        IfdEntry* pEntries = new (std::nothrow) IfdEntry[capacity];
        if (!pEntries) return TIFF_E_MEMORY;
        if (m_count > 0) std::memcpy(pEntries, m_pEntries, sizeof(IfdEntry) * m_count);
        delete[] m_pEntries;
        m_pEntries = pEntries;
        m_capacity = capacity;
    }
    IfdEntry& entry = m_pEntries[m_count++];
    entry.tag = tag;
    entry.type = type;
    entry.count = count;
    // For a value over four bytes, 0 means that no room is reserved yet; WriteValue and Write test
    // for it.
    entry.value.dword = 0;
    return TIFF_OK;
}

// A value of up to four bytes changes only the entry and reaches the stream with the next Write; a
// larger one is written at once. pValues must hold as many values as the entry's count, in the
// entry's type.
TiffStatus CIfd::WriteValue(WORD tag, const void* pValues) {
    IfdEntry* pEntry = const_cast<IfdEntry*>(Find(tag));
    if (!pEntry) return TIFF_E_TAG_ABSENT;
    if (!IsValidTiffType(pEntry->type)) return TIFF_E_TYPE;
    ULONGLONG size = IfdValueSize(*pEntry);
    if (size <= 4) {
        // Cleared so that bytes the value does not fill are zero in the entry.
        pEntry->value.dword = 0;
        std::memcpy(pEntry->value.bytes, pValues, static_cast<size_t>(size));
        return TIFF_OK;
    }
    if (size > kMaxOffset) return TIFF_E_MEMORY;
    TiffStatus status = TIFF_OK;
    // Room is reserved once, so writing the same tag again overwrites the same place.
    if (pEntry->value.dword == 0)
        status = m_pIo->Reserve(static_cast<DWORD>(size), &pEntry->value.dword);
    if (status == TIFF_OK) status = m_pIo->Seek(pEntry->value.dword);
    if (status != TIFF_OK) return status;
    if (IsShortKind(pEntry->type))
        return m_pIo->WriteU16(pEntry->count, static_cast<const WORD*>(pValues));
    if (IsLongKind(pEntry->type))
        return m_pIo->WriteU32(pEntry->count, static_cast<const DWORD*>(pValues));
    if (IsRationalKind(pEntry->type))
        return m_pIo->WriteU32(pEntry->count * 2, static_cast<const DWORD*>(pValues));
    return m_pIo->WriteBytes(static_cast<DWORD>(size), pValues);
}

TiffStatus CIfd::Write() {
    TiffStatus status = TIFF_OK;
    // Offset 0 means the directory has no place yet. The first Write sorts the entries, as TIFF
    // asks for ascending tags, and reserves 2 bytes for the count, 12 for each entry and 4 for the
    // next offset: 42 bytes for three entries. Later calls reuse that place, so entries must be
    // complete before the first.
    if (m_offset == 0) {
        Sort();
        status = m_pIo->Reserve(2 + 12u * m_count + 4, &m_offset);
        if (status != TIFF_OK) return status;
    }
    // An entry carries the offset of its larger value, so these offsets must exist before the
    // entries go out. The value bytes are left to WriteValue.
    for (WORD i = 0; i < m_count && status == TIFF_OK; ++i) {
        IfdEntry& entry = m_pEntries[i];
        ULONGLONG size = IfdValueSize(entry);
        if (size > 4 && entry.value.dword == 0)
            status = size > kMaxOffset
                         ? TIFF_E_MEMORY
                         : m_pIo->Reserve(static_cast<DWORD>(size), &entry.value.dword);
    }
    if (status == TIFF_OK) status = m_pIo->Seek(m_offset);
    if (status == TIFF_OK) status = m_pIo->WriteU16(1, &m_count);
    for (WORD i = 0; i < m_count && status == TIFF_OK; ++i) {
        const IfdEntry& entry = m_pEntries[i];
        WORD tagType[2] = {entry.tag, entry.type};
        status = m_pIo->WriteU16(2, tagType);
        if (status == TIFF_OK) status = m_pIo->WriteU32(1, &entry.count);
        if (status != TIFF_OK) break;
        // Mirrors the choice made in Load. An inline SHORT of 5 in a big-endian file must come out
        // as 00 05 00 00; sent as one 32-bit number, the 5 would land in the last two bytes.
        if (IfdValueSize(entry) > 4 || IsLongKind(entry.type))
            status = m_pIo->WriteU32(1, &entry.value.dword);
        else if (IsShortKind(entry.type))
            status = m_pIo->WriteU16(2, entry.value.words);
        else
            status = m_pIo->WriteBytes(4, entry.value.bytes);
    }
    if (status == TIFF_OK) status = m_pIo->WriteU32(1, &m_nextOffset);
    return status;
}

// Adds entries without their values and skips tags already here, so the first of a repeated tag
// wins. A null table takes every source entry; otherwise only tags of the table are taken, up to
// its row of count 0. An error leaves the entries added so far.
TiffStatus CIfd::CopyEntries(const CIfd& source, const TagTemplate* pTable) {
    if (!pTable) {
        for (WORD i = 0; i < source.m_count; ++i) {
            const IfdEntry& entry = source.m_pEntries[i];
            if (Find(entry.tag)) continue;
            TiffStatus status = AddEntry(entry.tag, entry.type, entry.count);
            if (status != TIFF_OK) return status;
        }
        return TIFF_OK;
    }
    for (const TagTemplate* pRow = pTable; pRow->count != 0; ++pRow) {
        if (Find(pRow->tag)) continue;
        const IfdEntry* pEntry = source.Find(pRow->tag);
        if (!pEntry) continue;
        WORD rowType = pRow->GetType();
        // A row type of 0 stands for SHORT or LONG.
        bool typeOk = rowType == 0 ? (pEntry->type == TIFF_SHORT || pEntry->type == TIFF_LONG)
                                   : pEntry->type == rowType;
        if (!typeOk) return TIFF_E_TYPE;
        if (!pRow->AllowsAnyCount() && pEntry->count != pRow->count) return TIFF_E_COUNT;
        TiffStatus status = AddEntry(pEntry->tag, pEntry->type, pEntry->count);
        if (status != TIFF_OK) return status;
    }
    return TIFF_OK;
}

TiffStatus CIfd::CopyValues(CIfd& source) {
    std::vector<BYTE> buffer;
    for (WORD i = 0; i < source.m_count; ++i) {
        const IfdEntry& entry = source.m_pEntries[i];
        if (!IsValidTiffType(entry.type)) continue;
        const IfdEntry* pMine = Find(entry.tag);
        // WriteValue takes its size from this directory's entry, so type and count must agree with
        // the source for the buffer to fit.
        if (!pMine || pMine->type != entry.type || pMine->count != entry.count) continue;
        // The source value must be in its data before a buffer is sized for it.
        TiffStatus status = source.CheckValueExtent(entry.tag);
        if (status != TIFF_OK) return status;
        size_t size = static_cast<size_t>(IfdValueSize(entry));
        if (buffer.size() < size) {
            try {
                buffer.resize(size);
            } catch (const std::bad_alloc&) {
                return TIFF_E_MEMORY;
            }
        }
        status = source.ReadValue(entry.tag, buffer.data(), buffer.size());
        if (status == TIFF_OK) status = WriteValue(entry.tag, buffer.data());
        if (status != TIFF_OK) return status;
    }
    return TIFF_OK;
}

// Write precedes CopyValues so that the stream gets the directory first and then room for the
// larger values in tag order, which CopyValues fills. This directory must be a built one, since
// AddEntry refuses a loaded one.
TiffStatus CIfd::CopyFrom(CIfd& source, const TagTemplate* pTable) {
    TiffStatus status = CopyEntries(source, pTable);
    if (status == TIFF_OK) status = Write();
    if (status == TIFF_OK) status = CopyValues(source);
    return status;
}
