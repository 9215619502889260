/*
 * Builds small raw files in memory with KrwWriter, opens them through a memory stream and checks
 * what the Krw calls read back from the header, the parameter directory and the preview. The
 * fixture holds one handle per test and brackets it with KrwInitialize and KrwTerminate. Opening
 * succeeds even for bytes that are no such file; the later calls refuse them, with -7 from the
 * header and preview calls and -1 from the picture size. Parsed directory values appear in the
 * handle's context once the picture size has been asked for.
 */
#include "module/rawfile/KrwContext.h"
#include "module/rawfile/KrwLibrary.h"
#include "tests/support/KrwWriter.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

using qvlt::test::KrwWriter;

namespace {

class KrwContainer : public testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(0, KrwInitialize(nullptr)); }
    // Closes the handle a test left open before the library is terminated. A test that opens
    // several files closes each earlier one itself, because Open reuses the same handle.
    void TearDown() override {
        if (handle.pContext) {
            EXPECT_EQ(0, KrwClose(&handle));
        }
        EXPECT_EQ(0, KrwTerminate());
    }

    // A failed ASSERT leaves this helper only, not the test that called it, so the test would
    // carry on with whatever the handle holds.
    void Open(const std::vector<uint8_t>& bytes) {
        ASSERT_EQ(0, KrwOpenStream(std::make_unique<CKrwMemoryStream>(bytes.data(), bytes.size()),
                                   &handle));
    }
    void Open(const KrwWriter& writer) { Open(writer.Build()); }

    // Status and (width, height) of KrwGetPictureSize.
    struct Size {
        int status;
        DWORD width;
        DWORD height;
    };
    // Also the step that makes the library read the directory, so tests call it before they look
    // at Raw(). The 0xcc fill exposes bytes the library did not write: all 512 must be set, the
    // 504 after the two sizes to zero, on failure as well as on success.
    Size PictureSize() {
        uint8_t buffer[512];
        std::memset(buffer, 0xcc, sizeof buffer);
        Size size{KrwGetPictureSize(&handle, buffer), 0, 0};
        // Copying by memcpy avoids reading a DWORD through a byte buffer that may not be aligned
        // for it.
        std::memcpy(&size.width, buffer, 4);
        std::memcpy(&size.height, buffer + 4, 4);
        for (size_t i = 8; i < sizeof buffer; ++i)
            EXPECT_EQ(0, buffer[i]) << "byte " << i;
        return size;
    }
    // Needs an open handle, as it follows pContext without a check.
    const KrwRawParameters& Raw() const { return handle.pContext->raw; }

    // Starts zeroed so that TearDown can tell whether a test ever opened a file.
    KrwHandle handle{};
};

// ---- header ----

struct HeaderCase {
    // Becomes part of the test's name, so it must be unique in the table and hold only letters,
    // digits and underscores.
    const char* name;
    std::function<void(KrwWriter&)> mutate;
    int expected;
    DWORD extensionNumber; // header offset 136 when the header is accepted
};

class KrwHeader : public KrwContainer, public testing::WithParamInterface<HeaderCase> {};

// Both header calls must reach the same verdict on the same file. The extension number is compared
// only for accepted headers.
TEST_P(KrwHeader, isAcceptedOrRefusedByMagicKindAndVersion) {
    KrwWriter writer;
    // Ten 4-byte numbers fill the header from offset 108 to 148. Offset 136 is 28 bytes in, which
    // is index 7, so the accepted cases with an extension expect 17.
    writer.extension = {10, 11, 12, 13, 14, 15, 16, 17, 18, 19};
    GetParam().mutate(writer);
    Open(writer);
    KrwInfo info{};
    EXPECT_EQ(GetParam().expected, KrwGetInfo(&handle, &info));
    if (GetParam().expected == 0) {
        EXPECT_EQ(GetParam().extensionNumber, info.dwExtension);
    }
    KrwHeaderRecord header{};
    EXPECT_EQ(GetParam().expected, KrwGetHeader(&handle, &header));
}

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// HeaderCase. Without it a failure would show the struct as raw bytes.
void PrintTo(const HeaderCase& c, std::ostream* os) {
    *os << c.name;
}

// Major version 02 is accepted with minor 00, 01 and 09, while 03 is refused. With minor 00 the
// extension number reads as 0; with 01 and 09 it comes from the file.
INSTANTIATE_TEST_SUITE_P(
    Cases, KrwHeader,
    testing::Values(
        HeaderCase{"version0201", [](KrwWriter&) {}, 0, 17},
        HeaderCase{"version0200IgnoresTheExtension", [](KrwWriter& w) { w.Version("02", "00"); }, 0,
                   0},
        HeaderCase{"version0300", [](KrwWriter& w) { w.Version("03", "00"); }, -7, 0},
        HeaderCase{"wrongMagic", [](KrwWriter& w) { w.magic = "VELDRIAM"; }, -7, 0},
        HeaderCase{"kindWithoutTrailingBlank", [](KrwWriter& w) { w.kind = "CCD-RAW"; }, -7, 0},
        HeaderCase{"laterMinorVersion", [](KrwWriter& w) { w.Version("02", "09"); }, 0, 17}),
    [](const testing::TestParamInfo<HeaderCase>& info) { return std::string(info.param.name); });

TEST_F(KrwContainer, refusesAFileTooShortForItsHeader) {
    std::vector<uint8_t> version1 = KrwWriter().Build();
    version1.resize(120); // minor version 1 needs all 148 bytes
    Open(version1);
    KrwInfo info{};
    EXPECT_EQ(-7, KrwGetInfo(&handle, &info));
    // The handle must be closed before the next Open overwrites it, or the first context could no
    // longer be released.
    ASSERT_EQ(0, KrwClose(&handle));

    std::vector<uint8_t> version0 = KrwWriter().Version("02", "00").Build();
    version0.resize(108); // minor version 0 ends at the sensor extra
    Open(version0);
    EXPECT_EQ(0, KrwGetInfo(&handle, &info));
    ASSERT_EQ(0, KrwClose(&handle));

    // Ten bytes are too few even for the 108-byte header of minor version 0.
    Open(std::vector<uint8_t>(version0.begin(), version0.begin() + 10));
    EXPECT_EQ(-7, KrwGetInfo(&handle, &info));
}

TEST_F(KrwContainer, handsOutTheHeaderFieldsInHostOrder) {
    KrwWriter writer;
    writer.model = "Model X-1";
    writer.camera = "CAM12345";
    // The first number has four different bytes, so a wrong byte order would show: 0x01020304
    // would come out as 0x04030201.
    writer.params = {0x01020304, 2, 3, 4, 0xfffffffe};
    writer.preview = qvlt::test::MakeTestJpeg(16, 8);
    writer.extension = {100, 101, 102, 103, 104, 105, 106, 107, 108, 109};
    writer.Add16(0x100, {10, 20});
    Open(writer);

    KrwInfo info{};
    ASSERT_EQ(0, KrwGetInfo(&handle, &info));
    EXPECT_STREQ("Model X-1", info.szModel);
    // The two extras are not set above, so the expected bytes are the writer's defaults; the same
    // goes for the 0x5e and 0xd1 patterns below.
    EXPECT_EQ(0x12, info.abExtra1[0]);
    EXPECT_EQ(0x34, info.abExtra1[1]);
    EXPECT_EQ(0x56, info.abExtra2[0]);
    EXPECT_EQ(0x78, info.abExtra2[1]);
    EXPECT_EQ(0x01020304u, info.adwParams[0]);
    EXPECT_EQ(0xfffffffeu, info.adwParams[4]);
    EXPECT_EQ(writer.preview.size(), info.dwPreviewLength);
    EXPECT_EQ(0x5e5e5e5eu, info.dwSensorExtra);
    EXPECT_EQ(107u, info.dwExtension);

    KrwHeaderRecord header{};
    ASSERT_EQ(0, KrwGetHeader(&handle, &header));
    // These fields are compared over a fixed length and need no terminating zero, whereas szModel
    // is compared as a C string and does.
    EXPECT_EQ(0, std::memcmp(header.achMagic, "VELDRIAN", 8));
    EXPECT_EQ(0, std::memcmp(header.achMajor, "02", 2));
    EXPECT_EQ(0, std::memcmp(header.achMinor, "01", 2));
    EXPECT_EQ(0, std::memcmp(header.achCamera, "CAM12345", 8));
    EXPECT_STREQ("Model X-1", header.szModel);
    // The file runs header, preview, directory, sensor data, so each offset is the previous one
    // plus a length. The directory takes 12 bytes here: 4 for the two 16-bit numbers of tag 0x100
    // and 8 around them.
    EXPECT_EQ(148u, header.adwNumbers[5]);                              // preview offset
    EXPECT_EQ(148u + writer.preview.size(), header.adwNumbers[7]);      // directory offset
    EXPECT_EQ(0xd1d1d1d1u, header.adwNumbers[8]);                       // directory extra
    EXPECT_EQ(148u + writer.preview.size() + 12, header.adwNumbers[9]); // sensor data
    // The ten extension numbers occupy indexes 11 to 20, so checking both ends catches a shift.
    EXPECT_EQ(100u, header.adwNumbers[11]);
    EXPECT_EQ(109u, header.adwNumbers[20]);
}

// ---- parameter directory ----

struct DirectoryCase {
    const char* name;
    std::function<void(KrwWriter&)> build;
    int status;
    DWORD width;
    DWORD height;
};

class KrwDirectory : public KrwContainer, public testing::WithParamInterface<DirectoryCase> {};

void PrintTo(const DirectoryCase& c, std::ostream* os) {
    *os << c.name;
}

// The sizes are checked on failure too: they must be 0 even when a picture size was read before
// the error.
TEST_P(KrwDirectory, givesThePictureSizeOrFails) {
    KrwWriter writer;
    GetParam().build(writer);
    Open(writer);
    Size size = PictureSize();
    EXPECT_EQ(GetParam().status, size.status);
    EXPECT_EQ(GetParam().width, size.width);
    EXPECT_EQ(GetParam().height, size.height);
}

// The height is twice the first stored number and the width is the second, so PictureSize(300,
// 400) gives 400 by 600. A bad header yields -1 here, not the -7 of the header calls.
INSTANTIATE_TEST_SUITE_P(
    Cases, KrwDirectory,
    testing::Values(DirectoryCase{"pictureSizeTag", [](KrwWriter& w) { w.PictureSize(300, 400); },
                                  0, 400, 600},
                    DirectoryCase{"noPictureSizeTag",
                                  [](KrwWriter& w) {
                                      // A directory without the picture size tag is no error: the
                                      // status is 0 and both sizes are 0.
                                      w.Add16(0x100, {1, 2});
                                  },
                                  0, 0, 0},
                    DirectoryCase{"afterOtherTagsAndUnknownOnes",
                                  [](KrwWriter& w) {
                                      // The unknown tag carries 1024 bytes, the largest entry
                                      // still taken; a later case shows 1025 failing. The unknown
                                      // layout code does not stop the reading either.
                                      w.Add16(0x100, {1, 2})
                                          .AddSized(0x7777, 1024)
                                          .Layout(0x12345678)
                                          .PictureSize(10, 20);
                                  },
                                  0, 20, 20},
                    DirectoryCase{"zeroSizeEntryIsSkipped",
                                  [](KrwWriter& w) {
                                      // Tag 0x111 holds the picture size. Its empty entry changes
                                      // nothing, and the next one supplies 5 and 7, giving 7 by
                                      // 10.
                                      w.AddBytes(0x111, {});
                                      w.PictureSize(5, 7);
                                  },
                                  0, 7, 10},
                    DirectoryCase{"shortEntryReadsMissingNumbersAsZero",
                                  [](KrwWriter& w) {
                                      w.AddSized(0x9999, 64); // leaves bytes in the entry buffer
                                      // Only the first number is present, so the height is 2 * 9 =
                                      // 18. The width must be 0 and not a leftover of the 64 bytes
                                      // before it.
                                      w.Add16(0x111, {9});
                                  },
                                  0, 0, 18},
                    DirectoryCase{"countHighHalfIsIgnored",
                                  [](KrwWriter& w) {
                                      // Only the low 16 bits of the count are used, so the single
                                      // entry is still found.
                                      w.countHighHalf = 0xffff;
                                      w.PictureSize(1, 2);
                                  },
                                  0, 2, 2},
                    DirectoryCase{"countZero",
                                  [](KrwWriter& w) {
                                      w.PictureSize(1, 2);
                                      // A count of zero fails, unlike a directory that has entries
                                      // but no picture size.
                                      w.entryCount = 0;
                                  },
                                  -1, 0, 0},
                    DirectoryCase{"entryLargerThan1024",
                                  [](KrwWriter& w) { w.AddSized(0x8000, 1025); }, -1, 0, 0},
                    DirectoryCase{"countBeyondTheEntries",
                                  [](KrwWriter& w) {
                                      w.PictureSize(1, 2);
                                      w.entryCount = 3;
                                      // With the sensor data gone the file ends after the one
                                      // entry, so the search for the second runs out of bytes
                                      // instead of parsing sensor data as entries.
                                      w.sensor.clear();
                                  },
                                  -1, 0, 0},
                    DirectoryCase{"directoryOffsetPastTheEnd",
                                  [](KrwWriter& w) {
                                      w.PictureSize(1, 2);
                                      // Still positive as a signed 32-bit number, so the offset is
                                      // bad for lying past the end and not for its sign.
                                      w.directoryOffset = 0x7fffff00;
                                  },
                                  -1, 0, 0},
                    DirectoryCase{"headerNotKrw",
                                  [](KrwWriter& w) {
                                      w.PictureSize(1, 2);
                                      w.kind = "CCD-RAW!";
                                  },
                                  -1, 0, 0}),
    [](const testing::TestParamInfo<DirectoryCase>& info) { return std::string(info.param.name); });

// A failed read is not rolled back: values parsed before the bad entry stay in the context,
// although the call returns -1.
TEST_F(KrwContainer, keepsTagsReadBeforeAnOversizeEntryAndReadsAgainNextTime) {
    KrwWriter writer;
    writer.PictureSize(300, 400).AddSized(0x2000, 2000);
    Open(writer);
    EXPECT_EQ(-1, PictureSize().status);
    EXPECT_EQ(1, Raw().abPresent[KRW_FLAG_PICTURE_SIZE]);
    EXPECT_EQ(400, Raw().wPictureWidth);
    // The flag stays clear after a failure, so the next call goes through the file again and fails
    // again rather than reporting success from half a directory.
    EXPECT_FALSE(handle.pContext->bDirectoryRead);
    EXPECT_EQ(-1, PictureSize().status);
}

// After a complete read, later calls answer from the values in the context, which the planted 99
// makes visible.
TEST_F(KrwContainer, readsTheDirectoryOnce) {
    KrwWriter writer;
    writer.PictureSize(3, 4);
    Open(writer);
    EXPECT_EQ(0, PictureSize().status);
    handle.pContext->raw.wPictureWidth = 99; // a second read would restore 4
    Size again = PictureSize();
    EXPECT_EQ(0, again.status);
    EXPECT_EQ(99u, again.width);
}

struct LayoutCase {
    uint32_t code;
    // Layout 0 belongs both to the known code 0x00010201 and to an unknown one, so only this flag
    // tells them apart.
    int present;
    int layout;
};

void PrintTo(const LayoutCase& c, std::ostream* os) {
    *os << std::hex << c.code;
}

class KrwLayout : public KrwContainer, public testing::WithParamInterface<LayoutCase> {};

TEST_P(KrwLayout, mapsTheFourKnownCodesAndLeavesOthersUnset) {
    KrwWriter writer;
    writer.Layout(GetParam().code);
    Open(writer);
    ASSERT_EQ(0, PictureSize().status);
    EXPECT_EQ(GetParam().present, Raw().abPresent[KRW_FLAG_LAYOUT]);
    EXPECT_EQ(GetParam().layout, Raw().wLayout);
}

// Codes are matched whole: 0x01020000 gives layout 1, while 0x01020001, one bit away, leaves the
// flag clear. An unknown code still gives status 0.
INSTANTIATE_TEST_SUITE_P(Codes, KrwLayout,
                         testing::Values(LayoutCase{0x00010201, 1, 0}, LayoutCase{0x01020000, 1, 1},
                                         LayoutCase{0x02010001, 1, 2}, LayoutCase{0x01000102, 1, 3},
                                         LayoutCase{0x01020001, 0, 0}, LayoutCase{0, 0, 0}));

TEST_F(KrwContainer, keepsTheLow16BitsOfTag1800AndOneWithoutIt) {
    KrwWriter with;
    // The high half, 2, is dropped and 3 remains.
    with.Add32(0x1800, {0x00020003});
    Open(with);
    ASSERT_EQ(0, PictureSize().status);
    EXPECT_EQ(3, Raw().wTag1800);
    EXPECT_EQ(1, Raw().abPresent[KRW_FLAG_1800]);
    ASSERT_EQ(0, KrwClose(&handle));

    KrwWriter without;
    without.Add16(0x100, {1, 2});
    Open(without);
    ASSERT_EQ(0, PictureSize().status);
    // The default is 1 and not 0, so the flag is needed to tell a default from a 1 stored in the
    // file.
    EXPECT_EQ(1, Raw().wTag1800);
    EXPECT_EQ(0, Raw().abPresent[KRW_FLAG_1800]);
}

TEST_F(KrwContainer, keepsNumbersAndExchangesThePairsOfTheGroupTags) {
    std::vector<uint16_t> eight{1, 2, 3, 4, 5, 6, 7, 8};
    const std::vector<uint16_t> exchanged{2, 1, 4, 3, 6, 5, 8, 7};
    std::vector<uint8_t> calibration{0xaa, 0xbb, 0xcc, 0xdd}; // four skipped bytes
    // Adds 16 groups of eight 16-bit numbers, high byte first, counting from 0 to 127. With the
    // four leading bytes the entry is 260 bytes long.
    for (int g = 0; g < 16; ++g) {
        for (int i = 0; i < 8; ++i) {
            calibration.push_back(0);
            calibration.push_back(uint8_t(g * 8 + i));
        }
    }
    KrwWriter writer;
    writer.Add16(0x100, {2000, 3000})
        .Add16(0x110, {11, 12})
        .Add16(0x120, {21, 22})
        .Add16(0x121, {31, 32})
        .Add32(0x140, {0x140140})
        .Add32(0x1000, {0x1000})
        .Add32(0x1120, {0x1120})
        .Add16(0x2302, eight)
        .AddBytes(0x2f00, calibration)
        .Add16(0x2ff0, eight)
        .Add16(0x3000, eight)
        .Add32(0x4000, {4, 3, 2, 1})
        .Add32(0x4100, {0x4100})
        .Add32(0x8000, {7, 8, 9});
    Open(writer);
    ASSERT_EQ(0, PictureSize().status);
    const KrwRawParameters& raw = Raw();
    EXPECT_EQ(2000, raw.wSensorRows);
    EXPECT_EQ(3000, raw.wSensorSamplesPerRow);
    // The two-number tags keep their order; the exchange applies to the eight-number ones.
    EXPECT_EQ(11, raw.awTag110[0]);
    EXPECT_EQ(12, raw.awTag110[1]);
    EXPECT_EQ(22, raw.awTag120[1]);
    EXPECT_EQ(31, raw.awTag121[0]);
    EXPECT_EQ(0x140140u, raw.dwTag140);
    EXPECT_EQ(0x1000u, raw.dwTag1000);
    // Tag 0x1120 goes to slot 2 and sets the flag at the same distance from KRW_FLAG_1100, while
    // the flag of slot 1 stays clear.
    EXPECT_EQ(0x1120u, raw.adwTag1100[2]);
    EXPECT_EQ(1, raw.abPresent[KRW_FLAG_1100 + 2]);
    EXPECT_EQ(0, raw.abPresent[KRW_FLAG_1100 + 1]);
    // Tag 0x2302 fills group 5, with the numbers of each pair swapped.
    EXPECT_EQ(exchanged, std::vector<uint16_t>(raw.awGroups[5], raw.awGroups[5] + 8));
    EXPECT_EQ(1, raw.abPresent[KRW_FLAG_GROUPS + 5]);
    EXPECT_EQ(0, raw.abPresent[KRW_FLAG_GROUPS]);
    // The first pair is stored as 0, 1 and the last as 126, 127, so both ends come back swapped.
    // Keeping the four leading bytes would shift these values.
    EXPECT_EQ(1, raw.awTag2f00[0][0]);
    EXPECT_EQ(0, raw.awTag2f00[0][1]);
    EXPECT_EQ(127, raw.awTag2f00[15][6]);
    EXPECT_EQ(126, raw.awTag2f00[15][7]);
    EXPECT_EQ(exchanged, std::vector<uint16_t>(raw.awTag2ff0, raw.awTag2ff0 + 8));
    EXPECT_EQ(exchanged, std::vector<uint16_t>(raw.awTag3000, raw.awTag3000 + 8));
    EXPECT_EQ(4u, raw.adwTag4000[0]);
    EXPECT_EQ(1u, raw.adwTag4000[3]);
    EXPECT_EQ(0x4100u, raw.dwTag4100);
    EXPECT_EQ(9u, raw.adwTag8000[2]);
    // The entry gave three numbers, so the fourth stays 0.
    EXPECT_EQ(0u, raw.adwTag8000[3]);
    for (int flag : {KRW_FLAG_SENSOR_SIZE, KRW_FLAG_110, KRW_FLAG_120, KRW_FLAG_121, KRW_FLAG_140,
                     KRW_FLAG_1000, KRW_FLAG_2F00, KRW_FLAG_2FF0, KRW_FLAG_3000, KRW_FLAG_4000,
                     KRW_FLAG_4100, KRW_FLAG_8000})
        EXPECT_EQ(1, raw.abPresent[flag]) << "flag " << flag;
    EXPECT_EQ(0, raw.abPresent[KRW_FLAG_PICTURE_SIZE]);
}

// ---- preview ----

TEST_F(KrwContainer, readsThePreviewBytesAsTheyStand) {
    KrwWriter writer;
    writer.preview = qvlt::test::MakeTestJpeg(32, 24);
    // An empty preview would let the comparison below pass without a byte having been read.
    ASSERT_FALSE(writer.preview.empty());
    writer.PictureSize(1, 1);
    Open(writer);
    KrwInfo info{};
    ASSERT_EQ(0, KrwGetInfo(&handle, &info));
    // KrwReadPreview takes no length, so the caller must size the buffer from dwPreviewLength
    // first.
    std::vector<uint8_t> preview(info.dwPreviewLength);
    ASSERT_EQ(0, KrwReadPreview(&handle, preview.data()));
    EXPECT_EQ(writer.preview, preview);
    // The stream is back at the start: the directory still reads.
    EXPECT_EQ(0, PictureSize().status);
}

TEST_F(KrwContainer, givesAPreviewCutByTheEndOfTheFileWithoutFailing) {
    KrwWriter writer;
    writer.preview = {1, 2, 3, 4};
    // The header claims 64 bytes although 4 are stored, so the read runs on into the directory and
    // then meets the end of the file.
    writer.previewLength = 64;
    std::vector<uint8_t> bytes = writer.Build();
    bytes.resize(148 + 4 + 3); // the preview and three directory bytes
    Open(bytes);
    std::vector<uint8_t> preview(64, 0xee);
    ASSERT_EQ(0, KrwReadPreview(&handle, preview.data()));
    // Seven bytes are left after the header: the four of the preview, then three zeros that are
    // the start of the directory.
    EXPECT_EQ(std::vector<uint8_t>({1, 2, 3, 4, 0, 0, 0}),
              std::vector<uint8_t>(preview.begin(), preview.begin() + 7));
    // The unread remainder is cleared, so the 0xee fill must be gone up to the last of the 64
    // bytes.
    EXPECT_EQ(0, preview[63]);
}

// A plain JPEG opens without error, and the refusal comes from the preview call with the same -7
// as a bad header.
TEST_F(KrwContainer, refusesThePreviewOfAForeignFile) {
    std::vector<uint8_t> jpeg = qvlt::test::MakeTestJpeg(8, 8);
    Open(jpeg);
    uint8_t buffer[16];
    EXPECT_EQ(-7, KrwReadPreview(&handle, buffer));
}

} // namespace
