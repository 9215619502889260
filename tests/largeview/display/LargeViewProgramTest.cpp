// The largeview program end to end on a virtual X server: a library made
// for each test (photos over two days of different sizes, one turned by its
// Orientation tag, one read-only, one smaller than the canvas, and a file
// whose bytes are no picture), driven with real pointer clicks and keys
// through xdotool. Every step is checked by the screen's pixels at the places
// the layout table and the fitting rule give, and by the files, the trash,
// the settings and the catalogue the program leaves behind.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "hostapp/QVLTMediumManager/QDRCatalogue.h"
#include "module/host/QDRDataItem.h"
#include "module/host/TRVStringService.h"
#include "module/largeview/ImageDlgLayout.h"
#include "module/largeview/TRVImageDlg.h"
#include "tests/hostapp/HostFixtures.h"
#include "tests/support/display/VirtualDisplay.h"

namespace {

using namespace qvlt::test;
namespace fs = std::filesystem;

// The program's window (--geometry 760x560+20+10) and its dialog style.
constexpr RECT kWindow{20, 10, 780, 570};
constexpr DWORD kDialogStyle = WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME;
constexpr int kScrollBar = 17;  // the platform's fixed scroll-bar width
constexpr int kStartMs = 30000; // the sanitizer build starts slowly
constexpr int kStepMs = 8000;
constexpr int kTolerance = 28; // per channel: JPEG coding and resampling

// ---- the generated library --------------------------------------------------------

// A triangle wave of the period, 0..255: steep enough that a few pixels of
// displacement show, with periods that no picture size is a multiple of, so
// that no turn or flip of a picture looks like the picture.
int Wave(int v, int period) {
    const int half = period / 2, t = v % period;
    return (t < half ? t : period - t) * 255 / half;
}

struct PhotoRow {
    const char* name;
    int width, height; // as seen
    int orientation;   // 6: stored turned left, shown turned right
    uint8_t blue;      // tells the photos apart
    const char* shot;  // DateTimeOriginal
    bool noisyCorner;  // a patch of noise that any recoding of the file changes
};

enum { kHarbour, kTower, kStamp, kLedger };
// In date order; the unknown file comes last, later on the second day.
constexpr PhotoRow kPhotos[] = {
    {"harbour.jpg", 960, 640, 1, 40, "2024:05:01 10:00:00", true},
    {"tower.jpg", 640, 480, 6, 110, "2024:05:01 11:00:00", false},
    {"stamp.jpg", 320, 240, 1, 180, "2024:05:01 12:00:00", false},  // smaller than the canvas
    {"ledger.jpg", 800, 600, 1, 250, "2024:05:02 09:00:00", false}, // read-only
};
constexpr const char* kUnknown = "notes.jpg";
constexpr long long kUnknownMtime = 1714690800; // 2024-05-02 23:00 UTC

// The photo as it is seen, as 0x00RRGGBB words.
Screen Seen(const PhotoRow& row) {
    Screen s;
    s.width = row.width;
    s.height = row.height;
    s.pixels.resize(size_t(row.width) * size_t(row.height));
    uint32_t noise = 12345;
    for (int y = 0; y < row.height; ++y)
        for (int x = 0; x < row.width; ++x) {
            uint32_t rgb = uint32_t(Wave(x, 176)) << 16 | uint32_t(Wave(y, 144)) << 8 | row.blue;
            if (row.noisyCorner && x < 48 && y < 48) {
                noise ^= noise << 13;
                noise ^= noise >> 17;
                noise ^= noise << 5;
                rgb = noise & 0xFFFFFF;
            }
            s.pixels[size_t(y) * size_t(row.width) + size_t(x)] = rgb;
        }
    return s;
}

Rgb ToRgb(uint32_t c) {
    return Rgb{uint8_t(c >> 16), uint8_t(c >> 8), uint8_t(c)};
}

uint32_t ToWord(Rgb c) {
    return uint32_t(c.r) << 16 | uint32_t(c.g) << 8 | c.b;
}

// The stored pixels of a seen picture: orientation 6 shows the stored
// picture turned right, so seen (X, Y) is stored (Y, storedHeight - 1 - X).
Picture Stored(const Screen& seen, int orientation) {
    Picture p;
    const bool turned = orientation == 6;
    p.width = turned ? seen.height : seen.width;
    p.height = turned ? seen.width : seen.height;
    p.pixels.resize(size_t(p.width) * size_t(p.height));
    for (int y = 0; y < p.height; ++y)
        for (int x = 0; x < p.width; ++x)
            p.pixels[size_t(y) * size_t(p.width) + size_t(x)] =
                ToRgb(turned ? seen.At(POINT{p.height - 1 - y, x}) : seen.At(POINT{x, y}));
    return p;
}

// ---- the window's geometry ------------------------------------------------------------

// The client area of the program's window on the screen.
RECT ClientRect() {
    RECT frame{0, 0, 0, 0};
    AdjustWindowRectEx(&frame, kDialogStyle, FALSE, 0);
    return RECT{kWindow.left - frame.left, kWindow.top - frame.top, kWindow.right - frame.right,
                kWindow.bottom - frame.bottom};
}

int ClientWidth() {
    const RECT c = ClientRect();
    return c.right - c.left;
}
int ClientHeight() {
    const RECT c = ClientRect();
    return c.bottom - c.top;
}

// A control's screen rectangle, from the layout table.
RECT ControlRect(UINT id) {
    const int noLabels[4] = {0, 0, 0, 0};
    const RECT client = ClientRect();
    for (const TRVLayoutRow* row = g_TRVLayout; row->id; ++row) {
        if (row->id != id) continue;
        const TRVLayoutRect r = TRVLayoutPlace(*row, ClientWidth(), ClientHeight(), noLabels);
        int cx = r.cx, cy = r.cy;
        for (const TRVKeptSize* k = g_TRVKeptSizes; r.kept && k->id; ++k)
            if (k->id == id) cx = k->cx, cy = k->cy;
        return RECT{client.left + r.x, client.top + r.y, client.left + r.x + cx,
                    client.top + r.y + cy};
    }
    ADD_FAILURE() << "no layout row for " << id;
    return RECT{};
}

// The canvas's client area on the screen: the picture frame, less the two
// scroll bars once zoomed.
RECT CanvasRect(bool zoomed) {
    const RECT client = ClientRect();
    const int bars = zoomed ? kScrollBar : 0;
    return RECT{client.left, client.top, client.right - bars,
                client.bottom - TRV_PICTURE_FOOTER_HEIGHT - bars};
}

int Width(RECT r) {
    return r.right - r.left;
}
int Height(RECT r) {
    return r.bottom - r.top;
}
POINT Centre(RECT r) {
    return POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
}

// (w, h) shrunk into (W, H) keeping the aspect ratio, never enlarged.
void Fit(int& w, int& h, int W, int H) {
    if (W < w) h = W * h / w, w = W;
    if (H < h) w = H * w / h, h = H;
}

// Where a picture shows on the canvas at factor 1: fitted, centred, 2
// pixels right and 5 down.
RECT FittedRect(int pw, int ph) {
    const RECT canvas = CanvasRect(false);
    int fw = pw, fh = ph;
    Fit(fw, fh, Width(canvas), Height(canvas));
    const int left = canvas.left + (Width(canvas) - fw) / 2 + 2;
    const int top = canvas.top + (Height(canvas) - fh) / 2 + 5;
    return RECT{left, top, left + fw, top + fh};
}

// One axis of the zoomed view: the photo's length, the fitted length and the
// canvas page; pos is the scroll bar's position, from 0 to range.
struct Axis {
    int photo = 0, fitted = 0, page = 0, factor = 1, pos = 0;
    int View() const { return factor * fitted; }
    int Range() const { return std::max(View() - page, 0); }
    int Shown() const { return std::min(page, View()); }
    int ScrollOffset() const { return pos - (View() - page) / 2; }
    // The first photo pixel shown and how many are shown.
    double SourceStart() const {
        return double(unsigned(ScrollOffset() + (View() - Shown()) / 2) * unsigned(photo) /
                      unsigned(View()));
    }
    double SourceLength() const { return double(photo) * Shown() / View(); }
    void Move(int by) { pos = std::clamp(pos + by, 0, Range()); }
};

struct ZoomedView {
    Axis x, y;
    explicit ZoomedView(int pw, int ph, int factor) {
        const RECT canvas = CanvasRect(true);
        x.photo = x.fitted = pw;
        y.photo = y.fitted = ph;
        Fit(x.fitted, y.fitted, Width(canvas), Height(canvas));
        x.page = Width(canvas);
        y.page = Height(canvas);
        x.factor = y.factor = factor;
        x.pos = x.Range() / 2;
        y.pos = y.Range() / 2;
    }
    RECT Shown() const {
        const RECT canvas = CanvasRect(true);
        const int left = canvas.left + (x.page - x.Shown()) / 2;
        const int top = canvas.top + (y.page - y.Shown()) / 2;
        return RECT{left, top, left + x.Shown(), top + y.Shown()};
    }
};

// ---- reading the screen ---------------------------------------------------------------------

int Differs(uint32_t a, uint32_t b) {
    int worst = 0;
    for (int shift = 0; shift < 24; shift += 8)
        worst = std::max(worst, std::abs(int(a >> shift & 0xFF) - int(b >> shift & 0xFF)));
    return worst;
}

// The points of a 7 x 7 grid over `shown` whose colour is not that of the
// picture region (left, top, width, height in picture pixels) drawn there.
int Misses(const Screen& s, RECT shown, const Screen& picture, double left, double top,
           double width, double height) {
    int misses = 0;
    for (int j = 0; j < 7; ++j)
        for (int i = 0; i < 7; ++i) {
            const double u = (i + 0.5) / 7, v = (j + 0.5) / 7;
            const POINT at{shown.left + int(u * Width(shown)), shown.top + int(v * Height(shown))};
            const POINT from{int(left + u * width), int(top + v * height)};
            misses += Differs(s.At(at), picture.At(from)) > kTolerance;
        }
    return misses;
}

// The whole picture fitted on the canvas at factor 1.
int MissesFitted(const Screen& s, const Screen& picture) {
    return Misses(s, FittedRect(picture.width, picture.height), picture, 0, 0, picture.width,
                  picture.height);
}

int MissesZoomed(const Screen& s, const ZoomedView& view, const Screen& picture) {
    return Misses(s, view.Shown(), picture, view.x.SourceStart(), view.y.SourceStart(),
                  view.x.SourceLength(), view.y.SourceLength());
}

// The share of the pixels of `part` (in bitmap pixels) that the screen shows
// exactly as the bitmap drawn with its top left at `at`.
double Match(const Screen& s, POINT at, const Screen& bitmap, RECT part) {
    int same = 0, all = 0;
    for (int y = part.top; y < part.bottom; ++y)
        for (int x = part.left; x < part.right; ++x, ++all)
            same += s.At(POINT{at.x + x, at.y + y}) == bitmap.At(POINT{x, y});
    return all ? double(same) / all : 0;
}

const Screen& ThemeBitmap(const std::string& name) {
    static std::map<std::string, Screen> cache;
    auto it = cache.find(name);
    if (it == cache.end())
        it = cache
                 .emplace(name,
                          ReadPictureFile(std::string(QVLT_BINARY_DIR) +
                                          "/share/qvlt/Resource/Themes/LargeView/" + name + ".bmp"))
                 .first;
    return it->second;
}

// The state whose theme bitmap the button shows ("normal", "disabled" ...);
// empty when none matches.
std::string ButtonState(const Screen& s, UINT id) {
    const char* drawing = nullptr;
    for (const TRVKeptSize* k = g_TRVKeptSizes; k->id; ++k)
        if (k->id == id) drawing = k->drawing;
    const RECT r = ControlRect(id);
    for (const char* state : {"normal", "hover", "pressed", "disabled"}) {
        const Screen& bitmap = ThemeBitmap(std::string(drawing) + "_" + state);
        if (bitmap.width &&
            Match(s, POINT{r.left, r.top}, bitmap, RECT{0, 0, bitmap.width, bitmap.height}) > 0.98)
            return state;
    }
    return {};
}

// Which footer the screen shows: "shown" or "hidden", by the footer panel's
// bitmap left of the buttons that overlap it (the texts cover little of it).
std::string FooterState(const Screen& s) {
    const RECT desc = ControlRect(IDC_FOOTER_DESC);
    const RECT part{0, 0, ControlRect(IDC_BTN_ADJUST).left - desc.left, TRV_FOOTER_DESC_HEIGHT};
    const double shown = Match(s, POINT{desc.left, desc.top}, ThemeBitmap("FooterDescShown"), part);
    const double hidden =
        Match(s, POINT{desc.left, desc.top}, ThemeBitmap("FooterDescHidden"), part);
    if (std::max(shown, hidden) < 0.7) return {};
    return shown > hidden ? "shown" : "hidden";
}

std::string Text(const char* key) {
    return CTRVStringService::GetInstance()->GetTextU(key);
}

// ---- the fixture ----------------------------------------------------------------------

class LargeViewProgramOnDisplay : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(UseSharedDisplay().empty()) << "Xvfb did not start";
        // Everything the program reads or writes lies in this test's folder.
        m_root = MakeTempFolder("program");
        m_home = m_root + "/home";
        m_library = m_home + "/Pictures/Library";
        fs::create_directories(m_library);
        setenv("HOME", m_home.c_str(), 1);
        for (const auto& [var, dir] : {std::pair{"XDG_CONFIG_HOME", "/.config"},
                                       {"XDG_DATA_HOME", "/.local/share"},
                                       {"XDG_STATE_HOME", "/.local/state"},
                                       {"XDG_CACHE_HOME", "/.cache"}}) {
            fs::create_directories(m_home + dir);
            setenv(var, (m_home + dir).c_str(), 1);
        }
        setenv("QVLT_REGISTRY_FILE", (m_root + "/registry.txt").c_str(), 1);
        setenv("TZ", "UTC", 1);
        setenv("QVLT_AUDIO_SINK", "fakesink", 1);
        for (const PhotoRow& row : kPhotos) {
            const std::string path = Path(row);
            ASSERT_TRUE(WriteJpeg(path, Stored(Seen(row), row.orientation)));
            ASSERT_TRUE(SetExifTag(path, "Exif.Photo.DateTimeOriginal", row.shot));
            if (row.orientation != 1) {
                ASSERT_TRUE(
                    SetExifTag(path, "Exif.Image.Orientation", std::to_string(row.orientation)));
            }
        }
        chmod(Path(kPhotos[kLedger]).c_str(), 0444);
        WriteBytes(m_library + "/" + kUnknown, "A shopping list, not a picture.\n");
        SetMtime(m_library + "/" + kUnknown, kUnknownMtime);
        for (const PhotoRow& row : kPhotos)
            m_seen.push_back(Seen(row));
    }
    void TearDown() override {
        if (m_program.Running()) {
            ADD_FAILURE() << "the program was still running\n" << ReadBytes(Log());
        }
    }

    std::string Path(const PhotoRow& row) const { return m_library + "/" + row.name; }
    std::string Log() const { return m_root + "/largeview.log"; }
    std::string Catalogue() const { return m_root + "/catalogue.sqlite"; }

    // Starts the program on a file or folder of the library; true once its
    // window shows.
    bool Open(const std::string& target) {
        if (!m_program.Start({QVLT_LARGEVIEW_PROGRAM, "--library", Catalogue(), "--geometry",
                              "760x560+20+10", target},
                             Log()))
            return false;
        const std::string title = Text("TRV_TitleBar_LargeView");
        if (!PumpUntil(
                [&] {
                    m_window = VisibleXWindow(title);
                    return !m_window.empty() || !m_program.Running();
                },
                kStartMs) ||
            !m_program.Running()) {
            ADD_FAILURE() << "no window\n" << ReadBytes(Log());
            return false;
        }
        Park();
        return HasKeyboard(m_window);
    }
    // Back, as a user leaves the view; the program's exit status.
    int Leave() {
        Press(IDC_BTN_BACK);
        const int status = m_program.Wait(kStartMs);
        if (status != 0) {
            ADD_FAILURE() << "exit status " << status << "\n" << ReadBytes(Log());
        }
        return status;
    }

    // Moves the pointer onto the dialog's own colour, away from every button
    // (a button under the pointer shows its hover bitmap). Two places in
    // turn: a move onto the pointer's own place would never end.
    static void Park() {
        static int turn = 0;
        const RECT client = ClientRect();
        Pumping({"xdotool", "mousemove", "--sync", std::to_string(client.left + 150 + turn),
                 std::to_string(client.bottom - 10)},
                10000);
        turn ^= 1;
    }
    static void Press(UINT id) {
        const POINT c = Centre(ControlRect(id));
        ClickAt(c.x, c.y);
        Park();
    }
    // The screen once `done` holds for it (or the last grab at the deadline).
    static Screen Until(const std::function<bool(const Screen&)>& done) {
        return GrabUntil(done, kStepMs);
    }
    Screen UntilShown(const Screen& picture) {
        return Until([&](const Screen& s) { return MissesFitted(s, picture) == 0; });
    }

    // The warning box's X window once one other than `other` shows; empty
    // when none comes.
    static std::string Box(const std::string& other = {}) {
        const std::string title = Text("COMMON_Warning");
        std::string id;
        PumpUntil(
            [&] {
                id = VisibleXWindow(title);
                return !id.empty() && id != other;
            },
            kStepMs);
        return id != other ? id : std::string();
    }
    // Answers a box with a key (Return for OK, Escape for Cancel) once it has
    // the keyboard, and waits until it is gone.
    static bool Answer(const std::string& box, const char* key) {
        const bool focused = HasKeyboard(box);
        const bool pressed = PressKeys({key});
        PumpUntil([&] { return VisibleXWindow(Text("COMMON_Warning")) != box; }, kStepMs);
        Park();
        return focused && pressed;
    }
    // Waits until the X window has the keyboard focus: a window shows
    // before it is given the focus, and keys sent meanwhile go elsewhere.
    static bool HasKeyboard(const std::string& xid) {
        return PumpUntil([&] { return FocusedXWindow() == xid; }, kStepMs);
    }

    std::string m_root, m_home, m_library;
    std::string m_window;       // the large view's X window
    std::vector<Screen> m_seen; // the photos as seen, in the order of kPhotos
    Program m_program;
};

// ---- navigation ------------------------------------------------------------------------------

TEST_F(LargeViewProgramOnDisplay, StepsThroughTheDaysByButtonAndArrowKeyAndStopsAtTheFirstMedium) {
    ASSERT_TRUE(Open(m_library));
    Screen s = UntilShown(m_seen[kHarbour]);
    EXPECT_EQ(0, MissesFitted(s, m_seen[kHarbour])) << "the first medium in date order";
    EXPECT_EQ("disabled", ButtonState(s, IDC_BTN_PREV));
    EXPECT_EQ("normal", ButtonState(s, IDC_BTN_NEXT));

    Press(IDC_BTN_NEXT);
    s = UntilShown(m_seen[kTower]);
    EXPECT_EQ(0, MissesFitted(s, m_seen[kTower])) << "turned by its Orientation tag";
    EXPECT_EQ("normal", ButtonState(s, IDC_BTN_PREV));

    PressKeys({"Right"});
    s = UntilShown(m_seen[kStamp]);
    EXPECT_EQ(0, MissesFitted(s, m_seen[kStamp]));
    // Smaller than the canvas: at its own size, centred 2 pixels right and 5
    // down, white around it; its edges are exactly where the rule puts them.
    const RECT stamp = FittedRect(kPhotos[kStamp].width, kPhotos[kStamp].height);
    EXPECT_EQ(kPhotos[kStamp].width, Width(stamp));
    const POINT mid = Centre(stamp);
    for (const auto& [inside, outside] :
         {std::pair{POINT{stamp.left, mid.y}, POINT{stamp.left - 1, mid.y}},
          {POINT{stamp.right - 1, mid.y}, POINT{stamp.right, mid.y}},
          {POINT{mid.x, stamp.top}, POINT{mid.x, stamp.top - 1}},
          {POINT{mid.x, stamp.bottom - 1}, POINT{mid.x, stamp.bottom}}}) {
        EXPECT_EQ(0xFFFFFFu, s.At(outside)) << outside.x << ", " << outside.y;
        EXPECT_GT(Differs(0xFFFFFFu, s.At(inside)), 40) << inside.x << ", " << inside.y;
    }

    Press(IDC_BTN_NEXT);
    s = UntilShown(m_seen[kLedger]);
    EXPECT_EQ(0, MissesFitted(s, m_seen[kLedger])) << "across to the second day";

    PressKeys({"Left"});
    s = UntilShown(m_seen[kStamp]);
    EXPECT_EQ(0, MissesFitted(s, m_seen[kStamp]));
    Press(IDC_BTN_PREV);
    UntilShown(m_seen[kTower]);
    PressKeys({"Left"});
    s = UntilShown(m_seen[kHarbour]);
    EXPECT_EQ(0, MissesFitted(s, m_seen[kHarbour]));
    EXPECT_EQ("disabled", ButtonState(s, IDC_BTN_PREV));

    // At the first medium neither the key nor the disabled button moves.
    PressKeys({"Left"});
    Press(IDC_BTN_PREV);
    PumpUntil([] { return false; }, 400);
    s = Grab();
    EXPECT_EQ(0, MissesFitted(s, m_seen[kHarbour]));
    EXPECT_EQ("disabled", ButtonState(s, IDC_BTN_PREV));
    EXPECT_EQ(0, Leave());
}

TEST_F(LargeViewProgramOnDisplay,
       AFileOfNoKnownTypeShowsTheReadFailedPictureWithTheButtonsDisabled) {
    const Screen failed =
        ReadPictureFile(std::string(QVLT_BINARY_DIR) + "/share/qvlt/Resource/Themes/Thumb/"
                                                       "icon_read_failed_640x480.qbm");
    ASSERT_EQ(640, failed.width);
    ASSERT_TRUE(Open(m_library + "/" + kUnknown));
    Screen s = UntilShown(failed);
    EXPECT_EQ(0, MissesFitted(s, failed));
    for (UINT id : {IDC_BTN_NEXT, IDC_BTN_ZOOMIN, IDC_BTN_ZOOMOUT, IDC_BTN_ROTATELEFT,
                    IDC_BTN_ROTATERIGHT, IDC_BTN_DELETE, IDC_BTN_ADJUST})
        EXPECT_EQ("disabled", ButtonState(s, id)) << id;
    EXPECT_EQ("normal", ButtonState(s, IDC_BTN_PREV)) << "the last medium but not the only one";
    EXPECT_EQ("normal", ButtonState(s, IDC_BTN_BACK));

    // The next medium clears the failed state.
    Press(IDC_BTN_PREV);
    s = UntilShown(m_seen[kLedger]);
    EXPECT_EQ(0, MissesFitted(s, m_seen[kLedger]));
    for (UINT id : {IDC_BTN_NEXT, IDC_BTN_ZOOMIN, IDC_BTN_ROTATELEFT, IDC_BTN_ROTATERIGHT,
                    IDC_BTN_DELETE, IDC_BTN_ADJUST})
        EXPECT_EQ("normal", ButtonState(s, id)) << id;
    EXPECT_EQ("disabled", ButtonState(s, IDC_BTN_ZOOMOUT));
    EXPECT_EQ(0, Leave());
}

// ---- zoom and pan -----------------------------------------------------------------------------

TEST_F(LargeViewProgramOnDisplay, ZoomsInToFiveAndOutToOneWithTheScrollBarsPanning) {
    const PhotoRow& row = kPhotos[kHarbour];
    const Screen& photo = m_seen[kHarbour];
    ASSERT_TRUE(Open(Path(row)));
    Screen s = UntilShown(photo);
    EXPECT_EQ("disabled", ButtonState(s, IDC_BTN_ZOOMOUT));

    for (int factor = 2; factor <= 5; ++factor) {
        Press(IDC_BTN_ZOOMIN);
        const ZoomedView view(row.width, row.height, factor);
        s = Until([&](const Screen& g) { return MissesZoomed(g, view, photo) == 0; });
        EXPECT_EQ(0, MissesZoomed(s, view, photo)) << "centred at factor " << factor;
    }
    EXPECT_EQ("disabled", ButtonState(s, IDC_BTN_ZOOMIN));
    EXPECT_EQ("normal", ButtonState(s, IDC_BTN_ZOOMOUT));

    // The canvas's scroll bars: arrows at their ends, the trough between.
    ZoomedView view(row.width, row.height, 5);
    const RECT canvas = CanvasRect(true);
    const int hBarY = canvas.bottom + kScrollBar / 2, vBarX = canvas.right + kScrollBar / 2;
    auto pan = [&](int x, int y, const char* what) {
        ClickAt(x, y);
        Park();
        s = Until([&](const Screen& g) { return MissesZoomed(g, view, photo) == 0; });
        EXPECT_EQ(0, MissesZoomed(s, view, photo)) << what;
    };
    view.x.Move(view.x.page / 10);
    pan(canvas.right - kScrollBar / 2, hBarY, "a line right");
    view.y.Move(view.y.page / 10);
    pan(vBarX, canvas.bottom - kScrollBar / 2, "a line down");
    for (int i = 0; i < 3; ++i) {
        view.x.Move(-(9 * view.x.page / 10));
        pan(canvas.left + kScrollBar + 2, hBarY, "a page left");
    }
    ASSERT_EQ(0, view.x.pos);
    EXPECT_EQ(0, view.x.SourceStart()) << "the left end shows the photo's first column";
    EXPECT_EQ(-(view.x.View() - view.x.page) / 2, view.x.ScrollOffset());

    // The thumb, now at the left end of the trough, dragged past the right
    // end: the last column shows.
    Pumping({"xdotool", "mousemove", "--sync", std::to_string(canvas.left + kScrollBar + 10),
             std::to_string(hBarY), "mousedown", "1", "sleep", "0.1", "mousemove", "--sync",
             std::to_string(canvas.right + 2), std::to_string(hBarY), "sleep", "0.1", "mouseup",
             "1"},
            10000);
    Park();
    view.x.pos = view.x.Range();
    s = Until([&](const Screen& g) { return MissesZoomed(g, view, photo) == 0; });
    EXPECT_EQ(0, MissesZoomed(s, view, photo)) << "the thumb dragged to the right end";
    EXPECT_NEAR(row.width, view.x.SourceStart() + view.x.SourceLength(), 1);

    for (int factor = 4; factor >= 1; --factor)
        Press(IDC_BTN_ZOOMOUT);
    s = UntilShown(photo);
    EXPECT_EQ(0, MissesFitted(s, photo)) << "fitted again at factor 1";
    EXPECT_EQ("disabled", ButtonState(s, IDC_BTN_ZOOMOUT));
    EXPECT_EQ("normal", ButtonState(s, IDC_BTN_ZOOMIN));
    // No scroll bars at factor 1: the canvas is white where they were.
    EXPECT_EQ(0xFFFFFFu, s.At(POINT{canvas.right + 8, canvas.top + 8}));
    EXPECT_EQ(0, Leave());
}

// ---- rotate ---------------------------------------------------------------------------------

// The picture as stored in the file, with its Orientation applied.
Screen SeenInFile(const std::string& path) {
    Picture stored;
    if (!ReadJpeg(path, stored)) return Screen{};
    const std::string orientation = Exiftool("-s3 -n -Orientation '" + path + "'");
    const bool turned = atoi(orientation.c_str()) == 6;
    Screen s;
    s.width = turned ? stored.height : stored.width;
    s.height = turned ? stored.width : stored.height;
    s.pixels.resize(size_t(s.width) * size_t(s.height));
    for (int y = 0; y < s.height; ++y)
        for (int x = 0; x < s.width; ++x)
            s.pixels[size_t(y) * size_t(s.width) + size_t(x)] =
                ToWord(turned ? stored.At(y, stored.height - 1 - x) : stored.At(x, y));
    return s;
}

// The picture turned a quarter to the right.
Screen TurnedRight(const Screen& p) {
    Screen t;
    t.width = p.height;
    t.height = p.width;
    t.pixels.resize(p.pixels.size());
    for (int y = 0; y < t.height; ++y)
        for (int x = 0; x < t.width; ++x)
            t.pixels[size_t(y) * size_t(t.width) + size_t(x)] = p.At(POINT{y, p.height - 1 - x});
    return t;
}

TEST_F(LargeViewProgramOnDisplay, RotatesLosslesslyAtFactorOneAndRefusesAtFactorTwoWithTheWarning) {
    const PhotoRow& row = kPhotos[kHarbour];
    const std::string path = Path(row);
    const std::string bytes = ReadBytes(path);
    const Screen before = SeenInFile(path);
    ASSERT_TRUE(Open(path));
    UntilShown(m_seen[kHarbour]);

    Press(IDC_BTN_ZOOMIN);
    Press(IDC_BTN_ROTATERIGHT);
    const std::string box = Box();
    ASSERT_FALSE(box.empty()) << "no warning at factor 2";
    EXPECT_TRUE(Answer(box, "Return"));
    EXPECT_EQ(bytes, ReadBytes(path)) << "the file changed at factor 2";

    Press(IDC_BTN_ZOOMOUT);
    UntilShown(m_seen[kHarbour]);
    Press(IDC_BTN_ROTATERIGHT);
    const Screen turned = TurnedRight(m_seen[kHarbour]);
    const Screen s = UntilShown(turned);
    EXPECT_EQ(0, MissesFitted(s, turned)) << "the view shows the turned photo";
    EXPECT_EQ(0, Leave());

    // Turned in the file without recoding: every decoded pixel, the noise
    // patch too, is where a quarter turn puts it.
    const Screen after = SeenInFile(path);
    const Screen expected = TurnedRight(before);
    ASSERT_EQ(expected.width, after.width);
    ASSERT_EQ(expected.height, after.height);
    int worst = 0;
    for (size_t i = 0; i < after.pixels.size(); ++i)
        worst = std::max(worst, Differs(after.pixels[i], expected.pixels[i]));
    EXPECT_GE(4, worst);
}

// ---- delete ------------------------------------------------------------------------------

TEST_F(LargeViewProgramOnDisplay, DeletesToTheTrashShowsTheNextMediumAndAsksTwiceForAReadOnlyFile) {
    const std::string trash = m_home + "/.local/share/Trash";
    ASSERT_TRUE(Open(Path(kPhotos[kStamp])));
    UntilShown(m_seen[kStamp]);

    Press(IDC_BTN_DELETE);
    std::string box = Box();
    ASSERT_FALSE(box.empty());
    EXPECT_TRUE(Answer(box, "Return"));
    Screen s = UntilShown(m_seen[kLedger]);
    EXPECT_EQ(0, MissesFitted(s, m_seen[kLedger])) << "the next medium";
    EXPECT_FALSE(fs::exists(Path(kPhotos[kStamp])));
    EXPECT_TRUE(fs::exists(trash + "/files/stamp.jpg"));
    EXPECT_NE(std::string::npos,
              ReadBytes(trash + "/info/stamp.jpg.trashinfo").find("Path=" + Path(kPhotos[kStamp])));
    // The tree lost it: the previous medium is now the tower. The keys reach
    // the view again once the box is gone.
    ASSERT_TRUE(HasKeyboard(m_window));
    PressKeys({"Left"});
    s = UntilShown(m_seen[kTower]);
    EXPECT_EQ(0, MissesFitted(s, m_seen[kTower]));
    PressKeys({"Right"});
    UntilShown(m_seen[kLedger]);

    // Read-only: the second question; Cancel keeps the file.
    Press(IDC_BTN_DELETE);
    box = Box();
    ASSERT_FALSE(box.empty());
    EXPECT_TRUE(Answer(box, "Return"));
    std::string second = Box(box);
    ASSERT_FALSE(second.empty()) << "no second question for the read-only file";
    EXPECT_TRUE(Answer(second, "Escape"));
    EXPECT_TRUE(fs::exists(Path(kPhotos[kLedger])));
    s = Grab();
    EXPECT_EQ(0, MissesFitted(s, m_seen[kLedger]));

    // OK on both: gone to the trash, and the unknown file, the next medium, shows.
    Press(IDC_BTN_DELETE);
    box = Box();
    ASSERT_FALSE(box.empty());
    EXPECT_TRUE(Answer(box, "Return"));
    second = Box(box);
    ASSERT_FALSE(second.empty());
    EXPECT_TRUE(Answer(second, "Return"));
    s = Until([](const Screen& g) { return ButtonState(g, IDC_BTN_DELETE) == "disabled"; });
    EXPECT_EQ("disabled", ButtonState(s, IDC_BTN_DELETE)) << "the unknown file failed to show";
    EXPECT_FALSE(fs::exists(Path(kPhotos[kLedger])));
    EXPECT_TRUE(fs::exists(trash + "/files/ledger.jpg"));
    EXPECT_EQ(0, Leave());

    // The catalogue keeps the other three.
    CQDRCatalogue catalogue;
    ASSERT_TRUE(catalogue.Open(Catalogue()));
    std::vector<std::string> listed;
    ASSERT_TRUE(catalogue.ListInDateOrder(
        [&](const CQDRCatalogue::Listed& m) { listed.push_back(fs::path(m.strPath).filename()); }));
    EXPECT_EQ((std::vector<std::string>{"harbour.jpg", "tower.jpg", kUnknown}), listed);
}

// ---- comment and information ------------------------------------------------------------

TEST_F(LargeViewProgramOnDisplay, ACommentTypedAndCommittedWithReturnIsInTheFileAndTheCatalogue) {
    const std::string path = Path(kPhotos[kHarbour]);
    ASSERT_TRUE(Open(path));
    UntilShown(m_seen[kHarbour]);
    const RECT edit = ControlRect(IDC_EDIT_COMMENT);
    const Screen empty = Grab();
    auto changed = [&](const Screen& now) {
        int n = 0;
        for (int y = edit.top; y < edit.bottom; ++y)
            for (int x = edit.left; x < edit.right; ++x)
                n += empty.At(POINT{x, y}) != now.At(POINT{x, y});
        return n;
    };
    ClickAt(Centre(edit).x, Centre(edit).y);
    // Text input is on only once the edit has the focus, and keys sent before
    // make no text (its caret lies left of the client area at this width): a
    // first letter until one shows, then the whole text over it.
    for (int i = 0; i < 5 && !changed(Grab()); ++i) {
        TypeText("Q");
        GrabUntil([&](const Screen& g) { return changed(g) > 0; }, 1000);
    }
    PressKeys({"Home", "shift+End"});
    TypeText("Quay at dusk");
    PressKeys({"Return"});
    const auto stored = [&] { return Exiftool("-s3 -UserComment '" + path + "'"); };
    PumpUntil([&] { return stored() == "Quay at dusk"; }, kStepMs);
    EXPECT_EQ("Quay at dusk", stored());
    EXPECT_GT(changed(Grab()), 20) << "the edit shows the text";
    EXPECT_EQ(0, Leave());

    CQDRCatalogue catalogue;
    ASSERT_TRUE(catalogue.Open(Catalogue()));
    CQDRDataItem* item = catalogue.FindItem(path);
    ASSERT_TRUE(item);
    EXPECT_STREQ("Quay at dusk", item->GetComment().GetString());
}

TEST_F(LargeViewProgramOnDisplay, InformationHiddenStaysHiddenInTheNextRunUntilShownAgain) {
    ASSERT_TRUE(Open(Path(kPhotos[kTower])));
    Screen s = UntilShown(m_seen[kTower]);
    EXPECT_EQ("shown", FooterState(s));
    Press(IDC_BTN_INFO);
    s = Until([](const Screen& g) { return FooterState(g) == "hidden"; });
    EXPECT_EQ("hidden", FooterState(s));
    EXPECT_EQ(0, Leave());

    ASSERT_TRUE(Open(Path(kPhotos[kTower])));
    s = UntilShown(m_seen[kTower]);
    EXPECT_EQ("hidden", FooterState(s)) << "the setting did not last into the next run";
    Press(IDC_BTN_INFO);
    s = Until([](const Screen& g) { return FooterState(g) == "shown"; });
    EXPECT_EQ("shown", FooterState(s));
    EXPECT_EQ(0, Leave());
}

// ---- adjust ------------------------------------------------------------------------------

TEST_F(LargeViewProgramOnDisplay, TheAdjustWindowSavesABrighterCopyThatBecomesTheShownMedium) {
    const std::string path = Path(kPhotos[kStamp]);
    ASSERT_TRUE(Open(path));
    UntilShown(m_seen[kStamp]);
    Press(IDC_BTN_ADJUST);
    std::string adjust;
    PumpUntil([&] { return !(adjust = VisibleXWindow(Text("ADJUST_Title"))).empty(); }, kStepMs);
    ASSERT_FALSE(adjust.empty()) << "no adjust window";
    const RECT window = XWindowRect(adjust);
    ASSERT_TRUE(HasKeyboard(adjust));
    // The brightness slider has the focus: twenty steps right, +20.
    PressKeys(std::vector<std::string>(20, "Right"));
    // "Save copy": client (10, 480) to (160, 508) of the window.
    RECT frame{0, 0, 0, 0};
    AdjustWindowRectEx(&frame, WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME, FALSE, 0);
    ClickAt(window.left - frame.left + 85, window.top - frame.top + 494);
    PumpUntil([&] { return VisibleXWindow(Text("ADJUST_Title")).empty(); }, kStepMs);
    Park();

    // Brightness +20 adds 51 to every channel.
    Screen brighter = m_seen[kStamp];
    for (uint32_t& c : brighter.pixels) {
        Rgb p = ToRgb(c);
        p = Rgb{uint8_t(std::min(255, p.r + 51)), uint8_t(std::min(255, p.g + 51)),
                uint8_t(std::min(255, p.b + 51))};
        c = ToWord(p);
    }
    const Screen s = UntilShown(brighter);
    EXPECT_EQ(0, MissesFitted(s, brighter)) << "the copy is not the shown medium";
    const std::string copy = m_library + "/stamp (adjusted).jpg";
    EXPECT_TRUE(fs::exists(copy));
    EXPECT_EQ(0, Leave());

    CQDRCatalogue catalogue;
    ASSERT_TRUE(catalogue.Open(Catalogue()));
    EXPECT_TRUE(catalogue.FindItem(copy)) << "the copy is not in the catalogue";
}

} // namespace
