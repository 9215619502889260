// TRVShowAdjustWindow on the headless backend, driven by keys and clicks:
// the three commands, the copy it writes, and photos it cannot open.
#include <gtest/gtest.h>

#include <dirent.h>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "backend/headless.h"
#include "hostapp/QVLTAdjust/PhotoMetadata.h"
#include "hostapp/QVLTAdjustView/TRVAdjustViewDlg.h"
#include "hostapp/QVLTComn/HostFiles.h"
#include "hostapp/QVLTConfig/StringTables.h"
#include "module/host/TRVAdjustView.h"
#include "module/host/TRVStringService.h"
#include "tests/hostapp/HostFixtures.h"
#include "user/winctrl.h"

namespace {

namespace hl = qvlt::headless;
using qvlt::test::Picture;

// A single grey keeps JPEG loss small and makes the mean or one pixel enough to measure a
// brightness change.
Picture Flat(int w, int h, uint8_t v) {
    Picture pic;
    pic.width = w;
    pic.height = h;
    pic.pixels.assign(size_t(w) * h, qvlt::test::Rgb{v, v, v});
    return pic;
}

// Gives 0 for an empty picture instead of dividing by zero.
double MeanGreen(const Picture& pic) {
    double sum = 0;
    for (const auto& p : pic.pixels)
        sum += p.g;
    return pic.pixels.empty() ? 0 : sum / pic.pixels.size();
}

// Hidden names are kept, so a temporary file left behind shows up in the comparisons. A folder
// that cannot be opened gives an empty set.
std::set<std::string> Listing(const std::string& folder) {
    std::set<std::string> names;
    if (DIR* d = opendir(folder.c_str())) {
        while (dirent* e = readdir(d))
            if (e->d_name[0] != '.' || (e->d_name[1] && e->d_name[1] != '.'))
                names.insert(e->d_name);
        closedir(d);
    }
    names.erase(".");
    names.erase("..");
    return names;
}

// The adjust window while it runs: the active window.
HWND Window() {
    // The focus is expected on a control, whose parent is the window. Without any focus the active
    // window is taken instead.
    HWND focus = GetFocus();
    return focus ? GetParent(focus) : GetActiveWindow();
}

// Looks the control up at the moment of the click, so call it from a step, while the window is
// open.
void Click(int id) {
    hl::Click(GetDlgItem(Window(), id), 5, 5);
}

// Gives each test its own folder holding one grey 64 x 48 JPEG with a shooting date, and runs the
// modal window by feeding it steps from the idle hook.
class AdjustWindow : public ::testing::Test {
protected:
    void SetUp() override {
        m_folder = qvlt::test::MakeTempFolder("adjust");
        m_photo = m_folder + "/photo.jpg";
        ASSERT_TRUE(qvlt::test::WriteJpeg(m_photo, Flat(64, 48, 100)));
        ASSERT_TRUE(
            qvlt::test::SetExifTag(m_photo, "Exif.Photo.DateTimeOriginal", "2004:05:06 07:08:09"));
        // Read after the tag is set, since that changes the file; tests compare against these
        // bytes to prove the photo was not touched.
        m_bytes = qvlt::test::ReadBytes(m_photo);
    }
    void TearDown() override {
        hl::SetIdleHook({});
        hl::PumpUntilIdle();
        CWnd::DeleteTempMap();
    }
    // Shows the window for the path and runs the steps, one per idle turn.
    int Run(const std::string& path, std::vector<std::function<void()>> steps, CString* out) {
        // The hook is a copyable function object, so the steps and the index live behind shared
        // pointers: each copy of the hook advances the same index.
        auto shared = std::make_shared<std::vector<std::function<void()>>>(std::move(steps));
        auto next = std::make_shared<size_t>(0);
        m_nTurns = 0;
        hl::SetIdleHook([this, shared, next] {
            // Counted even when there are no steps, so 0 means that the hook was not called at
            // all.
            ++m_nTurns;
            // The index moves on before the step is called. A step that pumps messages itself can
            // therefore enter this hook again without being run twice.
            if (*next >= shared->size()) return false;
            (*shared)[(*next)++]();
            return true;
        });
        // Blocks until the window closes, so the last step has to close it. The tests expect 1 for
        // a saved copy, 2 for Close viewer and 0 for cancelling or a photo that cannot be opened.
        const int result = TRVShowAdjustWindow(path.c_str(), out, 0);
        // Steps may hold references to the calling test's locals, so the hook must not outlive
        // this call.
        hl::SetIdleHook({});
        return result;
    }
    std::string m_folder, m_photo, m_bytes;
    int m_nTurns = 0;
};

TEST_F(AdjustWindow, SaveCopyWritesABrighterCopyBesideThePhotoWithItsDate) {
    CString out;
    // Each Page Down moves the focused brightness slider by 10, so the copy is saved at +20. Save
    // copy also closes the window, so no further step is needed.
    const int result = Run(m_photo,
                           {[] { hl::PressKey(VK_NEXT); }, [] { hl::PressKey(VK_NEXT); },
                            [] { Click(IDC_ADJUST_SAVECOPY); }},
                           &out);
    ASSERT_EQ(1, result);
    const std::string copy = m_folder + "/photo (adjusted).jpg";
    EXPECT_EQ(copy, out.GetString());
    EXPECT_EQ(m_bytes, qvlt::test::ReadBytes(m_photo)); // the original is untouched
    Picture before, after;
    // The original is decoded too, and the means of both are compared, so the loss from encoding
    // the photo is not counted as an adjustment.
    ASSERT_TRUE(qvlt::test::ReadJpeg(m_photo, before));
    ASSERT_TRUE(qvlt::test::ReadJpeg(copy, after));
    EXPECT_EQ(before.width, after.width);
    EXPECT_EQ(before.height, after.height);
    // Brightness +20 adds 51 to each channel.
    EXPECT_NEAR(MeanGreen(before) + 51, MeanGreen(after), 3);
    qvlt::host::PhotoFacts facts;
    ASSERT_TRUE(qvlt::host::ReadPhotoFacts(copy, facts));
    EXPECT_EQ(2004, facts.stShot.wYear);
    EXPECT_EQ(9, facts.stShot.wSecond);
    // Nothing else was left in the folder (no temporary file).
    EXPECT_EQ((std::set<std::string>{"photo.jpg", "photo (adjusted).jpg"}), Listing(m_folder));
}

TEST_F(AdjustWindow, SaveCopyTakesTheNextFreeNameAndOverwritesNothing) {
    const std::string taken = m_folder + "/photo (adjusted).jpg";
    // The name alone makes it taken; the content need not be a picture, and it shows below whether
    // the file was overwritten.
    qvlt::test::WriteBytes(taken, "someone else's file");
    CString out;
    ASSERT_EQ(1, Run(m_photo, {[] { Click(IDC_ADJUST_SAVECOPY); }}, &out));
    EXPECT_EQ(m_folder + "/photo (adjusted 2).jpg", out.GetString());
    EXPECT_EQ("someone else's file", qvlt::test::ReadBytes(taken));
    Picture copy;
    EXPECT_TRUE(qvlt::test::ReadJpeg(out.GetString(), copy));
}

TEST_F(AdjustWindow, SaveCopyIntoAFolderThatCannotBeWrittenWarnsAndKeepsTheWindow) {
    if (geteuid() == 0) GTEST_SKIP() << "root writes anywhere";
    // Reading stays allowed, so the photo still opens and it is the saving that fails.
    chmod(m_folder.c_str(), 0555);
    std::vector<std::u16string> boxes;
    // Answers the warning in place of a user and records it. It captures a local by reference, so
    // it is removed before the test ends.
    qvlt::user::SetMessageBoxResponder(
        [&](const std::u16string& text, const std::u16string&, UINT) {
            boxes.push_back(text);
            return IDOK;
        });
    CString out;
    // The failed save must leave the window open for the second step: Escape then ends it, and the
    // result is 0 rather than 1.
    const int result =
        Run(m_photo, {[] { Click(IDC_ADJUST_SAVECOPY); }, [] { hl::PressKey(VK_ESCAPE); }}, &out);
    qvlt::user::SetMessageBoxResponder({});
    // Write access is given back before the checks, so a failing check cannot leave the folder
    // locked.
    chmod(m_folder.c_str(), 0755);
    EXPECT_EQ(0, result);
    EXPECT_EQ(1u, boxes.size());
    EXPECT_EQ((std::set<std::string>{"photo.jpg"}), Listing(m_folder));
}

TEST_F(AdjustWindow, ACopyOfATurnedPhotoIsStoredAsSeenWithOrientationOne) {
    // Orientation 6 means the stored picture is shown after a quarter turn, so 64 x 48 is seen as
    // 48 x 64. The copy stores the turned pixels and must say 1, or viewers would turn it a second
    // time.
    ASSERT_TRUE(qvlt::test::SetExifTag(m_photo, "Exif.Image.Orientation", "6"));
    CString out;
    ASSERT_EQ(1, Run(m_photo, {[] { Click(IDC_ADJUST_SAVECOPY); }}, &out));
    Picture copy;
    ASSERT_TRUE(qvlt::test::ReadJpeg(out.GetString(), copy));
    EXPECT_EQ(48, copy.width);
    EXPECT_EQ(64, copy.height);
    EXPECT_EQ(1, qvlt::host::ReadOrientation(qvlt::test::ReadBytes(out.GetString())));
}

TEST_F(AdjustWindow, ThePreviewFollowsTheSlidersAtOnce) {
    std::vector<uint32_t> seen;
    auto look = [&] {
        HWND preview = GetDlgItem(Window(), IDC_ADJUST_PREVIEW);
        RECT rc;
        GetClientRect(preview, &rc);
        // The middle pixel stands for the whole flat picture. The mask drops the top byte and
        // leaves the three colour channels, with green in bits 8 to 15.
        seen.push_back(hl::Capture(preview).At(rc.right / 2, rc.bottom / 2) & 0xFFFFFF);
    };
    CString out;
    // Looks and keys are separate steps, so each look comes an idle turn after the key whose
    // effect it samples.
    EXPECT_EQ(0, Run(m_photo,
                     {look, [] { hl::PressKey(VK_NEXT); }, look, [] { hl::PressKey(VK_HOME); },
                      look, [] { hl::PressKey(VK_ESCAPE); }},
                     &out));
    ASSERT_EQ(3u, seen.size());
    const auto green = [](uint32_t rgb) { return int(rgb >> 8 & 0xFF); };
    EXPECT_NEAR(100, green(seen[0]), 3);      // the photo's grey
    // A tenth of 255 is 25.5, rounded to 26.
    EXPECT_NEAR(100 + 26, green(seen[1]), 3); // brightness +10
    // At -100 the full 255 is taken from a grey of about 100, which is held at 0, so no tolerance
    // is needed.
    EXPECT_EQ(0, green(seen[2]));             // brightness -100
}

TEST_F(AdjustWindow, EveryControlLiesWithinTheClientArea) {
    std::vector<std::pair<int, RECT>> outside;
    RECT client{};
    auto look = [&] {
        HWND window = Window();
        GetClientRect(window, &client);
        for (HWND c = GetWindow(window, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) {
            RECT r;
            GetWindowRect(c, &r);
            // GetWindowRect gives screen coordinates. The RECT is passed as two points, so both
            // corners are converted to the client area of the window.
            MapWindowPoints(nullptr, window, reinterpret_cast<POINT*>(&r), 2);
            if (r.left < 0 || r.top < 0 || r.right > client.right || r.bottom > client.bottom)
                outside.push_back({GetDlgCtrlID(c), r});
        }
    };
    CString out;
    EXPECT_EQ(0, Run(m_photo, {look, [] { hl::PressKey(VK_ESCAPE); }}, &out));
    // The exact size also proves that the look ran: client starts as all zeros, and against those
    // an empty list of outside controls would mean nothing.
    EXPECT_EQ(660, client.right);
    EXPECT_EQ(520, client.bottom);
    for (const auto& [id, r] : outside)
        ADD_FAILURE() << "control " << id << " reaches " << r.right << ", " << r.bottom;
}

// The hidden temporary file is taken away just before it gets its name, as
// a full or failing disk would leave it.
void LoseTheTemporary(const char* pszStage) {
    // The hook is called with the name of a stage; any other stage passes without effect.
    if (std::string(pszStage) != "before rename") return;
    // The hook is not told which file is being written, so the whole test root is searched, with a
    // stack of folders in place of recursion.
    const std::string folder = qvlt::test::HostTestRoot();
    std::vector<std::string> stack = {folder};
    while (!stack.empty()) {
        const std::string dir = stack.back();
        stack.pop_back();
        if (DIR* d = opendir(dir.c_str())) {
            while (dirent* e = readdir(d)) {
                const std::string name = e->d_name;
                if (name == "." || name == "..") continue;
                const std::string path = dir + "/" + name;
                struct stat st;
                // lstat does not follow links, so a linked folder is not entered and the walk
                // stays inside the root. Entries that cannot be examined are skipped.
                if (lstat(path.c_str(), &st) != 0) continue;
                // Only hidden files with " (adjusted" in the name are removed, so the photo and
                // finished copies stay.
                if (S_ISDIR(st.st_mode))
                    stack.push_back(path);
                else if (name[0] == '.' && name.find(" (adjusted") != std::string::npos)
                    unlink(path.c_str());
            }
            closedir(d);
        }
    }
}

TEST_F(AdjustWindow, AWriteThatFailsWarnsOnceAndKeepsTheWindowOpen) {
    std::vector<std::u16string> boxes;
    qvlt::user::SetMessageBoxResponder(
        [&](const std::u16string& text, const std::u16string&, UINT) {
            boxes.push_back(text);
            return IDOK;
        });
    // The hook is global and is cleared right after the run, or later saves would lose their
    // temporary files too.
    qvlt::host::SetRewriteHook(LoseTheTemporary);
    CString out("untouched");
    const int result =
        Run(m_photo, {[] { Click(IDC_ADJUST_SAVECOPY); }, [] { hl::PressKey(VK_ESCAPE); }}, &out);
    qvlt::host::SetRewriteHook(nullptr);
    qvlt::user::SetMessageBoxResponder({});
    EXPECT_EQ(0, result); // still open after the warning: Escape ended it
    EXPECT_EQ(1u, boxes.size());
    // The caller's string is written only on success, so after a failed save it still holds its
    // old text.
    EXPECT_STREQ("untouched", out.GetString());
    EXPECT_EQ((std::set<std::string>{"photo.jpg"}), Listing(m_folder));
}

// Gives an empty string when no text is read, and cuts texts longer than 255 bytes.
std::string ItemText(int id) {
    char text[256] = {};
    GetWindowTextA(GetDlgItem(Window(), id), text, sizeof text);
    return text;
}

TEST_F(AdjustWindow, ShowsTheTextsOfTheStringService) {
    // Set before the window opens, so that its controls are created with the English texts.
    CTRVStringService::GetInstance()->SetLanguage("en");
    std::vector<std::string> texts;
    CString out;
    Run(m_photo,
        {[&] {
             // The texts are read inside the step because the controls are gone once Run returns;
             // the comparison waits until then.
             char caption[256] = {};
             GetWindowTextA(Window(), caption, sizeof caption);
             texts = {caption,
                      ItemText(IDC_ADJUST_LABEL),
                      ItemText(IDC_ADJUST_LABEL + 1),
                      ItemText(IDC_ADJUST_LABEL + 2),
                      ItemText(IDC_ADJUST_SAVECOPY),
                      ItemText(IDC_ADJUST_CLOSEVIEWER),
                      ItemText(IDCANCEL)};
         },
         [] { hl::PressKey(VK_ESCAPE); }},
        &out);
    // The service is one shared instance, so the language chosen here must not stay set for later
    // tests.
    CTRVStringService::GetInstance()->SetLanguage("");
    EXPECT_EQ((std::vector<std::string>{"Adjust photo", "Brightness", "Contrast", "Saturation",
                                        "Save copy", "Close viewer", "Cancel"}),
              texts);
}

TEST(AdjustTexts, EveryTextOfTheWindowHasItsOwnJapaneseText) {
    int seen = 0;
    // Both tables end with an entry whose key is null.
    for (const qvlt::host::StringEntry* e = qvlt::host::g_englishTexts; e->pszKey; ++e) {
        if (std::string(e->pszKey).rfind("ADJUST_", 0) != 0) continue;
        ++seen;
        const qvlt::host::StringEntry* ja = qvlt::host::g_japaneseTexts;
        while (ja->pszKey && std::string(ja->pszKey) != e->pszKey)
            ++ja;
        // Reaching the null end of the Japanese table means the key has no entry there. Stopping
        // here also keeps the next line from using that end entry.
        ASSERT_NE(nullptr, ja->pszKey) << e->pszKey;
        EXPECT_STRNE(e->pszText, ja->pszText) << e->pszKey;
    }
    // Keeps the test from passing without checking anything, as it would if no key began with the
    // prefix.
    EXPECT_LE(7, seen);
}

TEST_F(AdjustWindow, APhotoWithoutMetadataGetsAJpegCopyToo) {
    qvlt::host::BgrPicture bmp;
    bmp.nWidth = 30;
    bmp.nHeight = 20;
    // 20 rows of 30 pixels with 3 bytes each, 1800 bytes of one grey.
    bmp.bytes.assign(30 * 20 * 3, 90);
    const std::string path = m_folder + "/scan.bmp";
    qvlt::test::WriteBytes(path, qvlt::host::EncodeBmp(bmp));
    CString out;
    ASSERT_EQ(1, Run(path, {[] { Click(IDC_ADJUST_SAVECOPY); }}, &out));
    // The extension changes along with the name, since the copy is a JPEG whatever the source was.
    EXPECT_EQ(m_folder + "/scan (adjusted).jpg", out.GetString());
    Picture copy;
    ASSERT_TRUE(qvlt::test::ReadJpeg(out.GetString(), copy));
    EXPECT_EQ(30, copy.width);
    EXPECT_EQ(20, copy.height);
}

// One way to close the window without saving, with the result it must give.
struct Ending {
    const char* name;
    std::function<void()> step;
    int expected;
};

// Takes the photo and Run from AdjustWindow and adds only the parameter.
class AdjustWindowEnding : public AdjustWindow, public ::testing::WithParamInterface<Ending> {};

TEST_P(AdjustWindowEnding, ReturnsItsResultAndWritesNothing) {
    CString out("untouched");
    // End first moves the brightness to its maximum, so there is an unsaved change that each
    // ending has to discard.
    EXPECT_EQ(GetParam().expected,
              Run(m_photo, {[] { hl::PressKey(VK_END); }, GetParam().step}, &out));
    EXPECT_STREQ("untouched", out.GetString());
    EXPECT_EQ((std::set<std::string>{"photo.jpg"}), Listing(m_folder));
    EXPECT_EQ(m_bytes, qvlt::test::ReadBytes(m_photo));
}

INSTANTIATE_TEST_SUITE_P(Commands, AdjustWindowEnding,
                         ::testing::Values(Ending{"CloseViewer",
                                                  [] { Click(IDC_ADJUST_CLOSEVIEWER); }, 2},
                                           Ending{"Cancel", [] { Click(IDCANCEL); }, 0},
                                           Ending{"Escape", [] { hl::PressKey(VK_ESCAPE); }, 0},
                                           // Return has no default command to press.
                                           Ending{"ReturnThenEscape",
                                                  [] {
                                                      // Return is handled completely before Escape is
                                                      // sent. If it pressed a command, the window would
                                                      // close with that command's result or a copy would
                                                      // appear in the folder.
                                                      hl::PressKey(VK_RETURN);
                                                      hl::PumpUntilIdle();
                                                      hl::PressKey(VK_ESCAPE);
                                                  },
                                                  0}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(AdjustWindow, APhotoThatCannotBeOpenedShowsNoWindow) {
    const std::string notPhoto = m_folder + "/broken.jpg";
    qvlt::test::WriteBytes(notPhoto, "not a photo at all");
    // Three kinds of failure: no such file, a file that is not a picture, and a folder in place of
    // a file.
    for (const std::string& path : {m_folder + "/missing.jpg", notPhoto, m_folder}) {
        CString out("untouched");
        EXPECT_EQ(0, Run(path, {}, &out)) << path;
        EXPECT_EQ(0, m_nTurns) << path; // no modal loop ran
        EXPECT_STREQ("untouched", out.GetString());
    }
    // Called directly because Run takes a std::string, which cannot be null. A null path with a
    // null output must also return 0.
    EXPECT_EQ(0, TRVShowAdjustWindow(nullptr, nullptr, 0));
}

} // namespace
