/*
 * Assembles JPEG streams byte by byte and makes synthetic pictures as component planes. The header
 * methods each build a payload and hand it to Segment, which adds the length and appends
 * everything to m_bytes through SegmentWithLength. Bytes land in the order of the calls, and
 * neither order nor field values are checked, so a valid stream is up to the caller.
 */
#include "tests/support/JpegBuilder.h"

#include <algorithm>
#include <random>
#include <stdexcept>

namespace qvlt::test {

namespace {

// JPEG stores 16-bit fields high byte first: 0x0102 goes out as 01 02.
void Put16(Bytes& out, unsigned v) {
    out.push_back(static_cast<uint8_t>(v >> 8));
    out.push_back(static_cast<uint8_t>(v));
}

} // namespace

JpegWriter& JpegWriter::Soi() {
    m_bytes.insert(m_bytes.end(), {0xff, 0xd8});
    return *this;
}

JpegWriter& JpegWriter::Eoi() {
    m_bytes.insert(m_bytes.end(), {0xff, 0xd9});
    return *this;
}

// The length field counts its own two bytes, so a 65-byte table payload gets 67. A payload may
// have at most 65533 bytes, beyond which the 16-bit value wraps.
JpegWriter& JpegWriter::Segment(uint8_t marker, const Bytes& payload) {
    return SegmentWithLength(marker, static_cast<uint16_t>(payload.size() + 2), payload);
}

JpegWriter& JpegWriter::SegmentWithLength(uint8_t marker, uint16_t length, const Bytes& payload) {
    m_bytes.push_back(0xff);
    m_bytes.push_back(marker);
    Put16(m_bytes, length);
    m_bytes.insert(m_bytes.end(), payload.begin(), payload.end());
    return *this;
}

JpegWriter& JpegWriter::Sof0(uint16_t width, uint16_t height,
                             const std::vector<JpegFrameComponent>& parts, uint8_t precision,
                             uint8_t marker) {
    Bytes payload{precision};
    // The frame header puts height before width, the reverse of the parameter order.
    Put16(payload, height);
    Put16(payload, width);
    payload.push_back(static_cast<uint8_t>(parts.size()));
    for (const JpegFrameComponent& part : parts)
        payload.insert(payload.end(), {part.id, part.sampling, part.quantTable});
    return Segment(marker, payload);
}

JpegWriter& JpegWriter::Dqt(uint8_t id, const std::vector<uint8_t>& values) {
    Bytes payload{id};
    payload.insert(payload.end(), values.begin(), values.end());
    return Segment(0xdb, payload);
}

JpegWriter& JpegWriter::Dht(uint8_t tableClass, uint8_t id, const std::vector<uint8_t>& counts,
                            const std::vector<uint8_t>& symbols) {
    // Class in the high four bits, id in the low four: AC table 1 gives 0x11.
    Bytes payload{static_cast<uint8_t>(tableClass << 4 | id)};
    Bytes lengths = counts;
    // The segment needs exactly 16 counts, so a caller may stop at the longest code length it
    // uses.
    lengths.resize(16, 0);
    payload.insert(payload.end(), lengths.begin(), lengths.end());
    payload.insert(payload.end(), symbols.begin(), symbols.end());
    return Segment(0xc4, payload);
}

JpegWriter& JpegWriter::Dri(uint16_t interval) {
    Bytes payload;
    Put16(payload, interval);
    return Segment(0xdd, payload);
}

JpegWriter& JpegWriter::Sos(const std::vector<JpegScanComponent>& parts) {
    Bytes payload{static_cast<uint8_t>(parts.size())};
    for (const JpegScanComponent& part : parts)
        payload.insert(payload.end(), {part.id, part.tables});
    payload.insert(payload.end(), {0, 63, 0}); // spectral selection 0..63, no approximation
    return Segment(0xda, payload);
}

JpegWriter& JpegWriter::Raw(const Bytes& bytes) {
    m_bytes.insert(m_bytes.end(), bytes.begin(), bytes.end());
    return *this;
}

// Equal arguments give equal pictures, since the only randomness is the seeded generator, drawn
// once per sample in a fixed order.
JpegPlanes MakeTestPlanes(int width, int height, int components, const JpegEncodeOptions& options,
                          unsigned seed) {
    JpegPlanes picture;
    picture.width = width;
    picture.height = height;
    picture.components = components;
    std::mt19937 random(seed);
    // A single component is never subsampled, whatever the options say.
    const int maxH = components == 1 ? 1 : std::max(options.lumaHorz, options.chromaHorz);
    const int maxV = components == 1 ? 1 : std::max(options.lumaVert, options.chromaVert);
    for (int c = 0; c < components; ++c) {
        const int h = c == 0 ? (components == 1 ? 1 : options.lumaHorz) : options.chromaHorz;
        const int v = c == 0 ? (components == 1 ? 1 : options.lumaVert) : options.chromaVert;
        // Rounds up so that a partly covered last sample is kept: width 17 with factor 1 of 2
        // gives 9.
        const int w = (width * h + maxH - 1) / maxH;
        const int hh = (height * v + maxV - 1) / maxV;
        Bytes plane(static_cast<size_t>(w) * hh);
        for (int y = 0; y < hh; ++y)
            for (int x = 0; x < w; ++x) {
                // Two ramps of at most 127 each, across and down. The max() avoids dividing by
                // zero in a plane one sample wide or high.
                int value =
                    (x * 255) / std::max(1, w - 1) / 2 + (y * 255) / std::max(1, hh - 1) / 2;
                // Inverts every third cell of 5 by 7 samples along a diagonal pattern; adding c
                // shifts it from one component to the next.
                if (((x / 5) + (y / 7) + c) % 3 == 0) value = 255 - value; // hard edges
                if (x < w / 4 && y < hh / 4)
                    value = (x + y) % 2 ? 255 : 0; // saturated checkerboard
                // Noise from -20 to 20. With the clamp below, white checkerboard samples end at
                // 235 to 255 and black ones at 0 to 20.
                value += static_cast<int>(random() % 41) - 20;
                plane[static_cast<size_t>(y) * w + x] =
                    static_cast<uint8_t>(std::clamp(value, 0, 255));
            }
        picture.planes.push_back(std::move(plane));
        picture.planeWidth.push_back(w);
        picture.planeHeight.push_back(hh);
    }
    return picture;
}

// Compares plain byte pairs without following segment lengths, so a matching pair inside an
// earlier payload is found first. The length field, where the marker has one, starts two bytes
// after the result.
long SegmentOffset(const Bytes& jpeg, uint8_t marker) {
    for (size_t i = 0; i + 1 < jpeg.size(); ++i)
        if (jpeg[i] == 0xff && jpeg[i + 1] == marker) return static_cast<long>(i);
    return -1;
}

} // namespace qvlt::test
