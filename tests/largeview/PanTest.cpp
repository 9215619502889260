// The magnified photo: the canvas's scroll bars driven by their messages
// (line, page and thumb steps and their limits), the centre quarter at
// factor 2, the ends of the zoom range and the view-size handlers. Each is
// read back from the dialog's members, the bars, the view bitmap and the
// canvas's pixels.
#include <algorithm>
#include <cstring>
#include <memory>
#include <string>

#include "LargeViewFixture.h"
#include "module/host/TRVImageProc.h"
#include "module/imaging/DibScale.h"
#include "tests/hostapp/HostFixtures.h"

namespace {

using qvlt::test::LargeView;
using qvlt::test::Picture;
using qvlt::test::ReadTrace;
namespace hl = qvlt::headless;

// Red rises with x and green with y, from 0 at the first pixel to 255 at the
// last, so a pixel's colour tells which part of the photo it shows.
Picture Ramp(int w, int h) {
    Picture p;
    p.width = w;
    p.height = h;
    p.pixels.resize(static_cast<size_t>(w) * h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            p.pixels[static_cast<size_t>(y) * w + x] = {uint8_t(x * 255 / (w - 1)),
                                                        uint8_t(y * 255 / (h - 1)), 60};
    return p;
}

struct BarState {
    int max = 0, page = 0, pos = 0;
    bool operator==(const BarState&) const = default;
};

BarState BarOf(HWND canvas, int bar) {
    SCROLLINFO si{sizeof si, SIF_ALL, 0, 0, 0, 0, 0};
    ::GetScrollInfo(canvas, bar, &si);
    return {si.nMax, int(si.nPage), si.nPos};
}

SIZE ClientOf(HWND hwnd) {
    RECT rc{};
    ::GetClientRect(hwnd, &rc);
    return {rc.right, rc.bottom};
}

// Whether the view bitmap holds exactly the photo's region (x, y, w, h)
// scaled to the bitmap's size.
bool ViewShows(CTRVImageDlg& dlg, int x, int y, int w, int h) {
    const CDibBuffer* photo = dlg.m_pImageProc->GetImage(2);
    const CDibBuffer& view = dlg.m_dibView;
    CDibBuffer want;
    if (!photo || !view.m_pPixels || !want.Create(view.m_nWidth, view.m_nHeight, 24)) return false;
    ScaleDibRegion(want, *photo, x, y, w, h);
    return memcmp(want.m_pPixels, view.m_pPixels,
                  size_t(want.m_nStride) * size_t(want.m_nHeight)) == 0;
}

// The view bitmap's pixel as 0xRRGGBB.
uint32_t ViewPixel(const CDibBuffer& view, int x, int y) {
    const BYTE* p = view.m_pPixels + size_t(y) * size_t(view.m_nStride) + size_t(x) * 3;
    return uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0];
}

int Red(uint32_t c) {
    return int(c >> 16 & 0xFF);
}
int Green(uint32_t c) {
    return int(c >> 8 & 0xFF);
}

class Pan : public LargeView {
protected:
    // The middle medium becomes a ramp photo of w x h pixels.
    void UseRamp(int w, int h) {
        ASSERT_TRUE(qvlt::test::WriteJpeg(m_folder + "/middle.jpg", Ramp(w, h)));
    }
    void Open(CTRVImageDlg& dlg) {
        dlg.m_pTreeNode = m_leaves[1];
        dlg.m_rcHome = RECT{0, 0, 1000, 700};
    }
};

// Where a scroll code leaves the bar, from where it started; both are
// functions of the axis's range (view - page) and page.
struct ScrollCase {
    const char* name;
    int code;
    int thumb;
    int (*start)(int range, int page);
    int (*want)(int range, int page);
};

int Centre(int range, int) {
    return range / 2;
}
int NearFirst(int, int) {
    return 5;
}
int NearLast(int range, int) {
    return range - 5;
}

const ScrollCase kScrollCases[] = {
    {"line left", SB_LINELEFT, 0, Centre, [](int r, int p) { return r / 2 - p / 10; }},
    {"line right", SB_LINERIGHT, 0, Centre, [](int r, int p) { return r / 2 + p / 10; }},
    {"page left", SB_PAGELEFT, 0, Centre, [](int r, int p) { return r / 2 - 9 * p / 10; }},
    {"page right", SB_PAGERIGHT, 0, Centre, [](int r, int p) { return r / 2 + 9 * p / 10; }},
    {"thumb track", SB_THUMBTRACK, 7, Centre, [](int, int) { return 7; }},
    {"thumb position", SB_THUMBPOSITION, 7, Centre, Centre},
    {"end of scroll", SB_ENDSCROLL, 0, Centre, Centre},
    {"thumb past the end", SB_THUMBTRACK, 65535, Centre, [](int r, int) { return r; }},
    {"line left to the first end", SB_LINELEFT, 0, NearFirst, [](int, int) { return 0; }},
    {"line right to the last end", SB_LINERIGHT, 0, NearLast, [](int r, int) { return r; }},
};

// One scroll step on one axis at factor 5, as the dialog and the canvas
// showed it.
struct Seen {
    int range = 0, page = 0, view = 0;
    int start = 0;
    int scroll = 0;
    int otherBefore = 0, otherAfter = 0;
    BarState bar;
    bool viewShowsRegion = false;
    bool screenShowsView = false;
    int firstColumnRed = -1, firstRowGreen = -1;
};

TEST_F(Pan, EveryScrollCodeMovesTheBarAndTheShownRegionWithinTheLimits) {
    // Fitted to about 810 x 607 and five times that: both bars can move by
    // more than a page from the centre.
    UseRamp(1200, 900);
    CTRVImageDlg dlg;
    Open(dlg);
    std::vector<std::function<void()>> steps;
    std::vector<std::pair<std::string, Seen>> seen;
    steps.push_back([&] {
        for (int i = 0; i < 4; ++i)
            dlg.OnBnClickedBtnZommN();
    });
    for (int bar : {SB_HORZ, SB_VERT}) {
        for (const ScrollCase& c : kScrollCases) {
            auto s = std::make_shared<Seen>();
            steps.push_back([&, bar, c, s] {
                HWND canvas = dlg.m_wndCanvas.GetHwnd();
                const UINT msg = bar == SB_HORZ ? WM_HSCROLL : WM_VSCROLL;
                const SIZE client = ClientOf(canvas);
                s->page = bar == SB_HORZ ? client.cx : client.cy;
                s->view = bar == SB_HORZ ? dlg.m_nViewWidth : dlg.m_nViewHeight;
                s->range = s->view - s->page;
                s->start = c.start(s->range, s->page);
                int& other = bar == SB_HORZ ? dlg.m_nScrollY : dlg.m_nScrollX;
                s->otherBefore = other;
                ::SendMessageW(canvas, msg, MAKEWPARAM(SB_THUMBTRACK, s->start), 0);
                ::SendMessageW(canvas, msg, MAKEWPARAM(c.code, c.thumb), 0);
                s->scroll = bar == SB_HORZ ? dlg.m_nScrollX : dlg.m_nScrollY;
                s->otherAfter = other;
                s->bar = BarOf(canvas, bar);
                // The shown region starts where the bars are.
                const CDibBuffer* photo = dlg.m_pImageProc->GetImage(2);
                const int pw = photo->m_nWidth, ph = photo->m_nHeight;
                const BarState h = BarOf(canvas, SB_HORZ), v = BarOf(canvas, SB_VERT);
                const int dw = dlg.m_dibView.m_nWidth, dh = dlg.m_dibView.m_nHeight;
                s->viewShowsRegion =
                    dw == client.cx && dh == client.cy &&
                    ViewShows(dlg, int(unsigned(h.pos) * unsigned(pw) / unsigned(dlg.m_nViewWidth)),
                              int(unsigned(v.pos) * unsigned(ph) / unsigned(dlg.m_nViewHeight)),
                              pw * dw / dlg.m_nViewWidth, ph * dh / dlg.m_nViewHeight);
            });
            steps.push_back([&, bar, c, s] {
                // Painted by now: the canvas shows the view bitmap unscaled.
                const hl::Picture shot = hl::Capture(dlg.m_wndCanvas.GetHwnd());
                const CDibBuffer& view = dlg.m_dibView;
                s->screenShowsView = true;
                for (POINT p : {POINT{0, 0}, POINT{view.m_nWidth / 2, view.m_nHeight / 3},
                                POINT{view.m_nWidth - 1, view.m_nHeight - 1}})
                    s->screenShowsView &= shot.At(p.x, p.y) == ViewPixel(view, p.x, p.y);
                s->firstColumnRed = Red(shot.At(0, view.m_nHeight / 2));
                s->firstRowGreen = Green(shot.At(view.m_nWidth / 2, 0));
                seen.push_back({std::string(bar == SB_HORZ ? "across: " : "down: ") + c.name, *s});
            });
        }
    }
    steps.push_back([&] { dlg.EndDialog(2); });
    Run(dlg, std::move(steps));

    ASSERT_EQ(2 * std::size(kScrollCases), seen.size());
    for (size_t i = 0; i < seen.size(); ++i) {
        const ScrollCase& c = kScrollCases[i % std::size(kScrollCases)];
        const Seen& s = seen[i].second;
        SCOPED_TRACE(seen[i].first);
        ASSERT_GT(s.range / 2, 9 * s.page / 10) << "a page step would reach an end";
        const int want = std::clamp(c.want(s.range, s.page), 0, s.range);
        EXPECT_EQ((BarState{s.view - 1, s.page, want}), s.bar);
        EXPECT_EQ(want - s.range / 2, s.scroll);
        EXPECT_EQ(s.otherBefore, s.otherAfter) << "the other axis stays";
        EXPECT_TRUE(s.viewShowsRegion);
        EXPECT_TRUE(s.screenShowsView);
        if (want == 0) {
            // At the first end the photo's first column (row) is on the
            // canvas's edge: the region starts at 0.
            EXPECT_EQ(-(s.view - s.page) / 2, s.scroll);
            EXPECT_LE(i < std::size(kScrollCases) ? s.firstColumnRed : s.firstRowGreen, 6);
        }
    }
}

TEST_F(Pan, AtFactor2APhotoFittingTheCanvasExactlyShowsItsCentreQuarterWithTheBarsCentred) {
    CTRVImageDlg dlg;
    Open(dlg);
    SIZE client{};
    BarState h, v;
    bool quarter = false;
    int scrollX = -1, scrollY = -1;
    hl::Picture shot;
    Run(dlg, {[&] {
                  // The canvas's size once zoomed, with both bars shown.
                  dlg.OnBnClickedBtnZommN();
                  client = ClientOf(dlg.m_wndCanvas.GetHwnd());
                  UseRamp(client.cx, client.cy);
                  dlg.ShowMedium(dlg.m_strPathName);
                  dlg.OnBnClickedBtnZommN();
                  HWND canvas = dlg.m_wndCanvas.GetHwnd();
                  h = BarOf(canvas, SB_HORZ);
                  v = BarOf(canvas, SB_VERT);
                  scrollX = dlg.m_nScrollX;
                  scrollY = dlg.m_nScrollY;
                  const int w = client.cx, ht = client.cy;
                  quarter = dlg.m_dibView.m_nWidth == w && dlg.m_dibView.m_nHeight == ht &&
                            ViewShows(dlg, w / 4, ht / 4, w / 2, ht / 2);
              },
              [&] {
                  shot = hl::Capture(dlg.m_wndCanvas.GetHwnd());
                  dlg.EndDialog(2);
              }});
    ASSERT_EQ(2, dlg.m_iScale);
    EXPECT_TRUE(quarter);
    EXPECT_EQ((BarState{2 * client.cx - 1, int(client.cx), client.cx / 2}), h);
    EXPECT_EQ((BarState{2 * client.cy - 1, int(client.cy), client.cy / 2}), v);
    EXPECT_EQ(0, scrollX);
    EXPECT_EQ(0, scrollY);
    // The corners show the photo's points a quarter in from its own.
    const uint32_t first = shot.At(0, 0), last = shot.At(client.cx - 1, client.cy - 1);
    EXPECT_NEAR(64, Red(first), 6);
    EXPECT_NEAR(64, Green(first), 6);
    EXPECT_NEAR(191, Red(last), 6);
    EXPECT_NEAR(191, Green(last), 6);
}

TEST_F(Pan, ZoomInAtFiveAndZoomOutAtOneChangeNothingAndLeaveNoLeaveTrace) {
    struct Case {
        const char* name;
        int zoomInsFirst;
        void (CTRVImageDlg::*press)();
        int scale;
        const char* enter;
        const char* leave;
    };
    const Case cases[] = {
        {"in at 5", 4, &CTRVImageDlg::OnBnClickedBtnZommN, 5, "Enter OnBnClickedBtnZommN ...",
         "Leave OnBnClickedBtnZommN ..."},
        {"out at 1", 0, &CTRVImageDlg::OnBnClickedBtnZoomOut, 1, "Enter OnBnClickedBtnZoomOut ...",
         "Leave OnBnClickedBtnZoomOut ..."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CTRVImageDlg dlg;
        Open(dlg);
        struct State {
            int scale, scrollX, scrollY, viewWidth, viewHeight;
            bool operator==(const State&) const = default;
        };
        auto state = [&] {
            return State{dlg.m_iScale, dlg.m_nScrollX, dlg.m_nScrollY, dlg.m_nViewWidth,
                         dlg.m_nViewHeight};
        };
        State before{}, after{};
        size_t traced = 0;
        Run(dlg, {[&] {
                for (int i = 0; i < c.zoomInsFirst; ++i)
                    dlg.OnBnClickedBtnZommN();
                // Off the centre, so that a reset would show.
                ::SendMessageW(dlg.m_wndCanvas.GetHwnd(), WM_HSCROLL, MAKEWPARAM(SB_LINERIGHT, 0),
                               0);
                before = state();
                traced = ReadTrace().size();
                (dlg.*c.press)();
                after = state();
                dlg.EndDialog(2);
            }});
        std::vector<qvlt::test::TraceLine> lines = ReadTrace();
        lines.erase(lines.begin(), lines.begin() + long(traced));
        EXPECT_EQ(c.scale, before.scale);
        EXPECT_EQ(before, after);
        bool entered = false;
        for (const qvlt::test::TraceLine& l : lines) {
            entered |= l.text == c.enter;
            EXPECT_NE(c.leave, l.text);
            EXPECT_NE("Enter SetDrawPreview ...", l.text) << "the view was rebuilt";
        }
        EXPECT_TRUE(entered);
    }
}

TEST_F(Pan, APointerOnTheCanvasSetsTheViewSizeOnlyWhileZoomed) {
    for (UINT msg : {UINT(WM_MOUSEMOVE), UINT(WM_LBUTTONDOWN)}) {
        for (int zoomIns : {0, 2}) {
            SCOPED_TRACE(std::to_string(msg) + " after " + std::to_string(zoomIns) + " zoom steps");
            CTRVImageDlg dlg;
            Open(dlg);
            SIZE view{};
            Run(dlg, {[&] {
                    for (int i = 0; i < zoomIns; ++i)
                        dlg.OnBnClickedBtnZommN();
                    dlg.m_nViewWidth = dlg.m_nViewHeight = 7;
                    ::SendMessageW(dlg.m_wndCanvas.GetHwnd(), msg, 0, MAKELPARAM(20, 20));
                    view = {dlg.m_nViewWidth, dlg.m_nViewHeight};
                    dlg.EndDialog(2);
                }});
            // The 320 x 240 photo fits the canvas unscaled.
            const SIZE want = zoomIns ? SIZE{3 * 320, 3 * 240} : SIZE{7, 7};
            EXPECT_EQ(want.cx, view.cx);
            EXPECT_EQ(want.cy, view.cy);
        }
    }
}

} // namespace
