// The host's trace file read back, and the check that trace points come in
// pairs: level 5 first, then the point's own level on the next source line.
#pragma once

#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <string>
#include <vector>

namespace qvlt::test {

// One line of the trace file.
struct TraceLine {
    int level = 0;
    unsigned thread = 0;
    std::string place;
    int line = 0;
    std::string text;
    std::string tail; // "error=... method=..." or empty
};

// Every line of the trace file at `path`.
inline std::vector<TraceLine> ReadTraceFile(const std::string& path) {
    std::ifstream in(path);
    static const std::regex form(R"(^\S+ L(\d+) T(\d+) (\S+):(\d+) (.*?)(?: \| (.*))?$)");
    std::vector<TraceLine> lines;
    std::string s;
    while (std::getline(in, s)) {
        std::smatch m;
        if (!std::regex_match(s, m, form)) continue;
        lines.push_back(
            {std::stoi(m[1]), unsigned(std::stoul(m[2])), m[3], std::stoi(m[4]), m[5], m[6]});
    }
    return lines;
}

struct TracePoint {
    const char* place;
    const char* text;
    int second;            // level of the pair's second call
    const char* tail = ""; // what the second call adds, if anything
};

// Each point is found as a level-5 line followed by its pair; `thread`, when
// not 0, is the thread both must come from.
inline void ExpectTracePairs(const std::vector<TraceLine>& lines,
                             const std::vector<TracePoint>& points, unsigned thread = 0) {
    for (const TracePoint& p : points) {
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
            if (thread) {
                EXPECT_EQ(thread, a.thread);
            }
            EXPECT_EQ(p.tail, b.tail);
        }
        EXPECT_TRUE(found);
    }
}

} // namespace qvlt::test
