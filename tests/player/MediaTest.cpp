// The player over real files made by ffmpeg, on the headless backend: a video
// whose frames carry their own number (CounterMovieArgs) and a tone, so positions and held frames
// can be checked.
#include "module/player/Media.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>
#include <vector>

#include "backend/headless.h"
#include "module/player/MediaControls.h"
#include "module/runtime/RegistryValue.h"
#include "module/toolkit/SkinButton.h"
#include "tests/support/MediaFiles.h"
#include "tests/support/TempDir.h"

namespace {

namespace fs = std::filesystem;
using qvlt::test::CounterMovieArgs;
using qvlt::test::MakeMediaFile;

// Positions count units of 100 nanoseconds, so one frame is 10000000 / 25.
constexpr int64_t kFrame = 400000; // 25 frames per second
constexpr int64_t kSecond = 10000000;
// The key the player itself keeps its volume under; the volume test reads and writes it directly
// to check both directions.
const char kKey[] = "SOFTWARE\\Veldrian\\RavelinViewerS\\1.0\\CurrentSettings";

std::string MediaDir() {
    return (fs::path(QVLT_BINARY_DIR) / "testmedia" / "player").string();
}

// Motion JPEG stores each frame whole, so any frame can be decoded without its neighbours after a
// seek.
const char kAvi[] = "-c:v mjpeg -q:v 2 -c:a pcm_s16le";

// Long enough for the tests that seek to 2 seconds and step from there.
std::string Counter() {
    return MakeMediaFile(MediaDir(), "counter.avi", CounterMovieArgs("160x120", 4, kAvi));
}
// Used where a test has to reach the end of the stream.
std::string ShortCounter() {
    return MakeMediaFile(MediaDir(), "short.avi", CounterMovieArgs("160x120", 1, kAvi));
}
// A sine tone with no video stream, for the sound-only layout and as a file with the wrong
// extension.
std::string Tone() {
    return MakeMediaFile(MediaDir(), "tone.mp3",
                         "-f lavfi -i sine=frequency=440:sample_rate=44100:duration=2 -c:a "
                         "libmp3lame");
}

// Copies source through mutate into a new file and returns its path. The source stays as it was,
// since other tests use it too; the process id in the name keeps parallel runs apart. The caller
// removes the copy.
std::string Mutated(const std::string& source, const std::string& name,
                    void (*mutate)(std::vector<char>&)) {
    std::ifstream in(source, std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    mutate(bytes);
    const std::string path = MediaDir() + "/" + std::to_string(getpid()) + "-" + name;
    // The unnamed stream is destroyed at the end of this statement, so the file is flushed and
    // closed before a player opens it.
    std::ofstream(path, std::ios::binary).write(bytes.data(), std::streamsize(bytes.size()));
    return path;
}

LRESULT CALLBACK CanvasProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    return DefWindowProcW(hwnd, msg, wp, lp);
}

// Pumps the window thread until done() or the timeout.
template <class F> bool PumpUntil(F done, int ms = 8000) {
    // The steady clock keeps the timeout right even if the system time is changed during the wait.
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (std::chrono::steady_clock::now() < end) {
        qvlt::headless::PumpUntilIdle();
        if (done()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // One last look, for a condition that came true during the final sleep.
    return done();
}

// The window's rectangle in its parent's client coordinates. MapWindowPoints takes the RECT as two
// points, the top left and bottom right corners, and a null source window means screen
// coordinates.
RECT InParent(HWND hwnd) {
    RECT r{};
    GetWindowRect(hwnd, &r);
    MapWindowPoints(nullptr, GetParent(hwnd), reinterpret_cast<POINT*>(&r), 2);
    return r;
}

// A name without a control gives false, the same as a hidden button.
bool Visible(const char* name) {
    CSkinButton* button = FindMediaControl(name);
    // Its own visibility: the player window is hidden until a file opens.
    return button && (GetWindowLongW(button->GetHwnd(), GWL_STYLE) & WS_VISIBLE);
}

// Fixture with a ready player in a 500 x 400 canvas and a registry file of its own, so a volume
// saved by one test does not reach the next. Messages are sent straight to the bar, and the tests
// read the public fields of CMedia to see the effect.
class APlayer : public testing::Test {
protected:
    void SetUp() override {
        // Set before the player exists, so that its registry reads and writes go to the temporary
        // file.
        setenv("QVLT_REGISTRY_FILE", m_dir.Path("registry.txt").c_str(), 1);
        WNDCLASSEXW wc{};
        wc.cbSize = sizeof wc;
        wc.lpfnWndProc = CanvasProc;
        wc.hInstance = GetModuleHandleW(nullptr);
        wc.lpszClassName = u"PlayerCanvas";
        // The result is ignored: the class stays registered after the first test of a process, and
        // registering it again fails without harm.
        RegisterClassExW(&wc);
        // A popup without a border, so its client area is the full 500 x 400 that the expected
        // rectangles are worked out from.
        m_canvas = CreateWindowExW(0, u"PlayerCanvas", u"", WS_POPUP | WS_VISIBLE, 0, 0, 500, 400,
                                   nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
        ASSERT_TRUE(m_canvas);
        m_media = std::make_unique<CMedia>();
        ASSERT_EQ(1, m_media->InitMovie());
        ASSERT_TRUE(m_media->CreateMovieView(GetModuleHandleW(nullptr), m_canvas));
        m_bar = m_media->m_wndBar.GetHwnd();
        ASSERT_TRUE(m_bar);
    }
    void TearDown() override {
        // Null after the test that frees the movie itself.
        if (m_media) {
            m_media->CloseMovie();
            m_media->FreeMovie();
            m_media.reset();
        }
        // The controls are registered in a global map. An entry left behind would let
        // FindMediaControl return a button of a player that is gone.
        EXPECT_TRUE(g_mapMediaControls.empty());
        DestroyWindow(m_canvas);
        qvlt::headless::PumpUntilIdle();
    }
    // A failed ASSERT here leaves only this helper; the calling test goes on.
    void Open(const std::string& path, int sound = 0) {
        ASSERT_TRUE(m_media->OpenMovie(path, sound, 1, 0)) << path;
        qvlt::headless::PumpUntilIdle();
    }
    // Acts like a press of the button with this id. SendMessageW returns after the bar has handled
    // it, and the pump then takes care of posted messages such as repaints.
    void Command(int id) {
        SendMessageW(m_bar, WM_COMMAND, WPARAM(id), 0);
        qvlt::headless::PumpUntilIdle();
    }
    void Stop() { Command(IDC_MEDIA_STOP); }
    // The frame number the video area shows now.
    int ShownFrame() {
        // Paints what is pending first, so the capture shows the frame of the latest seek. The
        // number is then read from the red of two pixels in the middle row, at a quarter and three
        // quarters of the width.
        qvlt::headless::PumpUntilIdle();
        HWND video = m_media->m_wndVideo.GetHwnd();
        const qvlt::headless::Picture shot = qvlt::headless::Capture(video);
        auto red = [&](int x) { return int((shot.At(x, shot.height / 2) >> 16) & 0xff); };
        return qvlt::test::CounterFromReds(red(shot.width / 4), red(shot.width * 3 / 4));
    }

    qvlt::test::TempDir m_dir{"player"};
    HWND m_canvas = nullptr;
    HWND m_bar = nullptr;
    std::unique_ptr<CMedia> m_media;
};

TEST_F(APlayer, keepsItsVolumeInTheRegistryWithinZeroToOneHundred) {
    EXPECT_EQ(100, m_media->LoadVolumeSetting()); // nothing saved yet
    m_media->SaveVolumeSetting(37);
    EXPECT_EQ(37u, ReadRegistryDword(HKEY_CURRENT_USER, kKey, "CurVolume", 0));
    EXPECT_EQ(37, m_media->LoadVolumeSetting());
    // Written past SaveVolumeSetting to get an out-of-range value into the registry; loading must
    // bring it down to 100.
    ASSERT_TRUE(WriteRegistryDword(HKEY_CURRENT_USER, kKey, "CurVolume", 150));
    EXPECT_EQ(100, m_media->LoadVolumeSetting());
    m_media->SaveVolumeSetting(-1); // what GetVolume gives without sound
    EXPECT_EQ(100u, ReadRegistryDword(HKEY_CURRENT_USER, kKey, "CurVolume", 0));
}

TEST_F(APlayer, laysTheBarOutForItsWidthAndAgainAfterAResize) {
    EXPECT_EQ(320, m_media->m_nBarWidth);
    EXPECT_EQ(288, InParent(FindMediaControl("Back")->GetHwnd()).left);
    EXPECT_EQ(303, InParent(FindMediaControl("Next")->GetHwnd()).left);
    EXPECT_TRUE(Visible("Play"));
    EXPECT_FALSE(Visible("Stop"));

    // The height of 316 is 300 rows of video and 16 of bar. The right-hand buttons move with the
    // width: Back to 500 - 32 = 468, Next to 500 - 17 = 483.
    SendMessageW(m_media->m_wndPlayer.GetHwnd(), WM_SIZE, 0, MAKELPARAM(500, 316));
    EXPECT_EQ(500, m_media->m_nBarWidth);
    const RECT bar = InParent(m_bar);
    EXPECT_EQ(0, bar.left);
    EXPECT_EQ(300, bar.top);
    EXPECT_EQ(500, bar.right);
    EXPECT_EQ(316, bar.bottom);
    EXPECT_EQ(468, InParent(FindMediaControl("Back")->GetHwnd()).left);
    EXPECT_EQ(483, InParent(FindMediaControl("Next")->GetHwnd()).left);
    const RECT video = InParent(m_media->m_wndVideo.GetHwnd());
    EXPECT_EQ(500, video.right);
    EXPECT_EQ(300, video.bottom);
}

// The player has a 2-pixel edge on each side, which leaves 496 of 500 for the picture. 496 * 480 /
// 640 is 372 rows; with 16 for the bar and 4 for the edges that makes 392, and (400 - 392) / 2
// puts the top at 4.
TEST_F(APlayer, fitsA640By480VideoIntoTheCanvasCentred) {
    Open(MakeMediaFile(MediaDir(), "vga.avi", CounterMovieArgs("640x480", 1, kAvi)));
    EXPECT_EQ(640, m_media->m_nVideoWidth);
    EXPECT_EQ(480, m_media->m_nVideoHeight);
    const RECT player = InParent(m_media->m_wndPlayer.GetHwnd());
    EXPECT_EQ(0, player.left);
    EXPECT_EQ(4, player.top);
    EXPECT_EQ(500, player.right - player.left);
    EXPECT_EQ(392, player.bottom - player.top);
    EXPECT_TRUE(IsWindowVisible(m_media->m_wndPlayer.GetHwnd()));
    EXPECT_EQ(496, m_media->m_nBarWidth);
}

// Pixels of 8:9 make 720 x 480 a 4:3 picture. The width is kept and the height grows to 720 * 3 /
// 4 = 540.
TEST_F(APlayer, showsAVideoAtItsPreferredAspect) {
    Open(MakeMediaFile(
        MediaDir(), "wide.mkv",
        CounterMovieArgs("720x480", 1, "-vf setsar=8/9 -c:v mjpeg -q:v 2 -c:a pcm_s16le")));
    EXPECT_EQ(720, m_media->m_nVideoWidth);
    EXPECT_EQ(540, m_media->m_nVideoHeight);
}

TEST_F(APlayer, showsTheSoundPictureAboveTheBarAndNoVideo) {
    Open(Tone(), 1);
    EXPECT_EQ(320, m_media->m_nVideoWidth);
    EXPECT_FALSE(IsWindowVisible(m_media->m_wndVideo.GetHwnd()));
    EXPECT_TRUE(IsWindowVisible(m_bar));
    const RECT player = InParent(m_media->m_wndPlayer.GetHwnd());
    // 320 + 4 for the edges across; 240 + 16 for the bar + 4 down.
    EXPECT_EQ(324, player.right - player.left);
    EXPECT_EQ(260, player.bottom - player.top);
}

// Where the player goes for each way of showing and each canvas: a video
// fitted width first, then height, above its bar; a MOV file as a fixed
// 320 x 240 picture without bar or video; no picture at all only the bar.
TEST_F(APlayer, placesItselfForEachWayOfShowingAndEachCanvas) {
    struct Case {
        const char* name;
        int canvasW, canvasH;
        // Handed to OpenMovie as its last two arguments.
        int showPicture, mov;
        RECT player; // in the canvas; empty when hidden
        bool bar, video;
    };
    // Each rectangle is the picture plus 4 for the edges, centred in the canvas. Room to spare:
    // (500 - 324) / 2 = 88 and (400 - 244) / 2 = 78. Low canvas: 100 - 4 - 16 leaves 80 rows, so
    // 106 + 4 = 110 wide at (500 - 110) / 2 = 195.
    const Case cases[] = {
        {"mov, room to spare", 500, 400, 1, 1, {88, 78, 88 + 324, 78 + 244}, false, false},
        // 320 x 240 into 196 x 146: 196 x 147 by the width, then 194 x 146.
        {"mov, small canvas", 200, 150, 1, 1, {1, 0, 1 + 198, 150}, false, false},
        // 160 x 120 into 496 x 80: 106 x 80 by the height.
        {"video, low canvas", 500, 100, 1, 0, {195, 0, 195 + 110, 100}, true, true},
        {"no picture", 500, 400, 0, 0, {}, true, true},
    };
    const std::string path = Counter();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The canvas needs its size before OpenMovie, because the expected place follows from it.
        MoveWindow(m_canvas, 0, 0, c.canvasW, c.canvasH, TRUE);
        ASSERT_TRUE(m_media->OpenMovie(path, 0, c.showPicture, c.mov));
        qvlt::headless::PumpUntilIdle();
        HWND player = m_media->m_wndPlayer.GetHwnd();
        // An empty rectangle stands for a hidden player; the bar then sits at the top left of its
        // parent.
        if (IsRectEmpty(&c.player)) {
            EXPECT_FALSE(IsWindowVisible(player));
            const RECT bar = InParent(m_bar);
            EXPECT_EQ(0, bar.left);
            EXPECT_EQ(0, bar.top);
            EXPECT_EQ(m_media->m_nBarWidth, bar.right);
            EXPECT_EQ(kBarHeight, bar.bottom);
        } else {
            EXPECT_TRUE(IsWindowVisible(player));
            const RECT at = InParent(player);
            EXPECT_EQ(c.player.left, at.left);
            EXPECT_EQ(c.player.top, at.top);
            EXPECT_EQ(c.player.right, at.right);
            EXPECT_EQ(c.player.bottom, at.bottom);
        }
        // Checks the style bit rather than IsWindowVisible, which would be false for the bar
        // whenever the player around it is hidden.
        EXPECT_EQ(c.bar, (GetWindowLongW(m_bar, GWL_STYLE) & WS_VISIBLE) != 0);
        EXPECT_EQ(c.video,
                  (GetWindowLongW(m_media->m_wndVideo.GetHwnd(), GWL_STYLE) & WS_VISIBLE) != 0);
        m_media->CloseMovie();
    }
}

TEST_F(APlayer, clampsSeeksToTheFileAndHoldsTheFrameAtThePositionWhileStopped) {
    Open(Counter());
    EXPECT_TRUE(Visible("Stop")) << "opening plays";
    // While playing, the position would move on between a seek and its check.
    Stop();
    EXPECT_EQ(0, m_media->m_bPlaying);
    // SeekFrame takes a time, not a frame number: frame 37 starts at 37 * 400000 = 14800000, or
    // 1.48 seconds.
    m_media->SeekFrame(37 * kFrame);
    EXPECT_EQ(37 * kFrame, m_media->GetCurrentPos());
    EXPECT_EQ(37, ShownFrame());
    m_media->SeekFrame(m_media->m_llDuration + 10 * kSecond);
    EXPECT_EQ(m_media->m_llDuration, m_media->GetCurrentPos());
    m_media->SeekFrame(-kSecond);
    EXPECT_EQ(0, m_media->GetCurrentPos());
    EXPECT_EQ(0, ShownFrame());
}

TEST_F(APlayer, switchesToPlayAtTheEndOfTheStream) {
    Open(ShortCounter());
    ASSERT_TRUE(Visible("Stop"));
    // The switch arrives as a message from the worker thread, so this thread has to pump while it
    // waits.
    ASSERT_TRUE(PumpUntil([] { return Visible("Play"); }));
    EXPECT_FALSE(Visible("Stop"));
    EXPECT_EQ(0, m_media->m_bPlaying);
    EXPECT_EQ(m_media->m_llDuration, m_media->GetCurrentPos());
    // Play at the end starts again.
    Command(IDC_MEDIA_PLAY);
    // Playback is running again, so the position is only required to be near the start, not
    // exactly 0.
    EXPECT_LT(m_media->GetCurrentPos(), m_media->m_llDuration / 2);
}

TEST_F(APlayer, startsASecondFileFromZeroWithTheSavedVolume) {
    Open(Counter());
    m_media->SeekFrame(2 * kSecond);
    // Only saved, not set on the open movie: the 40 read below shows that opening a file loads the
    // setting.
    m_media->SaveVolumeSetting(40);
    // Opened over the first file without CloseMovie in between.
    Open(ShortCounter());
    EXPECT_LT(m_media->GetCurrentPos(), kSecond / 2);
    EXPECT_EQ(40, m_media->GetVolume());
    EXPECT_EQ(1, m_media->m_bOpened);
}

TEST_F(APlayer, stepsBackOnceAtOnceAndEveryPollAfterTheTenth) {
    Open(Counter());
    // With the worker still running, its own polls would add to the count and the steps below
    // would come too early.
    m_media->m_thread.Pause(); // the test runs the polls itself
    Stop();
    m_media->SeekFrame(2 * kSecond);
    // The press itself makes the first step. The next ten polls leave the position alone, and from
    // the eleventh on each poll steps once, much like the delay before a held key repeats.
    Command(IDC_MEDIA_BACK);
    EXPECT_EQ(1, m_media->m_bBackHeld);
    EXPECT_EQ(2 * kSecond - kMediaStep, m_media->GetCurrentPos());
    for (int poll = 1; poll <= 10; ++poll) {
        CMedia::PollPlayback(m_media.get());
        EXPECT_EQ(2 * kSecond - kMediaStep, m_media->GetCurrentPos()) << "poll " << poll;
    }
    CMedia::PollPlayback(m_media.get());
    EXPECT_EQ(2 * kSecond - 2 * kMediaStep, m_media->GetCurrentPos());
    CMedia::PollPlayback(m_media.get());
    EXPECT_EQ(2 * kSecond - 3 * kMediaStep, m_media->GetCurrentPos());
    // The release ends the hold although x 290 lies beyond this 160-pixel bar.
    SendMessageW(m_bar, WM_LBUTTONUP, 0, MAKELPARAM(290, 8));
    EXPECT_EQ(0, m_media->m_bBackHeld);
    EXPECT_EQ(0, m_media->m_bPlaying);
    EXPECT_TRUE(Visible("Play"));
}

TEST_F(APlayer, stepsForwardWhileNextIsHeldAndStopsOnRelease) {
    Open(Counter());
    m_media->m_thread.Pause(); // the test runs the polls itself
    Stop();
    m_media->SeekFrame(kSecond);
    Command(IDC_MEDIA_NEXT);
    EXPECT_EQ(1, m_media->m_bNextHeld);
    EXPECT_EQ(0, m_media->m_bBackHeld);
    EXPECT_EQ(kSecond + kMediaStep, m_media->GetCurrentPos());
    // Again ten polls without a step; the one after the loop moves.
    for (int poll = 1; poll <= 10; ++poll)
        CMedia::PollPlayback(m_media.get());
    EXPECT_EQ(kSecond + kMediaStep, m_media->GetCurrentPos());
    CMedia::PollPlayback(m_media.get());
    EXPECT_EQ(kSecond + 2 * kMediaStep, m_media->GetCurrentPos());
    SendMessageW(m_bar, WM_LBUTTONUP, 0, MAKELPARAM(300, 8));
    EXPECT_EQ(0, m_media->m_bNextHeld);
    // A poll after the release must not step any more.
    CMedia::PollPlayback(m_media.get());
    EXPECT_EQ(kSecond + 2 * kMediaStep, m_media->GetCurrentPos());
}

// A click on the rail takes the thumb along but seeks only when there is a
// rail to seek along: a bar wider than 80 pixels.
TEST_F(APlayer, aClickOnTheRailSeeksOnlyOnABarWiderThan80Pixels) {
    struct Case {
        int barWidth;
        bool seeks;
    };
    // The rail is the bar width less 80, so 81 leaves a single pixel and 80 leaves none.
    const Case cases[] = {{160, true}, {81, true}, {80, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.barWidth);
        Open(Counter());
        m_media->m_thread.Pause();
        Stop();
        SendMessageW(m_media->m_wndPlayer.GetHwnd(), WM_SIZE, 0,
                     MAKELPARAM(c.barWidth, 120 + kBarHeight));
        ASSERT_EQ(c.barWidth, m_media->m_nBarWidth);
        // Taken while stopped and with the worker paused, so only the click can change the
        // position.
        const int64_t before = m_media->GetCurrentPos();
        // Five pixels past the rail's end at barWidth - 40, yet still accepted as a click on it.
        // On the 160 bar, x 125 is held to 120, the end of the file.
        SendMessageW(m_bar, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(c.barWidth - 35, 8));
        EXPECT_EQ(1, m_media->m_bDragThumb);
        const int64_t after = m_media->GetCurrentPos();
        EXPECT_EQ(c.seeks, after != before) << before << " " << after;
        SendMessageW(m_bar, WM_LBUTTONUP, 0, MAKELPARAM(0, 8));
        // Undoes the Pause of this round before the next file is opened.
        m_media->m_thread.Resume();
    }
}

TEST_F(APlayer, jumpsToTheRailPositionOfAClickAndIgnoresClicksBesideTheRail) {
    Open(Counter());
    Stop();
    m_media->SeekFrame(2 * kSecond);
    // Left of the rail, so neither the drag nor a seek may start.
    SendMessageW(m_bar, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(20, 8));
    EXPECT_EQ(0, m_media->m_bDragThumb);
    SendMessageW(m_bar, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(130, 8)); // B - 30
    EXPECT_EQ(0, m_media->m_bDragThumb);
    EXPECT_EQ(2 * kSecond, m_media->GetCurrentPos());

    // 35 lies before the rail's start at 40 but is still accepted, and counts as 40. The thumb's
    // left edge is 6 pixels before its position, so it lands on 34.
    SendMessageW(m_bar, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(35, 8));
    EXPECT_EQ(1, m_media->m_bDragThumb);
    EXPECT_EQ(0, m_media->GetCurrentPos());
    EXPECT_EQ(34, InParent(FindMediaControl("Thumb")->GetHwnd()).left);
    // The bar is as wide as the 160-pixel video: the rail runs 40 to 120.
    ASSERT_EQ(160, m_media->m_nBarWidth);
    // Halfway along: (80 - 40) of 80 pixels is half the duration.
    SendMessageW(m_bar, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(80, 8));
    EXPECT_EQ(m_media->m_llDuration / 2, m_media->GetCurrentPos());
    EXPECT_EQ(74, InParent(FindMediaControl("Thumb")->GetHwnd()).left);
    // A drag may leave the bar; x is held to the rail's end at 120, which puts the thumb at 114.
    SendMessageW(m_bar, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(300, 8));
    EXPECT_EQ(m_media->m_llDuration, m_media->GetCurrentPos());
    EXPECT_EQ(114, InParent(FindMediaControl("Thumb")->GetHwnd()).left);
    SendMessageW(m_bar, WM_LBUTTONUP, 0, MAKELPARAM(80, 8));
    EXPECT_EQ(0, m_media->m_bDragThumb);
}

TEST_F(APlayer, setsTheVolumeFromThePopupAndSavesItOnRelease) {
    Open(Counter());
    m_media->SaveVolumeSetting(50);
    Command(IDC_MEDIA_VOLUME);
    HWND popup = m_media->m_wndVolume.GetHwnd();
    ASSERT_TRUE(popup);
    RECT r{};
    GetWindowRect(popup, &r);
    EXPECT_EQ(20, r.right - r.left);
    EXPECT_EQ(120, r.bottom - r.top);
    ASSERT_NE(nullptr, FindMediaControl("VolumeThumb"));
    EXPECT_EQ(50, m_media->GetVolume());
    POINT cursor{};
    GetCursorPos(&cursor);
    EXPECT_EQ(r.right - 2, cursor.x);
    // The cursor is placed on the thumb for the saved volume of 50, so the drag starts from the
    // current value.
    EXPECT_EQ(r.top + 9 + 51, cursor.y); // (120 - 18) * 50 / 100

    // The bar gets the moves, not the popup, and the volume is 110 - y held to 1 to 100: y 60
    // gives 50, y 300 gives 1. The last pair leaves 10, the value the release saves.
    const int moves[][2] = {{-40, 100}, {60, 50}, {300, 1}, {100, 10}};
    for (const auto& m : moves) {
        SendMessageW(m_bar, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(0, m[0]));
        EXPECT_EQ(m[1], m_media->GetVolume()) << "y " << m[0];
    }
    SendMessageW(m_bar, WM_LBUTTONUP, 0, MAKELPARAM(0, 100));
    qvlt::headless::PumpUntilIdle();
    // The release also destroys the popup and takes its thumb out of the control map.
    EXPECT_FALSE(IsWindow(popup));
    EXPECT_EQ(nullptr, FindMediaControl("VolumeThumb"));
    EXPECT_EQ(10, m_media->LoadVolumeSetting());
}

TEST_F(APlayer, setsZeroPercentAsAlmostSilent) {
    Open(Counter());
    // 0 percent becomes the floor of -9999, a level of its own, and must read back as 0 rather
    // than 1.
    m_media->SetVolume(0);
    EXPECT_EQ(0, m_media->GetVolume());
    m_media->SetVolume(50);
    EXPECT_EQ(50, m_media->GetVolume());
}

// The worker sends the bar Stop at the end while the window's thread pauses it.
TEST_F(APlayer, freesTheMovieWhileThePollSendsStop) {
    const std::string path = ShortCounter();
    for (int round = 0; round < 6; ++round) {
        // Each round frees its player, so from the second round on a new one is built. The bar's
        // handle belongs to the old player and is fetched again.
        if (!m_media) {
            m_media = std::make_unique<CMedia>();
            ASSERT_EQ(1, m_media->InitMovie());
            ASSERT_TRUE(m_media->CreateMovieView(GetModuleHandleW(nullptr), m_canvas));
            m_bar = m_media->m_wndBar.GetHwnd();
        }
        Open(path);
        // The poll sees the start, then the end, and sends Stop (or is still
        // moving the thumb, also a send); this thread does not pump, so the
        // poll waits inside a send when FreeMovie pauses it.
        PumpUntil([] { return false; }, 150);
        // Goes straight to the end so that the poll has a Stop to send.
        m_media->SeekFrame(m_media->m_llDuration);
        // Waits by sleeping, not with PumpUntil, because pumping would let the worker's send
        // through. The 3 seconds keep a stuck position from hanging the test.
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(3);
        while (m_media->GetCurrentPos() < m_media->m_llDuration &&
               std::chrono::steady_clock::now() < end)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        // The wait grows from 150 to 250 ms over the six rounds, so FreeMovie meets the worker at
        // different moments.
        std::this_thread::sleep_for(std::chrono::milliseconds(150 + 20 * round));
        // Called without CloseMovie and with the file still open.
        m_media->FreeMovie();
        m_media.reset();
        EXPECT_TRUE(g_mapMediaControls.empty());
    }
}

// Keeps the first third: the headers then promise more data than follows.
void CutShort(std::vector<char>& b) {
    b.resize(b.size() / 3);
}
// Spoils one byte in 97 from offset 200 on and leaves the size as it was.
void Overwrite(std::vector<char>& b) {
    for (size_t i = 200; i < b.size(); i += 97)
        b[i] = char(0xA5);
}
// Leaves the first 12 bytes, the RIFF and AVI marks, so the file still looks like an AVI while the
// headers behind them are zero. The min keeps the loop inside files shorter than 600 bytes.
void HeaderGone(std::vector<char>& b) {
    for (size_t i = 12; i < std::min<size_t>(b.size(), 600); ++i)
        b[i] = 0;
}
// For the tone, which is damaged only by its name: MP3 data in a file called .avi.
void Nothing(std::vector<char>&) {}

TEST_F(APlayer, failsOrPlaysWhatItCanOfDamagedFiles) {
    struct Case {
        const char* name;
        std::string source;
        void (*mutate)(std::vector<char>&);
    };
    const Case cases[] = {
        {"cut.avi", Counter(), CutShort},
        {"overwritten.avi", Counter(), Overwrite},
        {"noheader.avi", Counter(), HeaderGone},
        {"sound.avi", Tone(), Nothing},
        {"empty.avi", Counter(), [](std::vector<char>& b) { b.clear(); }},
    };
    for (const Case& c : cases) {
        const std::string path = Mutated(c.source, c.name, c.mutate);
        // Either result is accepted. What counts is that opening, seeking and closing come
        // through, with no negative position and the player closed at the end.
        const bool opened = m_media->OpenMovie(path, 0, 1, 0);
        qvlt::headless::PumpUntilIdle();
        if (opened) {
            m_media->SeekFrame(m_media->m_llDuration / 2);
            EXPECT_GE(m_media->GetCurrentPos(), 0) << c.name;
        }
        // Also called when opening failed, and must leave the player closed then too.
        m_media->CloseMovie();
        EXPECT_EQ(0, m_media->m_bOpened) << c.name;
        fs::remove(path);
    }
    // The player still plays a sound file afterwards.
    Open(Counter());
    // A duration of more than 3 seconds belongs to the intact file, so nothing of the damaged ones
    // has stuck.
    EXPECT_GT(m_media->m_llDuration, 3 * kSecond);
}

} // namespace
