// Loads arbitrary bytes as a TIFF structure and copies its tags into the full
// and the minimal Exif tag store, then derives the quality class and the
// colour-space flags; the bytes are also tried as an ICC profile.
#include <cstdint>

#include "module/exif/ExifTagStore.h"
#include "module/exif/TiffStructure.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 1 << 20) return 0;
    (void)IsAdobeRgbProfile(data, size);
    CMemoryStream stream;
    if (stream.Assign(static_cast<DWORD>(size), data) != TIFF_OK) return 0;
    CTiffIo io(&stream);
    CTiffStructure tiff;
    if (tiff.Load(&io) != TIFF_OK) return 0;
    CExifTagStore full;
    CMinimalExifTagStore minimal;
    for (CExifTagStore* pStore : {&full, static_cast<CExifTagStore*>(&minimal)}) {
        try {
            pStore->Load(tiff);
        } catch (int) {
            // Refused files end here; what was copied so far stays usable.
        }
        (void)pStore->GetQualityClass();
        (void)pStore->IsInteropR03();
        (void)pStore->IsIccAdobeRgb();
    }
    return 0;
}
