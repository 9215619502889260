/*
 * Changes the length of one line of four-channel samples in integer arithmetic, with divisions
 * that truncate. ResampleLine picks a copy, StretchLine or ShrinkLine by comparing the lengths,
 * and the latter two return without writing when called for the wrong direction. Source and
 * destination must not overlap, since outputs are written before all inputs are read.
 */
#include "module/imaging/LineResample.h"

#include <algorithm>

void ResampleLine(LineSample* destination, const LineSample* source, int destinationLength,
                  int sourceLength) {
    if (destinationLength < 1 || sourceLength < 1) return;
    if (destinationLength == sourceLength)
        std::copy(source, source + sourceLength, destination);
    else if (destinationLength > sourceLength)
        StretchLine(destination, source, destinationLength, sourceLength);
    else
        ShrinkLine(destination, source, destinationLength, sourceLength);
}

void StretchLine(LineSample* destination, const LineSample* source, int destinationLength,
                 int sourceLength) {
    const uint32_t a = destinationLength;
    const uint32_t b = sourceLength;
    if (a <= b || b < 1) return;
    // Output i sits at source position i * (b - 1) / (a - 1); in units of 1 / L
    // with L = 2 (a - 1), w is the distance past source sample prev.
    const uint32_t span = 2 * (a - 1);
    // Starting at half of span with cur and prev equal makes the first output the first sample.
    // From 2 samples to 4, the outputs are s0, (5 * s0 + s1) / 6, (s0 + 5 * s1) / 6 and s1.
    uint32_t w = a - 1;
    uint32_t cur = 0, prev = 0, k = 0;
    for (uint32_t i = 0; i < a; ++i) {
        for (int c = 0; c < 4; ++c)
            destination[i].c[c] = (source[cur].c[c] * w + source[prev].c[c] * (span - w)) / span;
        w += 2 * b;
        // One subtraction is enough, because 2 * b is at most span when a > b.
        if (w >= span) {
            w -= span;
            ++k;
            prev = k - 1;
            cur = std::min(k, b - 1);
        }
    }
}

void ShrinkLine(LineSample* destination, const LineSample* source, int destinationLength,
                int sourceLength) {
    const uint32_t a = destinationLength;
    const uint32_t b = sourceLength;
    if (a >= b || a < 1) return;
    // Every source sample carries weight a, every output collects weight b.
    uint32_t used = 0, i = 0;
    uint32_t acc[4] = {};
    for (uint32_t o = 0; o < a; ++o) {
        // The strict comparison leaves the completing sample to the code below, so the last output
        // ends exactly on source[b - 1] and nothing past it is read.
        while (used + a < b) {
            for (int c = 0; c < 4; ++c)
                acc[c] += a * source[i].c[c];
            used += a;
            ++i;
        }
        const uint32_t r = b - used;
        for (int c = 0; c < 4; ++c)
            destination[o].c[c] = (acc[c] + r * source[i].c[c]) / b;
        // What is left of the shared sample starts the next output. From 5 samples to 2, s2 is
        // split evenly: (2 * s0 + 2 * s1 + s2) / 5, then (s2 + 2 * s3 + 2 * s4) / 5.
        used = a - r;
        for (int c = 0; c < 4; ++c)
            acc[c] = used * source[i].c[c];
        ++i;
    }
}
