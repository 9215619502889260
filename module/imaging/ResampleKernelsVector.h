// Vector-unit forms of the inner loops of the row and column passes, chosen
// at run time; they give the same bytes as the plain loops.
#pragma once

#include <cstddef>
#include <cstdint>

struct VectorPasses {
    // Middle columns from ... to - 1 of an N-tap row pass (index N - 4) while
    // every load of a column stays below endByte of the row, into the slot row
    // out; returns the first column not done. A column's store may spill over
    // the next column's first sample.
    int (*middle[5])(const uint8_t* row, int from, int to, int endByte, int16_t* out,
                     const int16_t* weights, const int16_t* positions);
    // Leading samples of a column pass over slots 0 ... taps - 1 (stride
    // samples apart), in groups of sixteen; returns the first sample not done.
    int (*column)(uint8_t* destination, int samples, const int16_t* ring, size_t stride,
                  const int16_t slotWeight[8], int taps);
    // Leading pixels of AverageBoxPairs, in groups of eight, while the
    // four-byte loads stay inside rowBytes; returns the first pixel not done.
    int (*boxPairs)(const uint8_t* row0, const uint8_t* row1, const int32_t* first,
                    const int32_t* second, int count, int rowBytes, uint8_t* out);
};

// The AVX2 forms, or null when the processor lacks AVX2.
const VectorPasses* Avx2Passes();
