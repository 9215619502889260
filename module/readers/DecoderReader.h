// A reader that answers from one decoder object, made when its file is first
// opened: the "open, then ask the decoder" calls of the JPEG, TIFF and raw
// readers, written once.
#pragma once

#include "module/exif/ExifTagStore.h"
#include "module/readers/MediumReader.h"

#include <memory>
#include <string>

// TDecoder offers LoadTags (1 when the store was loaded from the file's
// structure), DecodePicture, DecodeThumbnail, GetOrientation and
// GetThumbnailOrientation, and OpenEmbedded when its files embed readers.
template <class TDecoder> class CDecoderReader : public CMediumReader {
public:
    void LoadPicture(std::string path, CDibBuffer& picture) override {
        OpenDecoder(path).DecodePicture(picture);
    }
    void LoadThumbnail(std::string path, CDibBuffer& thumbnail) override {
        OpenDecoder(path).DecodeThumbnail(thumbnail);
    }
    int ReadTags(std::string path, CExifTagStore& tags) override {
        TDecoder& decoder = OpenDecoder(path);
        tags.ClearAll();
        return decoder.LoadTags(tags);
    }
    void OpenEmbedded(std::string path, int nElement,
                      std::shared_ptr<CMediumReader>& slot) override {
        if constexpr (requires(TDecoder & decoder) { decoder.OpenEmbedded(nElement, slot); })
            OpenDecoder(path).OpenEmbedded(nElement, slot);
        else
            CMediumReader::OpenEmbedded(path, nElement, slot);
    }
    int GetOrientation(std::string path) override { return OpenDecoder(path).GetOrientation(); }
    int GetThumbnailOrientation(std::string path) override {
        return OpenDecoder(path).GetThumbnailOrientation();
    }

protected:
    // Opens the file on the first call (throwing what the open throws); the
    // decoder then answers every call of the reader.
    virtual TDecoder& OpenDecoder(const std::string& path) = 0;
};
