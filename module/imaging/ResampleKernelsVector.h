// Vector-unit forms of the inner loops of the row and column passes, chosen
// at run time; they give the same bytes as the plain loops.
#pragma once

#include <cstdint>

struct VectorPasses {
    // Middle columns from ... to - 1 of an N-tap row pass (index N - 4) while
    // every load of a column stays below endByte of the row; returns the first
    // column not done.
    int (*middle[5])(const uint8_t* row, int from, int to, int endByte, int16_t* const rings[3],
                     int slot, const int16_t* weights, const int16_t* positions);
    // Leading columns of a column pass, in groups of eight; returns the first
    // column not done.
    int (*column)(uint8_t* destination, int width, int16_t* const rings[3],
                  const int16_t slotWeight[8]);
    // Leading pixels of AverageBoxPairs, in groups of eight, while the
    // four-byte loads stay inside rowBytes; returns the first pixel not done.
    int (*boxPairs)(const uint8_t* row0, const uint8_t* row1, const int32_t* first,
                    const int32_t* second, int count, int rowBytes, uint8_t* out);
};

// The AVX2 forms, or null when the processor lacks AVX2.
const VectorPasses* Avx2Passes();
