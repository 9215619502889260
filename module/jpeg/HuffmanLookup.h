// Full lookup table of one JPEG Huffman table (JPEG C, Annex F.2.2.3): the next
// L bits of the data, L the longest code length, index the symbol and the
// length of its code directly, so a symbol costs one table access.
#pragma once

#include <windows.h>

#include <memory>

class CHuffmanLookup {
public:
    struct Entry {
        BYTE bSymbol;
        BYTE bLength; // 0: no code starts with these bits
    };

    // pbTable: the 16 code-length counts followed by the symbols, as a DHT
    // segment stores them (cbTable bytes in all). 0, 1303 for a table with no
    // codes or more codes than its lengths allow, 1002 without memory.
    [[nodiscard]] int Build(const BYTE* pbTable, size_t cbTable);

    // Entries of the full table are 2^16 for long codes, too many to stay in
    // the first-level cache; the common short codes are also found by the first
    // kFastBits bits in a small table, whose entry has length 0 when the code is
    // longer (or no code starts so), and the full table answers then.
    static constexpr int kFastBits = 9;

    int m_nMaxLength = 0;                // L, 1..16
    std::unique_ptr<Entry[]> m_pEntries; // 2^L entries
    Entry m_aFast[1 << kFastBits] = {};  // used when L > kFastBits
};
