// The raw file library over arbitrary bytes: header, file information,
// parameter directory and preview, as the raw camera file reader asks for them.
#include "module/rawfile/KrwContext.h"
#include "module/rawfile/KrwLibrary.h"

#include <cstdint>
#include <memory>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool initialised = KrwInitialize(nullptr) == KRW_OK;
    if (!initialised) return 0;
    KrwHandle handle{};
    if (KrwOpenStream(std::make_unique<CKrwMemoryStream>(data, size), &handle) != KRW_OK) return 0;
    KrwInfo info{};
    KrwHeaderRecord header{};
    uint8_t pictureSize[KRW_PICTURE_SIZE_BYTES];
    if (KrwGetInfo(&handle, &info) == KRW_OK && KrwGetHeader(&handle, &header) == KRW_OK) {
        (void)KrwGetPictureSize(&handle, pictureSize);
        (void)KrwGetPictureSize(&handle, pictureSize); // a failed read is tried again
        // The reader sizes the buffer from the file information; keep it to what a file can hold.
        if (info.dwPreviewLength <= size + 4096) {
            std::vector<uint8_t> preview(info.dwPreviewLength + 1);
            (void)KrwReadPreview(&handle, preview.data());
        }
    } else {
        (void)KrwGetPictureSize(&handle, pictureSize);
    }
    (void)KrwClose(&handle);
    return 0;
}
