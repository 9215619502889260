// largeview: files a folder (or the bundled sample library) in the
// catalogue and shows one of its media in the large view window.
//
//   largeview [--library DB] [--geometry WxH+X+Y] [--screenshot OUT.png] [--times]
//             [FOLDER|FILE]
//
// --times prints the monotonic clock in nanoseconds when the screenshot's
// window is shown with its medium ("shown at") and when the window has
// closed ("closing at"), for measuring start-up and exit from outside.
//
// Exit status: 0 when the window was left (results 1, 2, 3, 8); 1 when it
// could not be shown (missing folder, empty library, unreadable database, a
// window that could not be created, a screenshot that could not be written);
// 2 for a usage error.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>
#include <unistd.h>
#include <vector>

#include "backend/display.h"
#include "backend/headless.h"
#include "hostapp/QVLTMediumManager/QDRCatalogue.h"
#include "hostapp/largeview/LargeViewOptions.h"
#include "module/host/TRVAppConfig.h"
#include "module/largeview/LargeViewModule.h"
#include <afxwin.h>
#include <dshow.h>

namespace fs = std::filesystem;
namespace hl = qvlt::headless;

namespace {

constexpr UINT kInfoVisibleMessage = WM_USER + 140;
// Posted by the rescan's worker after each batch it stored.
constexpr UINT kRescanMessage = WM_APP + 20;
constexpr UINT_PTR kVanishedTimer = 1;
// The large view's buttons (its dialog template's ids).
constexpr int kBackButton = 6000;
constexpr int kPrevButton = 6006;
constexpr int kNextButton = 6007;

int Usage(const std::string& why) {
    if (!why.empty()) fprintf(stderr, "largeview: %s\n", why.c_str());
    fprintf(stderr, "usage: largeview [--library DB] [--geometry WxH+X+Y] [--screenshot OUT.png] "
                    "[--times] [FOLDER|FILE]\n");
    return 2;
}

long long MonotonicNs() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<long long>(ts.tv_sec) * 1000000000ll + ts.tv_nsec;
}

int Fail(const std::string& line) {
    fprintf(stderr, "largeview: %s\n", line.c_str());
    return 1;
}

// Progress of a scan, on standard error, once it has taken longer than half
// a second; redrawn in place on a terminal.
class ScanProgress {
public:
    void operator()(const char* phase, size_t done, size_t total) {
        using namespace std::chrono;
        if (steady_clock::now() - m_start < milliseconds(500)) return;
        m_bShown = true;
        if (m_bTty) {
            if (total)
                fprintf(stderr, "\r%s: %zu/%zu (%zu%%)   ", phase, done, total, done * 100 / total);
            else
                fprintf(stderr, "\r%s: %zu media   ", phase, done);
        } else if (total && done == total) {
            fprintf(stderr, "%s: %zu/%zu\n", phase, done, total);
        }
    }
    ~ScanProgress() {
        if (m_bShown && m_bTty) fputc('\n', stderr);
    }

private:
    std::chrono::steady_clock::time_point m_start = std::chrono::steady_clock::now();
    bool m_bTty = isatty(STDERR_FILENO) != 0;
    bool m_bShown = false;
};

// The application's main window: the owner of the large view, told when
// the information is shown or hidden. It stays hidden; the rescan's findings
// reach the catalogue through it, between the large view's messages.
class CHostFrame : public CWnd {
public:
    explicit CHostFrame(CQDRCatalogue& cat) : m_cat(cat) {}
    afx_msg LRESULT OnInfoVisible(WPARAM, LPARAM) { return 0; }
    afx_msg LRESULT OnRescan(WPARAM, LPARAM) {
        if (!m_cat.IsRescanning()) return 0;
        ++m_nBatches;
        const bool going = m_cat.TakeRescanFindings(&m_found);
        const size_t filed = m_found.nAdded + m_found.nUpdated;
        if (going)
            m_progress("filed", filed, 0);
        else
            m_progress("filed", filed, filed);
        if (!going && !m_found.bComplete)
            fprintf(stderr, "largeview: the folder could not be read to the end\n");
        FollowNeighbours();
        if (m_cat.DisposeVanished(false) > 0) SetTimer(kVanishedTimer, 200, nullptr);
        return 0;
    }
    // A medium found gone while shown leaves once the window shows another.
    afx_msg LRESULT OnTimerMessage(WPARAM id, LPARAM) {
        if (id == kVanishedTimer && m_cat.DisposeVanished(false) == 0) {
            KillTimer(kVanishedTimer);
            FollowNeighbours();
        }
        return 0;
    }
    const CQDRCatalogue::ScanResult& Found() const { return m_found; }
    // Rescan messages taken in so far.
    size_t Batches() const { return m_nBatches; }
    DECLARE_MESSAGE_MAP()

private:
    // Media filed or dropped beside the shown one change whether it has a
    // neighbour: the large view's Prev and Next follow, as after a step.
    void FollowNeighbours() {
        HWND dlg = ::GetActiveWindow();
        if (!dlg || ::GetWindow(dlg, GW_OWNER) != m_hWnd) return;
        CDateTreeModel* tree = m_cat.GetDateTreeModel();
        CQDRTreeNode* shown = tree->GetFocusedTreeNode();
        if (!shown) return;
        if (HWND prev = ::GetDlgItem(dlg, kPrevButton))
            ::EnableWindow(prev, tree->GetPrevTreeNode(shown) != nullptr);
        if (HWND next = ::GetDlgItem(dlg, kNextButton))
            ::EnableWindow(next, tree->GetNextTreeNode(shown) != nullptr);
    }

    CQDRCatalogue& m_cat;
    CQDRCatalogue::ScanResult m_found;
    size_t m_nBatches = 0;
    ScanProgress m_progress;
};
BEGIN_MESSAGE_MAP(CHostFrame, CWnd)
ON_MESSAGE(kInfoVisibleMessage, &CHostFrame::OnInfoVisible)
ON_MESSAGE(kRescanMessage, &CHostFrame::OnRescan)
ON_MESSAGE(WM_TIMER, &CHostFrame::OnTimerMessage)
END_MESSAGE_MAP()

// A folder of its own for the sample library's catalogue, removed at the end.
class TempFolder {
public:
    TempFolder() {
        std::string pattern = (fs::temp_directory_path() / "largeview-XXXXXX").string();
        if (mkdtemp(pattern.data())) m_path = pattern;
    }
    ~TempFolder() {
        std::error_code ec;
        if (!m_path.empty()) fs::remove_all(m_path, ec);
    }
    const std::string& Path() const { return m_path; }

private:
    std::string m_path;
};

// A shown video renderer below hwnd that has not painted a frame yet.
bool AwaitsFirstFrame(HWND hwnd) {
    for (HWND child = ::GetWindow(hwnd, GW_CHILD); child; child = ::GetWindow(child, GW_HWNDNEXT)) {
        if (!::IsWindowVisible(child)) continue;
        char16_t name[64] = {};
        if (::GetClassNameW(child, name, 64) > 0 &&
            std::u16string_view(name) == QVLT_VIDEO_RENDERER_CLASS &&
            ::SendMessageW(child, QVLT_WM_FRAMESPAINTED, 0, 0) == 0)
            return true;
        if (AwaitsFirstFrame(child)) return true;
    }
    return false;
}

// The large view once it is shown and idle, and a movie's first frame is on
// the screen (or a few seconds have passed): its client area to a PNG, then
// the Back button, as a user would press it.
class ScreenshotStep {
public:
    ScreenshotStep(HWND owner, std::string path, bool times)
        : m_owner(owner), m_path(std::move(path)), m_bTimes(times) {}
    bool operator()() {
        if (m_bDone) return false;
        HWND dlg = ::GetActiveWindow();
        if (!dlg || ::GetWindow(dlg, GW_OWNER) != m_owner || !::IsWindowVisible(dlg)) return false;
        // The hook runs in every thread's loop; the wait belongs to the window's.
        if (::GetWindowThreadProcessId(dlg, nullptr) != ::GetCurrentThreadId()) return false;
        const auto now = std::chrono::steady_clock::now();
        if (!m_bWaiting) {
            m_bWaiting = true;
            m_deadline = now + kFrameWait;
            // Wakes the loop to look again while no frame arrives.
            m_waitTimer = ::SetTimer(nullptr, 0, 20, nullptr);
        }
        if (now < m_deadline && AwaitsFirstFrame(dlg)) return false;
        if (m_waitTimer) ::KillTimer(nullptr, m_waitTimer);
        if (m_bTimes) fprintf(stderr, "largeview: shown at %lld\n", MonotonicNs());
        m_bDone = true;
        m_bWritten = Write(dlg);
        ::PostMessageW(dlg, WM_COMMAND, MAKEWPARAM(kBackButton, BN_CLICKED),
                       reinterpret_cast<LPARAM>(::GetDlgItem(dlg, kBackButton)));
        return true;
    }
    bool Written() const { return m_bWritten; }

private:
    bool Write(HWND dlg) const {
        RECT window, client;
        ::GetWindowRect(dlg, &window);
        ::GetClientRect(dlg, &client);
        POINT origin{0, 0};
        ::ClientToScreen(dlg, &origin);
        const hl::Picture whole = hl::Capture(dlg);
        const int dx = origin.x - window.left, dy = origin.y - window.top;
        hl::Picture shot;
        shot.width = client.right;
        shot.height = client.bottom;
        if (dx < 0 || dy < 0 || dx + shot.width > whole.width || dy + shot.height > whole.height)
            return false;
        shot.pixels.reserve(size_t(shot.width) * size_t(shot.height));
        for (int y = 0; y < shot.height; ++y)
            for (int x = 0; x < shot.width; ++x)
                shot.pixels.push_back(whole.At(dx + x, dy + y));
        return hl::WritePng(shot, m_path);
    }

    // Longer than the graph's own preroll limit.
    static constexpr std::chrono::seconds kFrameWait{6};

    HWND m_owner;
    std::string m_path;
    bool m_bTimes;
    bool m_bWaiting = false;
    UINT_PTR m_waitTimer = 0;
    std::chrono::steady_clock::time_point m_deadline;
    bool m_bDone = false;
    bool m_bWritten = false;
};

// The leaf to show: the file's, else the first of the folder in date order.
CTreeNode* ChooseNode(CQDRCatalogue& cat, const std::string& folder, const std::string& file) {
    CDateTreeModel* tree = cat.GetDateTreeModel();
    if (!file.empty()) {
        CQDRDataItem* item = cat.FindItem(file);
        return item ? tree->FindNode(item) : nullptr;
    }
    const std::string prefix = folder.back() == '/' ? folder : folder + "/";
    for (CQDRTreeNode* n = tree->GetFirstLeaf(); n; n = tree->GetNextTreeNode(n)) {
        const std::string path = static_cast<CDataNode*>(n)->GetDataItem()->GetPathName().str();
        if (path.compare(0, prefix.size(), prefix) == 0) return n;
    }
    return nullptr;
}

} // namespace

int main(int argc, char** argv) {
    LargeViewOptions options;
    std::string why;
    if (!ParseOptions(std::vector<std::string>(argv + 1, argv + argc), options, why))
        return Usage(why);
    // The screenshot is taken on the headless backend whatever the display.
    if (!options.screenshot.empty()) setenv("QVLT_BACKEND", "headless", 1);
    // The display opens while the library is read.
    qvlt::backend::OpenInBackground();

    TempFolder sampleCatalogue;
    std::string folder, file;
    if (options.target.empty()) {
        const char* samples = getenv("QVLT_SAMPLES");
        folder = samples && *samples ? samples : QVLT_SAMPLES_DIR;
        if (options.library.empty()) {
            if (sampleCatalogue.Path().empty()) return Fail("cannot make a temporary folder");
            options.library = sampleCatalogue.Path() + "/samples.sqlite";
        }
    } else {
        folder = options.target;
    }
    std::error_code ec;
    const fs::path real = fs::canonical(folder, ec);
    if (ec) return Fail("no such folder or file: " + folder);
    if (fs::is_directory(real, ec)) {
        folder = real.string();
    } else {
        file = real.string();
        folder = real.parent_path().string();
    }
    if (options.library.empty())
        options.library = CTRVAppConfig::GetInstance()->GetCatalogPath().str();

    auto* cat = dynamic_cast<CQDRCatalogue*>(CQDRDataManagerFactory::GetDataManager());
    // Only the medium to show is read before the window opens; the rest of
    // the catalogue follows on the rescan's worker.
    if (!cat || !cat->Open(options.library, false))
        return Fail("cannot open the library " + options.library +
                    " (not a catalogue database, or not readable and writable)");
    CHostFrame frame(*cat);
    if (!frame.CreateEx(0, nullptr, "Large view", WS_OVERLAPPEDWINDOW, 0, 0, 320, 240, nullptr,
                        nullptr))
        return Fail("cannot create the application window");
    auto failShown = [&](const std::string& line) {
        cat->Close();
        frame.DestroyWindow();
        return Fail(line);
    };

    // A folder the catalogue knows opens as stored; the rescan follows in the
    // background. For one it does not know, the window opens on the first
    // medium filed, the rest following in the same way.
    CTreeNode* node = nullptr;
    if (cat->KnowsFolder(folder))
        if (CQDRDataItem* first = cat->LoadFirstOf(folder, file))
            node = cat->GetDateTreeModel()->FindNode(first);
    const HWND host = frame.m_hWnd;
    if (cat->StartRescan(folder, [host] { ::PostMessageW(host, kRescanMessage, 0, 0); })) {
        MSG msg;
        // The tree is searched once per batch filed, not once per message.
        size_t looked = frame.Batches();
        while (!node && cat->IsRescanning() && ::GetMessageW(&msg, nullptr, 0, 0) > 0) {
            ::TranslateMessage(&msg);
            ::DispatchMessageW(&msg);
            if (frame.Batches() == looked) continue;
            looked = frame.Batches();
            node = ChooseNode(*cat, folder, file);
        }
        if (!node) node = ChooseNode(*cat, folder, file);
        if (!node && !frame.Found().bComplete) return failShown("cannot read the folder " + folder);
    } else {
        // A catalogue in memory has no second connection for a worker.
        if (!cat->LoadAllMedia()) return failShown("cannot read the library " + options.library);
        ScanProgress progress;
        if (!cat->ScanFolder(folder, nullptr, [&](const char* phase, size_t done, size_t total) {
                progress(phase, done, total);
            }))
            return failShown("cannot read the folder " + folder);
        node = ChooseNode(*cat, folder, file);
    }
    if (!node) {
        if (!file.empty())
            return failShown(file + " is not a photo, movie or sound the library knows");
        return failShown("no photos, movies or sounds in " + folder);
    }

    AfxSetMainWnd(&frame);
    RECT rc{};
    if (options.geometry)
        rc = *options.geometry;
    else
        ::SystemParametersInfoW(SPI_GETWORKAREA, 0, &rc, 0);

    ScreenshotStep step(frame.m_hWnd, options.screenshot, options.times);
    if (!options.screenshot.empty()) hl::SetIdleHook([&step] { return step(); });
    const int result = TRVShowLargeImageWindow(node, CRect(rc));
    hl::SetIdleHook({});
    if (options.times) fprintf(stderr, "largeview: closing at %lld\n", MonotonicNs());
    AfxSetMainWnd(nullptr);
    // The window is gone: a rescan still running stops (what it stored stays
    // stored; the next start goes on from there).
    cat->Close();
    frame.DestroyWindow();

    if (result == -1) return Fail("the large view window could not be created");
    if (!options.screenshot.empty() && !step.Written())
        return Fail("cannot write the screenshot " + options.screenshot);
    return result == 1 || result == 2 || result == 3 || result == 8 ? 0 : 1;
}
