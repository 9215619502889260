// Painting, invalidation, composition of window trees, DIB drawing and text
// measurement on the headless backend.
#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <vector>
#include <windows.h>

#include "backend/headless.h"

namespace {

// Checks drawing by reading pixels back. Windows of the Painting fixture fill themselves with a
// colour stored in their user data and log the painting messages they get; tests change the
// windows, pump until the pending paints have run, and look at a captured picture. The bitmap
// tests build tiny DIBs in memory, draw them into memory DCs and read them with GetPixel; the rest
// covers surfaces, DC attributes, lines and text sizes. Captured pixels are 0x00RRGGBB while GDI
// colours keep red in the low byte, so the two sets of colour constants cannot be mixed.
HINSTANCE Instance() {
    return reinterpret_cast<HINSTANCE>(0x4321);
}

// Holds message numbers in order of arrival and, after each WM_PAINT, a 1 or 0 for the erase flag
// BeginPaint reported.
std::vector<UINT> g_paintSeen;

// Paints its client area with the COLORREF kept in GWLP_USERDATA.
LRESULT ColourProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    if (msg == WM_ERASEBKGND || msg == WM_PAINT || msg == WM_NCPAINT) g_paintSeen.push_back(msg);
    if (msg == WM_PAINT) {
        PAINTSTRUCT ps;
        // Sends WM_ERASEBKGND from inside this call when an erase is pending, so that message is
        // logged between WM_PAINT and the flag.
        HDC hdc = BeginPaint(hwnd, &ps);
        COLORREF c = COLORREF(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
        // Skipping the fill leaves what the erase drew, which lets a test see the class brush.
        if (c != 0xFFFFFFFF) {
            HBRUSH b = CreateSolidBrush(c);
            RECT r;
            GetClientRect(hwnd, &r);
            FillRect(hdc, &r, b);
            DeleteObject(b);
        }
        g_paintSeen.push_back(ps.fErase ? 1 : 0);
        // Needed even when nothing was filled, because it closes the paint cycle that BeginPaint
        // opened.
        EndPaint(hwnd, &ps);
        return 0;
    }
    return DefWindowProcW(hwnd, msg, wp, lp);
}

class Painting : public ::testing::Test {
protected:
    void SetUp() override {
        WNDCLASSEXW wc{};
        wc.cbSize = sizeof wc;
        wc.lpfnWndProc = ColourProc;
        wc.hInstance = Instance();
        // Green, so an erased area can be told apart from one that was painted in another colour
        // or never touched.
        wc.hbrBackground = CreateSolidBrush(RGB(0, 255, 0));
        wc.lpszClassName = u"Colour";
        RegisterClassExW(&wc);
        g_paintSeen.clear();
    }
    void TearDown() override {
        // Parents were added before their children and destroy them too, so many later entries are
        // already gone; IsWindow skips those.
        for (HWND h : made)
            if (IsWindow(h)) DestroyWindow(h);
        qvlt::headless::PumpUntilIdle();
        // Each test registers the class anew, so it has to go again here, once its windows are
        // destroyed.
        UnregisterClassW(u"Colour", Instance());
    }
    // `pixel` is 0x00RRGGBB as captured; 0xFFFFFFFF paints nothing.
    HWND Make(HWND parent, int x, int y, int w, int h, uint32_t pixel, DWORD style = WS_VISIBLE,
              DWORD ex = 0) {
        // Swaps the byte order: 0xFF0000 becomes RGB(255, 0, 0), which is 0x0000FF. The marker
        // 0xFFFFFFFF must pass unchanged, since RGB would cut it down to plain white.
        COLORREF c =
            pixel == 0xFFFFFFFF ? pixel : RGB(pixel >> 16, (pixel >> 8) & 0xFF, pixel & 0xFF);
        HWND hwnd = CreateWindowExW(ex, u"Colour", u"", style | (parent ? WS_CHILD : WS_POPUP), x,
                                    y, w, h, parent, nullptr, Instance(), nullptr);
        // The colour is stored only after creation, so the tests pump after Make; a WM_PAINT
        // handled earlier would read 0 and paint black.
        SetWindowLongPtrW(hwnd, GWLP_USERDATA, LONG_PTR(c));
        made.push_back(hwnd);
        return hwnd;
    }
    std::vector<HWND> made;
};

constexpr uint32_t kRed = 0xFF0000, kBlue = 0x0000FF, kGreen = 0x00FF00, kWhite = 0xFFFFFF;

TEST_F(Painting, InvalidationWithEraseSendsEraseBackgroundBeforePaint) {
    HWND w = Make(nullptr, 0, 0, 40, 30, 0xFFFFFFFF);
    qvlt::headless::PumpUntilIdle();
    g_paintSeen.clear();
    InvalidateRect(w, nullptr, TRUE);
    qvlt::headless::PumpUntilIdle();
    // The final 0 says the erase was already done: DefWindowProcW handled WM_ERASEBKGND with the
    // class brush, leaving nothing for the painter to erase.
    EXPECT_EQ((std::vector<UINT>{WM_PAINT, WM_ERASEBKGND, 0}), g_paintSeen);
    EXPECT_EQ(kGreen, qvlt::headless::Capture(w).At(10, 10)); // the class brush
    g_paintSeen.clear();
    InvalidateRect(w, nullptr, FALSE);
    qvlt::headless::PumpUntilIdle();
    // Without the erase request the background message is absent and the flag is 0 as well.
    EXPECT_EQ((std::vector<UINT>{WM_PAINT, 0}), g_paintSeen);
}

TEST_F(Painting, ValidatedWindowsGetNoPaintMessage) {
    HWND w = Make(nullptr, 0, 0, 40, 30, kRed);
    qvlt::headless::PumpUntilIdle();
    InvalidateRect(w, nullptr, TRUE);
    ValidateRect(w, nullptr);
    MSG m;
    // The filter asks for WM_PAINT of this window alone, and PM_NOREMOVE makes it a pure query.
    EXPECT_FALSE(PeekMessageW(&m, w, WM_PAINT, WM_PAINT, PM_NOREMOVE));
    RECT part{0, 0, 5, 5};
    InvalidateRect(w, &part, FALSE);
    RECT u;
    EXPECT_TRUE(GetUpdateRect(w, &u, FALSE));
    EXPECT_EQ(5, u.right);
    // Calls the window procedure directly, so the update region is empty again without pumping.
    UpdateWindow(w); // paints at once
    EXPECT_FALSE(GetUpdateRect(w, &u, FALSE));
}

TEST_F(Painting, ChildrenComposeInZOrderClippedToTheirParent) {
    HWND top = Make(nullptr, 0, 0, 100, 100, kWhite);
    HWND a = Make(top, 10, 10, 50, 50, kRed);
    HWND b = Make(top, 40, 40, 100, 100, kBlue);    // reaches past the parent
    // Starts at 90, 90 of top (40 + 50), so only 10 x 10 of its pixels survive the clipping; 95,
    // 95 lies among them.
    HWND inner = Make(b, 50, 50, 100, 100, kGreen); // clipped by b and by top
    Make(top, 0, 80, 10, 10, kRed, 0);              // hidden: never composed
    qvlt::headless::PumpUntilIdle();
    auto pic = qvlt::headless::Capture(top);
    ASSERT_EQ(100, pic.width);
    EXPECT_EQ(kWhite, pic.At(5, 5));
    // The point lies in both a (10 to 59) and b (from 40), so it shows which one is on top.
    EXPECT_EQ(kRed, pic.At(45, 45)); // a was created first: it stays above b
    EXPECT_EQ(kBlue, pic.At(70, 70));
    EXPECT_EQ(kGreen, pic.At(95, 95));
    EXPECT_EQ(kWhite, pic.At(5, 85));
    SetWindowPos(b, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    // Nothing is pumped after the reorder, so the new order has to come from what the windows have
    // already drawn.
    EXPECT_EQ(kBlue, qvlt::headless::Capture(top).At(45, 45));
    ShowWindow(b, SW_HIDE);
    pic = qvlt::headless::Capture(top);
    EXPECT_EQ(kWhite, pic.At(70, 70));
    EXPECT_EQ(kWhite, pic.At(95, 95)); // hidden with its parent
    (void)a;
    (void)inner;
}

// Composing skips what a covering child hides; the picture stays the same.
TEST_F(Painting, AChildCoveringItsParentHidesItAndTheChildrenBelowItOnly) {
    HWND top = Make(nullptr, 0, 0, 100, 100, kWhite);
    Make(top, 20, 20, 30, 30, kGreen);                 // topmost: above the cover
    // Spans -10 to 109 both ways, so no pixel of top is left uncovered.
    HWND cover = Make(top, -10, -10, 120, 120, kBlue); // covers all of top
    Make(top, 50, 50, 20, 20, kRed);                   // below the cover
    qvlt::headless::PumpUntilIdle();
    auto pic = qvlt::headless::Capture(top);
    EXPECT_EQ(kBlue, pic.At(5, 5));
    EXPECT_EQ(kGreen, pic.At(25, 25));
    EXPECT_EQ(kBlue, pic.At(55, 55));
    // Now starts at x = 10, y = 0, which uncovers a strip ten pixels wide on the left; 5, 5 lies
    // in it, the other two probes do not.
    SetWindowPos(cover, nullptr, 10, 0, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    qvlt::headless::PumpUntilIdle();
    pic = qvlt::headless::Capture(top);
    EXPECT_EQ(kWhite, pic.At(5, 5)); // no longer covered: the parent shows again
    EXPECT_EQ(kGreen, pic.At(25, 25));
    EXPECT_EQ(kBlue, pic.At(55, 55));
}

TEST_F(Painting, ClientEdgeAndScrollBarsLiveInTheNonClientArea) {
    HWND top = Make(nullptr, 0, 0, 200, 200, kWhite);
    HWND c = Make(top, 0, 0, 121, 121, kRed, WS_VISIBLE | WS_VSCROLL, WS_EX_CLIENTEDGE);
    qvlt::headless::PumpUntilIdle();
    RECT r;
    GetClientRect(c, &r);
    // The client edge takes 2 pixels on every side, 4 in each direction, and the vertical bar
    // takes 17 more from the width only: 100 x 117 remain.
    EXPECT_EQ(121 - 4 - 17, r.right);
    EXPECT_EQ(121 - 4, r.bottom);
    POINT p{0, 0};
    ClientToScreen(c, &p);
    EXPECT_EQ(2, p.x);
    auto pic = qvlt::headless::Capture(top);
    EXPECT_EQ(kRed, pic.At(2, 2));
    EXPECT_NE(kRed, pic.At(1, 1));
    // The client area covers x from 2 to 101 and the bar the 17 columns after it, so 110 is in the
    // bar.
    EXPECT_NE(kRed, pic.At(110, 50)); // the bar
    RECT adj{0, 0, 100, 100};
    AdjustWindowRectEx(&adj, WS_CHILD, FALSE, WS_EX_CLIENTEDGE);
    // Goes the other way: a wanted client area of 0 to 100 grows by the edge's 2 pixels on each
    // side.
    EXPECT_EQ(-2, adj.left);
    EXPECT_EQ(102, adj.bottom);
}

TEST_F(Painting, PointsMapBetweenWindowsAndHitTheTopmostChild) {
    HWND top = Make(nullptr, 300, 200, 100, 100, kWhite);
    HWND a = Make(top, 10, 10, 50, 50, kRed);
    POINT pts[1] = {{5, 6}};
    MapWindowPoints(a, nullptr, pts, 1);
    // Mapping to a null window gives screen coordinates: 300 + 10 + 5, and 200 + 10 + 6 below.
    EXPECT_EQ(315, pts[0].x);
    EXPECT_EQ(216, pts[0].y);
    EXPECT_EQ(a, WindowFromPoint({315, 216}));
    EXPECT_EQ(top, WindowFromPoint({305, 205}));
    // Takes a point in top's client coordinates, unlike WindowFromPoint, which takes screen
    // coordinates.
    EXPECT_EQ(a, ChildWindowFromPoint(top, {15, 15}));
    EnableWindow(a, FALSE);
    EXPECT_EQ(top, WindowFromPoint({315, 216})); // disabled children are skipped
}

TEST_F(Painting, TopmostWindowsStayAboveLaterTopLevelWindows) {
    HWND a = Make(nullptr, 500, 500, 50, 50, kRed);
    HWND b = Make(nullptr, 500, 500, 50, 50, kBlue);
    EXPECT_EQ(b, WindowFromPoint({510, 510})); // the newer window is on top
    SetWindowPos(a, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    EXPECT_EQ(a, WindowFromPoint({510, 510}));
    HWND c = Make(nullptr, 500, 500, 50, 50, kGreen);
    // c is newer than a, but new windows enter below the topmost ones.
    EXPECT_EQ(a, WindowFromPoint({510, 510}));
    SetWindowPos(a, HWND_NOTOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    // Leaving the topmost group does not by itself put a below c, so c is raised explicitly.
    SetWindowPos(c, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    EXPECT_EQ(c, WindowFromPoint({510, 510}));
    qvlt::headless::PumpUntilIdle();
    auto screen = qvlt::headless::CaptureScreen();
    EXPECT_EQ(kGreen, screen.At(520, 520));
}

TEST_F(Painting, DeferredPositionsApplyTogether) {
    HWND top = Make(nullptr, 0, 0, 100, 100, kWhite);
    HWND a = Make(top, 0, 0, 10, 10, kRed);
    HWND b = Make(top, 0, 0, 10, 10, kRed);
    HDWP d = BeginDeferWindowPos(2);
    // The handle is reassigned at every step because the call may return a different one. The zero
    // sizes here are ignored through SWP_NOSIZE, as the zero position is below through SWP_NOMOVE.
    d = DeferWindowPos(d, a, nullptr, 5, 6, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    d = DeferWindowPos(d, b, nullptr, 0, 0, 30, 40, SWP_NOMOVE | SWP_NOZORDER);
    EXPECT_TRUE(EndDeferWindowPos(d));
    RECT r;
    GetWindowRect(a, &r);
    // Screen coordinates, equal to those within top because top sits at 0, 0.
    EXPECT_EQ(5, r.left);
    GetClientRect(b, &r);
    EXPECT_EQ(40, r.bottom);
}

// ------------------------------------------------------------ DIB drawing

struct Dib {
    // Header, masks and colour table in one block, as GDI expects them; what Info() returns is
    // valid until this vector is resized.
    std::vector<uint8_t> info;
    std::vector<uint8_t> bits;
    BITMAPINFO* Info() { return reinterpret_cast<BITMAPINFO*>(info.data()); }
};

// A 2 x 2 DIB whose pixels, read top-left, top-right, bottom-left,
// bottom-right, are red, green, blue, white, in the given format. A header of
// more than 40 bytes (V4, V5) holds the masks itself; its other fields are
// filled with 0xA5 so that reading colours from them shows.
Dib Quad(int bpp, bool topDown, DWORD compression, std::vector<uint32_t> masks = {},
         size_t headerSize = 40) {
    Dib d;
    size_t colours = bpp <= 8 ? 4 : 0;
    // Only the 40-byte header has its masks appended; larger ones already contain them at the same
    // offset 40. A 565 DIB thus takes 40 + 12 = 52 bytes, and an 8-bit V5 one 124 + 16 = 140.
    size_t masksAfterHeader = headerSize == 40 ? masks.size() * 4 : 0;
    d.info.assign(headerSize + masksAfterHeader + colours * 4, 0);
    // Offset 52 is just past three 4-byte masks (40 + 12), so the masks themselves are not
    // overwritten.
    if (headerSize > 52) std::memset(d.info.data() + 52, 0xA5, headerSize - 52);
    auto* h = reinterpret_cast<BITMAPINFOHEADER*>(d.info.data());
    h->biSize = DWORD(headerSize);
    h->biWidth = 2;
    // A negative height marks a top-down DIB.
    h->biHeight = topDown ? -2 : 2;
    h->biPlanes = 1;
    h->biBitCount = WORD(bpp);
    h->biCompression = compression;
    h->biClrUsed = DWORD(colours);
    // RGBQUAD stores blue first, so {0, 0, 255, 0} is red. The order matches the pixel indices 0
    // to 3.
    const RGBQUAD table[4] = {{0, 0, 255, 0}, {0, 255, 0, 0}, {255, 0, 0, 0}, {255, 255, 255, 0}};
    // Written after the header only; the cases that pass masks use 16 or 32 bits and so have no
    // table to collide with.
    if (colours) std::memcpy(d.info.data() + headerSize, table, sizeof table);
    for (size_t i = 0; i < masks.size(); ++i)
        std::memcpy(d.info.data() + 40 + 4 * i, &masks[i], 4);
    // Rows are padded to whole 4-byte units: two 24-bit pixels need 48 bits, (48 + 31) / 32 = 2
    // units, 8 bytes.
    int stride = ((2 * bpp + 31) / 32) * 4;
    d.bits.assign(size_t(stride) * 2, 0);
    // Maps a row as displayed to where it is stored: bottom-up, displayed row 0 is the second row
    // in memory.
    auto row = [&](int displayRow) {
        return d.bits.data() + stride * (topDown ? displayRow : 1 - displayRow);
    };
    const int index[2][2] = {{0, 1}, {2, 3}};
    const uint32_t rgb[4] = {0xFF0000, 0x00FF00, 0x0000FF, 0xFFFFFF};
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 2; ++x) {
            uint8_t* p = row(y);
            int i = index[y][x];
            uint32_t c = rgb[i];
            uint32_t r8 = c >> 16, g8 = (c >> 8) & 0xFF, b8 = c & 0xFF;
            switch (bpp) {
            case 1: // only two colours: red and green, alternating by column
                // The leftmost pixel is the highest bit, so x = 1 is 0x40. It selects entry 1,
                // green, in both rows; the left pixels stay 0, red.
                if (x) p[0] |= 0x40;
                break;
            case 4:
                // The left pixel is the high half of the byte: the top row becomes 0x01 and the
                // bottom row 0x23.
                p[0] |= uint8_t(x ? i : i << 4);
                break;
            case 8:
                p[x] = uint8_t(i);
                break;
            case 16: {
                // Without masks 16 bits mean five per colour, so red is 31 << 10 = 0x7C00. With
                // masks green gets six bits and red moves up to 0xF800.
                uint16_t v = masks.empty() ? uint16_t((r8 >> 3) << 10 | (g8 >> 3) << 5 | (b8 >> 3))
                                           : uint16_t((r8 >> 3) << 11 | (g8 >> 2) << 5 | (b8 >> 3));
                std::memcpy(p + 2 * x, &v, 2);
                break;
            }
            case 24:
                // 24-bit pixels are stored blue, green, red.
                p[3 * x] = uint8_t(b8), p[3 * x + 1] = uint8_t(g8), p[3 * x + 2] = uint8_t(r8);
                break;
            case 32: {
                // With masks the bytes are placed unlike the default on purpose: red becomes
                // 0x0000FF00, so ignoring the masks would show it as green.
                uint32_t v = masks.empty() ? c : (b8 << 24 | g8 << 16 | r8 << 8);
                std::memcpy(p + 4 * x, &v, 4);
                break;
            }
            }
        }
    return d;
}

struct DepthCase {
    const char* name;
    int bpp;
    DWORD compression;
    std::vector<uint32_t> masks;
    // COLORREF values, compared directly with GetPixel.
    std::vector<uint32_t> expected; // TL, TR, BL, BR
};

class DibDepths : public ::testing::TestWithParam<DepthCase> {};

TEST_P(DibDepths, StretchDIBitsDrawsEveryDepthBothRowOrders) {
    const DepthCase& c = GetParam();
    for (bool topDown : {false, true}) {
        Dib d = Quad(c.bpp, topDown, c.compression, c.masks);
        HDC mem = CreateCompatibleDC(nullptr);
        HBITMAP bm = CreateCompatibleBitmap(mem, 4, 4);
        HGDIOBJ old = SelectObject(mem, bm);
        // Plain repetition of pixels; an averaging mode could blend neighbours and spoil the exact
        // comparisons.
        SetStretchBltMode(mem, COLORONCOLOR);
        // The result counts the source's scan lines, 2, not the 4 rows drawn.
        EXPECT_EQ(2, StretchDIBits(mem, 0, 0, 4, 4, 0, 0, 2, 2, d.bits.data(), d.Info(),
                                   DIB_RGB_COLORS, SRCCOPY));
        // Each source pixel becomes a 2 x 2 block, and the four probes at 0,0, 3,1, 1,3 and 2,2
        // fall in a different block each.
        EXPECT_EQ(c.expected[0], GetPixel(mem, 0, 0) & 0xFFFFFF)
            << c.name << " top-down " << topDown;
        EXPECT_EQ(c.expected[1], GetPixel(mem, 3, 1)) << c.name << " top-down " << topDown;
        EXPECT_EQ(c.expected[2], GetPixel(mem, 1, 3)) << c.name << " top-down " << topDown;
        EXPECT_EQ(c.expected[3], GetPixel(mem, 2, 2)) << c.name << " top-down " << topDown;
        // Puts the first bitmap back, since one that is still selected cannot be deleted.
        SelectObject(mem, old);
        DeleteObject(bm);
        DeleteDC(mem);
    }
}

// COLORREF values.
constexpr COLORREF R = RGB(255, 0, 0), G = RGB(0, 255, 0), B = RGB(0, 0, 255),
                   W = RGB(255, 255, 255);

INSTANTIATE_TEST_SUITE_P(
    AllDepths, DibDepths,
    ::testing::Values(
        DepthCase{"1bpp", 1, BI_RGB, {}, {R, G, R, G}},
        DepthCase{"4bpp", 4, BI_RGB, {}, {R, G, B, W}},
        DepthCase{"8bpp", 8, BI_RGB, {}, {R, G, B, W}},
        DepthCase{"16bpp 555", 16, BI_RGB, {}, {R, G, B, W}},
        DepthCase{"16bpp 565", 16, BI_BITFIELDS, {0xF800, 0x07E0, 0x001F}, {R, G, B, W}},
        DepthCase{"24bpp", 24, BI_RGB, {}, {R, G, B, W}},
        DepthCase{"32bpp", 32, BI_RGB, {}, {R, G, B, W}},
        DepthCase{
            "32bpp masks", 32, BI_BITFIELDS, {0x0000FF00, 0x00FF0000, 0xFF000000}, {R, G, B, W}}),
    [](const auto& info) {
        // GoogleTest accepts only letters, digits and underscores in these names, so "16bpp 555"
        // becomes "16bpp_555". The cast keeps isalnum away from negative char values, for which it
        // is undefined.
        std::string n = info.param.name;
        for (char& ch : n)
            if (!isalnum(uint8_t(ch))) ch = '_';
        return n;
    });

struct HeaderCase {
    const char* name;
    size_t headerSize;
    int bpp;
    DWORD compression;
    std::vector<uint32_t> masks;
};

class DibHeaders : public ::testing::TestWithParam<HeaderCase> {};

// The colour table follows the header and the masks sit at offset 40, whatever
// the header's size.
TEST_P(DibHeaders, DrawingAndDibSectionsFindColoursAndMasksForEveryHeaderSize) {
    const HeaderCase& c = GetParam();
    Dib d = Quad(c.bpp, false, c.compression, c.masks, c.headerSize);
    HDC mem = CreateCompatibleDC(nullptr);
    HBITMAP target = CreateCompatibleBitmap(mem, 2, 2);
    HGDIOBJ old = SelectObject(mem, target);
    auto expectQuad = [&](const char* how) {
        EXPECT_EQ(R, GetPixel(mem, 0, 0)) << how;
        EXPECT_EQ(G, GetPixel(mem, 1, 0)) << how;
        EXPECT_EQ(B, GetPixel(mem, 0, 1)) << how;
        EXPECT_EQ(W, GetPixel(mem, 1, 1)) << how;
    };
    EXPECT_EQ(2, StretchDIBits(mem, 0, 0, 2, 2, 0, 0, 2, 2, d.bits.data(), d.Info(), DIB_RGB_COLORS,
                               SRCCOPY));
    expectQuad("StretchDIBits");

    RECT all{0, 0, 2, 2};
    // Blackens the target, so the second check cannot pass on pixels left over from the first.
    FillRect(mem, &all, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
    void* bits = nullptr;
    HBITMAP section = CreateDIBSection(nullptr, d.Info(), DIB_RGB_COLORS, &bits, nullptr, 0);
    ASSERT_NE(nullptr, section);
    ASSERT_NE(nullptr, bits);
    // A plain copy works because the section was made from the same header and so has the same row
    // length and row order.
    std::memcpy(bits, d.bits.data(), d.bits.size());
    HDC source = CreateCompatibleDC(nullptr);
    HGDIOBJ oldSource = SelectObject(source, section);
    EXPECT_TRUE(BitBlt(mem, 0, 0, 2, 2, source, 0, 0, SRCCOPY));
    expectQuad("DIB section");
    DIBSECTION ds{};
    // GetObjectW fills the larger DIBSECTION only for a DIB section, and returns its size then.
    ASSERT_EQ(int(sizeof ds), GetObjectW(section, sizeof ds, &ds));
    EXPECT_EQ(DWORD(c.bpp), ds.dsBmih.biBitCount);
    for (size_t i = 0; i < c.masks.size(); ++i)
        EXPECT_EQ(c.masks[i], ds.dsBitfields[i]);

    // The section must leave its DC before it can be deleted; the same goes for `target` below.
    SelectObject(source, oldSource);
    DeleteDC(source);
    DeleteObject(section);
    SelectObject(mem, old);
    DeleteObject(target);
    DeleteDC(mem);
}

INSTANTIATE_TEST_SUITE_P(
    HeaderSizes, DibHeaders,
    ::testing::Values(
        HeaderCase{"Info8bpp", 40, 8, BI_RGB, {}}, HeaderCase{"V4_8bpp", 108, 8, BI_RGB, {}},
        HeaderCase{"V5_8bpp", 124, 8, BI_RGB, {}}, HeaderCase{"V5_4bpp", 124, 4, BI_RGB, {}},
        HeaderCase{"Info565", 40, 16, BI_BITFIELDS, {0xF800, 0x07E0, 0x001F}},
        HeaderCase{"V4_565", 108, 16, BI_BITFIELDS, {0xF800, 0x07E0, 0x001F}},
        HeaderCase{"V5_32bppMasks", 124, 32, BI_BITFIELDS, {0x0000FF00, 0x00FF0000, 0xFF000000}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(DibSource, HeadersOfUnknownSizeAreRefused) {
    HDC mem = CreateCompatibleDC(nullptr);
    for (DWORD size : {0u, 39u, 41u, 64u, 125u, 0x7FFFFFFFu}) {
        // The block behind the header is only 40 + 16 bytes, so a size like 0x7FFFFFFF has to be
        // refused before it is used to find the colour table.
        Dib d = Quad(8, false, BI_RGB);
        reinterpret_cast<BITMAPINFOHEADER*>(d.info.data())->biSize = size;
        void* bits = nullptr;
        EXPECT_EQ(nullptr, CreateDIBSection(nullptr, d.Info(), DIB_RGB_COLORS, &bits, nullptr, 0))
            << size;
        EXPECT_EQ(0, StretchDIBits(mem, 0, 0, 2, 2, 0, 0, 2, 2, d.bits.data(), d.Info(),
                                   DIB_RGB_COLORS, SRCCOPY))
            << size;
    }
    DeleteDC(mem);
}

// A 1 x 4 column of a 24-bit DIB, rows (top to bottom) 0x10, 0x20, 0x30, 0x40 grey.
Dib Column(bool topDown) {
    Dib d;
    d.info.assign(40, 0);
    auto* h = reinterpret_cast<BITMAPINFOHEADER*>(d.info.data());
    *h = {40, 1, topDown ? -4 : 4, 1, 24, BI_RGB, 0, 0, 0, 0, 0};
    // One 24-bit pixel takes 3 bytes, padded to 4, times four rows.
    d.bits.assign(16, 0);
    for (int y = 0; y < 4; ++y) {
        int storage = topDown ? y : 3 - y;
        // Sets the three colour bytes alike and leaves the padding byte 0. The shade depends on
        // the displayed row y, not on the storage order.
        std::memset(d.bits.data() + 4 * storage, 0x10 * (y + 1), 3);
    }
    return d;
}

COLORREF Grey(int v) {
    return RGB(v, v, v);
}

TEST(DibSource, StretchDIBitsCountsTheSourceYFromTheBottomOfABottomUpDib) {
    HDC mem = CreateCompatibleDC(nullptr);
    HBITMAP bm = CreateCompatibleBitmap(mem, 1, 1);
    SelectObject(mem, bm);
    struct Case {
        bool topDown;
        int ySrc;
        COLORREF expected;
    };
    // In a bottom-up DIB row 0 is the lowest, 0x40; in a top-down one this call counts from the
    // top, so row 0 is 0x10.
    for (const Case& c : {Case{false, 0, Grey(0x40)}, Case{false, 3, Grey(0x10)},
                          Case{true, 0, Grey(0x10)}, Case{true, 3, Grey(0x40)}}) {
        Dib d = Column(c.topDown);
        StretchDIBits(mem, 0, 0, 1, 1, 0, c.ySrc, 1, 1, d.bits.data(), d.Info(), DIB_RGB_COLORS,
                      SRCCOPY);
        EXPECT_EQ(c.expected, GetPixel(mem, 0, 0)) << "topDown " << c.topDown << " y " << c.ySrc;
    }
    // Deleting the DC first releases the bitmap, which can then be deleted without restoring the
    // old one.
    DeleteDC(mem);
    DeleteObject(bm);
}

TEST(DibSource, SetDIBitsToDeviceCountsTheSourceYFromTheBottomForBothRowOrders) {
    HDC mem = CreateCompatibleDC(nullptr);
    HBITMAP bm = CreateCompatibleBitmap(mem, 1, 1);
    SelectObject(mem, bm);
    for (bool topDown : {false, true}) {
        Dib d = Column(topDown);
        for (int y = 0; y < 4; ++y) {
            // All four scan lines are handed over and counted in the result, although only one
            // pixel is drawn.
            EXPECT_EQ(4, SetDIBitsToDevice(mem, 0, 0, 1, 1, 0, y, 0, 4, d.bits.data(), d.Info(),
                                           DIB_RGB_COLORS));
            // From the bottom: y = 0 gives 0x40 and y = 3 gives 0x10. A top-down DIB gives the
            // same here, unlike in StretchDIBits.
            EXPECT_EQ(Grey(0x40 - 0x10 * y), GetPixel(mem, 0, 0)) << "topDown " << topDown;
        }
    }
    // A band of scan lines: lines 2..3 from the bottom, stored bottom-up.
    Dib d = Column(false);
    EXPECT_EQ(2, SetDIBitsToDevice(mem, 0, 0, 1, 1, 0, 3, 2, 2, d.bits.data() + 8, d.Info(),
                                   DIB_RGB_COLORS));
    EXPECT_EQ(Grey(0x10), GetPixel(mem, 0, 0));
    DeleteDC(mem);
    DeleteObject(bm);
}

TEST(DibSource, MalformedHeadersDrawNothing) {
    HDC mem = CreateCompatibleDC(nullptr);
    Dib d = Column(false);
    auto* h = reinterpret_cast<BITMAPINFOHEADER*>(d.info.data());
    h->biBitCount = 7;
    EXPECT_EQ(0, StretchDIBits(mem, 0, 0, 1, 1, 0, 0, 1, 1, d.bits.data(), d.Info(), 0, SRCCOPY));
    // Each bad field is put right before the next is broken, so every call fails for one reason.
    h->biBitCount = 24;
    h->biWidth = 0;
    EXPECT_EQ(0, SetDIBitsToDevice(mem, 0, 0, 1, 1, 0, 0, 0, 1, d.bits.data(), d.Info(), 0));
    h->biWidth = 1;
    EXPECT_EQ(0, SetDIBitsToDevice(mem, 0, 0, 1, 1, 0, 0, 9, 1, d.bits.data(), d.Info(), 0));
    DeleteDC(mem);
}

// A window of a class without a background brush is never erased, so its
// surface shows what sizing kept and filled.
TEST(Surfaces, SizingKeepsTheOverlapAndFillsTheRestWhiteAndBitmapsStartBlack) {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = DefWindowProcW;
    wc.hInstance = Instance();
    wc.lpszClassName = u"Bare";
    ASSERT_TRUE(RegisterClassExW(&wc));
    HWND w = CreateWindowExW(0, u"Bare", u"", WS_POPUP | WS_VISIBLE, 0, 0, 20, 20, nullptr, nullptr,
                             Instance(), nullptr);
    ASSERT_TRUE(w);
    // Drawn outside any WM_PAINT, and the window procedure paints nothing itself, so the surface
    // holds the only copy of the red square.
    HDC dc = GetDC(w);
    HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
    RECT all{0, 0, 20, 20};
    FillRect(dc, &all, red);
    ReleaseDC(w, dc);
    struct Step {
        int width, height;
        // White points 0, 0 mean there are none to check: at 10 x 15 the window lies wholly inside
        // the red square.
        POINT red[2], white[2];
    };
    // Grown, shrunk below the red square, grown again: only what every size
    // kept is still red.
    const Step steps[] = {{40, 30, {{0, 0}, {19, 19}}, {{20, 0}, {39, 29}}},
                          {10, 15, {{0, 0}, {9, 14}}, {{0, 0}, {0, 0}}},
                          {30, 30, {{0, 0}, {9, 14}}, {{10, 0}, {5, 15}}}};
    for (const Step& step : steps) {
        SCOPED_TRACE(std::to_string(step.width) + " x " + std::to_string(step.height));
        // Each step starts from what the previous one kept. After the shrink to 10 x 15, growing
        // again leaves red only there, so 10, 0 and 5, 15, red at first, must now be white.
        SetWindowPos(w, nullptr, 0, 0, step.width, step.height, SWP_NOMOVE | SWP_NOZORDER);
        qvlt::headless::PumpUntilIdle();
        const auto pic = qvlt::headless::Capture(w);
        ASSERT_EQ(step.width, pic.width);
        for (POINT p : step.red)
            EXPECT_EQ(0xFF0000u, pic.At(p.x, p.y)) << p.x << "," << p.y;
        // The second point's x is enough to recognise the step without white probes.
        if (step.white[1].x == 0) continue;
        for (POINT p : step.white)
            EXPECT_EQ(0xFFFFFFu, pic.At(p.x, p.y)) << p.x << "," << p.y;
    }
    DestroyWindow(w);
    DeleteObject(red);
    UnregisterClassW(u"Bare", Instance());

    HDC mem = CreateCompatibleDC(nullptr);
    HBITMAP compatible = CreateCompatibleBitmap(mem, 300, 300);
    HGDIOBJ old = SelectObject(mem, compatible);
    // The far corner, so a bitmap cleared only in part would show.
    EXPECT_EQ(RGB(0, 0, 0), GetPixel(mem, 299, 299));
    SelectObject(mem, old);
    DeleteObject(compatible);
    DeleteDC(mem);
    BITMAPINFO info{};
    info.bmiHeader = {sizeof(BITMAPINFOHEADER), 640, 480, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
    void* bits = nullptr;
    HBITMAP dib = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    ASSERT_TRUE(dib && bits);
    // 640 pixels of 4 bytes make rows that need no padding, so this is the exact size of the bits.
    const std::vector<uint8_t> zeros(size_t(640) * 480 * 4, 0);
    EXPECT_EQ(0, std::memcmp(bits, zeros.data(), zeros.size()));
    DeleteObject(dib);
}

TEST(Gdi, BitBltCopiesBetweenMemoryBitmapsAndStaleHandlesFail) {
    HDC a = CreateCompatibleDC(nullptr), b = CreateCompatibleDC(nullptr);
    HBITMAP ba = CreateCompatibleBitmap(a, 8, 8), bb = CreateCompatibleBitmap(b, 8, 8);
    SelectObject(a, ba);
    SelectObject(b, bb);
    RECT r{2, 2, 4, 4};
    HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
    FillRect(a, &r, red);
    // Shifted by one and clipped at the target's edge: the red pixels 2 and 3 of each axis land on
    // 3 and 4, so 3, 3 is red and 5, 5 is not.
    EXPECT_TRUE(BitBlt(b, 1, 1, 8, 8, a, 0, 0, SRCCOPY));
    EXPECT_EQ(RGB(255, 0, 0), GetPixel(b, 3, 3));
    EXPECT_EQ(RGB(0, 0, 0), GetPixel(b, 5, 5));
    EXPECT_FALSE(DeleteObject(ba)); // still selected
    // Deleting the DC lets go of the bitmap, so the same DeleteObject now succeeds once, and the
    // one after it meets a stale handle.
    DeleteDC(a);
    EXPECT_TRUE(DeleteObject(ba));
    EXPECT_FALSE(DeleteObject(ba));
    BITMAP info{};
    EXPECT_EQ(int(sizeof(BITMAP)), GetObjectW(bb, sizeof info, &info));
    EXPECT_EQ(8, info.bmWidth);
    EXPECT_EQ(32, info.bmBitsPixel);
    DeleteDC(b);
    DeleteObject(bb);
    DeleteObject(red);
}

// The "set, and return the old value" attributes of a DC: a fresh DC's value,
// the stored form of a new one, a refused value, and a stale or foreign DC.
TEST(Gdi, DcAttributeSettersReturnTheOldValueAndFailOnBadDcs) {
    // Marks rows without a value to refuse, where that step is skipped.
    constexpr DWORD kNone = 0xDEADBEEF; // no value is refused
    struct Case {
        const char* name;
        DWORD (*set)(HDC, DWORD);
        DWORD (*get)(HDC); // null where the layer offers no getter
        // `stored` is what the setter keeps of `value`: colours lose their top byte, so 0x12345678
        // is read back as 0x345678. `failed` is what a bad DC or a refused value returns.
        DWORD initial, value, stored, refused, failed;
    };
    const Case cases[] = {
        {"TextColor", [](HDC h, DWORD v) { return DWORD(SetTextColor(h, v)); },
         [](HDC h) { return DWORD(GetTextColor(h)); }, 0, 0x12345678, 0x345678, kNone, CLR_INVALID},
        {"BkColor", [](HDC h, DWORD v) { return DWORD(SetBkColor(h, v)); },
         [](HDC h) { return DWORD(GetBkColor(h)); }, 0xFFFFFF, 0x01020304, 0x020304, kNone,
         CLR_INVALID},
        {"DCBrushColor", [](HDC h, DWORD v) { return DWORD(SetDCBrushColor(h, v)); }, nullptr,
         0xFFFFFF, 0xFF0000FF, 0x0000FF, kNone, CLR_INVALID},
        {"DCPenColor", [](HDC h, DWORD v) { return DWORD(SetDCPenColor(h, v)); }, nullptr, 0,
         0x80808080, 0x808080, kNone, CLR_INVALID},
        {"BkMode", [](HDC h, DWORD v) { return DWORD(SetBkMode(h, int(v))); },
         [](HDC h) { return DWORD(GetBkMode(h)); }, OPAQUE, TRANSPARENT, TRANSPARENT, 3, 0},
        {"StretchBltMode", [](HDC h, DWORD v) { return DWORD(SetStretchBltMode(h, int(v))); },
         [](HDC h) { return DWORD(GetStretchBltMode(h)); }, BLACKONWHITE, HALFTONE, HALFTONE, 0, 0},
        {"TextAlign", [](HDC h, DWORD v) { return DWORD(SetTextAlign(h, v)); }, nullptr,
         TA_LEFT | TA_TOP, TA_CENTER | TA_BASELINE, TA_CENTER | TA_BASELINE, kNone, 0xFFFFFFFF},
    };
    // The loop creates new DCs after this one is gone; none of them may bring the old value back
    // to life.
    HDC stale = CreateCompatibleDC(nullptr);
    DeleteDC(stale);
    HGDIOBJ brush = GetStockObject(WHITE_BRUSH);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HDC dc = CreateCompatibleDC(nullptr);
        if (c.get) {
            EXPECT_EQ(c.initial, c.get(dc));
        }
        EXPECT_EQ(c.initial, c.set(dc, c.value));
        if (c.get) {
            EXPECT_EQ(c.stored, c.get(dc));
        }
        if (c.refused != kNone) {
            EXPECT_EQ(c.failed, c.set(dc, c.refused));
        }
        // Setting the same value again reads the current one through the return value, which also
        // covers the attributes without a getter.
        EXPECT_EQ(c.stored, c.set(dc, c.value)); // unchanged by the refused value
        // A destroyed DC, a live handle of another kind and null all have to fail alike.
        for (HDC bad : {stale, static_cast<HDC>(brush), static_cast<HDC>(nullptr)}) {
            SetLastError(0);
            EXPECT_EQ(c.failed, c.set(bad, c.value));
            EXPECT_EQ(DWORD(ERROR_INVALID_HANDLE), GetLastError());
            if (c.get) {
                EXPECT_EQ(c.failed, c.get(bad));
            }
        }
        DeleteDC(dc);
    }
}

TEST(Gdi, LinesLeaveOutTheirEndPoint) {
    HDC dc = CreateCompatibleDC(nullptr);
    HBITMAP bm = CreateCompatibleBitmap(dc, 8, 8);
    SelectObject(dc, bm);
    HPEN pen = CreatePen(PS_SOLID, 1, RGB(0, 0, 255));
    SelectObject(dc, pen);
    MoveToEx(dc, 1, 1, nullptr);
    // Covers x from 1 to 4; the pixel at 5 is left for a following line to start with.
    LineTo(dc, 5, 1);
    EXPECT_EQ(RGB(0, 0, 255), GetPixel(dc, 1, 1));
    EXPECT_EQ(RGB(0, 0, 255), GetPixel(dc, 4, 1));
    EXPECT_EQ(RGB(0, 0, 0), GetPixel(dc, 5, 1));
    DeleteDC(dc);
    DeleteObject(bm);
    DeleteObject(pen);
}

// ------------------------------------------------------------ text

TEST(Text, TheDialogFaceHasHalfAndFullWidthCells) {
    HDC dc = CreateCompatibleDC(nullptr);
    // A negative height asks for 12-pixel characters rather than 12-pixel lines; half-width cells
    // are then 6 wide and full-width ones 12.
    HFONT f = CreateFontW(-12, 0, 0, 0, FW_NORMAL, 0, 0, 0, SHIFTJIS_CHARSET, 0, 0, 0, 0,
                          u"ＭＳ ゴシック");
    SelectObject(dc, f);
    struct Case {
        const char16_t* text;
        LONG cx;
    };
    // The last text has three full-width characters, four spaces and a colon: 3 * 12 + 5 * 6 = 66.
    for (const Case& c : {Case{u"AB", 12}, Case{u"写真情報", 48}, Case{u"撮  影  日:", 66}}) {
        SIZE sz{};
        EXPECT_TRUE(GetTextExtentPoint32W(dc, c.text,
                                          int(std::char_traits<char16_t>::length(c.text)), &sz));
        EXPECT_EQ(c.cx, sz.cx);
        EXPECT_GE(sz.cy, 12);
    }
    DeleteDC(dc);
    DeleteObject(f);
}

TEST(Text, DrawTextMeasuresAlignsAndShortensWithAnEllipsis) {
    HDC dc = CreateCompatibleDC(nullptr);
    HBITMAP bm = CreateCompatibleBitmap(dc, 100, 20);
    SelectObject(dc, bm);
    HFONT f = CreateFontW(-12, 0, 0, 0, FW_NORMAL, 0, 0, 0, 0, 0, 0, 0, 0, u"MS Gothic");
    SelectObject(dc, f);
    RECT calc{0, 0, 0, 0};
    // DT_CALCRECT draws nothing; it sets the rectangle to the text's size, here four cells of 6 =
    // 24, and returns the height.
    int h = DrawTextW(dc, u"abcd", -1, &calc, DT_SINGLELINE | DT_CALCRECT);
    EXPECT_EQ(24, calc.right);
    EXPECT_EQ(h, calc.bottom);
    RECT all{0, 0, 100, 20};
    FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    SetBkMode(dc, TRANSPARENT);
    RECT box{0, 0, 100, 20};
    // Four 6-pixel cells, right-aligned in 100, occupy columns 76 to 99.
    DrawTextW(dc, u"WWWW", -1, &box, DT_SINGLELINE | DT_RIGHT | DT_VCENTER);
    // Looks for a pixel whose low byte is under half on the white ground, so lightly smoothed
    // edges do not count.
    auto darkInColumns = [&](int from, int to) {
        for (int x = from; x < to; ++x)
            for (int y = 0; y < 20; ++y)
                if ((GetPixel(dc, x, y) & 0xFF) < 0x80) return true;
        return false;
    };
    EXPECT_FALSE(darkInColumns(0, 70));
    EXPECT_TRUE(darkInColumns(76, 100));
    RECT narrow{0, 0, 30, 20};
    RECT measured = narrow;
    // Ten cells would need 60 pixels, so the measured width fits in 30 only if the shortened text
    // is what gets measured.
    DrawTextW(dc, u"abcdefghij", -1, &measured, DT_SINGLELINE | DT_END_ELLIPSIS | DT_CALCRECT);
    EXPECT_LE(measured.right, 30);
    DeleteDC(dc);
    DeleteObject(bm);
    DeleteObject(f);
}

TEST(Text, ScreenResolutionIsNinetySixDpi) {
    HDC dc = GetDC(nullptr);
    EXPECT_EQ(96, GetDeviceCaps(dc, LOGPIXELSX));
    EXPECT_EQ(96, GetDeviceCaps(dc, LOGPIXELSY));
    ReleaseDC(nullptr, dc);
}

} // namespace

namespace {

TEST_F(Painting, AChildMovedToAnotherParentShowsThereAtTheSamePlaceAndNotInTheOld) {
    HWND first = Make(nullptr, 0, 0, 100, 100, kWhite);
    HWND second = Make(nullptr, 200, 0, 100, 100, kWhite);
    HWND child = Make(first, 10, 10, 30, 30, kRed);
    qvlt::headless::PumpUntilIdle();
    ASSERT_EQ(kRed, qvlt::headless::Capture(first).At(20, 20));
    // Returns the parent the child had before.
    EXPECT_EQ(first, SetParent(child, second));
    qvlt::headless::PumpUntilIdle();
    EXPECT_EQ(second, GetParent(child));
    EXPECT_TRUE(IsChild(second, child));
    EXPECT_FALSE(IsChild(first, child));
    EXPECT_EQ(kWhite, qvlt::headless::Capture(first).At(20, 20));
    EXPECT_EQ(kRed, qvlt::headless::Capture(second).At(20, 20));
    POINT p{0, 0};
    ClientToScreen(child, &p);
    // The child keeps its offset of 10 within the parent, and the second parent starts at 200.
    EXPECT_EQ(210, p.x);
    // Above the children the new parent had.
    HWND low = Make(second, 0, 0, 50, 50, kBlue);
    // `low` was created after the child, so it lies below it already. Going away and coming back
    // makes the child the newcomer, which must be put on top rather than at the bottom.
    SetParent(child, first);
    SetParent(child, second);
    qvlt::headless::PumpUntilIdle();
    EXPECT_EQ(kRed, qvlt::headless::Capture(second).At(20, 20));
    (void)low;
}

TEST_F(Painting, SetParentRefusesCyclesAndAChildWithoutParent) {
    HWND top = Make(nullptr, 0, 0, 100, 100, kWhite);
    HWND child = Make(top, 10, 10, 50, 50, kRed);
    HWND grandchild = Make(child, 5, 5, 10, 10, kBlue);
    // A window's own descendant, itself, or null for a WS_CHILD window are all refused, and the
    // old parent must still be in place afterwards.
    EXPECT_EQ(nullptr, SetParent(child, grandchild));
    EXPECT_EQ(nullptr, SetParent(child, child));
    EXPECT_EQ(nullptr, SetParent(child, nullptr));
    EXPECT_EQ(top, GetParent(child));
    HWND stale = Make(nullptr, 0, 0, 5, 5, kWhite);
    DestroyWindow(stale);
    EXPECT_EQ(nullptr, SetParent(child, stale));
    EXPECT_EQ(top, GetParent(child));
    // A top-level window gets an owner instead.
    HWND popup = Make(nullptr, 0, 0, 20, 20, kWhite);
    // The popup had no parent, so the desktop is reported as the previous one.
    EXPECT_EQ(GetDesktopWindow(), SetParent(popup, child));
    // The owner is always top-level: `child` was asked for, but its top-level ancestor is what
    // GetParent returns.
    EXPECT_EQ(top, GetParent(popup));
    (void)grandchild;
}

// Paints the whole client area in the colour it keeps, whatever is invalid.
TEST_F(Painting, APaintDrawsOnlyInsideTheInvalidatedRectangle) {
    HWND w = Make(nullptr, 0, 0, 60, 60, kRed);
    qvlt::headless::PumpUntilIdle();
    // Changing the stored colour repaints nothing by itself; it only decides what the next
    // WM_PAINT fills.
    SetWindowLongPtrW(w, GWLP_USERDATA, LONG_PTR(RGB(0, 0, 255)));
    RECT part{10, 10, 20, 20};
    InvalidateRect(w, &part, FALSE);
    qvlt::headless::PumpUntilIdle();
    auto pic = qvlt::headless::Capture(w);
    // ColourProc fills the whole client area, so the red elsewhere is kept by the clipping of the
    // paint DC, not by the window procedure.
    EXPECT_EQ(kBlue, pic.At(15, 15));
    EXPECT_EQ(kRed, pic.At(5, 5));
    EXPECT_EQ(kRed, pic.At(25, 15));
    EXPECT_EQ(kRed, pic.At(20, 20)); // the right and bottom edges are outside
}

} // namespace

namespace {

// A window squeezed to no width and back keeps working: its surface is then
// empty, and growing it again must not copy rows out of nothing.
TEST_F(Painting, AWindowSqueezedToNoWidthAndBackPaintsAgain) {
    HWND top = Make(nullptr, 0, 0, 100, 100, kWhite);
    HWND child = Make(top, 10, 10, 40, 40, kRed);
    qvlt::headless::PumpUntilIdle();
    MoveWindow(child, 10, 10, 0, 40, TRUE);
    qvlt::headless::PumpUntilIdle();
    EXPECT_EQ(kWhite, qvlt::headless::Capture(top).At(20, 20));
    // No pump before the next move, so the window goes from no height straight back to full size;
    // the case of no width was pumped and painted above.
    MoveWindow(child, 10, 10, 40, 0, TRUE);
    MoveWindow(child, 10, 10, 40, 40, TRUE);
    qvlt::headless::PumpUntilIdle();
    // The surface lost its content on the way, so red here means the regrown window was painted
    // again.
    EXPECT_EQ(kRed, qvlt::headless::Capture(top).At(20, 20));
}

} // namespace
