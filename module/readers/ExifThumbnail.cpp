#include "module/readers/ExifThumbnail.h"

#include "module/exif/ByteStream.h"
#include "module/exif/Ifd.h"
#include "module/exif/KnownTags.h"
#include "module/exif/TiffIo.h"
#include "module/exif/TiffStructure.h"
#include "module/imaging/BandPool.h"
#include "module/imaging/StripReader.h"
#include "module/imaging/YCbCrConverter.h"
#include "module/jpeg/JpegMarkerParser.h"
#include "module/readerstream/ReaderStatus.h"
#include "module/runtime/DibBuffer.h"
#include "module/toolkit/RgbBuffer.h"

#include <algorithm>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <vector>

namespace {

constexpr DWORD kMaxThumbnail = 65535;
// Pictures from this size on are converted to pixels on several threads.
constexpr int64_t kParallelConvertPixels = 2'000'000;
constexpr LONG kMinBandRows = 64;
// Tags a strip picture must hold rather than take from the defaults.
constexpr WORD kStripTags[] = {TAG_BITS_PER_SAMPLE, TAG_COMPRESSION,     TAG_SAMPLES_PER_PIXEL,
                               TAG_ROWS_PER_STRIP,  TAG_RESOLUTION_UNIT, 0};

// Red, green, blue rows into a top-down 24-bit DIB.
void RgbBufferToDib(const CRgbBuffer& rgb, CDibBuffer& dib) {
    CDibBuffer out;
    if (!out.Create(rgb.m_iWidth, rgb.m_iHeight, 24)) throw READER_E_SYSTEM;
    for (int y = 0; y < rgb.m_iHeight; ++y) {
        const BYTE* pIn = rgb.m_pPixels + static_cast<size_t>(y) * rgb.m_iStride;
        BYTE* pOut = out.m_pPixels + static_cast<size_t>(y) * out.m_nStride;
        for (int x = 0; x < rgb.m_iWidth; ++x, pIn += 3, pOut += 3) {
            pOut[0] = pIn[2];
            pOut[1] = pIn[1];
            pOut[2] = pIn[0];
        }
    }
    dib = std::move(out);
}

// A JPEG stream of the structure, decoded with the baseline decoder; only
// checked when pDib is null.
void DecodeJpegThumbnail(CTiffIo& io, DWORD nOffset, DWORD nLength, CDibBuffer* pDib) {
    std::vector<BYTE> bytes(nLength);
    ThrowReaderStatus(io.Seek(nOffset));
    ThrowReaderStatus(io.ReadBytes(nLength, bytes.data()));
    CMemoryStream stream;
    ThrowReaderStatus(stream.Assign(nLength, bytes.data()));
    if (pDib) return DecodeJpegStream(stream, *pDib);
    ThrowReaderStatus(stream.Seek(0));
    CJpegMarkerParser parser(&stream);
    ThrowReaderStatus(parser.ParseHeader());
    ThrowReaderStatus(parser.CheckAll());
}

// The thumbnail of an Exif structure: uncompressed strips (RGB or YCbCr) or a
// JPEG stream; nothing without a thumbnail directory. Without pDib a JPEG
// stream is only checked.
void ReadStructureThumbnail(CTiffStructure& tiff, CDibBuffer* pDib) {
    CDibBuffer strips;
    CDibBuffer& dib = pDib ? *pDib : strips;
    CIfd* pIfd = tiff.GetIfd(TIFF_IFD_THUMBNAIL);
    if (!pIfd) return;
    if (const IfdEntry* pEntry = pIfd->Find(TAG_PHOTOMETRIC)) {
        if (pEntry->type != TIFF_SHORT) ThrowReaderStatus(TIFF_E_TYPE);
        if (pEntry->count != 1) ThrowReaderStatus(TIFF_E_COUNT);
        switch (pEntry->value.words[0]) {
        case 2:
            return ReadRgbStripPicture(*pIfd, dib);
        case 6:
            return ReadYCbCrStripPicture(*pIfd, dib);
        default:
            ThrowReaderStatus(TIFF_E_UNSUPPORTED);
        }
    }
    const IfdEntry* pOffset = pIfd->Find(TAG_JPEG_OFFSET);
    const IfdEntry* pLength = pIfd->Find(TAG_JPEG_LENGTH);
    if (!pOffset || !pLength || pOffset->type != TIFF_LONG || pOffset->count != 1 ||
        pLength->type != TIFF_LONG || pLength->count != 1)
        ThrowReaderStatus(TIFF_E_TAG_VALUE);
    const DWORD nOffset = pOffset->value.dword;
    const DWORD nLength = pLength->value.dword;
    if (nLength > kMaxThumbnail) ThrowReaderStatus(TIFF_E_THUMBNAIL_SIZE);
    if (nOffset == 0 || nLength < 4) ThrowReaderStatus(TIFF_E_UNSUPPORTED);
    DecodeJpegThumbnail(*tiff.GetIo(), nOffset, nLength, pDib);
}

} // namespace

void CheckRgbStrips(CStripReader& reader, const CIfd& ifd, WORD* pwPlanar) {
    for (const WORD* pTag = kStripTags; *pTag != 0; ++pTag) {
        if (!ifd.Find(*pTag)) ThrowReaderStatus(TIFF_E_TAG_ABSENT);
    }
    WORD wCompression = 0;
    WORD awBits[3] = {};
    ThrowReaderStatus(reader.ReadBasicTags(&wCompression, pwPlanar));
    ThrowReaderStatus(reader.ReadSampleTags(3, awBits));
    if (wCompression != 1 || awBits[0] != 8 || awBits[1] != 8 || awBits[2] != 8)
        ThrowReaderStatus(TIFF_E_UNSUPPORTED);
    ThrowReaderStatus(reader.ReadStripTables());
    const ULONGLONG nHeight = static_cast<DWORD>(reader.GetHeight());
    const ULONGLONG nPerPlane = (nHeight + reader.GetRowsPerStrip() - 1) / reader.GetRowsPerStrip();
    if (reader.GetStripCount() != nPerPlane * (*pwPlanar == 2 ? 3 : 1))
        ThrowReaderStatus(TIFF_E_TAG_VALUE);
}

void ReadRgbStripPicture(CIfd& ifd, CDibBuffer& dib) {
    CStripReader reader(&ifd);
    WORD wPlanar = 1;
    CheckRgbStrips(reader, ifd, &wPlanar);
    const DWORD nWidth = static_cast<DWORD>(reader.GetWidth());
    const DWORD nHeight = static_cast<DWORD>(reader.GetHeight());
    const DWORD nRowsPerStrip = reader.GetRowsPerStrip();
    const DWORD nPlanes = wPlanar == 2 ? 3 : 1;
    const DWORD nPerPlane = reader.GetStripCount() / nPlanes;
    const ULONGLONG cbPixelRow = ULONGLONG{nWidth} * (nPlanes == 1 ? 3 : 1);

    // The strips must be in the data before the picture is allocated.
    CTiffIo* pIo = ifd.GetIo();
    const LONGLONG nSize = pIo->GetStream()->GetSize();
    ULONGLONG cbTotal = 0;
    for (DWORD i = 0; i < reader.GetStripCount(); ++i) {
        const DWORD nRows = std::min(nRowsPerStrip, nHeight - (i % nPerPlane) * nRowsPerStrip);
        const ULONGLONG cbStrip = cbPixelRow * nRows;
        if (reader.GetStripByteCounts()[i] != cbStrip) ThrowReaderStatus(TIFF_E_TAG_VALUE);
        if (ULONGLONG{reader.GetStripOffsets()[i]} + cbStrip > static_cast<ULONGLONG>(nSize))
            ThrowReaderStatus(TIFF_E_RANGE);
        cbTotal += cbStrip;
    }
    if (cbTotal > static_cast<ULONGLONG>(nSize)) ThrowReaderStatus(TIFF_E_RANGE);

    CDibBuffer out;
    if (!out.Create(static_cast<int>(nWidth), static_cast<int>(nHeight), 24)) throw READER_E_SYSTEM;
    std::vector<BYTE> strip;
    for (DWORD plane = 0; plane < nPlanes; ++plane) {
        for (DWORD s = 0; s < nPerPlane; ++s) {
            const DWORD index = plane * nPerPlane + s;
            const DWORD nFirstRow = s * nRowsPerStrip;
            const DWORD nRows = std::min(nRowsPerStrip, nHeight - nFirstRow);
            const DWORD cbStrip = reader.GetStripByteCounts()[index];
            strip.resize(cbStrip);
            ThrowReaderStatus(pIo->Seek(reader.GetStripOffsets()[index]));
            ThrowReaderStatus(pIo->ReadBytes(cbStrip, strip.data()));
            for (DWORD r = 0; r < nRows; ++r) {
                const BYTE* pIn = strip.data() + static_cast<size_t>(r) * cbPixelRow;
                BYTE* pOut = out.m_pPixels + static_cast<size_t>(nFirstRow + r) * out.m_nStride;
                if (nPlanes == 1) {
                    for (DWORD x = 0; x < nWidth; ++x, pIn += 3, pOut += 3) {
                        pOut[0] = pIn[2];
                        pOut[1] = pIn[1];
                        pOut[2] = pIn[0];
                    }
                } else {
                    // Planes come red, green, blue; the DIB keeps blue first.
                    BYTE* pChannel = pOut + (2 - plane);
                    for (DWORD x = 0; x < nWidth; ++x, pChannel += 3)
                        *pChannel = pIn[x];
                }
            }
        }
    }
    dib = std::move(out);
}

void ReadYCbCrStripPicture(CIfd& ifd, CDibBuffer& dib) {
    CStripReader reader(&ifd);
    ThrowReaderStatus(reader.OpenYCbCr(kStripTags));
    CRgbBuffer rgb;
    ThrowReaderStatus(reader.ReadAsRgb(rgb));
    RgbBufferToDib(rgb, dib);
}

void DecodeJpegStream(CByteStream& stream, CDibBuffer& dib) {
    ThrowReaderStatus(stream.Seek(0));
    CJpegMarkerParser parser(&stream);
    ThrowReaderStatus(parser.ParseHeader());
    DecodeParsedJpeg(parser, dib);
}

void DecodeParsedJpeg(CJpegMarkerParser& parser, CDibBuffer& dib) {
    // Converted straight into the DIB's rows, blue first; every pixel is
    // written before the picture is handed out.
    CDibBuffer out;
    if (!out.CreateForOverwrite(parser.GetWidth(), parser.GetHeight(), 24)) throw READER_E_SYSTEM;
    CRgbBuffer rows;
    ThrowReaderStatus(
        rows.Wrap(out.m_pPixels, out.m_nWidth, out.m_nHeight, CRgbBuffer::kLayoutPadded24));
    if (rows.m_iStride != out.m_nStride) throw READER_E_SYSTEM;
    const LONG nWidth = parser.GetWidth(), nHeight = parser.GetHeight();
    // Large pictures are converted in bands of rows on the band pool while
    // the rest of the picture decodes; a band starts on an even row, so that
    // it starts a chroma row too, and waits for the rows it reads: its own and
    // the pair below, whose chroma row finishes its last row.
    const int nBands = int64_t{nWidth} * nHeight >= kParallelConvertPixels
                           ? std::min<int>(BandThreads(), nHeight / kMinBandRows)
                           : 1;
    auto bandTop = [&](int band) {
        return band >= nBands ? nHeight
                              : static_cast<LONG>(int64_t{nHeight} * band / nBands) & ~LONG{1};
    };
    std::mutex lock;
    std::condition_variable decoded;
    const CYCbCrBuffer* pPicture = nullptr;
    LONG nRowsDone = 0;
    bool bFinished = false;
    int nDecodeStatus = TIFF_OK;
    std::unique_ptr<CYCbCrBuffer> spPicture;
    std::vector<int> aStatus(static_cast<size_t>(nBands), 0);
    auto decode = [&] {
        // The waiting bands are woken only when the next of them can start,
        // not after every MCU row.
        int nNextBand = 0;
        const int status = parser.DecodeAll(spPicture, [&](const CYCbCrBuffer& picture, LONG n) {
            if (nNextBand >= nBands || n < std::min(bandTop(nNextBand + 1) + 2, nHeight)) return;
            while (nNextBand < nBands && n >= std::min(bandTop(nNextBand + 1) + 2, nHeight))
                ++nNextBand;
            {
                std::lock_guard<std::mutex> hold(lock);
                pPicture = &picture;
                nRowsDone = n;
            }
            decoded.notify_all();
        });
        {
            std::lock_guard<std::mutex> hold(lock);
            nDecodeStatus = status;
            bFinished = true;
        }
        decoded.notify_all();
    };
    auto convert = [&](int band) {
        const LONG nTop = bandTop(band), nBottom = bandTop(band + 1);
        {
            std::unique_lock<std::mutex> hold(lock);
            const LONG nNeeded = std::min(nBottom + 2, nHeight);
            decoded.wait(hold, [&] { return bFinished || nRowsDone >= nNeeded; });
            if (bFinished && nDecodeStatus != TIFF_OK) return;
        }
        std::unique_ptr<CYCbCrConverter> spConverter(MakeBgrConverter(pPicture->m_aCoefficients));
        int& status = aStatus[static_cast<size_t>(band)];
        if (!spConverter) {
            status = READER_E_SYSTEM;
            return;
        }
        status = spConverter->SetTarget(&rows, 0, nTop, nWidth, nBottom - nTop);
        if (status == 0) status = spConverter->ConvertBandOf(pPicture, 0, nTop);
    };
    // Band 0 decodes; it is handed out first, so the bands that wait for its
    // rows never hold back the decode.
    if (nBands > 1) {
        RunBands(nBands + 1, [&](int band) {
            if (band == 0)
                decode();
            else
                convert(band - 1);
        });
    } else {
        decode();
        convert(0);
    }
    spPicture.reset();
    ThrowReaderStatus(nDecodeStatus);
    for (const int status : aStatus) {
        if (status == READER_E_SYSTEM) throw READER_E_SYSTEM;
        ThrowReaderStatus(status);
    }
    dib = std::move(out);
}

void DecodeStructureThumbnail(CTiffStructure& tiff, CDibBuffer& dib) {
    ReadStructureThumbnail(tiff, &dib);
}

void CheckStructureThumbnail(CTiffStructure& tiff) {
    ReadStructureThumbnail(tiff, nullptr);
}
