// Shared by the movie and sound reader tests: a folder for generated media
// and files written from bytes.
#pragma once

#include <filesystem>
#include <string>

#include "tests/support/MediaFiles.h"
#include "tests/support/TiffBuilder.h"

namespace qvlt::test {

// Media made by ffmpeg, kept for the build tree's life.
inline std::string MediaDir() {
    const std::string dir = std::string(QVLT_BINARY_DIR) + "/testmedia/readers";
    std::filesystem::create_directories(dir);
    return dir;
}

inline std::string Medium(const std::string& name, const std::string& ffmpegArgs) {
    return MakeMediaFile(MediaDir(), name, ffmpegArgs);
}

// A two-second MJPEG movie with 16-bit stereo sound at 25 frames per second.
inline constexpr const char* kMjpegPcmArgs =
    "-f lavfi -i testsrc=size=320x240:rate=25:duration=2 -f lavfi -i "
    "sine=frequency=440:sample_rate=44100:duration=2 -c:v mjpeg -q:v 5 -c:a pcm_s16le -ac 2";

inline std::string MjpegPcmAvi() {
    return Medium("mjpeg_pcm.avi", kMjpegPcmArgs);
}

} // namespace qvlt::test
