// The decoder's planes must equal the reference codec's raw output (accurate
// integer IDCT, no upsampling) over the picture area, byte for byte.
#include "tests/jpeg/JpegTestUtil.h"

#include <algorithm>
#include <cstring>

using namespace qvlt::test;

namespace {

// The cases below fill this by position, so a field added or moved here shifts the values in each
// of them. A restartInterval of 0 leaves restart markers out, and optimize gives the picture
// Huffman tables of its own.
struct ReferenceCase {
    const char* name;
    int width, height, components;
    int lumaHorz, lumaVert;
    int quality;
    int restartInterval;
    bool optimize;
};

void PrintTo(const ReferenceCase& c, std::ostream* os) {
    *os << c.name;
}

Bytes Encode(const ReferenceCase& c, unsigned seed = 1) {
    JpegEncodeOptions options;
    options.quality = c.quality;
    options.lumaHorz = c.lumaHorz;
    options.lumaVert = c.lumaVert;
    options.restartInterval = c.restartInterval;
    options.optimizeCoding = c.optimize;
    return EncodeJpeg(MakeTestPlanes(c.width, c.height, c.components, options, seed), options);
}

// Compares plane c of the reference with ours over the reference's extent.
void ExpectPlaneEqual(const JpegPlanes& reference, int c, const BYTE* ours, LONG oursStride) {
    // The reference rows are packed, so the plane's width is also its stride. Ours may be padded
    // on the right and is stepped by its own stride; bytes past w are not compared.
    const int w = reference.planeWidth[c], h = reference.planeHeight[c];
    for (int y = 0; y < h; ++y) {
        const uint8_t* want = reference.planes[c].data() + static_cast<size_t>(y) * w;
        const BYTE* got = ours + static_cast<size_t>(y) * oursStride;
        if (!std::equal(want, want + w, got)) {
            int x = 0;
            // Needs no bound: std::equal has just found a difference in this row, so the search
            // stops before w.
            while (want[x] == got[x])
                ++x;
            ADD_FAILURE() << "plane " << c << " differs first at (" << x << ", " << y
                          << "): reference " << int(want[x]) << ", decoder " << int(got[x]);
            return;
        }
    }
}

class ReferenceDecode : public testing::TestWithParam<ReferenceCase> {};

TEST_P(ReferenceDecode, GivesTheReferencePlanesByteForByte) {
    QVLT_NEEDS_REFERENCE_CODEC();
    const ReferenceCase& c = GetParam();
    const Bytes jpeg = Encode(c);
    const JpegPlanes reference = DecodeRawPlanes(jpeg);
    DecodedJpeg decoded = DecodeBytes(jpeg);
    ASSERT_EQ(0, decoded.parseStatus);
    ASSERT_EQ(0, decoded.decodeStatus);
    const CYCbCrBuffer& picture = *decoded.picture;
    // A grey picture is coded with factors 1 by 1, yet its buffer is expected to report 2 by 2, so
    // a 35 by 21 picture becomes 36 by 22.
    const int horz = c.components == 1 ? 2 : c.lumaHorz;
    const int vert = c.components == 1 ? 2 : c.lumaVert;
    EXPECT_EQ(horz, picture.m_wHorzFactor);
    EXPECT_EQ(vert, picture.m_wVertFactor);
    // Sizes round up to a whole multiple of the factor: 37 wide at factor 2 gives (37 + 1) / 2 * 2
    // = 38, and a single pixel gives 2.
    EXPECT_EQ((c.width + horz - 1) / horz * horz, picture.m_nWidth);
    EXPECT_EQ((c.height + vert - 1) / vert * vert, picture.m_nHeight);
    ExpectPlaneEqual(reference, 0, picture.YRow(0), picture.m_nWidth);
    if (c.components == 3) {
        ExpectPlaneEqual(reference, 1, picture.CbRow(0), picture.m_nChromaWidth);
        ExpectPlaneEqual(reference, 2, picture.CrRow(0), picture.m_nChromaWidth);
    } else {
        // One range of twice the chroma size covers both planes, which relies on Cr lying directly
        // behind Cb. 128 is the neutral chroma value, so a grey picture has no tint.
        const size_t chroma = static_cast<size_t>(picture.m_nChromaWidth) * picture.ChromaHeight();
        EXPECT_TRUE(std::all_of(picture.m_pCb, picture.m_pCb + 2 * chroma,
                                [](BYTE b) { return b == 128; }));
    }
    // Padding repeats the last column and row.
    if (picture.m_nWidth > c.width) {
        // With factors of at most 2 the padding is a single column, so one comparison per row
        // covers it.
        for (LONG y = 0; y < c.height; ++y)
            ASSERT_EQ(picture.YRow(y)[c.width - 1], picture.YRow(y)[c.width]) << "row " << y;
    }
    if (picture.m_nHeight > c.height) {
        EXPECT_EQ(0, std::memcmp(picture.YRow(c.height - 1), picture.YRow(c.height),
                                 static_cast<size_t>(picture.m_nWidth)));
    }
}

TEST_P(ReferenceDecode, GivesTheSamePlanesInBands) {
    QVLT_NEEDS_REFERENCE_CODEC();
    const ReferenceCase& c = GetParam();
    const Bytes jpeg = Encode(c, 2);
    DecodedJpeg whole = DecodeBytes(jpeg);
    // decodeStatus starts at -1 and is set only after a good parse, so this check covers both
    // steps.
    ASSERT_EQ(0, whole.decodeStatus);

    CMemoryStream stream;
    ASSERT_EQ(0, stream.Assign(static_cast<DWORD>(jpeg.size()), jpeg.data()));
    CJpegMarkerParser parser(&stream);
    ASSERT_EQ(0, parser.ParseHeader());
    // A grey MCU is one block of 8 rows, although the buffer reports a vertical factor of 2. At
    // 4:2:0 it is 16 rows.
    const LONG mcuHeight = c.components == 1 ? 8 : 8 * c.lumaVert;
    LONG top = 0;
    while (top < c.height) {
        std::unique_ptr<CYCbCrBuffer> band;
        // Asking for a little more than two MCU rows gives two.
        ASSERT_EQ(0, parser.DecodeRows(2 * mcuHeight + 3, band));
        // For 120 rows at 4:2:0 each call asks for 35 rows and gets 32; after three such bands 24
        // remain, and the last band holds just those.
        const LONG rows = std::min<LONG>(2 * mcuHeight, c.height - top);
        ASSERT_EQ((rows + whole.picture->m_wVertFactor - 1) / whole.picture->m_wVertFactor *
                      whole.picture->m_wVertFactor,
                  band->m_nHeight);
        for (LONG y = 0; y < rows; ++y)
            ASSERT_EQ(0, std::memcmp(whole.picture->YRow(top + y), band->YRow(y),
                                     static_cast<size_t>(band->m_nWidth)))
                << "row " << top + y;
        // Divides exactly, since every band starts on an even row: the second band of Vertical440
        // has top 32 and so begins at chroma row 16.
        const LONG chromaTop = top / whole.picture->m_wVertFactor;
        for (LONG y = 0; y < band->ChromaHeight(); ++y) {
            ASSERT_EQ(0, std::memcmp(whole.picture->CbRow(chromaTop + y), band->CbRow(y),
                                     static_cast<size_t>(band->m_nChromaWidth)));
            ASSERT_EQ(0, std::memcmp(whole.picture->CrRow(chromaTop + y), band->CrRow(y),
                                     static_cast<size_t>(band->m_nChromaWidth)));
        }
        top += rows;
    }
}

// The function at the end makes the case name part of the test name, so names must be unique and
// hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Cases, ReferenceDecode,
    testing::Values(ReferenceCase{"Thumbnail420", 160, 120, 3, 2, 2, 75, 0, false},
                    ReferenceCase{"OddSized420WithRestarts", 37, 29, 3, 2, 2, 85, 2, false},
                    ReferenceCase{"OddSized422WithOwnTables", 61, 23, 3, 2, 1, 90, 3, true},
                    ReferenceCase{"Thumbnail422", 160, 120, 3, 2, 1, 60, 0, false},
                    ReferenceCase{"Full444AtQuality100", 45, 19, 3, 1, 1, 100, 0, false},
                    ReferenceCase{"Vertical440", 30, 33, 3, 1, 2, 80, 1, false},
                    ReferenceCase{"LowQuality420", 64, 48, 3, 2, 2, 10, 0, false},
                    ReferenceCase{"SinglePixel420", 1, 1, 3, 2, 2, 75, 0, false},
                    ReferenceCase{"Grey", 35, 21, 1, 1, 1, 50, 0, false},
                    ReferenceCase{"GreyRestartEveryBlock", 40, 17, 1, 1, 1, 95, 1, true}),
    [](const testing::TestParamInfo<ReferenceCase>& info) { return std::string(info.param.name); });

// Lookups built for earlier tables are kept for reuse: pictures with tables
// of their own, more of them than are kept, decoded in turns, and each time
// the reference planes.
TEST(JpegDecoder, GivesTheReferencePlanesWhateverTablesEarlierPicturesHad) {
    QVLT_NEEDS_REFERENCE_CODEC();
    std::vector<Bytes> files;
    // Widths run from 32 to 72, so no two pictures have the same size. Seed 3 alone is encoded
    // without tables of its own, which puts the encoder's default tables among the others.
    for (unsigned seed = 1; seed <= 6; ++seed) {
        const ReferenceCase c{"", 24 + 8 * static_cast<int>(seed), 16, 3, 2, 2, 70, 0, seed != 3};
        files.push_back(Encode(c, seed));
    }
    // From the second round on, each picture comes back after the five others were decoded, so its
    // lookups may have been kept or dropped by then.
    for (int round = 0; round < 3; ++round)
        for (const Bytes& jpeg : files) {
            const JpegPlanes reference = DecodeRawPlanes(jpeg);
            DecodedJpeg decoded = DecodeBytes(jpeg);
            ASSERT_EQ(0, decoded.decodeStatus);
            const CYCbCrBuffer& picture = *decoded.picture;
            ExpectPlaneEqual(reference, 0, picture.YRow(0), picture.m_nWidth);
            ExpectPlaneEqual(reference, 1, picture.CbRow(0), picture.m_nChromaWidth);
            ExpectPlaneEqual(reference, 2, picture.CrRow(0), picture.m_nChromaWidth);
        }
}

TEST(JpegDecoder, DecodesA160By120Thumbnail422IntoFullAndHalfWidthPlanes) {
    QVLT_NEEDS_REFERENCE_CODEC();
    const ReferenceCase c{"", 160, 120, 3, 2, 1, 75, 0, false};
    DecodedJpeg decoded = DecodeBytes(Encode(c));
    ASSERT_EQ(0, decoded.decodeStatus);
    EXPECT_EQ(160, decoded.picture->m_nWidth);
    EXPECT_EQ(120, decoded.picture->m_nHeight);
    // 4:2:2 halves the chroma width only: 160 / 2 = 80, while the chroma planes keep all 120 rows.
    EXPECT_EQ(80, decoded.picture->m_nChromaWidth);
    EXPECT_EQ(120, decoded.picture->ChromaHeight());
}

} // namespace
