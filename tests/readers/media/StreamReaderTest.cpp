// Medium information of real movies made by ffmpeg, through GetMediumInfo,
// checked against ffprobe and the record's units and rounding.
#include "module/readers/media/StreamReader.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "module/readers/media/AviReader.h"
#include "module/readers/media/MpegReader.h"
#include "module/readers/table/MediumTypeTable.h"
#include "module/runtime/DibBuffer.h"
#include "tests/readers/media/MediaTestFiles.h"
#include "tests/support/RiffWriter.h"
#include "tests/support/Thrown.h"

namespace {

using namespace qvlt::test;

// The name is also the file name, and its extension selects the container ffmpeg writes. Width,
// height, channels and sample rate are not listed here because the test takes them from ffprobe.
struct Movie {
    const char* name;
    const char* ffmpegArgs;
    int frameRate; // the record's whole frames per second
    int audioBits; // 0: no sound; PCM keeps its own, compressed sound gives 16
    int duration;  // hundredths of a second; 0: take ffprobe's
};

class AMovie : public testing::TestWithParam<Movie> {};

TEST_P(AMovie, reportsWhatFfprobeSeesInTheRecordsUnits) {
    const Movie& movie = GetParam();
    const std::string path = Medium(movie.name, movie.ffmpegArgs);
    auto probe = ProbeMediaFile(path);

    MediumInfo info{};
    // Fatal on failure: the record's fields mean nothing for the checks below if the call did not
    // succeed.
    ASSERT_EQ(0, GetMediumInfo(path, info));
    EXPECT_EQ(std::stoi(probe["video.width"]), info.nWidth);
    EXPECT_EQ(std::stoi(probe["video.height"]), info.nHeight);
    EXPECT_EQ(movie.frameRate, info.nFrameRate);
    // Hundredths of a second, rounded down. The small addition makes up for binary fractions: 2.3
    // * 100 comes out just under 230 and would otherwise be floored to 229.
    const int probed = int(std::floor(std::stod(probe["format.duration"]) * 100 + 1e-6));
    // A duration in the table wins over the probed one; long.avi uses this to fix the rounding,
    // 12.345 s giving 1234 and not 1235.
    EXPECT_EQ(movie.duration ? movie.duration : probed, info.nDuration);
    if (movie.audioBits) {
        EXPECT_EQ(std::stoi(probe["audio.channels"]), info.nAudioChannels);
        // The record holds hundreds of hertz, rounded down: 44100 gives 441 and 22050 gives 220.
        EXPECT_EQ(std::stoi(probe["audio.sample_rate"]) / 100, info.nSampleRate100);
    } else {
        EXPECT_EQ(0, info.nAudioChannels);
        EXPECT_EQ(0, info.nSampleRate100);
    }
    EXPECT_EQ(movie.audioBits, info.nAudioBits);
    // Untouched by these readers: no picture depth, quality or shooting date.
    EXPECT_EQ(0, info.nBitsPerPixel);
    // The value left here is -1, unlike the zeros around it.
    EXPECT_EQ(-1, info.nQuality);
    EXPECT_EQ(0, info.stShotTime.wYear);
    EXPECT_EQ(0, info.bThumbnail);
}

INSTANTIATE_TEST_SUITE_P(
    Containers, AMovie,
    testing::Values(
        Movie{"mjpeg_pcm.avi", kMjpegPcmArgs, 25, 16, 200},
        // 1001/30000 s is 333667 in 100 ns units, rounded to 30 frames a second.
        Movie{"silent.avi",
              "-f lavfi -i testsrc=size=176x144:rate=30000/1001:duration=1 -an -c:v mjpeg", 30, 0,
              0},
        // 2469 frames at 200 a second: 12.345 s, reported as 1234.
        Movie{"long.avi", "-f lavfi -i testsrc=size=32x32:rate=200:duration=12.345 -c:v mjpeg", 200,
              0, 1234},
        Movie{"mpeg1.mpg",
              "-f lavfi -i testsrc=size=352x240:rate=30000/1001:duration=2 -f lavfi -i "
              "sine=sample_rate=44100:duration=2 -c:v mpeg1video -c:a mp2 -ac 2",
              30, 16, 0},
        Movie{"movie.asf",
              "-f lavfi -i testsrc=size=320x240:rate=15:duration=2 -f lavfi -i "
              "sine=sample_rate=22050:duration=2 -c:v wmv2 -c:a wmav2",
              15, 16, 0},
        Movie{"movie.wmv",
              "-f lavfi -i testsrc=size=160x120:rate=24:duration=2 -f lavfi -i "
              "sine=sample_rate=44100:duration=2 -c:v wmv2 -c:a wmav2",
              24, 16, 0}),
    [](const testing::TestParamInfo<Movie>& info) {
        std::string name = info.param.name;
        // Test names may hold only letters, digits and underscores, so "mpeg1.mpg" becomes
        // "mpeg1_mpg". A name needs a dot: without one find gives npos and replace throws.
        return name.replace(name.find('.'), 1, "_");
    });

// Calls the reader directly to see the code it throws, since GetMediumInfo answers a failing
// reader with -1 whatever the code was. Gives kNothingThrown when the read succeeds.
template <class Reader> int ReadInfoThrown(const std::string& path) {
    Reader reader;
    MediumInfo info{};
    return Thrown([&] { reader.ReadInfo(path, info, nullptr); });
}

TEST(AMovieReader, throwsMinus5001ForAFileThePlatformCannotOpen) {
    const std::string path = MediaDir() + "/not-a-movie.avi";
    // This file exists but is no movie, and missing.mpg below does not exist at all; both end in
    // the same code.
    WriteFileBytes(path, Bytes(4096, 'x'));
    EXPECT_EQ(-5001, ReadInfoThrown<CAviReader>(path));
    EXPECT_EQ(-5001, ReadInfoThrown<CMpegReader>(MediaDir() + "/missing.mpg"));
}

TEST(AMovieReader, throwsMinus5000ForAMovieWithoutVideo) {
    // A file that opens well but holds only sound, which is why the code is -5000 and not the
    // -5001 of the test above.
    const std::string path =
        Medium("sound-only.avi", "-f lavfi -i sine=sample_rate=8000:duration=1 -c:a pcm_s16le");
    EXPECT_EQ(-5000, ReadInfoThrown<CAviReader>(path));
    EXPECT_EQ(-5000, ReadInfoThrown<CAsfReader>(
                         Medium("sound-only.asf", "-f lavfi -i sine=duration=1 -c:a wmav2")));
}

TEST(GetMediumInfoOfAMovie, leavesTheRecordAsItWasWhenTheReaderFails) {
    const std::string path = MediaDir() + "/broken.wmv";
    WriteFileBytes(path, Bytes(100, 0));
    MediumInfo info{};
    // Values that no reader would produce from 100 zero bytes, so a partly written record would
    // show.
    info.nWidth = 77;
    info.nDuration = 55;
    EXPECT_EQ(-1, GetMediumInfo(path, info));
    EXPECT_EQ(77, info.nWidth);
    EXPECT_EQ(55, info.nDuration);
}

TEST(AMovieReader, grabsTheFirstFrameAsFfmpegDecodesIt) {
    const std::string path = MjpegPcmAvi();
    CAviReader reader;
    CDibBuffer picture;
    reader.LoadPicture(path, picture);
    // Fatal checks, because the loop below indexes the pixels by exactly these dimensions and
    // three bytes per pixel.
    ASSERT_EQ(320, picture.m_nWidth);
    ASSERT_EQ(240, picture.m_nHeight);
    ASSERT_EQ(24, picture.m_nBitsPerPixel);

    const std::string raw = MediaDir() + "/first-frame.bgr";
    // Raw bgr24 has no header and no row padding and starts with the top row, so it can be
    // compared byte by byte. The -y lets a file from an earlier run be overwritten, as the folder
    // is kept.
    const std::string command = "ffmpeg -y -v error -nostdin -i '" + path +
                                "' -frames:v 1 -f rawvideo -pix_fmt bgr24 '" + raw + "'";
    ASSERT_EQ(0, std::system(command.c_str()));
    Bytes expected = ReadFileBytes(raw);
    // 320 * 240 * 3 = 230400 bytes, exactly one frame.
    ASSERT_EQ(size_t(320 * 240 * 3), expected.size());
    double total = 0;
    // Row y begins at y * m_nStride in the picture but at y * 960 in the raw file. The stride must
    // be used for the picture, as its rows need not be packed.
    for (int y = 0; y < 240; ++y)
        for (int x = 0; x < 320 * 3; ++x)
            total += std::abs(int(picture.m_pPixels[y * picture.m_nStride + x]) -
                              int(expected[(y * 320) * 3 + x]));
    // Chroma upsampling may differ by a step or two; a wrong channel order or
    // a flipped picture differs by far more.
    EXPECT_LT(total / expected.size(), 4.0);
}

} // namespace
