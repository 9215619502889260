/*
 * Checks the reading of uncompressed YCbCr strips from a TIFF directory, and the copying of strips
 * between directories, against pictures whose samples follow from formulas. A StripPicture
 * describes a picture, MakeStrips turns it into strip bytes, StripDirectory adds the tags, and
 * Load builds and parses a TIFF in memory so that a CStripReader or CStripCopier can work on its
 * CIfd. Because samples depend only on position, ExpectPlanes can check a whole picture or a band
 * from its middle. A reader has to be opened with OpenYCbCr before it reads, and refusals are told
 * apart by numeric status.
 */
#include "module/imaging/StripReader.h"

#include "module/exif/ByteStream.h"
#include "module/exif/Ifd.h"
#include "module/exif/TiffIo.h"
#include "module/imaging/YCbCrBuffer.h"
#include "module/toolkit/RgbBuffer.h"
#include "tests/support/TiffBuilder.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>

using namespace qvlt::test;

namespace {

// Sample values of the generated pictures, so expectations need no copy.
BYTE LumaAt(LONG x, LONG y) {
    // The cast keeps the low 8 bits, so values wrap: x = 40, y = 0 gives 280, stored as 24.
    // Different factors for x and y make a transposed plane show up.
    return static_cast<BYTE>(x * 7 + y * 13);
}
// The offset is 1 here and 2 in CrAt, so the planes differ from their first sample on and swapped
// chroma does not pass.
BYTE CbAt(LONG u, LONG g) {
    return static_cast<BYTE>(u * 5 + g * 11 + 1);
}
BYTE CrAt(LONG u, LONG g) {
    return static_cast<BYTE>(u * 3 + g * 17 + 2);
}

// Width and height should be multiples of horz and vert, since MakeStrips divides them and drops a
// remainder. With the defaults a data unit has 2 luma and 2 chroma bytes, which makes 80 * 120 * 4
// = 38,400 bytes.
struct StripPicture {
    LONG width = 160, height = 120;
    WORD horz = 2, vert = 1;
    DWORD rowsPerStrip = 0; // 0: the tag is absent (one strip)
    bool subsamplingTag = true;
    WORD positioning = 1;
};

// Interleaved data units (TIFF 6.0 section 21), row group by row group.
std::vector<Bytes> MakeStrips(const StripPicture& p) {
    std::vector<Bytes> strips;
    // The tag counts luma rows, the loop counts row groups. A nonzero rowsPerStrip must be at
    // least vert, or the remainder below divides by 0. For 12 x 20 with 2 x 2 blocks and 6 rows
    // per strip there are 3 groups per strip; the 10 groups open strips at 0, 3, 6 and 9, and the
    // last strip has a single group.
    const LONG groupsPerStrip =
        p.rowsPerStrip ? static_cast<LONG>(p.rowsPerStrip) / p.vert : p.height / p.vert;
    for (LONG g = 0; g < p.height / p.vert; ++g) {
        // Group 0 passes this test, so back() has a strip to refer to. The reference is taken anew
        // for each group because emplace_back may move the strips.
        if (g % groupsPerStrip == 0) strips.emplace_back();
        Bytes& strip = strips.back();
        for (LONG u = 0; u < p.width / p.horz; ++u) {
            // The luma of the whole block comes first, row by row, and one Cb and one Cr follow,
            // so a 2 x 2 unit has 6 bytes.
            for (LONG r = 0; r < p.vert; ++r)
                for (LONG i = 0; i < p.horz; ++i)
                    strip.push_back(LumaAt(u * p.horz + i, g * p.vert + r));
            strip.push_back(CbAt(u, g));
            strip.push_back(CrAt(u, g));
        }
    }
    return strips;
}

// Strips passed in replace the generated ones while the tags still describe p, which is how tests
// get strips that are too long or too short. Tags 278 and 530 can be left out to reach the
// reader's defaults.
TiffDir StripDirectory(const StripPicture& p, std::vector<Bytes> strips = {}) {
    TiffDir dir;
    dir.Long(256, {static_cast<uint32_t>(p.width)})
        .Long(257, {static_cast<uint32_t>(p.height)})
        .Short(258, {8, 8, 8})
        .Short(259, {1})
        .Short(262, {6})
        .Short(277, {3})
        .Rational(282, {{72, 1}})
        .Rational(283, {{72, 1}})
        .Short(284, {1})
        .Short(296, {2})
        .Short(531, {p.positioning});
    if (p.rowsPerStrip) dir.Long(278, {p.rowsPerStrip});
    if (p.subsamplingTag) dir.Short(530, {p.horz, p.vert});
    dir.Strips(strips.empty() ? MakeStrips(p) : std::move(strips));
    return dir;
}

// A directory loaded from built bytes, with the stream it reads.
struct LoadedDirectory {
    // The order matters: io points at stream and ifd at io, and members are built from top to
    // bottom and destroyed in reverse. Load keeps the object on the heap so that these pointers
    // stay valid when it is returned.
    CMemoryStream stream;
    CTiffIo io{&stream};
    CIfd ifd{&io};
};

std::unique_ptr<LoadedDirectory> Load(const TiffDir& dir) {
    TiffBuilder tiff;
    tiff.Ifd0() = dir;
    const Bytes bytes = tiff.Build();
    auto loaded = std::make_unique<LoadedDirectory>();
    // EXPECT is used because ASSERT returns without a value, which a function with a result cannot
    // do. After a failed step the test still gets the object and goes on.
    EXPECT_EQ(0, loaded->stream.Assign(static_cast<DWORD>(bytes.size()), bytes.data()));
    EXPECT_EQ(0, loaded->io.ReadHeader());
    EXPECT_EQ(0, loaded->ifd.Load(loaded->io.GetFirstIfdOffset()));
    return loaded;
}

// firstRow is the luma row of the picture at which the buffer starts. It must be a multiple of
// vert, as the chroma row is found by division: 8 with vert 2 compares chroma row 0 of the band
// with row 4 of the picture. Only rows the buffer holds are compared, so its height needs a check
// of its own. A failed ASSERT leaves this function, not the calling test.
void ExpectPlanes(const StripPicture& p, const CYCbCrBuffer& picture, LONG firstRow = 0) {
    for (LONG y = 0; y < picture.m_nHeight; ++y)
        for (LONG x = 0; x < picture.m_nWidth; ++x)
            ASSERT_EQ(LumaAt(x, firstRow + y), picture.YRow(y)[x]) << x << "," << y;
    for (LONG g = 0; g < picture.ChromaHeight(); ++g)
        for (LONG u = 0; u < picture.m_nChromaWidth; ++u) {
            ASSERT_EQ(CbAt(u, firstRow / p.vert + g), picture.CbRow(g)[u]) << u << "," << g;
            ASSERT_EQ(CrAt(u, firstRow / p.vert + g), picture.CrRow(g)[u]) << u << "," << g;
        }
}

TEST(CStripReader, SeparatesA160x120ThumbnailIntoItsPlanes) {
    const StripPicture p; // 2 x 1, one strip of 38,400 bytes
    auto loaded = Load(StripDirectory(p));
    CStripReader reader(&loaded->ifd);
    ASSERT_EQ(0, reader.OpenYCbCr(nullptr));
    EXPECT_EQ(1u, reader.GetStripCount());
    EXPECT_EQ(38400u, reader.GetStripByteCounts()[0]);
    std::unique_ptr<CYCbCrBuffer> picture;
    ASSERT_EQ(0, reader.ReadAll(picture));
    EXPECT_EQ(160, picture->m_nWidth);
    EXPECT_EQ(120, picture->m_nHeight);
    EXPECT_EQ(80, picture->m_nChromaWidth);
    EXPECT_EQ(120, picture->ChromaHeight());
    EXPECT_EQ(1u, picture->m_dwPositioning);
    ExpectPlanes(p, *picture);
}

TEST(CStripReader, ReadsBlocksAcrossSeveralStripsAndBands) {
    StripPicture p;
    p.width = 12;
    p.height = 20;
    p.horz = p.vert = 2;
    p.rowsPerStrip = 6;
    auto loaded = Load(StripDirectory(p));
    CStripReader reader(&loaded->ifd);
    ASSERT_EQ(0, reader.OpenYCbCr(nullptr));
    EXPECT_EQ(4u, reader.GetStripCount());
    std::unique_ptr<CYCbCrBuffer> band;
    // One row is less than a row group of 2. The first band in the loop must still start at row 0,
    // so the refusal may not use up any rows.
    EXPECT_EQ(1000, reader.ReadBand(band, 1));
    LONG row = 0;
    // Bands do not line up with the 6-row strips: rows 0 to 7 come from strips 0 and 1, rows 8 to
    // 15 from strips 1 and 2, and rows 16 to 19 from strips 2 and 3.
    for (LONG expectedRows : {8, 8, 4}) {
        ASSERT_EQ(0, reader.ReadBand(band, 9)); // rounded down to whole row groups
        ASSERT_EQ(expectedRows, band->m_nHeight);
        ExpectPlanes(p, *band, row);
        row += expectedRows;
    }
    // All 20 rows are used up; the status is the one that reading before OpenYCbCr gives.
    EXPECT_EQ(1001, reader.ReadBand(band, 8));
}

TEST(CStripReader, TakesAPictureWithoutRowsPerStripAsOneStripAndWithoutSubsamplingAs2x2) {
    StripPicture p;
    p.width = 6;
    p.height = 4;
    p.horz = p.vert = 2;
    // The strip is still written in 2 x 2 blocks, so the planes match only if the reader assumes
    // these factors itself.
    p.subsamplingTag = false;
    auto loaded = Load(StripDirectory(p));
    CStripReader reader(&loaded->ifd);
    ASSERT_EQ(0, reader.OpenYCbCr(nullptr));
    EXPECT_EQ(4u, reader.GetRowsPerStrip());
    EXPECT_EQ(2, reader.GetHorzFactor());
    EXPECT_EQ(2, reader.GetVertFactor());
    std::unique_ptr<CYCbCrBuffer> picture;
    ASSERT_EQ(0, reader.ReadAll(picture));
    ExpectPlanes(p, *picture);
}

TEST(CStripReader, ConvertsToRgbInBandsLikeOneBand) {
    StripPicture p;
    p.width = 10;
    p.height = 40;
    p.horz = p.vert = 2;
    p.rowsPerStrip = 8;
    p.positioning = 2; // co-sited: rows are held across bands of 16
    auto loaded = Load(StripDirectory(p));
    CStripReader reader(&loaded->ifd);
    ASSERT_EQ(0, reader.OpenYCbCr(nullptr));
    std::unique_ptr<CYCbCrBuffer> whole;
    ASSERT_EQ(0, reader.ReadAll(whole));
    std::unique_ptr<CRgbBuffer> expected(whole->ToRgbBuffer());
    ASSERT_TRUE(expected);
    CRgbBuffer rgb;
    // ReadAll has already gone through the picture, so this call has to start again at row 0. The
    // 40 rows come in bands of 16, 16 and 8; row 15 lies between chroma rows 7 and 8, and chroma
    // row 8 arrives only with the next band.
    ASSERT_EQ(0, reader.ReadAsRgb(rgb));
    ASSERT_EQ(10, rgb.m_iWidth);
    ASSERT_EQ(40, rgb.m_iHeight);
    // One compare over all 1,200 bytes relies on rows packed at 30 bytes without padding.
    EXPECT_EQ(0, std::memcmp(expected->m_pPixels, rgb.m_pPixels, 10 * 40 * 3));
}

TEST(CStripReader, RefusesAStripLargerThanItsBuffer) {
    Bytes strip = MakeStrips(StripPicture{})[0];
    strip.push_back(0); // 38,401 bytes
    auto loaded = Load(StripDirectory(StripPicture{}, {strip}));
    CStripReader reader(&loaded->ifd);
    // Opening succeeds here; the extra byte is refused only when the strip is read.
    ASSERT_EQ(0, reader.OpenYCbCr(nullptr));
    std::unique_ptr<CYCbCrBuffer> picture;
    EXPECT_EQ(1202, reader.ReadAll(picture));
    EXPECT_EQ(nullptr, picture);
}

TEST(CStripReader, RefusesAStripShorterThanItsRows) {
    Bytes strip = MakeStrips(StripPicture{})[0];
    strip.resize(strip.size() / 2);
    // The two halves together have the full 38,400 bytes, so the total alone would look right.
    // Without tag 278 the first strip should hold all 120 rows, but it has 60.
    auto loaded = Load(StripDirectory(StripPicture{}, {strip, strip}));
    CStripReader reader(&loaded->ifd);
    ASSERT_EQ(0, reader.OpenYCbCr(nullptr));
    std::unique_ptr<CYCbCrBuffer> picture;
    EXPECT_EQ(1202, reader.ReadAll(picture));
}

TEST(CStripReader, PassesSubsampling4x1ToTheBufferWhichRefusesIt) {
    StripPicture p;
    p.width = 16;
    p.height = 2;
    p.horz = 4;
    p.vert = 1;
    auto loaded = Load(StripDirectory(p));
    CStripReader reader(&loaded->ifd);
    // Opening accepts a factor of 4. The 1003 at reading is the status CYCbCrBuffer::Allocate
    // gives for it.
    ASSERT_EQ(0, reader.OpenYCbCr(nullptr));
    std::unique_ptr<CYCbCrBuffer> picture;
    EXPECT_EQ(1003, reader.ReadAll(picture));
}

TEST(CStripReader, NeedsToBeOpenBeforeReading) {
    auto loaded = Load(StripDirectory(StripPicture{}));
    CStripReader reader(&loaded->ifd);
    std::unique_ptr<CYCbCrBuffer> picture;
    CRgbBuffer rgb;
    EXPECT_EQ(1001, reader.ReadAll(picture));
    EXPECT_EQ(1001, reader.ReadBand(picture, 16));
    EXPECT_EQ(1001, reader.ReadAsRgb(rgb));
}

struct OpenCase {
    const char* name;
    std::function<void(TiffDir&)> change;
    std::vector<WORD> required;
    int expected;
};

// GoogleTest finds this by argument-dependent lookup and shows the name in messages instead of the
// bytes of the struct.
void PrintTo(const OpenCase& c, std::ostream* os) {
    *os << c.name;
}

class OpenYCbCr : public testing::TestWithParam<OpenCase> {};

TEST_P(OpenYCbCr, RefusesTheDirectoryWithItsStatus) {
    const OpenCase& c = GetParam();
    StripPicture p;
    p.width = 8;
    p.height = 4;
    TiffDir dir = StripDirectory(p);
    // With() assigns a complete new directory, so nothing that StripDirectory put in remains.
    c.change(dir);
    auto loaded = Load(dir);
    CStripReader reader(&loaded->ifd);
    std::vector<WORD> required = c.required;
    // The list handed to OpenYCbCr ends in 0. A case without required tags therefore passes a list
    // of just the 0, not null.
    required.push_back(0);
    EXPECT_EQ(c.expected, reader.OpenYCbCr(required.data()));
    EXPECT_FALSE(reader.IsOpen());
}

// Rebuilds the directory with one tag replaced or dropped (type 0: dropped).
std::function<void(TiffDir&)> With(WORD tag, std::function<void(TiffDir&)> add) {
    // tag and add are captured by value because the returned function is stored in an OpenCase and
    // runs long after With has returned.
    return [tag, add](TiffDir& dir) {
        StripPicture p;
        p.width = 8;
        p.height = 4;
        TiffDir fresh;
        auto put = [&](WORD t, std::function<void(TiffDir&)> f) {
            if (t == tag) {
                // An empty add, as in With(259, nullptr), leaves the tag out.
                if (add) add(fresh);
            } else {
                f(fresh);
            }
        };
        put(256, [](TiffDir& d) { d.Long(256, {8}); });
        put(257, [](TiffDir& d) { d.Long(257, {4}); });
        put(258, [](TiffDir& d) { d.Short(258, {8, 8, 8}); });
        put(259, [](TiffDir& d) { d.Short(259, {1}); });
        put(262, [](TiffDir& d) { d.Short(262, {6}); });
        put(277, [](TiffDir& d) { d.Short(277, {3}); });
        put(278, [](TiffDir& d) { d.Long(278, {4}); });
        put(282, [](TiffDir& d) { d.Rational(282, {{72, 1}}); });
        put(283, [](TiffDir& d) { d.Rational(283, {{72, 1}}); });
        put(284, [](TiffDir& d) { d.Short(284, {1}); });
        put(296, [](TiffDir& d) { d.Short(296, {2}); });
        // Tags 529 and 532 are absent by default. These empty entries give a case a place to add
        // them; without them With(529, ...) would change nothing.
        put(529, [](TiffDir&) {});
        put(530, [](TiffDir& d) { d.Short(530, {2, 1}); });
        put(531, [](TiffDir& d) { d.Short(531, {1}); });
        put(532, [](TiffDir&) {});
        // The strip keeps the 64 bytes of an 8 x 4 picture whatever the changed tag says, so a
        // height of 40000 asks for far more data than there is.
        put(273, [&](TiffDir& d) { d.Strips(MakeStrips(p)); });
        dir = std::move(fresh);
    };
}

// In these cases 1201 goes with a picture that is not YCbCr, 1203 with an absent tag, 1205 with a
// wrong type, 1206 with a wrong number of values, 1202 with values that are out of range or
// contradict each other, and 1003 with valid TIFF layouts that the reader does not take. An absent
// tag 278 is refused only because its case lists it as required.
INSTANTIATE_TEST_SUITE_P(
    Cases, OpenYCbCr,
    testing::Values(
        OpenCase{"RgbPhotometric", With(262, [](TiffDir& d) { d.Short(262, {2}); }), {}, 1201},
        OpenCase{"RequiredTagAbsent", With(259, nullptr), {258, 259, 277}, 1203},
        OpenCase{"NoResolution", With(282, nullptr), {}, 1203},
        OpenCase{"ZeroWidth", With(256, [](TiffDir& d) { d.Long(256, {0}); }), {}, 1202},
        OpenCase{"PlanarThree", With(284, [](TiffDir& d) { d.Short(284, {3}); }), {}, 1202},
        OpenCase{"ResolutionUnitFour", With(296, [](TiffDir& d) { d.Short(296, {4}); }), {}, 1202},
        OpenCase{"FourSamples", With(277, [](TiffDir& d) { d.Short(277, {4}); }), {}, 1003},
        OpenCase{"TwoBitsPerSampleValues",
                 With(258,
                      [](TiffDir& d) {
                          // Two values contradict the three samples per pixel of tag 277.
                          d.Short(258, {8, 8});
                      }),
                 {},
                 1206},
        OpenCase{"BitsPerSampleAsLong",
                 With(258,
                      [](TiffDir& d) {
                          // The values are right; only the type differs from SHORT.
                          d.Long(258, {8, 8, 8});
                      }),
                 {},
                 1205},
        OpenCase{"SixteenBitSamples",
                 With(258,
                      [](TiffDir& d) {
                          d.Short(258, {16, 16, 16});
                      }),
                 {},
                 1003},
        OpenCase{"Compressed", With(259, [](TiffDir& d) { d.Short(259, {6}); }), {}, 1003},
        OpenCase{"PlanarSeparate", With(284, [](TiffDir& d) { d.Short(284, {2}); }), {}, 1003},
        OpenCase{"ZeroCoefficientDenominator",
                 With(529,
                      [](TiffDir& d) {
                          d.Rational(529, {{299, 1000}, {587, 0}, {114, 1000}});
                      }),
                 {},
                 1202},
        OpenCase{"SubsamplingThree",
                 With(530,
                      [](TiffDir& d) {
                          d.Short(530, {3, 1});
                      }),
                 {},
                 1202},
        OpenCase{"VerticalAboveHorizontal",
                 With(530,
                      [](TiffDir& d) {
                          // TIFF does not allow the vertical factor to exceed the horizontal one.
                          d.Short(530, {1, 2});
                      }),
                 {},
                 1202},
        OpenCase{"WidthNotAMultipleOfTheFactor",
                 With(256, [](TiffDir& d) { d.Long(256, {7}); }),
                 {},
                 1202},
        OpenCase{"PositioningThree", With(531, [](TiffDir& d) { d.Short(531, {3}); }), {}, 1202},
        OpenCase{
            "ZeroReferenceDenominator",
            With(532,
                 [](TiffDir& d) {
                     d.Rational(532, {{0, 1}, {255, 0}, {128, 1}, {255, 1}, {128, 1}, {255, 1}});
                 }),
            {},
            1202},
        OpenCase{"NoRowsPerStripInTheList", With(278, nullptr), {278}, 1203},
        OpenCase{"ZeroRowsPerStrip", With(278, [](TiffDir& d) { d.Long(278, {0}); }), {}, 1202},
        OpenCase{"NoStrips", With(273, nullptr), {}, 1203},
        OpenCase{"StripTablesOfDifferentLengths",
                 With(273,
                      [](TiffDir& d) {
                          // Two offsets stand against one byte count. Both tags are written by
                          // hand here because the lists have to differ in length.
                          d.Long(273, {8, 16}).Long(279, {8});
                      }),
                 {},
                 1206},
        OpenCase{"PictureLargerThanTheData",
                 With(257, [](TiffDir& d) { d.Long(257, {40000}); }),
                 {},
                 1202}),
    [](const testing::TestParamInfo<OpenCase>& info) { return std::string(info.param.name); });

// A destination structure being written, with strip tags of the given type.
struct Destination {
    CMemoryStream stream;
    CTiffIo io{&stream};
    CIfd ifd{&io};

    // Adds both strip tags with count entries for the copier to fill in. The 256 KB stream leaves
    // room for padding, which moves later data to higher offsets. EXPECT is used since ASSERT
    // cannot stand in a constructor.
    Destination(WORD type, DWORD count, DWORD padding = 0) {
        EXPECT_EQ(0, stream.Allocate(1 << 18));
        EXPECT_EQ(0, io.WriteHeader());
        DWORD offset = 0;
        if (padding) {
            EXPECT_EQ(0, io.Reserve(padding, &offset));
        }
        EXPECT_EQ(0, ifd.AddEntry(273, type, count));
        EXPECT_EQ(0, ifd.AddEntry(279, type, count));
    }
};

TEST(CStripCopier, CopiesTheStripsAndPointsTheTagsAtThem) {
    StripPicture p;
    p.width = 8;
    p.height = 6;
    p.rowsPerStrip = 2;
    auto source = Load(StripDirectory(p));
    const std::vector<Bytes> strips = MakeStrips(p);
    // Type 3 is SHORT and type 4 LONG; the copier has to write its values in the type of the
    // destination entry.
    for (WORD type : {WORD{3}, WORD{4}}) {
        Destination destination(type, 3);
        CStripCopier copier(&source->ifd, &destination.ifd);
        ASSERT_EQ(0, copier.CopyStrips());
        DWORD offsets[3] = {}, counts[3] = {};
        ASSERT_EQ(0, destination.ifd.ReadUInts(273, offsets, 3));
        ASSERT_EQ(0, destination.ifd.ReadUInts(279, counts, 3));
        for (int i = 0; i < 3; ++i) {
            // The sizes are asserted first so that memcmp cannot read past the end of the expected
            // strip.
            ASSERT_EQ(strips[i].size(), counts[i]);
            EXPECT_EQ(0, std::memcmp(destination.stream.GetData() + offsets[i], strips[i].data(),
                                     counts[i]))
                << "strip " << i;
        }
    }
}

TEST(CStripCopier, RefusesMissingOrMismatchedTagsAndOffsetsBeyondAShort) {
    StripPicture p;
    p.width = 8;
    p.height = 6;
    p.rowsPerStrip = 2;
    auto source = Load(StripDirectory(p));
    {
        // Room for two strips, while the source has three.
        Destination destination(4, 2);
        EXPECT_EQ(1206, CStripCopier(&source->ifd, &destination.ifd).CopyStrips());
    }
    {
        // The strips land beyond byte 70000, and a SHORT offset ends at 65535.
        Destination destination(3, 3, 70000);
        EXPECT_EQ(1202, CStripCopier(&source->ifd, &destination.ifd).CopyStrips());
    }
    {
        CMemoryStream stream;
        ASSERT_EQ(0, stream.Allocate(1024));
        CTiffIo io(&stream);
        ASSERT_EQ(0, io.WriteHeader());
        CIfd bare(&io);
        // Tag 279 is left out, so there is nowhere to put the byte counts.
        ASSERT_EQ(0, bare.AddEntry(273, 4, 3));
        EXPECT_EQ(1001, CStripCopier(&source->ifd, &bare).CopyStrips());
    }
    // This time the source lacks the strip tags and the destination is complete.
    auto empty = Load(TiffDir().Short(262, {6}));
    Destination destination(4, 3);
    EXPECT_EQ(1203, CStripCopier(&empty->ifd, &destination.ifd).CopyStrips());
}

} // namespace
