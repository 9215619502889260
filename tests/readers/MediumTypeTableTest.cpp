/*
 * Checks how a file name leads to a medium type, how the type's table row leads to a reader, and
 * what GetMediumInfo leaves in the record afterwards. The type number is the row's index in
 * g_MediumTypeTable, so the order of the rows is part of what is tested. The parser for Exif date
 * texts and the defaults of the plain CMediumReader are covered as well.
 */
#include "module/readers/table/MediumTypeTable.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <typeinfo>
#include <unistd.h>
#include <vector>

#include "module/readers/BmpReader.h"
#include "module/readers/JpegReader.h"
#include "module/readers/TiffReader.h"
#include "module/readers/media/AudioReader.h"
#include "module/readers/media/AviReader.h"
#include "module/readers/media/KrwReader.h"
#include "module/readers/media/MpegReader.h"
#include "module/runtime/DibBuffer.h"

#include "tests/support/TempDir.h"

namespace {

namespace fs = std::filesystem;

class ATempFolder : public testing::Test {
protected:
    qvlt::test::TempDir m_dir{"medium"};

    // Creates the file with one byte by default, enough for tests that need the file to exist but
    // not to have valid contents.
    std::string MakeFile(const char* name, const std::string& bytes = "x") const {
        std::ofstream((m_dir / name).string(), std::ios::binary) << bytes;
        return (m_dir / name).string();
    }
};

struct TypeCase {
    const char* path;
    int type;
};

class TheMediumType : public testing::TestWithParam<TypeCase> {};

// No files are created for these names, so a type must come back for a path that does not exist.
// An existing folder is the exception, tested further down.
TEST_P(TheMediumType, followsTheExtensionOfTheFileNameOnly) {
    EXPECT_EQ(GetParam().type, GetMediumType(GetParam().path));
}

// The last dot of the last path part decides, so "photo.jpg.txt" and "/pics.jpg/noext" have no
// type. QBM gives 3 although row 3 of the table lists only BMP.
INSTANTIATE_TEST_SUITE_P(
    Names, TheMediumType,
    testing::Values(TypeCase{"photo.jpeg", 0}, TypeCase{"PHOTO.Jpg", 0},
                    TypeCase{"/pictures/x.JPG", 0}, TypeCase{"a.tiff", 1}, TypeCase{"raw.krw", 2},
                    TypeCase{"theme.qbm", 3}, TypeCase{"theme.QBM", 3}, TypeCase{"clip.mov", 5},
                    TypeCase{"clip.mpeg", 6}, TypeCase{"clip.wmv", 8}, TypeCase{"song.Mp3", 11},
                    TypeCase{"C:\\pictures\\noext", -1}, TypeCase{"/pics.jpg/noext", -1},
                    TypeCase{"photo.jpg.txt", -1}, TypeCase{"photo.", -1},
                    TypeCase{"/pictures/", -1}, TypeCase{"", -1}, TypeCase{"photo.jp", -1},
                    TypeCase{"photo.jpgx", -1},
                    // A bare name is its own extension.
                    TypeCase{"C:\\pictures\\JPG", 0}));

// The table as it must stand, typed out: row number = medium type.
struct ExpectedRow {
    std::vector<std::string> extensions; // in the row's order
    // A reference, since type_info objects cannot be copied; they live until the program ends.
    const std::type_info& reader;
};

const ExpectedRow kExpectedRows[] = {
    {{"JPG", "JPEG"}, typeid(CJpegReader)}, // 0
    {{"TIF", "TIFF"}, typeid(CTiffReader)}, // 1
    {{"KRW"}, typeid(CKrwReader)},          // 2
    {{"BMP"}, typeid(CBmpReader)},          // 3
    {{"AVI"}, typeid(CAviReader)},          // 4
    {{"MOV"}, typeid(CMediumReader)},       // 5: the plain reader
    {{"MPG", "MPEG"}, typeid(CMpegReader)}, // 6
    {{"ASF"}, typeid(CAsfReader)},          // 7
    {{"WMV"}, typeid(CAsfReader)},          // 8
    {{"WAV"}, typeid(CAudioReader)},        // 9
    {{"WMA"}, typeid(CAudioReader)},        // 10
    {{"MP3"}, typeid(CAudioReader)},        // 11
};

TEST(TheMediumTypeTable, holdsTheTwelveRowsInTheirOrderWithTheirNamesAndReaders) {
    constexpr int kRows = int(std::size(kExpectedRows));
    int rows = 0;
    // The bound on kRows keeps the index inside kExpectedRows should the table be longer; a null
    // pExtensions ends it earlier.
    for (; rows < kRows && g_MediumTypeTable[rows].pExtensions != nullptr; ++rows) {
        const MediumTypeRow& row = g_MediumTypeTable[rows];
        const ExpectedRow& expected = kExpectedRows[rows];
        std::vector<std::string> names;
        // A row's list of names ends with an empty string, not with a null pointer, hence the test
        // of the first character.
        for (const char* const* pName = row.pExtensions; **pName != '\0'; ++pName)
            names.push_back(*pName);
        EXPECT_EQ(expected.extensions, names) << "row " << rows;
        ASSERT_NE(nullptr, row.pfnCreate) << "row " << rows;
        // pfnCreate hands over a new reader that the caller must delete.
        std::unique_ptr<CMediumReader> pReader(row.pfnCreate());
        ASSERT_NE(nullptr, pReader) << "row " << rows;
        // typeid of the object gives its actual class, which tells the plain CMediumReader of row
        // 5 from the readers derived from it.
        EXPECT_EQ(expected.reader, typeid(*pReader)) << "row " << rows;
    }
    EXPECT_EQ(kRows, rows) << "rows before the sentinel";
    // The loop stops after twelve rows at the latest, so a thirteenth row would pass the count
    // above and show only here.
    EXPECT_EQ(nullptr, g_MediumTypeTable[kRows].pExtensions) << "no sentinel after row 11";
}

TEST(TheMediumTypeTable, givesEveryExtensionOfARowThatRowsNumberInAnyCase) {
    for (int type = 0; type < int(std::size(kExpectedRows)); ++type) {
        for (const std::string& name : kExpectedRows[type].extensions) {
            std::string lower = name;
            // tolower is defined only for values of unsigned char and EOF, so a char that may be
            // negative is converted first.
            for (char& c : lower)
                c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            EXPECT_EQ(type, GetMediumType("/m/file." + name)) << name;
            EXPECT_EQ(type, GetMediumType("/m/file." + lower)) << lower;
        }
    }
}

// The name alone would give type 0; that the path is an existing folder overrides it.
TEST_F(ATempFolder, givesNoTypeForAFolderNamedLikeAPhoto) {
    fs::create_directory(m_dir / "holiday.jpg");
    EXPECT_EQ(-1, GetMediumType((m_dir / "holiday.jpg").string()));
}

struct DateCase {
    const char* name;
    const char* text;
    size_t length; // 0: up to and with the NUL
    bool parsed;
    SYSTEMTIME time;
};

class TheExifDateRule : public testing::TestWithParam<DateCase> {};

TEST_P(TheExifDateRule, acceptsOnlyTheExactPattern) {
    const DateCase& c = GetParam();
    SYSTEMTIME time;
    // The fill pattern shows whether a refused text leaves the caller's time untouched, and
    // whether an accepted one sets every field.
    std::memset(&time, 0x5a, sizeof time);
    const SYSTEMTIME before = time;
    // A length of 0 in the case means the whole text with its NUL: 20 bytes for a plain date.
    const size_t length = c.length != 0 ? c.length : std::strlen(c.text) + 1;
    ASSERT_EQ(c.parsed, ParseExifDateTime(c.text, length, time));
    const SYSTEMTIME& expected = c.parsed ? c.time : before;
    // SYSTEMTIME is eight WORDs without padding, so memcmp covers all of it, including the day of
    // week and milliseconds.
    EXPECT_EQ(0, std::memcmp(&expected, &time, sizeof time))
        << time.wYear << "-" << time.wMonth << "-" << time.wDay << " " << time.wHour << ":"
        << time.wMinute << ":" << time.wSecond << " dow " << time.wDayOfWeek << " ms "
        << time.wMilliseconds;
}

// Digits and separators are checked but not ranges, so month 13 and hour 61 minutes pass as they
// stand. The third value is the day of week, which stays 0 and is not computed. "stopsAtTheNul"
// has 19 characters, a NUL, "junk" and its NUL, 25 bytes; what follows the first NUL is ignored.
INSTANTIATE_TEST_SUITE_P(
    Texts, TheExifDateRule,
    testing::Values(
        DateCase{"plain", "2005:07:14 18:30:05", 0, true, {2005, 7, 0, 14, 18, 30, 5, 0}},
        DateCase{"allZero", "0000:00:00 00:00:00", 0, true, {}},
        DateCase{"unchecked", "2005:13:32 25:61:99", 0, true, {2005, 13, 0, 32, 25, 61, 99, 0}},
        DateCase{"noTerminator", "2005:07:14 18:30:05", 19, true, {2005, 7, 0, 14, 18, 30, 5, 0}},
        DateCase{
            "stopsAtTheNul", "2005:07:14 18:30:05\0junk", 25, true, {2005, 7, 0, 14, 18, 30, 5, 0}},
        DateCase{"trailingBlank", "2005:07:14 18:30:05 ", 0, false, {}},
        DateCase{"dashes", "2005-07-14 18:30:05", 0, false, {}},
        DateCase{"blankDigit", "2005:07:14 18:3 :05", 0, false, {}},
        DateCase{"short", "2005:07:14 18:30", 0, false, {}},
        DateCase{"cutInside", "2005:07:14 18:30:05", 12, false, {}},
        DateCase{"empty", "", 0, false, {}}),
    [](const testing::TestParamInfo<DateCase>& info) { return std::string(info.param.name); });

TEST(ThePlainReader, answersEveryOperationWithTheDefaults) {
    CMediumReader reader;
    EXPECT_EQ(0,
              reader.m_bThumbnail + reader.m_bAdobeRgb + reader.m_bWideTiff + reader.m_bMakerFlag);
    CDibBuffer picture;
    reader.LoadPicture("a.mov", picture);
    EXPECT_EQ(nullptr, picture.m_pPixels);
    // Starts at 1 because the code expected to be thrown is 0, which would otherwise look the same
    // as no throw.
    int thrown = 1;
    try {
        reader.LoadThumbnail("a.mov", picture);
    } catch (int code) {
        thrown = code;
    }
    EXPECT_EQ(0, thrown);
    MediumInfo info{};
    // ReadInfo reports success without writing, so the 7 must survive.
    info.nWidth = 7;
    EXPECT_EQ(0, reader.ReadInfo("a.mov", info, nullptr));
    EXPECT_EQ(7, info.nWidth);
    // The slot starts filled, so the null afterwards must come from OpenEmbedded.
    auto slot = std::make_shared<CMediumReader>();
    reader.OpenEmbedded("a.mov", 0, slot);
    EXPECT_EQ(nullptr, slot);
    EXPECT_EQ(1, reader.GetOrientation("a.mov"));
    EXPECT_EQ(1, reader.GetThumbnailOrientation("a.mov"));
}

TEST_F(ATempFolder, readsAMovieWithoutReaderAsAnEmptyRecord) {
    MediumInfo info;
    std::memset(&info, 0x5a, sizeof info);
    ASSERT_EQ(0, GetMediumInfo(MakeFile("clip.MOV"), info));
    // The plain reader fills in nothing, so replacing the 0x5a pattern with zeros and setting
    // nQuality to -1 is the work of GetMediumInfo.
    MediumInfo expected{};
    expected.nQuality = -1;
    EXPECT_EQ(0, std::memcmp(&expected, &info, sizeof info));
}

// An unknown extension and a folder are turned down before the record is cleared, so the caller
// keeps its old contents.
TEST_F(ATempFolder, leavesTheRecordAloneWhenNoReaderMatches) {
    MediumInfo info;
    std::memset(&info, 0x5a, sizeof info);
    const MediumInfo before = info;
    EXPECT_EQ(-1, GetMediumInfo(MakeFile("notes.txt"), info));
    fs::create_directory(m_dir / "folder.jpg");
    EXPECT_EQ(-1, GetMediumInfo((m_dir / "folder.jpg").string(), info));
    EXPECT_EQ(0, std::memcmp(&before, &info, sizeof info));
}

} // namespace
