// Movies and sounds in the large view: the player is created for the first
// one, reused for the next, closed for a photo and freed with the window.
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <unistd.h>

#include "LargeViewFixture.h"
#include "module/host/TRVStringService.h"
#include "module/largeview/ImageDlgErrors.h"
#include "module/player/Media.h"
#include "module/player/MediaControls.h"
#include "module/runtime/TextConvert.h"
#include "module/toolkit/SkinButton.h"
#include "tests/hostapp/HostFixtures.h"
#include "tests/support/MediaFiles.h"
#include "tests/support/TempDir.h"

namespace {

using namespace qvlt::test;
namespace hl = qvlt::headless;

const RECT kRect{40, 30, 1040, 730};

class PlayedMedium : public LargeView {
protected:
    void SetUp() override {
        LargeView::SetUp();
        const std::string dir =
            (std::filesystem::path(QVLT_BINARY_DIR) / "testmedia" / "largeview").string();
        const std::string movie = MakeMediaFile(
            dir, "clip.avi",
            "-f lavfi -i testsrc=size=320x240:rate=25:duration=3 -f lavfi -i "
            "sine=frequency=440:sample_rate=44100:duration=3 -c:v mjpeg -q:v 3 -c:a pcm_s16le");
        const std::string sound = MakeMediaFile(
            dir, "tone.mp3",
            "-f lavfi -i sine=frequency=440:sample_rate=44100:duration=2 -c:a libmp3lame");
        CQDRDataManager* manager = CQDRDataManagerFactory::GetDataManager();
        int day = 20;
        // The test's own copies: a test that deletes the movie must not take
        // it from a test that runs at the same time.
        for (const std::string& made : {movie, sound}) {
            const std::string path = m_media.Path(std::filesystem::path(made).filename().string());
            std::filesystem::copy_file(made, path);
            auto* item = new CQDRDataItem();
            item->SetPathName(path.c_str());
            SYSTEMTIME st{};
            st.wYear = 2004;
            st.wMonth = 5;
            st.wDay = WORD(day++);
            st.wHour = 10;
            item->SetDate(st);
            CDataNode* leaf = manager->InsertDataItem(item);
            ASSERT_NE(nullptr, leaf);
            m_leaves.push_back(leaf);
        }
    }
    TempDir m_media{"played-medium"};
};

bool Shown(HWND hwnd) {
    return hwnd && ::IsWindowVisible(hwnd);
}

// Pumps until done() or fifteen seconds have passed: generous, since on a
// loaded machine the pipeline can take seconds to start.
template <class F> bool PumpUntil(F done) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(15);
    while (!done() && std::chrono::steady_clock::now() < end) {
        hl::PumpUntilIdle();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return done();
}

TEST_F(PlayedMedium, playsAMovieThenASoundInOnePlayerAndClosesItForAPhoto) {
    CMedia* first = nullptr;
    bool movieShown = false, advanced = false, soundShown = false, closedForPhoto = false;
    std::string movieState;
    Show(m_leaves[3], kRect,
         {[&] {
              CMedia* media = g_pCurrentDlg->m_pMedia;
              ASSERT_NE(nullptr, media);
              first = media;
              // The windows may be shown by messages still queued on a
              // loaded machine, so the state is polled, and what was missing
              // is said if it never comes.
              movieShown = PumpUntil([&] {
                  return media->m_bOpened && !media->m_bSound &&
                         Shown(media->m_wndPlayer.GetHwnd()) && Shown(media->m_wndVideo.GetHwnd());
              });
              movieState = "opened " + std::to_string(media->m_bOpened) + ", sound " +
                           std::to_string(media->m_bSound) + ", player shown " +
                           std::to_string(Shown(media->m_wndPlayer.GetHwnd())) + ", video shown " +
                           std::to_string(Shown(media->m_wndVideo.GetHwnd()));
              const int64_t start = media->GetCurrentPos();
              advanced = PumpUntil([&] { return media->GetCurrentPos() > start + 2000000; });
              // The player sits inside the canvas, fitted and centred.
              RECT player{}, canvas{};
              ::GetWindowRect(media->m_wndPlayer.GetHwnd(), &player);
              ::GetWindowRect(g_pCurrentDlg->m_wndCanvas.GetHwnd(), &canvas);
              EXPECT_GE(player.left, canvas.left);
              EXPECT_LE(player.right, canvas.right);
              g_pCurrentDlg->ShowMedium(m_leaves[4]->GetDataItem()->GetPathName());
          },
          [&] {
              CMedia* media = g_pCurrentDlg->m_pMedia;
              EXPECT_EQ(first, media) << "one player for the dialog's life";
              soundShown = media && media->m_bOpened && media->m_bSound &&
                           Shown(media->m_wndPlayer.GetHwnd()) &&
                           !Shown(media->m_wndVideo.GetHwnd());
              g_pCurrentDlg->ShowMedium(m_leaves[0]->GetDataItem()->GetPathName());
          },
          [&] {
              CMedia* media = g_pCurrentDlg->m_pMedia;
              closedForPhoto = media && !media->m_bOpened && !Shown(media->m_wndPlayer.GetHwnd());
              g_pCurrentDlg->EndDialog(2);
          }});
    EXPECT_TRUE(movieShown) << movieState;
    EXPECT_TRUE(advanced) << "the movie plays";
    EXPECT_TRUE(soundShown);
    EXPECT_TRUE(closedForPhoto);
    EXPECT_TRUE(g_mapMediaControls.empty()) << "the window's end freed the player";
}

// Deleting a playing movie closes and frees the player before the file goes;
// the next medium, a sound, gets a player of its own.
TEST_F(PlayedMedium, deletingAPlayingMovieFreesThePlayerFirst) {
    qvlt::user::SetMessageBoxResponder(
        [](const std::u16string&, const std::u16string&, UINT) { return IDOK; });
    const CString movie = m_leaves[3]->GetDataItem()->GetPathName();
    CMedia* before = nullptr;
    bool playing = false, soundPlays = false;
    Show(m_leaves[3], kRect,
         {[&] {
              before = g_pCurrentDlg->m_pMedia;
              playing = before && before->m_bOpened;
              g_pCurrentDlg->OnBnClickedBtnDelete();
          },
          [&] {
              CMedia* now = g_pCurrentDlg->m_pMedia;
              soundPlays = now && now->m_bOpened && now->m_bSound;
              g_pCurrentDlg->EndDialog(2);
          }});
    qvlt::user::SetMessageBoxResponder({});
    EXPECT_TRUE(playing);
    EXPECT_TRUE(soundPlays);
    EXPECT_NE(0, access(movie.GetString(), F_OK)) << "the movie went to the trash";
    m_leaves.erase(m_leaves.begin() + 3); // the catalogue disposed of it
}

// Rotate, zoom and adjust refuse a movie and a sound with the code -15 and
// leave it playing, the file as it was.
TEST_F(PlayedMedium, theCommandsForPhotosRefuseAPlayedMediumAndLeaveItPlaying) {
    std::vector<std::u16string> boxes;
    qvlt::user::SetMessageBoxResponder(
        [&](const std::u16string& text, const std::u16string&, UINT) {
            boxes.push_back(text);
            return IDOK;
        });
    using Command = void (CTRVImageDlg::*)();
    const Command commands[] = {
        &CTRVImageDlg::OnBnClickedBtnRotateLeft, &CTRVImageDlg::OnBnClickedBtnRotateRight,
        &CTRVImageDlg::OnBnClickedBtnZommN,      &CTRVImageDlg::OnBnClickedBtnZoomOut,
        &CTRVImageDlg::OnBnClickedBtnAdjust,
    };
    for (CDataNode* leaf : {m_leaves[3], m_leaves[4]}) {
        const std::string path = leaf->GetDataItem()->GetPathName().GetString();
        SCOPED_TRACE(path);
        const std::string bytes = ReadBytes(path);
        boxes.clear();
        int scale = 0;
        bool playing = false;
        Show(leaf, kRect, {[&] {
                 for (Command command : commands)
                     (g_pCurrentDlg->*command)();
                 scale = g_pCurrentDlg->m_iScale;
                 playing = g_pCurrentDlg->m_pMedia && g_pCurrentDlg->m_pMedia->m_bOpened;
                 g_pCurrentDlg->EndDialog(2);
             }});
        const std::u16string refused =
            Utf8ToWide(TRVErrorMessageText(-15, std::filesystem::path(path).filename().string()));
        EXPECT_EQ(std::vector<std::u16string>(std::size(commands), refused), boxes);
        EXPECT_EQ(1, scale);
        EXPECT_TRUE(playing);
        EXPECT_EQ(bytes, ReadBytes(path));
    }
    qvlt::user::SetMessageBoxResponder({});
}

// A movie held open elsewhere passes the photo's lock check; the host's
// delete refuses it, and the large view plays it again before the warning.
TEST_F(PlayedMedium, aMovieTheHostCannotDeleteIsPlayedAgainAndKeptInTheTree) {
    std::vector<std::u16string> boxes;
    qvlt::user::SetMessageBoxResponder(
        [&](const std::u16string& text, const std::u16string&, UINT) {
            boxes.push_back(text);
            return IDOK;
        });
    const CString movie = m_leaves[3]->GetDataItem()->GetPathName();
    HANDLE held = CreateFileA(movie.GetString(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(INVALID_HANDLE_VALUE, held);
    bool playsAgain = false;
    CTreeNode* shown = nullptr;
    Show(m_leaves[3], kRect, {[&] {
             g_pCurrentDlg->OnBnClickedBtnDelete();
             playsAgain = g_pCurrentDlg->m_pMedia && g_pCurrentDlg->m_pMedia->m_bOpened;
             shown = g_pCurrentDlg->m_pTreeNode;
             g_pCurrentDlg->EndDialog(2);
         }});
    CloseHandle(held);
    qvlt::user::SetMessageBoxResponder({});
    const std::u16string question =
        Utf8ToWide(CTRVStringService::GetInstance()->GetTextU("TRV_Delete_DeleteMudiums"));
    EXPECT_EQ(
        (std::vector<std::u16string>{question, Utf8ToWide(TRVErrorMessageText(-12, "clip.avi"))}),
        boxes);
    EXPECT_TRUE(playsAgain);
    EXPECT_EQ(m_leaves[3], shown);
    EXPECT_EQ(0, access(movie.GetString(), F_OK));
    EXPECT_EQ(5, CQDRDataManagerFactory::GetDataManager()->GetDateTreeModel()->GetLeafCount());
}

} // namespace
