// Marker parser and baseline decoder of one JPEG stream (ITU T.81): a pre-scan
// that accepts only baseline sequential files, the header segments up to SOS,
// and the decode of the scan into a planar YCbCr picture, whole or in bands.
// Only 8-bit samples, one or three components and Huffman coding are taken;
// chroma must be sampled once per MCU.
#pragma once

#include <windows.h>

#include "module/imaging/YCbCrBuffer.h"

#include <array>
#include <functional>
#include <memory>
#include <vector>

class CByteStream;
class CJpegScanDecoder;

struct JpegComponent {
    BYTE bId;
    BYTE bHorz; // sampling factors, 1..4
    BYTE bVert;
    BYTE bQuantTable; // 0..3
};

class CJpegMarkerParser {
public:
    // The parser reads the stream but does not own it.
    explicit CJpegMarkerParser(CByteStream* pStream);
    ~CJpegMarkerParser();
    CJpegMarkerParser(const CJpegMarkerParser&) = delete;
    CJpegMarkerParser& operator=(const CJpegMarkerParser&) = delete;

    // Checks the chain of segments from SOI to the first SOS without reading
    // their content; a baseline SOF0 must come first. Leaves the stream after
    // SOI. 0 or 1300.
    [[nodiscard]] int Prescan();
    // Prescan, then every segment up to and including SOS. On failure all
    // tables and the frame are dropped.
    [[nodiscard]] int ParseHeader();
    // One segment whose marker code has just been read.
    [[nodiscard]] int HandleMarker(WORD wMarker);
    // The next two bytes as a big-endian marker code; 0 or 1300.
    [[nodiscard]] int ReadMarkerCode(WORD* pwMarker);
    // Reads the SOS header and makes the scan decoder; one that only checks
    // the data with bCheckOnly.
    [[nodiscard]] int StartScan(bool bCheckOnly = false);
    // The whole picture; planes padded to whole chroma blocks.
    [[nodiscard]] int DecodeAll(std::unique_ptr<CYCbCrBuffer>& spPicture);
    // DecodeAll that tells after every MCU row how many rows from the top are
    // final, so that they can be used while the rest decodes. The picture is
    // handed out even when decoding fails, because readers may still hold it;
    // the caller frees it.
    using RowsDone = std::function<void(const CYCbCrBuffer& picture, LONG nRows)>;
    [[nodiscard]] int DecodeAll(std::unique_ptr<CYCbCrBuffer>& spPicture, const RowsDone& rowsDone);
    // The status DecodeAll gives, from the entropy-coded data alone: no
    // inverse DCT and no pixels.
    [[nodiscard]] int CheckAll();
    // The next band of at most nMaxRows rows (whole MCU rows, or all that
    // remain); 1000 when nMaxRows is below one MCU row.
    [[nodiscard]] int DecodeRows(LONG nMaxRows, std::unique_ptr<CYCbCrBuffer>& spBand);
    // 8 bits per scan component; 24 when the scan header cannot be read.
    int GetBitsPerPixel();
    // After SOS: 1300 without a frame, 1301 when a component's quantisation
    // table is missing.
    [[nodiscard]] int CheckFrameTables() const;
    // Drops the tables and the frame.
    void Clear();

    WORD GetWidth() const { return m_wWidth; }
    WORD GetHeight() const { return m_wHeight; }
    int GetComponentCount() const { return m_nComponents; }
    const JpegComponent& GetComponent(int i) const { return m_aComponents[i]; }
    WORD GetRestartInterval() const { return m_wRestartInterval; }

private:
    friend class CJpegScanDecoder;

    [[nodiscard]] int ReadFrame();
    [[nodiscard]] int ReadHuffmanTables();
    [[nodiscard]] int ReadQuantTables();
    [[nodiscard]] int ReadRestartInterval();
    [[nodiscard]] int SkipSegment();
    [[nodiscard]] int ReadSegmentLength(DWORD* pnEnd);
    [[nodiscard]] int DecodeBand(LONG nRows, std::unique_ptr<CYCbCrBuffer>& spBand,
                                 const RowsDone* pRowsDone = nullptr);
    LONG McuHeight() const;

    CByteStream* m_pStream;
    JpegComponent m_aComponents[3] = {};
    int m_nComponents = 0;                              // 0 until a frame has been read
    std::unique_ptr<std::array<WORD, 64>> m_apQuant[4]; // zig-zag order, as stored
    std::vector<BYTE> m_aHuffman[4]; // [id * 2 + class]: 16 counts, then symbols; empty = none
    WORD m_wHeight = 0;
    WORD m_wWidth = 0;
    BYTE m_bMaxHorz = 0;
    BYTE m_bMaxVert = 0;
    DWORD m_nScanPos = 0; // after the SOS marker
    WORD m_wRestartInterval = 0;
    std::unique_ptr<CJpegScanDecoder> m_spScan;
};
