// Loading the maker's header-less directory blocks.
#include "module/readers/media/BareTiffStructure.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "module/exif/KnownTags.h"
#include "tests/support/TiffBuilder.h"

namespace {

using namespace qvlt::test;

// Primary { Make, Exif -> { DateTimeOriginal, Interop -> { R98 } }, GPS -> { version } }
TiffDir MakeBlock() {
    TiffDir primary;
    primary.Ascii(0x010F, "Veldrian");
    // Sub returns the child directory by reference, so entries added through it end up in the tree
    // that is returned.
    TiffDir& exif = primary.Sub(TAG_EXIF_IFD);
    exif.Ascii(0x9003, "2005:07:14 18:30:05");
    exif.Sub(TAG_INTEROP_IFD).Ascii(0x0001, "R98");
    primary.Sub(TAG_GPS_IFD).Byte(0x0000, {2, 2, 0, 0});
    return primary;
}

// Reads a text entry, or returns a marker text that shows in the failure message whether the entry
// was missing or could not be read. The count of a TIFF text includes its NUL, so R98 takes a
// buffer of 4, and the result is cut at the first NUL.
std::string ReadAscii(CIfd* pIfd, WORD tag) {
    if (!pIfd || !pIfd->Find(tag)) return "<absent>";
    std::string text(pIfd->GetCount(tag), '\0');
    if (pIfd->ReadValue(tag, text.data(), text.size()) != TIFF_OK) return "<unreadable>";
    return text.substr(0, text.find('\0'));
}

// The block placed at an offset inside a larger "file".
struct Placed {
    CMemoryStream file;
    DWORD offset;
    // Size of the block alone, without the filler around it.
    DWORD size;
};

// Surrounds the block with 0xEE bytes, so that a read from a wrong base meets filler and not
// plausible zeros. It fills an argument and returns void because ASSERT_EQ needs a void function;
// a failed assertion leaves just this helper, not the calling test.
void Place(Placed& placed, const Bytes& block, DWORD offset, size_t trailing = 16) {
    Bytes file(offset, 0xEE);
    file.insert(file.end(), block.begin(), block.end());
    file.resize(file.size() + trailing, 0xEE);
    ASSERT_EQ(0, placed.file.Assign(DWORD(file.size()), file.data()));
    placed.offset = offset;
    placed.size = DWORD(block.size());
}

TEST(ABareDirectoryBlock, loadsItsDirectoriesWithOffsetsFromTheBlocksFirstByte) {
    Placed placed;
    // The base is neither zero nor even, so offsets counted from the start of the file would point
    // to the wrong bytes.
    Place(placed, BuildBareDirectory(MakeBlock()), 301);
    CBareTiffStructure tiff;
    ASSERT_EQ(0, tiff.LoadBareDirectory(placed.file, placed.offset, placed.size));
    EXPECT_EQ("Veldrian", ReadAscii(tiff.GetIfd(TIFF_IFD_PRIMARY), 0x010F));
    EXPECT_EQ("2005:07:14 18:30:05", ReadAscii(tiff.GetIfd(TIFF_IFD_EXIF), 0x9003));
    EXPECT_EQ("R98", ReadAscii(tiff.GetIfd(TIFF_IFD_INTEROP), 0x0001));
    ASSERT_NE(nullptr, tiff.GetIfd(TIFF_IFD_GPS));
    EXPECT_EQ(1, tiff.GetIfd(TIFF_IFD_GPS)->GetEntryCount());
    // Only these four: the next-directory chain is not followed.
    EXPECT_EQ(nullptr, tiff.GetIfd(TIFF_IFD_THUMBNAIL));
    EXPECT_EQ(placed.size, tiff.GetBlockSize());
}

TEST(ABareDirectoryBlock, withoutPointerTagsHasOnlyItsPrimaryDirectory) {
    TiffDir primary;
    primary.Short(0x0128, {2});
    Placed placed;
    Place(placed, BuildBareDirectory(primary), 0);
    CBareTiffStructure tiff;
    // Missing pointer entries are no error: the load succeeds and their slots stay null.
    ASSERT_EQ(0, tiff.LoadBareDirectory(placed.file, placed.offset, placed.size));
    EXPECT_NE(nullptr, tiff.GetIfd(TIFF_IFD_PRIMARY));
    EXPECT_EQ(nullptr, tiff.GetIfd(TIFF_IFD_EXIF));
    EXPECT_EQ(nullptr, tiff.GetIfd(TIFF_IFD_GPS));
    EXPECT_EQ(nullptr, tiff.GetIfd(TIFF_IFD_INTEROP));
}

struct BlockCase {
    const char* name;
    std::function<TiffDir()> make;
    int status;
    // Signed and 64 bits wide, so one case can take the whole size away and ask for 0 bytes, while
    // others ask for 1 or 0x7fff0000 bytes too many.
    int64_t sizeChange = 0; // added to the size asked for
};

class ABrokenBareDirectoryBlock : public testing::TestWithParam<BlockCase> {};

TEST_P(ABrokenBareDirectoryBlock, failsWithItsStatusAndKeepsNothing) {
    const BlockCase& c = GetParam();
    Placed placed;
    // No filler follows the block here, so it ends with the file and a single extra byte already
    // reaches past the end.
    Place(placed, BuildBareDirectory(c.make()), 40, 0);
    CBareTiffStructure tiff;
    EXPECT_EQ(c.status, tiff.LoadBareDirectory(placed.file, placed.offset,
                                               DWORD(placed.size + c.sizeChange)));
    // A failure must clear directories that were sound as well. In interopPointerAsShort the
    // primary and Exif directories are well formed, yet their slots have to be null too.
    for (int slot = 0; slot < TIFF_IFD_SLOTS; ++slot)
        EXPECT_EQ(nullptr, tiff.GetIfd(TiffIfdSlot(slot))) << slot;
}

INSTANTIATE_TEST_SUITE_P(
    Defects, ABrokenBareDirectoryBlock,
    testing::Values(BlockCase{"exifPointerAsShort",
                              [] {
                                  // A pointer entry must be exactly one LONG. The wrong type gives
                                  // 1201, the same status as the two values in the next case.
                                  TiffDir d;
                                  d.Short(TAG_EXIF_IFD, {8});
                                  return d;
                              },
                              1201},
                    BlockCase{"gpsPointerOfTwoValues",
                              [] {
                                  TiffDir d;
                                  d.Long(TAG_GPS_IFD, {8, 8});
                                  return d;
                              },
                              1201},
                    BlockCase{"interopPointerAsShort",
                              [] {
                                  TiffDir d;
                                  d.Sub(TAG_EXIF_IFD).Short(TAG_INTEROP_IFD, {0});
                                  return d;
                              },
                              1201},
                    BlockCase{"exifPointerPastTheBlock",
                              [] {
                                  // Type and count are right here, so the pointer itself is
                                  // accepted and the load fails on reading outside the block, with
                                  // 1000 instead of 1201.
                                  TiffDir d;
                                  d.Long(TAG_EXIF_IFD, {5000});
                                  return d;
                              },
                              1000},
                    BlockCase{"primaryClaimsMoreEntries",
                              [] {
                                  // One real entry, but a count of 40 asks for 40 * 12 = 480 bytes
                                  // of entries, more than the block holds.
                                  TiffDir d;
                                  d.Short(0x0128, {2}).ClaimCount(40);
                                  return d;
                              },
                              1000},
                    BlockCase{"blockPastTheEndOfTheFile", MakeBlock, 1000, 1},
                    BlockCase{"blockFarPastTheEndOfTheFile", MakeBlock, 1000, 0x7fff0000},
                    BlockCase{"emptyBlock", MakeBlock, 1000,
                              -int64_t(BuildBareDirectory(MakeBlock()).size())}),
    [](const testing::TestParamInfo<BlockCase>& info) { return std::string(info.param.name); });

} // namespace
