// A movie playing in the large view in a real window on a virtual X server,
// driven with real pointer and keys: the screen shows the frame counter
// advancing and the rail's thumb moving, Stop holds the frame, a click on the
// rail seeks there, and the volume pop-up opened on its button sets the
// volume by a drag. The movie's frames carry their own number
// (CounterMovieArgs); its sound goes to a silent sink.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <future>
#include <memory>
#include <string>
#include <vector>

#include "module/host/QDRDataManager.h"
#include "module/host/TRVStringService.h"
#include "module/largeview/LargeViewModule.h"
#include "module/largeview/TRVImageDlg.h"
#include "module/player/Media.h"
#include "module/player/MediaControls.h"
#include "module/runtime/RegistryValue.h"
#include "module/runtime/TextConvert.h"
#include "module/toolkit/SkinButton.h"
#include "tests/hostapp/HostFixtures.h"
#include "tests/support/MediaFiles.h"
#include "tests/support/display/VirtualDisplay.h"
#include "user/Backend.h"

namespace {

using namespace qvlt::test;

constexpr int64_t kFrame = 400000; // 25 frames per second
// Every wait polls and ends once its condition holds; the bound is generous
// since on a loaded machine the pipeline and the X server can take seconds.
constexpr int kWaitMs = 15000;
const char kSettingsKey[] = "SOFTWARE\\Veldrian\\RavelinViewerS\\1.0\\CurrentSettings";

// The steps run once the modal loop is going, from a timer of this thread.
std::function<void()> g_steps;
void CALLBACK RunSteps(HWND, UINT, UINT_PTR id, DWORD) {
    KillTimer(nullptr, id);
    auto steps = std::move(g_steps);
    if (steps) steps();
}

// A check run from a repeating timer of this thread until it returns true, so
// that the modal loop dispatches in between.
std::function<bool()> g_check;
void CALLBACK RunCheck(HWND, UINT, UINT_PTR id, DWORD) {
    static bool running = false; // the check pumps messages itself
    if (running) return;
    running = true;
    if (!g_check || g_check()) {
        KillTimer(nullptr, id);
        g_check = nullptr;
    }
    running = false;
}

RECT ScreenRect(HWND hwnd) {
    RECT r{};
    GetWindowRect(hwnd, &r);
    return r;
}

HWND Control(const char* name) {
    CSkinButton* button = FindMediaControl(name);
    return button ? button->GetHwnd() : nullptr;
}

// The frame number the screen shows in a video area; -1 where the area does
// not show a counter frame (its bands are grey).
int ShownFrame(const Screen& s, RECT video) {
    const int y = (video.top + video.bottom) / 2, w = video.right - video.left;
    int reds[2];
    for (int half = 0; half < 2; ++half) {
        const uint32_t p = s.At(POINT{video.left + w / 4 + half * w / 2, y});
        const int r = int(p >> 16 & 0xff), g = int(p >> 8 & 0xff), b = int(p & 0xff);
        if (p > 0xFFFFFF || std::abs(r - g) > 12 || std::abs(r - b) > 12) return -1;
        reds[half] = r;
    }
    return CounterFromReds(reds[0], reds[1]);
}

// The centre of the rail's thumb as the screen shows it: the middle of its
// bright pixels on the bar's middle row, right of the Play button and left of
// Back; -1 when none is there.
int ShownThumb(const Screen& s, RECT bar) {
    const int y = bar.top + kBarHeight / 2;
    int lo = -1, hi = -1;
    for (int x = bar.left + 30; x < bar.right - 34; ++x)
        if ((s.At(POINT{x, y}) >> 16 & 0xff) >= 0xc0) {
            if (lo < 0) lo = x;
            hi = x;
        }
    return lo < 0 ? -1 : (lo + hi + 1) / 2;
}

// Pixels of screen `a` in rectangle r equal to those of `b` there.
int Matching(const Screen& a, const Screen& b, RECT r) {
    int n = 0;
    for (int y = r.top; y < r.bottom; ++y)
        for (int x = r.left; x < r.right; ++x)
            n += a.At(POINT{x, y}) == b.At(POINT{x, y});
    return n;
}

int Area(RECT r) {
    return (r.right - r.left) * (r.bottom - r.top);
}

std::string CounterMovie() {
    const std::string dir =
        (std::filesystem::path(QVLT_BINARY_DIR) / "testmedia" / "largeview-display").string();
    // 250 frames: the highest band counts to 15.
    return MakeMediaFile(dir, "counter.avi",
                         CounterMovieArgs("320x240", 10, "-c:v mjpeg -q:v 2 -c:a pcm_s16le"));
}

TEST(PlayedMovieOnDisplay, PlaysStopsOnAFrameSeeksByTheRailAndSetsTheVolumeFromItsPopup) {
    ASSERT_FALSE(UseSharedDisplay().empty()) << "Xvfb did not start";
    ASSERT_STREQ("sdl", qvlt::backend::Current().Name());
    const std::string folder = MakeTempFolder("played"); // also the registry's home
    const std::string movie = CounterMovie();
    CQDRDataManager* manager = CQDRDataManagerFactory::GetDataManager();
    std::vector<CDataNode*> leaves;
    // The movie, then a photo that Right moves on to (missing: it is shown as
    // unreadable, which closes the player all the same).
    const std::string paths[] = {movie, folder + "/after.jpg"};
    for (int i = 0; i < 2; ++i) {
        auto* item = new CQDRDataItem();
        item->SetPathName(paths[i].c_str());
        SYSTEMTIME st{};
        st.wYear = 2006;
        st.wMonth = 7;
        st.wDay = WORD(1 + i);
        item->SetDate(st);
        leaves.push_back(manager->InsertDataItem(item));
    }
    const std::string title =
        Utf8ToAnsi(CTRVStringService::GetInstance()->GetTextU("TRV_TitleBar_LargeView"));

    bool left = false;
    auto scenario = [&] {
        CMedia* media = nullptr;
        ASSERT_TRUE(PumpUntil(
            [&] {
                media = g_pCurrentDlg ? g_pCurrentDlg->m_pMedia : nullptr;
                return media && media->m_bOpened && !VisibleXWindow(title).empty();
            },
            kWaitMs));
        const RECT video = ScreenRect(media->m_wndVideo.GetHwnd());
        const RECT bar = ScreenRect(media->m_wndBar.GetHwnd());
        ASSERT_GT(video.right - video.left, 100);

        // Playing: the counter advances and the thumb's picture moves right.
        Screen first;
        PumpUntil(
            [&] {
                first = Grab();
                return ShownFrame(first, video) >= 0 && ShownThumb(first, bar) >= 0;
            },
            kWaitMs);
        const int firstFrame = ShownFrame(first, video), firstThumb = ShownThumb(first, bar);
        EXPECT_GE(firstFrame, 0);
        EXPECT_GE(firstThumb, 0);
        Screen later;
        EXPECT_TRUE(PumpUntil(
            [&] {
                later = Grab();
                return ShownFrame(later, video) >= firstFrame + 10 &&
                       ShownThumb(later, bar) >= firstThumb + 4;
            },
            kWaitMs))
            << "frames " << firstFrame << " then " << ShownFrame(later, video) << ", thumb at "
            << firstThumb << " then " << ShownThumb(later, bar);

        // Stop holds the frame at the position it stopped at.
        ASSERT_TRUE(ClickOn(Control("Stop")));
        ASSERT_TRUE(PumpUntil([&] { return !media->m_bPlaying; }, kWaitMs));
        const int held = int(media->GetCurrentPos() / kFrame);
        EXPECT_TRUE(
            PumpUntil([&] { return std::abs(ShownFrame(Grab(), video) - held) <= 1; }, kWaitMs))
            << "the frame at " << held << " is not shown";
        const Screen stopped = Grab();
        for (int shot = 0; shot < 3; ++shot) {
            PumpUntil([] { return false; }, 200); // time for frames that must not come
            const Screen now = Grab();
            EXPECT_EQ(ShownFrame(stopped, video), ShownFrame(now, video)) << "shot " << shot;
            EXPECT_EQ(ShownThumb(stopped, bar), ShownThumb(now, bar)) << "shot " << shot;
        }

        // A click on the rail, away from the thumb, holds the frame there.
        const int B = media->m_nBarWidth;
        const int thumbX = ShownThumb(stopped, bar) - bar.left;
        const int railX = thumbX < B / 2 ? kRailStart + (B - kRailStart - kRailEnd) * 3 / 4
                                         : kRailStart + (B - kRailStart - kRailEnd) / 4;
        const int64_t target = RailPositionFromX(railX, media->m_llDuration, B);
        ASSERT_TRUE(ClickAt(bar.left + railX, bar.top + kBarHeight / 2));
        EXPECT_TRUE(PumpUntil(
            [&] {
                return std::abs(media->GetCurrentPos() - target) <= kFrame && !media->m_bDragThumb;
            },
            kWaitMs))
            << "at " << media->GetCurrentPos() << " for " << target;
        EXPECT_TRUE(PumpUntil(
            [&] { return std::abs(ShownFrame(Grab(), video) - int(target / kFrame)) <= 1; },
            kWaitMs))
            << "the frame at " << target / kFrame << " is not shown";
        EXPECT_TRUE(
            PumpUntil([&] { return ShownThumb(Grab(), bar) == bar.left + railX; }, kWaitMs));
        EXPECT_FALSE(media->m_bPlaying);

        // The volume pop-up: pressed on its button it opens with the pointer
        // on its thumb at the saved volume; dragged to y 40 it sets 110 - 40
        // percent, kept on release.
        ASSERT_TRUE(WriteRegistryDword(HKEY_CURRENT_USER, kSettingsKey, "CurVolume", 50));
        const Screen closed = Grab();
        const RECT volume = ScreenRect(Control("Volume"));
        ASSERT_TRUE(MoveTo((volume.left + volume.right) / 2, (volume.top + volume.bottom) / 2));
        ASSERT_TRUE(ButtonDown());
        HWND popup = nullptr;
        EXPECT_TRUE(PumpUntil(
            [&] {
                popup = media->m_wndVolume.GetHwnd();
                return popup && IsWindowVisible(popup) && Control("VolumeThumb");
            },
            kWaitMs));
        if (popup && Control("VolumeThumb")) {
            const RECT P = ScreenRect(popup);
            EXPECT_EQ(20, P.right - P.left);
            EXPECT_EQ(120, P.bottom - P.top);
            // (120 - 18) * 50 / 100 below the top; X moves the pointer a moment later.
            const POINT onThumb{P.right - 2, P.top + 9 + 51};
            POINT pointer{};
            EXPECT_TRUE(PumpUntil(
                [&] {
                    pointer = PointerPosition();
                    return pointer.x == onThumb.x && pointer.y == onThumb.y;
                },
                kWaitMs))
                << pointer.x << ", " << pointer.y;
            EXPECT_EQ(50, media->GetVolume()) << "the pointer's arrival keeps the volume";
            EXPECT_TRUE(
                PumpUntil([&] { return Matching(Grab(), closed, P) < Area(P) / 2; }, kWaitMs))
                << "the pop-up is not drawn";
            ASSERT_TRUE(MoveTo(P.left + 10, bar.top + 40));
            EXPECT_TRUE(PumpUntil([&] { return media->GetVolume() == 70; }, kWaitMs))
                << media->GetVolume();
            EXPECT_EQ(bar.top + 40 - 6, ScreenRect(Control("VolumeThumb")).top);
        }
        ASSERT_TRUE(ButtonUp());
        EXPECT_TRUE(
            PumpUntil([&] { return !Control("VolumeThumb") && !IsWindow(popup); }, kWaitMs));
        EXPECT_EQ(70u, ReadRegistryDword(HKEY_CURRENT_USER, kSettingsKey, "CurVolume", 0));
        EXPECT_EQ(70, media->GetVolume());

        // Right moves on to the photo, which closes the player. The large
        // view reads keys as its own modal loop pre-translates them, so xdotool
        // runs on a thread of its own while this step returns to that loop.
        ASSERT_TRUE(MoveTo((video.left + video.right) / 2, (video.top + video.bottom) / 2));
        auto key = std::make_shared<std::future<int>>(std::async(std::launch::async, [] {
            return Execute({"xdotool", "key", "Right"}, kWaitMs).status;
        }));
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kWaitMs);
        HWND player = media->m_wndPlayer.GetHwnd();
        g_check = [&, key, deadline, media, player] {
            const bool closed = !media->m_bOpened && !IsWindowVisible(player);
            if (!closed && std::chrono::steady_clock::now() < deadline) return false;
            EXPECT_TRUE(closed) << "Right did not move on from the movie";
            EXPECT_EQ(0, key->get());
            left = ClickOn(g_pCurrentDlg->m_btnBack.m_hWnd);
            if (!left) g_pCurrentDlg->EndDialog(1);
            return true;
        };
        SetTimer(nullptr, 0, 20, RunCheck);
    };
    g_steps = [&] {
        scenario();
        // A step that failed leaves the window here.
        if (!g_check && g_pCurrentDlg) g_pCurrentDlg->EndDialog(1);
    };
    SetTimer(nullptr, 0, 50, RunSteps);
    const CRect rc(20, 10, 780, 560);
    const int result = TRVShowLargeImageWindow(leaves[0], rc);
    g_check = nullptr;
    EXPECT_TRUE(left);
    EXPECT_EQ(2, result);
    for (CDataNode* leaf : leaves)
        manager->RemoveDataItem(leaf->GetDataItem());
}

} // namespace
