// Decoder of one baseline scan: Huffman decoding of the blocks (JPEG F.2.2),
// dequantisation, the inverse DCT and the assembly of MCUs into the planes of
// a YCbCr picture, one MCU row at a time.
#pragma once

#include <windows.h>

#include "module/jpeg/HuffmanLookup.h"

#include "module/jpeg/JpegBitReader.h"
#include <memory>

#include <cstdint>

class CYCbCrBuffer;

struct CJpegBlockDecoder {
    const CHuffmanLookup* pDc = nullptr;
    const CHuffmanLookup* pAc = nullptr;
    const WORD* pQuant = nullptr; // zig-zag order
    int nPredictor = 0;
};

class CJpegScanDecoder {
public:
    // Decodes one block of a component into natural-order dequantised
    // coefficients; 0 or 1302. *pnLast: zig-zag index of the last coefficient
    // written (0 when only the DC term is present).
    [[nodiscard]] int DecodeBlock(CJpegBlockDecoder& block, int32_t* pCoefficients, int* pnLast);
    // The next MCU row into a band: nTop is its first Y row in the band,
    // nValidRows the band's rows that belong to the picture.
    [[nodiscard]] int DecodeMcuRow(CYCbCrBuffer& band, LONG nTop, LONG nValidRows);

    CJpegBlockDecoder m_aBlocks[3];
    int m_nComponents = 0;
    CJpegBitReader m_reader;
    WORD m_wRestartInterval = 0;
    DWORD m_nSinceRestart = 0;
    int m_nNextRestart = 0;
    int m_aPlane[3] = {0, 1, 2}; // Y, Cb, Cr
    // Entropy decoding only: the planes are left untouched.
    bool m_bSkipPixels = false;
    DWORD m_nMcuRowsDone = 0;
    DWORD m_nMcuRowsTotal = 0;
    DWORD m_nMcuColumns = 0;
    int m_nHorz = 1; // Y blocks per MCU across and down
    int m_nVert = 1;
    LONG m_nPictureWidth = 0;
    // [id * 2 + class], built for the tables the scan uses; shared with the
    // lookups kept for the next pictures and never changed once built.
    std::shared_ptr<const CHuffmanLookup> m_aspLookups[4];

private:
    template <bool kStore>
    [[nodiscard]] int Decode(CJpegBlockDecoder& block, int32_t* pCoefficients, int* pnLast);
    template <bool kStore> [[nodiscard]] int McuRow(CYCbCrBuffer& band, LONG nTop, LONG nValidRows);
    void StoreBlock(const int32_t* pCoefficients, int nLast, BYTE* pPlane, size_t nStride,
                    LONG nWidth, LONG nHeight);
};
