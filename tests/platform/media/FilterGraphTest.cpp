// The filter graph over real files made by ffmpeg: a video whose frames carry
// their own number (luma bands: left half n % 16, right half n / 16) and a
// tone, so a held frame can be checked against its position.
#include "backend/headless.h"
#include "com/comptr.h"
#include "media/GraphVolume.h"
#include "media/dshow.h"
#include "tests/support/MediaFiles.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;
using qvlt::test::MakeMediaFile;

// These sizes have to agree with the 160x120 written in the ffmpeg arguments of CounterArgs.
constexpr int kWidth = 160;
constexpr int kHeight = 120;
// Media times count units of 100 nanoseconds, so 400000 is 40 milliseconds.
constexpr REFERENCE_TIME kFrame = 400000; // 25 frames per second
constexpr REFERENCE_TIME kSecond = 10000000;

std::string MediaDir() {
    return (fs::path(QVLT_BINARY_DIR) / "testmedia" / "graph").string();
}

// Frame n shows luma 16 + 13 k in each half, k = n % 16 on the left, n / 16 on the right.
std::string CounterArgs(double seconds) {
    // Frame 37 gets 37 % 16 = 5 on the left, luma 81, and 37 / 16 = 2 on the right, luma 42. Both
    // chroma values are 128, so the picture is grey and any colour channel carries the number. The
    // codec options stand at the very end because other tests replace everything from there on.
    return "-f lavfi -i \"nullsrc=size=160x120:rate=25:duration=" + std::to_string(seconds) +
           ",format=yuv420p,geq=lum='16+13*if(lt(X\\,W/2)\\,mod(N\\,16)\\,floor(N/16))':cb=128:"
           "cr=128\" -f lavfi -i sine=frequency=440:sample_rate=44100:duration=" +
           std::to_string(seconds) + " -c:v mjpeg -q:v 2 -c:a pcm_s16le";
}

std::string Counter() {
    // Four seconds give 100 frames, numbered 0 to 99.
    return MakeMediaFile(MediaDir(), "counter.avi", CounterArgs(4));
}
std::string ShortCounter() {
    // One second gives 25 frames, so the last one is number 24.
    return MakeMediaFile(MediaDir(), "short.avi", CounterArgs(1));
}
// The same counter in an MPEG-1 program stream, whose seeks are not frame-exact.
std::string ProgramStreamCounter() {
    std::string args = CounterArgs(4);
    // The text searched for must stay equal to the end of CounterArgs: if it were not found,
    // replace would throw for a position past the end.
    args.replace(args.find("-c:v mjpeg -q:v 2 -c:a pcm_s16le"), std::string::npos,
                 "-c:v mpeg1video -q:v 2 -c:a mp2 -f mpeg");
    return MakeMediaFile(MediaDir(), "counter.mpg", args);
}
std::string Tone() {
    return MakeMediaFile(MediaDir(), "tone.mp3",
                         "-f lavfi -i sine=frequency=440:sample_rate=44100:duration=2 -c:a "
                         "libmp3lame");
}

std::u16string Wide(const std::string& path) {
    return std::u16string(path.begin(), path.end()); // the test paths are ASCII
}

// Writes a changed copy of a file.
std::string Mutated(const std::string& source, const std::string& name,
                    void (*mutate)(std::vector<char>&)) {
    std::ifstream in(source, std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    mutate(bytes);
    // The process id keeps test processes that run side by side from writing the same file. The
    // caller removes the copy.
    const std::string path = MediaDir() + "/" + std::to_string(getpid()) + "-" + name;
    std::ofstream(path, std::ios::binary).write(bytes.data(), std::streamsize(bytes.size()));
    return path;
}

LRESULT CALLBACK OwnerProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    return DefWindowProcW(hwnd, msg, wp, lp);
}

// Gives each test a visible owner window and an empty filter graph. Render loads a file and fills
// the other interface pointers, which are null until then, so ShowInOwner, Hold, Position and
// ShownFrame come after it.
class AFilterGraph : public testing::Test {
protected:
    void SetUp() override {
        WNDCLASSEXW wc{};
        wc.cbSize = sizeof wc;
        wc.lpfnWndProc = OwnerProc;
        wc.hInstance = GetModuleHandleW(nullptr);
        wc.lpszClassName = u"GraphOwner";
        // The result is not checked: this runs before every test, while the class stays registered
        // from the first one on. A real failure shows when the window is created.
        RegisterClassExW(&wc);
        m_owner = CreateWindowExW(0, u"GraphOwner", u"", WS_POPUP | WS_VISIBLE, 0, 0, kWidth,
                                  kHeight, nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
        ASSERT_TRUE(m_owner);
        ASSERT_EQ(S_OK, m_graph.CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER));
    }
    void TearDown() override {
        // The graph goes first, while the window that may own its video window still exists;
        // pumping afterwards handles the messages left over.
        Release();
        DestroyWindow(m_owner);
        qvlt::headless::PumpUntilIdle();
    }

    HRESULT Render(const std::string& path) {
        HRESULT hr = m_graph->RenderFile(Wide(path).c_str(), nullptr);
        // The interfaces are asked for even when the file was refused. The value returned is that
        // of RenderFile alone, so a test checks the pointers itself where it matters.
        m_graph.QueryInterface(&m_control);
        m_graph.QueryInterface(&m_seeking);
        m_graph.QueryInterface(&m_window);
        m_graph.QueryInterface(&m_audio);
        m_graph.QueryInterface(&m_video);
        return hr;
    }
    // The renderer's window over the whole owner, at the video's own size.
    void ShowInOwner() {
        ASSERT_EQ(S_OK, m_window->put_Owner(reinterpret_cast<OAHWND>(m_owner)));
        ASSERT_EQ(S_OK, m_window->put_WindowStyle(0x46000000));
        ASSERT_EQ(S_OK, m_window->SetWindowPosition(0, 0, kWidth, kHeight));
    }
    HRESULT Hold(REFERENCE_TIME at) {
        // Start and stop are the same position, an empty segment: a running graph has nothing to
        // play and keeps showing the frame at that place.
        REFERENCE_TIME current = at, stop = at;
        return m_seeking->SetPositions(&current, AM_SEEKING_AbsolutePositioning, &stop,
                                       AM_SEEKING_AbsolutePositioning);
    }
    REFERENCE_TIME Position() {
        // Starts at -1, which no valid position equals, so a call that leaves it alone is noticed.
        REFERENCE_TIME position = -1;
        EXPECT_EQ(S_OK, m_seeking->GetCurrentPosition(&position));
        return position;
    }
    // The frame number the owner shows now, after the window thread painted.
    int ShownFrame() {
        // Painting happens on this thread, so without pumping the capture would still show an
        // older frame.
        qvlt::headless::PumpUntilIdle();
        const qvlt::headless::Picture shot = qvlt::headless::Capture(m_owner);
        // Reads one pixel of a half in the middle row and turns its brightness back into the
        // number k. For k = 5 the luma is 81, which shows as about 76 in full-range RGB; 76 * 219
        // / 255 = 65, and (65 + 6) / 13 = 5. Adding 6 rounds to the nearest step of 13, so a
        // coding error of up to 6 either way does no harm.
        auto band = [&](int x) {
            const int red = int((shot.At(x, kHeight / 2) >> 16) & 0xff);
            return (red * 219 / 255 + 6) / 13; // back from the full-range RGB value
        };
        // x = 120 lies in the middle of the right half, which counts sixteens, and x = 40 in the
        // middle of the left half. Both stay clear of the edge between the halves, where
        // compression blurs the values.
        return band(kWidth / 2 + 40) * 16 + band(40);
    }
    // Lets go of the other interfaces before the graph itself and leaves all pointers empty, so a
    // test can create a new graph and call Render again.
    void Release() {
        m_video.Release();
        m_audio.Release();
        m_window.Release();
        m_seeking.Release();
        m_control.Release();
        m_graph.Release();
    }

    HWND m_owner = nullptr;
    CComPtr<IGraphBuilder> m_graph;
    CComPtr<IMediaControl> m_control;
    CComPtr<IMediaSeeking> m_seeking;
    CComPtr<IVideoWindow> m_window;
    CComPtr<IBasicAudio> m_audio;
    CComPtr<IBasicVideo2> m_video;
};

TEST_F(AFilterGraph, rendersAMovieAndReportsItsLengthAndSize) {
    ASSERT_EQ(S_OK, Render(Counter()));
    ASSERT_TRUE(m_control && m_seeking && m_window && m_audio && m_video);
    ASSERT_EQ(S_OK, m_seeking->SetTimeFormat(&TIME_FORMAT_MEDIA_TIME));
    REFERENCE_TIME earliest = -1, latest = -1;
    ASSERT_EQ(S_OK, m_seeking->GetAvailable(&earliest, &latest));
    EXPECT_EQ(0, earliest);
    // One frame of tolerance, because the length a container reports need not be a whole number of
    // frames of the picture.
    EXPECT_NEAR(double(4 * kSecond), double(latest), double(kFrame));
    LONG width = 0, height = 0;
    ASSERT_EQ(S_OK, m_video->GetVideoSize(&width, &height));
    EXPECT_EQ(kWidth, width);
    EXPECT_EQ(kHeight, height);
    LONG x = 0, y = 0;
    ASSERT_EQ(S_OK, m_video->GetPreferredAspectRatio(&x, &y));
    EXPECT_EQ(4, x); // 160 x 120, square pixels
    EXPECT_EQ(3, y);
    EXPECT_EQ(0, Position());
    // A graph renders one file.
    EXPECT_EQ(VFW_E_WRONG_STATE, m_graph->RenderFile(Wide(Counter()).c_str(), nullptr));
}

TEST_F(AFilterGraph, givesThePictureShapeOfNonSquarePixels) {
    ASSERT_EQ(S_OK, Render(MakeMediaFile(MediaDir(), "wide.mpg",
                                         "-f lavfi -i testsrc=size=720x480:rate=25:duration=1 "
                                         "-aspect 4:3 -c:v mpeg2video")));
    LONG x = 0, y = 0;
    ASSERT_EQ(S_OK, m_video->GetPreferredAspectRatio(&x, &y));
    // 720 pixels at 4:3 ask for a height of 540, not the 480 stored lines. Only the ratio is
    // compared, so 4:3 and any multiple of it pass.
    EXPECT_EQ(720 * y / x, 540);
}

// The counter in each frame-exact container the player opens.
struct Container {
    const char* file;
    const char* codecs;
    REFERENCE_TIME firstFrame; // where the muxer put frame 0
};
const Container kExact[] = {
    {"counter.avi", "-c:v mjpeg -q:v 2 -c:a pcm_s16le", 0},
    {"counter.wmv", "-c:v wmv2 -q:v 2 -c:a wmav2", 460000}, // the sound lasts longer
    {"counter.mov", "-c:v mjpeg -q:v 2 -c:a pcm_s16le", 0},
};

class AFilterGraphOnAContainer : public AFilterGraph,
                                 public testing::WithParamInterface<Container> {};

TEST_P(AFilterGraphOnAContainer, holdsTheFrameAtTheSoughtPosition) {
    std::string args = CounterArgs(4);
    args.replace(args.find("-c:v mjpeg"), std::string::npos, GetParam().codecs);
    ASSERT_EQ(S_OK, Render(MakeMediaFile(MediaDir(), GetParam().file, args)));
    ShowInOwner();
    REFERENCE_TIME latest = 0;
    ASSERT_EQ(S_OK, m_seeking->GetAvailable(nullptr, &latest));
    // The frame showing at a position of the file's own time line.
    auto frameAt = [&](REFERENCE_TIME at) {
        // Worked out from the first frame's time: position 10080000 is frame 25 in the AVI file,
        // but frame 24 in the WMV file, (10080000 - 460000) / 400000. The clamp gives frame 0 for
        // a position before the first picture, and frame 99 for the end, where nothing new starts.
        return int(std::clamp<REFERENCE_TIME>((at - GetParam().firstFrame) / kFrame, 0, 99));
    };
    // Covers the inside of a frame, an exact frame boundary, jumps forwards and backwards, and the
    // end. The last entry is the one checked again after the loop.
    const REFERENCE_TIME positions[] = {
        0,
        25 * kFrame + kFrame / 5,
        62 * kFrame + kFrame / 2,
        10 * kFrame, // backwards
        latest,      // the end holds the last frame
        97 * kFrame + kFrame / 2,
    };
    for (REFERENCE_TIME at : positions) {
        ASSERT_EQ(S_OK, Hold(at)) << at;
        ASSERT_EQ(S_OK, m_control->Run()); // running with stop = current keeps the frame
        EXPECT_EQ(at, Position());
        EXPECT_EQ(frameAt(at), ShownFrame()) << "held at " << at;
    }
    // Time for five frames to pass: if the graph were playing, the picture and the position would
    // both have moved on.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_EQ(frameAt(97 * kFrame + kFrame / 2), ShownFrame()) << "a held frame stays";
    EXPECT_EQ(97 * kFrame + kFrame / 2, Position());

    // Still running: a stop at the end plays on from the held position.
    REFERENCE_TIME from = 20 * kFrame, to = latest;
    // No new Run is needed: the graph is still in the running state and only had no segment left
    // to play.
    ASSERT_EQ(S_OK, m_seeking->SetPositions(&from, AM_SEEKING_AbsolutePositioning, &to,
                                            AM_SEEKING_AbsolutePositioning));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_GT(Position(), from);
}

INSTANTIATE_TEST_SUITE_P(Containers, AFilterGraphOnAContainer, testing::ValuesIn(kExact),
                         [](const testing::TestParamInfo<Container>& info) {
                             std::string name = info.param.file;
                             // Names each test after the file's extension, so every row needs a
                             // different one; counter.wmv becomes "wmv".
                             return name.substr(name.find('.') + 1);
                         });

// Accepted: the program stream demuxer seeks by estimated byte offsets, so a
// held frame may be some frames away from the position (measured: 12 early
// near the start, up to 9 late elsewhere). The position itself is exact.
TEST_F(AFilterGraph, holdsAFrameNearThePositionInAProgramStream) {
    ASSERT_EQ(S_OK, Render(ProgramStreamCounter()));
    ShowInOwner();
    for (int frame : {0, 13, 37, 62, 90, 30, 5}) {
        // The middle of the frame, half a frame from either neighbour, so the expected number is
        // not in doubt.
        const REFERENCE_TIME at = frame * kFrame + kFrame / 2;
        ASSERT_EQ(S_OK, Hold(at));
        EXPECT_EQ(at, Position());
        // The allowance of 15 frames lies a little above the largest distance given in the comment
        // before the test.
        EXPECT_NEAR(frame, ShownFrame(), 15) << "held at " << at;
    }
}

TEST_F(AFilterGraph, playsOnToTheEndAndReportsTheEndAsThePosition) {
    ASSERT_EQ(S_OK, Render(ShortCounter()));
    ShowInOwner();
    REFERENCE_TIME latest = 0;
    ASSERT_EQ(S_OK, m_seeking->GetAvailable(nullptr, &latest));
    // From frame 5 to the end is 20 frames, about 0.8 seconds of playing.
    REFERENCE_TIME start = 5 * kFrame, stop = latest;
    ASSERT_EQ(S_OK, m_seeking->SetPositions(&start, AM_SEEKING_AbsolutePositioning, &stop,
                                            AM_SEEKING_AbsolutePositioning));
    ASSERT_EQ(S_OK, m_control->Run());
    REFERENCE_TIME seen = 0;
    int moving = 0;
    // Asks at least 10 milliseconds apart, up to 300 times, so a graph that stalls fails the
    // checks below after a few seconds and does not hang the test.
    for (int i = 0; i < 300 && seen < latest; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        REFERENCE_TIME now = Position();
        EXPECT_GE(now, seen);
        // Counts the polls that saw progress. More than five show that the position moves along
        // during playing and does not jump straight to the end.
        moving += now > seen;
        seen = now;
    }
    EXPECT_EQ(latest, seen);
    EXPECT_GT(moving, 5);
    // Not exactly 24: frames are painted only when this thread pumps, so the test asks just for
    // one close to the end.
    EXPECT_GE(ShownFrame(), 20) << "the frames shown advanced";
}

TEST_F(AFilterGraph, endsASegmentAtItsStopPosition) {
    ASSERT_EQ(S_OK, Render(ShortCounter()));
    ShowInOwner();
    // Seven frames, 5 to 11, about 280 milliseconds; frame 12 would start exactly at the stop.
    REFERENCE_TIME start = 5 * kFrame, stop = 12 * kFrame;
    ASSERT_EQ(S_OK, m_seeking->SetPositions(&start, AM_SEEKING_AbsolutePositioning, &stop,
                                            AM_SEEKING_AbsolutePositioning));
    ASSERT_EQ(S_OK, m_control->Run());
    REFERENCE_TIME seen = 0;
    for (int i = 0; i < 200 && seen < stop; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        seen = Position();
    }
    // The position must end on the stop itself, neither short of it nor past it.
    EXPECT_EQ(stop, seen);
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_EQ(stop, Position()) << "nothing plays past the stop";
    EXPECT_EQ(11, ShownFrame()); // the last frame that starts before the stop
}

// The player's sequence: open (the first frame prerolled), hold it, play on
// from it, play to the end, hold the end, go back. The holds at the first
// frame after opening and at the end after playing to it need no seek; they
// must show the same frames a seek would.
TEST_F(AFilterGraph, holdsTheFirstFrameAfterOpeningAndTheLastAfterPlayingToTheEnd) {
    ASSERT_EQ(S_OK, Render(ShortCounter()));
    ShowInOwner();
    REFERENCE_TIME latest = 0;
    ASSERT_EQ(S_OK, m_seeking->GetAvailable(nullptr, &latest));
    ASSERT_EQ(S_OK, Hold(0));
    ASSERT_EQ(S_OK, m_control->Run());
    EXPECT_EQ(0, ShownFrame());
    // Opens the segment up again from the same place. The graph has been running since the hold,
    // so it starts to play at once.
    REFERENCE_TIME from = 0, to = latest;
    ASSERT_EQ(S_OK, m_seeking->SetPositions(&from, AM_SEEKING_AbsolutePositioning, &to,
                                            AM_SEEKING_AbsolutePositioning));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_GT(Position(), 0) << "plays on from the first frame";
    for (int i = 0; i < 300 && Position() < latest; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    // The hold below is only the case without a seek if playing has really reached the end.
    ASSERT_EQ(latest, Position());

    ASSERT_EQ(S_OK, Hold(latest));
    EXPECT_EQ(latest, Position());
    EXPECT_EQ(24, ShownFrame()) << "the last picture";
    OAFilterState state = State_Stopped;
    // A timeout of 0 asks without waiting, so S_OK means the change of state is already complete.
    // The variable starts as State_Stopped, so the running state must come from the call.
    EXPECT_EQ(S_OK, m_control->GetState(0, &state)) << "settled, not between states";
    EXPECT_EQ(State_Running, state);
    // Holds elsewhere, and at the end again, seek as before.
    const struct {
        // The graph is already running, so each hold takes effect without another Run. The end
        // appears again here, this time reached from elsewhere.
        REFERENCE_TIME at;
        int frame;
    } holds[] = {{10 * kFrame, 10}, {latest, 24}, {0, 0}};
    for (const auto& hold : holds) {
        ASSERT_EQ(S_OK, Hold(hold.at));
        EXPECT_EQ(hold.frame, ShownFrame()) << "held at " << hold.at;
    }
    from = 5 * kFrame;
    // The stop is still the end of the file, but the start is new: the position must move on from
    // frame 5, and not answer with the end reached earlier.
    ASSERT_EQ(S_OK, m_seeking->SetPositions(&from, AM_SEEKING_AbsolutePositioning, &to,
                                            AM_SEEKING_AbsolutePositioning));
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_GT(Position(), from);
    EXPECT_LT(Position(), latest) << "a new segment, not the end played before";
}

// The renderer samples the frame as StretchDIBits does (nearest neighbour,
// pixel centres), at sizes smaller and larger than the frame.
TEST_F(AFilterGraph, scalesTheFrameToItsWindowAsStretchDIBitsDoes) {
    ASSERT_EQ(S_OK, Render(MakeMediaFile(MediaDir(), "pattern.avi",
                                         "-f lavfi -i testsrc=size=160x120:rate=25:duration=1 "
                                         "-c:v mjpeg -q:v 2")));
    // Twice the frame's size, so that the largest window tried below still fits and the whole of
    // it is captured.
    ASSERT_TRUE(MoveWindow(m_owner, 0, 0, 2 * kWidth, 2 * kHeight, TRUE));
    ShowInOwner();
    qvlt::headless::PumpUntilIdle();
    const qvlt::headless::Picture shown = qvlt::headless::Capture(m_owner);
    ASSERT_GE(shown.width, kWidth);
    // At the frame's own size the window shows the frame itself.
    std::vector<uint32_t> frame(size_t(kWidth) * kHeight);
    // The reference picture is read from the screen at one to one. The comparison is then about
    // scaling alone, whatever the decoder made of the colours.
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            frame[size_t(y) * kWidth + x] = shown.At(x, y);
            ASSERT_EQ(0u, shown.At(x, y) >> 24) << "the x byte of blue-green-red-x is no colour";
        }
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    // Smaller in both directions, a single pixel, one column wider, larger by an uneven factor,
    // and exactly double.
    const SIZE sizes[] = {
        {97, 61}, {1, 1}, {kWidth + 1, kHeight}, {251, 187}, {2 * kWidth, 2 * kHeight}};
    for (const SIZE& size : sizes) {
        SCOPED_TRACE(std::to_string(size.cx) + " x " + std::to_string(size.cy));
        ASSERT_EQ(S_OK, m_window->SetWindowPosition(0, 0, size.cx, size.cy));
        qvlt::headless::PumpUntilIdle();
        const qvlt::headless::Picture shot = qvlt::headless::Capture(m_owner);
        // What StretchDIBits draws from the frame at that size.
        info.bmiHeader.biWidth = size.cx;
        // A negative height stores the rows from the top down, so that row y of the bitmap is row
        // y of the capture.
        info.bmiHeader.biHeight = -size.cy;
        void* bits = nullptr;
        // The pixels behind bits belong to the bitmap, so they must be compared before
        // DeleteObject.
        HBITMAP bitmap = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
        HDC dc = CreateCompatibleDC(nullptr);
        ASSERT_TRUE(bitmap && bits && dc);
        HGDIOBJ old = SelectObject(dc, bitmap);
        // Same pixel format, with only the size changed to that of the frame, rows again from the
        // top down.
        BITMAPINFO source = info;
        source.bmiHeader.biWidth = kWidth;
        source.bmiHeader.biHeight = -kHeight;
        StretchDIBits(dc, 0, 0, size.cx, size.cy, 0, 0, kWidth, kHeight, frame.data(), &source,
                      DIB_RGB_COLORS, SRCCOPY);
        const auto* expected = static_cast<const uint32_t*>(bits);
        int wrong = 0;
        // The top byte of a bitmap pixel is masked off, as it carries no colour, while the capture
        // has 0 there. Differences are counted, so a bad scale gives one failure and not one for
        // every pixel.
        for (int y = 0; y < size.cy; ++y)
            for (int x = 0; x < size.cx; ++x)
                wrong += shot.At(x, y) != (expected[size_t(y) * size.cx + x] & 0xFFFFFFu);
        EXPECT_EQ(0, wrong);
        // The bitmap has to be taken out of the device context before it can be deleted.
        SelectObject(dc, old);
        DeleteDC(dc);
        DeleteObject(bitmap);
    }
}

// The counters are atomic because the spy may be entered from a streaming thread; that is the very
// thing it is there to detect.
std::atomic<int> g_rendererCalls{0};
std::atomic<int> g_rendererCallsElsewhere{0};
DWORD g_windowThread = 0;
WNDPROC g_rendererProc = nullptr;

// Stands in front of the renderer's own window procedure: it counts the call, notes whether it
// came from another thread than the window's, and passes the message on unchanged.
LRESULT CALLBACK SpyProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    ++g_rendererCalls;
    if (GetCurrentThreadId() != g_windowThread) ++g_rendererCallsElsewhere;
    return CallWindowProcW(g_rendererProc, hwnd, msg, wp, lp);
}

TEST_F(AFilterGraph, paintsFramesOnlyOnTheWindowsThread) {
    ASSERT_EQ(S_OK, Render(Counter()));
    ShowInOwner();
    HWND renderer = ChildWindowFromPoint(m_owner, POINT{kWidth / 2, kHeight / 2});
    // ChildWindowFromPoint returns the parent itself where no child lies at the point, so a result
    // other than null is not enough.
    ASSERT_TRUE(renderer && renderer != m_owner);
    g_windowThread = GetCurrentThreadId();
    g_rendererProc = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrW(renderer, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(SpyProc)));
    qvlt::headless::PumpUntilIdle();
    // Reset after the waiting messages have been handled, so that only calls made from Run onwards
    // count.
    g_rendererCalls = 0;
    ASSERT_EQ(S_OK, m_control->Run());
    std::this_thread::sleep_for(std::chrono::milliseconds(400)); // frames arrive, nobody pumps
    EXPECT_EQ(0, g_rendererCalls) << "a streaming thread called the window";
    // ShownFrame pumps, so this is the first painting since Run. After another 200 milliseconds,
    // about five frames, the next call must show a later one.
    const int before = ShownFrame();
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_GT(ShownFrame(), before) << "the window thread paints newer frames";
    EXPECT_GT(g_rendererCalls, 0);
    EXPECT_EQ(0, g_rendererCallsElsewhere);
    ASSERT_EQ(S_OK, m_control->Pause());
}

// A program waiting for a movie's picture asks the renderer's window.
TEST_F(AFilterGraph, itsWindowTellsHowManyFramesItHasPainted) {
    ASSERT_EQ(S_OK, Render(Counter()));
    ShowInOwner();
    HWND renderer = ChildWindowFromPoint(m_owner, POINT{kWidth / 2, kHeight / 2});
    ASSERT_TRUE(renderer && renderer != m_owner);
    char16_t name[64] = {};
    ASSERT_GT(GetClassNameW(renderer, name, 64), 0);
    EXPECT_EQ(std::u16string(QVLT_VIDEO_RENDERER_CLASS), name);
    // Nothing has pumped messages since the window was shown, so the frame prepared at opening has
    // not been painted.
    EXPECT_EQ(0, SendMessageW(renderer, QVLT_WM_FRAMESPAINTED, 0, 0)) << "nothing painted yet";
    qvlt::headless::PumpUntilIdle();
    // Painting the first frame already counts, so it serves as the base, and playing has to raise
    // the number above it.
    const LRESULT prerolled = SendMessageW(renderer, QVLT_WM_FRAMESPAINTED, 0, 0);
    EXPECT_GE(prerolled, 1);
    ASSERT_EQ(S_OK, m_control->Run());
    // A limit of five seconds, so that a graph which delivers no frames fails the check after the
    // loop and does not wait for ever.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (SendMessageW(renderer, QVLT_WM_FRAMESPAINTED, 0, 0) <= prerolled &&
           std::chrono::steady_clock::now() < end) {
        qvlt::headless::PumpUntilIdle();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_GT(SendMessageW(renderer, QVLT_WM_FRAMESPAINTED, 0, 0), prerolled);
    ASSERT_EQ(S_OK, m_control->Pause());
}

TEST_F(AFilterGraph, mapsTheVolumeBetweenDecibelsAndTheLinearFactor) {
    // The rows follow linear = 10 ^ (hundredths / 2000): -2000 is -20 dB and gives 0.1, and -602
    // gives about 0.5. Zero has no logarithm, so -10000, the lowest value, stands for silence in
    // both directions.
    struct Case {
        LONG hundredthsDb;
        double linear;
    } const cases[] = {{0, 1.0}, {-602, 0.5}, {-2000, 0.1}, {-4000, 0.01}, {-10000, 0.0}};
    for (const Case& c : cases) {
        EXPECT_NEAR(c.linear, qvlt::media::LinearVolume(c.hundredthsDb), 1e-4) << c.hundredthsDb;
        EXPECT_EQ(c.hundredthsDb, qvlt::media::DecibelVolume(c.linear)) << c.linear;
    }
    ASSERT_EQ(S_OK, Render(Counter()));
    // Each value must be read back exactly as it was set, also close to silence, where -9999 and
    // -10000 are nearly the same factor. The variable read starts at 1, which is no accepted
    // volume.
    for (LONG v : {0L, -1L, -602L, -4000L, -9999L, -10000L}) {
        ASSERT_EQ(S_OK, m_audio->put_Volume(v));
        LONG read = 1;
        ASSERT_EQ(S_OK, m_audio->get_Volume(&read));
        EXPECT_EQ(v, read);
    }
    // One step outside either end of the range, -10000 to 0, is refused and not clamped.
    EXPECT_EQ(E_INVALIDARG, m_audio->put_Volume(1));
    EXPECT_EQ(E_INVALIDARG, m_audio->put_Volume(-10001));
}

TEST_F(AFilterGraph, playsASoundWithoutVideoInterfaces) {
    ASSERT_EQ(S_OK, Render(Tone()));
    LONG width = 0, height = 0;
    // The graph hands out the video interfaces even for a sound; it is their methods that answer
    // E_NOINTERFACE. A caller therefore has to look at the result of the call, not at the pointer.
    EXPECT_EQ(E_NOINTERFACE, m_video->GetVideoSize(&width, &height));
    EXPECT_EQ(E_NOINTERFACE, m_window->put_Owner(reinterpret_cast<OAHWND>(m_owner)));
    EXPECT_EQ(S_OK, m_audio->put_Volume(-602));
    ASSERT_EQ(S_OK, m_control->Run());
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_GT(Position(), 0);
}

TEST_F(AFilterGraph, answersOnlyItsOwnInterfaces) {
    const IID unknownInterface{0x6a1c2d3e, 0x0fff, 0x4f00, {0x80, 0, 0x51, 0x56, 0x4c, 0x54, 1, 2}};
    // Starts as something other than null, so the check below proves that the failed query cleared
    // it.
    void* out = this;
    EXPECT_EQ(E_NOINTERFACE, m_graph->QueryInterface(unknownInterface, &out));
    EXPECT_EQ(nullptr, out);
    CComPtr<IUnknown> a, b;
    ASSERT_EQ(S_OK, m_graph.QueryInterface(&a));
    CComPtr<IBasicVideo2> video;
    ASSERT_EQ(S_OK, m_graph.QueryInterface(&video));
    ASSERT_EQ(S_OK, video.QueryInterface(&b));
    // COM's identity rule: asking any interface of an object for IUnknown must give the same
    // pointer.
    EXPECT_EQ(a.Get(), b.Get());
    // Before a file is rendered there is nothing to play or seek.
    CComPtr<IMediaControl> control;
    ASSERT_EQ(S_OK, m_graph.QueryInterface(&control));
    EXPECT_EQ(VFW_E_NOT_CONNECTED, control->Run());
}

void CutToHalf(std::vector<char>& bytes) {
    bytes.resize(bytes.size() / 2);
}
void CutToHeader(std::vector<char>& bytes) {
    // The minimum keeps resize from making a shorter file longer.
    bytes.resize(std::min<size_t>(bytes.size(), 300));
}
void Overwrite(std::vector<char>& bytes) {
    // Changes every seventh byte from 4096 to at most 24096 and leaves the start of the file
    // alone. Flipping all the bits makes sure that each byte touched really differs.
    for (size_t i = 4096; i < bytes.size() && i < 4096 + 20000; i += 7)
        bytes[i] = char(0xff ^ bytes[i]);
}
// Leaves the first 12 bytes as they are and fills the following ones with a fixed pattern, the
// same in each run. A file shorter than that is left as it is.
void OverwriteHeader(std::vector<char>& bytes) {
    for (size_t i = 12; i < bytes.size() && i < 400; ++i)
        bytes[i] = char(i * 37);
}
void Empty(std::vector<char>& bytes) {
    bytes.clear();
}
void Text(std::vector<char>& bytes) {
    const std::string text = "this is not a movie at all, just some words\n";
    bytes.assign(text.begin(), text.end());
}
// Changes nothing, for the row where only the file's name is misleading: an MP3 sound called .avi.
void Keep(std::vector<char>&) {}

TEST_F(AFilterGraph, failsOrPlaysWhatADamagedFileStillHolds) {
    // PlaysOrFails accepts either answer from Render. What such a row checks is that the calls
    // afterwards come back, in time and without a crash.
    enum Outcome { Fails, PlaysOrFails };
    struct Case {
        const char* name;
        std::string (*source)();
        void (*mutate)(std::vector<char>&);
        Outcome outcome;
    } const cases[] = {
        {"cut-half.avi", Counter, CutToHalf, PlaysOrFails},
        {"cut-header.avi", Counter, CutToHeader, PlaysOrFails},
        {"overwritten.avi", Counter, Overwrite, PlaysOrFails},
        {"bad-header.avi", Counter, OverwriteHeader, PlaysOrFails},
        {"sound-named-movie.avi", Tone, Keep, PlaysOrFails},
        {"empty.avi", Counter, Empty, Fails},
        {"text.mpg", Counter, Text, Fails},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = Mutated(c.source(), c.name, c.mutate);
        // The graph from SetUp or from the row before is dropped first, because a graph renders
        // only one file.
        Release();
        ASSERT_EQ(S_OK, m_graph.CoCreateInstance(CLSID_FilterGraph));
        const auto started = std::chrono::steady_clock::now();
        const HRESULT hr = Render(path);
        if (c.outcome == Fails) {
            EXPECT_TRUE(FAILED(hr));
        }
        if (SUCCEEDED(hr)) {
            // A graph without video refuses an owner, and then there is no window to place.
            if (m_window->put_Owner(reinterpret_cast<OAHWND>(m_owner)) == S_OK)
                m_window->SetWindowPosition(0, 0, kWidth, kHeight);
            REFERENCE_TIME latest = 0;
            // The results are not checked, since a damaged file may hold little or nothing to
            // play; latest then stays 0 and the hold below is at the start.
            m_seeking->GetAvailable(nullptr, &latest);
            m_control->Run();
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
            qvlt::headless::PumpUntilIdle();
            Hold(latest / 2);
            // Called for the check inside it: a graph that accepted the file must still be able to
            // tell its position.
            Position();
            qvlt::headless::PumpUntilIdle();
        }
        // Covers opening, playing and seeking together, the fixed wait of 200 milliseconds
        // included, so damage must not lead to a long search through the file.
        EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(8));
        fs::remove(path);
    }
}

} // namespace
