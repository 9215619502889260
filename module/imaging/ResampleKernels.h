// Separable cubic convolution in fixed point: the sampled kernel, the weight,
// position and run tables of filters of 4 to 8 taps, the horizontal row pass
// that fills the ring and the vertical column pass that writes destination
// rows.
//
// The ring holds RING_SLOTS filtered rows, slot k from RingStride(width) * k
// on, each laid out like a destination row: channel c of output column x at
// 3x + c. The row pass stores whole pixels and the column pass reads runs of
// samples, and a slot's tail of RING_PAD samples takes the spill of the last
// pixel's store.
//
// Fixed point (all per-pixel work is integer):
//   weight      w * 1024 (WEIGHT_BITS = 10); the positive weights of one record
//               sum to less than 1.2 * 1024 and the negative ones to more than
//               -0.2 * 1024 for every fraction and tap count.
//   row pass    sum(w * p), p <= 255, over at most 8 taps stays below 2^19 in
//               magnitude; it is kept as (sum + 4) >> 4, a sample * 64
//               (1024 / 16), between about -3300 and 19600: a signed 16-bit slot.
//   column pass sum(w * ring) over at most 8 slots: |sum| < 2^11 * 2^15 * 2^3 = 2^29,
//               inside a signed 32-bit sum; the scale is 1024 * 64 = 65536, so a
//               byte is (sum + 32768) >> 16 clipped to 0 ... 255.
#pragma once

#include <cstddef>
#include <cstdint>

namespace resample {

constexpr int WEIGHT_BITS = 10;
constexpr int WEIGHT_ONE = 1 << WEIGHT_BITS; // 1024 stands for 1.0
constexpr int ROW_SHIFT = 4;                 // row sums keep 64 * sample
constexpr int ROW_ROUND = 4;                 // the row sum rounds up from 12/16 of a ring step
constexpr int COLUMN_SHIFT = 2 * WEIGHT_BITS - ROW_SHIFT; // 16
constexpr int COLUMN_ROUND = 1 << (COLUMN_SHIFT - 1);     // 32768

constexpr int RING_SLOTS = 8;   // rows in the ring, one per tap
constexpr int RING_PAD = 4;     // samples after the 3 * width of a slot
constexpr int WEIGHT_SLOTS = 8; // weights per output position

constexpr int KERNEL_STEPS = 4096;        // table entries per pixel of distance
constexpr int KERNEL_ENTRIES = 16384;     // size of the kernel table
constexpr int KERNEL_FILLED = 3 * 4096;   // entries 0 ... 12287 are written
constexpr int KERNEL_TABLE_BYTES = 65536; // KERNEL_ENTRIES floats

// Kernel stretch per tap count: the middle of the scale band that picks that
// count (0.5 for 8 taps); the kernel is read at sigma * distance.
constexpr double SIGMA_4 = 1.0;
constexpr double SIGMA_5 = 0.844;
constexpr double SIGMA_6 = 0.7095;
constexpr double SIGMA_7 = 0.5965;
constexpr double SIGMA_8 = 0.5;

// Taps of an N-tap filter around base b cover b - TapsLeft(N) ... b + TapsRight(N).
constexpr int TapsLeft(int taps) {
    return (taps - 1) / 2;
}
constexpr int TapsRight(int taps) {
    return taps - 1 - TapsLeft(taps);
}

// Samples from one ring slot to the next for rows of `width` output columns.
constexpr size_t RingStride(int width) {
    return 3 * size_t(width) + RING_PAD;
}
// Samples of a ring of `width` columns.
constexpr size_t RingSamples(int width) {
    return RING_SLOTS * RingStride(width);
}

} // namespace resample

// Keys' cubic convolution with parameter a, sampled every 1/4096 pixel:
// entries 0 ... 8191 hold K(i / 4096), entries 8192 ... 12287 hold 0.
void BuildCubicKernel(double a, float* kernel);

// Fills n weight records (8 slots each, the first N used), n positions
// (columnOffset + trunc(f(i))) and m + 1 runs (runs[i] = number of output
// positions whose base floor(f) is i - 1) for scale s, where
// f(i) = (i + 0.5) / s - 0.5.
void BuildWeights4(int columnOffset, int n, int m, float s, int16_t* weights, int16_t* positions,
                   int16_t* runs, const float* kernel);
void BuildWeights5(int columnOffset, int n, int m, float s, int16_t* weights, int16_t* positions,
                   int16_t* runs, const float* kernel);
void BuildWeights6(int columnOffset, int n, int m, float s, int16_t* weights, int16_t* positions,
                   int16_t* runs, const float* kernel);
void BuildWeights7(int columnOffset, int n, int m, float s, int16_t* weights, int16_t* positions,
                   int16_t* runs, const float* kernel);
void BuildWeights8(int columnOffset, int n, int m, float s, int16_t* weights, int16_t* positions,
                   int16_t* runs, const float* kernel);

// The part of a source row that is resampled: pixels first ... first + count - 1
// of the row. Taps outside it take its nearest edge pixel.
struct RowSpan {
    int first;
    int count;
};

// Horizontal pass into ring slot `slot` of output columns 0 ... width - 1.
// row holds packed 3-byte pixels; positions index the whole row. The left
// edge columns are counted from runs, the right edge columns are those whose
// window passes the span's last pixel; only those two groups clamp their taps.
void FilterRow4(const uint8_t* row, RowSpan span, int width, int16_t* ring, int slot,
                const int16_t* weights, const int16_t* positions, const int16_t* runs);
void FilterRow5(const uint8_t* row, RowSpan span, int width, int16_t* ring, int slot,
                const int16_t* weights, const int16_t* positions, const int16_t* runs);
void FilterRow6(const uint8_t* row, RowSpan span, int width, int16_t* ring, int slot,
                const int16_t* weights, const int16_t* positions, const int16_t* runs);
void FilterRow7(const uint8_t* row, RowSpan span, int width, int16_t* ring, int slot,
                const int16_t* weights, const int16_t* positions, const int16_t* runs);
void FilterRow8(const uint8_t* row, RowSpan span, int width, int16_t* ring, int slot,
                const int16_t* weights, const int16_t* positions, const int16_t* runs);

// Vertical pass for destination row y: ring slot k takes weight (phase + k) mod N
// of output position y; writes 3 * width bytes.
void FilterColumn4(uint8_t* destination, int width, const int16_t* ring, const int16_t* weights,
                   int phase, int y);
void FilterColumn5(uint8_t* destination, int width, const int16_t* ring, const int16_t* weights,
                   int phase, int y);
void FilterColumn6(uint8_t* destination, int width, const int16_t* ring, const int16_t* weights,
                   int phase, int y);
void FilterColumn7(uint8_t* destination, int width, const int16_t* ring, const int16_t* weights,
                   int phase, int y);
void FilterColumn8(uint8_t* destination, int width, const int16_t* ring, const int16_t* weights,
                   int phase, int y);

// Box average of boxes at most 2 pixels wide over one or two rows (row1 may be
// row0): pixel j, channel c is (row0[a + c] + row0[b + c] + row1[a + c] +
// row1[b + c]) >> 2 with a = first[j], b = second[j] (byte offsets; b = a for
// a one-pixel box). Counting a lone column or row twice makes the division by
// 4 the truncated mean of the box's 1, 2 or 4 pixels. rowBytes: readable bytes
// of each row.
void AverageBoxPairs(const uint8_t* row0, const uint8_t* row1, const int32_t* first,
                     const int32_t* second, int count, int rowBytes, uint8_t* out);

// Whether the row and column passes use the processor's vector unit where it
// has one (the default); both forms give the same bytes. Set before scaling.
void SetResampleVectorPasses(bool enabled);
bool ResampleVectorPassesAvailable();
