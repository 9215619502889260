// Sound files made by ffmpeg, read through GetMediumInfo.
#include "module/readers/media/AudioReader.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "module/readers/table/MediumTypeTable.h"
#include "tests/readers/media/MediaTestFiles.h"
#include "tests/support/Thrown.h"

namespace {

using namespace qvlt::test;

// One generated file and the figures expected of it. The play time and the sample rate are checked
// twice, against these numbers and against what the probe reads from the same file.
struct Sound {
    const char* name;
    const char* ffmpegArgs;
    int channels;
    int bits;
    // Sample rate in hundreds of hertz with the remainder dropped, so 44100 gives 441 and 22050
    // gives 220.
    int rate100;
    int duration; // hundredths of a second, within 0.05 s
};

class ASound : public testing::TestWithParam<Sound> {};

TEST_P(ASound, reportsPlayTimeAndSoundFormatOnly) {
    const Sound& sound = GetParam();
    const std::string path = Medium(sound.name, sound.ffmpegArgs);
    auto probe = ProbeMediaFile(path);

    MediumInfo info{};
    ASSERT_EQ(0, GetMediumInfo(path, info));
    EXPECT_EQ(sound.channels, info.nAudioChannels);
    EXPECT_EQ(std::stoi(probe["audio.channels"]), info.nAudioChannels);
    EXPECT_EQ(sound.bits, info.nAudioBits);
    EXPECT_EQ(sound.rate100, info.nSampleRate100);
    EXPECT_EQ(std::stoi(probe["audio.sample_rate"]) / 100, info.nSampleRate100);
    // Floating-point products can land just under a whole number: 2.3 * 100 comes out slightly
    // below 230 and would floor to 229. The small addend prevents that and still lets 12.345 s
    // floor to 1234.
    EXPECT_EQ(int(std::floor(std::stod(probe["format.duration"]) * 100 + 1e-6)), info.nDuration);
    EXPECT_NEAR(sound.duration, info.nDuration, 5);
    EXPECT_EQ(0, info.nWidth);
    EXPECT_EQ(0, info.nHeight);
    EXPECT_EQ(0, info.nFrameRate);
    EXPECT_EQ(0, info.nBitsPerPixel);
    // Quality has no zero default here: a sound reports -1, while the picture fields above report
    // 0.
    EXPECT_EQ(-1, info.nQuality);
}

INSTANTIATE_TEST_SUITE_P(
    Formats, ASound,
    testing::Values(
        Sound{"stereo16.wav", "-f lavfi -i sine=sample_rate=44100:duration=3 -ac 2 -c:a pcm_s16le",
              2, 16, 441, 300},
        Sound{"mono8.wav", "-f lavfi -i sine=sample_rate=8000:duration=12.345 -ac 1 -c:a pcm_u8", 1,
              8, 80, 1234},
        Sound{"stereo24.wav", "-f lavfi -i sine=sample_rate=48000:duration=1 -ac 2 -c:a pcm_s24le",
              2, 24, 480, 100},
        // Compressed sound is delivered decoded, 16 bits a sample. The probe
        // counts whole MPEG audio frames, the encoder's padding included, so
        // three minutes read as 180.03 s.
        Sound{"long.mp3",
              "-f lavfi -i sine=sample_rate=44100:duration=180 -c:a libmp3lame -b:a 64k", 1, 16,
              441, 18000},
        Sound{"sound.wma", "-f lavfi -i sine=sample_rate=22050:duration=5 -ac 2 -c:a wmav2", 2, 16,
              220, 500}),
    [](const testing::TestParamInfo<Sound>& info) {
        // GoogleTest accepts no dot in a parameter name, so stereo16.wav becomes stereo16_wav.
        // Each name needs a dot, because replace throws when find returns npos.
        std::string name = info.param.name;
        return name.replace(name.find('.'), 1, "_");
    });

int ReadInfoThrown(const std::string& path) {
    CAudioReader reader;
    MediumInfo info{};
    // Calls the reader directly, since GetMediumInfo turns the thrown code into a plain -1.
    return Thrown([&] { reader.ReadInfo(path, info, nullptr); });
}

TEST(ASoundReader, throwsMinus5001ForAFileThePlatformCannotOpen) {
    const std::string path = MediaDir() + "/not-a-sound.mp3";
    WriteFileBytes(path, Bytes(3000, 0x11));
    EXPECT_EQ(-5001, ReadInfoThrown(path));
    EXPECT_EQ(-5001, ReadInfoThrown(MediaDir() + "/missing.wav"));
    MediumInfo info{};
    EXPECT_EQ(-1, GetMediumInfo(path, info));
}

TEST(ASoundReader, readsTheSoundOfAMovieAndIgnoresItsPicture) {
    MediumInfo info{};
    CAudioReader reader;
    // The AVI tests get 320x240 at 25 frames from a movie built on this one, so the zeros below
    // come from the reader and not from a missing picture.
    EXPECT_EQ(1, reader.ReadInfo(MjpegPcmAvi(), info, nullptr));
    EXPECT_EQ(2, info.nAudioChannels);
    EXPECT_EQ(441, info.nSampleRate100);
    EXPECT_EQ(0, info.nWidth);
    EXPECT_EQ(0, info.nFrameRate);
}

} // namespace
