/*
 * Drives the application settings through their single shared object and checks them against the
 * files behind it. Most tests set a value, call Reload and read it back, so a value that lived
 * only in memory would be lost. The object and its ini file are shared by the tests in the
 * process, so each test sets what it later checks or rewrites the file. XDG_CONFIG_HOME and
 * XDG_DATA_HOME must be set beforehand, because their values go straight into std::string, which
 * must not be given null.
 */
#include <dirent.h>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>

#include "module/host/TRVAppConfig.h"
#include "module/host/TRVWindowSetting.h"
#include "tests/hostapp/HostFixtures.h"

namespace {

// Counts hidden names such as ".tmp" but not "." and "..", so a leftover temporary file raises the
// count. A folder that cannot be opened counts as 0.
int FilesIn(const std::string& dir) {
    int n = 0;
    if (DIR* d = opendir(dir.c_str())) {
        while (dirent* e = readdir(d))
            if (e->d_name[0] != '.' || (e->d_name[1] && e->d_name[1] != '.')) ++n;
        closedir(d);
    }
    return n;
}

TEST(AppConfigTest, SettingsLiveInAnIniFileOfTheConfigFolder) {
    CTRVAppConfig* config = CTRVAppConfig::GetInstance();
    EXPECT_EQ(config, CTRVAppConfig::GetInstance());
    EXPECT_EQ(std::string(getenv("XDG_CONFIG_HOME")) + "/qvlt/qvlt.ini",
              config->GetFilePath().str());
    EXPECT_EQ(std::string(getenv("XDG_DATA_HOME")) + "/qvlt/catalog.sqlite",
              config->GetCatalogPath().str());
}

TEST(AppConfigTest, HomeFolderHoldsTheReadFailedPicture) {
    const std::string picture = CTRVAppConfig::GetInstance()->GetHomePath().str() +
                                "/Resource/Themes/Thumb/icon_read_failed_640x480.qbm";
    const std::string bytes = qvlt::test::ReadBytes(picture);
    // 54 bytes are the two BMP headers, 14 + 40. Stopping here on a shorter file keeps the reads
    // at offsets 18 and 22, the width and height, inside the data.
    ASSERT_GT(bytes.size(), 54u) << picture;
    EXPECT_EQ("BM", bytes.substr(0, 2));
    // Each char goes through uint8_t first, since a signed char would spread its sign bit over the
    // upper bytes. The width 640 is stored as 80 02 00 00, and its first byte has that bit set.
    auto le32 = [&](size_t at) {
        return static_cast<uint32_t>(static_cast<uint8_t>(bytes[at])) |
               static_cast<uint32_t>(static_cast<uint8_t>(bytes[at + 1])) << 8 |
               static_cast<uint32_t>(static_cast<uint8_t>(bytes[at + 2])) << 16 |
               static_cast<uint32_t>(static_cast<uint8_t>(bytes[at + 3])) << 24;
    };
    EXPECT_EQ(640u, le32(18));
    EXPECT_EQ(480u, le32(22));
}

TEST(AppConfigTest, InformationVisibilitySurvivesAReload) {
    CTRVAppConfig* config = CTRVAppConfig::GetInstance();
    config->SetInfoVisible(0);
    config->Reload();
    EXPECT_EQ(0, config->GetInfoVisible());
    // Any nonzero value is expected back as 1; 5 stands for those.
    config->SetInfoVisible(5);
    config->Reload();
    EXPECT_EQ(1, config->GetInfoVisible());
    // Written through a temporary file that is renamed into place.
    EXPECT_EQ(1, FilesIn(std::string(getenv("XDG_CONFIG_HOME")) + "/qvlt"));
}

TEST(AppConfigTest, PathsOfAnyLengthAndCharacterRoundTrip) {
    CTRVAppConfig* config = CTRVAppConfig::GetInstance();
    // These characters have a meaning in ini files: comment marks, section brackets and the equals
    // sign. The loop adds 33 bytes at a time to the first 36 and stops at 465, with multi-byte
    // UTF-8 in each added part.
    std::string odd = "/media/My Photos; #1 [best] 100%=ok ";
    while (odd.size() < 450)
        odd += "/a rather long folder name \xE5\x86\x99\xE7\x9C\x9F";
    config->SetRepositoryPath(odd.c_str());
    config->SetDateMode(1);
    config->Reload();
    EXPECT_EQ(odd, config->GetRepositoryPath().str());
    EXPECT_EQ(1, config->GetDateMode());
}

TEST(AppConfigTest, HandWrittenFileIsRead) {
    CTRVAppConfig* config = CTRVAppConfig::GetInstance();
    // The result is ignored because an earlier test may have made the folder; it is needed when
    // this test runs alone.
    mkdir((std::string(getenv("XDG_CONFIG_HOME")) + "/qvlt").c_str(), 0700);
    qvlt::test::WriteBytes(config->GetFilePath().str(), "; edited by hand\n"
                                                        "[View]\n"
                                                        "TimeMode = 2\n"
                                                        "Unknown = kept out\n"
                                                        "[Paths]\n"
                                                        "Theme = /opt/themes/dark\n");
    // The shared object still holds earlier values until it reads the new file.
    config->Reload();
    EXPECT_EQ(2, config->GetTimeMode());
    EXPECT_STREQ("/opt/themes/dark", config->GetThemePath());
    // The file does not name this setting, so the default must come back, whatever an earlier test
    // stored.
    EXPECT_EQ(1, config->GetInfoVisible());
}

TEST(WindowSettingTest, ThumbnailSizeIsPositive) {
    CSize size = CTRVWindowSetting::GetInstance()->GetThumbnailSize();
    EXPECT_GT(size.cx, 0);
    EXPECT_GT(size.cy, 0);
}

} // namespace
