// A read or seek the stream refuses anywhere in a parse or decode is reported
// as a failure and never taken for data: a stream that fails its n-th call
// (FailingStream) is run for every n the good decode makes.
#include "tests/jpeg/JpegTestUtil.h"
#include "tests/support/FailingStream.h"

#include <string>

using namespace qvlt::test;

namespace {

struct Outcome {
    int parse = -1, decode = -1;
    int bits = 0;
    int calls = 0;
    int depthFrom = 0, depthTo = 0; // the calls the depth query made: (from, to]
};

// The calls the large view makes: the header, the depth, then the picture.
Outcome Decode(const Bytes& jpeg, int nFailAt, bool bInBands) {
    FailingStream stream(jpeg, nFailAt);
    CJpegMarkerParser parser(&stream);
    Outcome o;
    o.parse = parser.ParseHeader();
    if (o.parse == 0) {
        o.depthFrom = stream.Calls();
        o.bits = parser.GetBitsPerPixel();
        o.depthTo = stream.Calls();
        std::unique_ptr<CYCbCrBuffer> picture;
        if (!bInBands) {
            o.decode = parser.DecodeAll(picture);
        } else {
            // Bands of two MCU rows until the picture's 32 rows are done.
            LONG nRows = 0;
            do {
                std::unique_ptr<CYCbCrBuffer> band;
                o.decode = parser.DecodeRows(16, band);
                if (o.decode == 0) nRows += band->m_nHeight;
            } while (o.decode == 0 && nRows < 32);
        }
    }
    o.calls = stream.Calls();
    return o;
}

Bytes Encoded(int components, int restart) {
    JpegEncodeOptions options;
    options.lumaHorz = 2;
    options.lumaVert = components == 3 ? 2 : 1;
    options.restartInterval = restart;
    return EncodeJpeg(MakeTestPlanes(32, 32, components, options, 3), options);
}

TEST(JpegStreamFaults, EveryRefusedReadOrSeekIsAFailureOfTheCallThatMadeIt) {
    QVLT_NEEDS_REFERENCE_CODEC(); // the pictures are encoded by it
    struct Case {
        const char* name;
        Bytes jpeg;
        bool bInBands;
    } const cases[] = {
        {"grey, whole", Encoded(1, 0), false},
        {"colour 4:2:0 with restarts, whole", Encoded(3, 1), false},
        {"colour 4:2:0, in bands", Encoded(3, 0), true},
    };
    for (const Case& c : cases) {
        const Outcome good = Decode(c.jpeg, 0, c.bInBands);
        ASSERT_EQ(0, good.parse) << c.name;
        ASSERT_EQ(0, good.decode) << c.name;
        ASSERT_GT(good.calls, 5) << c.name;
        for (int n = 1; n <= good.calls; ++n) {
            const Outcome o = Decode(c.jpeg, n, c.bInBands);
            const std::string where = std::string(c.name) + ", call " + std::to_string(n);
            if (n <= good.depthFrom) {
                EXPECT_NE(0, o.parse) << where << ": the header took a failed call";
                continue;
            }
            ASSERT_EQ(0, o.parse) << where;
            if (n > good.depthFrom && n <= good.depthTo) {
                // The depth query falls back to 24 and leaves the decode whole.
                EXPECT_EQ(24, o.bits) << where;
                EXPECT_EQ(0, o.decode) << where;
                continue;
            }
            EXPECT_EQ(good.bits, o.bits) << where;
            EXPECT_NE(0, o.decode) << where << ": the failed call went unnoticed";
        }
    }
}

} // namespace
