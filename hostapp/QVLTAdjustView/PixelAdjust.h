// The arithmetic of the adjust window: brightness, contrast and saturation
// on 24-bit pixels.
#pragma once

#include <cstddef>
#include <cstdint>

namespace qvlt::host {

// Each level runs from -100 to 100; 0 leaves the pixel as it is.
struct AdjustLevels {
    int nBrightness = 0; // adds nBrightness * 255 / 100 to each channel
    int nContrast = 0;   // scales the distance from mid-grey by (100 + c) / 100
    int nSaturation = 0; // scales the distance from the pixel's luma by (100 + s) / 100
    bool IsNeutral() const { return nBrightness == 0 && nContrast == 0 && nSaturation == 0; }
};

constexpr int kAdjustLevelMin = -100;
constexpr int kAdjustLevelMax = 100;

struct Bgr {
    uint8_t b, g, r;
};

// Brightness first, then contrast around 128, then saturation around the
// luma (0.299 R + 0.587 G + 0.114 B) of the pixel as it is by then; one
// clamp to 0..255 at the end. Levels outside the range are taken at its ends.
Bgr AdjustPixel(Bgr pixel, const AdjustLevels& levels);

// The same on rows of blue-green-red bytes, nPixels of them.
void AdjustPixels(uint8_t* pBgr, size_t nPixels, const AdjustLevels& levels);

} // namespace qvlt::host
