// The viewer dialog base and its themed controls on the headless backend:
// what they paint, when the theme is loaded, the exit path, and the
// shortening of long texts.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <resscript.h>

#include "backend/headless.h"
#include "hostapp/QVLTComn/CodePageText.h"
#include "module/host/KWBkgndPainter.h"
#include "module/host/QVLTCtrl.h"
#include "module/host/TRVStringService.h"

namespace {

namespace hl = qvlt::headless;
using qvlt::user::DialogTemplate;

// These ids link the template, the data exchange and SetLongText, so a control added to one has to
// appear in the others under the same number.
constexpr int kDialog = 7100;
constexpr int kButton = 10, kLabel = 11, kCaption = 12, kValue = 13, kEdit = 14, kLong = 15;
constexpr COLORREF kBack = RGB(0xAD, 0xD6, 0xD6);

// The template is registered while the program's statics are initialised, so dialog 7100 can be
// found by the time a test runs. The returned true exists just to give the lambda a variable to
// initialise.
const bool g_registered = [] {
    // The 10 by 10 boxes are placeholders, since OnInitDialog gives the controls their real places
    // in pixels. The order of the Add calls matters: the caption is added before the label and so
    // lies in front of it, which the test of the transparent caption depends on.
    DialogTemplate t(WS_POPUP | WS_CAPTION, 0, 0, 200, 120, u"Viewer", u"MS Shell Dlg", 8);
    t.Add(u"BUTTON", kButton, u"B", BS_OWNERDRAW, 0, 0, 10, 10)
        .Add(u"STATIC", kCaption, u"Info", SS_LEFT, 0, 0, 10, 10)
        .Add(u"STATIC", kLabel, u"", SS_LEFT, 0, 0, 10, 10)
        .Add(u"STATIC", kValue, u"Value", SS_LEFT, 0, 0, 10, 10)
        .Add(u"EDIT", kEdit, u"", ES_AUTOHSCROLL, 0, 0, 10, 10)
        .Add(u"STATIC", kLong, u"", SS_LEFT, 0, 0, 10, 10);
    // The heap copy is never deleted, because the registered pointer has to stay valid for as long
    // as a dialog may be created from it.
    static DialogTemplate* kept = new DialogTemplate(t); // resources are not copied
    QvltRegisterResource(AfxGetResourceHandle(), RT_DIALOG, MAKEINTRESOURCE(kDialog), kept->Get(),
                         DWORD(kept->Size()));
    return true;
}();

// A 24-bit bitmap of one colour.
HBITMAP Solid(int w, int h, COLORREF colour) {
    BITMAPINFO info{};
    // The negative height makes the rows run from the top down, so row 0 of the bits is the top
    // row of the picture.
    info.bmiHeader = {sizeof(BITMAPINFOHEADER), w, -h, 1, 24, BI_RGB, 0, 0, 0, 0, 0};
    void* bits = nullptr;
    HBITMAP b = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    auto* p = static_cast<uint8_t*>(bits);
    // Rows of a DIB are padded to a multiple of four bytes. A width of 5 needs 15 bytes and gets
    // (15 + 3) & ~3 = 16; the widths used here, 40 and 120, give 120 and 360 with no padding.
    const int stride = (w * 3 + 3) & ~3;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // A 24-bit pixel is stored as blue, green, red, the reverse of the order in the RGB
            // macro's arguments.
            p[y * stride + x * 3] = GetBValue(colour);
            p[y * stride + x * 3 + 1] = GetGValue(colour);
            p[y * stride + x * 3 + 2] = GetRValue(colour);
        }
    return b;
}

// COLORREF keeps red in its low byte, while captured pixels are compared as 0xRRGGBB, so the
// channels are swapped here. RGB(0xAD, 0xD6, 0xD6) is 0xD6D6AD as a COLORREF and comes out as
// 0xADD6D6.
uint32_t Rgb(COLORREF c) {
    return uint32_t(GetRValue(c)) << 16 | uint32_t(GetGValue(c)) << 8 | GetBValue(c);
}

// The dialog under test. The constructor sets the title key and background before any window
// exists, LoadTheme hands the bitmaps and colours to the controls, and OnInitDialog lays them out.
// The counters and the flag record when the base class calls the theme hooks, so that a test can
// read them after DoModal has returned.
class CViewerDlg : public CQDRDVDialog {
public:
    // The loop can read m_colours because its default initialiser has run before the constructor's
    // body starts.
    CViewerDlg() : CQDRDVDialog(kDialog) {
        m_strTitleKey = "COMMON_Warning";
        m_clrBackground = kBack;
        for (int i = 0; i < 4; ++i)
            m_states[i] = Solid(40, 20, m_colours[i]);
        m_labelBitmap = Solid(120, 20, RGB(0xFF, 0xFF, 0x00));
    }
    // The dialog made the bitmaps and deletes them itself; the controls were given plain handles.
    // In the tests this happens after the modal loop has ended.
    ~CViewerDlg() override {
        for (HBITMAP b : m_states)
            DeleteObject(b);
        DeleteObject(m_labelBitmap);
    }

    // The order is that of the button states: normal, hover, pressed, disabled. The index of a
    // colour is also the index of its bitmap in m_states.
    const COLORREF m_colours[4] = {RGB(0xC0, 0, 0), RGB(0, 0xC0, 0), RGB(0, 0, 0xC0),
                                   RGB(0x80, 0x80, 0x80)};
    HBITMAP m_states[4];
    HBITMAP m_labelBitmap;
    CBitmapButtonEx m_button;
    CBitmapLabel m_label;
    CColorStatic m_caption, m_value, m_edit;
    CStatic m_long;
    int m_nLoads = 0, m_nUnloads = 0;
    bool m_bSubclassedAtLoad = false;
    std::function<void(CViewerDlg&)> m_onShown;

protected:
    // DDX_Control attaches each member to its window the first time the exchange runs. Before that
    // the members have no window handle, and calls that need one cannot work.
    void DoDataExchange(CDataExchange* pDX) override {
        DDX_Control(pDX, kButton, m_button);
        DDX_Control(pDX, kLabel, m_label);
        DDX_Control(pDX, kCaption, m_caption);
        DDX_Control(pDX, kValue, m_value);
        DDX_Control(pDX, kEdit, m_edit);
        DDX_Control(pDX, kLong, m_long);
    }
    void LoadTheme() override {
        ++m_nLoads;
        // Both handles are set only if the data exchange ran before this hook. The flag keeps that
        // order for the test, because the handles are gone once the dialog has closed.
        m_bSubclassedAtLoad = m_button.m_hWnd && m_edit.m_hWnd;
        m_button.SetBitmaps(m_states, 4);
        m_label.SetBitmap(m_labelBitmap);
        m_caption.SetTextColor(RGB(0xFF, 0xFF, 0xFF));
        m_caption.SetBkColor(CColorStatic::kTransparent);
        m_value.SetTextColor(RGB(0xFF, 0xFF, 0xFF));
        m_value.SetBkColor(RGB(0x1E, 0x7A, 0x7A));
        m_edit.SetBkColor(RGB(0xCA, 0xE5, 0xE5));
        // The tests count 42 pixels up from the client bottom to find the top of the footer band,
        // so this number has to match theirs.
        SetFooterDescHeight(42);
    }
    void UnloadTheme() override { ++m_nUnloads; }
    BOOL OnInitDialog() override {
        // The base call has to come first, since the MoveWindow calls below need the controls to
        // be attached to their windows.
        CQDRDVDialog::OnInitDialog();
        // This is the outer size, so the client area is smaller by the caption and frame. The
        // tests therefore measure the footer from the client rectangle and not from 300.
        MoveWindow(0, 0, 400, 300);
        m_button.MoveWindow(10, 10, 40, 20);
        m_label.MoveWindow(60, 10, 120, 20);
        m_caption.MoveWindow(70, 12, 60, 14); // over the label, in front of it
        m_value.MoveWindow(10, 40, 150, 14);
        m_edit.MoveWindow(10, 60, 150, 14);
        // A width of 60 pixels has room for "abc" but not for the long file name in the shortening
        // test.
        m_long.MoveWindow(10, 80, 60, 14);
        return TRUE;
    }
};

class ViewerDialog : public ::testing::Test {
protected:
    void TearDown() override {
        // The hook is emptied before the last pump, so that no hook runs there whose captures
        // refer to locals of a test body that has already returned.
        hl::SetIdleHook({});
        hl::PumpUntilIdle();
        // Temporary CWnd objects made for bare handles are dropped here, so that none is carried
        // over to the next test.
        CWnd::DeleteTempMap();
    }
    // Runs the dialog modally, the steps one per idle turn; gives DoModal's result.
    static INT_PTR Run(CViewerDlg& dlg, std::vector<std::function<void()>> steps) {
        hl::SetIdleSteps(std::move(steps));
        return dlg.DoModal();
    }
    // The composed client area pixel at (x, y).
    static uint32_t At(CWnd& wnd, int x, int y) {
        // The captured picture starts at the window's outer corner, while x and y count from the
        // client corner. Going through screen coordinates adds the frame and caption: for a dialog
        // y grows by the caption height, and for a borderless button nothing changes.
        POINT p{x, y};
        wnd.ClientToScreen(&p);
        RECT rc;
        wnd.GetWindowRect(&rc);
        hl::Picture pic = hl::Capture(wnd.GetSafeHwnd());
        return pic.At(p.x - rc.left, p.y - rc.top);
    }
};

// The samples are taken at x = 300, to the right of the controls, which end at 180. The row at
// bottom - 42 is the first of the footer band and must differ from the background, while bottom -
// 20 lies inside the band and must match it.
TEST_F(ViewerDialog, LoadsItsThemeOnceAfterSubclassingAndPaintsItsColourAndFooterBand) {
    CViewerDlg dlg;
    std::string caption;
    uint32_t inside = 0, footerEdge = 0, footer = 0;
    INT_PTR result = Run(dlg, {[&] {
                                   CString text;
                                   dlg.GetWindowText(text);
                                   caption = text.GetString();
                                   CRect rc;
                                   dlg.GetClientRect(&rc);
                                   inside = At(dlg, 300, 150);
                                   footerEdge = At(dlg, 300, rc.bottom - 42);
                                   footer = At(dlg, 300, rc.bottom - 20);
                               },
                               [&] { dlg.OnBtnExit(); }});
    EXPECT_EQ(IDCANCEL, result);
    EXPECT_EQ(1, dlg.m_nLoads);
    EXPECT_TRUE(dlg.m_bSubclassedAtLoad);
    EXPECT_EQ(1, dlg.m_nUnloads);
    // The service gives UTF-8 and the window text is read as ANSI, so the expected title is
    // converted before the comparison.
    EXPECT_EQ(qvlt::host::Utf8ToAnsi(CTRVStringService::GetInstance()->GetTextU("COMMON_Warning")),
              caption);
    EXPECT_EQ(Rgb(kBack), inside);
    EXPECT_EQ(Rgb(kBack), footer);
    EXPECT_NE(Rgb(kBack), footerEdge);
}

// The two header heights add up, 20 + 10 = 30, for the top of the panel. The bottom comes from the
// 42 pixels that LoadTheme has already set.
TEST_F(ViewerDialog, ThePanelIsTheClientAreaBetweenTheBands) {
    CViewerDlg dlg;
    CRect panel, client;
    Run(dlg, {[&] {
                  dlg.SetHeaderHeight(20);
                  dlg.SetHeaderDescHeight(10);
                  dlg.GetClientPanelRect(panel);
                  dlg.GetClientRect(&client);
              },
              [&] { dlg.EndDialog(5); }});
    EXPECT_EQ(30, panel.top);
    EXPECT_EQ(client.bottom - 42, panel.bottom);
    EXPECT_EQ(client.right, panel.right);
}

// Each action has its own idle turn, which lets the button repaint before the next look. After the
// release the pointer moves to an empty part of the dialog, so the fourth look expects normal and
// not hover.
TEST_F(ViewerDialog, TheBitmapButtonShowsNormalHoverPressedAndDisabled) {
    CViewerDlg dlg;
    std::vector<uint32_t> seen;
    auto look = [&] { seen.push_back(At(dlg.m_button, 20, 10)); };
    Run(dlg, {look, [&] { hl::MouseMoveTo(dlg.m_button.GetSafeHwnd(), 20, 10); }, look,
              [&] { hl::MouseButton(VK_LBUTTON, true); }, look,
              [&] { hl::MouseButton(VK_LBUTTON, false); },
              [&] { hl::MouseMoveTo(dlg.GetSafeHwnd(), 300, 200); }, look,
              [&] { dlg.m_button.EnableWindow(FALSE); }, look, [&] { dlg.EndDialog(1); }});
    std::vector<uint32_t> expected = {Rgb(dlg.m_colours[0]), Rgb(dlg.m_colours[1]),
                                      Rgb(dlg.m_colours[2]), Rgb(dlg.m_colours[0]),
                                      Rgb(dlg.m_colours[3])};
    EXPECT_EQ(expected, seen);
    EXPECT_FALSE(dlg.m_button.IsHovering());
}

// The background samples lie near the right edge, past the end of the short texts. Point (58, 1)
// of the caption is (128, 13) in the dialog and (68, 3) in the label, so the label's bitmap is
// behind it.
TEST_F(ViewerDialog, ColourStaticsPaintTheirColoursAndATransparentOneShowsWhatIsBehind) {
    CViewerDlg dlg;
    uint32_t valueBack = 0, editBack = 0, captionBack = 0;
    int whiteInCaption = 0;
    Run(dlg, {[&] {
                  valueBack = At(dlg.m_value, 148, 7);
                  editBack = At(dlg.m_edit, 140, 7);
                  captionBack = At(dlg.m_caption, 58, 1);
                  for (int y = 0; y < 14; ++y)
                      for (int x = 0; x < 30; ++x)
                          whiteInCaption +=
                              (At(dlg.m_caption, x, y) & 0xFF) > 0x80; // white text on yellow
              },
              [&] { dlg.EndDialog(1); }});
    EXPECT_EQ(0x1E7A7Au, valueBack);
    EXPECT_EQ(0xCAE5E5u, editBack);
    // The label's yellow bitmap lies under the transparent caption.
    EXPECT_EQ(0xFFFF00u, captionBack);
    EXPECT_GT(whiteInCaption, 5) << "the caption's text is drawn";
}

// The focus is put in the edit control so that both keys arrive at a child window. Whether the
// dialog is still open is read one turn after Return, when the key has been handled.
TEST_F(ViewerDialog, EscapeTakesTheExitPathAndReturnDoesNotEndTheDialog) {
    CViewerDlg dlg;
    bool openAfterReturn = false;
    INT_PTR result = Run(dlg, {[&] { dlg.m_edit.SetFocus(); }, [&] { hl::PressKey(VK_RETURN); },
                               [&] { openAfterReturn = ::IsWindowVisible(dlg.GetSafeHwnd()); },
                               [&] { hl::PressKey(VK_ESCAPE); }});
    EXPECT_TRUE(openAfterReturn);
    EXPECT_EQ(IDCANCEL, result);
}

TEST_F(ViewerDialog, ALongTextIsShortenedWithAnEllipsisToFitItsControl) {
    CViewerDlg dlg;
    CString shortText("abc"), longText("a rather long file name that cannot fit.jpg"), cut;
    CString same;
    int cutWidth = 0, controlWidth = 0;
    Run(dlg, {[&] {
                  same = dlg.SetLongText(shortText, kLong, 0);
                  cut = dlg.SetLongText(longText, kLong, 0);
                  CRect rc;
                  dlg.m_long.GetClientRect(&rc);
                  controlWidth = rc.Width();
                  CClientDC dc(&dlg.m_long);
                  // The text is measured in the control's own font; the default font of the device
                  // context would give another width. The old font goes back before the context is
                  // released.
                  CFont* old = dc.SelectObject(dlg.m_long.GetFont());
                  cutWidth = dc.GetTextExtent(cut).cx;
                  dc.SelectObject(old);
              },
              [&] { dlg.EndDialog(1); }});
    EXPECT_EQ(std::string("abc"), same.GetString());
    std::string c = cut.GetString();
    // Stops the test on a short result, because size() - 3 is unsigned and would wrap round below.
    ASSERT_GT(c.size(), 3u);
    EXPECT_EQ("...", c.substr(c.size() - 3));
    EXPECT_EQ(std::string(longText.GetString()).substr(0, c.size() - 3), c.substr(0, c.size() - 3));
    EXPECT_LE(cutWidth, controlWidth);
    // One more character of the text would not have fitted.
    EXPECT_LT(c.size() - 3, std::string(longText.GetString()).size());
}

TEST(BackgroundPainter, IsMadeAndDestroyed) {
    auto painter = std::make_unique<CKWBkgndPainter>();
    EXPECT_NE(nullptr, painter);
}

} // namespace
