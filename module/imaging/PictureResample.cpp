#include "module/imaging/PictureResample.h"

#include "module/imaging/BandPool.h"
#include "module/imaging/ResampleKernels.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

using namespace resample;

namespace {

// Upper scale bounds of the tap counts, compared in single precision like s
// itself, so that an exact ratio on a bound (917 / 1000) picks the longer band.
struct TapBand {
    float minimumScale;
    int taps;
};
constexpr TapBand kTapBands[] = {
    {0.917f, 4}, {0.771f, 5}, {0.648f, 6}, {0.545f, 7}, {0.33f, 8}, {0.0f, 0},
};

using FilterRowFn = void (*)(const uint8_t*, RowSpan, int, int16_t*, int, const int16_t*,
                             const int16_t*, const int16_t*);
using FilterColumnFn = void (*)(uint8_t*, int, const int16_t*, const int16_t*, int, int);
using BuildWeightsFn = void (*)(int, int, int, float, int16_t*, int16_t*, int16_t*, const float*);

struct TapPasses {
    BuildWeightsFn build;
    FilterRowFn row;
    FilterColumnFn column;
};

const TapPasses* PassesFor(int taps) {
    static const TapPasses passes[] = {
        {BuildWeights4, FilterRow4, FilterColumn4}, {BuildWeights5, FilterRow5, FilterColumn5},
        {BuildWeights6, FilterRow6, FilterColumn6}, {BuildWeights7, FilterRow7, FilterColumn7},
        {BuildWeights8, FilterRow8, FilterColumn8},
    };
    return taps >= 4 && taps <= 8 ? &passes[taps - 4] : nullptr;
}

template <class T> std::unique_ptr<T[]> Obtain(size_t count) {
    return std::unique_ptr<T[]>(new (std::nothrow) T[count]());
}

// The checks both engines make first, in their order.
int CheckSizes(const uint8_t* source, int sourceWidth, int sourceHeight, uint8_t* destination,
               int destinationWidth, int destinationHeight, int x0, int y0, int regionWidth,
               int regionHeight) {
    if (!source || sourceWidth < RESAMPLE_MIN_SIDE || sourceHeight < RESAMPLE_MIN_SIDE ||
        sourceWidth > RESAMPLE_MAX_SIDE || sourceHeight > RESAMPLE_MAX_SIDE)
        return RESAMPLE_E_SOURCE_SIZE;
    if (!destination || destinationWidth < RESAMPLE_MIN_SIDE ||
        destinationHeight < RESAMPLE_MIN_SIDE || destinationWidth > RESAMPLE_MAX_SIDE ||
        destinationHeight > RESAMPLE_MAX_SIDE)
        return RESAMPLE_E_DEST_SIZE;
    if (regionWidth < 1 || regionHeight < 1 || regionWidth > sourceWidth ||
        regionHeight > sourceHeight)
        return RESAMPLE_E_REGION_SIZE;
    if (x0 < 0 || y0 < 0 || int64_t{x0} + regionWidth > sourceWidth ||
        int64_t{y0} + regionHeight > sourceHeight)
        return RESAMPLE_E_REGION_PLACE;
    return RESAMPLE_OK;
}

// Bytes from one row to the next in the source and the destination.
struct Strides {
    size_t source;
    size_t destination;
};

bool CubicParameterValid(double a) {
    return a >= -1.5 && a <= -0.5;
}

// Tables shared by both engines: a ring of n columns, n weight records and
// positions, m + 1 runs, and the kernel.
struct RingTables {
    std::unique_ptr<int16_t[]> ring;
    std::unique_ptr<int16_t[]> weights, positions, runs;
    std::unique_ptr<float[]> kernel;

    // The ring first, then weights, positions and runs; the kernel comes last
    // and is obtained by the caller in its own order.
    int Obtain(int n, int m) {
        ring = ::Obtain<int16_t>(RingSamples(n));
        if (!ring) return RESAMPLE_E_RINGS;
        weights = ::Obtain<int16_t>(size_t(WEIGHT_SLOTS) * n);
        if (!weights) return RESAMPLE_E_WEIGHTS;
        positions = ::Obtain<int16_t>(n);
        if (!positions) return RESAMPLE_E_POSITIONS;
        runs = ::Obtain<int16_t>(size_t(m) + 1);
        if (!runs) return RESAMPLE_E_RUNS;
        return RESAMPLE_OK;
    }
    int ObtainKernel() {
        kernel = ::Obtain<float>(KERNEL_ENTRIES);
        return kernel ? RESAMPLE_OK : RESAMPLE_E_RINGS;
    }
};

void CopyRingSlot(int16_t* ring, int width, int from, int to) {
    const size_t stride = RingStride(width);
    std::memcpy(ring + stride * size_t(to), ring + stride * size_t(from),
                3 * size_t(width) * sizeof(int16_t));
}

// Walks the source rows once, keeping the last N horizontally filtered rows in
// the ring slots, and writes every destination row as soon as its window of N
// rows is complete. filterRow(k, slot) filters source row k into a slot. The
// top of the picture repeats its first row, the bottom its last.
template <class FilterRowAt>
void RunRingFilter(int taps, FilterRowAt filterRow, int sourceRows, const TapPasses& passes,
                   RingTables& t, int m, uint8_t* destination, size_t destinationStride,
                   int destinationWidth, int destinationHeight) {
    const int half = taps / 2;
    int k = 0;
    auto fill = [&](int slot) {
        if (k < sourceRows)
            filterRow(k, slot);
        else
            CopyRingSlot(t.ring.get(), destinationWidth, (slot + taps - 1) % taps, slot);
        ++k;
    };
    // Row 0 into slot 0 and its copies, then the rows that complete the first window.
    fill(0);
    const int copies = taps - half + 1;
    for (int slot = 1; slot <= copies; ++slot)
        CopyRingSlot(t.ring.get(), destinationWidth, 0, slot);
    for (int slot = copies + 1; slot < taps; ++slot)
        fill(slot);

    int written = 0;
    for (int slot = 0;; slot = (slot + 1) % taps) {
        fill(slot);
        // Rows of base k - 1 - half end their window at row k - 1, just filled.
        const int index = k - 1 - half + 1;
        // Bases from m on are not in the run table: they take the rest.
        const int count = index <= m ? t.runs[index] : destinationHeight - written;
        for (int i = 0; i < count; ++i) {
            passes.column(destination + destinationStride * written, destinationWidth, t.ring.get(),
                          t.weights.get(), taps - 1 - slot, written);
            if (++written == destinationHeight) return;
        }
    }
}

// Pictures from this many pixels on (the cut or the destination) are scaled
// in bands of destination rows on several threads.
constexpr int64_t PARALLEL_MIN_PIXELS = 2'000'000;
// Each band at least this many destination rows, so that the rows a band
// filters again at its top stay few beside the rows it writes.
constexpr int BAND_MIN_ROWS = 8;

int BandCount(const CropRect& cut, int destinationWidth, int destinationHeight) {
    const int threads = BandThreads();
    if (threads <= 1) return 1;
    const int64_t pixels =
        std::max(int64_t{cut.width} * cut.height, int64_t{destinationWidth} * destinationHeight);
    if (ResampleBandThreadsOverride() == 0 && pixels < PARALLEL_MIN_PIXELS) return 1;
    return std::clamp(destinationHeight / BAND_MIN_ROWS, 1, threads);
}

// The base source row of each destination row, as RunRingFilter meets them:
// runs[i] rows have base i - 1; rows past the run table have base m.
void BaseRows(const int16_t* runs, int m, int destinationHeight, int32_t* bases) {
    int y = 0;
    for (int index = 0; index <= m && y < destinationHeight; ++index)
        for (int i = 0; i < runs[index] && y < destinationHeight; ++i)
            bases[y++] = index - 1;
    while (y < destinationHeight)
        bases[y++] = m;
}

// Destination rows yBegin ... yEnd - 1 with a ring of their own: the window of
// row y holds source rows base - left ... base + half, limited to the cut,
// oldest first from the slot after the newest, so every row gets the ring
// contents and the weight phase that RunRingFilter gives it. A row already in
// another slot is copied instead of filtered again.
template <class FilterRowAt>
void RunRingBand(int taps, FilterRowAt filterRow, int sourceRows, const TapPasses& passes,
                 int16_t* ring, const int16_t* weights, const int32_t* bases, uint8_t* destination,
                 size_t destinationStride, int destinationWidth, int yBegin, int yEnd) {
    const int left = (taps - 1) / 2;
    const int half = taps / 2;
    int held[RING_SLOTS];
    std::fill(held, held + RING_SLOTS, -1);
    auto put = [&](int slot, int row) {
        row = std::clamp(row, 0, sourceRows - 1);
        for (int other = 0; other < taps; ++other)
            if (other != slot && held[other] == row) {
                CopyRingSlot(ring, destinationWidth, other, slot);
                held[slot] = row;
                return;
            }
        filterRow(row, slot);
        held[slot] = row;
    };
    int base = 0, newest = taps - 1;
    for (int y = yBegin; y < yEnd; ++y) {
        const int wanted = bases[y];
        if (y == yBegin || wanted - base >= taps) {
            for (int j = 0; j < taps; ++j)
                put(j, wanted - left + j);
            newest = taps - 1;
        } else {
            while (base < wanted) {
                ++base;
                newest = (newest + 1) % taps;
                put(newest, base + half);
            }
        }
        base = wanted;
        passes.column(destination + destinationStride * y, destinationWidth, ring, weights,
                      taps - 1 - newest, y);
    }
}

// The ring filter in bands of destination rows on the band pool, each band
// with a ring of its own; filterRow(band, k, slot, ring). False when memory
// for the bands is short (nothing is written then).
template <class FilterRowAt>
bool RunRingFilterInBands(int bands, int taps, FilterRowAt filterRow, int sourceRows,
                          const TapPasses& passes, const RingTables& t, int n, int m,
                          uint8_t* destination, size_t destinationStride, int destinationWidth,
                          int destinationHeight) {
    auto bases = Obtain<int32_t>(size_t(destinationHeight));
    std::vector<std::unique_ptr<int16_t[]>> blocks(static_cast<size_t>(bands));
    for (auto& block : blocks) {
        block = Obtain<int16_t>(RingSamples(n));
        if (!block) return false;
    }
    if (!bases) return false;
    BaseRows(t.runs.get(), m, destinationHeight, bases.get());
    RunBands(bands, [&](int band) {
        int16_t* const ring = blocks[size_t(band)].get();
        const int yBegin = int(int64_t{destinationHeight} * band / bands);
        const int yEnd = int(int64_t{destinationHeight} * (band + 1) / bands);
        auto filter = [&](int k, int slot) { filterRow(band, k, slot, ring); };
        RunRingBand(taps, filter, sourceRows, passes, ring, t.weights.get(), bases.get(),
                    destination, destinationStride, destinationWidth, yBegin, yEnd);
    });
    return true;
}

// Exact division of box sums by small pixel counts: q = (sum * M) >> 32 with
// M = floor(2^32 / d) + 1 equals sum / d for every sum <= 255 d as long as
// 255 d^2 < 2^32, that is d < 4104; larger boxes divide.
constexpr uint32_t RECIPROCAL_MAX_COUNT = 4103;

uint64_t Reciprocal(uint32_t count) {
    return (uint64_t{1} << 32) / count + 1;
}

// Box average of the cut down to a grid given by bounds: intermediate pixel
// (j, i) averages columns bound[j] ... bound[j + 1] - 1 and rows bound[i] ...
// bound[i + 1] - 1 of the cut, truncated. Bounds are clamped onto the cut.
class CBoxAverager {
public:
    CBoxAverager(const uint8_t* source, size_t stride, const CropRect& cut, const int32_t* bounds,
                 int outWidth, uint32_t* sums, uint8_t* row)
        : m_pSource(source), m_nStride(stride), m_cut(cut), m_pBounds(bounds),
          m_nOutWidth(outWidth), m_pSums(sums), m_pRow(row) {}

    // Column boxes, narrow sums and reciprocals; false when memory is short.
    bool Prepare() {
        m_columnStart.reset(new (std::nothrow) int32_t[m_nOutWidth]);
        m_columnCount.reset(new (std::nothrow) int32_t[m_nOutWidth]);
        m_narrowSums.reset(new (std::nothrow) uint16_t[size_t(m_cut.width) * 3]);
        m_reciprocals.reset(new (std::nothrow) uint64_t[RECIPROCAL_MAX_COUNT + 1]);
        if (!m_columnStart || !m_columnCount || !m_narrowSums || !m_reciprocals) return false;
        m_reciprocals[0] = 0;
        for (uint32_t d = 1; d <= RECIPROCAL_MAX_COUNT; ++d)
            m_reciprocals[d] = Reciprocal(d);
        int widest = 1;
        for (int j = 0; j < m_nOutWidth; ++j) {
            Clamp(m_pBounds[j], m_pBounds[j + 1], m_cut.width, m_columnStart[j], m_columnCount[j]);
            widest = std::max(widest, m_columnCount[j]);
        }
        m_nWidest = widest;
        if (widest <= 2) {
            // Reductions of less than 4 have boxes of one or two pixels: their
            // byte offsets, for AverageBoxPairs.
            m_pairFirst.reset(new (std::nothrow) int32_t[m_nOutWidth]);
            m_pairSecond.reset(new (std::nothrow) int32_t[m_nOutWidth]);
            if (!m_pairFirst || !m_pairSecond) return false;
            for (int j = 0; j < m_nOutWidth; ++j) {
                m_pairFirst[j] = 3 * m_columnStart[j];
                m_pairSecond[j] = 3 * (m_columnStart[j] + m_columnCount[j] - 1);
            }
        }
        return true;
    }

    // AverageBoxRow: intermediate row i into the row block, which it returns.
    const uint8_t* AverageBoxRow(int i) {
        int top = 0, rows = 1;
        Clamp(m_pBounds[i], m_pBounds[i + 1], m_cut.height, top, rows);
        const uint8_t* first =
            m_pSource + m_nStride * size_t(m_cut.top + top) + size_t(m_cut.left) * 3;
        const size_t rowBytes = size_t(m_cut.width) * 3;
        if (m_pairFirst && rows <= 2) {
            AverageBoxPairs(first, rows == 2 ? first + m_nStride : first, m_pairFirst.get(),
                            m_pairSecond.get(), m_nOutWidth, int(rowBytes), m_pRow);
        } else if (rows == 1) {
            Average(first, 1);
        } else if (rows <= 257) {
            // 257 rows of 255 fit in 16 bits.
            uint16_t* sums = m_narrowSums.get();
            const uint8_t* second = first + m_nStride;
            for (size_t b = 0; b < rowBytes; ++b)
                sums[b] = uint16_t(first[b] + second[b]);
            for (int r = 2; r < rows; ++r) {
                const uint8_t* p = first + m_nStride * size_t(r);
                for (size_t b = 0; b < rowBytes; ++b)
                    sums[b] = uint16_t(sums[b] + p[b]);
            }
            Average(sums, rows);
        } else {
            uint32_t* sums = m_pSums;
            for (size_t b = 0; b < rowBytes; ++b)
                sums[b] = first[b];
            for (int r = 1; r < rows; ++r) {
                const uint8_t* p = first + m_nStride * size_t(r);
                for (size_t b = 0; b < rowBytes; ++b)
                    sums[b] += p[b];
            }
            Average(sums, rows);
        }
        return m_pRow;
    }

private:
    // A box [lo, hi) clipped to 0 ... limit - 1, never empty.
    static void Clamp(int lo, int hi, int limit, int32_t& start, int32_t& count) {
        start = std::clamp(lo, 0, limit - 1);
        const int end = std::clamp(hi, int(start) + 1, limit);
        count = end - start;
    }

    // Horizontal boxes over column sums of `rows` rows, divided by their pixel counts.
    template <class Sum> void Average(const Sum* sums, int rows) {
        const bool reciprocal = uint64_t(m_nWidest) * uint64_t(rows) <= RECIPROCAL_MAX_COUNT;
        for (int j = 0; j < m_nOutWidth; ++j) {
            const int columns = m_columnCount[j];
            const Sum* s = sums + 3 * size_t(m_columnStart[j]);
            uint32_t c0 = s[0], c1 = s[1], c2 = s[2];
            for (int x = 1; x < columns; ++x) {
                c0 += s[3 * x];
                c1 += s[3 * x + 1];
                c2 += s[3 * x + 2];
            }
            const uint32_t count = uint32_t(columns) * uint32_t(rows);
            uint8_t* out = m_pRow + 3 * size_t(j);
            if (reciprocal) {
                const uint64_t m = m_reciprocals[count];
                out[0] = uint8_t((c0 * m) >> 32);
                out[1] = uint8_t((c1 * m) >> 32);
                out[2] = uint8_t((c2 * m) >> 32);
            } else {
                out[0] = uint8_t(c0 / count);
                out[1] = uint8_t(c1 / count);
                out[2] = uint8_t(c2 / count);
            }
        }
    }

    const uint8_t* m_pSource;
    size_t m_nStride;
    CropRect m_cut;
    const int32_t* m_pBounds;
    int m_nOutWidth;
    uint32_t* m_pSums;
    uint8_t* m_pRow;
    std::unique_ptr<int32_t[]> m_columnStart, m_columnCount;
    std::unique_ptr<int32_t[]> m_pairFirst, m_pairSecond; // null unless every box is narrow
    std::unique_ptr<uint16_t[]> m_narrowSums;
    std::unique_ptr<uint64_t[]> m_reciprocals;
    int m_nWidest = 1;
};

} // namespace

CropRect CropToAspect(int regionWidth, int regionHeight, int destinationWidth,
                      int destinationHeight, int x0, int y0) {
    CropRect cut{};
    // Empty sizes count as one pixel, so that nothing divides by zero.
    regionWidth = std::max(regionWidth, 1);
    regionHeight = std::max(regionHeight, 1);
    destinationWidth = std::max(destinationWidth, 1);
    destinationHeight = std::max(destinationHeight, 1);
    const float r = float(destinationWidth) / float(destinationHeight);
    if (float(regionWidth) / float(regionHeight) >= r) {
        cut.width = int(float(regionHeight) * r);
        cut.height = regionHeight;
    } else {
        cut.width = regionWidth;
        cut.height = int(float(regionWidth) / r);
    }
    // A very different aspect can truncate a side to nothing; one pixel row or
    // column is then stretched over the destination.
    cut.width = std::clamp(cut.width, 1, regionWidth);
    cut.height = std::clamp(cut.height, 1, regionHeight);
    cut.s = float(destinationWidth) / float(cut.width);
    cut.left = int((regionWidth - cut.width) * 0.5 + x0);
    cut.top = int((regionHeight - cut.height) * 0.5 + y0);
    return cut;
}

int ChooseResampleTaps(float s) {
    for (const TapBand& band : kTapBands)
        if (s >= band.minimumScale) return band.taps;
    return 0;
}

namespace {

int CubicEngine(const Strides& strides, const uint8_t* source, int sourceWidth, int sourceHeight,
                uint8_t* destination, int destinationWidth, int destinationHeight, int x0, int y0,
                int regionWidth, int regionHeight, double a, int taps);
int BoxEngine(const Strides& strides, const uint8_t* source, int sourceWidth, int sourceHeight,
              uint8_t* destination, int destinationWidth, int destinationHeight, int x0, int y0,
              int regionWidth, int regionHeight, double a);

int RegionEngine(const Strides& strides, const uint8_t* source, int sourceWidth, int sourceHeight,
                 uint8_t* destination, int destinationWidth, int destinationHeight, int x0, int y0,
                 int regionWidth, int regionHeight) {
    if (source && destination && sourceWidth == destinationWidth &&
        sourceHeight == destinationHeight && sourceWidth > 0 && sourceHeight > 0 &&
        sourceWidth <= RESAMPLE_MAX_SIDE && sourceHeight <= RESAMPLE_MAX_SIDE) {
        for (int y = 0; y < sourceHeight; ++y)
            std::memcpy(destination + strides.destination * y, source + strides.source * y,
                        size_t(sourceWidth) * 3);
        return RESAMPLE_OK;
    }
    // The engines check again; the scale is only formed from valid sizes.
    if (const int status =
            CheckSizes(source, sourceWidth, sourceHeight, destination, destinationWidth,
                       destinationHeight, x0, y0, regionWidth, regionHeight))
        return status;
    const CropRect cut =
        CropToAspect(regionWidth, regionHeight, destinationWidth, destinationHeight, x0, y0);
    const int taps = ChooseResampleTaps(cut.s);
    if (taps == 0)
        return BoxEngine(strides, source, sourceWidth, sourceHeight, destination, destinationWidth,
                         destinationHeight, x0, y0, regionWidth, regionHeight, RESAMPLE_CUBIC_A);
    return CubicEngine(strides, source, sourceWidth, sourceHeight, destination, destinationWidth,
                       destinationHeight, x0, y0, regionWidth, regionHeight, RESAMPLE_CUBIC_A,
                       taps);
}

int CubicEngine(const Strides& strides, const uint8_t* source, int sourceWidth, int sourceHeight,
                uint8_t* destination, int destinationWidth, int destinationHeight, int x0, int y0,
                int regionWidth, int regionHeight, double a, int taps) {
    if (const int status =
            CheckSizes(source, sourceWidth, sourceHeight, destination, destinationWidth,
                       destinationHeight, x0, y0, regionWidth, regionHeight))
        return status;
    const CropRect cut =
        CropToAspect(regionWidth, regionHeight, destinationWidth, destinationHeight, x0, y0);
    if (!CubicParameterValid(a)) return RESAMPLE_E_PARAMETER;

    const int n = std::max(destinationWidth, destinationHeight);
    const int m = std::max(sourceWidth, sourceHeight);
    RingTables t;
    if (const int status = t.Obtain(n, m)) return status;
    if (const int status = t.ObtainKernel()) return status;

    const TapPasses* passes = PassesFor(taps);
    if (!passes) return RESAMPLE_OK;
    BuildCubicKernel(a, t.kernel.get());
    passes->build(cut.left, n, m, cut.s, t.weights.get(), t.positions.get(), t.runs.get(),
                  t.kernel.get());

    const size_t stride = strides.source;
    const RowSpan span{cut.left, cut.width};
    const int bands = BandCount(cut, destinationWidth, destinationHeight);
    if (bands > 1) {
        auto bandRow = [&](int, int k, int slot, int16_t* ring) {
            passes->row(source + stride * (cut.top + k), span, destinationWidth, ring, slot,
                        t.weights.get(), t.positions.get(), t.runs.get());
        };
        if (RunRingFilterInBands(bands, taps, bandRow, cut.height, *passes, t, n, m, destination,
                                 strides.destination, destinationWidth, destinationHeight))
            return RESAMPLE_OK;
    }
    auto filterRow = [&](int k, int slot) {
        passes->row(source + stride * (cut.top + k), span, destinationWidth, t.ring.get(), slot,
                    t.weights.get(), t.positions.get(), t.runs.get());
    };
    RunRingFilter(taps, filterRow, cut.height, *passes, t, m, destination, strides.destination,
                  destinationWidth, destinationHeight);
    return RESAMPLE_OK;
}

int BoxEngine(const Strides& strides, const uint8_t* source, int sourceWidth, int sourceHeight,
              uint8_t* destination, int destinationWidth, int destinationHeight, int x0, int y0,
              int regionWidth, int regionHeight, double a) {
    if (const int status =
            CheckSizes(source, sourceWidth, sourceHeight, destination, destinationWidth,
                       destinationHeight, x0, y0, regionWidth, regionHeight))
        return status;
    if (!CubicParameterValid(a)) return RESAMPLE_E_PARAMETER;
    const CropRect cut =
        CropToAspect(regionWidth, regionHeight, destinationWidth, destinationHeight, x0, y0);

    // The intermediate picture is twice the destination in each direction.
    const int outWidth = 2 * destinationWidth;
    const int outHeight = 2 * destinationHeight;
    const int n = std::max(destinationWidth, destinationHeight);
    const int m = std::max(outWidth, outHeight);
    RingTables t;
    if (const int status = t.Obtain(n, m)) return status;
    // Column sums of the box rows: one per byte of a cut row.
    auto sums = Obtain<uint32_t>(std::max(size_t(destinationWidth) * 6, size_t(cut.width) * 3));
    if (!sums) return RESAMPLE_E_RINGS;
    auto bounds = Obtain<int32_t>(size_t(m) + 1);
    if (!bounds) return RESAMPLE_E_RUNS;
    auto row = Obtain<uint8_t>(size_t(outWidth) * 3);
    if (!row) return RESAMPLE_E_RINGS;
    if (const int status = t.ObtainKernel()) return status;

    BuildCubicKernel(a, t.kernel.get());
    const TapPasses& passes = *PassesFor(8);
    passes.build(0, n, m, 0.5f, t.weights.get(), t.positions.get(), t.runs.get(), t.kernel.get());
    BuildBoxBounds(bounds.get(), m, cut.s);

    CBoxAverager box(source, strides.source, cut, bounds.get(), outWidth, sums.get(), row.get());
    if (!box.Prepare()) return RESAMPLE_E_RINGS;
    const RowSpan span{0, outWidth};
    const int bands = BandCount(cut, destinationWidth, destinationHeight);
    if (bands > 1) {
        // Each band averages into rows of its own.
        const size_t sumCount = std::max(size_t(destinationWidth) * 6, size_t(cut.width) * 3);
        std::vector<std::unique_ptr<uint32_t[]>> bandSums(static_cast<size_t>(bands));
        std::vector<std::unique_ptr<uint8_t[]>> bandRows(static_cast<size_t>(bands));
        std::vector<std::unique_ptr<CBoxAverager>> averagers(static_cast<size_t>(bands));
        bool ready = true;
        for (int b = 0; b < bands && ready; ++b) {
            bandSums[b] = Obtain<uint32_t>(sumCount);
            bandRows[b] = Obtain<uint8_t>(size_t(outWidth) * 3);
            if (bandSums[b] && bandRows[b])
                averagers[b].reset(new (std::nothrow) CBoxAverager(
                    source, strides.source, cut, bounds.get(), outWidth, bandSums[b].get(),
                    bandRows[b].get()));
            ready = averagers[b] && averagers[b]->Prepare();
        }
        auto bandRow = [&](int band, int k, int slot, int16_t* ring) {
            passes.row(averagers[band]->AverageBoxRow(k), span, destinationWidth, ring, slot,
                       t.weights.get(), t.positions.get(), t.runs.get());
        };
        if (ready &&
            RunRingFilterInBands(bands, 8, bandRow, outHeight, passes, t, n, m, destination,
                                 strides.destination, destinationWidth, destinationHeight))
            return RESAMPLE_OK;
    }
    // RunBoxRingFilter: each source row of the ring filter is an averaged row.
    auto filterRow = [&](int k, int slot) {
        passes.row(box.AverageBoxRow(k), span, destinationWidth, t.ring.get(), slot,
                   t.weights.get(), t.positions.get(), t.runs.get());
    };
    RunRingFilter(8, filterRow, outHeight, passes, t, m, destination, strides.destination,
                  destinationWidth, destinationHeight);
    return RESAMPLE_OK;
}

Strides Packed(int sourceWidth, int destinationWidth) {
    return Strides{size_t(sourceWidth) * 3, size_t(destinationWidth) * 3};
}

} // namespace

int ResamplePicture(const uint8_t* source, int sourceWidth, int sourceHeight, uint8_t* destination,
                    int destinationWidth, int destinationHeight) {
    return RegionEngine(Packed(sourceWidth, destinationWidth), source, sourceWidth, sourceHeight,
                        destination, destinationWidth, destinationHeight, 0, 0, sourceWidth,
                        sourceHeight);
}

int ResamplePictureRows(const uint8_t* source, size_t sourceStride, int sourceWidth,
                        int sourceHeight, uint8_t* destination, size_t destinationStride,
                        int destinationWidth, int destinationHeight) {
    if (sourceStride < size_t(sourceWidth) * 3 || destinationStride < size_t(destinationWidth) * 3)
        return RESAMPLE_E_REGION_SIZE;
    return RegionEngine(Strides{sourceStride, destinationStride}, source, sourceWidth, sourceHeight,
                        destination, destinationWidth, destinationHeight, 0, 0, sourceWidth,
                        sourceHeight);
}

int ResamplePictureRegion(const uint8_t* source, int sourceWidth, int sourceHeight,
                          uint8_t* destination, int destinationWidth, int destinationHeight, int x0,
                          int y0, int regionWidth, int regionHeight) {
    return RegionEngine(Packed(sourceWidth, destinationWidth), source, sourceWidth, sourceHeight,
                        destination, destinationWidth, destinationHeight, x0, y0, regionWidth,
                        regionHeight);
}

int ResampleCubic(const uint8_t* source, int sourceWidth, int sourceHeight, uint8_t* destination,
                  int destinationWidth, int destinationHeight, int x0, int y0, int regionWidth,
                  int regionHeight, double a, int taps) {
    return CubicEngine(Packed(sourceWidth, destinationWidth), source, sourceWidth, sourceHeight,
                       destination, destinationWidth, destinationHeight, x0, y0, regionWidth,
                       regionHeight, a, taps);
}

int ResampleBoxCubic(const uint8_t* source, int sourceWidth, int sourceHeight, uint8_t* destination,
                     int destinationWidth, int destinationHeight, int x0, int y0, int regionWidth,
                     int regionHeight, double a) {
    return BoxEngine(Packed(sourceWidth, destinationWidth), source, sourceWidth, sourceHeight,
                     destination, destinationWidth, destinationHeight, x0, y0, regionWidth,
                     regionHeight, a);
}

void BuildBoxBounds(int32_t* bounds, int m, float s) {
    const float inverse = 1.0f / s;
    for (int i = 0; i <= m; ++i)
        bounds[i] = int32_t(std::floor(i * double(inverse) * 0.5));
}
