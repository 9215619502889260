#include "module/jpeg/JpegScanDecoder.h"

#include "module/imaging/YCbCrBuffer.h"
#include "module/jpeg/JpegIdct.h"
#include "module/jpeg/JpegStatus.h"
#include "module/runtime/VectorUnit.h"

#include <algorithm>
#include <cstring>

#if QVLT_X86_VECTOR && defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

// Natural-order index of the k-th coefficient in zig-zag order (JPEG figure A.6).
constexpr BYTE kZigZag[64] = {0,  1,  8,  16, 9,  2,  3,  10, 17, 24, 32, 25, 18, 11, 4,  5,
                              12, 19, 26, 33, 40, 48, 41, 34, 27, 20, 13, 6,  7,  14, 21, 28,
                              35, 42, 49, 56, 57, 50, 43, 36, 29, 22, 15, 23, 30, 37, 44, 51,
                              58, 59, 52, 45, 38, 31, 39, 46, 53, 60, 61, 54, 47, 55, 62, 63};

// Baseline DC differences need at most 11 bits; anything above 15 is damage.
constexpr int kMaxDcSize = 15;
// DC predictors of valid data stay far inside 16 bits; beyond that the data is
// damaged, and the bound keeps the IDCT inputs below 2^23.
constexpr int kMaxPredictor = 32767;

// JPEG F.2.2.1 EXTEND: a value below 2^(s-1) stands for a negative one.
inline int Extend(unsigned v, unsigned s) {
    return v < (1u << (s - 1)) ? static_cast<int>(v) - static_cast<int>((1u << s) - 1)
                               : static_cast<int>(v);
}

// The reader's accumulator held in locals over one block, so that stores of
// coefficients need not reload it.
struct LocalBits {
    CJpegBitReader& reader;
    uint64_t acc;
    unsigned bits;

    explicit LocalBits(CJpegBitReader& r) : reader(r), acc(r.Accumulator()), bits(r.BitCount()) {}
    ~LocalBits() {
        reader.Accumulator() = acc;
        reader.BitCount() = bits;
    }
    // A symbol and its value bits take at most 16 + 16 bits.
    void Ensure32() { Ensure(32); }
    void Ensure(unsigned n) {
        if (bits < n) {
            reader.Accumulator() = acc;
            reader.BitCount() = bits;
            reader.Fill();
            acc = reader.Accumulator();
            bits = reader.BitCount();
        }
    }
    unsigned Get(unsigned n) {
        bits -= n;
        return static_cast<unsigned>(acc >> bits) & ((1u << n) - 1);
    }
    int Symbol(const CHuffmanLookup& table) {
        const CHuffmanLookup::Entry e =
            table.Decode(static_cast<unsigned>(acc >> (bits - 16)) & 0xffff);
        if (e.bLength == 0) return -1;
        bits -= e.bLength;
        return e.bSymbol;
    }
};

} // namespace

int CJpegScanDecoder::DecodeBlock(CJpegBlockDecoder& block, int32_t* pCoefficients, int* pnLast) {
    return Decode<true>(block, pCoefficients, pnLast);
}

// kStore false: the codes are only followed, for a check of the data.
template <bool kStore>
int CJpegScanDecoder::Decode(CJpegBlockDecoder& block, int32_t* pCoefficients, int* pnLast) {
    if constexpr (kStore) {
#if QVLT_X86_VECTOR && defined(__SSE2__)
        // Sixteen stores; a memset of this size costs more. The empty asm hides
        // that the value is zero, or the compiler makes the stores a rep stos,
        // whose start-up alone takes longer.
        __m128i zero = _mm_setzero_si128();
        __asm__("" : "+x"(zero));
        for (int i = 0; i < 64; i += 4)
            _mm_storeu_si128(reinterpret_cast<__m128i*>(pCoefficients + i), zero);
#else
        std::memset(pCoefficients, 0, 64 * sizeof(int32_t));
#endif
    }
    // Locals, so that the stores of coefficients need not reload them.
    const CHuffmanLookup& dc = *block.pDc;
    const CHuffmanLookup& ac = *block.pAc;
    const WORD* const pQuant = block.pQuant;
    int nLast = 0;
    {
        LocalBits in(m_reader);
        in.Ensure32();
        const int s = in.Symbol(dc);
        if (s < 0 || s > kMaxDcSize) return JPEG_E_ENTROPY;
        int nPredictor = block.nPredictor;
        if (s != 0) {
            nPredictor += Extend(in.Get(s), s);
            if (nPredictor > kMaxPredictor || nPredictor < -kMaxPredictor) return JPEG_E_ENTROPY;
            block.nPredictor = nPredictor;
        }
        if constexpr (!kStore) {
            // Only the code lengths and value sizes matter here, so every code
            // of up to kFastBits bits takes the short way, whatever its value.
            for (int k = 1; k < 64; ++k) {
                in.Ensure32();
                constexpr unsigned kFast = CHuffmanLookup::kFastBits;
                CHuffmanLookup::Entry e =
                    ac.m_aFast[static_cast<unsigned>(in.acc >> (in.bits - kFast)) &
                               ((1u << kFast) - 1)];
                if (e.bLength == 0) {
                    e = ac.DecodeLong(static_cast<unsigned>(in.acc >> (in.bits - 16)) & 0xffff);
                    if (e.bLength == 0) return JPEG_E_ENTROPY;
                }
                in.bits -= e.bTotal;
                if (e.bSymbol == 0) break; // end of block
                k += e.bSymbol >> 4;
                if (k > 63) return JPEG_E_ENTROPY;
            }
        } else {
            pCoefficients[0] = nPredictor * pQuant[0];
            constexpr unsigned kFast = CHuffmanLookup::kFastBits;
            for (int k = 1; k < 64; ++k) {
                // The short codes with their values need only kFast bits; the rest
                // tops up to 32 below.
                in.Ensure(kFast);
                const CHuffmanLookup::FastAc f =
                    ac.m_aFastAc[static_cast<unsigned>(in.acc >> (in.bits - kFast)) &
                                 ((1u << kFast) - 1)];
                if (f.bLength != 0) {
                    in.bits -= f.bLength;
                    k += f.bRun;
                    if (k > 63) {
                        if (f.bRun == CHuffmanLookup::kEndOfBlock) break;
                        return JPEG_E_ENTROPY;
                    }
                    pCoefficients[kZigZag[k]] = f.nValue * pQuant[k];
                    nLast = k;
                    continue;
                }
                in.Ensure32();
                const int rs = in.Symbol(ac);
                if (rs <= 0) {
                    if (rs < 0) return JPEG_E_ENTROPY;
                    break; // end of block
                }
                k += rs >> 4;
                if (k > 63) return JPEG_E_ENTROPY;
                const unsigned size = rs & 15;
                if (size != 0) {
                    pCoefficients[kZigZag[k]] = Extend(in.Get(size), size) * pQuant[k];
                    nLast = k;
                }
            }
        }
    }
    if (m_reader.Overrun()) return JPEG_E_ENTROPY;
    *pnLast = nLast;
    return TIFF_OK;
}

void CJpegScanDecoder::StoreBlock(const int32_t* pCoefficients, int nLast, BYTE* pPlane,
                                  size_t nStride, LONG nWidth, LONG nHeight) {
    if (nWidth >= 8 && nHeight >= 8) {
        if (nLast == 0) {
            // What the IDCT gives for a block of only a DC term.
            int64_t dc = (int64_t{pCoefficients[0]} * 4 + 16) >> 5;
            dc += 128;
            const BYTE flat = static_cast<BYTE>(dc < 0 ? 0 : dc > 255 ? 255 : dc);
            for (int y = 0; y < 8; ++y)
                std::memset(pPlane + y * nStride, flat, 8);
            return;
        }
        JpegIdctIslow(pCoefficients, pPlane, nStride);
        return;
    }
    // Only the part inside the picture is kept.
    BYTE abBlock[64];
    JpegIdctIslow(pCoefficients, abBlock, 8);
    const LONG nRows = std::min<LONG>(nHeight, 8);
    const LONG nColumns = std::min<LONG>(nWidth, 8);
    for (LONG y = 0; y < nRows; ++y)
        std::memcpy(pPlane + y * nStride, abBlock + 8 * y, static_cast<size_t>(nColumns));
}

int CJpegScanDecoder::DecodeMcuRow(CYCbCrBuffer& band, LONG nTop, LONG nValidRows) {
    return m_bSkipPixels ? McuRow<false>(band, nTop, nValidRows)
                         : McuRow<true>(band, nTop, nValidRows);
}

template <bool kStore>
int CJpegScanDecoder::McuRow(CYCbCrBuffer& band, LONG nTop, LONG nValidRows) {
    alignas(32) int32_t aCoefficients[64];
    const size_t nYStride = static_cast<size_t>(band.m_nWidth);
    const size_t nCStride = static_cast<size_t>(band.m_nChromaWidth);
    const LONG nChromaTop = nTop / m_nVert;
    const LONG nChromaRows = band.ChromaHeight();
    for (DWORD mcu = 0; mcu < m_nMcuColumns; ++mcu) {
        if (m_wRestartInterval != 0) {
            if (m_nSinceRestart == m_wRestartInterval) {
                if (m_reader.ReadRestartMarker(m_nNextRestart) != TIFF_OK) return JPEG_E_RESTART;
                for (CJpegBlockDecoder& block : m_aBlocks)
                    block.nPredictor = 0;
                m_nNextRestart = (m_nNextRestart + 1) & 7;
                m_nSinceRestart = 0;
            }
            ++m_nSinceRestart;
        }
        const LONG nLeft = static_cast<LONG>(mcu) * 8 * m_nHorz;
        for (int v = 0; v < m_nVert; ++v)
            for (int h = 0; h < m_nHorz; ++h) {
                int nLast = 0;
                const int status = Decode<kStore>(m_aBlocks[0], aCoefficients, &nLast);
                if (status != TIFF_OK) return status;
                const LONG x = nLeft + 8 * h;
                const LONG y = nTop + 8 * v;
                if (kStore && x < m_nPictureWidth && y < nValidRows)
                    StoreBlock(aCoefficients, nLast, band.YRow(y) + x, nYStride,
                               m_nPictureWidth - x, nValidRows - y);
            }
        for (int c = 1; c < m_nComponents; ++c) {
            int nLast = 0;
            const int status = Decode<kStore>(m_aBlocks[c], aCoefficients, &nLast);
            if (status != TIFF_OK) return status;
            if (!kStore) continue;
            const LONG x = static_cast<LONG>(mcu) * 8;
            BYTE* pPlane = m_aPlane[c] == 1 ? band.CbRow(nChromaTop) : band.CrRow(nChromaTop);
            if (x < band.m_nChromaWidth && nChromaTop < nChromaRows)
                StoreBlock(aCoefficients, nLast, pPlane + x, nCStride, band.m_nChromaWidth - x,
                           nChromaRows - nChromaTop);
        }
    }
    ++m_nMcuRowsDone;
    return TIFF_OK;
}
