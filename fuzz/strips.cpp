// Arbitrary bytes as a TIFF structure whose first directory is read as a
// YCbCr strip picture, converted to RGB, and its strips copied elsewhere.
#include "module/exif/ByteStream.h"
#include "module/exif/Ifd.h"
#include "module/exif/TiffIo.h"
#include "module/imaging/StripReader.h"
#include "module/toolkit/RgbBuffer.h"

#include <cstddef>
#include <cstdint>
#include <memory>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    CMemoryStream stream;
    if (stream.Assign(static_cast<DWORD>(size), data) != 0) return 0;
    CTiffIo io(&stream);
    if (io.ReadHeader() != 0) return 0;
    CIfd ifd(&io);
    // ReadHeader has to succeed before this, since the offset of the first directory comes from
    // the header.
    if (ifd.Load(io.GetFirstIfdOffset()) != 0) return 0;
    CStripReader reader(&ifd);
    if (reader.OpenYCbCr(nullptr) == 0) {
        CRgbBuffer rgb;
        (void)reader.ReadAsRgb(rgb);
        std::unique_ptr<CYCbCrBuffer> band;
        // The decoded bands are dropped; the first nonzero status ends the loop.
        while (reader.ReadBand(band, 8) == 0) {
        }
    }
    CMemoryStream out;
    if (out.Allocate(1 << 16) != 0) return 0;
    CTiffIo outIo(&out);
    if (outIo.WriteHeader() != 0) return 0;
    CIfd destination(&outIo);
    // Tag 273 is StripOffsets and 279 is StripByteCounts. The copier needs both entries in the
    // destination, so they are added first, each with the source's strip count and the type of its
    // offsets. Counts of 0 and of 64 or more skip the copy.
    const DWORD count = ifd.GetCount(273);
    if (count != 0 && count < 64 && destination.AddEntry(273, ifd.GetType(273), count) == 0 &&
        destination.AddEntry(279, ifd.GetType(273), count) == 0)
        (void)CStripCopier(&ifd, &destination).CopyStrips();
    return 0;
}
