/*
 * Drives the Krw C functions and checks the code returned in each situation. The library must be
 * initialised before the other calls are answered; KrwOpen then sets pContext in a handle, the
 * reading calls work through that handle, and KrwClose empties it again. The fixture puts
 * KrwInitialize and KrwTerminate around each test, so a test that terminates the library itself
 * has to allow for that state.
 */
#include "module/rawfile/KrwLibrary.h"
#include "module/rawfile/KrwContext.h"
#include "tests/support/KrwWriter.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

using qvlt::test::KrwWriter;

namespace {

class KrwLibrary : public testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(0, KrwInitialize(nullptr)); }
    void TearDown() override {
        // Closing has to come before KrwTerminate: once the library is terminated KrwClose answers
        // -1. The result of KrwTerminate is dropped because a test may stop while the library is
        // already terminated.
        if (handle.pContext) {
            EXPECT_EQ(0, KrwClose(&handle));
        }
        (void)KrwTerminate();
    }

    std::string Path(const std::string& name) const { return m_dir.Path(name); }

    // Value-initialised, so pContext starts null; TearDown and the tests of a handle without a
    // context rely on that.
    KrwHandle handle{};
    qvlt::test::TempDir m_dir{"krw"};
};

TEST_F(KrwLibrary, initialisesOnceAtATimeAndOnlyWithoutAProfile) {
    EXPECT_EQ(-1, KrwInitialize(nullptr));
    ASSERT_EQ(0, KrwTerminate());
    EXPECT_EQ(-1, KrwTerminate());
    // A refused profile leaves the library uninitialised: the next KrwInitialize(nullptr) returns
    // 0, not the -1 of a second initialisation.
    EXPECT_EQ(-10, KrwInitialize("sRGB"));
    EXPECT_EQ(0, KrwInitialize(nullptr));
    // minor starts at -1 so that the expected 0 must have been written by the call.
    int major = 0, minor = -1;
    EXPECT_EQ(0, KrwGetVersion(&major, &minor));
    EXPECT_EQ(1, major);
    EXPECT_EQ(0, minor);
    EXPECT_EQ(-8, KrwGetVersion(&major, nullptr));
}

TEST_F(KrwLibrary, answersEveryFunctionWithMinusOneWhileNotInitialised) {
    ASSERT_EQ(0, KrwTerminate());
    int major, minor;
    KrwInfo info;
    KrwHeaderRecord header;
    uint8_t buffer[512];
    EXPECT_EQ(-1, KrwGetVersion(&major, &minor));
    EXPECT_EQ(-1, KrwCheckExtension("a.KRW"));
    EXPECT_EQ(-1, KrwOpen("a.KRW", &handle));
    EXPECT_EQ(-1, KrwClose(&handle));
    EXPECT_EQ(-1, KrwGetInfo(&handle, &info));
    EXPECT_EQ(-1, KrwGetHeader(&handle, &header));
    EXPECT_EQ(-1, KrwReadPreview(&handle, buffer));
    EXPECT_EQ(-1, KrwGetPictureSize(&handle, buffer));
    EXPECT_EQ(-1, KrwGetInfo(nullptr, nullptr)); // before the argument check
    ASSERT_EQ(0, KrwInitialize(nullptr));
}

TEST_F(KrwLibrary, checksArgumentsThenTheContext) {
    KrwInfo info;
    KrwHeaderRecord header;
    uint8_t buffer[512];
    EXPECT_EQ(-8, KrwOpen(nullptr, &handle));
    EXPECT_EQ(-8, KrwOpen("a.KRW", nullptr));
    EXPECT_EQ(-8, KrwClose(nullptr));
    // The handle has no context either, yet the answer is -8 and not -1: null arguments are found
    // before the context is looked at.
    EXPECT_EQ(-8, KrwGetInfo(&handle, nullptr));
    EXPECT_EQ(-8, KrwGetHeader(nullptr, &header));
    EXPECT_EQ(-8, KrwReadPreview(&handle, nullptr));
    EXPECT_EQ(-8, KrwGetPictureSize(&handle, nullptr));
    // A handle without a context.
    EXPECT_EQ(-12, KrwClose(&handle));
    // The library is initialised here, so this -1 stands for the missing context; KrwClose reports
    // the same state as -12.
    EXPECT_EQ(-1, KrwGetInfo(&handle, &info));
    EXPECT_EQ(-1, KrwGetHeader(&handle, &header));
    EXPECT_EQ(-1, KrwReadPreview(&handle, buffer));
    EXPECT_EQ(-1, KrwGetPictureSize(&handle, buffer));
}

struct ExtensionCase {
    const char* name;
    int expected;
};

void PrintTo(const ExtensionCase& c, std::ostream* os) {
    *os << '"' << c.name << '"';
}

// Deriving from KrwLibrary runs its SetUp for every name; without it KrwCheckExtension would
// answer -1 throughout.
class KrwExtension : public KrwLibrary, public testing::WithParamInterface<ExtensionCase> {};

TEST_P(KrwExtension, acceptsOnlyAFinalDotKrwInAnyCase) {
    EXPECT_EQ(GetParam().expected, KrwCheckExtension(GetParam().name));
}

// Only the text after the last dot of the file name counts: "photo.jpg.krw" passes, "a.krw.jpg"
// and "dir.krw/photo" give -3. Nothing is needed before the dot, as ".KRW" shows.
INSTANTIATE_TEST_SUITE_P(
    Names, KrwExtension,
    testing::Values(ExtensionCase{"IMG_0001.KRW", 0}, ExtensionCase{"img_0001.krw", 0},
                    ExtensionCase{"a.Krw", 0}, ExtensionCase{"photo.jpg.krw", 0},
                    ExtensionCase{"dir.krw/photo", -3}, ExtensionCase{"a.raw", -3},
                    ExtensionCase{"a.krwx", -3}, ExtensionCase{"a.kr", -3},
                    ExtensionCase{"a.krw.jpg", -3}, ExtensionCase{"noextension", -3},
                    ExtensionCase{".KRW", 0}, ExtensionCase{"", -3}));

// A null name gives -1, unlike the empty name, which gives -3.
TEST_F(KrwLibrary, refusesANullNameInTheExtensionCheck) {
    EXPECT_EQ(-1, KrwCheckExtension(nullptr));
}

TEST_F(KrwLibrary, readsARawFileByName) {
    KrwWriter writer;
    writer.model = "Named";
    writer.preview = qvlt::test::MakeTestJpeg(24, 16);
    writer.PictureSize(300, 400);
    std::string path = Path("photo.krw");
    ASSERT_TRUE(writer.WriteTo(path));

    ASSERT_EQ(0, KrwOpen(path.c_str(), &handle));
    ASSERT_NE(nullptr, handle.pContext);
    KrwInfo info{};
    ASSERT_EQ(0, KrwGetInfo(&handle, &info));
    EXPECT_STREQ("Named", info.szModel);
    KrwHeaderRecord header{};
    ASSERT_EQ(0, KrwGetHeader(&handle, &header));
    uint8_t size[512];
    ASSERT_EQ(0, KrwGetPictureSize(&handle, size));
    // The first eight bytes of the buffer hold two DWORDs. From PictureSize(300, 400) they read
    // 400, the second argument, then 600, twice the first.
    DWORD wh[2];
    std::memcpy(wh, size, 8);
    EXPECT_EQ(400u, wh[0]);
    EXPECT_EQ(600u, wh[1]);
    // KrwReadPreview takes no buffer length, so KrwGetInfo must run first to supply
    // dwPreviewLength.
    std::vector<uint8_t> preview(info.dwPreviewLength);
    ASSERT_EQ(0, KrwReadPreview(&handle, preview.data()));
    EXPECT_EQ(writer.preview, preview);
    EXPECT_EQ(0, KrwClose(&handle));
    EXPECT_EQ(nullptr, handle.pContext);
    EXPECT_EQ(-12, KrwClose(&handle));
}

TEST_F(KrwLibrary, refusesNamesWithoutTheExtensionAndFilesThatCannotBeOpened) {
    std::string raw = Path("photo.raw");
    ASSERT_TRUE(KrwWriter().WriteTo(raw));
    EXPECT_EQ(-3, KrwOpen(raw.c_str(), &handle));
    EXPECT_EQ(nullptr, handle.pContext);
    // The extension is right here, so -3 also stands for a file that cannot be opened.
    EXPECT_EQ(-3, KrwOpen(Path("missing.KRW").c_str(), &handle));
    EXPECT_EQ(nullptr, handle.pContext);
}

TEST_F(KrwLibrary, opensAJpegNamedKrwButRefusesItsHeader) {
    std::string path = Path("disguised.KRW");
    std::vector<uint8_t> jpeg = qvlt::test::MakeTestJpeg(8, 8);
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(jpeg.data()), std::streamsize(jpeg.size()));
    // Opening succeeds on the name alone; the contents are first refused by KrwGetInfo. TearDown
    // closes the handle.
    ASSERT_EQ(0, KrwOpen(path.c_str(), &handle));
    KrwInfo info{};
    EXPECT_EQ(-7, KrwGetInfo(&handle, &info));
    uint8_t size[512];
    EXPECT_EQ(-1, KrwGetPictureSize(&handle, size));
}

} // namespace
