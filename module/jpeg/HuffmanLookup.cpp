#include "module/jpeg/HuffmanLookup.h"

#include "module/jpeg/JpegStatus.h"

#include <algorithm>
#include <new>

int CHuffmanLookup::Build(const BYTE* pbTable, size_t cbTable) {
    m_nMaxLength = 0;
    m_pEntries.reset();
    if (cbTable < 16) return JPEG_E_HUFFMAN_TABLE;
    int nMax = 0;
    size_t nSymbols = 0;
    for (int n = 1; n <= 16; ++n) {
        if (pbTable[n - 1] != 0) nMax = n;
        nSymbols += pbTable[n - 1];
    }
    if (nMax == 0 || 16 + nSymbols > cbTable) return JPEG_E_HUFFMAN_TABLE;
    const size_t nEntries = size_t{1} << nMax;
    std::unique_ptr<Entry[]> pEntries(new (std::nothrow) Entry[nEntries]);
    if (!pEntries) return TIFF_E_MEMORY;
    // Canonical codes (JPEG C.2): the codes of one length are consecutive and
    // follow those of the shorter lengths, so left-aligned to L bits each code
    // owns the next 2^(L - n) entries.
    size_t nNext = 0;
    const BYTE* pbSymbol = pbTable + 16;
    for (int n = 1; n <= nMax; ++n) {
        const size_t nSpan = size_t{1} << (nMax - n);
        for (int i = 0; i < pbTable[n - 1]; ++i) {
            if (nNext + nSpan > nEntries) return JPEG_E_HUFFMAN_TABLE;
            std::fill_n(pEntries.get() + nNext, nSpan, Entry{*pbSymbol++, static_cast<BYTE>(n)});
            nNext += nSpan;
        }
    }
    std::fill(pEntries.get() + nNext, pEntries.get() + nEntries, Entry{0, 0});
    if (nMax > kFastBits) {
        const int nShift = nMax - kFastBits;
        for (size_t i = 0; i < (size_t{1} << kFastBits); ++i) {
            const Entry e = pEntries[i << nShift];
            m_aFast[i] = e.bLength <= kFastBits ? e : Entry{0, 0};
        }
    }
    m_nMaxLength = nMax;
    m_pEntries = std::move(pEntries);
    return TIFF_OK;
}
