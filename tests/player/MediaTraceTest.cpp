// The player's trace points, read back from the trace file at level 5.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <fstream>

#include "module/player/Media.h"
#include "tests/support/TempDir.h"
#include "tests/support/TraceLog.h"

namespace {

// The trace file goes to a folder of this program, set before any trace.
const std::string& StateFolder() {
    static const qvlt::test::TempDir folder("player-trace");
    // The lambda runs once, on the first call, and both statics last until the program ends, so
    // the returned reference stays valid while tests run.
    static const std::string path = [] {
        setenv("XDG_STATE_HOME", folder.Root().c_str(), 1);
        return folder.Root().string();
    }();
    return path;
}
// Binding the reference here makes the call during static initialisation, ahead of the test. A
// first call from ReadOwnTrace would set the variable after the player had traced.
const std::string& g_stateFolder = StateFolder();

// The lines of this thread: the worker traces its polls in between.
std::vector<qvlt::test::TraceLine> ReadOwnTrace() {
    std::vector<qvlt::test::TraceLine> lines;
    for (const auto& l : qvlt::test::ReadTraceFile(g_stateFolder + "/qvlt/trace.log"))
        if (l.thread == GetCurrentThreadId()) lines.push_back(l);
    // Call this on the thread that drove the player, since the filter compares with the caller's
    // own id.
    return lines;
}

TEST(ThePlayersTrace, pairsEveryOperationAndItsFailuresWithTheErrorAndMethod) {
    {
        CMedia media;
        ASSERT_EQ(1, media.InitMovie());
        // The failure line must carry this seeded code: the null parent window makes the call
        // fail, and badWindow below repeats the number.
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        EXPECT_EQ(nullptr, media.CreateMovieView(GetModuleHandleW(nullptr), nullptr));
        media.SeekFrame(0);
        media.GetCurrentPos();
        media.CloseMovie();
        media.FreeMovie();
        // Once FreeMovie has run, OpenMovie stops at the missing graph, and its trace line carries
        // this newly seeded code.
        SetLastError(ERROR_INVALID_HANDLE);
        EXPECT_FALSE(media.OpenMovie("/nowhere.avi", 0, 1, 0));
    }
    const std::string badWindow = "error=" + std::to_string(ERROR_INVALID_WINDOW_HANDLE);
    const std::string badHandle = "error=" + std::to_string(ERROR_INVALID_HANDLE);
    // The temporaries behind c_str() live until this whole statement ends, which covers the
    // comparison inside the call.
    qvlt::test::ExpectTracePairs(
        ReadOwnTrace(), {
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
