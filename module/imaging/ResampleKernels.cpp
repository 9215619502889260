/*
 * Holds the inner loops of a two-pass picture scaler: a tabulated cubic kernel becomes fixed-point
 * weights per output pixel, source rows are filtered horizontally into a ring of rows, and the
 * ring rows are mixed vertically into destination bytes. The kernel table has to be filled before
 * weights are built, and the row filters need the weights, positions and runs of one such build.
 * Row and column filters derive the ring layout from the width, so both must get the same one.
 * AverageBoxPairs works apart from the ring. Where vector passes are present they do a leading
 * part and the scalar loops finish the rest.
 */
#include "module/imaging/ResampleKernels.h"

#include "module/imaging/ResampleKernelsVector.h"
#include "module/runtime/Compiler.h"

#include <algorithm>
#include <cmath>

using namespace resample;

// Tabulates half of the symmetric kernel, KERNEL_STEPS entries per unit of distance, so callers
// look up |x|. With a = -0.75, a point midway between two pixels gets 0.59375 from each near pixel
// and -0.09375 from each far one, which adds up to 1.
void BuildCubicKernel(double a, float* kernel) {
    const long double ka = a;
    // Inner lobe, |x| < 1: (a + 2)|x|^3 - (a + 3)|x|^2 + 1.
    for (int i = 0; i < KERNEL_STEPS; ++i) {
        const long double t = static_cast<long double>(i) / KERNEL_STEPS;
        kernel[i] = static_cast<float>((ka + 2) * t * t * t - (ka + 3) * t * t + 1);
    }
    // Outer lobe, 1 <= |x| < 2: a|x|^3 - 5a|x|^2 + 8a|x| - 4a, written in t = |x| - 1.
    for (int i = 0; i < KERNEL_STEPS; ++i) {
        const long double t = static_cast<long double>(i) / KERNEL_STEPS;
        kernel[KERNEL_STEPS + i] = static_cast<float>(ka * t * t * t - 2 * ka * t * t + ka * t);
    }
    // Beyond the support: read by the outermost taps of stretched kernels.
    std::fill(kernel + 2 * KERNEL_STEPS, kernel + KERNEL_FILLED, 0.0f);
}

namespace {

// Null selects the scalar loops everywhere. The row, column and box filters read this pointer on
// each call.
const VectorPasses* g_pVectorPasses = Avx2Passes();

// Saturates instead of wrapping: 40000 becomes 32767, not -25536.
int16_t ToInt16(long long value) {
    return static_cast<int16_t>(std::clamp<long long>(value, INT16_MIN, INT16_MAX));
}

// Fills WEIGHT_SLOTS weights and one position for each of n outputs, and m + 1 run counts.
// Positions include columnOffset, while runs count bases relative to it.
template <int N>
void BuildWeightsTaps(double sigma, int columnOffset, int n, int m, float s, int16_t* weights,
                      int16_t* positions, int16_t* runs, const float* kernel) {
    constexpr int left = TapsLeft(N);
    const double scale = s;
    const double inv = 1.0 / scale;
    // Aligns pixel centres: output i lies at (i + 0.5) / s - 0.5 in the source, which is e + i /
    // s. For s = 0.5, output 0 lands at 0.5, midway between pixels 0 and 1; for s = 2 it lands at
    // -0.25.
    const double e = (1.0 - scale) / (2.0 * scale);
    // Sigma scales the distance before the lookup, so a value below 1 widens the kernel over more
    // source pixels.
    const double step = KERNEL_STEPS * sigma;

    std::fill(runs, runs + m + 1, int16_t{0});
    // The negated comparison also catches a NaN scale.
    if (!(scale > 0.0) || !std::isfinite(inv)) {
        // No usable scale: every output takes the first pixel.
        std::fill(weights, weights + WEIGHT_SLOTS * size_t(std::max(n, 0)), int16_t{0});
        for (int i = 0; i < n; ++i) {
            positions[i] = ToInt16(columnOffset);
            weights[WEIGHT_SLOTS * i + left] = WEIGHT_ONE;
        }
        // These outputs all have base 0, which is counted in entry 1.
        if (m >= 1) runs[1] = ToInt16(n);
        return;
    }
    for (int i = 0; i < n; ++i) {
        const double f = e + i * inv;
        const double base = std::floor(f);
        const double g = f - base;
        // The cast truncates towards zero, unlike floor: f = -0.25 has base -1 but stores the
        // offset of pixel 0. Only runs[0] records that such a column belongs to base -1, and the
        // row filter relies on it.
        positions[i] = ToInt16(columnOffset + static_cast<long long>(f));

        float k[N];
        double sum = 0.0;
        for (int j = 0; j < N; ++j) {
            const double d = std::fabs(j - left - g);
            // Distances past the table end up on its last entry, which is zero.
            const int index = std::min(static_cast<int>(d * step), KERNEL_FILLED - 1);
            k[j] = kernel[index];
            sum += k[j];
        }
        int16_t* w = weights + WEIGHT_SLOTS * i;
        for (int j = 0; j < N; ++j) {
            // The unstretched Keys kernel already sums to 1; stretched ones are renormalised.
            const double value = N == 4 ? k[j] * static_cast<double>(WEIGHT_ONE)
                                        : k[j] / sum * static_cast<double>(WEIGHT_ONE);
            // Each weight is cut towards zero, so a set may miss WEIGHT_ONE by a few units.
            w[j] = static_cast<int16_t>(static_cast<int>(value));
        }
        std::fill(w + N, w + WEIGHT_SLOTS, int16_t{0});

        // runs[i] counts the positions of base i - 1; bases from m on are not counted.
        const long long b = static_cast<long long>(base);
        // For s = 2 and n = 8 the bases are -1, 0, 0, 1, 1, 2, 2, 3, so with m = 4 the runs are 1,
        // 2, 2, 2, 1.
        if (b + 1 >= 0 && b + 1 <= m) ++runs[b + 1];
    }
}

// Columns whose taps would pass an edge of the span: each tap is clamped onto
// the span, which adds the weights of the taps beyond an edge to the edge pixel.
template <int N>
void FilterEdgeColumns(const uint8_t* row, RowSpan span, int from, int to, int belowFirst,
                       int16_t* out, const int16_t* weights, const int16_t* positions) {
    constexpr int left = TapsLeft(N);
    for (int x = from; x < to; ++x) {
        // Positions of base -1 point at the first pixel.
        const int base = x < belowFirst ? -1 : positions[x] - span.first;
        const int16_t* w = weights + WEIGHT_SLOTS * x;
        int sum0 = 0, sum1 = 0, sum2 = 0;
        for (int j = 0; j < N; ++j) {
            // Clamps at both ends, so a span narrower than the window also works. If left is 1,
            // four taps at base -1 read pixels 0, 0, 0, 1.
            const int tap = std::clamp(base - left + j, 0, span.count - 1);
            const uint8_t* p = row + 3 * (span.first + tap);
            sum0 += w[j] * p[0];
            sum1 += w[j] * p[1];
            sum2 += w[j] * p[2];
        }
        // The result stays signed and unclipped, because negative outer weights can push it below
        // zero; clipping waits for the column pass.
        out[3 * x] = static_cast<int16_t>((sum0 + ROW_ROUND) >> ROW_SHIFT);
        out[3 * x + 1] = static_cast<int16_t>((sum1 + ROW_ROUND) >> ROW_SHIFT);
        out[3 * x + 2] = static_cast<int16_t>((sum2 + ROW_ROUND) >> ROW_SHIFT);
    }
}

// Columns of full windows: no tap leaves the span.
template <int N>
void FilterMiddleColumns(const uint8_t* row, int from, int to, int16_t* out, const int16_t* weights,
                         const int16_t* positions) {
    constexpr int left = TapsLeft(N);
    for (int x = from; x < to; ++x) {
        const uint8_t* p = row + 3 * (positions[x] - left);
        const int16_t* w = weights + WEIGHT_SLOTS * x;
        int sum0 = 0, sum1 = 0, sum2 = 0;
        QVLT_UNROLL(8)
        for (int j = 0; j < N; ++j) {
            sum0 += w[j] * p[3 * j];
            sum1 += w[j] * p[3 * j + 1];
            sum2 += w[j] * p[3 * j + 2];
        }
        out[3 * x] = static_cast<int16_t>((sum0 + ROW_ROUND) >> ROW_SHIFT);
        out[3 * x + 1] = static_cast<int16_t>((sum1 + ROW_ROUND) >> ROW_SHIFT);
        out[3 * x + 2] = static_cast<int16_t>((sum2 + ROW_ROUND) >> ROW_SHIFT);
    }
}

// Splits the columns into left edge, middle and right edge, so that only the edges pay for
// clamping, and writes the filtered row to the given ring slot.
template <int N>
void FilterRowTaps(const uint8_t* row, RowSpan span, int width, int16_t* ring, int slot,
                   const int16_t* weights, const int16_t* positions, const int16_t* runs) {
    constexpr int left = TapsLeft(N);
    constexpr int right = TapsRight(N);
    if (width <= 0 || span.count <= 0) return;

    // Left edge: runs[0] columns of base -1, then runs[1] ... runs[left] of bases 0 ... left - 1.
    const int belowFirst = std::min<int>(width, runs[0]);
    int leftEnd = 0;
    for (int j = 0; j <= left; ++j)
        leftEnd += runs[j];
    // Columns of base -1 must stay in the left edge, since their stored position is one too high.
    // The loop below then adds columns the run counts did not cover.
    leftEnd = std::clamp(leftEnd, belowFirst, width);
    while (leftEnd < width && positions[leftEnd] - left < span.first)
        ++leftEnd;

    // Right edge: the last columns whose window passes the span's last pixel.
    const int last = span.first + span.count - 1;
    // Scanning back from the end relies on positions that never decrease. Stopping at leftEnd
    // keeps a column from being filtered twice.
    int rightStart = width;
    while (rightStart > leftEnd && positions[rightStart - 1] + right > last)
        --rightStart;

    // The middle's vector stores spill past their pixel, so the right edge comes last.
    int16_t* const out = ring + RingStride(width) * size_t(slot);
    FilterEdgeColumns<N>(row, span, 0, leftEnd, belowFirst, out, weights, positions);
    // The vector pass returns the first column it left undone, and the scalar loop continues
    // there. Its table is indexed from four taps upwards.
    int middle = leftEnd;
    if (g_pVectorPasses)
        middle = g_pVectorPasses->middle[N - 4](row, leftEnd, rightStart, 3 * (last + 1), out,
                                                weights, positions);
    FilterMiddleColumns<N>(row, middle, rightStart, out, weights, positions);
    FilterEdgeColumns<N>(row, span, rightStart, width, belowFirst, out, weights, positions);
}

// Tests for a negative sum before shifting, then limits the shifted value to 255.
uint8_t ClipColumnSum(int v) {
    if (v < 0) return 0;
    if ((v >> COLUMN_SHIFT) >= 256) return 255;
    return static_cast<uint8_t>(v >> COLUMN_SHIFT);
}

// Mixes N ring rows into one destination row. The phase rotates the weights to match the slots, so
// rows in the ring need not move when a new one replaces the oldest.
template <int N>
void FilterColumnTaps(uint8_t* destination, int width, const int16_t* ring, const int16_t* weights,
                      int phase, int y) {
    // Slot k takes weight (phase + k) mod N; slots from N on take 0.
    const int16_t* w = weights + WEIGHT_SLOTS * y;
    // The double modulo keeps a negative phase in range: with N = 4 and phase -1, slots 0 to 3
    // take weights 3, 0, 1, 2.
    int16_t slotWeight[RING_SLOTS] = {};
    for (int k = 0; k < N; ++k)
        slotWeight[k] = w[((phase % N + N) % N + k) % N];

    const size_t stride = RingStride(width);
    const int samples = 3 * width;
    // Counts samples, not pixels, because the three channels are treated alike here.
    const int done =
        g_pVectorPasses ? g_pVectorPasses->column(destination, samples, ring, stride, slotWeight, N)
                        : 0;
    for (int i = done; i < samples; ++i) {
        int v = COLUMN_ROUND;
        QVLT_UNROLL(8)
        for (int k = 0; k < N; ++k)
            v += slotWeight[k] * ring[stride * k + i];
        destination[i] = ClipColumnSum(v);
    }
}

} // namespace

// Averages four pixels, two from each row, into one output pixel. The entries of first and second
// are byte offsets, already multiplied by 3. The shift rounds down: 10, 11, 12 and 14 add up to 47
// and give 11.
void AverageBoxPairs(const uint8_t* row0, const uint8_t* row1, const int32_t* first,
                     const int32_t* second, int count, int rowBytes, uint8_t* out) {
    int j = g_pVectorPasses
                ? g_pVectorPasses->boxPairs(row0, row1, first, second, count, rowBytes, out)
                : 0;
    for (; j < count; ++j) {
        const uint8_t* a0 = row0 + first[j];
        const uint8_t* b0 = row0 + second[j];
        const uint8_t* a1 = row1 + first[j];
        const uint8_t* b1 = row1 + second[j];
        uint8_t* o = out + 3 * size_t(j);
        for (int c = 0; c < 3; ++c)
            o[c] = uint8_t((a0[c] + b0[c] + a1[c] + b1[c]) >> 2);
    }
}

// Affects all later filter calls in the process. The pointer is a plain global, so it must not
// change while another thread is filtering. Enabling has no effect where Avx2Passes returns null.
void SetResampleVectorPasses(bool enabled) {
    g_pVectorPasses = enabled ? Avx2Passes() : nullptr;
}

bool ResampleVectorPassesAvailable() {
    return Avx2Passes() != nullptr;
}

// This and the following wrappers pair a tap count with its sigma; the two belong together, as the
// window has to cover the stretched kernel.
void BuildWeights4(int columnOffset, int n, int m, float s, int16_t* weights, int16_t* positions,
                   int16_t* runs, const float* kernel) {
    BuildWeightsTaps<4>(SIGMA_4, columnOffset, n, m, s, weights, positions, runs, kernel);
}
void BuildWeights5(int columnOffset, int n, int m, float s, int16_t* weights, int16_t* positions,
                   int16_t* runs, const float* kernel) {
    BuildWeightsTaps<5>(SIGMA_5, columnOffset, n, m, s, weights, positions, runs, kernel);
}
void BuildWeights6(int columnOffset, int n, int m, float s, int16_t* weights, int16_t* positions,
                   int16_t* runs, const float* kernel) {
    BuildWeightsTaps<6>(SIGMA_6, columnOffset, n, m, s, weights, positions, runs, kernel);
}
void BuildWeights7(int columnOffset, int n, int m, float s, int16_t* weights, int16_t* positions,
                   int16_t* runs, const float* kernel) {
    BuildWeightsTaps<7>(SIGMA_7, columnOffset, n, m, s, weights, positions, runs, kernel);
}
void BuildWeights8(int columnOffset, int n, int m, float s, int16_t* weights, int16_t* positions,
                   int16_t* runs, const float* kernel) {
    BuildWeightsTaps<8>(SIGMA_8, columnOffset, n, m, s, weights, positions, runs, kernel);
}

// Gives each tap count ordinary functions with identical signatures, while the templates stay
// private to this source.
#define QVLT_FILTER_ROW(N)                                                                         \
    void FilterRow##N(const uint8_t* row, RowSpan span, int width, int16_t* ring, int slot,        \
                      const int16_t* weights, const int16_t* positions, const int16_t* runs) {     \
        FilterRowTaps<N>(row, span, width, ring, slot, weights, positions, runs);                  \
    }                                                                                              \
    void FilterColumn##N(uint8_t* destination, int width, const int16_t* ring,                     \
                         const int16_t* weights, int phase, int y) {                               \
        FilterColumnTaps<N>(destination, width, ring, weights, phase, y);                          \
    }

QVLT_FILTER_ROW(4)
QVLT_FILTER_ROW(5)
QVLT_FILTER_ROW(6)
QVLT_FILTER_ROW(7)
QVLT_FILTER_ROW(8)
