// The editing commands' refusals on a shown photo whose file changed under
// the window (gone, read-only, held by another handle) or whose processor
// fails, and a photo that cannot be decoded at all.
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <vector>

#include "LargeViewFixture.h"
#include "module/host/TRVImageProc.h"
#include "module/host/TRVStringService.h"
#include "module/largeview/ImageDlgErrors.h"
#include "module/runtime/TextConvert.h"
#include "tests/hostapp/HostFixtures.h"

namespace {

using qvlt::test::LargeView;

std::string Text(const char* key) {
    return CTRVStringService::GetInstance()->GetTextU(key);
}

// Fixture for commands run on the middle photo. SetUp routes message boxes into m_boxes, Act runs
// one command inside a live dialog, and the second step of Act copies the dialog's state into
// m_shown and m_size before the dialog goes away. These members outlive a single Act, so a test
// that calls Act several times clears what an earlier pass could have left behind.
class Refusals : public LargeView {
protected:
    void SetUp() override {
        LargeView::SetUp();
        m_path = m_folder + "/middle.jpg";
        // Answering IDOK lets the delete command get past its question, so the refusal that
        // follows it is reached as well. The box titles are dropped and the texts alone are
        // recorded, in the order they come up.
        qvlt::user::SetMessageBoxResponder(
            [this](const std::u16string& text, const std::u16string&, UINT) {
                m_boxes.push_back(text);
                return IDOK;
            });
    }
    void TearDown() override {
        // A read-only case can leave the file at mode 0444. If the file is gone, chmod merely
        // fails and its result is ignored.
        chmod(m_path.c_str(), 0644);
        LargeView::TearDown();
    }
    // Runs the dialog on the middle photo with one action, then reads the
    // shown state and ends it.
    void Act(std::function<void(CTRVImageDlg&)> act) {
        CTRVImageDlg dlg;
        // The node has to be set before Run, because the dialog shows the medium of this node when
        // it opens. m_leaves[1] stands for m_path, the file the tests alter.
        dlg.m_pTreeNode = m_leaves[1];
        dlg.m_rcHome = RECT{0, 0, 1000, 700};
        Run(dlg, {[&] { act(dlg); },
                  [&] {
                      // If the command has already closed the window, nothing is read, and m_shown
                      // and m_size keep the values they had before this Act.
                      if (!::IsWindow(dlg.m_hWnd)) return;
                      m_shown = dlg.m_pTreeNode;
                      m_size = {dlg.m_nImageWidth, dlg.m_nImageHeight};
                      dlg.EndDialog(2);
                  }});
    }
    // Builds the expected box text from the same error table the dialog's codes belong to, with
    // the photo's bare file name filled in, and widens it to UTF-16 to compare with m_boxes.
    std::u16string Message(int code) const {
        return Utf8ToWide(TRVErrorMessageText(code, "middle.jpg"));
    }
    std::string m_path;
    std::vector<std::u16string> m_boxes;
    CTreeNode* m_shown = nullptr;
    std::pair<int, int> m_size{0, 0};
};

// Each refusal shows its code's box, leaves the file's bytes, the tree and
// the shown medium as they were.
TEST_F(Refusals, ACommandOnAFileThatChangedUnderTheWindowShowsItsCodeAndChangesNothing) {
    enum Change { Gone, ReadOnly, Held };
    using Command = void (CTRVImageDlg::*)();
    struct Case {
        const char* name;
        Change change;
        Command command;
        std::vector<std::u16string> boxes; // besides the delete question
        // True for the delete rows, whose confirmation question comes before the refusal.
        bool asked;
    };
    const Case cases[] = {
        {"rotate left, gone", Gone, &CTRVImageDlg::OnBnClickedBtnRotateLeft, {Message(-6)}, false},
        {"rotate right, gone",
         Gone,
         &CTRVImageDlg::OnBnClickedBtnRotateRight,
         {Message(-6)},
         false},
        {"rotate left, read-only",
         ReadOnly,
         &CTRVImageDlg::OnBnClickedBtnRotateLeft,
         {Utf8ToWide(Text("TRV_File_FileReadOnly"))},
         false},
        {"rotate right, read-only",
         ReadOnly,
         &CTRVImageDlg::OnBnClickedBtnRotateRight,
         {Utf8ToWide(Text("TRV_File_FileReadOnly"))},
         false},
        {"rotate left, held", Held, &CTRVImageDlg::OnBnClickedBtnRotateLeft, {Message(-12)}, false},
        {"rotate right, held",
         Held,
         &CTRVImageDlg::OnBnClickedBtnRotateRight,
         {Message(-12)},
         false},
        {"delete, gone", Gone, &CTRVImageDlg::OnBnClickedBtnDelete, {Message(-6)}, true},
        {"delete, held", Held, &CTRVImageDlg::OnBnClickedBtnDelete, {Message(-12)}, true},
        {"adjust, gone", Gone, &CTRVImageDlg::OnBnClickedBtnAdjust, {Message(-6)}, false},
    };
    // Taken before any case runs. It serves both to restore the file for each row and as the
    // reference for the check that a refusal wrote nothing.
    const std::string bytes = qvlt::test::ReadBytes(m_path);
    CDateTreeModel* tree = CQDRDataManagerFactory::GetDataManager()->GetDateTreeModel();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A Gone row leaves no file and a ReadOnly row leaves mode 0444, so each row starts by
        // putting back the content and then the mode.
        qvlt::test::WriteBytes(m_path, bytes);
        chmod(m_path.c_str(), 0644);
        m_boxes.clear();
        // Act leaves m_shown alone when the window has closed. Without this reset the node from
        // the previous row would satisfy the check below.
        m_shown = nullptr;
        // Declared outside the action so that the handle stays open while the command runs and
        // until Act has returned.
        HANDLE held = INVALID_HANDLE_VALUE;
        // The change is made inside the action, when the dialog is already running, so the command
        // meets a file that differs from the one the window was opened on.
        Act([&](CTRVImageDlg& d) {
            if (c.change == Gone) unlink(m_path.c_str());
            if (c.change == ReadOnly) chmod(m_path.c_str(), 0444);
            // FILE_SHARE_READ lets others read the file but not open it for writing or deletion,
            // which is what stands in the way of both the rotations and the delete.
            if (c.change == Held)
                held = CreateFileA(m_path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                   OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
            (d.*c.command)();
        });
        // Closed before the bytes are compared and before the next row rewrites the file.
        if (held != INVALID_HANDLE_VALUE) CloseHandle(held);
        std::vector<std::u16string> want = c.boxes;
        // The question goes in front because it is asked first: "delete, gone" expects the
        // question and then Message(-6), while "rotate left, gone" expects Message(-6) alone.
        if (c.asked) want.insert(want.begin(), Utf8ToWide(Text("TRV_Delete_DeleteMudiums")));
        EXPECT_EQ(want, m_boxes);
        EXPECT_EQ(m_leaves[1], m_shown);
        // The leaf stays in the tree even in the Gone rows, where its file no longer exists.
        EXPECT_EQ(3, tree->GetLeafCount());
        if (c.change != Gone) {
            EXPECT_EQ(bytes, qvlt::test::ReadBytes(m_path));
        }
    }
}

TEST_F(Refusals, ARotationThePhotoProcessorFailsShowsItsErrorAndKeepsTheShownSize) {
    using Command = void (CTRVImageDlg::*)();
    const std::string bytes = qvlt::test::ReadBytes(m_path);
    for (Command command :
         {&CTRVImageDlg::OnBnClickedBtnRotateLeft, &CTRVImageDlg::OnBnClickedBtnRotateRight}) {
        m_boxes.clear();
        Act([&](CTRVImageDlg& d) {
            // The swap happens after the dialog has opened, so the photo was loaded through the
            // real processor, which the wrapper receives.
            d.m_pImageProc = new qvlt::test::FailingProcessor(d.m_pImageProc, /*rotations=*/true);
            (d.*command)();
        });
        EXPECT_EQ(std::vector<std::u16string>{Message(-4)}, m_boxes);
        // A completed quarter turn would have swapped the sides to 240 x 320.
        EXPECT_EQ((std::pair<int, int>{320, 240}), m_size);
        EXPECT_EQ(bytes, qvlt::test::ReadBytes(m_path));
    }
}

// Rotating right turns clockwise: the top-left corner takes the colour of
// the bottom-left one, white in the quadrant picture; left takes the
// top-right one, green.
TEST_F(Refusals, RightAndLeftTurnThePhotoOppositeWays) {
    struct Case {
        const char* name;
        void (CTRVImageDlg::*command)();
        qvlt::test::Rgb topLeft;
    };
    const Case cases[] = {
        {"right", &CTRVImageDlg::OnBnClickedBtnRotateRight, {255, 255, 255}},
        {"left", &CTRVImageDlg::OnBnClickedBtnRotateLeft, {0, 200, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A rotation rewrites the file, so each row needs a fresh 320 x 240 picture. Otherwise the
        // second row would start from the turned result of the first.
        ASSERT_TRUE(qvlt::test::WriteJpeg(m_path, qvlt::test::QuadrantPicture(320, 240)));
        Act([&](CTRVImageDlg& d) { (d.*c.command)(); });
        // The boxes are not cleared between rows, so a box from either direction fails here.
        EXPECT_TRUE(m_boxes.empty());
        EXPECT_EQ((std::pair<int, int>{240, 320}), m_size);
        qvlt::test::Picture turned;
        ASSERT_TRUE(qvlt::test::ReadJpeg(m_path, turned));
        ASSERT_EQ(240, turned.width);
        // Pixels are stored row by row, so index 240 * 10 + 10 = 2410 is the point (10, 10), well
        // inside the top-left quadrant and clear of the blurred colour edges. The width is
        // asserted first because the index depends on it. The margin of 8 per channel absorbs JPEG
        // coding loss.
        const qvlt::test::Rgb got = turned.pixels[240 * 10 + 10];
        EXPECT_NEAR(c.topLeft.r, got.r, 8);
        EXPECT_NEAR(c.topLeft.g, got.g, 8);
        EXPECT_NEAR(c.topLeft.b, got.b, 8);
    }
}

// A photo that cannot be decoded shows the read-failed picture with the
// editing buttons disabled; its footer keeps the date the file's header
// still gives, and a file without one leaves the footer blank.
TEST_F(Refusals, APhotoThatCannotBeDecodedShowsTheReadFailedPictureWithTheCommandsOff) {
    const std::string whole = qvlt::test::ReadBytes(m_path);
    ASSERT_TRUE(
        qvlt::test::SetExifTag(m_path, "Exif.Photo.DateTimeOriginal", "2001:02:03 04:05:06"));
    const std::string dated = qvlt::test::ReadBytes(m_path);
    // The header up to the frame: the Exif segment is whole, the picture gone.
    const size_t frame = dated.find("\xFF\xDB");
    // FF DB opens a JPEG quantization table segment. Without a match, substr(0, npos) would keep
    // the whole file and the first case would hold a picture that decodes.
    ASSERT_NE(std::string::npos, frame);
    struct Case {
        const char* name;
        std::string bytes;
        bool dateShown;
    };
    const Case cases[] = {
        {"cut before its frame, with its Exif date", dated.substr(0, frame), true},
        {"no picture at all", std::string(whole.size(), 'x'), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        qvlt::test::WriteBytes(m_path, c.bytes);
        // Each start value is the opposite of what is expected, or for the two widths unequal, so
        // the checks fail if the action never runs.
        bool failed = false, drawable = false, anyCommand = true;
        int viewWidth = 0, canvasWidth = -1;
        std::string date, size;
        Act([&](CTRVImageDlg& d) {
            failed = d.m_bFailed != 0;
            drawable = d.m_pImageProc && d.m_pImageProc->IsDrawable();
            // Cleared first and then combined with "or" over the six buttons, so a single enabled
            // one makes it true.
            anyCommand = false;
            for (UINT id : {6008u, 6009u, 6004u, 6005u, 6010u, 6030u})
                anyCommand = anyCommand || ::IsWindowEnabled(::GetDlgItem(d.m_hWnd, int(id)));
            RECT rc{};
            ::GetClientRect(d.m_wndCanvas.GetHwnd(), &rc);
            // A client rectangle starts at 0, 0, so its right edge is the width.
            canvasWidth = rc.right;
            viewWidth = d.m_nViewWidth;
            CString text;
            d.m_stDate.GetWindowText(text);
            date = text.GetString();
            d.m_stSize.GetWindowText(text);
            size = text.GetString();
        });
        EXPECT_TRUE(failed);
        EXPECT_TRUE(drawable) << "the read-failed picture";
        EXPECT_FALSE(anyCommand);
        EXPECT_EQ(canvasWidth, viewWidth);
        // Rules out the two widths agreeing merely because both are empty.
        EXPECT_GT(viewWidth, 1);
        EXPECT_EQ(c.dateShown, !date.empty()) << date;
        // rfind with position 0 can match at the start alone, which makes this a prefix test. The
        // dated file must show a size text beginning with "0x0 (", and the file without a picture
        // must not.
        EXPECT_EQ(c.dateShown, size.rfind("0x0 (", 0) == 0) << size;
        EXPECT_TRUE(m_boxes.empty());
    }
}

// The size rule holds for both directions: 160 x 160 is refused with its own
// box, 161 x 160 turns.
TEST_F(Refusals, BothDirectionsRefuseAPhotoOf160By160AndTurnOneOf161By160) {
    using Command = void (CTRVImageDlg::*)();
    for (Command command :
         {&CTRVImageDlg::OnBnClickedBtnRotateLeft, &CTRVImageDlg::OnBnClickedBtnRotateRight}) {
        for (const int w : {160, 161}) {
            SCOPED_TRACE(w);
            ASSERT_TRUE(qvlt::test::WriteJpeg(m_path, qvlt::test::QuadrantPicture(w, 160)));
            // The box from the 160 pass would otherwise still be in the list when the 161 pass
            // expects none.
            m_boxes.clear();
            Act([&](CTRVImageDlg& d) { (d.*command)(); });
            const std::vector<std::u16string> refused{Utf8ToWide(Text("TRV_Edit_InvalidSize"))};
            EXPECT_EQ(w == 160 ? refused : std::vector<std::u16string>{}, m_boxes);
            // A turn swaps the sides, so 161 x 160 ends as 160 x 161, while the refused 160 x 160
            // stays as it is.
            const std::pair<int, int> want =
                w == 160 ? std::make_pair(160, 160) : std::make_pair(160, w);
            EXPECT_EQ(want, m_size);
        }
    }
}

// Without a shown node delete and adjust do nothing at all: no question, no
// window, the tree and the file as they were.
TEST_F(Refusals, DeleteAndAdjustWithoutAShownNodeDoNothing) {
    CDateTreeModel* tree = CQDRDataManagerFactory::GetDataManager()->GetDateTreeModel();
    HWND active = nullptr, dialog = nullptr;
    Act([&](CTRVImageDlg& d) {
        d.m_pTreeNode = nullptr;
        d.OnBnClickedBtnDelete();
        d.OnBnClickedBtnAdjust();
        // Read right after the two commands, inside the running dialog: a window opened by adjust
        // and still up would be the active one instead of the dialog.
        active = ::GetActiveWindow();
        dialog = d.m_hWnd;
        // The node is put back before the action returns, so the closing step of Act runs on a
        // dialog that has its node again.
        d.m_pTreeNode = m_leaves[1];
    });
    EXPECT_TRUE(m_boxes.empty());
    EXPECT_EQ(dialog, active);
    EXPECT_EQ(3, tree->GetLeafCount());
    EXPECT_EQ(0, access(m_path.c_str(), F_OK));
}

} // namespace
