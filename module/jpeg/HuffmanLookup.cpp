/*
 * Turns a JPEG code-length table into lookup arrays and resolves the codes too long for the direct
 * one. Build walks the lengths from 1 to 16 with a running left-aligned code value and symbol
 * index, filling the fast entries and the per-length bounds together. Decode tries the fast
 * entries first and falls back to DecodeLong, which relies on those bounds, so a successful Build
 * must come first.
 */
#include "module/jpeg/HuffmanLookup.h"

#include "module/jpeg/JpegStatus.h"

#include <algorithm>
#include <cstring>

int CHuffmanLookup::Build(const BYTE* pbTable, size_t cbTable, bool bAc) {
    m_nMaxLength = 0;
    if (cbTable < 16) return JPEG_E_HUFFMAN_TABLE;
    int nMax = 0;
    size_t nSymbols = 0;
    for (int n = 1; n <= 16; ++n) {
        if (pbTable[n - 1] != 0) nMax = n;
        nSymbols += pbTable[n - 1];
    }
    // The counts are bytes, so the sum is at most 16 * 255 and the copy below fits m_abSymbols.
    if (nMax == 0 || 16 + nSymbols > cbTable) return JPEG_E_HUFFMAN_TABLE;
    std::memcpy(m_abSymbols, pbTable + 16, nSymbols);
    std::memset(m_aFast, 0, sizeof(m_aFast));
    if (bAc) std::memset(m_aFastAc, 0, sizeof(m_aFastAc));
    // Canonical codes (JPEG C.2): the codes of one length are consecutive and
    // follow those of the shorter lengths, so left-aligned to 16 bits a code
    // of length n owns the next 2^(16 - n) values.
    constexpr DWORD kAll = DWORD{1} << 16;
    DWORD nNext = 0;
    size_t nSymbol = 0;
    m_anEnd[0] = 0;
    for (int n = 1; n <= 16; ++n) {
        const DWORD nSpan = kAll >> n;
        const int nCount = pbTable[n - 1];
        m_anFirst[n] = static_cast<WORD>(nSymbol);
        // Three codes of length 1 would need 3 * 32768 = 98304 values and are refused; exactly
        // 65536 is allowed.
        if (nNext + nCount * nSpan > kAll) return JPEG_E_HUFFMAN_TABLE;
        if (n <= kFastBits) {
            const size_t nFastSpan = size_t{1} << (kFastBits - n);
            for (int i = 0; i < nCount; ++i) {
                const BYTE bSymbol = m_abSymbols[nSymbol + i];
                // With nNext 0, the second code of length 2 starts at 16384 >> 6 = 256 and fills
                // entries 256 to 511.
                const size_t nFirst = (nNext + i * nSpan) >> (16 - kFastBits);
                std::fill_n(
                    m_aFast + nFirst, nFastSpan,
                    Entry{bSymbol, static_cast<BYTE>(n), static_cast<BYTE>(n + (bSymbol & 15)), 0});
                const int nSize = bSymbol & 15;
                if (bAc && bSymbol == 0) {
                    std::fill_n(m_aFastAc + nFirst, nFastSpan,
                                FastAc{0, kEndOfBlock, static_cast<BYTE>(n)});
                    continue;
                }
                if (!bAc || nSize == 0 || n + nSize > kFastBits) continue;
                // Each value of the nSize bits after the code owns an equal part.
                const size_t nValueSpan = nFastSpan >> nSize;
                // For nSize 2, v = 0, 1, 2, 3 gives -3, -2, 2, 3.
                for (int v = 0; v < (1 << nSize); ++v) {
                    // JPEG F.2.2.1 EXTEND: a value below 2^(s-1) stands for a negative one.
                    const int nValue = v < (1 << (nSize - 1)) ? v - ((1 << nSize) - 1) : v;
                    std::fill_n(m_aFastAc + nFirst + v * nValueSpan, nValueSpan,
                                FastAc{static_cast<SHORT>(nValue), static_cast<BYTE>(bSymbol >> 4),
                                       static_cast<BYTE>(n + nSize)});
                }
            }
        }
        nNext += nCount * nSpan;
        nSymbol += nCount;
        // A length without codes repeats the previous end, so DecodeLong passes over it.
        m_anEnd[n] = nNext;
    }
    m_nMaxLength = nMax;
    return TIFF_OK;
}

CHuffmanLookup::Entry CHuffmanLookup::DecodeLong(unsigned nPeek) const {
    // A miss in m_aFast means nPeek is at or above m_anEnd[kFastBits], so the subtraction below
    // cannot wrap.
    for (int n = kFastBits + 1; n <= m_nMaxLength; ++n) {
        if (nPeek < m_anEnd[n]) {
            const BYTE bSymbol = m_abSymbols[m_anFirst[n] + ((nPeek - m_anEnd[n - 1]) >> (16 - n))];
            return {bSymbol, static_cast<BYTE>(n), static_cast<BYTE>(n + (bSymbol & 15)), 0};
        }
    }
    return {0, 0, 0, 0};
}
