// JPEG fixtures for tests, built in code.
//
// JpegWriter lays out a stream segment by segment: SOI, any segment with its
// length field, the common header segments from their fields (SOF0, DQT,
// DHT, DRI, SOS), raw entropy-coded bytes and EOI; a test can write broken
// streams with Segment() and Raw().
//
//   JpegWriter jpeg;
//   jpeg.Soi().Dqt(0, flatTable).Sof0(8, 8, {{1, 0x11, 0}}).Dht(0, 0, lengths, symbols)...
//
// EncodeJpeg makes a real baseline stream with the reference codec from a
// picture given as Y, Cb and Cr planes (any sampling, quality, restart
// interval), and DecodeRawPlanes decodes a stream with the reference codec's
// accurate integer IDCT into its component planes, unscaled and not
// upsampled. SegmentOffset finds a marker in a stream for patching bytes.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace qvlt::test {

using Bytes = std::vector<uint8_t>;

struct JpegFrameComponent {
    uint8_t id;
    uint8_t sampling; // horizontal factor << 4 | vertical factor
    uint8_t quantTable;
};

struct JpegScanComponent {
    uint8_t id;
    uint8_t tables; // DC table << 4 | AC table
};

class JpegWriter {
public:
    JpegWriter& Soi();
    JpegWriter& Eoi();
    // A marker with a length field of payload size + 2.
    JpegWriter& Segment(uint8_t marker, const Bytes& payload);
    // A marker with a length field as given, whatever the payload.
    JpegWriter& SegmentWithLength(uint8_t marker, uint16_t length, const Bytes& payload);
    JpegWriter& Sof0(uint16_t width, uint16_t height, const std::vector<JpegFrameComponent>& parts,
                     uint8_t precision = 8, uint8_t marker = 0xc0);
    // One 8-bit table of 64 values in zig-zag order.
    JpegWriter& Dqt(uint8_t id, const std::vector<uint8_t>& values);
    // tableClass 0 DC, 1 AC; counts[i]: codes of length i + 1.
    JpegWriter& Dht(uint8_t tableClass, uint8_t id, const std::vector<uint8_t>& counts,
                    const std::vector<uint8_t>& symbols);
    JpegWriter& Dri(uint16_t interval);
    JpegWriter& Sos(const std::vector<JpegScanComponent>& parts);
    JpegWriter& Raw(const Bytes& bytes);
    const std::vector<uint8_t>& Data() const { return m_bytes; }

private:
    std::vector<uint8_t> m_bytes;
};

struct JpegPlanes {
    int width = 0, height = 0;
    int components = 0;
    // Per component: its plane of planeWidth[c] x planeHeight[c] samples.
    std::vector<Bytes> planes;
    std::vector<int> planeWidth, planeHeight;
};

struct JpegEncodeOptions {
    int quality = 75;
    int lumaHorz = 2, lumaVert = 2;     // sampling factors of component 1
    int chromaHorz = 1, chromaVert = 1; // of components 2 and 3
    int restartInterval = 0;            // in MCUs
    bool optimizeCoding = false;        // Huffman tables made for the picture
};

// Whether the build has the reference codec that EncodeJpeg and
// DecodeRawPlanes use (the Windows build does not: there they throw
// ReferenceCodecMissing).
bool HaveReferenceCodec();
struct ReferenceCodecMissing : std::runtime_error {
    ReferenceCodecMissing()
        : std::runtime_error("needs the reference JPEG codec (libjpeg), which this build lacks") {}
};
// Skips the calling test where the build has no reference codec.
#define QVLT_NEEDS_REFERENCE_CODEC()                                                               \
    if (!::qvlt::test::HaveReferenceCodec())                                                       \
    GTEST_SKIP() << ::qvlt::test::ReferenceCodecMissing().what()

// The planes' sizes follow the sampling: planeWidth = ceil(width * h / hmax).
// One component encodes a grey picture. Throws std::runtime_error on failure.
Bytes EncodeJpeg(const JpegPlanes& picture, const JpegEncodeOptions& options);
// A picture of the given sampling with smooth areas, edges, noise and
// saturated corners, so blocks carry coefficients of every size.
JpegPlanes MakeTestPlanes(int width, int height, int components, const JpegEncodeOptions& options,
                          unsigned seed);
// Throws std::runtime_error when the codec refuses the stream.
JpegPlanes DecodeRawPlanes(const Bytes& jpeg);
// Offset of the first 0xff marker byte of the given code, or -1.
long SegmentOffset(const Bytes& jpeg, uint8_t marker);

} // namespace qvlt::test
