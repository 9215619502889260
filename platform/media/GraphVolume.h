// The audio volume of the filter graph in hundredths of a decibel (-10000
// silent, 0 full) against the linear amplitude factor of the sound path:
// factor = 10^(volume / 2000), i.e. decibels / 20.
#pragma once

#include "kernel/wintypes.h"

#include <algorithm>
#include <cmath>

namespace qvlt::media {

inline constexpr LONG kSilentVolume = -10000;

inline double LinearVolume(LONG hundredthsDb) {
    return hundredthsDb <= kSilentVolume ? 0.0 : std::pow(10.0, double(hundredthsDb) / 2000.0);
}

// Rounded, so that a volume set is the volume read back.
inline LONG DecibelVolume(double linear) {
    if (!(linear > 0.0)) return kSilentVolume;
    const double v = std::round(2000.0 * std::log10(linear));
    return LONG(std::clamp(v, double(kSilentVolume), 0.0));
}

} // namespace qvlt::media
