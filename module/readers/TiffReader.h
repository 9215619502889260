// Reader of TIFF files. Three decoders are tried in turn: the Exif TIFF
// decoder (files with an Exif directory), the RGB TIFF decoder (plain
// uncompressed 8-bit RGB strips) and the wide TIFF decoder (16-bit samples,
// through the 16-bit TIFF library). A decoder's refusal (-5000, -5001, -5002)
// moves on to the next; any other thrown integer ends the open.
#pragma once

#include "module/readers/DecoderReader.h"

#include <memory>

class CReaderFileStream;
class CDibBuffer;
class CExifTagStore;

class CTiffDecoder {
public:
    virtual ~CTiffDecoder() = default;
    virtual void Parse() = 0;
    // 1 when the store was loaded from the file's structure.
    virtual int LoadTags(CExifTagStore& tags) = 0;
    virtual void DecodePicture(CDibBuffer& picture) = 0;
    virtual void DecodeThumbnail(CDibBuffer&) {}
    virtual void OpenEmbedded(int, std::shared_ptr<CMediumReader>& slot) { slot.reset(); }
    virtual int IsRgb() { return 1; }
    virtual void GetSize(int* pnWidth, int* pnHeight) = 0;
    virtual int GetBitsPerPixel() { return 24; }
    virtual int GetOrientation() { return 1; }
    virtual int GetThumbnailOrientation() { return 1; }
};

class CTiffReader : public CDecoderReader<CTiffDecoder> {
public:
    CTiffReader();
    ~CTiffReader() override;

    // The imaging library's picture; the wide TIFF decoder's for a wide TIFF.
    void LoadPicture(std::string path, CDibBuffer& picture) override;
    int ReadInfo(std::string path, MediumInfo& info, CExifTagStore* pTags) override;

    std::shared_ptr<CReaderFileStream> m_spFile;
    std::shared_ptr<CTiffDecoder> m_spDecoder;

protected:
    CTiffDecoder& OpenDecoder(const std::string& path) override;
};

// A new TIFF reader; throws READER_E_SYSTEM when memory is short.
CMediumReader* CreateTiffReader();
