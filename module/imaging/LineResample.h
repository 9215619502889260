// Linear stretch and exact area-average shrink of one line of four-channel
// samples; the small-picture scaler works pixel by pixel with it.
#pragma once

#include <cstdint>

struct LineSample {
    uint32_t c[4];
};

// Scales source (sourceLength samples) to destination (destinationLength
// samples): a copy, StretchLine or ShrinkLine. Lengths below 1 write nothing.
void ResampleLine(LineSample* destination, const LineSample* source, int destinationLength,
                  int sourceLength);
// destinationLength > sourceLength: the ends keep the end samples.
void StretchLine(LineSample* destination, const LineSample* source, int destinationLength,
                 int sourceLength);
// destinationLength < sourceLength: each output averages the source area it covers.
void ShrinkLine(LineSample* destination, const LineSample* source, int destinationLength,
                int sourceLength);
