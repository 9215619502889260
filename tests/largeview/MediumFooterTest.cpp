// The footer of played media: a movie shows its pixels and its size, a
// sound only its size, and a sound whose information cannot be read is not
// played at all.
#include <filesystem>
#include <fstream>
#include <string>

#include "LargeViewFixture.h"
#include "module/host/TRVStringService.h"
#include "module/player/Media.h"
#include "module/runtime/TextConvert.h"
#include "tests/hostapp/HostFixtures.h"
#include "tests/support/MediaFiles.h"

namespace {

using namespace qvlt::test;

const RECT kRect{40, 30, 1040, 730};
constexpr std::uintmax_t kBytes = 1536000; // 1500 KB

class MediumFooter : public LargeView {
protected:
    // Appends to the base's three photos, so the tests find the movie at m_leaves[3], the sound at
    // [4] and the broken sound at [5].
    void SetUp() override {
        LargeView::SetUp();
        const std::string dir =
            (std::filesystem::path(QVLT_BINARY_DIR) / "testmedia" / "largeview-footer").string();
        const std::string movie =
            MakeMediaFile(dir, "movie.avi",
                          "-f lavfi -i testsrc=size=640x480:rate=10:duration=1 -f lavfi -i "
                          "sine=sample_rate=22050:duration=1 -c:v mjpeg -q:v 5 -c:a pcm_s16le");
        const std::string sound = MakeMediaFile(
            dir, "tone.wav", "-f lavfi -i sine=frequency=440:sample_rate=22050:duration=1");
        // Zeros after the last chunk give both files a size in round KB.
        for (const std::string& path : {movie, sound})
            std::filesystem::resize_file(path, kBytes);
        // Every byte is 0x11, so the file holds no MPEG frame sync, which begins with 0xFF, and
        // yields no sound information despite its extension.
        const std::string broken = dir + "/broken.mp3";
        std::ofstream(broken, std::ios::binary) << std::string(3000, '\x11');
        int day = 20;
        for (const std::string& path : {movie, sound, broken}) {
            auto* item = new CQDRDataItem();
            item->SetPathName(path.c_str());
            SYSTEMTIME st{};
            st.wYear = 2004;
            st.wMonth = 5;
            // Days 20, 21 and 22 come after the photos' 10 to 12, so date order and index still
            // agree.
            st.wDay = WORD(day++);
            st.wHour = 10;
            item->SetDate(st);
            CDataNode* leaf = CQDRDataManagerFactory::GetDataManager()->InsertDataItem(item);
            ASSERT_NE(nullptr, leaf);
            m_leaves.push_back(leaf);
        }
    }

    // Returns a copy that outlives the dialog: the steps read the controls while the window
    // exists, and the expectations run after it has gone.
    static std::string Text(CWnd& control) {
        CString text;
        control.GetWindowText(text);
        return text.GetString();
    }
};

// The first step reads the movie's footer and switches the same dialog to the sound. The second
// reads the sound's footer, then empties the size field and sends a resize to see it filled again.
TEST_F(MediumFooter, aMovieShowsItsPixelsAndASoundOnlyItsKilobytesAlsoAfterAResize) {
    // Taken from the string service, so the expected text follows the language in use instead of a
    // fixed "KB".
    const std::string kb =
        Utf8ToAnsi(CTRVStringService::GetInstance()->GetTextU("QVLTL_Common_KB"));
    std::string movieSize, movieName, soundSize, soundName, resizedSize;
    Show(m_leaves[3], kRect,
         {[&] {
              movieSize = Text(g_pCurrentDlg->m_stSize);
              movieName = Text(g_pCurrentDlg->m_stName);
              g_pCurrentDlg->ShowMedium(m_leaves[4]->GetDataItem()->GetPathName());
          },
          [&] {
              soundSize = Text(g_pCurrentDlg->m_stSize);
              soundName = Text(g_pCurrentDlg->m_stName);
              // A new window size refills the footer of a played medium.
              g_pCurrentDlg->m_stSize.SetWindowText("");
              // The client size is the current one, so the message alone, not a changed layout,
              // has to bring the text back.
              RECT rc{};
              ::GetClientRect(g_pCurrentDlg->m_hWnd, &rc);
              ::SendMessageW(g_pCurrentDlg->m_hWnd, WM_SIZE, SIZE_RESTORED,
                             MAKELPARAM(rc.right, rc.bottom));
              // SendMessageW returns after the handler has run, so the text can be read at once.
              resizedSize = Text(g_pCurrentDlg->m_stSize);
              g_pCurrentDlg->EndDialog(2);
          }});
    // 1536000 / 1024 = 1500, with the label joined on directly.
    EXPECT_EQ("640x480 (1500" + kb + ")", movieSize);
    EXPECT_EQ("movie.avi", movieName);
    EXPECT_EQ("1500" + kb, soundSize);
    EXPECT_EQ("tone.wav", soundName);
    EXPECT_EQ("1500" + kb, resizedSize);
}

TEST_F(MediumFooter, aSoundWhoseInformationCannotBeReadIsNotHandedToThePlayer) {
    const std::string tone = m_leaves[4]->GetDataItem()->GetPathName().GetString();
    bool played = false, keptTheLastSound = false, failed = false, zoomRefused = false;
    std::string size = "unset";
    // A starting value other than empty, so the final check passes only if the footer was really
    // read as blank.
    Show(m_leaves[4], kRect, {[&] {
             // Recorded before the switch: that the old sound is still open proves something only
             // if it was open to begin with.
             played = g_pCurrentDlg->m_pMedia && g_pCurrentDlg->m_pMedia->m_bOpened;
             g_pCurrentDlg->ShowMedium(m_leaves[5]->GetDataItem()->GetPathName());
             CMedia* media = g_pCurrentDlg->m_pMedia;
             // Refused before the player closes what it holds.
             keptTheLastSound = media && media->m_bOpened && media->m_strPath == tone;
             // Read in the same step as the refused call, so these values show what ShowMedium
             // itself left behind.
             failed = g_pCurrentDlg->m_bFailed != 0;
             zoomRefused = !g_pCurrentDlg->m_btnZoomIn.IsWindowEnabled();
             size = Text(g_pCurrentDlg->m_stSize);
             g_pCurrentDlg->EndDialog(2);
         }});
    // Fatal, unlike the checks below, which mean nothing if the first sound never opened.
    ASSERT_TRUE(played);
    EXPECT_TRUE(keptTheLastSound);
    EXPECT_TRUE(failed);
    EXPECT_TRUE(zoomRefused);
    EXPECT_EQ("", size) << "the failure blanks the footer";
}

} // namespace
