// The maker's directory block and thumbnail in real AVI files: an ffmpeg
// movie with the maker's chunks added by the RIFF writer.
#include "module/readers/media/AviReader.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "module/exif/ExifTagStore.h"
#include "module/exif/KnownTags.h"
#include "module/readers/table/MediumTypeTable.h"
#include "module/runtime/DibBuffer.h"
#include "tests/readers/media/MediaTestFiles.h"
#include "tests/support/JpegBuilder.h"
#include "tests/support/RiffWriter.h"
#include "tests/support/Thrown.h"

namespace {

using namespace qvlt::test;

// A flat picture of one YCbCr colour, 2x2 luma sampling.
Bytes FlatJpeg(int width, int height, uint8_t y, uint8_t cb, uint8_t cr) {
    JpegPlanes planes;
    planes.width = width;
    planes.height = height;
    planes.components = 3;
    // Chroma planes are half the size, rounded up so that an odd last column or row still has a
    // sample. 64x48 luma gives 32x24 chroma.
    planes.planeWidth = {width, (width + 1) / 2, (width + 1) / 2};
    planes.planeHeight = {height, (height + 1) / 2, (height + 1) / 2};
    for (int c = 0; c < 3; ++c)
        planes.planes.push_back(
            Bytes(size_t(planes.planeWidth[c]) * planes.planeHeight[c], c == 0   ? y
                                                                        : c == 1 ? cb
                                                                                 : cr));
    return EncodeJpeg(planes, JpegEncodeOptions{});
}

// Red in YCbCr (JFIF): Y 76, Cb 85, Cr 255.
const Bytes& RedThumbnail() {
    // Encoded once and kept for the whole run, so the returned reference stays valid for every
    // caller.
    static const Bytes jpeg = FlatJpeg(64, 48, 76, 85, 255);
    return jpeg;
}

// The maker's primary directory: make, resolution unit, Exif with the date.
TiffDir MakerDirectory(uint16_t resolutionUnit = 2, bool withThumbnail = true) {
    TiffDir primary;
    primary.Ascii(0x010F, "Veldrian").Ascii(0x0110, "VR-100");
    // Zero leaves the entry out, which is a different case from a unit of 1: the table below
    // expects tags without the entry and none with the value 1.
    if (resolutionUnit) primary.Short(TAG_RESOLUTION_UNIT, {resolutionUnit});
    primary.Sub(TAG_EXIF_IFD).Ascii(0x9003, "2005:07:14 18:30:05");
    if (withThumbnail) primary.JpegThumbnail(RedThumbnail());
    return primary;
}

// Writes a new file under the given name with the block added, and leaves the shared ffmpeg movie
// as it was. Names must differ between tests, or one would overwrite another's file.
std::string MakerAvi(const std::string& name, const Bytes& block,
                     const AviMakerBlock& options = {}) {
    const std::string path = MediaDir() + "/" + name;
    WriteFileBytes(path, AddAviMakerBlock(ReadFileBytes(MjpegPcmAvi()), block, options));
    return path;
}

// One AVI variant and what a reader must get from it. The block is a function, so its bytes are
// built when the test runs and not while the table is put together.
struct MakerCase {
    const char* name;
    std::function<Bytes()> block;
    AviMakerBlock options;
    int tags;       // ReadTags
    int thumbWidth; // 0: LoadThumbnail throws 0
};

Bytes DefaultBlock() {
    return BuildBareDirectory(MakerDirectory());
}

class AMakerAvi : public testing::TestWithParam<MakerCase> {};

TEST_P(AMakerAvi, offersItsTagsAndThumbnailOnlyWhenTheBlockIsTheMakers) {
    const MakerCase& c = GetParam();
    const std::string path = MakerAvi(std::string(c.name) + ".avi", c.block(), c.options);

    CAviReader tagReader;
    CExifTagStore tags;
    // ReadTags reports 1 when it took the tags from the block and 0 when it refused the block.
    EXPECT_EQ(c.tags, tagReader.ReadTags(path, tags));
    if (c.tags) {
        const TagEntry* pModel = tags.m_tagsPrimary.Find(0x0110);
        ASSERT_NE(nullptr, pModel);
        EXPECT_STREQ("VR-100", reinterpret_cast<const char*>(pModel->pValue));
        EXPECT_NE(nullptr, tags.m_tagsExif.Find(0x9003));
    } else {
        // A refused block must leave the store empty, not partly filled.
        EXPECT_EQ(0u, tags.m_tagsPrimary.Size());
        EXPECT_EQ(0u, tags.m_tagsExif.Size());
    }

    // A second reader, because a reader keeps the block it has found. This one has to locate the
    // block by itself for the thumbnail.
    CAviReader thumbReader;
    CDibBuffer picture;
    // The reader throws the number 0 when there is no thumbnail, so 0 here means a failure and
    // kNothingThrown means success.
    const int thrown = Thrown([&] { thumbReader.LoadThumbnail(path, picture); });
    if (c.thumbWidth) {
        ASSERT_EQ(kNothingThrown, thrown);
        EXPECT_EQ(c.thumbWidth, picture.m_nWidth);
        EXPECT_EQ(48, picture.m_nHeight);
        // Blue, green, red: a red picture has its red in the third byte.
        const BYTE* p = picture.m_pPixels + 10 * picture.m_nStride + 3 * 20;
        // The sample is row 10, column 20. By the JFIF formulas red is 76 + 1.402 * 127, about
        // 254, green is 76 + 14.8 - 90.7, about 0, and blue is 76 - 1.772 * 43, about 0. The
        // margin of 8 allows for JPEG loss.
        EXPECT_NEAR(0, p[0], 8);
        EXPECT_NEAR(0, p[1], 8);
        EXPECT_NEAR(254, p[2], 8);
    } else {
        EXPECT_EQ(0, thrown);
    }
}

// Lets a table row start from the default block options and change just the field its case is
// about.
AviMakerBlock Options(std::function<void(AviMakerBlock&)> change) {
    AviMakerBlock options;
    change(options);
    return options;
}

INSTANTIATE_TEST_SUITE_P(
    Files, AMakerAvi,
    testing::Values(
        MakerCase{"withThumbnail", DefaultBlock, {}, 1, 64},
        MakerCase{"withoutThumbnail",
                  [] { return BuildBareDirectory(MakerDirectory(2, false)); },
                  {},
                  1,
                  0},
        MakerCase{"centimetres", [] { return BuildBareDirectory(MakerDirectory(3)); }, {}, 1, 64},
        MakerCase{
            "noResolutionUnit", [] { return BuildBareDirectory(MakerDirectory(0)); }, {}, 1, 64},
        MakerCase{"oddBlockAfterOddJunk",
                  [] {
                      // RIFF pads a chunk of odd length with a byte that its size does not count.
                      // The extra zero flips the parity of the block's length, and the 5 bytes of
                      // junk before it take up 6 in the file, so a search that forgets the padding
                      // misses the next chunk header.
                      Bytes b = DefaultBlock();
                      b.push_back(0);
                      return b;
                  },
                  Options([](AviMakerBlock& o) { o.junkBefore = 5; }), 1, 64},
        MakerCase{
            "resolutionUnitNone", [] { return BuildBareDirectory(MakerDirectory(1)); }, {}, 0, 0},
        MakerCase{"anotherStreamName", DefaultBlock, Options([](AviMakerBlock& o) {
                      // The length is spelled out because the NUL is part of the name: 24
                      // characters and the NUL make 25. The next case keeps the 25 characters but
                      // ends in an exclamation mark instead of the NUL.
                      o.streamName = {"VELDRIAN AVI STREAM 0200\0", 25};
                  }),
                  0, 0},
        MakerCase{"nameWithoutNul", DefaultBlock,
                  Options([](AviMakerBlock& o) { o.streamName = "VELDRIAN AVI STREAM 0100!"; }), 0,
                  0},
        MakerCase{"noStreamName", DefaultBlock,
                  Options([](AviMakerBlock& o) { o.withName = false; }), 0, 0},
        MakerCase{"anotherBlockHead", DefaultBlock,
                  Options([](AviMakerBlock& o) { o.head = "AVIX"; }), 0, 0},
        MakerCase{"zeroVideoScale", DefaultBlock,
                  Options([](AviMakerBlock& o) { o.zeroScale = true; }), 0, 0},
        MakerCase{"thumbnailPastTheBlock",
                  [] {
                      // The length claims 4000 bytes more than the block holds.
                      TiffDir primary;
                      // Built entry by entry so that the length entry can be false. The tags are
                      // still delivered, and just the thumbnail is refused.
                      primary.Short(TAG_RESOLUTION_UNIT, {2}).Ascii(0x0110, "VR-100");
                      primary.Sub(TAG_EXIF_IFD).Ascii(0x9003, "2005:07:14 18:30:05");
                      primary.OffsetTo(TAG_JPEG_OFFSET, RedThumbnail());
                      primary.Long(TAG_JPEG_LENGTH, {uint32_t(RedThumbnail().size() + 4000)});
                      return BuildBareDirectory(primary);
                  },
                  {},
                  1,
                  0}),
    [](const testing::TestParamInfo<MakerCase>& info) { return std::string(info.param.name); });

TEST(AMakerAvi, readsItsInformationFromTheStreamAndNotFromItsBlock) {
    const std::string path = MakerAvi("information.avi", DefaultBlock());
    MediumInfo info{};
    ASSERT_EQ(0, GetMediumInfo(path, info));
    EXPECT_EQ(320, info.nWidth);
    EXPECT_EQ(240, info.nHeight);
    EXPECT_EQ(25, info.nFrameRate);
    // Hundredths of a second, so the movie runs for two seconds.
    EXPECT_EQ(200, info.nDuration);
    EXPECT_EQ(2, info.nAudioChannels);
    // The block's DateTimeOriginal is read only by ReadTags.
    EXPECT_EQ(0, info.stShotTime.wYear);
    // Stays 0 although the block does carry a thumbnail.
    EXPECT_EQ(0, info.bThumbnail);
}

TEST(AnAviFromAnotherSource, hasNoTagsAndNoThumbnail) {
    CAviReader reader;
    CExifTagStore tags;
    EXPECT_EQ(0, reader.ReadTags(MjpegPcmAvi(), tags));
    CDibBuffer picture;
    EXPECT_THROW(reader.LoadThumbnail(MjpegPcmAvi(), picture), int);
    // Neither failed call may leave a block size behind in the reader.
    EXPECT_EQ(0, reader.m_nExifSize);
}

TEST(AnAviReader, searchesItsFileOnlyOnce) {
    const std::string path = MakerAvi("once.avi", DefaultBlock());
    CAviReader reader;
    ASSERT_TRUE(reader.LocateExif(path));
    const int offset = reader.m_nExifOffset;
    EXPECT_GT(offset, 0);
    // The file changes under the reader; the block found stays.
    WriteFileBytes(path, ReadFileBytes(MjpegPcmAvi()));
    // The file now holds the plain movie, which has no maker's block, so a fresh search would
    // fail. Success shows that the remembered place is used for the same path.
    EXPECT_TRUE(reader.LocateExif(path));
    EXPECT_EQ(offset, reader.m_nExifOffset);
    EXPECT_EQ(path, reader.m_strPath);
}

} // namespace
