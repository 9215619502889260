/*
 * Scans temporary folders into an in-memory catalogue, then asks the items found there to load
 * their thumbnails. Results are judged from outside: the BMP header of the thumbnail file, whether
 * its path changes, and whether a load succeeds. Another test follows a non-ASCII file name from
 * disk through the catalogue to the image processor and back.
 */
#include <gtest/gtest.h>
#include <string>

#include "hostapp/QVLTMediumManager/QDRCatalogue.h"
#include "module/host/TRVImageProc.h"
#include "tests/hostapp/HostFixtures.h"

namespace {

// The casts to uint8_t matter where char is signed: the width 160 is stored as byte 0xA0, which
// would otherwise widen to a negative number.
uint32_t Le32(const std::string& b, size_t at) {
    return static_cast<uint8_t>(b[at]) | static_cast<uint8_t>(b[at + 1]) << 8 |
           static_cast<uint8_t>(b[at + 2]) << 16 |
           static_cast<uint32_t>(static_cast<uint8_t>(b[at + 3])) << 24;
}

TEST(ThumbnailTest, ThumbnailFitsTheSizeAndIsRebuiltOnlyWhenTheFileChanges) {
    const std::string dir = qvlt::test::MakeTempFolder("thumbs");
    const std::string path = dir + "/wide.jpg";
    ASSERT_TRUE(qvlt::test::WriteJpeg(path, qvlt::test::QuadrantPicture(400, 200)));
    CQDRCatalogue cat;
    ASSERT_TRUE(cat.Open(":memory:"));
    ASSERT_TRUE(cat.ScanFolder(dir));
    CQDRDataItem* item = cat.FindItem(path);
    ASSERT_NE(nullptr, item);
    ASSERT_TRUE(item->LoadImageA(CSize(160, 120)));
    const std::string first = item->GetThumbnailPath().str();
    const std::string bmp = qvlt::test::ReadBytes(first);
    ASSERT_GT(bmp.size(), 54u);
    // Offsets 18 and 22 hold the BMP width and height. The scale is the smaller of 160/400 and
    // 120/200, so 400 x 200 becomes 160 x 80.
    EXPECT_EQ(160u, Le32(bmp, 18));
    EXPECT_EQ(80u, Le32(bmp, 22));

    item->UnloadAllImages();
    EXPECT_TRUE(item->GetThumbnailPath().IsEmpty());
    ASSERT_TRUE(item->LoadImageA(CSize(160, 120)));
    EXPECT_EQ(first, item->GetThumbnailPath().str());

    // Only the modification time changes here, not the picture's bytes, and nothing is unloaded
    // first: the load itself must notice.
    qvlt::test::SetMtime(path, 1000000000);
    ASSERT_TRUE(item->LoadImageA(CSize(160, 120)));
    EXPECT_NE(first, item->GetThumbnailPath().str());
}

TEST(ThumbnailTest, PlayedMediaHaveNoThumbnail) {
    const std::string dir = qvlt::test::MakeTempFolder("thumbs");
    qvlt::test::WriteBytes(dir + "/clip.avi", "RIFF");
    CQDRCatalogue cat;
    ASSERT_TRUE(cat.Open(":memory:"));
    ASSERT_TRUE(cat.ScanFolder(dir));
    EXPECT_FALSE(cat.FindItem(dir + "/clip.avi")->LoadImageA(CSize(160, 120)));
}

// The catalogue hands paths out in the system code page (1252 here), the
// processor takes them back the same way.
TEST(ThumbnailTest, NonAsciiFileNamesReachTheProcessorThroughTheSystemCodePage) {
    const std::string dir = qvlt::test::MakeTempFolder("names");
    const std::string path = dir + "/caf\xC3\xA9.jpg"; // UTF-8 on disk
    ASSERT_TRUE(qvlt::test::WriteJpeg(path, qvlt::test::QuadrantPicture(16, 16)));
    CQDRCatalogue cat;
    ASSERT_TRUE(cat.Open(":memory:"));
    ASSERT_TRUE(cat.ScanFolder(dir));
    CQDRDataItem* item = cat.FindItem(path);
    ASSERT_NE(nullptr, item);
    // The two UTF-8 bytes C3 A9 become the single byte E9 in code page 1252.
    EXPECT_STREQ("caf\xE9.jpg", item->GetFileName());
    ITRVImageProc* proc = CTRVImageProcFactory::CreateImageProcessor();
    EXPECT_TRUE(proc->Open(item->GetPathName()));
    CTRVImageProcFactory::DeleteImageProcessor(&proc);
    EXPECT_EQ(nullptr, proc);
    EXPECT_TRUE(cat.UpdateIndexByDeleteFile(item->GetPathName()));
}

} // namespace
