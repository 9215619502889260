// Arbitrary bytes as a JPEG file through the JPEG reader: the Exif parse, the
// thumbnail rule (JPEG, YCbCr or RGB strips), the plain fallback and the
// picture decode after either parse.
#include "module/readers/JpegReader.h"
#include "fuzz/FuzzInputFile.h"
#include "module/exif/ExifTagStore.h"
#include "module/runtime/DibBuffer.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <unistd.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string path = WriteFuzzInputFile("jpegreader", ".jpg", data, size);
    if (path.empty()) return 0;
    try {
        CJpegReader reader;
        MediumInfo info{};
        CExifTagStore tags;
        reader.ReadInfo(path, info, &tags);
        (void)reader.GetOrientation(path);
        (void)reader.GetThumbnailOrientation(path);
        CDibBuffer thumbnail;
        reader.LoadThumbnail(path, thumbnail);
    } catch (int) {
    }
    try {
        CJpegReader reader;
        CDibBuffer picture;
        reader.LoadPicture(path, picture);
    } catch (int) {
    }
    std::remove(path.c_str());
    return 0;
}
