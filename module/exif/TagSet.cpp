/*
 * Keeps private copies of tag values in a list that owns a heap block per entry. LoadTag is the
 * path from a file: it returns a copy already held, or else checks the directory entry against its
 * table row, reads the value into a temporary buffer and hands it to Set. Set and Remove manage
 * the blocks, and Replace is built from both. Pointers handed out last only until the list or that
 * entry next changes.
 */
#include "module/exif/TagSet.h"

#include <cstring>
#include <new>

#include "module/exif/Ifd.h"
#include "module/exif/TiffIo.h"
#include "module/readerstream/ReaderStatus.h"

namespace {

// An invalid type is looked up as 13, just past the size table, and so counts as 0 bytes. The
// product is formed in 64 bits, as 8 x a large count overflows a DWORD.
size_t ValueBytes(WORD type, DWORD count) {
    ULONGLONG size = ULONGLONG(TiffTypeSize(IsValidTiffType(type) ? type : 13)) * count;
    if (size > (ULONGLONG(1) << 40)) throw READER_E_SYSTEM;
    return static_cast<size_t>(size);
}

} // namespace

CTagSet::~CTagSet() {
    Clear();
}

const TagEntry* CTagSet::Find(WORD tag) const {
    for (const TagEntry& entry : m_entries)
        if (entry.tag == tag) return &entry;
    return nullptr;
}

DWORD CTagSet::GetCount(WORD tag) const {
    const TagEntry* pEntry = Find(tag);
    return pEntry ? pEntry->count : 0;
}

const BYTE* CTagSet::GetData(WORD tag) const {
    const TagEntry* pEntry = Find(tag);
    return pEntry ? pEntry->pValue : nullptr;
}

int CTagSet::GetShort(WORD tag) const {
    const TagEntry* pEntry = Find(tag);
    // A stored SHORT is 0 to 65535, so -1 cannot be mistaken for a value.
    if (!pEntry || pEntry->type != TIFF_SHORT || pEntry->count == 0 || !pEntry->pValue) return -1;
    WORD value;
    std::memcpy(&value, pEntry->pValue, sizeof value);
    return value;
}

const TagEntry* CTagSet::Set(WORD tag, WORD type, DWORD count, const void* pBytes) {
    size_t size = ValueBytes(type, count);
    TagEntry* pEntry = nullptr;
    for (size_t i = m_entries.size(); i-- > 0;) {
        if (m_entries[i].tag == tag) {
            pEntry = &m_entries[i];
            break;
        }
    }
    if (!pEntry) {
        try {
            // The new entry has no block yet, so the test below allocates one for it.
            m_entries.push_back({tag, type, 0, nullptr});
        } catch (const std::bad_alloc&) {
            throw READER_E_SYSTEM;
        }
        pEntry = &m_entries.back();
    }
    // A block that is large enough is reused. Its size is worked out from the old type and count,
    // so those may change only afterwards.
    if (ValueBytes(pEntry->type, pEntry->count) < size || !pEntry->pValue) {
        BYTE* pValue = size > 0 ? new (std::nothrow) BYTE[size] : nullptr;
        if (size > 0 && !pValue) throw READER_E_SYSTEM;
        // The old block goes only once the new one exists, so a failed allocation leaves the old
        // value in place.
        delete[] pEntry->pValue;
        pEntry->pValue = pValue;
    }
    pEntry->type = type;
    pEntry->count = count;
    if (size > 0) std::memcpy(pEntry->pValue, pBytes, size);
    return pEntry;
}

void CTagSet::Remove(WORD tag) {
    for (auto it = m_entries.begin(); it != m_entries.end(); ++it) {
        if (it->tag == tag) {
            delete[] it->pValue;
            m_entries.erase(it);
            return;
        }
    }
}

void CTagSet::Replace(WORD tag, WORD type, DWORD count, const void* pBytes) {
    if (!Find(tag)) return;
    // The entry moves to the end of the order. pBytes must not point into the value being
    // replaced, which is freed here.
    Remove(tag);
    Set(tag, type, count, pBytes);
}

void CTagSet::Clear() {
    for (TagEntry& entry : m_entries)
        delete[] entry.pValue;
    m_entries.clear();
}

const TagEntry* CTagSet::LoadTag(const TagTemplate& row, CIfd* pDir) {
    WORD rowType = row.GetType();
    // Type 0 is stored as LONG because ReadUInts widens SHORTs to 32 bits.
    WORD type = rowType == 0 ? WORD(TIFF_LONG) : rowType;
    if (const TagEntry* pHave = Find(row.tag))
        return pHave->type == type && pHave->pValue ? pHave : nullptr;
    if (!pDir) return nullptr;
    const IfdEntry* pEntry = pDir->Find(row.tag);
    if (!pEntry) return nullptr;
    if (!row.AllowsAnyCount() && pEntry->count != row.count) throw READER_E_DAMAGED;
    DWORD count = pEntry->count;
    if (count == 0) return nullptr;
    // The buffer is sized from the count only once the type is the row's and
    // the file has been seen to hold that many values.
    bool typeOk = rowType == 0 ? (pEntry->type == TIFF_SHORT || pEntry->type == TIFF_LONG)
                               : pEntry->type == rowType;
    if (!typeOk) throw READER_E_DAMAGED;
    TiffStatus status = pDir->CheckValueExtent(row.tag);
    if (status != TIFF_OK) ThrowTagStatus(status);
    size_t size = ValueBytes(type, count);
    std::vector<BYTE> buffer;
    try {
        buffer.resize(size);
    } catch (const std::bad_alloc&) {
        throw READER_E_SYSTEM;
    }
    status = TagTemplate::GetValueLimited(row, buffer.data(), count, *pDir);
    if (status != TIFF_OK) ThrowTagStatus(status);
    // Forces a terminator over the last byte, so five characters without a NUL keep the first
    // four. The count is at least 1 here.
    if (type == TIFF_ASCII) buffer[size - 1] = 0;
    return Set(row.tag, type, count, buffer.data());
}
