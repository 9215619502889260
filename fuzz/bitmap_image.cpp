// BMP file images and packed DIB resources through CBitmapImage, then the
// operations that walk the loaded pixels.
#include <cstddef>
#include <cstdint>

#include "module/toolkit/BitmapImage.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    CBitmapImage image;
    if (image.LoadFromMemory(data, size)) {
        image.ReplaceColor(0, 0xFFFFFF);
        image.SetPixelIndex(image.GetWidth() - 1, image.GetHeight() - 1, 1);
        image.GetPixelRGB(0, 0);
    }
    return 0;
}
