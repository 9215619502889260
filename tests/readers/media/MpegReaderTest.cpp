// The maker's block at a fixed place in MPEG files, and the ASF/WMV readers'
// lack of one.
#include "module/readers/media/MpegReader.h"

#include <gtest/gtest.h>

#include <string>

#include "module/exif/ExifTagStore.h"
#include "module/exif/KnownTags.h"
#include "module/readers/table/MediumTypeTable.h"
#include "module/runtime/DibBuffer.h"
#include "tests/readers/media/MediaTestFiles.h"
#include "tests/support/RiffWriter.h"

namespace {

using namespace qvlt::test;

// An ordinary MPEG-1 file as ffmpeg writes it, without the maker's block. It serves both as a
// negative case and as the base that the block is added to.
std::string PlainMpeg() {
    return Medium("plain.mpg", "-f lavfi -i testsrc=size=352x240:rate=25:duration=1 -f lavfi -i "
                               "sine=sample_rate=44100:duration=1 -c:v mpeg1video -c:a mp2");
}

// The unit is a parameter because the reader takes the block with 2 and refuses it with 1, as the
// resolutionUnitNone case expects. The date goes into the Exif directory, not the primary one, so
// finding it shows that the sub-directory was followed.
Bytes MakerBlock(uint16_t resolutionUnit = 2) {
    TiffDir primary;
    primary.Ascii(0x010F, "Veldrian").Short(TAG_RESOLUTION_UNIT, {resolutionUnit});
    primary.Sub(TAG_EXIF_IFD).Ascii(0x9003, "2006:01:02 03:04:05");
    return BuildBareDirectory(primary);
}

std::string WriteMedium(const std::string& name, const Bytes& bytes) {
    const std::string path = MediaDir() + "/" + name;
    WriteFileBytes(path, bytes);
    return path;
}

TEST(AMakerMpeg, offersTheTagsOfItsBlockAndPlaysAsBefore) {
    const std::string path =
        WriteMedium("maker.mpg", AddMpegMakerBlock(ReadFileBytes(PlainMpeg()), MakerBlock()));
    CMpegReader reader;
    CExifTagStore tags;
    ASSERT_EQ(1, reader.ReadTags(path, tags));
    // The block runs from 88 for 1960 bytes, so it ends at 88 + 1960 = 2048. The sizes in the
    // cases below are chosen against this range.
    EXPECT_EQ(88, reader.m_nExifOffset);
    EXPECT_EQ(1960, reader.m_nExifSize);
    const TagEntry* pDate = tags.m_tagsExif.Find(0x9003);
    // Fatal on failure, since the next check reads through the pointer.
    ASSERT_NE(nullptr, pDate);
    EXPECT_STREQ("2006:01:02 03:04:05", reinterpret_cast<const char*>(pDate->pValue));

    MediumInfo info{};
    ASSERT_EQ(0, GetMediumInfo(path, info));
    EXPECT_EQ(352, info.nWidth);
    EXPECT_EQ(240, info.nHeight);
    EXPECT_EQ(25, info.nFrameRate);
    // The block's date of 2006 is offered as a tag only; the medium record's shooting year stays
    // 0.
    EXPECT_EQ(0, info.stShotTime.wYear);
}

struct NoBlockCase {
    const char* name;
    // A plain function pointer, so the lambdas below can have no captures; each builds its file
    // when its test runs.
    Bytes (*make)();
};

class AnMpegWithoutTheMakersBlock : public testing::TestWithParam<NoBlockCase> {};

TEST_P(AnMpegWithoutTheMakersBlock, hasNoTags) {
    const std::string path = WriteMedium(std::string(GetParam().name) + ".mpg", GetParam().make());
    CMpegReader reader;
    CExifTagStore tags;
    tags.m_tagsPrimary.Set(0x010F, 2, 2, "x"); // cleared by the call
    EXPECT_EQ(0, reader.ReadTags(path, tags));
    EXPECT_EQ(0u, tags.m_tagsPrimary.Size());
    // The size must be 0 and not a leftover, because the thumbnail call after it uses the same
    // reader and has to throw.
    EXPECT_EQ(0, reader.m_nExifSize);
    CDibBuffer picture;
    EXPECT_THROW(reader.LoadThumbnail(path, picture), int);
}

INSTANTIATE_TEST_SUITE_P(
    Files, AnMpegWithoutTheMakersBlock,
    testing::Values(
        NoBlockCase{"fromAnotherSource", [] { return ReadFileBytes(PlainMpeg()); }},
        NoBlockCase{"shorterThanTheHead", [] { return Bytes(87, 0); }},
        NoBlockCase{"anotherTag",
                    [] {
                        // The block itself is the one accepted above; just the tag text differs,
                        // so the refusal rests on the tag. The same holds for the unit in the last
                        // case.
                        return AddMpegMakerBlock(ReadFileBytes(PlainMpeg()), MakerBlock(),
                                                 "VELDRIANFXMW");
                    }},
        NoBlockCase{"cutInsideTheBlock",
                    [] {
                        Bytes b = AddMpegMakerBlock(ReadFileBytes(PlainMpeg()), MakerBlock());
                        // 1000 lies between 88 and 2048: the head is whole, but only 912 of the
                        // block's 1960 bytes are left.
                        b.resize(1000);
                        return b;
                    }},
        NoBlockCase{"resolutionUnitNone",
                    [] { return AddMpegMakerBlock(ReadFileBytes(PlainMpeg()), MakerBlock(1)); }}),
    [](const testing::TestParamInfo<NoBlockCase>& info) { return std::string(info.param.name); });

TEST(AnAsfReader, offersNeitherTagsNorThumbnailForAsfAndWmv) {
    for (const char* name : {"tags.asf", "tags.wmv"}) {
        const std::string path = Medium(name, "-f lavfi -i testsrc=size=160x120:rate=10:duration=1 "
                                              "-c:v wmv2");
        CAsfReader reader;
        CExifTagStore tags;
        EXPECT_EQ(0, reader.ReadTags(path, tags)) << name;
        CDibBuffer picture;
        EXPECT_THROW(reader.LoadThumbnail(path, picture), int) << name;
        MediumInfo info{};
        // The same file gives its medium information without error, so the missing tags and
        // thumbnail are not the result of an unreadable file.
        EXPECT_EQ(0, GetMediumInfo(path, info)) << name;
        EXPECT_EQ(160, info.nWidth) << name;
        EXPECT_EQ(10, info.nFrameRate) << name;
    }
}

} // namespace
