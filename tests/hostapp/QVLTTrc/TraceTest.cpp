/*
 * Calls the trace function and reads the log file back to see what was written. The log
 * accumulates over the tests, so they compare line counts before and after a call instead of
 * expecting an empty file. Level and folder come from environment variables, and XDG_STATE_HOME
 * must be set before the log path is built.
 */
#include <cstdlib>
#include <gtest/gtest.h>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "module/host/QDRDVTrace.h"
#include "tests/hostapp/HostFixtures.h"

namespace {

std::string LogPath() {
    return std::string(getenv("XDG_STATE_HOME")) + "/qvlt/trace.log";
}

std::vector<std::string> Lines() {
    std::istringstream in(qvlt::test::ReadBytes(LogPath()));
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

TEST(TraceTest, OneLineCarriesEveryFieldOfTheCall) {
    setenv("QVLT_TRACE_LEVEL", "5", 1);
    const size_t before = Lines().size();
    QDRDV_Trace(1, "CTRVImageDlg::UpdateView", "ERROR  ...\nsecond line", 412, 77, 5, "UpdateView",
                0);
    auto lines = Lines();
    ASSERT_EQ(before + 1, lines.size());
    const std::string& line = lines.back();
    // The line break inside the message has become a space; otherwise one call would give two
    // lines and upset the counts.
    EXPECT_NE(std::string::npos,
              line.find(" L1 T77 CTRVImageDlg::UpdateView:412 ERROR  ... second line"))
        << line;
    EXPECT_NE(std::string::npos, line.find("error=5 method=UpdateView")) << line;
    // A stamp such as 2024-01-01T00:00:00.000Z has 23 characters before its Z.
    EXPECT_EQ('Z', line[23]); // UTC time stamp with milliseconds
}

TEST(TraceTest, LevelsAboveTheThresholdAreLeftOut) {
    setenv("QVLT_TRACE_LEVEL", "3", 1);
    const size_t before = Lines().size();
    QDRDV_Trace(5, "CMedia::OpenMovie", "Enter OpenMovie ...", 10, 1, 0, nullptr, 0);
    // A level equal to the threshold is still written, so just one of these two calls adds a line.
    QDRDV_Trace(3, "CMedia::OpenMovie", "Enter OpenMovie ...", 11, 1, 0, nullptr, 0);
    EXPECT_EQ(before + 1, Lines().size());
}

TEST(TraceTest, CallsFromManyThreadsGiveWholeLines) {
    setenv("QVLT_TRACE_LEVEL", "5", 1);
    const size_t before = Lines().size();
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([t] {
            for (int i = 0; i < 100; ++i)
                QDRDV_Trace(2, "CMedia::PollPlayback", "do PollPlayback ...", i, t, 0, nullptr, 0);
        });
    // The log is read only after all writers have finished; 8 threads of 100 calls make 800 lines.
    for (auto& th : threads)
        th.join();
    auto lines = Lines();
    ASSERT_EQ(before + 800, lines.size());
    for (size_t i = before; i < lines.size(); ++i)
        EXPECT_NE(std::string::npos, lines[i].find("do PollPlayback ...")) << lines[i];
}

TEST(TraceTest, AnUnwritableLogFolderDoesNotFailTheCaller) {
    setenv("QVLT_TRACE_LEVEL", "5", 1);
    // Copied into a string because setenv may invalidate the pointer getenv returned. The other
    // tests find their log through this variable, so it is put back afterwards.
    const std::string saved = getenv("XDG_STATE_HOME");
    setenv("XDG_STATE_HOME", "/proc/no-such-place", 1);
    EXPECT_EQ(0, QDRDV_Trace(1, nullptr, nullptr, 0, 0, 0, nullptr, 0));
    setenv("XDG_STATE_HOME", saved.c_str(), 1);
}

} // namespace
