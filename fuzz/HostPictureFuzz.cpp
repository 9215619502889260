// The host image processor's readers of photo bytes: the BMP reader, the KRW
// preview, the JPEG decode through libturbojpeg and the metadata reads.
#include <cstddef>
#include <cstdint>
#include <string>

#include "hostapp/QVLTAdjust/PhotoMetadata.h"
#include "hostapp/QVLTAdjust/PictureCodecs.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    qvlt::host::BgrPicture pic;
    if (qvlt::host::DecodeBmp(bytes, pic)) {
        // Any orientation of what was read stays inside the picture.
        qvlt::host::Orient(pic, static_cast<int>(size % 9));
    }
    std::string preview;
    if (qvlt::host::KrwPreview(bytes, preview)) qvlt::host::DecodeJpeg(preview, pic);
    qvlt::host::DecodeJpeg(bytes, pic);
    qvlt::host::ReadOrientation(bytes);
    qvlt::host::PhotoFacts facts;
    qvlt::host::ReadPhotoFactsFromMemory(bytes, facts);
    return 0;
}
