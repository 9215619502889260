// Runs the mediuminfo program and reads back its JSON output.
#pragma once

#include <map>
#include <string>
#include <vector>

namespace qvlt::test {

struct ToolRun {
    int status;
    std::string out;
    std::string err;
};

// Runs bin/mediuminfo with the arguments (shell words, already quoted).
ToolRun RunMediumInfo(const std::string& arguments);

// One object of a flat JSON array: key to the value's text (strings without
// quotes and escapes undone, numbers as written, "null").
using JsonObject = std::map<std::string, std::string>;
// Parses an array of flat objects; false when the text is not one.
bool ParseJsonArray(const std::string& text, std::vector<JsonObject>& objects);

std::string ShellQuote(const std::string& word);

// Runs a shell command (a peer tool such as exiftool) and returns its output.
std::string RunShell(const std::string& command);

// Reads one file with mediuminfo --json and with exiftool -j -n (size,
// orientation, DateTimeOriginal and extraTags); fails the test unless each
// gives one object.
void ReadWithBoth(const std::string& path, const std::string& extraTags, JsonObject& ours,
                  JsonObject& theirs);
// The size as seen after the orientation, and the orientation, agree.
void ExpectSizeAndOrientationAgree(JsonObject& theirs, JsonObject& ours);

} // namespace qvlt::test
