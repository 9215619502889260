// The dialog on the headless backend: the footer layout at several client
// sizes, the information setting, and the keyboard and mouse routing of the
// comment edit.
#include <sys/stat.h>

#include <array>
#include <string>

#include "LargeViewFixture.h"
#include "module/host/TRVAppConfig.h"
#include "module/host/TRVImageProc.h"
#include "module/host/TRVTheme.h"
#include "module/largeview/ImageDlgLayout.h"

namespace {

using qvlt::test::LargeView;
namespace hl = qvlt::headless;

// The rectangle is in client coordinates of the dialog, so it can be compared directly with values
// derived from W and H.
struct Placed {
    UINT id;
    CRect rc;
};

// Every control the layout moves, where it is after the dialog opened at a
// window of w x h with the caption widths preset (0: the default).
struct LayoutRun {
    // The client size as measured in the open dialog. Expected positions must use it and not the
    // requested window size, which can include a frame.
    int W = 0, H = 0;
    std::vector<Placed> placed;
    CRect Of(UINT id) const {
        for (const Placed& p : placed)
            if (p.id == id) return p.rc;
        // A control that was not recorded yields an empty rectangle, so a comparison with a real
        // position fails instead of reading a wrong entry.
        return CRect();
    }
};

class Layout : public LargeView {
protected:
    LayoutRun Open(int w, int h, std::array<int, 4> presetWidths = {}) {
        LayoutRun run;
        CTRVImageDlg dlg;
        dlg.m_pTreeNode = m_leaves[1];
        dlg.m_rcHome = RECT{10, 10, 10 + w, 10 + h};
        // The widths are set between construction and opening, so the first layout already uses
        // them; a 0 keeps the width the constructor chose.
        for (int i = 0; i < 4; ++i)
            if (presetWidths[i]) dlg.m_nLabelWidth[i] = presetWidths[i];
        Run(dlg, {[&] {
                CRect client;
                dlg.GetClientRect(&client);
                run.W = client.Width();
                run.H = client.Height();
                // The table ends at the row with id 0. The picture is added separately below, so
                // its rectangle can be looked up like the others.
                for (const TRVLayoutRow* row = g_TRVLayout; row->id; ++row)
                    run.placed.push_back({row->id, ClientRectOf(dlg, row->id)});
                run.placed.push_back({IDC_PICTURE, ClientRectOf(dlg, IDC_PICTURE)});
                dlg.EndDialog(2);
            }});
        return run;
    }
};

TEST_F(Layout, TheFooterFollowsTheClientSizeFromItsEdgesAndCentre) {
    // The third size is odd in both directions, to exercise the rounding of W / 2, which drops the
    // half: 801 / 2 is 400.
    for (SIZE window : {SIZE{1000, 700}, SIZE{1280, 1000}, SIZE{801, 451}}) {
        const LayoutRun r = Open(window.cx, window.cy);
        const int W = r.W, H = r.H;
        SCOPED_TRACE(std::to_string(W) + "x" + std::to_string(H));
        // The picture gets everything above a strip of 93 pixels: at H = 700 it ends at 607.
        EXPECT_EQ(CRect(0, 0, W, H - 93), r.Of(IDC_PICTURE));
        EXPECT_EQ(CPoint(8, H - 42), r.Of(IDC_BTN_BACK).TopLeft());
        EXPECT_EQ(CPoint(204, H - 48), r.Of(IDC_FOOTER_DESC).TopLeft());
        EXPECT_EQ(CPoint(213, H - 39), r.Of(IDC_BTN_INFO).TopLeft());
        // The delete, adjust and rotate buttons keep their distance from the right edge, while
        // back, info and the captions have a fixed left position.
        EXPECT_EQ(CPoint(W - 71, H - 48), r.Of(IDC_BTN_DELETE).TopLeft());
        EXPECT_EQ(CPoint(W - 262, H - 48), r.Of(IDC_BTN_ADJUST).TopLeft());
        EXPECT_EQ(CPoint(W - 137, H - 48), r.Of(IDC_BTN_ROTATERIGHT).TopLeft());
        EXPECT_EQ(CPoint(W - 196, H - 48), r.Of(IDC_BTN_ROTATELEFT).TopLeft());
        // Zoom and navigation hang on the centre: at W = 1000 zoom in starts at 690, zoom out at
        // 610, next at 505 and previous at 425.
        EXPECT_EQ(CPoint(W / 2 + 190, H - 87), r.Of(IDC_BTN_ZOOMIN).TopLeft());
        EXPECT_EQ(CPoint(W / 2 + 110, H - 87), r.Of(IDC_BTN_ZOOMOUT).TopLeft());
        EXPECT_EQ(CPoint(W / 2 + 5, H - 87), r.Of(IDC_BTN_NEXT).TopLeft());
        EXPECT_EQ(CPoint(W / 2 - 75, H - 87), r.Of(IDC_BTN_PREV).TopLeft());
        // At W = 1000 the edit runs from 115 to 414 and is 13 pixels high.
        EXPECT_EQ(CRect(W / 2 - 385, H - 76, W / 2 - 385 + 299, H - 63), r.Of(IDC_EDIT_COMMENT));
        EXPECT_EQ(CRect(241, H - 31, 307, H - 17), r.Of(IDC_CAPTION_INFO));
        // Default caption widths 73, 73, 73 and 44.
        EXPECT_EQ(CRect(244, H - 45, 317, H - 31), r.Of(IDC_CAPTION_DATE));
        // A value starts where its caption ends: 244 + 73 = 317 here, and 494 + 44 = 538 for the
        // size.
        EXPECT_EQ(CRect(317, H - 45, 659, H - 31), r.Of(IDC_VALUE_DATE));
        EXPECT_EQ(CRect(244, H - 31, 317, H - 17), r.Of(IDC_CAPTION_NAME));
        EXPECT_EQ(CRect(317, H - 31, 494, H - 17), r.Of(IDC_VALUE_NAME));
        EXPECT_EQ(CRect(244, H - 17, 317, H - 3), r.Of(IDC_CAPTION_PATH));
        EXPECT_EQ(CRect(317, H - 17, 659, H - 3), r.Of(IDC_VALUE_PATH));
        EXPECT_EQ(CRect(494, H - 31, 538, H - 17), r.Of(IDC_CAPTION_SIZE));
        EXPECT_EQ(CRect(538, H - 31, 673, H - 17), r.Of(IDC_VALUE_SIZE));
    }
}

TEST_F(Layout, AWiderCaptionMovesItsValueRightWhileTheValuesRightEdgeStays) {
    // The widths go to the captions in the order date, name, path, size. The values then start at
    // 244 + 120 = 364, 244 + 100 = 344, 244 + 90 = 334 and 494 + 60 = 554.
    const LayoutRun r = Open(1000, 700, {120, 100, 90, 60});
    const int H = r.H;
    EXPECT_EQ(CRect(244, H - 45, 364, H - 31), r.Of(IDC_CAPTION_DATE));
    EXPECT_EQ(CRect(364, H - 45, 659, H - 31), r.Of(IDC_VALUE_DATE));
    EXPECT_EQ(CRect(344, H - 31, 494, H - 17), r.Of(IDC_VALUE_NAME));
    EXPECT_EQ(CRect(334, H - 17, 659, H - 3), r.Of(IDC_VALUE_PATH));
    EXPECT_EQ(CRect(494, H - 31, 554, H - 17), r.Of(IDC_CAPTION_SIZE));
    EXPECT_EQ(CRect(554, H - 31, 673, H - 17), r.Of(IDC_VALUE_SIZE));
}

TEST_F(Layout, BelowAWidthOf770TheCommentEditStartsLeftOfTheClientArea) {
    const LayoutRun r = Open(600, 500);
    // The left edge is W / 2 - 385, which reaches 0 at a width of 770; a client width of 600 gives
    // -85. The assertion makes sure that the window really is below that limit.
    ASSERT_LT(r.W, 770);
    EXPECT_EQ(r.W / 2 - 385, r.Of(IDC_EDIT_COMMENT).left);
    EXPECT_LT(r.Of(IDC_EDIT_COMMENT).left, 0);
}

TEST_F(Layout, EveryControlKeptAtItsTemplateSizeHoldsItsThemeBitmapWhole) {
    const LayoutRun r = Open(1000, 700);
    for (const TRVKeptSize* k = g_TRVKeptSizes; k->id; ++k) {
        SCOPED_TRACE(k->drawing);
        // The drawing is looked up by name in a table that ends with a null name, so a kept size
        // whose drawing is not listed stops at the assertion below.
        const TRVThemeBitmapSize* drawn = g_TRVThemeBitmapSizes;
        while (drawn->name && std::string(drawn->name) != k->drawing)
            ++drawn;
        ASSERT_NE(nullptr, drawn->name);
        EXPECT_GE(r.Of(k->id).Width(), drawn->width);
        EXPECT_GE(r.Of(k->id).Height(), drawn->height);
        // The control may exceed its bitmap by at most 2 pixels each way: smaller would cut the
        // drawing, larger would mean it is not at its template size.
        EXPECT_LE(r.Of(k->id).Width(), drawn->width + 2);
        EXPECT_LE(r.Of(k->id).Height(), drawn->height + 2);
    }
}

// The information setting: which captions show and which footer strip.
class Information : public LargeView {
protected:
    // The setting is shared by all dialogs, so it goes back to visible whatever the test left
    // behind.
    void TearDown() override {
        CTRVAppConfig::GetInstance()->SetInfoVisible(1);
        LargeView::TearDown();
    }
};

TEST_F(Information, TheSettingChoosesTheCaptionsValuesAndFooterStrip) {
    // The theme's two strips are addressed by the setting: index 0 with the information hidden,
    // index 1 with it shown.
    HBITMAP* strips = CTRVViewDlgTheme::Get()->GetFooterDescBitmaps();
    ASSERT_NE(nullptr, strips);
    for (int visible : {0, 1}) {
        SCOPED_TRACE(visible);
        CTRVAppConfig::GetInstance()->SetInfoVisible(visible);
        CTRVImageDlg dlg;
        dlg.m_pTreeNode = m_leaves[0];
        dlg.m_rcHome = RECT{0, 0, 1000, 700};
        // Visibility is collected in the step and judged after Run, when the windows themselves no
        // longer exist.
        std::vector<std::pair<UINT, bool>> shown;
        HBITMAP strip = nullptr;
        Run(dlg, {[&] {
                for (UINT id : {IDC_CAPTION_INFO, IDC_CAPTION_DATE, IDC_CAPTION_NAME,
                                IDC_CAPTION_SIZE, IDC_CAPTION_PATH, IDC_VALUE_DATE, IDC_VALUE_NAME,
                                IDC_VALUE_SIZE, IDC_VALUE_PATH})
                    shown.push_back(
                        {id, ::IsWindowVisible(::GetDlgItem(dlg.m_hWnd, int(id))) != 0});
                strip = dlg.m_lblFooterDesc.GetBitmap();
                dlg.EndDialog(2);
            }});
        // The info caption is the opposite of the other eight controls: it shows exactly when they
        // are hidden.
        for (auto [id, isShown] : shown)
            EXPECT_EQ(id == IDC_CAPTION_INFO ? !visible : bool(visible), isShown) << id;
        EXPECT_EQ(strips[visible ? 1 : 0], strip);
    }
}

// The owner of the dialog, counting the information message.
class COwner : public CWnd {
public:
    // Raised by the handler of WM_USER + 140 below, so the test can require exactly one message
    // for one click.
    int m_nInfoMessages = 0;
    afx_msg LRESULT OnInfo(WPARAM, LPARAM) {
        ++m_nInfoMessages;
        return 0;
    }
    DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(COwner, CWnd)
ON_MESSAGE(WM_USER + 140, &COwner::OnInfo)
END_MESSAGE_MAP()

TEST_F(Information, TheInfoButtonTogglesTheSettingAndTellsTheOwner) {
    CTRVAppConfig::GetInstance()->SetInfoVisible(1);
    COwner owner;
    // The owner needs a real window before the dialog opens, or the message could not be delivered
    // to it.
    ASSERT_TRUE(owner.CreateEx(0, nullptr, "owner", WS_POPUP, 0, 0, 100, 100, nullptr, nullptr));
    CTRVImageDlg dlg(&owner);
    dlg.m_pTreeNode = m_leaves[0];
    dlg.m_rcHome = RECT{0, 0, 1000, 700};
    bool hiddenCaption = false;
    // The click and the check are separate steps, so the press is handled before the caption is
    // read.
    Run(dlg, {[&] { hl::Click(dlg.m_btnInfo.m_hWnd, 5, 5); },
              [&] {
                  // Despite its name this is true when the caption is visible, which is what must
                  // happen once the information is hidden.
                  hiddenCaption = dlg.m_stCaptionInfo.IsWindowVisible();
                  dlg.EndDialog(2);
              }});
    EXPECT_EQ(0, CTRVAppConfig::GetInstance()->GetInfoVisible());
    EXPECT_TRUE(hiddenCaption);
    EXPECT_EQ(1, owner.m_nInfoMessages);
    owner.DestroyWindow();
}

// Keys and presses around the comment edit, on the middle of three media.
class Keyboard : public LargeView {
protected:
    // What the dialog looked like after the key, copied out before it closes. The window handles
    // are only compared as values afterwards.
    struct Seen {
        CTreeNode* node = nullptr;
        std::string comment;
        HWND focus = nullptr;
        bool dirty = false;
        bool focusInDialog = false; // the dialog or one of its controls
    };
    // Opens a new dialog on the middle medium and runs three steps: prepare, press the key,
    // record. Each call therefore starts from m_leaves[1], whatever an earlier key did.
    Seen Press(std::function<void(CTRVImageDlg&)> before, UINT vk) {
        Seen seen;
        CTRVImageDlg dlg;
        dlg.m_pTreeNode = m_leaves[1];
        dlg.m_rcHome = RECT{0, 0, 1000, 700};
        Run(dlg, {[&] { before(dlg); }, [&] { hl::PressKey(vk); },
                  [&] {
                      seen.node = dlg.m_pTreeNode;
                      CString text;
                      dlg.m_edComment.GetWindowText(text);
                      seen.comment = text.GetString();
                      seen.focus = ::GetFocus();
                      seen.focusInDialog =
                          seen.focus == dlg.m_hWnd || ::IsChild(dlg.m_hWnd, seen.focus);
                      seen.dirty = dlg.m_bCommentDirty;
                      // Kept in the fixture because the tests compare the focus with the edit
                      // after the dialog, and with it the edit's window, is gone.
                      m_edit = dlg.m_edComment.m_hWnd;
                      dlg.EndDialog(2);
                  }});
        return seen;
    }
    static void FocusDialog(CTRVImageDlg& d) { d.SetFocus(); }
    static void FocusComment(CTRVImageDlg& d) {
        d.m_edComment.SetWindowText("ab");
        d.m_edComment.SetFocus();
        // An empty selection at 2 puts the caret behind "ab", so a typed character is appended.
        d.m_edComment.SendMessage(EM_SETSEL, 2, 2);
        // Cleared last, so the comment counts as clean no matter what setting the text did to the
        // flag. A test that needs a dirty comment must set the flag after this call.
        d.m_bCommentDirty = false;
    }
    HWND m_edit = nullptr;
};

TEST_F(Keyboard, LeftAndRightNavigateOnlyWhileTheCommentEditHasNoFocus) {
    // With the focus in the dialog the arrows go to the neighbours; with it in the comment they
    // belong to the caret and the medium stays.
    EXPECT_EQ(m_leaves[0], Press(FocusDialog, VK_LEFT).node);
    EXPECT_EQ(m_leaves[2], Press(FocusDialog, VK_RIGHT).node);
    EXPECT_EQ(m_leaves[1], Press(FocusComment, VK_LEFT).node);
    EXPECT_EQ(m_leaves[1], Press(FocusComment, VK_RIGHT).node);
}

TEST_F(Keyboard, LeftAtTheFirstMediumDoesNothing) {
    Seen seen;
    CTRVImageDlg dlg;
    dlg.m_pTreeNode = m_leaves[0];
    dlg.m_rcHome = RECT{0, 0, 1000, 700};
    bool prevEnabled = true;
    Run(dlg, {[&] {
                  // The state of the button is read before the key, to show that the first medium
                  // has no predecessor; the key must then leave the node alone.
                  prevEnabled = dlg.m_btnPrev.IsWindowEnabled();
                  dlg.SetFocus();
              },
              [&] { hl::PressKey(VK_LEFT); },
              [&] {
                  seen.node = dlg.m_pTreeNode;
                  dlg.EndDialog(2);
              }});
    EXPECT_FALSE(prevEnabled);
    EXPECT_EQ(m_leaves[0], seen.node);
}

TEST_F(Keyboard, SpaceInsertsOneSpaceAtTheCaretOfTheComment) {
    const Seen inComment = Press(FocusComment, VK_SPACE);
    // The exact text also rules out a space that is lost or inserted twice.
    EXPECT_EQ("ab ", inComment.comment);
    EXPECT_TRUE(inComment.dirty);
}

TEST_F(Keyboard, ReturnOnACleanCommentGivesTheFocusBackToTheDialog) {
    const Seen seen = Press(FocusComment, VK_RETURN);
    // The dialog places its focus on one of its other controls.
    EXPECT_NE(m_edit, seen.focus);
    EXPECT_TRUE(seen.focusInDialog);
    EXPECT_EQ("ab", seen.comment);
}

TEST_F(Keyboard, ReturnOnADirtyCommentWritesItIntoThePhotoAndTheCatalogue) {
    const Seen seen = Press(
        [](CTRVImageDlg& d) {
            FocusComment(d);
            // This must follow FocusComment, which resets the flag; in the other order Return
            // would meet a clean comment and write nothing.
            d.m_bCommentDirty = true;
        },
        VK_RETURN);
    EXPECT_FALSE(seen.dirty);
    EXPECT_NE(m_edit, seen.focus);
    EXPECT_TRUE(seen.focusInDialog);
    EXPECT_EQ(CString("ab"), m_leaves[1]->GetDataItem()->GetComment());
    // A second processor reads the file again, so the check does not depend on anything the
    // dialog's processor held in memory.
    ITRVImageProc* proc = CTRVImageProcFactory::CreateImageProcessor();
    SYSTEMTIME date{};
    CString stored;
    ASSERT_TRUE(proc->Open(m_leaves[1]->GetDataItem()->GetPathName()));
    EXPECT_TRUE(proc->ReadDateAndComment(&date, &stored));
    EXPECT_EQ(CString("ab"), stored);
    CTRVImageProcFactory::DeleteImageProcessor(&proc);
}

TEST_F(Keyboard, ReturnOnADirtyCommentWithoutAPhotoKeepsItDirty) {
    const Seen seen = Press(
        [](CTRVImageDlg& d) {
            // Without a processor there is nothing to write the comment into, so it must stay
            // dirty and the focus must stay in the edit.
            CTRVImageProcFactory::DeleteImageProcessor(&d.m_pImageProc);
            FocusComment(d);
            d.m_bCommentDirty = true;
        },
        VK_RETURN);
    EXPECT_TRUE(seen.dirty);
    EXPECT_EQ(m_edit, seen.focus);
}

// A typed comment committed by Return or by a click outside the box, on a
// writable, a read-only and a locked photo whose file holds "kept", and on
// one whose processor fails to write it.
TEST_F(Keyboard, ARefusedCommentGetsTheStoredTextBackAndStaysDirtyOnlyAfterReturn) {
    enum File { Writable, ReadOnly, Locked, WriteFails };
    struct Case {
        const char* name;
        bool onReturn;
        File file;
        bool dirty;
        const char* shown;  // in the edit afterwards
        const char* stored; // in the file and the catalogue afterwards
    };
    // Writing succeeds only for the writable photo. A refusal always brings "kept" back into the
    // edit; the ways of committing differ only in the flag, which stays set after Return and is
    // cleared after a click outside.
    const Case cases[] = {
        {"return, writable", true, Writable, false, "typed", "typed"},
        {"return, read-only", true, ReadOnly, true, "kept", "kept"},
        {"return, locked", true, Locked, true, "kept", "kept"},
        {"click, writable", false, Writable, false, "typed", "typed"},
        {"click, read-only", false, ReadOnly, false, "kept", "kept"},
        {"click, locked", false, Locked, false, "kept", "kept"},
        {"return, write fails", true, WriteFails, true, "kept", "kept"},
        {"click, write fails", false, WriteFails, false, "kept", "kept"},
    };
    const CString path = m_leaves[1]->GetDataItem()->GetPathName();
    // Reads the comment from the file with a fresh processor on each call; if the photo cannot be
    // opened, the result is an empty text.
    auto storedComment = [&] {
        ITRVImageProc* proc = CTRVImageProcFactory::CreateImageProcessor();
        SYSTEMTIME date{};
        CString comment;
        if (proc->Open(path)) proc->ReadDateAndComment(&date, &comment);
        CTRVImageProcFactory::DeleteImageProcessor(&proc);
        return std::string(comment.GetString());
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // File and catalogue are both put back to "kept" for each case, because the writable cases
        // leave "typed" behind. This must happen before the file is protected or locked.
        ITRVImageProc* proc = CTRVImageProcFactory::CreateImageProcessor();
        CString kept("kept");
        ASSERT_TRUE(proc->Open(path) && proc->WriteComment(&kept));
        CTRVImageProcFactory::DeleteImageProcessor(&proc);
        m_leaves[1]->GetDataItem()->SetComment("kept");
        if (c.file == ReadOnly) {
            ASSERT_EQ(0, chmod(path.GetString(), 0444));
        }
        HANDLE holder = INVALID_HANDLE_VALUE;
        if (c.file == Locked) {
            // The handle shares the file for reading only, so as long as it is open the photo can
            // be read but not opened for writing.
            holder = CreateFileA(path.GetString(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                 OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
            ASSERT_NE(INVALID_HANDLE_VALUE, holder);
        }
        int boxes = 0;
        qvlt::user::SetMessageBoxResponder([&](const std::u16string&, const std::u16string&, UINT) {
            ++boxes;
            return IDOK;
        });
        const Seen seen = Press(
            [&](CTRVImageDlg& d) {
                // The failing processor wraps the one the dialog has already opened. It is put in
                // place before the comment is committed, so the write runs into it.
                if (c.file == WriteFails)
                    d.m_pImageProc =
                        new qvlt::test::FailingProcessor(d.m_pImageProc, false, /*comments=*/true);
                FocusComment(d);
                d.m_edComment.SetWindowText("typed");
                // Text and flag are set after FocusComment, which would otherwise replace "typed"
                // with "ab" and clear the flag.
                d.m_bCommentDirty = true;
                // The point lies in the picture, well above the comment box. In these cases the
                // click does the commit; Press still needs a key, and Shift changes no text.
                if (!c.onReturn) hl::Click(d.m_hWnd, 500, 200);
            },
            c.onReturn ? UINT(VK_RETURN) : UINT(VK_SHIFT));
        // Lock and read-only mode are lifted before the checks, and before the next case has to
        // write "kept" into the same file.
        if (holder != INVALID_HANDLE_VALUE) CloseHandle(holder);
        chmod(path.GetString(), 0644);
        EXPECT_EQ(c.dirty, seen.dirty);
        EXPECT_EQ(c.shown, seen.comment);
        // A refusal is reported with exactly one box, a successful write with none.
        EXPECT_EQ(c.file == Writable ? 0 : 1, boxes);
        EXPECT_EQ(c.stored, storedComment());
        EXPECT_EQ(CString(c.stored), m_leaves[1]->GetDataItem()->GetComment());
    }
}

TEST_F(Keyboard, APressInTheCommentBoxFocusesTheEditAndOneOutsideGivesTheFocusBack) {
    CTRVImageDlg dlg;
    dlg.m_pTreeNode = m_leaves[1];
    dlg.m_rcHome = RECT{0, 0, 1000, 700};
    HWND afterInside = nullptr, afterOutside = nullptr, edit = nullptr;
    bool outsideInDialog = false;
    DWORD selection = 0;
    Run(dlg, {[&] {
                  edit = dlg.m_edComment.m_hWnd;
                  dlg.m_edComment.SetWindowText("hello");
                  dlg.SetFocus();
              },
              [&] {
                  // Above the edit but inside the box (its top raised by 5).
                  const CRect box = dlg.GetCommentBox();
                  // The edit starts 5 pixels below the top of the box, so this point misses the
                  // edit and is received by the dialog, which has to pass the focus on.
                  hl::Click(dlg.m_hWnd, box.left + 10, box.top + 2);
              },
              [&] {
                  afterInside = ::GetFocus();
                  // EM_GETSEL packs the start into the low word and the end into the high word;
                  // MAKELONG(0, 5) means that all of "hello" is selected.
                  selection = DWORD(dlg.m_edComment.SendMessage(EM_GETSEL, 0, 0));
                  hl::Click(dlg.m_hWnd, 500, 200);
              },
              [&] {
                  afterOutside = ::GetFocus();
                  outsideInDialog =
                      afterOutside == dlg.m_hWnd || ::IsChild(dlg.m_hWnd, afterOutside);
                  dlg.EndDialog(2);
              }});
    EXPECT_EQ(edit, afterInside);
    EXPECT_EQ(MAKELONG(0, 5), LONG(selection));
    EXPECT_NE(edit, afterOutside);
    EXPECT_TRUE(outsideInDialog);
}

} // namespace

namespace {

using qvlt::test::LargeView;
namespace hl = qvlt::headless;

class Display : public LargeView {};

TEST_F(Display, APhotoSmallerThanTheCanvasIsShownAtItsOwnSizeTwoRightAndFiveDownOfCentre) {
    CTRVImageDlg dlg;
    dlg.m_pTreeNode = m_leaves[1];
    dlg.m_rcHome = RECT{0, 0, 1000, 700};
    hl::Picture shot;
    RECT client{};
    std::string size;
    Run(dlg, {[&] {
            HWND canvas = dlg.m_wndCanvas.GetHwnd();
            ::GetClientRect(canvas, &client);
            // The canvas is captured by itself, so the pixel positions below count from its own
            // corner and not from the dialog's.
            shot = hl::Capture(canvas);
            CString text;
            dlg.m_stSize.GetWindowText(text);
            size = text.GetString();
            dlg.EndDialog(2);
        }});
    ASSERT_GT(client.right, 320);
    // For a canvas of 1000 x 607 the photo starts at (1000 - 320) / 2 + 2 = 342 and (607 - 240) /
    // 2 + 5 = 188.
    const int left = (client.right - 320) / 2 + 2, top = (client.bottom - 240) / 2 + 5;
    // Quadrants red, green / white, blue from the top left; white around.
    EXPECT_EQ(0xFFFFFFu, shot.At(left - 2, top + 10));
    EXPECT_EQ(0xFFFFFFu, shot.At(left + 10, top - 2));
    // JPEG does not keep colours exactly, so each of the three channels may differ by up to 24.
    // The white surroundings are not part of the photo and are compared exactly.
    auto near = [](uint32_t got, uint32_t want) {
        for (int shift : {0, 8, 16})
            if (std::abs(int(got >> shift & 0xFF) - int(want >> shift & 0xFF)) > 24) return false;
        return true;
    };
    EXPECT_TRUE(near(shot.At(left + 4, top + 4), 0xDC0000))
        << std::hex << shot.At(left + 4, top + 4);
    EXPECT_TRUE(near(shot.At(left + 315, top + 4), 0x00C800));
    EXPECT_TRUE(near(shot.At(left + 315, top + 235), 0x0000D2));
    // The photo covers the columns from left to left + 319, so this pixel is just outside it on
    // the right and shows that it was not enlarged.
    EXPECT_EQ(0xFFFFFFu, shot.At(left + 322, top + 120));
    // Searching backwards from position 0 can only match at the start, so this asks whether the
    // text begins with the photo's own pixel size.
    EXPECT_EQ(0u, size.rfind("320x240 (", 0)) << size;
}

TEST_F(Display, ZoomRunsFromOneToFiveAndBackWithTheButtonsInStep) {
    CTRVImageDlg dlg;
    dlg.m_pTreeNode = m_leaves[1];
    dlg.m_rcHome = RECT{0, 0, 1000, 700};
    std::vector<int> scales;
    bool zoomOutAt1 = true, zoomInAt5 = true;
    Run(dlg, {[&] {
            zoomOutAt1 = dlg.m_btnZoomOut.IsWindowEnabled();
            // One click more than there are steps: from 1 the scale goes 2, 3, 4, 5 and the fifth
            // click leaves it at 5. The way back ends at 1 twice for the same reason.
            for (int i = 0; i < 5; ++i) {
                dlg.OnBnClickedBtnZommN();
                scales.push_back(dlg.m_iScale);
            }
            // Read at the upper end, before zooming out again would enable the button.
            zoomInAt5 = dlg.m_btnZoomIn.IsWindowEnabled();
            for (int i = 0; i < 5; ++i) {
                dlg.OnBnClickedBtnZoomOut();
                scales.push_back(dlg.m_iScale);
            }
            dlg.EndDialog(2);
        }});
    EXPECT_FALSE(zoomOutAt1);
    EXPECT_FALSE(zoomInAt5);
    EXPECT_EQ((std::vector<int>{2, 3, 4, 5, 5, 4, 3, 2, 1, 1}), scales);
}

} // namespace

namespace {

using qvlt::test::LargeView;
namespace hl = qvlt::headless;

class Painting : public LargeView {};

TEST_F(Painting, TheCommentBoxIsFilledAndOutlinedAroundTheEditOfAPhoto) {
    CTRVImageDlg dlg;
    dlg.m_pTreeNode = m_leaves[1];
    dlg.m_rcHome = RECT{0, 0, 1000, 700};
    hl::Picture shot;
    CRect box, edit;
    POINT origin{};
    RECT window{};
    Run(dlg, {[&] {
            box = dlg.GetCommentBox();
            edit = ClientRectOf(dlg, IDC_EDIT_COMMENT);
            dlg.ClientToScreen(&origin);
            dlg.GetWindowRect(&window);
            shot = hl::Capture(dlg.m_hWnd);
            dlg.EndDialog(2);
        }});
    // The capture starts at the window's corner, but box and edit are in client coordinates; this
    // offset is the width of the frame on the left and at the top.
    const int dx = origin.x - window.left, dy = origin.y - window.top;
    auto at = [&](int x, int y) { return shot.At(dx + x, dy + y); };
    constexpr uint32_t kOutline = 0x7EBFBF, kFill = 0xCAE5E5;
    // The box: the edit's left edge one pixel out, top 5 up, bottom at top + 15.
    EXPECT_EQ(edit.top - 5, box.top);
    EXPECT_EQ(edit.top + 15, box.bottom);
    // The outline's left side lies one column outside the box, while the right and bottom sides
    // are its last pixels, since a rectangle's right and bottom are exclusive.
    EXPECT_EQ(kOutline, at(box.left - 1, box.top));                      // top left corner
    EXPECT_EQ(kOutline, at(box.right - 1, box.top + 2));                 // right side
    EXPECT_EQ(kOutline, at((box.left + box.right) / 2, box.bottom - 1)); // bottom side
    EXPECT_EQ(kFill, at(box.left + 10, box.top + 2));                    // above the edit, inside
    // The edit must paint the same colour as the box around it, or it would stand out as a
    // separate patch.
    EXPECT_EQ(kFill, at(edit.left + 200, edit.top + 2)); // the edit's own background
    EXPECT_NE(kFill, at(box.left + 10, box.top - 2));    // outside: the dialog's colour
}

TEST_F(Painting, Timer1IsKilledByItsHandlerAndLeavesTheDialogShown) {
    CTRVImageDlg dlg;
    dlg.m_pTreeNode = m_leaves[1];
    dlg.m_rcHome = RECT{0, 0, 1000, 700};
    BOOL stillSet = TRUE;
    bool visible = false;
    // The pause is six times the timer's 10 ms period, so the timer is due before the last step
    // looks at it.
    Run(dlg, {[&] { dlg.SetTimer(1, 10); }, [] { Sleep(60); },
              [&] {
                  // KillTimer returns zero if the window has no such timer, so FALSE here means
                  // that the handler had already removed it.
                  stillSet = ::KillTimer(dlg.m_hWnd, 1);
                  visible = dlg.IsWindowVisible();
                  dlg.EndDialog(2);
              }});
    EXPECT_FALSE(stillSet);
    EXPECT_TRUE(visible);
}

} // namespace
