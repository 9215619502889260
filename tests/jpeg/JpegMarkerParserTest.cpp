/*
 * Feeds small JPEG streams to the decoder and pins the samples it produces and the numeric status
 * it returns from header parsing and from decoding. Streams come from two sources: TwoBlockGrey
 * and JpegWriter spell the bytes out by hand, while Encoded runs an encoder that may be absent, in
 * which case a test is skipped. Malformed input is mostly a good stream with one byte overwritten
 * through Mutated, at an offset found by After. CheckBytes runs the check of the entropy-coded
 * data, whose status must agree with that of a real decode.
 */
#include "tests/jpeg/JpegTestUtil.h"

#include <algorithm>
#include <functional>

using namespace qvlt::test;

namespace {

// A 16 x 8 grey stream of two blocks built by hand. Quantiser 1 everywhere; DC
// codes "0" (size 0) and "1" (size 7); AC codes "0" (end of block) and "1"
// (run 0, size 1). Block 1: DC "1" + 1111111 (+127), end of block. Block 2:
// DC "1" + 0000000 (-127), end of block. The first data byte is 0xff and is
// stuffed with 0x00.
Bytes TwoBlockGrey(const Bytes& data = {0xff, 0x00, 0x40, 0x3f}) {
    // Without the stuffed zero the default data is ff 40 3f. The ff is block 1's DC code and
    // value; 40 is its end of block "0", then "1" and six zeros of block 2's DC; 3f gives the
    // seventh zero, the end of block "0" and six padding ones.
    JpegWriter jpeg;
    jpeg.Soi()
        .Dqt(0, std::vector<uint8_t>(64, 1))
        .Sof0(16, 8, {{1, 0x11, 0}})
        .Dht(0, 0, {2}, {0x00, 0x07})
        .Dht(1, 0, {2}, {0x00, 0x01})
        .Sos({{1, 0x00}})
        .Raw(data)
        .Eoi();
    return jpeg.Data();
}

Bytes Encoded(int components, int lumaHorz, int lumaVert, int restart = 0, int chromaHorz = 1) {
    // The picture is 32 x 32, so 2 x 2 luma sampling makes units of 16 x 16 samples, four in all.
    // A restart interval of 1 then puts RST0, RST1 and RST2 between them; the restart tests rely
    // on that.
    JpegEncodeOptions options;
    options.lumaHorz = lumaHorz;
    options.lumaVert = lumaVert;
    options.chromaHorz = chromaHorz;
    options.restartInterval = restart;
    return EncodeJpeg(MakeTestPlanes(32, 32, components, options, 3), options);
}

TEST(JpegDecoder, TakesAStuffedZeroAfterFfAsOneFfDataByte) {
    DecodedJpeg decoded = DecodeBytes(TwoBlockGrey());
    // A failed decode leaves no picture, so both statuses must stop the test before the picture is
    // dereferenced.
    ASSERT_EQ(0, decoded.parseStatus);
    ASSERT_EQ(0, decoded.decodeStatus);
    // DC 127: (127 * 4 + 16) >> 5 = 16 above mid-grey; then back to 0.
    for (LONG y = 0; y < 8; ++y)
        for (LONG x = 0; x < 16; ++x)
            ASSERT_EQ(x < 8 ? 144 : 128, decoded.picture->YRow(y)[x]) << x << "," << y;
    // The check covers two planes in one run from m_pCb, so it relies on the second chroma plane
    // following the first without a gap. A grey stream carries no chroma, and neutral 128 must
    // stand in for it.
    const size_t chroma =
        static_cast<size_t>(decoded.picture->m_nChromaWidth) * decoded.picture->ChromaHeight();
    EXPECT_TRUE(std::all_of(decoded.picture->m_pCb, decoded.picture->m_pCb + 2 * chroma,
                            [](BYTE b) { return b == 128; }));
}

TEST(JpegDecoder, StepsOverFillBytesBeforeMarkers) {
    Bytes jpeg = TwoBlockGrey();
    const long dht = SegmentOffset(jpeg, 0xc4);
    // The offset is that of the marker's own 0xff, so the inserted bytes give a run of four 0xff
    // before 0xc4. The format allows such a run, and the parser must take the last 0xff as the
    // start of the marker.
    jpeg.insert(jpeg.begin() + dht, {0xff, 0xff, 0xff});
    DecodedJpeg decoded = DecodeBytes(jpeg);
    ASSERT_EQ(0, decoded.parseStatus);
    ASSERT_EQ(0, decoded.decodeStatus);
    // The value 144 needs the Huffman tables that follow the fill bytes, so it also shows that the
    // segment was read and not skipped.
    EXPECT_EQ(144, decoded.picture->YRow(0)[0]);
}

TEST(JpegDecoder, DecodesRestartIntervalsInSequence) {
    QVLT_NEEDS_REFERENCE_CODEC();
    const Bytes jpeg = Encoded(3, 2, 2, 1);
    DecodedJpeg decoded = DecodeBytes(jpeg);
    EXPECT_EQ(0, decoded.decodeStatus);
}

TEST(JpegDecoder, ReportsWhatItNeedsBeforeDecoding) {
    QVLT_NEEDS_REFERENCE_CODEC();
    const Bytes jpeg = Encoded(1, 1, 1);
    CMemoryStream stream;
    ASSERT_EQ(0, stream.Assign(static_cast<DWORD>(jpeg.size()), jpeg.data()));
    CJpegMarkerParser parser(&stream);
    std::unique_ptr<CYCbCrBuffer> picture;
    // Both decode calls are refused with 1001 until ParseHeader has run.
    EXPECT_EQ(1001, parser.DecodeAll(picture));
    EXPECT_EQ(1001, parser.DecodeRows(64, picture));
    ASSERT_EQ(0, parser.ParseHeader());
    EXPECT_EQ(32, parser.GetWidth());
    EXPECT_EQ(8, parser.GetBitsPerPixel());
    // A grey 1 x 1 stream is coded in rows of 8 x 8 blocks, so 7 lines cannot hold one row of
    // blocks and 8 can. The refusal must leave the parser usable, as the next call succeeds on the
    // same object.
    EXPECT_EQ(1000, parser.DecodeRows(7, picture));
    EXPECT_EQ(0, parser.DecodeRows(8, picture));
    EXPECT_EQ(8, picture->m_nHeight);
}

TEST(JpegDecoder, CountsThreeComponentsAs24Bits) {
    QVLT_NEEDS_REFERENCE_CODEC();
    const Bytes jpeg = Encoded(3, 2, 1);
    CMemoryStream stream;
    ASSERT_EQ(0, stream.Assign(static_cast<DWORD>(jpeg.size()), jpeg.data()));
    CJpegMarkerParser parser(&stream);
    ASSERT_EQ(0, parser.ParseHeader());
    // The count is 8 bits for each component, whatever the subsampling: 2 x 1 luma stores 16 bits
    // per pixel on average, yet 24 is reported.
    EXPECT_EQ(24, parser.GetBitsPerPixel());
}

using Mutation = std::function<void(Bytes&)>;

// The stream is made by a function and not held as bytes, because the case list is built outside
// any test body, where a missing encoder could not be turned into a skip.
struct MalformedCase {
    const char* name;
    std::function<Bytes()> make;
    int parseStatus;
    int decodeStatus; // checked when parsing succeeds
};

// GoogleTest finds this overload by argument lookup and prints the case name in place of the raw
// bytes of the struct.
void PrintTo(const MalformedCase& c, std::ostream* os) {
    *os << c.name;
}

Bytes Mutated(Bytes jpeg, const Mutation& mutate) {
    // The stream was taken by value, so the change stays in this copy.
    mutate(jpeg);
    return jpeg;
}

// Offset of the first byte after a segment's marker code.
size_t After(const Bytes& jpeg, uint8_t marker) {
    // SegmentOffset gives the position of the marker's 0xff, so adding 2 steps over 0xff and the
    // code to the high byte of the segment length. EXPECT is used because ASSERT needs a function
    // that returns void.
    const long at = SegmentOffset(jpeg, marker);
    EXPECT_GE(at, 0);
    return static_cast<size_t>(at) + 2;
}

// The status of a check of the whole picture's entropy-coded data.
int CheckBytes(const Bytes& jpeg) {
    CMemoryStream stream;
    EXPECT_EQ(0, stream.Assign(static_cast<DWORD>(jpeg.size()), jpeg.data()));
    CJpegMarkerParser parser(&stream);
    // Callers pass streams whose header parses; one that does not is reported here as a test
    // failure.
    EXPECT_EQ(0, parser.ParseHeader());
    return parser.CheckAll();
}

TEST(JpegDecoder, ChecksCutAndDamagedDataWithTheStatusOfADecode) {
    QVLT_NEEDS_REFERENCE_CODEC();
    for (const Bytes& whole : {Encoded(3, 2, 2), Encoded(3, 2, 1, 1), Encoded(1, 1, 1)}) {
        // A scan header of three components takes 12 bytes: 2 of length, 1 of count, 3 x 2 of
        // components and 3 of spectral parameters. For those streams this is the first data byte;
        // the grey header takes 8, so there the loop starts 4 bytes into the data.
        const size_t data = After(whole, 0xda) + 12;
        ASSERT_EQ(0, CheckBytes(whole));
        for (size_t cut = data; cut < whole.size(); cut += 7) {
            Bytes cutOff(whole.begin(), whole.begin() + static_cast<long>(cut));
            // The decode's status is the yardstick, not a fixed number, since a cut or changed
            // stream may fail in different ways or still decode.
            ASSERT_EQ(DecodeBytes(cutOff).decodeStatus, CheckBytes(cutOff)) << cut;
            Bytes damaged = whole;
            // The flip reaches marker handling as well as Huffman codes: 0xa5 becomes 0xff, and
            // 0xff becomes 0xa5, which turns a stuffed zero after it into data.
            damaged[cut] ^= 0x5a;
            ASSERT_EQ(DecodeBytes(damaged).decodeStatus, CheckBytes(damaged)) << cut;
        }
    }
}

class MalformedStream : public testing::TestWithParam<MalformedCase> {};

TEST_P(MalformedStream, IsRefusedWithItsStatus) {
    const MalformedCase& c = GetParam();
    Bytes bytes;
    try {
        bytes = c.make();
    } catch (const ReferenceCodecMissing& missing) {
        GTEST_SKIP() << missing.what();
    }
    DecodedJpeg decoded = DecodeBytes(bytes);
    EXPECT_EQ(c.parseStatus, decoded.parseStatus);
    // A stream refused by the parser has no decode status to compare, and CheckBytes itself
    // expects a header that parses.
    if (c.parseStatus == 0) {
        EXPECT_EQ(c.decodeStatus, decoded.decodeStatus);
        EXPECT_EQ(nullptr, decoded.picture);
        EXPECT_EQ(c.decodeStatus, CheckBytes(bytes));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, MalformedStream,
    testing::Values(
        MalformedCase{"NoStartOfImage",
                      [] { return Mutated(TwoBlockGrey(), [](Bytes& b) { b[1] = 0xd9; }); }, 1300,
                      0},
        MalformedCase{"ProgressiveFrame",
                      [] {
                          // One byte before After is the marker code itself, so the frame changes
                          // type while its content stays as encoded.
                          return Mutated(Encoded(3, 2, 2),
                                         [](Bytes& b) { b[After(b, 0xc0) - 1] = 0xc2; });
                      },
                      1300, 0},
        MalformedCase{"SegmentRunningPastTheEnd",
                      [] {
                          return Mutated(TwoBlockGrey(), [](Bytes& b) {
                              // This is the high byte of the segment length, so the segment now
                              // claims at least 0xff00 = 65280 bytes.
                              const size_t at = After(b, 0xdb);
                              b[at] = 0xff;
                          });
                      },
                      1300, 0},
        MalformedCase{"ScanBeforeFrame",
                      [] {
                          JpegWriter jpeg;
                          jpeg.Soi().Sos({{1, 0}}).Sof0(8, 8, {{1, 0x11, 0}}).Eoi();
                          return jpeg.Data();
                      },
                      1300, 0},
        MalformedCase{
            "TwelveBitPrecision",
            [] { return Mutated(Encoded(1, 1, 1), [](Bytes& b) { b[After(b, 0xc0) + 2] = 12; }); },
            1301, 0},
        MalformedCase{
            "FourComponents",
            [] { return Mutated(Encoded(3, 2, 2), [](Bytes& b) { b[After(b, 0xc0) + 7] = 4; }); },
            1003, 0},
        MalformedCase{"SamplingFactorFive",
                      [] {
                          // Counted from After, a frame header holds its length at 0, precision at
                          // 2, height at 3, width at 5 and component count at 7; the first
                          // component has its id at 8 and sampling at 9. 0x51 means 5 across and 1
                          // down.
                          return Mutated(Encoded(3, 2, 2),
                                         [](Bytes& b) { b[After(b, 0xc0) + 9] = 0x51; });
                      },
                      1301, 0},
        MalformedCase{
            "SixteenBitQuantTable",
            [] { return Mutated(TwoBlockGrey(), [](Bytes& b) { b[After(b, 0xdb) + 2] = 0x10; }); },
            1301, 0},
        MalformedCase{"QuantTableLengthBeyondItsContent",
                      [] {
                          // The length covers one byte more than the table.
                          Bytes table{0x00};
                          // 66 bytes are one table byte, 64 values and one left over. The extra
                          // byte can only begin another table that has no values.
                          table.resize(66, 1);
                          JpegWriter jpeg;
                          jpeg.Soi().Segment(0xdb, table).Sof0(8, 8, {{1, 0x11, 0}});
                          jpeg.Sos({{1, 0}}).Eoi();
                          return jpeg.Data();
                      },
                      1301, 0},
        MalformedCase{
            "HuffmanTableOfClassTwo",
            [] { return Mutated(TwoBlockGrey(), [](Bytes& b) { b[After(b, 0xc4) + 2] = 0x20; }); },
            1301, 0},
        MalformedCase{"RestartDefinitionOfLengthFive",
                      [] {
                          JpegWriter jpeg;
                          // Three payload bytes plus the two of the length field make five; a
                          // restart definition has a two-byte interval and so a length of four.
                          jpeg.Soi().Segment(0xdd, {0, 1, 0}).Sof0(8, 8, {{1, 0x11, 0}});
                          jpeg.Sos({{1, 0}}).Eoi();
                          return jpeg.Data();
                      },
                      1301, 0},
        MalformedCase{
            "MissingQuantTable",
            [] { return Mutated(TwoBlockGrey(), [](Bytes& b) { b[After(b, 0xc0) + 9] = 1; }); },
            1301, 0},
        MalformedCase{"EndOfImageInTheHeader",
                      [] {
                          JpegWriter jpeg;
                          jpeg.Soi().Segment(0xd9, {}).Sof0(8, 8, {{1, 0x11, 0}});
                          jpeg.Sos({{1, 0}}).Eoi();
                          return jpeg.Data();
                      },
                      1301, 0},
        MalformedCase{"ChromaSampledTwiceAcross", [] { return Encoded(3, 2, 2, 0, 2); }, 0, 1003},
        MalformedCase{
            "ScanOfOneComponentInAColourFrame",
            [] { return Mutated(Encoded(3, 2, 2), [](Bytes& b) { b[After(b, 0xda) + 2] = 1; }); },
            0, 1003},
        MalformedCase{
            "ScanNamingAnUnknownComponent",
            [] { return Mutated(TwoBlockGrey(), [](Bytes& b) { b[After(b, 0xda) + 3] = 9; }); }, 0,
            1301},
        MalformedCase{
            "ScanUsingAnAbsentTable",
            [] { return Mutated(TwoBlockGrey(), [](Bytes& b) { b[After(b, 0xda) + 4] = 0x11; }); },
            0, 1301},
        MalformedCase{"UnknownHuffmanCode",
                      [] {
                          JpegWriter jpeg;
                          jpeg.Soi().Dqt(0, std::vector<uint8_t>(64, 1)).Sof0(8, 8, {{1, 0x11, 0}});
                          // Each table has the single code "0", one bit long. The data starts with
                          // 0x80, whose first bit is 1, so the very first DC lookup fails.
                          jpeg.Dht(0, 0, {1}, {0}).Dht(1, 0, {1}, {0}).Sos({{1, 0}});
                          jpeg.Raw({0x80, 0x00}).Eoi(); // "1" is no code
                          return jpeg.Data();
                      },
                      0, 1302},
        MalformedCase{"CoefficientIndexPast63",
                      [] {
                          // AC "0" is run 15 size 1: the fourth lands at 64.
                          JpegWriter jpeg;
                          jpeg.Soi().Dqt(0, std::vector<uint8_t>(64, 1)).Sof0(8, 8, {{1, 0x11, 0}});
                          // DC takes the first 0. Each "01" is then code "0" with value bit 1,
                          // which skips 15 places and stores one coefficient: from index 1 they
                          // land at 16, 32, 48 and 64, one past the block's end.
                          jpeg.Dht(0, 0, {1}, {0}).Dht(1, 0, {2}, {0xf1, 0x00}).Sos({{1, 0}});
                          jpeg.Raw({0x2a, 0xbf}).Eoi(); // 0 01 01 01 01 1...
                          return jpeg.Data();
                      },
                      0, 1302},
        MalformedCase{"DataEndingInsideABlock",
                      [] {
                          // The only data byte holds block 1's DC. A reader that supplied zeros
                          // past the end would see end of block and then an empty second block,
                          // and so accept the stream; 1302 shows it does not.
                          return TwoBlockGrey({0xff, 0x00});
                      },
                      0, 1302},
        MalformedCase{"HuffmanTableWithTooManyCodes",
                      [] {
                          JpegWriter jpeg;
                          jpeg.Soi().Dqt(0, std::vector<uint8_t>(64, 1)).Sof0(8, 8, {{1, 0x11, 0}});
                          // One bit has room for two codes. The segment itself is well formed,
                          // with a symbol for each counted code, so the header parses and the
                          // table is refused at decoding.
                          jpeg.Dht(0, 0, {3}, {0, 1, 7}).Dht(1, 0, {1}, {0}).Sos({{1, 0}});
                          jpeg.Raw({0x00}).Eoi(); // three codes of one bit
                          return jpeg.Data();
                      },
                      0, 1303},
        MalformedCase{
            "HuffmanTableLongerThanItsSegment",
            [] { return Mutated(TwoBlockGrey(), [](Bytes& b) { b[After(b, 0xc4) + 3] = 3; }); },
            1301, 0},
        MalformedCase{"HuffmanTableWithoutCodes",
                      [] {
                          JpegWriter jpeg;
                          jpeg.Soi().Dqt(0, std::vector<uint8_t>(64, 1)).Sof0(8, 8, {{1, 0x11, 0}});
                          // An empty table also passes the parser and is refused at decoding, when
                          // the scan uses it.
                          jpeg.Dht(0, 0, {}, {}).Dht(1, 0, {1}, {0}).Sos({{1, 0}});
                          jpeg.Raw({0x00}).Eoi();
                          return jpeg.Data();
                      },
                      0, 1303},
        MalformedCase{"RestartMarkerOutOfSequence",
                      [] {
                          return Mutated(Encoded(3, 2, 2, 1), [](Bytes& b) {
                              // RST0 stays, RST1 becomes RST2.
                              b[SegmentOffset(b, 0xd1) + 1] = 0xd2;
                          });
                      },
                      0, 1304}),
    [](const testing::TestParamInfo<MalformedCase>& info) { return std::string(info.param.name); });

} // namespace
