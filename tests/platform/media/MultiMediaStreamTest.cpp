// The stream object against real files made by the ffmpeg tool, checked
// against what ffprobe reports for the same files.
#include "media/amstream.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// One generated test file. The name serves as the file name on disk, the key that Find looks up
// and the source of the test name suffix.
struct Medium {
    const char* file;
    const char* ffmpegArgs; // inputs and codecs; the output path is appended
    bool linearPcm;         // bits per sample are the file's own
};

// Each entry becomes one run of reportsWhatFfprobeReports. The table mixes files with both tracks,
// with pictures only and with sound only, so both the present and the missing stream get tested.
// Several tests also ask for entries by name through Find, which aborts if the name is gone.
const Medium kMedia[] = {
    {"mjpeg_pcm.avi",
     "-f lavfi -i testsrc=size=320x240:rate=25:duration=2 -f lavfi -i "
     "sine=frequency=440:sample_rate=44100:duration=2 -c:v mjpeg -q:v 5 -c:a pcm_s16le -ac 2",
     true},
    {"silent.avi", "-f lavfi -i testsrc=size=176x144:rate=30000/1001:duration=1 -an -c:v mjpeg",
     false},
    {"mpeg1.mpg",
     "-f lavfi -i testsrc=size=352x240:rate=30000/1001:duration=2 -f lavfi -i "
     "sine=sample_rate=44100:duration=2 -c:v mpeg1video -c:a mp2 -ac 2 -f mpeg",
     false},
    {"movie.asf",
     "-f lavfi -i testsrc=size=320x240:rate=15:duration=2 -f lavfi -i "
     "sine=sample_rate=22050:duration=2 -c:v wmv2 -c:a wmav2",
     false},
    {"movie.wmv",
     "-f lavfi -i testsrc=size=160x120:rate=24:duration=2 -f lavfi -i "
     "sine=sample_rate=44100:duration=2 -c:v wmv2 -c:a wmav2",
     false},
    {"stereo16.wav", "-f lavfi -i sine=sample_rate=44100:duration=3 -ac 2 -c:a pcm_s16le", true},
    {"mono8.wav", "-f lavfi -i sine=sample_rate=8000:duration=12.345 -ac 1 -c:a pcm_u8", true},
    {"long.mp3", "-f lavfi -i sine=sample_rate=44100:duration=180 -c:a libmp3lame -b:a 64k", false},
    {"sound.wma", "-f lavfi -i sine=sample_rate=44100:duration=5 -c:a wmav2", false},
};

fs::path MediaDir() {
    return fs::path(QVLT_BINARY_DIR) / "testmedia";
}

// Returns what the command writes to standard output. The exit status is dropped and a failed
// popen gives an empty string, so callers have to judge success by the content: one asserts that a
// duration was found, another that the byte count is right.
std::string ReadCommand(const std::string& command) {
    std::string out;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return out;
    char buffer[4096];
    size_t n;
    // Appending by count keeps zero bytes, which raw video read through here may contain.
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0)
        out.append(buffer, n);
    pclose(pipe);
    return out;
}

// Made once for the whole suite; test processes run in parallel, so each file
// is written under a private name and renamed into place.
fs::path MakeMedium(const Medium& medium) {
    fs::path path = MediaDir() / medium.file;
    // An existing file is reused, also from an earlier run. After changing the arguments of an
    // entry, delete its old file, or the tests go on using it.
    if (fs::exists(path)) return path;
    fs::create_directories(MediaDir());
    // The process id goes in front so that the extension stays last, because ffmpeg picks the
    // container from it when no -f is given. The temporary file sits in the same directory so that
    // the rename stays within one file system and other processes see either no file or a whole
    // one.
    fs::path temp = MediaDir() / (std::to_string(getpid()) + "-" + medium.file);
    std::string command = std::string("ffmpeg -y -v error -nostdin ") + medium.ffmpegArgs + " '" +
                          temp.string() + "'";
    // ASSERT_EQ works only in functions returning void, so a failure is recorded here and the
    // function goes on.
    EXPECT_EQ(0, std::system(command.c_str())) << command;
    fs::rename(temp, path);
    return path;
}

// ffprobe's view: "format.duration", "video.width", "audio.sample_rate" …
std::map<std::string, std::string> Probe(const fs::path& path) {
    // With nw=0 ffprobe keeps its section wrapper lines such as [STREAM]; they hold no equals sign
    // and the loop below skips them.
    std::string out = ReadCommand("ffprobe -v error -show_entries "
                                  "format=duration:stream=codec_type,width,height,avg_frame_rate,"
                                  "channels,sample_rate,bits_per_sample -of default=nw=0 '" +
                                  path.string() + "'");
    std::map<std::string, std::string> values;
    std::istringstream lines(out);
    std::string line, section;
    // A codec_type line opens a section that lasts until the next one, so codec_type=video
    // followed by width=320 is stored as video.width. The first stream of a type wins, since a key
    // already present is kept.
    while (std::getline(lines, line)) {
        auto eq = line.find('=');
        if (eq == std::string::npos) continue;
        std::string key = line.substr(0, eq), value = line.substr(eq + 1);
        if (key == "codec_type")
            section = value;
        else if (!section.empty() && !values.count(section + "." + key))
            values[section + "." + key] = value;
        // The duration is requested from the format section alone, which has no codec_type, so it
        // gets a fixed key whatever stream was read last.
        if (key == "duration") values["format.duration"] = value;
    }
    return values;
}

// Turns UTF-8 into the UTF-16 that OpenFile takes. The input must be well formed: the lead byte
// alone decides how many bytes are consumed, and continuation bytes are not checked.
std::u16string Wide(const std::string& utf8) {
    std::u16string out;
    for (size_t i = 0; i < utf8.size();) {
        unsigned char c = utf8[i];
        char32_t cp;
        int extra = c < 0x80 ? 0 : c < 0xe0 ? 1 : c < 0xf0 ? 2 : 3;
        // The shift leaves the payload bits of the lead byte: 0x1f for two-byte, 0x0f for
        // three-byte and 0x07 for four-byte sequences. For c3 a9 that gives 3, and the loop makes
        // (3 << 6) | 0x29 = 0xe9.
        cp = extra == 0 ? c : c & (0x3f >> extra);
        for (int k = 1; k <= extra; ++k)
            cp = (cp << 6) | (utf8[i + k] & 0x3f);
        i += 1 + extra;
        // Code points above the 16-bit range need a surrogate pair. U+1F3B5 less 0x10000 is
        // 0xf3b5; its upper bits 0x3c give d83c and its lower ten bits 0x3b5 give dfb5.
        if (cp >= 0x10000) {
            out += char16_t(0xd800 + ((cp - 0x10000) >> 10));
            out += char16_t(0xdc00 + ((cp - 0x10000) & 0x3ff));
        } else {
            out += char16_t(cp);
        }
    }
    return out;
}

// Owns one interface reference and releases it at the end of the scope. Hand it on by reference: a
// copy would release the same pointer a second time.
template <typename T> struct Ref {
    T* p = nullptr;
    ~Ref() {
        if (p) p->Release();
    }
    // Gives out the bare slot, which is what IID_PPV_ARGS needs to deduce the interface. A pointer
    // already held is not released first, so use it only on an empty Ref.
    T** operator&() { return &p; }
    T* operator->() const { return p; }
    explicit operator bool() const { return p != nullptr; }
};

HRESULT CreateStream(Ref<IAMMultiMediaStream>& stream) {
    return CoCreateInstance(CLSID_AMMultiMediaStream, nullptr, CLSCTX_INPROC_SERVER,
                            IID_PPV_ARGS(&stream));
}

// Opens a file the way the readers do: video and audio, or audio only.
HRESULT OpenStream(const fs::path& path, bool withVideo, Ref<IAMMultiMediaStream>& stream) {
    // The order matters: the object refuses AddMediaStream before Initialize, and the wanted
    // streams are declared before the file is opened.
    HRESULT hr = CreateStream(stream);
    if (FAILED(hr)) return hr;
    if (FAILED(hr = stream->Initialize(STREAMTYPE_READ, AMMSF_NOGRAPHTHREAD, nullptr))) return hr;
    if (withVideo && FAILED(hr = stream->AddMediaStream(nullptr, &MSPID_PrimaryVideo, 0, nullptr)))
        return hr;
    // The result is not looked at. A file without sound shows up later, when GetMediaStream
    // answers MS_E_NOSTREAM.
    stream->AddMediaStream(nullptr, &MSPID_PrimaryAudio, 0, nullptr);
    return stream->OpenFile(Wide(path.string()).c_str(), 0);
}

// Converts seconds to the 100 ns units of STREAM_TIME. Rounding keeps a product that falls just
// below a whole number from losing a unit, as truncation would.
int64_t Rounded100ns(double seconds) {
    return std::llround(seconds * 1e7);
}

class MultiMediaStreamFiles : public testing::TestWithParam<Medium> {};

// What ffprobe finds in the file decides which branches run, so one body covers films, silent
// films and plain sounds.
TEST_P(MultiMediaStreamFiles, reportsWhatFfprobeReports) {
    fs::path path = MakeMedium(GetParam());
    auto probe = Probe(path);
    // Stops here if ffprobe gave nothing; std::stod below would throw on the empty string.
    ASSERT_TRUE(probe.count("format.duration")) << path;

    Ref<IAMMultiMediaStream> stream;
    ASSERT_EQ(S_OK, OpenStream(path, true, stream));
    STREAM_TIME duration = 0;
    ASSERT_EQ(S_OK, stream->GetDuration(&duration));
    // ffprobe prints six decimals, so its last digit is a microsecond, or ten of these units. The
    // tolerance allows for that.
    EXPECT_NEAR(double(Rounded100ns(std::stod(probe["format.duration"]))), double(duration), 10.0);

    Ref<IMediaStream> video;
    if (probe.count("video.width")) {
        ASSERT_EQ(S_OK, stream->GetMediaStream(MSPID_PrimaryVideo, &video));
        Ref<IDirectDrawMediaStream> ddraw;
        ASSERT_EQ(S_OK, video->QueryInterface(IID_PPV_ARGS(&ddraw)));
        DDSURFACEDESC desc{};
        desc.dwSize = sizeof desc;
        ASSERT_EQ(S_OK, ddraw->GetFormat(&desc, nullptr, nullptr, nullptr));
        EXPECT_EQ(std::stoul(probe["video.width"]), desc.dwWidth);
        EXPECT_EQ(std::stoul(probe["video.height"]), desc.dwHeight);
        STREAM_TIME frame = 0;
        ASSERT_EQ(S_OK, ddraw->GetTimePerFrame(&frame));
        std::string rate = probe["video.avg_frame_rate"];
        // The rate comes as a fraction. 30000/1001 is about 29.97 pictures a second, and 1e7
        // divided by that rounds to 333667 units a picture; 25/1 gives 400000.
        double fps =
            std::stod(rate.substr(0, rate.find('/'))) / std::stod(rate.substr(rate.find('/') + 1));
        EXPECT_EQ(std::llround(1e7 / fps), frame);
    } else {
        // Opening succeeded although video was declared, so a missing track is reported only when
        // the stream is asked for, and the output pointer stays null.
        EXPECT_EQ(MS_E_NOSTREAM, stream->GetMediaStream(MSPID_PrimaryVideo, &video));
        EXPECT_FALSE(video);
    }

    // The audio-only object sees the same sound.
    Ref<IAMMultiMediaStream> sound;
    ASSERT_EQ(S_OK, OpenStream(path, false, sound));
    // The list holds bare pointers, so the two Refs remain the only owners.
    for (IAMMultiMediaStream* s : {stream.p, sound.p}) {
        Ref<IMediaStream> audio;
        if (!probe.count("audio.sample_rate")) {
            EXPECT_EQ(MS_E_NOSTREAM, s->GetMediaStream(MSPID_PrimaryAudio, &audio));
            continue;
        }
        ASSERT_EQ(S_OK, s->GetMediaStream(MSPID_PrimaryAudio, &audio));
        Ref<IAudioMediaStream> wave;
        ASSERT_EQ(S_OK, audio->QueryInterface(IID_PPV_ARGS(&wave)));
        WAVEFORMATEX format{};
        ASSERT_EQ(S_OK, wave->GetFormat(&format));
        EXPECT_EQ(std::stoul(probe["audio.channels"]), format.nChannels);
        EXPECT_EQ(std::stoul(probe["audio.sample_rate"]), format.nSamplesPerSec);
        // Compressed sound is delivered decoded to 16-bit samples.
        unsigned bits = GetParam().linearPcm ? std::stoul(probe["audio.bits_per_sample"]) : 16;
        EXPECT_EQ(bits, format.wBitsPerSample);
    }
    // Video was not declared on this object, so it is absent even when the file has pictures.
    Ref<IMediaStream> none;
    EXPECT_EQ(MS_E_NOSTREAM, sound->GetMediaStream(MSPID_PrimaryVideo, &none));
}

// GoogleTest finds this through the namespace of Medium. Without it, failures would show the raw
// bytes of the struct.
void PrintTo(const Medium& medium, std::ostream* os) {
    *os << medium.file;
}

INSTANTIATE_TEST_SUITE_P(Media, MultiMediaStreamFiles, testing::ValuesIn(kMedia),
                         [](const testing::TestParamInfo<Medium>& info) {
                             // Test names may hold only letters, digits and underscores, so
                             // mono8.wav becomes mono8_wav. Keeping the extension tells movie.asf
                             // from movie.wmv.
                             std::string name = info.param.file;
                             for (char& c : name)
                                 if (!isalnum(static_cast<unsigned char>(c))) c = '_';
                             return name;
                         });

// Compares contents rather than pointers and returns a reference into the static table. An unknown
// name is a mistake in the test itself, so it aborts.
const Medium& Find(const char* file) {
    for (const Medium& m : kMedia)
        if (std::string(m.file) == file) return m;
    std::abort();
}

TEST(MultiMediaStream, givesTheDurationToTheHundredNanosecond) {
    Ref<IAMMultiMediaStream> stream;
    ASSERT_EQ(S_OK, OpenStream(MakeMedium(Find("mono8.wav")), false, stream));
    STREAM_TIME duration = 0;
    ASSERT_EQ(S_OK, stream->GetDuration(&duration));
    EXPECT_EQ(123450000, duration); // 98760 samples at 8 kHz
}

TEST(MultiMediaStream, refusesFilesItCannotOpenWithoutPrintingAnything) {
    fs::create_directories(MediaDir());
    fs::path text = MediaDir() / "text.avi";
    // The text starts with the RIFF signature, so looking at the first four bytes is not enough to
    // refuse it. The unnamed stream closes at the end of the statement, which puts the text on
    // disk before the file is opened.
    std::ofstream(text) << "RIFF this is not a movie at all, just some words\n";
    fs::path cut = MediaDir() / "cut.avi";
    {
        std::ifstream in(MakeMedium(Find("mjpeg_pcm.avi")), std::ios::binary);
        // Two hundred bytes keep a genuine start of an AVI file but end before any picture data.
        std::vector<char> head(200);
        in.read(head.data(), std::streamsize(head.size()));
        std::ofstream(cut, std::ios::binary).write(head.data(), std::streamsize(head.size()));
    }

    // Capture starts once the files exist, so only output from opening and querying them counts.
    testing::internal::CaptureStderr();
    Ref<IAMMultiMediaStream> a, b, c;
    EXPECT_EQ(VFW_E_UNKNOWN_FILE_TYPE, OpenStream(text, true, a));
    EXPECT_EQ(VFW_E_NOT_FOUND, OpenStream(MediaDir() / "missing.avi", true, b));
    // Either outcome is accepted for the cut file, so the result is not asserted.
    HRESULT hr = OpenStream(cut, true, c);
    if (SUCCEEDED(hr)) {
        // Whatever a cut file still offers, asking for it stays safe.
        STREAM_TIME duration;
        c->GetDuration(&duration);
    }
    EXPECT_EQ("", testing::internal::GetCapturedStderr());
}

TEST(MultiMediaStream, opensANameWithCharactersOutsideAscii) {
    fs::path source = MakeMedium(Find("stereo16.wav"));
    // The name has characters of two, three and four UTF-8 bytes, which takes Wide through each of
    // its multi-byte cases, including the surrogate pair. The letter t and the spaces also end the
    // hex escapes before them.
    fs::path named = MediaDir() / "Sound \xc3\xa9t\xc3\xa9 \xe9\x9f\xb3 \xf0\x9f\x8e\xb5.wav";
    fs::copy_file(source, named, fs::copy_options::overwrite_existing);
    Ref<IAMMultiMediaStream> stream;
    EXPECT_EQ(S_OK, OpenStream(named, false, stream));
}

TEST(MultiMediaStream, keepsTheSilentVolumeOfItsGraph) {
    Ref<IAMMultiMediaStream> stream;
    ASSERT_EQ(S_OK, OpenStream(MakeMedium(Find("mjpeg_pcm.avi")), true, stream));
    Ref<IGraphBuilder> graph;
    ASSERT_EQ(S_OK, stream->GetFilterGraph(&graph));
    Ref<IBasicAudio> audio;
    ASSERT_EQ(S_OK, graph->QueryInterface(IID_PPV_ARGS(&audio)));
    // Volume is in hundredths of a decibel: -10000 is silence and 0 is full volume, so the 1 tried
    // below is out of range.
    EXPECT_EQ(S_OK, audio->put_Volume(-10000));
    LONG volume = 0;
    EXPECT_EQ(S_OK, audio->get_Volume(&volume));
    EXPECT_EQ(-10000, volume);
    EXPECT_EQ(E_INVALIDARG, audio->put_Volume(1));
    Ref<IGraphBuilder> again;
    ASSERT_EQ(S_OK, stream->GetFilterGraph(&again));
    EXPECT_EQ(graph.p, again.p) << "a stream object has one graph";
}

TEST(MultiMediaStream, updatesASampleWithEachPictureInTurnUntilTheEnd) {
    Ref<IAMMultiMediaStream> stream;
    ASSERT_EQ(S_OK, OpenStream(MakeMedium(Find("mjpeg_pcm.avi")), true, stream));
    Ref<IMediaStream> video;
    ASSERT_EQ(S_OK, stream->GetMediaStream(MSPID_PrimaryVideo, &video));
    Ref<IDirectDrawMediaStream> ddraw;
    ASSERT_EQ(S_OK, video->QueryInterface(IID_PPV_ARGS(&ddraw)));
    Ref<IDirectDrawStreamSample> sample;
    // No surface is passed in, so the sample supplies its own, which GetSurface hands out below.
    ASSERT_EQ(S_OK, ddraw->CreateSample(nullptr, nullptr, 0, &sample));
    EXPECT_EQ(E_NOTIMPL, sample->Update(1, nullptr, nullptr, 0)); // asynchronous
    STREAM_STATE state = STREAMSTATE_RUN;
    ASSERT_EQ(S_OK, stream->GetState(&state));
    EXPECT_EQ(STREAMSTATE_STOP, state);
    ASSERT_EQ(S_OK, stream->SetState(STREAMSTATE_RUN));
    Ref<IDirectDrawSurface> surface;
    ASSERT_EQ(S_OK, sample->GetSurface(&surface, nullptr));
    // Copies the pixels out, because the locked pointer must not be used after Unlock. The lock
    // has to be gone before the next Update, which answers DDERR_SURFACEBUSY while the surface is
    // locked.
    auto picture = [&] {
        DDSURFACEDESC locked{};
        locked.dwSize = sizeof locked;
        EXPECT_EQ(S_OK, surface->Lock(nullptr, &locked, DDLOCK_WAIT, nullptr));
        const auto* rows = static_cast<const BYTE*>(locked.lpSurface);
        std::vector<BYTE> bytes(rows, rows + size_t(locked.lPitch) * locked.dwHeight);
        EXPECT_EQ(S_OK, surface->Unlock(locked.lpSurface));
        return bytes;
    };
    ASSERT_EQ(S_OK, sample->Update(0, nullptr, nullptr, 0));
    const std::vector<BYTE> first = picture();
    // Two seconds at 25 pictures a second; the test picture changes every one.
    int pictures = 1;
    HRESULT hr = S_OK;
    // MS_S_ENDOFSTREAM is a success code, so the loop compares with S_OK instead of using
    // SUCCEEDED. The first picture is already counted: 49 more updates succeed and the next one
    // reports the end, giving 50. The limit of 100 turns a stream that does not end into a failure
    // rather than a hang.
    while (pictures < 100 && (hr = sample->Update(0, nullptr, nullptr, 0)) == S_OK) {
        if (++pictures == 2) EXPECT_NE(first, picture());
    }
    EXPECT_EQ(MS_S_ENDOFSTREAM, hr);
    EXPECT_EQ(50, pictures);
    ASSERT_EQ(S_OK, stream->SetState(STREAMSTATE_STOP));
    EXPECT_EQ(MS_E_NOTRUNNING, sample->Update(0, nullptr, nullptr, 0));
}

TEST(MultiMediaStream, followsTheOrderInitialiseDeclareOpen) {
    Ref<IAMMultiMediaStream> stream;
    ASSERT_EQ(S_OK, CreateStream(stream));
    // The calls up to OpenFile check the refusals around each state: nothing may be declared
    // before Initialize, Initialize works once, and a purpose can be declared once and must be a
    // known one.
    EXPECT_EQ(MS_E_NOTINIT, stream->AddMediaStream(nullptr, &MSPID_PrimaryVideo, 0, nullptr));
    EXPECT_EQ(E_NOTIMPL, stream->Initialize(STREAMTYPE_WRITE, 0, nullptr));
    ASSERT_EQ(S_OK, stream->Initialize(STREAMTYPE_READ, AMMSF_NOGRAPHTHREAD, nullptr));
    EXPECT_EQ(E_UNEXPECTED, stream->Initialize(STREAMTYPE_READ, 0, nullptr));
    Ref<IMediaStream> video;
    ASSERT_EQ(S_OK, stream->AddMediaStream(nullptr, &MSPID_PrimaryVideo, 0, &video));
    EXPECT_EQ(MS_E_PURPOSEID, stream->AddMediaStream(nullptr, &MSPID_PrimaryVideo, 0, nullptr));
    const MSPID otherPurpose{0x12345678, 0x9abc, 0xdef0, {1, 2, 3, 4, 5, 6, 7, 8}};
    EXPECT_EQ(MS_E_PURPOSEID, stream->AddMediaStream(nullptr, &otherPurpose, 0, nullptr));
    Ref<IDirectDrawMediaStream> ddraw;
    ASSERT_EQ(S_OK, video->QueryInterface(IID_PPV_ARGS(&ddraw)));
    Ref<IAudioMediaStream> notAudio;
    EXPECT_EQ(E_NOINTERFACE, video->QueryInterface(IID_PPV_ARGS(&notAudio)));
    EXPECT_FALSE(notAudio);
    DDSURFACEDESC desc{};
    desc.dwSize = sizeof desc;
    EXPECT_EQ(VFW_E_NOT_CONNECTED,
              ddraw->GetFormat(&desc, nullptr, nullptr, nullptr)); // nothing opened yet
    STREAM_TIME duration;
    EXPECT_EQ(MS_E_NOTINIT, stream->GetDuration(&duration));

    ASSERT_EQ(S_OK, stream->OpenFile(Wide(MakeMedium(Find("mjpeg_pcm.avi")).string()).c_str(), 0));
    // The answer is about the state of the object and not about the missing file, so a second open
    // is refused whatever name it gets.
    EXPECT_EQ(E_UNEXPECTED, stream->OpenFile(u"again.avi", 0));
    // The caller states the structure size in dwSize, and a wrong value is refused. It must be put
    // back before the next call.
    desc.dwSize = 100;
    EXPECT_EQ(E_INVALIDARG, ddraw->GetFormat(&desc, nullptr, nullptr, nullptr));
    desc.dwSize = sizeof desc;
    EXPECT_EQ(S_OK, ddraw->GetFormat(&desc, nullptr, nullptr,
                                     nullptr)); // the stream taken before the open sees the file
    EXPECT_EQ(320u, desc.dwWidth);
}

// The parameter is a file name from kMedia, resolved through Find.
class MultiMediaStreamGrab : public testing::TestWithParam<const char*> {};

TEST_P(MultiMediaStreamGrab, grabsTheFirstFrameAsFfmpegDecodesIt) {
    fs::path path = MakeMedium(Find(GetParam()));
    Ref<IAMMultiMediaStream> stream;
    ASSERT_EQ(S_OK, OpenStream(path, true, stream));
    Ref<IMediaStream> video;
    ASSERT_EQ(S_OK, stream->GetMediaStream(MSPID_PrimaryVideo, &video));
    Ref<IDirectDrawMediaStream> ddraw;
    ASSERT_EQ(S_OK, video->QueryInterface(IID_PPV_ARGS(&ddraw)));
    DDSURFACEDESC desc{};
    desc.dwSize = sizeof desc;
    ASSERT_EQ(S_OK, ddraw->GetFormat(&desc, nullptr, nullptr, nullptr));
    // Only 24-bit blue-green-red pictures of the stream's size are offered.
    DDSURFACEDESC asked = desc;
    // Each refused request differs from the real format in one field, so the refusal can be put
    // down to that field. This is why the copy is taken afresh before the width is changed.
    asked.ddpfPixelFormat.dwRGBBitCount = 32;
    EXPECT_EQ(MS_E_INCOMPATIBLE, ddraw->SetFormat(&asked, nullptr));
    asked = desc;
    asked.dwWidth += 2;
    EXPECT_EQ(MS_E_INCOMPATIBLE, ddraw->SetFormat(&asked, nullptr));
    ASSERT_EQ(S_OK, ddraw->SetFormat(&desc, nullptr));

    Ref<IDirectDrawStreamSample> sample;
    ASSERT_EQ(S_OK, ddraw->CreateSample(nullptr, nullptr, 0, &sample));
    EXPECT_EQ(MS_E_NOTRUNNING, sample->Update(0, nullptr, nullptr, 0));
    ASSERT_EQ(S_OK, stream->SetState(STREAMSTATE_RUN));
    ASSERT_EQ(S_OK, sample->Update(0, nullptr, nullptr, 0));
    Ref<IDirectDrawSurface> surface;
    RECT covered{};
    ASSERT_EQ(S_OK, sample->GetSurface(&surface, &covered));
    EXPECT_EQ(LONG(desc.dwWidth), covered.right - covered.left);
    EXPECT_EQ(LONG(desc.dwHeight), covered.bottom - covered.top);
    DDSURFACEDESC locked{};
    locked.dwSize = sizeof locked;
    ASSERT_EQ(S_OK, surface->Lock(nullptr, &locked, DDLOCK_WAIT, nullptr));
    // The first lock is still held here, so both a second lock and an update must be refused.
    DDSURFACEDESC again{};
    again.dwSize = sizeof again;
    EXPECT_EQ(DDERR_SURFACEBUSY, surface->Lock(nullptr, &again, DDLOCK_WAIT, nullptr));
    EXPECT_EQ(DDERR_SURFACEBUSY, sample->Update(0, nullptr, nullptr, 0));
    ASSERT_EQ(desc.dwWidth, locked.dwWidth);
    ASSERT_EQ(desc.dwHeight, locked.dwHeight);
    ASSERT_EQ(24u, locked.ddpfPixelFormat.dwRGBBitCount);
    const LONG stride = locked.lPitch;
    // A row may be padded beyond its three bytes a pixel, so rows are found by the stride and not
    // by the width.
    ASSERT_GE(size_t(stride), size_t(desc.dwWidth) * 3);
    const auto* first = static_cast<const BYTE*>(locked.lpSurface);
    std::vector<BYTE> pixels(first, first + size_t(stride) * desc.dwHeight);
    ASSERT_EQ(S_OK, surface->Unlock(locked.lpSurface));
    EXPECT_EQ(DDERR_NOTLOCKED, surface->Unlock(nullptr));

    std::string reference = ReadCommand("ffmpeg -v error -nostdin -i '" + path.string() +
                                        "' -frames:v 1 -f rawvideo -pix_fmt bgr24 -");
    // ffmpeg writes rows without padding, so a 320x240 picture is 320 * 3 * 240 = 230400 bytes.
    // The check also catches a failed command and keeps the indexing below in range.
    ASSERT_EQ(size_t(desc.dwWidth) * 3 * desc.dwHeight, reference.size());
    double total = 0;
    int worst = 0;
    for (DWORD y = 0; y < desc.dwHeight; ++y) {
        for (DWORD x = 0; x < desc.dwWidth * 3; ++x) {
            // The two pictures are indexed with their own row lengths. The cast matters where char
            // is signed: a byte of 200 would otherwise read as -56.
            int d = std::abs(
                int(pixels[size_t(y) * stride + x]) -
                int(static_cast<unsigned char>(reference[size_t(y) * desc.dwWidth * 3 + x])));
            total += d;
            worst = std::max(worst, d);
        }
    }
    // Colour conversion may round differently; the picture is the same.
    EXPECT_LT(total / reference.size(), 1.5);
    // The mean alone could hide a small broken area: one row of 960 bytes off by 255 adds only
    // about 1.06 to the mean of a 320x240 picture. The limit on the worst byte catches that.
    EXPECT_LE(worst, 24);
}

INSTANTIATE_TEST_SUITE_P(Movies, MultiMediaStreamGrab,
                         testing::Values("mjpeg_pcm.avi", "mpeg1.mpg", "movie.wmv"),
                         [](const testing::TestParamInfo<const char*>& info) {
                             // Only the part before the dot is kept, so names here must differ in
                             // it: adding movie.asf beside movie.wmv would give two tests called
                             // movie.
                             std::string name = info.param;
                             return name.substr(0, name.find('.'));
                         });

TEST(MultiMediaStream, leavesCoverArtOfASoundOutOfTheVideo) {
    fs::path sound = MakeMedium(Find("long.mp3"));
    fs::path cover = MediaDir() / "cover.png";
    // The process id keeps parallel runs from writing the same file; it is removed at the end so
    // that such files do not pile up.
    fs::path tagged = MediaDir() / (std::to_string(getpid()) + "-cover.mp3");
    // The first command draws a single picture, and the second copies the sound and attaches that
    // picture as cover art, cut to five seconds. The second runs only if the first succeeds.
    ASSERT_EQ(
        0, std::system(("ffmpeg -y -v error -nostdin -f lavfi -i testsrc=size=64x64 -frames:v 1 '" +
                        cover.string() + "' && ffmpeg -y -v error -nostdin -i '" + sound.string() +
                        "' -i '" + cover.string() +
                        "' -map 0:a -map 1:v -c copy -disposition:v attached_pic -t 5 '" +
                        tagged.string() + "'")
                           .c_str()));
    Ref<IAMMultiMediaStream> stream;
    ASSERT_EQ(S_OK, OpenStream(tagged, true, stream));
    Ref<IMediaStream> video;
    // ffmpeg stores the cover as a video stream, yet the object must answer as if the file had no
    // video.
    EXPECT_EQ(MS_E_NOSTREAM, stream->GetMediaStream(MSPID_PrimaryVideo, &video));
    fs::remove(tagged);
}

} // namespace
