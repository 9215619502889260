/*
 * Drives the ffmpeg and ffprobe command line tools through the shell, to make media files and to
 * read back their properties. MakeMediaFile reuses a finished file if it is there, and
 * ProbeMediaFile turns the text output into a map. CounterMovieArgs and CounterFromReds are two
 * halves of one code: a change to the bands in one must be matched in the other.
 */
#include "tests/support/MediaFiles.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <stdexcept>

namespace qvlt::test {

namespace {

// Inside single quotes the shell takes everything literally except the quote itself, so that is
// closed, escaped and reopened: it's becomes 'it'\''s'.
std::string Quote(const std::string& path) {
    std::string out = "'";
    for (char c : path)
        out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

std::string ReadCommand(const std::string& command) {
    std::string out;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return out;
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0)
        out.append(buffer, n);
    pclose(pipe);
    return out;
}

} // namespace

std::string MakeMediaFile(const std::string& dir, const std::string& name,
                          const std::string& ffmpegArgs) {
    namespace fs = std::filesystem;
    fs::path path = fs::path(dir) / name;
    if (fs::exists(path)) return path.string();
    fs::create_directories(dir);
    // The process id keeps parallel programs apart, and staying in the same folder lets the rename
    // work within one file system.
    fs::path temp = fs::path(dir) / (std::to_string(getpid()) + "-" + name);
    // The private name keeps the extension, which chooses the container.
    std::string command =
        "ffmpeg -y -v error -nostdin " + ffmpegArgs + " " + Quote(temp.string()) + " < /dev/null";
    if (std::system(command.c_str()) != 0) throw std::runtime_error("failed: " + command);
    fs::rename(temp, path);
    return path.string();
}

std::map<std::string, std::string> ProbeMediaFile(const std::string& path) {
    std::string out = ReadCommand("ffprobe -v error -show_entries "
                                  "format=duration:stream=codec_type,width,height,avg_frame_rate,"
                                  "channels,sample_rate,bits_per_sample -of default=nw=0 " +
                                  Quote(path));
    std::map<std::string, std::string> values;
    std::istringstream lines(out);
    std::string line, section;
    while (std::getline(lines, line)) {
        auto eq = line.find('=');
        if (line == "[FORMAT]") section = "format";
        if (eq == std::string::npos) continue;
        std::string key = line.substr(0, eq), value = line.substr(eq + 1);
        // A codec_type line opens the section for the values after it. The count test keeps the
        // first value, so a second audio stream cannot replace the channels of the first.
        if (key == "codec_type")
            section = value;
        else if (!section.empty() && !values.count(section + "." + key))
            values[section + "." + key] = value;
    }
    return values;
}

// Frame 37 has k = 5 on the left (luma 81) and k = 2 on the right (luma 42). Neutral chroma makes
// the picture grey, so red follows luma. The escaped commas belong to the expression; bare ones
// would end the filter.
std::string CounterMovieArgs(const char* size, double seconds, const char* codecs) {
    return std::string("-f lavfi -i \"nullsrc=size=") + size +
           ":rate=25:duration=" + std::to_string(seconds) +
           ",format=yuv420p,geq=lum='16+13*if(lt(X\\,W/2)\\,mod(N\\,16)\\,floor(N/16))':cb=128:"
           "cr=128\" -f lavfi -i sine=frequency=440:sample_rate=44100:duration=" +
           std::to_string(seconds) + " " + codecs;
}

int CounterFromReds(int leftRed, int rightRed) {
    // Luma 16 + 13 k is red 13 k * 255 / 219 in full range.
    auto band = [](int red) { return (red * 219 / 255 + 6) / 13; };
    return band(rightRed) * 16 + band(leftRed);
}

} // namespace qvlt::test
