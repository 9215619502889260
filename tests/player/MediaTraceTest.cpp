// The player's trace points, read back from the trace file at level 5.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <fstream>
#include <regex>

#include "module/player/Media.h"
#include "tests/support/TempDir.h"

namespace {

// The trace file goes to a folder of this program, set before any trace.
const std::string& StateFolder() {
    static const qvlt::test::TempDir folder("player-trace");
    static const std::string path = [] {
        setenv("XDG_STATE_HOME", folder.Root().c_str(), 1);
        return folder.Root().string();
    }();
    return path;
}
const std::string& g_stateFolder = StateFolder();

struct TraceLine {
    int level = 0;
    unsigned thread = 0;
    std::string place;
    int line = 0;
    std::string text;
    std::string tail;
};

// The lines of this thread: the worker traces its polls in between.
std::vector<TraceLine> ReadOwnTrace() {
    std::ifstream in(g_stateFolder + "/qvlt/trace.log");
    static const std::regex form(R"(^\S+ L(\d+) T(\d+) (\S+):(\d+) (.*?)(?: \| (.*))?$)");
    std::vector<TraceLine> lines;
    std::string s;
    while (std::getline(in, s)) {
        std::smatch m;
        if (!std::regex_match(s, m, form)) continue;
        TraceLine l{std::stoi(m[1]), unsigned(std::stoul(m[2])), m[3], std::stoi(m[4]), m[5], m[6]};
        if (l.thread == GetCurrentThreadId()) lines.push_back(l);
    }
    return lines;
}

struct Point {
    const char* place;
    const char* text;
    int second; // level of the pair's second call
    const char* tail;
};

void ExpectPoints(const std::vector<TraceLine>& lines, const std::vector<Point>& points) {
    for (const Point& p : points) {
        SCOPED_TRACE(p.text);
        bool found = false;
        for (size_t i = 0; i + 1 < lines.size() && !found; ++i) {
            const TraceLine &a = lines[i], &b = lines[i + 1];
            if (a.place != p.place || a.text != p.text || a.level != 5) continue;
            found = true;
            EXPECT_EQ(p.place, b.place);
            EXPECT_EQ(p.text, b.text);
            EXPECT_EQ(p.second, b.level);
            EXPECT_EQ(a.line + 1, b.line);
            EXPECT_EQ(p.tail, b.tail);
        }
        EXPECT_TRUE(found);
    }
}

TEST(ThePlayersTrace, pairsEveryOperationAndItsFailuresWithTheErrorAndMethod) {
    {
        CMedia media;
        ASSERT_EQ(1, media.InitMovie());
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        EXPECT_EQ(nullptr, media.CreateMovieView(GetModuleHandleW(nullptr), nullptr));
        media.SeekFrame(0);
        media.GetCurrentPos();
        media.CloseMovie();
        media.FreeMovie();
        SetLastError(ERROR_INVALID_HANDLE);
        EXPECT_FALSE(media.OpenMovie("/nowhere.avi", 0, 1, 0));
    }
    const std::string badWindow = "error=" + std::to_string(ERROR_INVALID_WINDOW_HANDLE);
    const std::string badHandle = "error=" + std::to_string(ERROR_INVALID_HANDLE);
    ExpectPoints(ReadOwnTrace(),
                 {
                     {"CMedia::InitMovie", "do InitMovie ...", 3, ""},
                     {"CMedia::CreateMovieView", "Enter CreateMovieView ...", 2, ""},
                     {"CMedia::CreateMovieView", "NULL Instance or parent window ...", 1,
                      (badWindow + " method=CreateMovieView").c_str()},
                     {"CMedia::SeekFrame", "do SeekFrame ...", 3, ""},
                     {"CMedia::GetCurrentPos", "do GetCurrentPos ...", 3, ""},
                     {"CMedia::CloseMovie", "do CloseMovie ...", 3, ""},
                     {"CMedia::FreeMovie", "do FreeMovie ...", 3, ""},
                     {"CMedia::OpenMovie", "Enter OpenMovie ...", 3, ""},
                     {"CMedia::OpenMovie", "NULL g_pGraph ...", 1,
                      (badHandle + " method=OpenMovie").c_str()},
                 });
}

} // namespace
