// Real movies and sounds for tests, made by the ffmpeg tool at test time, and
// what ffprobe reports about them.
//
//   std::string avi = MakeMediaFile(dir, "clip.avi",
//       "-f lavfi -i testsrc=size=320x240:rate=25:duration=2 -c:v mjpeg");
//   auto probe = ProbeMediaFile(avi); // probe["video.width"] == "320"
#pragma once

#include <map>
#include <string>

namespace qvlt::test {

// Makes dir/name once (later calls find it); ffmpegArgs are the inputs and
// codecs, the output path is appended. Test programs run in parallel, so the
// file is written under a private name and renamed into place. Throws
// std::runtime_error when ffmpeg fails.
std::string MakeMediaFile(const std::string& dir, const std::string& name,
                          const std::string& ffmpegArgs);

// ffprobe's values: "format.duration", "video.width", "video.height",
// "video.avg_frame_rate", "audio.channels", "audio.sample_rate",
// "audio.bits_per_sample" (of the first stream of each kind).
std::map<std::string, std::string> ProbeMediaFile(const std::string& path);

// ffmpeg arguments of a movie at 25 frames per second in the codecs given,
// whose frames carry their own number n as flat luma bands, 16 + 13 k: the
// left half k = n % 16, the right half k = n / 16; with a 440 Hz tone.
std::string CounterMovieArgs(const char* size, double seconds, const char* codecs);
// The frame number of such a frame from the red (0..255) of its two halves
// as shown in RGB.
int CounterFromReds(int leftRed, int rightRed);

} // namespace qvlt::test
