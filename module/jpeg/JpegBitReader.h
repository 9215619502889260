// Bit-level reader of JPEG entropy-coded data (JPEG F.2.2.5): reads the stream
// in blocks, drops the 0x00 stuffed after a 0xff data byte and stops in front
// of a marker. Past the data it supplies zero bits and remembers how many, so
// a block that consumes them is known to have run out of data.
#pragma once

#include <windows.h>

#include "module/runtime/Compiler.h"
#include <cstdint>
#include <cstring>

class CByteStream;

class CJpegBitReader {
public:
    CJpegBitReader() = default;
    ~CJpegBitReader();
    CJpegBitReader(const CJpegBitReader&) = delete;
    CJpegBitReader& operator=(const CJpegBitReader&) = delete;

    // Reads from the stream's current position on. 0, or the stream's status
    // when its position or size cannot be had.
    [[nodiscard]] int Start(CByteStream* pStream);

    // Tops the accumulator up so that at least 56 bits are available (zero bits
    // past the data).
    void Fill() {
        if (m_nBits <= 56 && !m_bStopped && m_nFill - m_nPos >= 8) {
            // As many whole bytes as fit, at once, when none of them is 0xff.
            uint64_t nWord;
            std::memcpy(&nWord, m_pBuffer + m_nPos, 8);
            nWord = QvltByteSwap64(nWord);
            // 1..7 bytes: up to 64 bits, the shifts below staying under 64.
            const unsigned nBytes = m_nBits == 0 ? 7 : (64 - m_nBits) / 8;
            const uint64_t nMask = ~uint64_t{0} << (64 - 8 * nBytes);
            // A zero byte of ~nWord is a 0xff byte; bytes above a zero byte may
            // be reported too, which only sends those bytes the long way.
            constexpr uint64_t kOnes = 0x0101010101010101, kHighs = 0x8080808080808080;
            if ((((~nWord) - kOnes) & nWord & kHighs & nMask) == 0) {
                m_nAccumulator = (m_nAccumulator << (8 * nBytes)) | (nWord >> (64 - 8 * nBytes));
                m_nBits += 8 * nBytes;
                m_nPos += nBytes;
                return;
            }
        }
        FillSlow();
    }
    unsigned Bits() const { return m_nBits; }
    // The next n bits (n <= Bits()), without consuming them.
    unsigned Peek(unsigned n) const {
        return static_cast<unsigned>(m_nAccumulator >> (m_nBits - n)) & ((1u << n) - 1);
    }
    void Skip(unsigned n) { m_nBits -= n; }
    unsigned Get(unsigned n) {
        m_nBits -= n;
        return static_cast<unsigned>(m_nAccumulator >> m_nBits) & ((1u << n) - 1);
    }
    // True when bits past the data have been consumed.
    bool Overrun() const { return m_nBits < m_nPadBits; }

    // JPEG B.2.4.4 restart interval: drops the bits left and reads up to and
    // including the restart marker, which must be RSTn. 0 or 1304.
    [[nodiscard]] int ReadRestartMarker(int n);

    // The accumulator, for decoders that keep it in registers over a block.
    uint64_t& Accumulator() { return m_nAccumulator; }
    unsigned& BitCount() { return m_nBits; }

private:
    void FillSlow();
    bool ReadByte(BYTE* pb);
    bool Refill();

    CByteStream* m_pStream = nullptr;
    LONGLONG m_nStreamPos = 0;  // next stream byte not yet in the buffer
    LONGLONG m_nStreamLeft = 0; // stream bytes not yet in the buffer
    BYTE* m_pHeap = nullptr;
    BYTE* m_pBuffer = nullptr;
    DWORD m_cbBuffer = 0;
    DWORD m_nPos = 0;
    DWORD m_nFill = 0;
    uint64_t m_nAccumulator = 0; // valid bits are the lowest m_nBits
    unsigned m_nBits = 0;
    unsigned m_nPadBits = 0; // the lowest bits of the accumulator that are padding
    bool m_bStopped = false; // a marker or the end of the data was reached
    BYTE m_abSmall[128];
};
