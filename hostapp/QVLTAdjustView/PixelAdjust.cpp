#include "hostapp/QVLTAdjustView/PixelAdjust.h"

#include <algorithm>

namespace qvlt::host {

namespace {

// Budget: a channel after brightness lies in -255..510, after contrast
// (factor at most 200/100) in -893..893, the luma in the same range, and
// the saturation step multiplies a difference of at most 1786 by 200: all
// well inside 32 bits.
constexpr int kPercent = 100;
constexpr int kLumaR = 299, kLumaG = 587, kLumaB = 114, kLumaScale = 1000;

int Level(int v) {
    return std::clamp(v, kAdjustLevelMin, kAdjustLevelMax);
}

// n / d rounded to the nearest, halves away from zero (d > 0).
int DivRound(int n, int d) {
    return n >= 0 ? (n + d / 2) / d : -((-n + d / 2) / d);
}

uint8_t Clamp8(int v) {
    return static_cast<uint8_t>(std::clamp(v, 0, 255));
}

} // namespace

Bgr AdjustPixel(Bgr pixel, const AdjustLevels& levels) {
    const int offset = DivRound(Level(levels.nBrightness) * 255, kPercent);
    const int contrast = kPercent + Level(levels.nContrast);
    const int saturation = kPercent + Level(levels.nSaturation);

    int c[3] = {pixel.r, pixel.g, pixel.b};
    for (int& v : c)
        v = 128 + DivRound((v + offset - 128) * contrast, kPercent);
    const int luma = DivRound(kLumaR * c[0] + kLumaG * c[1] + kLumaB * c[2], kLumaScale);
    for (int& v : c)
        v = luma + DivRound((v - luma) * saturation, kPercent);
    return Bgr{Clamp8(c[2]), Clamp8(c[1]), Clamp8(c[0])};
}

void AdjustPixels(uint8_t* pBgr, size_t nPixels, const AdjustLevels& levels) {
    if (levels.IsNeutral()) return;
    for (size_t i = 0; i < nPixels; ++i, pBgr += 3) {
        const Bgr out = AdjustPixel(Bgr{pBgr[0], pBgr[1], pBgr[2]}, levels);
        pBgr[0] = out.b;
        pBgr[1] = out.g;
        pBgr[2] = out.r;
    }
}

} // namespace qvlt::host
