/*
 * Runs mediuminfo through the shell and turns its JSON output into maps of key to text, so that
 * tests can compare it with what exiftool reports for the same file. ReadWithBoth joins the
 * pieces: it quotes the path, runs both programs, parses both outputs and hands over one object
 * from each. The parsing functions share one index that moves forward through the text and stands
 * on the first character not yet used.
 */
#include "tests/tools/mediuminfo/ToolRun.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sys/wait.h>
#include <unistd.h>

namespace qvlt::test {

namespace {

std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void SkipBlanks(const std::string& s, size_t& i) {
    while (i < s.size() && (s[i] == ' ' || s[i] == '\n' || s[i] == '\r' || s[i] == '\t'))
        ++i;
}

// Needs i on the opening quote and leaves it just past the closing one, so the caller can go on
// with the colon, comma or brace.
bool ParseString(const std::string& s, size_t& i, std::string& value) {
    if (i >= s.size() || s[i] != '"') return false;
    value.clear();
    for (++i; i < s.size(); ++i) {
        if (s[i] == '"') {
            ++i;
            return true;
        }
        if (s[i] == '\\') {
            if (++i >= s.size()) return false;
            switch (s[i]) {
            case 'n':
                value += '\n';
                break;
            case 't':
                value += '\t';
                break;
            case 'r':
                value += '\r';
                break;
            case 'u': {
                if (i + 4 >= s.size()) return false;
                value += static_cast<char>(std::stoi(s.substr(i + 1, 4), nullptr, 16));
                i += 4;
                break;
            }
            // For an escaped quote, backslash or slash the character after the backslash is itself
            // the value.
            default:
                value += s[i];
            }
        } else {
            value += s[i];
        }
    }
    return false;
}

// A number or null is taken as written, up to a comma, brace, space or newline. That end character
// is not consumed, because ParseJsonArray decides by it whether the object goes on.
bool ParseScalar(const std::string& s, size_t& i, std::string& value) {
    if (i < s.size() && s[i] == '"') return ParseString(s, i, value);
    const size_t start = i;
    while (i < s.size() && s[i] != ',' && s[i] != '}' && s[i] != ' ' && s[i] != '\n')
        ++i;
    value = s.substr(start, i - start);
    return !value.empty();
}

} // namespace

ToolRun RunMediumInfo(const std::string& arguments) {
    char outName[] = "/tmp/qvlt_mediuminfo_outXXXXXX";
    char errName[] = "/tmp/qvlt_mediuminfo_errXXXXXX";
    // mkstemp writes the real name over the X's, which is why the names are local arrays and not
    // string literals.
    const int outFd = mkstemp(outName);
    const int errFd = mkstemp(errName);
    ToolRun run{-1, "", ""};
    if (outFd < 0 || errFd < 0) return run;
    close(outFd);
    close(errFd);
    const std::string command = std::string(QVLT_BINARY_DIR) + "/bin/mediuminfo " + arguments +
                                " >" + outName + " 2>" + errName;
    const int status = std::system(command.c_str());
    // A tool ended by a signal has no exit code and is reported as -1, the same value as a run
    // that could not start.
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    run.out = ReadAll(outName);
    run.err = ReadAll(errName);
    unlink(outName);
    unlink(errName);
    return run;
}

bool ParseJsonArray(const std::string& s, std::vector<JsonObject>& objects) {
    objects.clear();
    size_t i = 0;
    SkipBlanks(s, i);
    if (i >= s.size() || s[i++] != '[') return false;
    SkipBlanks(s, i);
    if (i < s.size() && s[i] == ']') return true;
    for (;;) {
        SkipBlanks(s, i);
        if (i >= s.size() || s[i++] != '{') return false;
        JsonObject object;
        for (;;) {
            SkipBlanks(s, i);
            std::string key, value;
            if (!ParseString(s, i, key)) return false;
            SkipBlanks(s, i);
            if (i >= s.size() || s[i++] != ':') return false;
            SkipBlanks(s, i);
            if (!ParseScalar(s, i, value)) return false;
            // A key that occurs twice in one object makes the parse fail, since the map could hold
            // just one of the values.
            if (!object.emplace(key, value).second) return false;
            SkipBlanks(s, i);
            if (i < s.size() && s[i] == ',') {
                ++i;
                continue;
            }
            if (i < s.size() && s[i] == '}') {
                ++i;
                break;
            }
            return false;
        }
        objects.push_back(std::move(object));
        SkipBlanks(s, i);
        if (i < s.size() && s[i] == ',') {
            ++i;
            continue;
        }
        if (i < s.size() && s[i] == ']') {
            ++i;
            SkipBlanks(s, i);
            // After the closing bracket nothing but blanks may follow.
            return i == s.size();
        }
        return false;
    }
}

// Inside single quotes the shell takes every character as it is except the quote, so a quote
// closes the word, adds an escaped quote and opens it again: a'b becomes 'a'\''b'.
std::string ShellQuote(const std::string& word) {
    std::string quoted = "'";
    for (const char c : word) {
        if (c == '\'')
            quoted += "'\\''";
        else
            quoted += c;
    }
    return quoted + "'";
}

std::string RunShell(const std::string& command) {
    std::string out;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return out;
    char buffer[4096];
    while (size_t got = fread(buffer, 1, sizeof buffer, pipe))
        out.append(buffer, got);
    pclose(pipe);
    return out;
}

// The ASSERT macros return from this function alone, so after a failure the caller runs on with
// ours and theirs unchanged.
void ReadWithBoth(const std::string& path, const std::string& extraTags, JsonObject& ours,
                  JsonObject& theirs) {
    std::vector<JsonObject> own, peer;
    const ToolRun run = RunMediumInfo("--json " + ShellQuote(path));
    ASSERT_EQ(0, run.status) << run.err;
    ASSERT_TRUE(ParseJsonArray(run.out, own)) << run.out;
    ASSERT_TRUE(ParseJsonArray(RunShell("exiftool -j -n -ImageWidth -ImageHeight -Orientation "
                                        "-DateTimeOriginal " +
                                        extraTags + " " + ShellQuote(path)),
                               peer));
    ASSERT_EQ(1u, own.size());
    ASSERT_EQ(1u, peer.size());
    ours = own[0];
    theirs = peer[0];
}

void ExpectSizeAndOrientationAgree(JsonObject& theirs, JsonObject& ours) {
    // Orientations 5 to 8 include a quarter turn, which swaps the sides: a stored 4000 x 3000 with
    // orientation 6 must show as nWidth 3000 and nHeight 4000.
    const bool turned = std::stoi(theirs["Orientation"]) >= 5;
    EXPECT_EQ(theirs[turned ? "ImageHeight" : "ImageWidth"], ours["nWidth"]);
    EXPECT_EQ(theirs[turned ? "ImageWidth" : "ImageHeight"], ours["nHeight"]);
    EXPECT_EQ(theirs["Orientation"], ours["orientation"]);
}

} // namespace qvlt::test
