// Lookup of one JPEG Huffman table (JPEG C, Annex F.2.2.3). The decoder peeks
// the next 16 bits of the data; a table of the first kFastBits of them gives
// the symbol and code length of every code up to kFastBits long in one access.
// The rare longer codes are found from where each length's codes end among
// the canonical codes (JPEG F.2.2.3 MAXCODE), which answers exactly as a table
// of all 2^L code prefixes would, without building 2^16 entries per decode.
#pragma once

#include <windows.h>

class CHuffmanLookup {
public:
    struct Entry {
        BYTE bSymbol;
        BYTE bLength; // 0: no code of at most kFastBits bits starts with these bits
        BYTE bTotal;  // bLength plus the value bits of the symbol's low four bits
        BYTE bUnused; // four bytes, for a scaled index
    };

    // An AC coefficient whose code and value bits together take at most
    // kFastBits bits: its run of zeros, its value (JPEG F.2.2.1 EXTEND done)
    // and the bits taken; the end-of-block code, with bRun kEndOfBlock;
    // bLength 0 for every other entry.
    struct FastAc {
        SHORT nValue;
        BYTE bRun;
        BYTE bLength;
    };
    // Past any coefficient index, as a run.
    static constexpr BYTE kEndOfBlock = 0x80;

    // pbTable: the 16 code-length counts followed by the symbols, as a DHT
    // segment stores them (cbTable bytes in all); bAc: an AC table, which
    // also gets the FastAc entries. 0, or 1303 for a table with no codes or
    // more codes than its lengths allow.
    [[nodiscard]] int Build(const BYTE* pbTable, size_t cbTable, bool bAc);

    // nPeek: the next 16 bits of the data (zero bits past its end). The code
    // starting there, or an entry of length 0 when no code does.
    Entry Decode(unsigned nPeek) const {
        const Entry e = m_aFast[nPeek >> (16 - kFastBits)];
        return e.bLength != 0 ? e : DecodeLong(nPeek);
    }
    Entry DecodeLong(unsigned nPeek) const;

    static constexpr int kFastBits = 10;

    int m_nMaxLength = 0;             // L, 1..16
    Entry m_aFast[1 << kFastBits];    // filled by Build
    FastAc m_aFastAc[1 << kFastBits]; // filled by Build for AC tables
    // Codes left-aligned to 16 bits: those of length n lie below m_anEnd[n],
    // from m_anEnd[n - 1] on; m_anFirst[n] is the index of their first symbol.
    DWORD m_anEnd[17] = {};
    WORD m_anFirst[17] = {};
    BYTE m_abSymbols[16 * 255]; // the first of them filled by Build
};
