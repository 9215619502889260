/*
 * Drives the image processor through ITRVImageProc, mostly on small JPEG, TIFF, BMP and KRW files
 * written on the spot. A typical test writes a file, opens it, turns it or changes its comment,
 * and compares the picture from GetImage or the bytes on disk with a result worked out here. Where
 * the saved result matters, a second processor opens the same path, so that the file is judged and
 * not the first object's memory. Expected layouts are strings of the letters R, G, B and W, read
 * clockwise from top left.
 */
#include <cstdlib>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "hostapp/QVLTAdjust/TRVImageProc.h"
#include "hostapp/QVLTComn/HostFiles.h"
#include "tests/hostapp/HostFixtures.h"

namespace {

// Texts reach the processor in the system code page; the suite runs with the
// Japanese one, chosen before the platform first asks for it, so that a
// comment beyond ASCII is converted on its way to the file.
const bool g_codePage = setenv("QVLT_CODEPAGE", "932", 1) == 0;

using qvlt::test::Picture;
using qvlt::test::Rgb;

struct ProcDeleter {
    // The factory wants the address of a pointer, so it gets that of the by-value parameter;
    // whatever it writes there does not reach the unique_ptr.
    void operator()(ITRVImageProc* p) const { CTRVImageProcFactory::DeleteImageProcessor(&p); }
};
using Proc = std::unique_ptr<ITRVImageProc, ProcDeleter>;
Proc NewProc() {
    return Proc(CTRVImageProcFactory::CreateImageProcessor());
}

// The seen colour at a pixel of the processor's 24-bit picture.
Rgb SeenAt(CDibBuffer* dib, int x, int y) {
    // Rows lie m_nStride bytes apart, which can exceed three times the width, and a pixel is
    // stored blue, green, red. Pixel (2, 1) with a stride of 12 starts at byte 12 + 6 = 18.
    const BYTE* p = dib->m_pPixels + static_cast<size_t>(y) * dib->m_nStride + x * 3;
    return Rgb{p[2], p[1], p[0]};
}

// Which of the quadrant colours a decoded pixel is closest to.
char Quadrant(Rgb c) {
    const struct {
        char name;
        Rgb rgb;
    } refs[] = {{'R', {220, 0, 0}}, {'G', {0, 200, 0}}, {'B', {0, 0, 210}}, {'W', {255, 255, 255}}};
    char best = '?';
    // The largest possible distance is 3 * 255 = 765, so the first reference always beats this
    // start value and '?' is never returned. On a tie the earlier reference stays.
    int bestDist = 1 << 30;
    for (const auto& r : refs) {
        // The distance is the sum of the channel differences: (200, 30, 10) is 60 from red, 380
        // from green, 430 from blue and 525 from white, so it counts as red.
        const int d = std::abs(c.r - r.rgb.r) + std::abs(c.g - r.rgb.g) + std::abs(c.b - r.rgb.b);
        if (d < bestDist) {
            bestDist = d;
            best = r.name;
        }
    }
    return best;
}

// Samples one pixel in from the edges. In a picture 2 pixels high, row 1 is already the bottom and
// h - 2 is the top, so the answer would come out upside down; such pictures need ExactCorners.
std::string Corners(CDibBuffer* dib) {
    const int w = dib->m_nWidth, h = dib->m_nHeight;
    return {Quadrant(SeenAt(dib, 1, 1)), Quadrant(SeenAt(dib, w - 2, 1)),
            Quadrant(SeenAt(dib, w - 2, h - 2)), Quadrant(SeenAt(dib, 1, h - 2))};
}

// The four corner pixels themselves, for pictures too small for Corners.
std::string ExactCorners(CDibBuffer* dib) {
    const int w = dib->m_nWidth, h = dib->m_nHeight;
    return {Quadrant(SeenAt(dib, 0, 0)), Quadrant(SeenAt(dib, w - 1, 0)),
            Quadrant(SeenAt(dib, w - 1, h - 1)), Quadrant(SeenAt(dib, 0, h - 1))};
}

// Each call gets a folder of its own, so tests may reuse a file name. The check is an EXPECT
// because gtest's ASSERT macros work only in functions that return void.
std::string NewJpeg(const std::string& name, const Picture& pic) {
    const std::string path = qvlt::test::MakeTempFolder("proc") + "/" + name;
    EXPECT_TRUE(qvlt::test::WriteJpeg(path, pic));
    return path;
}

// Gives the largest difference in a single channel: (10, 20, 30) against (12, 15, 30) gives 5. The
// shape is not compared and b must hold at least as many pixels as a, so width and height need
// checks of their own.
int MaxDifference(const Picture& a, const Picture& b) {
    int worst = 0;
    for (size_t i = 0; i < a.pixels.size(); ++i) {
        worst = std::max({worst, std::abs(a.pixels[i].r - b.pixels[i].r),
                          std::abs(a.pixels[i].g - b.pixels[i].g),
                          std::abs(a.pixels[i].b - b.pixels[i].b)});
    }
    return worst;
}

// The stored picture turned a quarter right.
Picture TurnedRight(const Picture& p) {
    // The stored left column, read from the bottom up, becomes the top row. For a 48 x 32 source
    // the result is 32 x 48 and its pixel (0, 0) comes from (0, 31).
    Picture t;
    t.width = p.height;
    t.height = p.width;
    t.pixels.resize(p.pixels.size());
    for (int y = 0; y < t.height; ++y)
        for (int x = 0; x < t.width; ++x)
            t.pixels[static_cast<size_t>(y) * t.width + x] = p.At(y, p.height - 1 - x);
    return t;
}

// One Orientation value with the layout a viewer must see when the stored picture is the unturned
// quadrant picture.
struct OrientationCase {
    int code;
    const char* corners; // seen top-left, top-right, bottom-right, bottom-left
};

class OrientationTest : public ::testing::TestWithParam<OrientationCase> {};

// Stored: red top left, green top right, blue bottom right, white bottom left.
TEST_P(OrientationTest, PictureIsGivenAsItIsToBeSeen) {
    // Width and height differ, so a turn that forgets to swap them is noticed.
    const std::string path = NewJpeg("oriented.jpg", qvlt::test::QuadrantPicture(64, 32));
    ASSERT_TRUE(
        qvlt::test::SetExifTag(path, "Exif.Image.Orientation", std::to_string(GetParam().code)));
    Proc proc = NewProc();
    ASSERT_TRUE(proc->Open(path.c_str()));
    CDibBuffer* dib = proc->GetImage(2);
    ASSERT_NE(nullptr, dib);
    EXPECT_EQ(24, dib->m_nBitsPerPixel);
    // Orientations 5 to 8 include a quarter turn, which swaps the sides; 1 to 4 only flip the
    // picture or turn it by half.
    const bool swapped = GetParam().code >= 5;
    EXPECT_EQ(swapped ? 32 : 64, dib->m_nWidth);
    EXPECT_EQ(swapped ? 64 : 32, dib->m_nHeight);
    EXPECT_EQ(GetParam().corners, Corners(dib));
}

// Each string follows from the stored layout RGBW. Code 6 asks for a quarter turn right, which
// brings the bottom-left white to the top left and gives WRGB; code 5 mirrors along the main
// diagonal, so red and blue stay and green and white change places, giving RWBG.
INSTANTIATE_TEST_SUITE_P(Codes, OrientationTest,
                         ::testing::Values(OrientationCase{1, "RGBW"}, OrientationCase{2, "GRWB"},
                                           OrientationCase{3, "BWRG"}, OrientationCase{4, "WBGR"},
                                           OrientationCase{5, "RWBG"}, OrientationCase{6, "WRGB"},
                                           OrientationCase{7, "BGRW"}, OrientationCase{8, "GBWR"}));

TEST(ImageProcRotateTest, WholeBlockJpegTurnsLosslesslyAndKeepsItsMetadata) {
    // At 4:4:4 a JPEG is built of 8 x 8 blocks, and 48 x 32 is a whole number of them in both
    // directions, so no block at an edge is partial.
    const Picture noise = qvlt::test::NoisePicture(48, 32, 7);
    const std::string path = NewJpeg("noise.jpg", noise);
    ASSERT_TRUE(qvlt::test::SetExifTag(path, "Exif.Photo.DateTimeOriginal", "2004:05:06 07:08:09"));
    ASSERT_TRUE(qvlt::test::SetExifTag(path, "Exif.Image.Artist", "Someone"));
    ASSERT_TRUE(qvlt::test::SetExifTag(path, "Exif.Photo.PixelXDimension", "48"));
    ASSERT_TRUE(qvlt::test::SetExifTag(path, "Exif.Photo.PixelYDimension", "32"));
    Picture before;
    // The comparison starts from the decoded file and not from the noise itself, since the first
    // encoding has already changed the pixels.
    ASSERT_TRUE(qvlt::test::ReadJpeg(path, before));

    Proc proc = NewProc();
    ASSERT_TRUE(proc->Open(path.c_str()));
    ASSERT_TRUE(proc->RotateRight(1));
    // The open processor must show the turned picture without being opened again.
    EXPECT_EQ(32, proc->GetImage(2)->m_nWidth);

    Picture after;
    ASSERT_TRUE(qvlt::test::ReadJpeg(path, after));
    ASSERT_EQ(32, after.width);
    ASSERT_EQ(48, after.height);
    // Re-encoding noise would move pixels by tens; the coefficient transform
    // leaves at most rounding.
    EXPECT_LE(MaxDifference(TurnedRight(before), after), 2);

    // The skip comes after the pixel checks, so those still run on a machine without exiftool.
    if (!qvlt::test::HaveExiftool()) GTEST_SKIP() << "exiftool missing";
    // The pixels themselves were turned, so the tag must say 1; another value would make viewers
    // turn the photo a second time.
    EXPECT_EQ("1", qvlt::test::Exiftool("-n -s3 -Orientation " + path));
    EXPECT_EQ("2004:05:06 07:08:09", qvlt::test::Exiftool("-s3 -DateTimeOriginal " + path));
    EXPECT_EQ("Someone", qvlt::test::Exiftool("-s3 -Artist " + path));
    // These are exiftool's names for PixelXDimension and PixelYDimension, which must swap from 48
    // and 32. The pipe joins the two output lines into one and drops the last space.
    EXPECT_EQ("32 48", qvlt::test::Exiftool("-s3 -ExifImageWidth -ExifImageHeight " + path +
                                            " | tr '\\n' ' ' | sed 's/ $//'"));
}

TEST(ImageProcRotateTest, ExifThumbnailTurnsWithThePhoto) {
    const std::string path = NewJpeg("thumbed.jpg", qvlt::test::QuadrantPicture(64, 32));
    // The thumbnail has the same quadrants as the photo at half the size, so the same turn can be
    // recognised in it.
    ASSERT_TRUE(qvlt::test::SetExifThumbnail(path, qvlt::test::QuadrantPicture(32, 16)));
    Proc proc = NewProc();
    ASSERT_TRUE(proc->Open(path.c_str()));
    ASSERT_TRUE(proc->RotateRight(1));
    Picture thumb;
    ASSERT_TRUE(qvlt::test::GetExifThumbnail(path, thumb));
    EXPECT_EQ(16, thumb.width);
    EXPECT_EQ(32, thumb.height);
    // Turned right: the white bottom-left quadrant is now at the top left.
    EXPECT_EQ('W', Quadrant(thumb.At(1, 1)));
    // The red quadrant moves from the top left to the top right.
    EXPECT_EQ('R', Quadrant(thumb.At(thumb.width - 2, 1)));
}

TEST(ImageProcRotateTest, PartialBlocksAreKeptByRecordingTheTurnInTheOrientationTag) {
    // 33 x 17 leaves one column and one row beyond the last full 8 x 8 block, and a coefficient
    // transform cannot move such partial edges to the left or top side.
    const Picture noise = qvlt::test::NoisePicture(33, 17, 3);
    const std::string path = NewJpeg("odd.jpg", noise);
    Picture before;
    ASSERT_TRUE(qvlt::test::ReadJpeg(path, before));
    Proc proc = NewProc();
    ASSERT_TRUE(proc->Open(path.c_str()));
    ASSERT_TRUE(proc->RotateRight(1));
    // The seen picture has its sides swapped although the stored one keeps its 33 x 17 pixels.
    EXPECT_EQ(17, proc->GetImage(2)->m_nWidth);
    EXPECT_EQ(33, proc->GetImage(2)->m_nHeight);
    Picture after;
    ASSERT_TRUE(qvlt::test::ReadJpeg(path, after));
    EXPECT_EQ(33, after.width);
    EXPECT_EQ(0, MaxDifference(before, after)); // not one pixel changed
    // GetOrientation is called on the concrete class, so the cast relies on the factory creating a
    // CTRVImageProc.
    auto* host = static_cast<CTRVImageProc*>(proc.get());
    EXPECT_EQ(6, host->GetOrientation());
    ASSERT_TRUE(proc->RotateRight(1));
    // Turns add up in the tag: one to the right gives 6 and a second one 3, half a turn. The two
    // left turns below lead back through 6 to 1.
    EXPECT_EQ(3, host->GetOrientation());
    ASSERT_TRUE(proc->RotateLeft(1));
    ASSERT_TRUE(proc->RotateLeft(1));
    EXPECT_EQ(1, host->GetOrientation());
}

// The picture turned a quarter left.
Picture TurnedLeft(const Picture& p) {
    // The stored right column, read from the top down, becomes the top row. For a 48 x 32 source,
    // pixel (0, 0) of the result comes from (47, 0).
    Picture t;
    t.width = p.height;
    t.height = p.width;
    t.pixels.resize(p.pixels.size());
    for (int y = 0; y < t.height; ++y)
        for (int x = 0; x < t.width; ++x)
            t.pixels[static_cast<size_t>(y) * t.width + x] = p.At(p.width - 1 - y, x);
    return t;
}

// The processor's picture, as it is to be seen.
Picture SeenPicture(CDibBuffer* dib) {
    // Copies the pixels, so a picture taken before a turn can still be compared afterwards. The
    // buffer must not be null.
    Picture p;
    p.width = dib->m_nWidth;
    p.height = dib->m_nHeight;
    for (int y = 0; y < p.height; ++y)
        for (int x = 0; x < p.width; ++x)
            p.pixels.push_back(SeenAt(dib, x, y));
    return p;
}

// The wanted code can be derived from the corner strings of the Orientation cases. Code 2 shows
// GRWB; turned right, that is BGRW, which is code 7, and turned left it is RWBG, which is code 5.
// Code 5 is the transpose, so only the rows that lead to 5 are marked lossless.
struct MirroredTurn {
    int code;      // a mirrored Orientation: 2, 4, 5 or 7
    bool right;    // turned right, else left
    int wanted;    // the Orientation of the stored picture that shows the result
    bool lossless; // with partial blocks: whether the transform still moves whole blocks
};

// gtest finds this by argument lookup and prints "2 right" in a failure message instead of the raw
// bytes of the struct.
void PrintTo(const MirroredTurn& c, std::ostream* os) {
    *os << c.code << (c.right ? " right" : " left");
}

// The bool of the pair chooses the picture: true for whole blocks, false for partial ones.
class MirroredTurnTest : public ::testing::TestWithParam<std::tuple<MirroredTurn, bool>> {};

// A mirrored photo turned either way shows its seen picture turned; whole
// blocks are transformed in the file, partial ones kept by the Orientation
// tag unless the transform is a transpose, which moves no partial block.
TEST_P(MirroredTurnTest, ShowsTheSeenPictureTurned) {
    const auto& [turn, wholeBlocks] = GetParam();
    const Picture noise =
        wholeBlocks ? qvlt::test::NoisePicture(48, 32, 11) : qvlt::test::NoisePicture(33, 17, 12);
    const std::string path = NewJpeg("mirrored.jpg", noise);
    ASSERT_TRUE(qvlt::test::SetExifTag(path, "Exif.Image.Orientation", std::to_string(turn.code)));
    // ReadJpeg ignores Orientation, so this holds the stored pixels, while the picture from
    // GetImage below is already mirrored by the tag.
    Picture stored;
    ASSERT_TRUE(qvlt::test::ReadJpeg(path, stored));
    Proc proc = NewProc();
    ASSERT_TRUE(proc->Open(path.c_str()));
    const Picture seen = SeenPicture(proc->GetImage(2));
    ASSERT_TRUE(turn.right ? proc->RotateRight(1) : proc->RotateLeft(1));
    // The result is worked out from the seen picture, so an error in combining the mirroring with
    // the turn shows up whatever way the file records it.
    const Picture expected = turn.right ? TurnedRight(seen) : TurnedLeft(seen);

    // A new processor knows only the file, so this checks that pixels and tag on disk agree with
    // each other.
    Proc reopened = NewProc();
    ASSERT_TRUE(reopened->Open(path.c_str()));
    const Picture shown = SeenPicture(reopened->GetImage(2));
    ASSERT_EQ(expected.width, shown.width);
    ASSERT_EQ(expected.height, shown.height);
    EXPECT_LE(MaxDifference(expected, shown), 4); // IDCT rounding of transformed blocks
    // The first processor's picture must equal the reopened one exactly, not just closely.
    EXPECT_EQ(0, MaxDifference(shown, SeenPicture(proc->GetImage(2))));

    Picture after;
    ASSERT_TRUE(qvlt::test::ReadJpeg(path, after));
    const int tag = static_cast<CTRVImageProc*>(reopened.get())->GetOrientation();
    if (wholeBlocks || turn.lossless) {
        // Here the turn and the old mirroring are both worked into the pixels, so the tag is back
        // at 1 and the stored width equals the seen one.
        EXPECT_EQ(1, tag);
        EXPECT_EQ(expected.width, after.width);
    } else {
        EXPECT_EQ(turn.wanted, tag);
        // The sizes must match before the pixels are compared, hence the ASSERT.
        ASSERT_EQ(stored.width, after.width);
        EXPECT_EQ(0, MaxDifference(stored, after)); // not one pixel changed
    }
}

// Eight turns combined with both block kinds give 16 tests.
INSTANTIATE_TEST_SUITE_P(Codes, MirroredTurnTest,
                         ::testing::Combine(::testing::Values(MirroredTurn{2, true, 7, false},
                                                              MirroredTurn{2, false, 5, true},
                                                              MirroredTurn{4, true, 5, true},
                                                              MirroredTurn{4, false, 7, false},
                                                              MirroredTurn{5, true, 2, false},
                                                              MirroredTurn{5, false, 4, false},
                                                              MirroredTurn{7, true, 4, false},
                                                              MirroredTurn{7, false, 2, false}),
                                            ::testing::Bool()),
                         [](const auto& info) {
                             const MirroredTurn& t = std::get<0>(info.param);
                             // Test names must be unique and hold only letters, digits and
                             // underscores; the first turn gives "2RightWholeBlocks".
                             return std::to_string(t.code) + (t.right ? "Right" : "Left") +
                                    (std::get<1>(info.param) ? "WholeBlocks" : "PartialBlocks");
                         });

TEST(ImageProcCommentTest, CommentRoundTripsThroughExifAndXmp) {
    // A JPEG without any Exif block gets one.
    const std::string path = NewJpeg("comment.jpg", qvlt::test::QuadrantPicture(16, 16));
    Proc proc = NewProc();
    ASSERT_TRUE(proc->Open(path.c_str()));
    // "Photo 写真 2004" in the system code page of the suite (932).
    CString comment("Photo \x8E\xCA\x90\x5E 2004");
    ASSERT_TRUE(proc->WriteComment(&comment));

    SYSTEMTIME st{};
    // The odd year shows whether the reader clears the date: without a shooting date it must come
    // back as 0 and not stay 77.
    st.wYear = 77;
    CString back;
    ASSERT_TRUE(proc->ReadDateAndComment(&st, &back));
    EXPECT_EQ(comment, back);
    EXPECT_EQ(0, st.wYear); // no shooting date in the file

    if (!qvlt::test::HaveExiftool()) GTEST_SKIP() << "exiftool missing";
    // exiftool prints UTF-8, so a match with this literal shows that the code page bytes were
    // converted on writing and not copied.
    EXPECT_EQ("Photo 写真 2004", qvlt::test::Exiftool("-s3 -UserComment " + path));
    EXPECT_EQ("Photo 写真 2004", qvlt::test::Exiftool("-s3 -XMP-dc:Description " + path));
}

// Replacing and clearing a comment rewrite the XMP description as well; read
// straight from the file, since the processor's reader prefers UserComment.
TEST(ImageProcCommentTest, ReplacingAndClearingACommentChangeTheXmpDescriptionToo) {
    // Every check of interest here goes through exiftool, so the test is skipped at once.
    if (!qvlt::test::HaveExiftool()) GTEST_SKIP() << "exiftool missing";
    const std::string path = NewJpeg("rewritten.jpg", qvlt::test::QuadrantPicture(16, 16));
    Proc proc = NewProc();
    ASSERT_TRUE(proc->Open(path.c_str()));
    // The same processor writes all three texts, so each round replaces what the one before left,
    // and the last one clears it.
    for (const char* text : {"first words", "second words", ""}) {
        CString comment(text);
        ASSERT_TRUE(proc->WriteComment(&comment)) << text;
        // Exiftool returns an empty string both for an empty tag and for an absent one, so the
        // last round needs the listing after the loop to tell them apart.
        EXPECT_EQ(text, qvlt::test::Exiftool("-s3 -XMP-dc:Description " + path)) << text;
        EXPECT_EQ(text, qvlt::test::Exiftool("-s3 -UserComment " + path)) << text;
    }
    // Cleared, the description is gone rather than empty.
    EXPECT_EQ(std::string::npos,
              qvlt::test::Exiftool("-s -XMP-dc:all " + path).find("Description"));
}

// In written, null and "" are different cases: null leaves the file's tags alone, while "" writes
// an empty comment, as a user does by clearing it.
struct CommentSource {
    const char* name;
    const char* written; // comment written before reading, or null
    const char* expected;
};

class CommentSourceTest : public ::testing::TestWithParam<CommentSource> {};

// UserComment, else dc:description, else ImageDescription; a comment the
// user cleared stays cleared.
TEST_P(CommentSourceTest, CommentComesFromTheFirstPresentTag) {
    const std::string path = NewJpeg("source.jpg", qvlt::test::QuadrantPicture(16, 16));
    // Every case has this tag, so a value that should lose is always there. In the ClearedComment
    // case the empty text must win over it.
    ASSERT_TRUE(qvlt::test::SetExifTag(path, "Exif.Image.ImageDescription", "CAMERA DEFAULT"));
    Proc proc = NewProc();
    ASSERT_TRUE(proc->Open(path.c_str()));
    if (GetParam().written) {
        CString text(GetParam().written);
        ASSERT_TRUE(proc->WriteComment(&text));
    }
    SYSTEMTIME st;
    CString comment;
    ASSERT_TRUE(proc->ReadDateAndComment(&st, &comment));
    EXPECT_STREQ(GetParam().expected, comment);
}

INSTANTIATE_TEST_SUITE_P(Tags, CommentSourceTest,
                         ::testing::Values(CommentSource{"DescriptionOnly", nullptr,
                                                         "CAMERA DEFAULT"},
                                           CommentSource{"WrittenComment", "mine", "mine"},
                                           CommentSource{"ClearedComment", "", ""}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ImageProcCommentTest, ShootingDateIsRead) {
    const std::string path = NewJpeg("dated.jpg", qvlt::test::QuadrantPicture(16, 16));
    ASSERT_TRUE(qvlt::test::SetExifTag(path, "Exif.Photo.DateTimeOriginal", "2003:02:01 10:20:30"));
    Proc proc = NewProc();
    ASSERT_TRUE(proc->Open(path.c_str()));
    SYSTEMTIME st{};
    // The file has no comment, so the reader must empty this text and still succeed, as it did
    // find a date.
    CString comment("stale");
    ASSERT_TRUE(proc->ReadDateAndComment(&st, &comment));
    EXPECT_EQ(2003, st.wYear);
    EXPECT_EQ(2, st.wMonth);
    EXPECT_EQ(30, st.wSecond);
    EXPECT_TRUE(comment.IsEmpty());
}

// Holds an opened photo and a copy of its bytes. Each test then makes the file unwritable, removes
// it or interrupts a write, and checks that the processor reports this or that the bytes are still
// the same.
class RefusalTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_path = NewJpeg("guarded.jpg", qvlt::test::QuadrantPicture(32, 32));
        m_bytes = qvlt::test::ReadBytes(m_path);
        ASSERT_TRUE(m_proc->Open(m_path.c_str()));
    }
    // Tries both kinds of change, a comment and a turn, since each must give the expected code and
    // leave the file byte for byte as it was.
    void ExpectRefused(int code) {
        CString comment("refused");
        EXPECT_FALSE(m_proc->WriteComment(&comment));
        EXPECT_EQ(code, m_proc->GetError());
        EXPECT_FALSE(m_proc->RotateLeft(1));
        EXPECT_EQ(code, m_proc->GetError());
        EXPECT_EQ(m_bytes, qvlt::test::ReadBytes(m_path));
    }
    std::string m_path, m_bytes;
    // Created together with the fixture, so it exists before SetUp opens the photo with it.
    Proc m_proc = NewProc();
};

TEST_F(RefusalTest, ReadOnlyFileIsNotChanged) {
    ASSERT_EQ(0, chmod(m_path.c_str(), 0444));
    EXPECT_TRUE(ITRVImageProc::IsReadOnly(m_path.c_str()));
    ExpectRefused(-5);
    // ExpectRefused uses only EXPECT checks, which do not end the test, so the mode is restored
    // even after a failure.
    chmod(m_path.c_str(), 0644);
}

TEST_F(RefusalTest, FileHeldWithoutWriteSharingIsLockedAndNotChanged) {
    // The share mode allows other readers but neither writing nor deleting, so a rewrite and a
    // Delete must both be turned away while the handle is open.
    HANDLE h = CreateFileA(m_path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(INVALID_HANDLE_VALUE, h);
    EXPECT_TRUE(ITRVImageProc::IsLocked(m_path.c_str()));
    ExpectRefused(-12);
    // Delete is static, so it returns its code directly instead of leaving it for GetError.
    EXPECT_EQ(-12, ITRVImageProc::Delete(m_path.c_str(), 0));
    CloseHandle(h);
    // The lock must last no longer than the handle.
    EXPECT_FALSE(ITRVImageProc::IsLocked(m_path.c_str()));
}

TEST_F(RefusalTest, MissingFileIsReported) {
    // The photo was opened in SetUp and vanishes afterwards, so the processor has to notice the
    // loss when it writes.
    ASSERT_EQ(0, unlink(m_path.c_str()));
    CString comment("x");
    EXPECT_FALSE(m_proc->WriteComment(&comment));
    EXPECT_EQ(-6, m_proc->GetError());
    EXPECT_EQ(-6, ITRVImageProc::Delete(m_path.c_str(), 0));
    // A missing file does not count as read-only.
    EXPECT_FALSE(ITRVImageProc::IsReadOnly(m_path.c_str()));
    Proc other = NewProc();
    EXPECT_FALSE(other->Open(m_path.c_str()));
    EXPECT_EQ(-6, other->GetError());
}

// The process dies in the middle of writing the new file: the photo must be
// the old one, whole.
TEST_F(RefusalTest, CrashDuringARewriteLeavesTheOriginalIntact) {
    for (const char* stage : {"half written", "before rename"}) {
        // Each stage dies in a child process. The parent's processor and photo stay as they were,
        // so the second round starts from the same state.
        pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            // A lambda can use a static without capturing it, so the stage reaches the hook
            // through this copy.
            static std::string s_stage;
            s_stage = stage;
            qvlt::host::SetRewriteHook([](const char* at) {
                // _exit ends the child without running static destructors, which would otherwise
                // remove the temporary root the parent still uses.
                if (s_stage == at) _exit(9);
            });
            CString comment("never written");
            m_proc->WriteComment(&comment);
            // Reached only if the hook never saw the wanted stage. The parent then gets 0 instead
            // of 9 and fails, so a renamed stage cannot pass unnoticed.
            _exit(0);
        }
        int status = 0;
        ASSERT_EQ(child, waitpid(child, &status, 0));
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(9, WEXITSTATUS(status)) << stage;
        EXPECT_EQ(m_bytes, qvlt::test::ReadBytes(m_path)) << stage;
    }
}

TEST(ImageProcDeleteTest, DeletedFileGoesToTheTrashWithItsInfoFile) {
    const std::string dir = qvlt::test::MakeTempFolder("trash");
    // HostTestRoot has pointed XDG_DATA_HOME into the test folder, so the user's own trash is not
    // touched. This trash serves the whole process: another test that deletes a gone.jpg would
    // shift the numbers expected below.
    const std::string trash = std::string(getenv("XDG_DATA_HOME")) + "/Trash";
    // Two files with the same path are deleted in turn; the second must not replace the first in
    // the trash and becomes gone.2.jpg.
    for (int round = 0; round < 2; ++round) {
        const std::string path = dir + "/gone.jpg";
        qvlt::test::WriteBytes(path, "photo " + std::to_string(round));
        EXPECT_EQ(0, ITRVImageProc::Delete(path.c_str(), 0));
        EXPECT_NE(0, access(path.c_str(), F_OK));
    }
    EXPECT_EQ("photo 0", qvlt::test::ReadBytes(trash + "/files/gone.jpg"));
    EXPECT_EQ("photo 1", qvlt::test::ReadBytes(trash + "/files/gone.2.jpg"));
    const std::string info = qvlt::test::ReadBytes(trash + "/info/gone.jpg.trashinfo");
    // Position 0 means the info file begins with this text. The date itself changes with each run
    // and is left out of the comparison.
    EXPECT_EQ(0u, info.find("[Trash Info]\nPath=" + dir + "/gone.jpg\nDeletionDate=")) << info;
}

// ---- formats ---------------------------------------------------------------------

std::string Be32(uint32_t v) {
    return {static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8),
            static_cast<char>(v)};
}

TEST(ImageProcFormatTest, KrwIsShownThroughItsJpegPreview) {
    const std::string dir = qvlt::test::MakeTempFolder("krw");
    ASSERT_TRUE(qvlt::test::WriteJpeg(dir + "/preview.jpg", qvlt::test::QuadrantPicture(40, 24)));
    // The date is put into the preview only, so reading it from the raw file shows that the tags
    // come from the embedded JPEG too.
    ASSERT_TRUE(qvlt::test::SetExifTag(dir + "/preview.jpg", "Exif.Photo.DateTimeOriginal",
                                       "2006:07:08 09:10:11"));
    qvlt::test::WriteBytes(dir + "/raw.krw",
                           qvlt::test::KrwWithPreview(qvlt::test::ReadBytes(dir + "/preview.jpg")));
    Proc proc = NewProc();
    ASSERT_TRUE(proc->Open((dir + "/raw.krw").c_str()));
    EXPECT_EQ(40, proc->GetImage(2)->m_nWidth);
    EXPECT_EQ("RGBW", Corners(proc->GetImage(2)));
    SYSTEMTIME st{};
    CString comment;
    ASSERT_TRUE(proc->ReadDateAndComment(&st, &comment));
    EXPECT_EQ(2006, st.wYear);
    // A KRW can be viewed but not turned; the code is the same -4 that a BMP gives for a comment.
    EXPECT_FALSE(proc->RotateRight(1));
    EXPECT_EQ(-4, proc->GetError());
}

TEST(ImageProcFormatTest, ReadFailedPictureOfTheHomeFolderOpensAsBmp) {
    // The path lies in the build folder, so the resource tree must be there before this test runs.
    const char* build = QVLT_BINARY_DIR;
    const std::string path =
        std::string(build) + "/share/qvlt/Resource/Themes/Thumb/icon_read_failed_640x480.qbm";
    Proc proc = NewProc();
    ASSERT_TRUE(proc->Open(path.c_str()));
    EXPECT_TRUE(proc->IsDrawable());
    EXPECT_EQ(640, proc->GetImage(2)->m_nWidth);
    EXPECT_EQ(480, proc->GetImage(2)->m_nHeight);
}

// A little-endian RGB TIFF, 4 x 2, uncompressed, one strip.
std::string TinyTiff(int orientation) {
    // "II" marks little-endian order and '*' is 42, the low byte of the TIFF magic number. The
    // zero high byte is added separately because a C string literal would end at it.
    std::string t = "II*";
    t += '\0';
    auto u16 = [&](uint32_t v) {
        t += static_cast<char>(v & 0xFF);
        t += static_cast<char>(v >> 8);
    };
    auto u32 = [&](uint32_t v) {
        u16(v & 0xFFFF);
        u16(v >> 16);
    };
    u32(8);
    const int entries = 10;
    u16(entries);
    // The header takes 8 bytes, the entry count 2, ten entries 120 and the next-directory offset
    // 4, so the bit depths start at 134. They take 6 bytes, and the pixels follow at 140.
    const uint32_t bitsAt = 8 + 2 + 12 * entries + 4, dataAt = bitsAt + 6;
    // An entry is 12 bytes. A single SHORT belongs in the first two bytes of the value field, and
    // writing it as a little-endian 32-bit number puts it there.
    auto entry = [&](uint16_t tag, uint16_t type, uint32_t count, uint32_t value) {
        u16(tag);
        u16(type);
        u32(count);
        u32(value);
    };
    entry(256, 3, 1, 4);      // ImageWidth
    entry(257, 3, 1, 2);      // ImageLength
    // Three SHORTs need 6 bytes and do not fit into the 4-byte value field, so the field holds
    // their offset. The entries must stay in ascending tag order, as TIFF requires.
    entry(258, 3, 3, bitsAt); // BitsPerSample 8,8,8
    entry(259, 3, 1, 1);      // no compression
    entry(262, 3, 1, 2);      // RGB
    entry(273, 4, 1, dataAt); // StripOffsets
    entry(274, 3, 1, static_cast<uint32_t>(orientation));
    entry(277, 3, 1, 3);  // SamplesPerPixel
    entry(278, 3, 1, 2);  // RowsPerStrip
    // The strip holds 4 x 2 pixels of 3 bytes.
    entry(279, 4, 1, 24); // StripByteCounts
    // An offset of 0 ends the chain of directories.
    u32(0);
    u16(8);
    u16(8);
    u16(8);
    // Row 0: red red green green; row 1: white white blue blue.
    const uint8_t px[2][4][3] = {{{220, 0, 0}, {220, 0, 0}, {0, 200, 0}, {0, 200, 0}},
                                 {{255, 255, 255}, {255, 255, 255}, {0, 0, 210}, {0, 0, 210}}};
    t.append(reinterpret_cast<const char*>(px), sizeof px);
    return t;
}

TEST(ImageProcFormatTest, TiffOpensWithItsOrientationAndTurnsByTheTag) {
    const std::string path = qvlt::test::MakeTempFolder("tiff") + "/scan.tif";
    qvlt::test::WriteBytes(path, TinyTiff(1));
    Proc proc = NewProc();
    ASSERT_TRUE(proc->Open(path.c_str()));
    EXPECT_EQ(4, proc->GetImage(2)->m_nWidth);
    EXPECT_EQ('R', Quadrant(SeenAt(proc->GetImage(2), 0, 0)));
    EXPECT_EQ('B', Quadrant(SeenAt(proc->GetImage(2), 3, 1)));
    ASSERT_TRUE(proc->RotateLeft(1));
    // The stored pixels stay and the tag goes from 1 to 8, a quarter turn left, which brings the
    // top-right green to the top left.
    EXPECT_EQ(8, static_cast<CTRVImageProc*>(proc.get())->GetOrientation());
    EXPECT_EQ(2, proc->GetImage(2)->m_nWidth);
    EXPECT_EQ('G', Quadrant(SeenAt(proc->GetImage(2), 0, 0)));

    CString comment("scanned page");
    ASSERT_TRUE(proc->WriteComment(&comment));
    // Opened after the comment was written, this shows that the rewrite kept the turn recorded
    // before it.
    Proc again = NewProc();
    ASSERT_TRUE(again->Open(path.c_str()));
    EXPECT_EQ('G', Quadrant(SeenAt(again->GetImage(2), 0, 0)));
    SYSTEMTIME st;
    CString back;
    ASSERT_TRUE(again->ReadDateAndComment(&st, &back));
    EXPECT_STREQ("scanned page", back);
}

// TinyTiff's file in Motorola byte order: every 16- and 32-bit field swapped.
std::string TinyTiffMotorola(int orientation) {
    std::string t = TinyTiff(orientation);
    auto swap16 = [&](size_t at) { std::swap(t[at], t[at + 1]); };
    auto swap32 = [&](size_t at) {
        std::swap(t[at], t[at + 3]);
        std::swap(t[at + 1], t[at + 2]);
    };
    t[0] = t[1] = 'M';
    swap16(2);
    swap32(4);
    swap16(8);
    // The count of 10 and the offsets below repeat the layout of TinyTiff and must change together
    // with it.
    for (size_t e = 0; e < 10; ++e) {
        const size_t at = 10 + 12 * e;
        // Type and count are taken before the swap, while their low byte still comes first; all
        // values used are below 256, so one byte is enough.
        const uint16_t type = static_cast<uint8_t>(t[at + 2]);
        const uint32_t count = static_cast<uint8_t>(t[at + 4]);
        swap16(at);
        swap16(at + 2);
        swap32(at + 4);
        // A single SHORT sits in the first two bytes of the value field.
        if (type == 3 && count == 1) {
            swap16(at + 8);
        } else {
            // The remaining fields are LONG values or offsets and fill all 4 bytes.
            swap32(at + 8);
        }
    }
    swap32(10 + 12 * 10);
    // These are the three bit depths at 134, 136 and 138. The pixels after them are single bytes
    // and have no byte order.
    for (size_t i = 0; i < 3; ++i)
        swap16(10 + 12 * 10 + 4 + 2 * i);
    return t;
}

TEST(ImageProcFormatTest, AMotorolaTiffShowsTheSamePictureAsAnIntelOne) {
    const std::string dir = qvlt::test::MakeTempFolder("tiff-mm");
    // Orientation 6 makes the order matter: if the tag were misread in one of the files, the
    // picture would not be turned there.
    qvlt::test::WriteBytes(dir + "/intel.tif", TinyTiff(6));
    qvlt::test::WriteBytes(dir + "/motorola.tif", TinyTiffMotorola(6));
    Proc intel = NewProc(), motorola = NewProc();
    ASSERT_TRUE(intel->Open((dir + "/intel.tif").c_str()));
    ASSERT_TRUE(motorola->Open((dir + "/motorola.tif").c_str()));
    const Picture seen = SeenPicture(motorola->GetImage(2));
    EXPECT_EQ(2, seen.width); // turned by its Orientation 6
    EXPECT_EQ('W', Quadrant(seen.At(0, 0)));
    EXPECT_EQ(0, MaxDifference(SeenPicture(intel->GetImage(2)), seen));
}

// The bytes are a std::string because several inputs contain zeros, at which a C string would end.
struct BadCase {
    const char* name;
    std::string bytes;
};

void PrintTo(const BadCase& c, std::ostream* os) {
    *os << c.name;
}

// Every input is written as bad.jpg, whatever format its bytes imitate.
class DamagedFileTest : public ::testing::TestWithParam<BadCase> {};

TEST_P(DamagedFileTest, OpenFailsCleanly) {
    const std::string path = qvlt::test::MakeTempFolder("bad") + "/bad.jpg";
    qvlt::test::WriteBytes(path, GetParam().bytes);
    Proc proc = NewProc();
    EXPECT_FALSE(proc->Open(path.c_str()));
    // After a failed open the processor must look as if nothing had been opened: not loaded,
    // without a picture, and with the error -2.
    EXPECT_FALSE(proc->IsLoaded());
    EXPECT_EQ(nullptr, proc->GetImage(2));
    EXPECT_EQ(-2, proc->GetError());
}

// Builds the 14-byte file header and the 40-byte info header, 54 bytes in all, so an offBits of 54
// means that pixels follow directly.
std::string BmpHeader(int32_t w, int32_t h, uint16_t bpp, uint32_t offBits) {
    std::string b = "BM";
    auto u32 = [&](uint32_t v) {
        for (int i = 0; i < 4; ++i)
            b += static_cast<char>(v >> (8 * i));
    };
    auto u16 = [&](uint16_t v) {
        b += static_cast<char>(v);
        b += static_cast<char>(v >> 8);
    };
    // The file size and the reserved field stay 0, so a reader of TinyBmp has to go by the real
    // length of the file.
    u32(0);
    u32(0);
    u32(offBits);
    u32(40);
    u32(static_cast<uint32_t>(w));
    u32(static_cast<uint32_t>(h));
    u16(1);
    u16(bpp);
    // Six zero fields fill the header: no compression, then image size, two resolutions and two
    // colour counts.
    for (int i = 0; i < 6; ++i)
        u32(0);
    return b;
}

// A 24-bit BMP of 4 x 2 pixels, stored bottom row first: red red green green
// over white white blue blue, as seen.
std::string TinyBmp() {
    std::string b = BmpHeader(4, 2, 24, 54);
    // A positive height means that the bottom row comes first. Four pixels take 12 bytes, a
    // multiple of 4, so the rows need no padding.
    const uint8_t rows[2][4][3] = {{{255, 255, 255}, {255, 255, 255}, {210, 0, 0}, {210, 0, 0}},
                                   {{0, 0, 220}, {0, 0, 220}, {0, 200, 0}, {0, 200, 0}}};
    b.append(reinterpret_cast<const char*>(rows), sizeof rows); // blue, green, red
    return b;
}

// BMP holds no tags: a turn rewrites its pixels, a comment is refused.
TEST(ImageProcFormatTest, ABmpTurnsItsPixelsAndRefusesAComment) {
    const std::string path = qvlt::test::MakeTempFolder("bmp") + "/tiny.bmp";
    qvlt::test::WriteBytes(path, TinyBmp());
    Proc proc = NewProc();
    ASSERT_TRUE(proc->Open(path.c_str()));
    EXPECT_EQ("RGBW", ExactCorners(proc->GetImage(2)));
    CString comment("no room");
    EXPECT_FALSE(proc->WriteComment(&comment));
    EXPECT_EQ(-4, proc->GetError());
    EXPECT_EQ(TinyBmp(), qvlt::test::ReadBytes(path));

    ASSERT_TRUE(proc->RotateRight(1));
    // The success must also clear the -4 left by the refused comment.
    EXPECT_EQ(0, proc->GetError());
    Proc again = NewProc();
    ASSERT_TRUE(again->Open(path.c_str()));
    // Two pixels take 6 bytes, which BMP pads to 8, so reading the turned file back also covers
    // rows with padding.
    EXPECT_EQ(2, again->GetImage(2)->m_nWidth);
    EXPECT_EQ(4, again->GetImage(2)->m_nHeight);
    EXPECT_EQ("WRGB", ExactCorners(again->GetImage(2)));
    // Without a tag to record the turn, the pixels carry it and the orientation stays 1.
    EXPECT_EQ(1, static_cast<CTRVImageProc*>(again.get())->GetOrientation());
}

// Before a photo is open every operation reports the failed open.
TEST(ImageProcFormatTest, AProcessorWithoutAPhotoRefusesEveryOperation) {
    Proc proc = NewProc();
    EXPECT_FALSE(proc->IsLoaded());
    EXPECT_FALSE(proc->IsDrawable());
    EXPECT_EQ(nullptr, proc->GetImage(2));
    EXPECT_FALSE(proc->RotateRight(1));
    EXPECT_EQ(-2, proc->GetError());
    // The error is reset between the calls, so each -2 is known to come from the call just before
    // it.
    proc->SetError(0);
    CString comment("x");
    EXPECT_FALSE(proc->WriteComment(&comment));
    EXPECT_EQ(-2, proc->GetError());
    proc->SetError(0);
    SYSTEMTIME st;
    EXPECT_FALSE(proc->ReadDateAndComment(&st, &comment));
    EXPECT_EQ(-2, proc->GetError());
    // A null comment is refused as well; only the result is checked here.
    EXPECT_FALSE(proc->WriteComment(nullptr));
}

// Most inputs break one rule each. 100000 x 100000 pixels need 30,000,000,000 bytes, more than 32
// bits can count. A 10 x 10 picture needs 320 bytes and has 20. The offset 1u << 31 turns negative
// in a signed 32-bit number. The 16-bit BMP has all its 8 pixel bytes, so only its depth is at
// fault. The KRW is a full 148-byte header whose preview offset lies far past the end, and the
// TIFF ends just where its directory should begin.
INSTANTIATE_TEST_SUITE_P(
    Inputs, DamagedFileTest,
    ::testing::Values(
        BadCase{"Empty", ""}, BadCase{"JpegMarkerOnly", "\xFF\xD8\xFF"},
        BadCase{"TextFile", "just some text, not a picture"},
        BadCase{"BmpHugeSize", BmpHeader(100000, 100000, 24, 54)},
        BadCase{"BmpPixelsBeyondEnd", BmpHeader(10, 10, 24, 54) + std::string(20, 'x')},
        BadCase{"BmpOffsetBeyondEnd", BmpHeader(1, 1, 24, 1u << 31) + "xxxx"},
        BadCase{"BmpSixteenBits", BmpHeader(2, 2, 16, 54) + std::string(8, 'x')},
        BadCase{"KrwPreviewOutside", std::string("VELDRIANCCD-RAW 02") + std::string(66, '\0') +
                                         Be32(0x7FFFFFF0) + Be32(10) + std::string(56, '\0')},
        BadCase{"TiffHeaderOnly", std::string("II*\0\x08\0\0\0", 8)}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
