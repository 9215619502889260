/*
 * Scales a rectangle of one 24-bit bitmap into the whole of another. ScaleDibRegion checks the
 * arguments and hands the region to the picture resampler, or to ScaleDibRegionSmall when a side
 * is too short for it. The small path works in two passes: CRowScaler brings one region row at a
 * time to the destination width, and the rows are then copied, blended or averaged down the
 * height. The bitmaps must not share pixels, since rows are written while later region rows are
 * still to be read.
 */
#include "module/imaging/DibScale.h"

#include "module/imaging/LineResample.h"
#include "module/imaging/PictureResample.h"

#include <vector>

namespace {

bool IsPicture24(const CDibBuffer& dib) {
    // The side limit also keeps the 32-bit sums of the small path in range: a full weight of 2 *
    // 32766 times a channel of 255 is about 16.7 million.
    return dib.m_pPixels && dib.m_nBitsPerPixel == 24 && dib.m_nWidth > 0 && dib.m_nHeight > 0 &&
           dib.m_nWidth <= RESAMPLE_MAX_SIDE && dib.m_nHeight <= RESAMPLE_MAX_SIDE;
}

// Both bitmaps usable and the region a non-empty part of the source.
bool RegionUsable(const CDibBuffer& destination, const CDibBuffer& source, int x0, int y0,
                  int regionWidth, int regionHeight) {
    // The sums are formed in 64 bits because x0 + regionWidth could overflow an int and so slip
    // past the bounds test.
    return IsPicture24(destination) && IsPicture24(source) && regionWidth > 0 && regionHeight > 0 &&
           x0 >= 0 && y0 >= 0 && int64_t{x0} + regionWidth <= source.m_nWidth &&
           int64_t{y0} + regionHeight <= source.m_nHeight;
}

// A pixel value split into four channels: bits 24-31, 16-23, 8-15 and 0-7.
LineSample Split(DWORD value) {
    return LineSample{{value >> 24, (value >> 16) & 0xFF, (value >> 8) & 0xFF, value & 0xFF}};
}

DWORD Join(const uint32_t c[4]) {
    return DWORD(c[0]) << 24 | DWORD(c[1] & 0xFF) << 16 | DWORD(c[2] & 0xFF) << 8 |
           DWORD(c[3] & 0xFF);
}

// One region row read pixel by pixel and scaled to the destination width.
class CRowScaler {
public:
    // Only a reference to the source is kept, so the bitmap must outlive the scaler. Rows passed
    // to Scale count from y0, not from the top of the bitmap.
    CRowScaler(const CDibBuffer& source, int x0, int y0, int regionWidth, int outWidth)
        : m_source(source), m_nX0(x0), m_nY0(y0), m_line(regionWidth), m_nOutWidth(outWidth) {}

    void Scale(int row, std::vector<LineSample>& out) {
        for (size_t i = 0; i < m_line.size(); ++i)
            m_line[i] = Split(m_source.GetPixel24(m_nX0 + int(i), m_nY0 + row));
        // out must already hold m_nOutWidth samples; it is not resized here.
        ResampleLine(out.data(), m_line.data(), m_nOutWidth, int(m_line.size()));
    }

private:
    const CDibBuffer& m_source;
    int m_nX0, m_nY0;
    std::vector<LineSample> m_line;
    int m_nOutWidth;
};

} // namespace

void ScaleDibRegionSmall(CDibBuffer& destination, const CDibBuffer& source, int x0, int y0,
                         int regionWidth, int regionHeight) {
    if (!RegionUsable(destination, source, x0, y0, regionWidth, regionHeight)) return;
    const int dw = destination.m_nWidth;
    const uint32_t dh = destination.m_nHeight;
    const uint32_t rh = regionHeight;
    CRowScaler scaler(source, x0, y0, regionWidth, dw);
    std::vector<LineSample> cur(dw), prev(dw);
    auto writeRow = [&](int y, const std::vector<LineSample>& line) {
        for (int x = 0; x < dw; ++x)
            destination.SetPixel24(x, y, Join(line[x].c));
    };

    if (rh == dh) {
        for (uint32_t y = 0; y < dh; ++y) {
            scaler.Scale(int(y), cur);
            writeRow(int(y), cur);
        }
    } else if (rh < dh) {
        // Linear stretch down the rows, the same walk as StretchLine.
        const uint32_t span = 2 * (dh - 1);
        // w / span is the share of cur, the rest goes to prev. From 2 rows to 3, span is 4 and w
        // is 2 for each output: row 0 with itself, then the mean of rows 0 and 1, then row 1 with
        // itself.
        uint32_t w = dh - 1, k = 0;
        scaler.Scale(0, prev);
        cur = prev;
        std::vector<LineSample> out(dw);
        for (uint32_t y = 0; y < dh; ++y) {
            for (int x = 0; x < dw; ++x)
                for (int c = 0; c < 4; ++c)
                    out[x].c[c] = (prev[x].c[c] * (span - w) + cur[x].c[c] * w) / span;
            writeRow(int(y), out);
            w += 2 * rh;
            if (w >= span) {
                w -= span;
                ++k;
                prev.swap(cur);
                // Swapping first means each step scales only one new row. k reaches rh at the
                // bottom, where the limit repeats the last row.
                scaler.Scale(int(std::min(k, rh - 1)), cur);
            }
        }
    } else {
        // Exact area average down the rows: each region row weighs dh, each
        // destination row collects rh.
        std::vector<uint32_t> acc(size_t(dw) * 4, 0);
        uint32_t used = 0, r = 0;
        std::vector<LineSample> out(dw);
        for (uint32_t y = 0; y < dh; ++y) {
            // used counts the weight collected for this output. From 3 rows to 2, the first output
            // is (2 * row 0 + row 1) / 3 and the second (row 1 + 2 * row 2) / 3.
            while (used < rh && r < rh) {
                scaler.Scale(int(r++), cur);
                // The row that completes an output gives only the weight still lacking, so the
                // weights always add up to rh.
                const uint32_t weight = used + dh < rh ? dh : rh - used;
                for (int x = 0; x < dw; ++x)
                    for (int c = 0; c < 4; ++c)
                        acc[4 * x + c] += weight * cur[x].c[c];
                used += dh;
            }
            used -= rh;
            for (int x = 0; x < dw; ++x)
                for (int c = 0; c < 4; ++c) {
                    out[x].c[c] = acc[4 * x + c] / rh;
                    // The unused weight of that last row opens the next sum; this works because
                    // cur still holds the row.
                    acc[4 * x + c] = used * cur[x].c[c];
                }
            writeRow(int(y), out);
        }
    }
}

void ScaleDibRegion(CDibBuffer& destination, const CDibBuffer& source, int x0, int y0,
                    int regionWidth, int regionHeight) {
    if (!RegionUsable(destination, source, x0, y0, regionWidth, regionHeight)) return;
    const int dw = destination.m_nWidth;
    const int dh = destination.m_nHeight;
    // The cubic engine needs 8 pixels each way in the region and the destination.
    if (regionWidth < RESAMPLE_MIN_SIDE || regionHeight < RESAMPLE_MIN_SIDE ||
        dw < RESAMPLE_MIN_SIDE || dh < RESAMPLE_MIN_SIDE) {
        // This path fits the full region, each direction scaled on its own. The resampler below
        // instead cuts the region, centred, to the destination's aspect unless the sizes are
        // equal: 100 x 50 into 40 x 40 uses only the middle 50 x 50.
        ScaleDibRegionSmall(destination, source, x0, y0, regionWidth, regionHeight);
        return;
    }

    // The engine reads the region in place and writes the destination's rows
    // directly; it writes nothing when it refuses.
    const uint8_t* region =
        source.m_pPixels + size_t(source.m_nStride) * size_t(y0) + size_t(x0) * 3;
    (void)ResamplePictureRows(region, size_t(source.m_nStride), regionWidth, regionHeight,
                              destination.m_pPixels, size_t(destination.m_nStride), dw, dh);
}
