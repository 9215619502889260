// The largeview program on the headless backend: its exit statuses and
// messages, and the screenshot of the window's client area.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <sys/wait.h>

#include "tests/hostapp/HostFixtures.h"
#include "tests/support/MediaFiles.h"

namespace {

struct Outcome {
    int status = -1;
    std::string output; // standard output and error
};

Outcome RunLargeView(const std::string& args) {
    const std::string cmd = std::string(QVLT_BINARY_DIR) + "/bin/largeview " + args + " 2>&1";
    Outcome o;
    FILE* p = popen(cmd.c_str(), "r");
    if (!p) return o;
    char buf[512];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0)
        o.output.append(buf, n);
    const int raw = pclose(p);
    o.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    return o;
}

// Width and height of a PNG from its IHDR chunk; 0 x 0 when it is not one.
std::pair<int, int> PngSize(const std::string& path) {
    const std::string b = qvlt::test::ReadBytes(path);
    if (b.size() < 24 || b.compare(1, 3, "PNG") != 0 || b.compare(12, 4, "IHDR") != 0)
        return {0, 0};
    auto be32 = [&](size_t at) {
        return int((uint8_t(b[at]) << 24) | (uint8_t(b[at + 1]) << 16) | (uint8_t(b[at + 2]) << 8) |
                   uint8_t(b[at + 3]));
    };
    return {be32(16), be32(20)};
}

std::string Samples() {
    return std::string(QVLT_SOURCE_DIR) + "/samples";
}

TEST(LargeViewProgram, TheScreenshotOfTheSampleLibraryIsTheClientAreaOfTheGeometry) {
    const std::string shot = qvlt::test::MakeTempFolder("shot") + "/lv.png";
    const Outcome o = RunLargeView("--geometry 900x600+10+20 --screenshot " + shot);
    EXPECT_EQ(0, o.status) << o.output;
    const auto [w, h] = PngSize(shot);
    // The window is 900 x 600; its client area is that less the frame.
    EXPECT_GT(w, 850);
    EXPECT_LE(w, 900);
    EXPECT_GT(h, 540);
    EXPECT_LT(h, 600);
}

TEST(LargeViewProgram, AFileIsShownFromItsFoldersLibrary) {
    const std::string shot = qvlt::test::MakeTempFolder("shot") + "/file.png";
    const std::string db = qvlt::test::MakeTempFolder("db") + "/lib.sqlite";
    const Outcome o = RunLargeView("--library " + db + " --geometry 800x500 --screenshot " + shot +
                                   " " + Samples() + "/photos/garden.jpg");
    EXPECT_EQ(0, o.status) << o.output;
    EXPECT_NE(0, PngSize(shot).first);
}

// A folder the catalogue knows opens from it with a rescan behind (which
// the screenshot's Back may stop); --times tells when the window showed its
// medium and when it closed.
TEST(LargeViewProgram, AKnownFolderOpensFromTheCatalogueAndIsRescannedBehind) {
    const std::string lib = qvlt::test::MakeTempFolder("known");
    const std::string db = qvlt::test::MakeTempFolder("known-db") + "/lib.sqlite";
    const std::string shot = " --screenshot " + qvlt::test::MakeTempFolder("s") + "/k.png ";
    ASSERT_TRUE(qvlt::test::WriteJpeg(lib + "/a.jpg", qvlt::test::QuadrantPicture(64, 48)));
    ASSERT_EQ(0, RunLargeView("--library " + db + shot + lib).status);
    ASSERT_TRUE(qvlt::test::WriteJpeg(lib + "/b.jpg", qvlt::test::QuadrantPicture(64, 48)));
    const Outcome o = RunLargeView("--times --library " + db + shot + lib);
    ASSERT_EQ(0, o.status) << o.output;
    const size_t shown = o.output.find("largeview: shown at ");
    const size_t closing = o.output.find("largeview: closing at ");
    ASSERT_NE(std::string::npos, shown) << o.output;
    ASSERT_NE(std::string::npos, closing) << o.output;
    EXPECT_LE(std::stoll(o.output.substr(shown + 20)), std::stoll(o.output.substr(closing + 22)));
}

// Pixels of a PNG whose colour is within `tolerance` of `rgb` in each
// channel, read through ImageMagick; -1 when it cannot be read.
long PixelsNear(const std::string& png, uint32_t rgb, int tolerance) {
    FILE* p = popen(("convert '" + png + "' -depth 8 rgb:- 2>/dev/null").c_str(), "r");
    if (!p) return -1;
    long near = 0;
    unsigned char px[3];
    bool any = false;
    while (fread(px, 1, 3, p) == 3) {
        any = true;
        const int want[3] = {int(rgb >> 16 & 0xff), int(rgb >> 8 & 0xff), int(rgb & 0xff)};
        bool close = true;
        for (int c = 0; c < 3; ++c)
            close = close && std::abs(px[c] - want[c]) <= tolerance;
        near += close;
    }
    return pclose(p) == 0 && any ? near : -1;
}

// The movie is shown by its first frame, not by the black of a renderer
// that has not painted yet.
TEST(LargeViewProgram, TheScreenshotOfAMovieShowsItsFirstFrame) {
    const std::string folder = qvlt::test::MakeTempFolder("movie");
    const std::string movie = qvlt::test::MakeMediaFile(
        folder, "blue.avi",
        "-f lavfi -i color=c=0x3080C0:size=320x240:rate=25:duration=2 -f lavfi -i "
        "sine=frequency=440:sample_rate=44100:duration=2 -c:v mjpeg -q:v 2 -c:a pcm_s16le");
    const std::string shot = qvlt::test::MakeTempFolder("shot") + "/movie.png";
    const Outcome o = RunLargeView("--library " + folder + "/lib.sqlite --geometry 800x600 " +
                                   "--screenshot " + shot + " " + movie);
    EXPECT_EQ(0, o.status) << o.output;
    // The 320 x 240 picture is shown at its size in the 800 x 600 window.
    EXPECT_GT(PixelsNear(shot, 0x3080C0, 12), 320 * 240 * 9 / 10);
}

TEST(LargeViewProgram, FailuresEndWithOneClearLineAndUsageErrorsWith2) {
    const std::string empty = qvlt::test::MakeTempFolder("empty");
    const std::string junk = qvlt::test::MakeTempFolder("junk") + "/junk.sqlite";
    qvlt::test::WriteBytes(junk, std::string(4096, 'x'));
    const std::string shot = " --screenshot " + qvlt::test::MakeTempFolder("s") + "/x.png ";
    struct Case {
        const char* name;
        std::string args;
        int status;
        const char* says;
    };
    const Case cases[] = {
        {"unknown option", "--frobnicate", 2, "unknown option --frobnicate"},
        {"bad geometry", "--geometry 10x", 2, "bad geometry"},
        {"two folders", Samples() + " " + Samples(), 2, "one folder or file at most"},
        {"missing value", "--library", 2, "--library needs a value"},
        {"missing folder", shot + "/no/such/folder", 1, "no such folder or file: /no/such/folder"},
        {"empty library", shot + "--library " + empty + "/db.sqlite " + empty, 1,
         "no photos, movies or sounds in"},
        {"unreadable database", shot + "--library " + junk, 1, "cannot open the library"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Outcome o = RunLargeView(c.args);
        EXPECT_EQ(c.status, o.status);
        EXPECT_NE(std::string::npos, o.output.find(c.says)) << o.output;
        if (c.status == 1) EXPECT_EQ(1, std::count(o.output.begin(), o.output.end(), '\n'));
    }
}

} // namespace
