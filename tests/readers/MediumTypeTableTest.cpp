#include "module/readers/table/MediumTypeTable.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <string>
#include <unistd.h>

#include "module/runtime/DibBuffer.h"

namespace {

namespace fs = std::filesystem;

class ATempFolder : public testing::Test {
protected:
    fs::path m_dir;

    void SetUp() override {
        char pattern[] = "/tmp/qvlt_mediumXXXXXX";
        ASSERT_NE(nullptr, mkdtemp(pattern));
        m_dir = pattern;
    }
    void TearDown() override { fs::remove_all(m_dir); }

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

TEST_P(TheMediumType, followsTheExtensionOfTheFileNameOnly) {
    EXPECT_EQ(GetParam().type, GetMediumType(GetParam().path));
}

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

TEST(TheMediumTypeTable, givesEveryExtensionOfARowThatRowsNumber) {
    std::set<std::string> seen;
    int rows = 0;
    for (; g_MediumTypeTable[rows].pExtensions != nullptr; ++rows) {
        const MediumTypeRow& row = g_MediumTypeTable[rows];
        ASSERT_NE(nullptr, row.pfnCreate);
        ASSERT_NE('\0', row.pExtensions[0][0]) << "row " << rows << " has no names";
        for (const char* const* pName = row.pExtensions; **pName != '\0'; ++pName) {
            std::string lower = *pName;
            for (char& c : lower)
                c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            EXPECT_TRUE(seen.insert(lower).second) << lower << " is in two rows";
            EXPECT_EQ(rows, GetMediumType("/m/file." + lower)) << lower;
        }
        std::unique_ptr<CMediumReader> pReader(row.pfnCreate());
        EXPECT_NE(nullptr, pReader) << "row " << rows;
    }
    EXPECT_EQ(12, rows);
}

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
    std::memset(&time, 0x5a, sizeof time);
    const SYSTEMTIME before = time;
    const size_t length = c.length != 0 ? c.length : std::strlen(c.text) + 1;
    ASSERT_EQ(c.parsed, ParseExifDateTime(c.text, length, time));
    const SYSTEMTIME& expected = c.parsed ? c.time : before;
    EXPECT_EQ(0, std::memcmp(&expected, &time, sizeof time))
        << time.wYear << "-" << time.wMonth << "-" << time.wDay << " " << time.wHour << ":"
        << time.wMinute << ":" << time.wSecond << " dow " << time.wDayOfWeek << " ms "
        << time.wMilliseconds;
}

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
    int thrown = 1;
    try {
        reader.LoadThumbnail("a.mov", picture);
    } catch (int code) {
        thrown = code;
    }
    EXPECT_EQ(0, thrown);
    MediumInfo info{};
    info.nWidth = 7;
    EXPECT_EQ(0, reader.ReadInfo("a.mov", info, nullptr));
    EXPECT_EQ(7, info.nWidth);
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
    MediumInfo expected{};
    expected.nQuality = -1;
    EXPECT_EQ(0, std::memcmp(&expected, &info, sizeof info));
}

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
