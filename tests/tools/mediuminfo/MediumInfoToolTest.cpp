/*
 * Runs the mediuminfo tool as a separate process and checks its exit status, standard output and
 * error output. The fixture writes tiny files into a temporary folder, and the tests pass their
 * quoted paths on the command line. Status 0 means that everything was read, 1 that some file
 * failed while the others were still reported, and 2 that the arguments were refused before any
 * output.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "tests/support/TempDir.h"
#include "tests/tools/mediuminfo/ToolRun.h"

namespace {

namespace fs = std::filesystem;
using qvlt::test::JsonObject;
using qvlt::test::ParseJsonArray;
using qvlt::test::RunMediumInfo;
using qvlt::test::ShellQuote;
using qvlt::test::ToolRun;

class TheMediumInfoTool : public testing::Test {
protected:
    qvlt::test::TempDir m_dir{"mitool"};

    // Creates the folders in the name as well, so "a/deep/song.mov" works at once. The default
    // content is a single byte, which no test expects to be decoded as a medium.
    std::string MakeFile(const std::string& name, const std::string& bytes = "x") const {
        fs::create_directories((m_dir / name).parent_path());
        std::ofstream((m_dir / name).string(), std::ios::binary) << bytes;
        return (m_dir / name).string();
    }
};

TEST_F(TheMediumInfoTool, printsEveryFieldOfTheRecordAsJson) {
    const std::string clip = MakeFile("clip.mov");
    const ToolRun run = RunMediumInfo("--json " + ShellQuote(clip));
    ASSERT_EQ(0, run.status) << run.err;
    EXPECT_EQ("", run.err);
    std::vector<JsonObject> objects;
    ASSERT_TRUE(ParseJsonArray(run.out, objects)) << run.out;
    ASSERT_EQ(1u, objects.size());
    // The whole object is compared, so an added, missing or renamed field fails the test. The clip
    // holds only "x", yet it reads with result 0 and type 5, and the other fields keep their
    // defaults, such as -1 for the quality.
    const JsonObject expected{
        {"path", clip},          {"result", "0"},         {"type", "5"},
        {"nWidth", "0"},         {"nHeight", "0"},        {"nBitsPerPixel", "0"},
        {"nQuality", "-1"},      {"bThumbnail", "0"},     {"bAdobeRgb", "0"},
        {"nFrameRate", "0"},     {"nAudioChannels", "0"}, {"nAudioBits", "0"},
        {"nSampleRate100", "0"}, {"nDuration", "0"},      {"stShotTime", "null"},
        {"orientation", "1"}};
    EXPECT_EQ(expected, objects[0]);
}

TEST_F(TheMediumInfoTool, explainsAFailingFileOnOneLineAndGoesOnWithTheNext) {
    // The space and the quotes in the name put both the shell quoting and the escaping in the JSON
    // output to the test.
    const std::string notes = MakeFile("notes \"1\".txt");
    const std::string clip = MakeFile("clip.mov");
    const ToolRun run = RunMediumInfo("--json " + ShellQuote(notes) + " " + ShellQuote(clip));
    // One failing file is enough for status 1, even though the second file is read and listed with
    // result 0.
    EXPECT_EQ(1, run.status);
    std::vector<JsonObject> objects;
    ASSERT_TRUE(ParseJsonArray(run.out, objects)) << run.out;
    ASSERT_EQ(2u, objects.size());
    EXPECT_EQ(notes, objects[0]["path"]);
    EXPECT_EQ("-1", objects[0]["result"]);
    EXPECT_EQ("-1", objects[0]["type"]);
    EXPECT_EQ("0", objects[1]["result"]);
    EXPECT_EQ("mediuminfo: " + notes + ": no reader for this file name\n", run.err);
}

TEST_F(TheMediumInfoTool, walksFoldersInNameOrderAndSkipsFilesOfNoMediumType) {
    MakeFile("b/clip.mov");
    MakeFile("a/deep/song.mov");
    // Found while walking a folder, a file of no medium type is passed over and the status stays
    // 0; named directly, as in the test above, it is an error.
    MakeFile("a/readme.txt");
    MakeFile("c.MOV");
    const ToolRun run = RunMediumInfo(ShellQuote(m_dir.Root().string()));
    EXPECT_EQ(0, run.status) << run.err;
    std::vector<std::string> listed;
    std::string line;
    for (std::istringstream lines(run.out); std::getline(lines, line);) {
        // Paths start in the first column and the details below them are indented, so a leading
        // space tells the two apart.
        if (!line.empty() && line[0] != ' ') listed.push_back(line);
    }
    // The order is by name at each level and not by creation, as b was made before a. The last
    // entry shows that the extension matches in capitals too.
    const std::vector<std::string> expected{(m_dir / "a/deep/song.mov").string(),
                                            (m_dir / "b/clip.mov").string(),
                                            (m_dir / "c.MOV").string()};
    EXPECT_EQ(expected, listed);
    EXPECT_NE(std::string::npos, run.out.find("  type 5, 0 x 0, 0 bits per pixel, quality -1\n"));
}

TEST_F(TheMediumInfoTool, failsForAMissingArgumentButReadsTheOthers) {
    const std::string clip = MakeFile("clip.mov");
    const ToolRun run =
        RunMediumInfo(ShellQuote((m_dir / "gone.jpg").string()) + " " + ShellQuote(clip));
    EXPECT_EQ(1, run.status);
    EXPECT_EQ("mediuminfo: " + (m_dir / "gone.jpg").string() + ": no such file or folder\n",
              run.err);
    // Position 0 means that the output begins with the clip, so the missing file left nothing on
    // standard output.
    EXPECT_EQ(0u, run.out.find(clip + "\n"));
}

TEST_F(TheMediumInfoTool, reportsTheThrownCodeWhenAReaderHasNoThumbnail) {
    const std::string clip = MakeFile("clip.mov");
    const std::string png = (m_dir / "thumb.png").string();
    const ToolRun run = RunMediumInfo("--thumbnail " + ShellQuote(png) + " " + ShellQuote(clip));
    EXPECT_EQ(1, run.status);
    EXPECT_EQ("mediuminfo: " + clip + ": reader failed with 0 (the reader refused the file)\n",
              run.err);
    // A failed read must not leave an empty or partial picture behind.
    EXPECT_FALSE(fs::exists(png));
}

class AMediumInfoUsage : public testing::TestWithParam<const char*> {};

TEST_P(AMediumInfoUsage, isRefusedWithStatusTwo) {
    const ToolRun run = RunMediumInfo(GetParam());
    EXPECT_EQ(2, run.status) << GetParam();
    // The usage text has to be the very start of the error output, with nothing written to
    // standard output.
    EXPECT_EQ(0u, run.err.find("usage: mediuminfo")) << run.err;
    EXPECT_EQ("", run.out);
}

// The cases are no file at all, an unknown option, a missing output or input name, two inputs for
// one picture, and modes that exclude one another.
INSTANTIATE_TEST_SUITE_P(Arguments, AMediumInfoUsage,
                         testing::Values("", "--json", "--bogus a.mov", "--picture",
                                         "--picture out.png", "--picture out.png a.mov b.mov",
                                         "--json --thumbnail out.png a.mov",
                                         "--thumbnail a.png --picture b.png a.mov"));

} // namespace
