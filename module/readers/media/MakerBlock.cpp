/*
 * Loads a maker's directory block out of a file into a tag store, and decodes a JPEG held in
 * memory to a 24-bit picture. LoadMakerBlock throws on failure and leaves the loaded structure
 * with the caller; LoadMakerTags wraps it, keeps only the tags and answers false for a bad block.
 * DecodeJpegToDib is independent of both and works on bytes alone.
 */
#include "module/readers/media/MakerBlock.h"

#include <algorithm>
#include <memory>

#include "module/exif/ExifTagStore.h"
#include "module/exif/FileStreamAdapter.h"
#include "module/exif/KnownTags.h"
#include "module/imaging/YCbCrBuffer.h"
#include "module/jpeg/JpegMarkerParser.h"
#include "module/readerstream/ReaderFileStream.h"
#include "module/runtime/DibBuffer.h"
#include "module/toolkit/RgbBuffer.h"

namespace {

constexpr int kResolutionInches = 2;
constexpr int kResolutionCentimetres = 3;

} // namespace

void LoadMakerBlock(const std::string& path, DWORD offset, DWORD size, CBareTiffStructure& tiff,
                    CExifTagStore& tags) {
    std::unique_ptr<CReaderFileStream> pFile(OpenReaderFile(path));
    CFileStreamAdapter adapter(*pFile);
    ThrowReaderStatus(tiff.LoadBareDirectory(adapter, offset, size));
    tags.Load(tiff);
    // The tag may be absent; when present its value must be 2 or 3, else the whole block is
    // rejected.
    if (tags.m_tagsPrimary.Find(TAG_RESOLUTION_UNIT)) {
        const int unit = tags.m_tagsPrimary.GetShort(TAG_RESOLUTION_UNIT);
        if (unit != kResolutionInches && unit != kResolutionCentimetres) throw READER_E_DAMAGED;
    }
}

bool LoadMakerTags(const std::string& path, DWORD offset, DWORD size, CExifTagStore& tags) {
    try {
        CBareTiffStructure tiff;
        LoadMakerBlock(path, offset, size, tiff, tags);
        return true;
    } catch (int code) {
        if (code == 1 || code == -1) throw;
        // The store may already be filled when the resolution unit is rejected, so it is emptied
        // before answering false.
        tags.ClearAll();
        return false;
    }
}

void DecodeJpegToDib(const BYTE* pJpeg, DWORD cbJpeg, CDibBuffer& picture) {
    CMemoryStream stream;
    ThrowReaderStatus(stream.Assign(cbJpeg, pJpeg));
    ThrowReaderStatus(stream.Seek(0));
    CJpegMarkerParser parser(&stream);
    ThrowReaderStatus(parser.ParseHeader());
    std::unique_ptr<CYCbCrBuffer> pPlanes;
    ThrowReaderStatus(parser.DecodeAll(pPlanes));
    if (!pPlanes) throw READER_E_DAMAGED;
    std::unique_ptr<CRgbBuffer> pRgb(pPlanes->ToRgbBuffer());
    if (!pRgb || !pRgb->m_pPixels) throw READER_E_SYSTEM;
    // The decoded planes are padded to whole chroma blocks; the frame's size counts.
    const int width = std::min<int>(parser.GetWidth(), pRgb->m_iWidth);
    // A 100 by 75 frame decoded into 112 by 80 planes gives a 100 by 75 picture; taking the
    // smaller value also keeps the copy inside the planes.
    const int height = std::min<int>(parser.GetHeight(), pRgb->m_iHeight);
    // Created only after decoding succeeded, so an earlier failure leaves the caller's picture as
    // it was.
    if (!picture.Create(width, height, 24)) throw READER_E_SYSTEM;
    for (int y = 0; y < height; ++y) {
        // Rows are located by each buffer's own stride, which need not be three times the width.
        const uint8_t* pIn = pRgb->m_pPixels + size_t(y) * size_t(pRgb->m_iStride);
        BYTE* pOut = picture.m_pPixels + size_t(y) * size_t(picture.m_nStride);
        for (int x = 0; x < width; ++x) {
            // Red and blue change places, as a DIB stores blue first: input bytes 10, 20, 30
            // become 30, 20, 10.
            pOut[3 * x] = pIn[3 * x + 2];
            pOut[3 * x + 1] = pIn[3 * x + 1];
            pOut[3 * x + 2] = pIn[3 * x];
        }
    }
}
