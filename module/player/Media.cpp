/*
 * Plays movie and sound files through a DirectShow filter graph inside child windows of a given
 * parent. InitMovie must build the graph before OpenMovie can succeed, and CreateMovieView
 * supplies the windows that OpenMovie fits to the medium. OpenMovie renders the file, lays out the
 * windows and then sends the bar its own Play command, so that buttons, flags and graph change
 * together. Position changes go through SeekFrame, which reads m_bPlaying to choose between
 * playing on and holding a frame. The worker thread uses the same interfaces and flags as the
 * window handlers, so CloseMovie pauses it while it swaps the graph.
 */
#include "module/player/Media.h"

#include <algorithm>

#include "module/player/MediaControls.h"
#include "module/player/MediaTrace.h"
#include "module/runtime/RegistryValue.h"
#include "module/runtime/TextConvert.h"
#include "module/toolkit/SkinButton.h"

namespace {

const char kSettingsKey[] = "SOFTWARE\\Veldrian\\RavelinViewerS\\1.0\\CurrentSettings";
const char kVolumeValue[] = "CurVolume";

// Neither style contains WS_VISIBLE; OpenMovie decides for each medium which of the windows are
// shown.
constexpr DWORD kPlayerStyle = 0x46000000; // child, clip siblings, clip children
constexpr DWORD kVideoStyle = 0x42000000;  // child, clip children
constexpr int kClientEdge = 4;             // both edges of WS_EX_CLIENTEDGE together

// Shrinks (w, h) into (aw, ah) keeping its shape: width first, then height;
// a picture smaller than the space is never enlarged.
void FitInto(int& w, int& h, int aw, int ah) {
    // Fitting 320 x 240 into 200 x 120 gives 200 x 150 in this step, and the height step then
    // makes it 160 x 120. The products are taken in 64 bits so they cannot overflow, and the tests
    // for zero keep an empty picture from dividing by zero.
    if (aw < w && w > 0) {
        h = int(int64_t(h) * aw / w);
        w = aw;
    }
    if (ah < h && h > 0) {
        w = int(int64_t(w) * ah / h);
        h = ah;
    }
}

// Setting the pointer null lets a second release do nothing, which matters because CloseMovie and
// FreeMovie may both run, and it keeps the null checks before each use meaningful.
template <class T> void ReleaseInterface(T*& p) {
    if (p) p->Release();
    p = nullptr;
}

} // namespace

CMedia::CMedia() = default;

CMedia::~CMedia() {
    // The order matters: CloseMovie ends by building a fresh graph and resuming the worker, so
    // FreeMovie has to follow to pause the worker and release that graph. Only then do the windows
    // and buttons that PollPlayback uses go away.
    CloseMovie();
    FreeMovie();
    // The handlers come off before the windows are destroyed, so messages sent during destruction
    // no longer reach a player that is being torn down.
    m_wndPlayer.RemoveHandler(WM_SIZE, &OnPlayerSize);
    m_wndPlayer.RemoveHandler(WM_PAINT, &OnPlayerPaint);
    m_wndVideo.RemoveHandler(WM_MOVE, &OnVideoSize);
    m_wndVideo.RemoveHandler(WM_SIZE, &OnVideoSize);
    m_wndBar.RemoveHandler(WM_PAINT, &OnBarPaint);
    m_wndBar.RemoveHandler(WM_COMMAND, &OnBarCommand);
    m_wndBar.RemoveHandler(WM_MOUSEMOVE, &OnBarMouseMove);
    m_wndBar.RemoveHandler(WM_LBUTTONDOWN, &OnBarButtonDown);
    m_wndBar.RemoveHandler(WM_LBUTTONUP, &OnBarButtonUp);
    m_wndVolume.RemoveHandler(WM_PAINT, &OnVolumePaint);
    m_wndVolume.RemoveHandler(WM_DESTROY, &OnVolumeDestroy);
    for (CToolWindow* wnd : {&m_wndPlayer, &m_wndVideo, &m_wndBar, &m_wndVolume}) {
        // Destroying the player window takes its children, the video area and the bar, with it.
        // IsWindow therefore filters out handles that died with their parent.
        if (HWND hwnd = wnd->GetHwnd(); hwnd && IsWindow(hwnd)) DestroyWindow(hwnd);
        wnd->Cleanup();
    }
    if (m_hResModule) FreeLibrary(m_hResModule);
    m_hResModule = nullptr;
    // The button table ends at a row whose name is null, so a new button must be added before that
    // row.
    for (const MediaButtonDef* row = g_MediaButtons; row->name; ++row)
        DeleteMediaControl(row->name);
    // The pop-up's thumb too, when the player goes while its button is held.
    DeleteMediaControl(g_VolumeThumbButton.name);
    g_mapMediaControls.clear();
}

bool CMedia::CreateGraph() {
    // COM must already be initialised on the calling thread, or this call fails and no graph is
    // made.
    if (FAILED(CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_IGraphBuilder,
                                reinterpret_cast<void**>(&g_pGraph))) ||
        !g_pGraph) {
        g_pGraph = nullptr;
        return false;
    }
    // The results are not tested here: an interface the graph does not offer leaves its pointer
    // null, and the code that uses these pointers checks them first.
    g_pGraph->QueryInterface(IID_IMediaControl, reinterpret_cast<void**>(&m_pMediaControl));
    g_pGraph->QueryInterface(IID_IMediaSeeking, reinterpret_cast<void**>(&m_pMediaSeeking));
    g_pGraph->QueryInterface(IID_IVideoWindow, reinterpret_cast<void**>(&m_pVideoWindow));
    g_pGraph->QueryInterface(IID_IBasicAudio, reinterpret_cast<void**>(&m_pBasicAudio));
    g_pGraph->QueryInterface(IID_IBasicVideo2, reinterpret_cast<void**>(&m_pBasicVideo));
    return true;
}

void CMedia::ReleaseGraph() {
    ReleaseInterface(m_pBasicVideo);
    ReleaseInterface(m_pBasicAudio);
    ReleaseInterface(m_pVideoWindow);
    ReleaseInterface(m_pMediaSeeking);
    ReleaseInterface(m_pMediaControl);
    ReleaseInterface(g_pGraph);
}

int CMedia::InitMovie() {
    MEDIA_TRACE(5, "InitMovie", "do InitMovie ...");
    MEDIA_TRACE(3, "InitMovie", "do InitMovie ...");
    if (!CreateGraph()) return 0;
    // The user data is set before the thread starts, because PollPlayback receives the player
    // through it.
    m_thread.SetUserData(this);
    m_thread.Start(&PollPlayback);
    m_bPolling = m_thread.Resume();
    return 1;
}

HWND CMedia::CreateMovieView(HINSTANCE instance, HWND parent) {
    MEDIA_TRACE(5, "CreateMovieView", "Enter CreateMovieView ...");
    MEDIA_TRACE(2, "CreateMovieView", "Enter CreateMovieView ...");
    m_hInstance = instance;
    m_hParent = parent;
    if (!instance || !parent) {
        MEDIA_TRACE(5, "CreateMovieView", "NULL Instance or parent window ...");
        MEDIA_TRACE_ERROR("CreateMovieView", "NULL Instance or parent window ...");
        return nullptr;
    }

    // Handlers are registered before CreateUnique, so they are in place when the window comes into
    // being. The same order is kept for the video area and the bar.
    m_wndPlayer.AddHandler(WM_SIZE, &OnPlayerSize, this);
    m_wndPlayer.AddHandler(WM_PAINT, &OnPlayerPaint, this);
    m_wndPlayer.SetStyle(kPlayerStyle);
    m_wndPlayer.SetExStyle(WS_EX_CLIENTEDGE);
    m_wndPlayer.SetBackground(3);
    m_wndPlayer.SetPosition(0, 0);
    // The client edge takes 4 pixels each way, so 324 x 260 leaves 320 x 256 inside: the 320 x 240
    // video area and 16 rows below it, where the bar starts at y = 240.
    m_wndPlayer.SetSize(324, 260);
    m_wndPlayer.CreateUnique(instance, parent, 0);
    HWND player = m_wndPlayer.GetHwnd();

    m_wndVideo.AddHandler(WM_MOVE, &OnVideoSize, this);
    m_wndVideo.AddHandler(WM_SIZE, &OnVideoSize, this);
    m_wndVideo.SetStyle(kVideoStyle);
    m_wndVideo.SetPosition(0, 0);
    m_wndVideo.SetSize(320, 240);
    m_wndVideo.CreateUnique(instance, player, 1);

    m_wndBar.AddHandler(WM_PAINT, &OnBarPaint, this);
    m_wndBar.AddHandler(WM_COMMAND, &OnBarCommand, this);
    m_wndBar.AddHandler(WM_MOUSEMOVE, &OnBarMouseMove, this);
    m_wndBar.AddHandler(WM_LBUTTONDOWN, &OnBarButtonDown, this);
    m_wndBar.AddHandler(WM_LBUTTONUP, &OnBarButtonUp, this);

    m_hResModule = LoadLibraryA("QVLTRes.dll");
    // A null return here still leaves the player and video windows created; the destructor
    // destroys them. The bar has no window in that case, which is why OpenMovie tests its handle.
    if (!m_hResModule) {
        MEDIA_TRACE(5, "CreateMovieView", "failure to load library ...");
        MEDIA_TRACE_ERROR("CreateMovieView", "failure to load library ...");
        return nullptr;
    }

    m_wndBar.SetStyle(kPlayerStyle);
    m_wndBar.SetBackground(3);
    m_wndBar.SetPosition(0, 240);
    m_wndBar.SetSize(320, kBarHeight);
    m_wndBar.CreateUnique(instance, player, 1);

    CreateBarButtons();

    CBitmapImage* bitmaps[] = {&m_bmpRail,         &m_bmpRailLeft,      &m_bmpRailRight,
                               &m_bmpVolumeRail,   &m_bmpVolumeRailTop, &m_bmpVolumeRailBottom,
                               &m_bmpPictureSound, &m_bmpPictureMov};
    const char* names[] = {"MEDIACNTL_RAIL",         "MEDIACNTL_RAIL_L",
                           "MEDIACNTL_RAIL_R",       "MEDIACNTL_VOLUMERAIL",
                           "MEDIACNTL_VOLUMERAIL_T", "MEDIACNTL_VOLUMERAIL_B",
                           "BMP_PICTURE_SOUND",      "BMP_PICTURE_MOV"};
    for (size_t i = 0; i < std::size(bitmaps); ++i)
        bitmaps[i]->LoadFromResource(m_hResModule, names[i]);

    MEDIA_TRACE(5, "CreateMovieView", "Leave CreateMovieView ...");
    MEDIA_TRACE(2, "CreateMovieView", "Leave CreateMovieView ...");
    return player;
}

void CMedia::CreateBarButtons() {
    for (const MediaButtonDef* row = g_MediaButtons; row->name; ++row) {
        auto* button = new CSkinButton;
        // Registering the button under its table name is what lets FindMediaControl reach it from
        // the handlers and the worker. The destructor deletes it by the same name.
        RegisterMediaControl(row->name, button);
        button->SetPosition(row->x, row->y);
        button->SetSize(row->width, row->height);
        button->SetStyle(std::string(row->style));
        button->CreateUnique(m_hInstance, m_wndBar.GetHwnd(), row->id);
        button->GetBitmap()->LoadFromResource(m_hResModule, row->bitmap);
        button->SetState(1);
    }
    // Play and Stop take turns: one of the two is visible at a time, and OnBarCommand swaps them.
    if (CSkinButton* play = FindMediaControl("Play")) ShowWindow(play->GetHwnd(), SW_SHOW);
    if (CSkinButton* stop = FindMediaControl("Stop")) ShowWindow(stop->GetHwnd(), SW_HIDE);
}

bool CMedia::OpenMovie(const std::string& path, int sound, int showPicture, int mov) {
    MEDIA_TRACE(5, "OpenMovie", "Enter OpenMovie ...");
    MEDIA_TRACE(3, "OpenMovie", "Enter OpenMovie ...");
    const std::string utf8 = AnsiToUtf8(path);
    // RenderFile adds filters to whatever the graph already holds, so an open file is closed first
    // to get an empty graph.
    if (m_bOpened) CloseMovie();
    if (!g_pGraph) {
        MEDIA_TRACE(5, "OpenMovie", "NULL g_pGraph ...");
        MEDIA_TRACE_ERROR("OpenMovie", "NULL g_pGraph ...");
        return false;
    }
    m_strPath = utf8;
    m_bSound = sound;
    m_bShowPicture = showPicture;
    m_bMov = mov;
    // Set before RenderFile, so that after a failed open the next OpenMovie still goes through
    // CloseMovie and drops any filters the failed attempt left in the graph.
    m_bOpened = 1;

    HWND player = m_wndPlayer.GetHwnd();
    HWND video = m_wndVideo.GetHwnd();
    HWND bar = m_wndBar.GetHwnd();
    // With mov set, a still picture fills the whole player, so both the bar and the video area are
    // hidden. A sound keeps the bar but hides the video area, and the player window paints a
    // picture in its place.
    if (bar) ShowWindow(bar, mov ? SW_HIDE : SW_SHOW);
    if (video) ShowWindow(video, (!sound && !mov) ? SW_SHOW : SW_HIDE);

    const WideString wide = Utf8ToWide(utf8);
    if (FAILED(g_pGraph->RenderFile(wide.c_str(), nullptr))) return false;

    // The video window can be given an owner only after RenderFile, when the graph has a video
    // renderer to own a window. The child style keeps it inside the video area without a frame of
    // its own.
    if (m_pVideoWindow && video) {
        m_pVideoWindow->put_Owner(reinterpret_cast<OAHWND>(video));
        m_pVideoWindow->put_WindowStyle(LONG(kPlayerStyle));
    }

    RECT outer{};
    if (m_hParent) GetWindowRect(m_hParent, &outer);
    const int W = outer.right - outer.left;
    const int H = outer.bottom - outer.top;
    int w = 320, h = 240;
    if (!showPicture) {
        if (player) ShowWindow(player, SW_HIDE);
        if (bar) MoveWindow(bar, 0, 0, m_nBarWidth, kBarHeight, TRUE);
    } else if (mov) {
        m_nVideoWidth = w;
        m_nVideoHeight = h;
        // In a parent of 204 x 124 the space is 200 x 120, so the picture becomes 160 x 120. The
        // player is then placed at x = 20, y = 0 with a size of 164 x 124, its edge included.
        const int aw = W - kClientEdge, ah = H - kClientEdge;
        FitInto(w, h, aw, ah);
        if (player) {
            MoveWindow(player, (aw - w) / 2, (ah - h) / 2, w + kClientEdge, h + kClientEdge, TRUE);
            ShowWindow(player, SW_SHOW);
        }
    } else {
        if (!sound) {
            LONG vw = 0, vh = 0, ax = 0, ay = 0;
            // A file without readable video dimensions gets 0 x 0, and the player window is then
            // hidden further down.
            if (!m_pBasicVideo || FAILED(m_pBasicVideo->GetVideoSize(&vw, &vh))) vw = vh = 0;
            // The width is kept and the height follows the display shape, for files whose pixels
            // are not square: 720 x 576 with a ratio of 16:9 becomes 720 x 405.
            if (m_pBasicVideo && SUCCEEDED(m_pBasicVideo->GetPreferredAspectRatio(&ax, &ay)) &&
                ax != 0 && ay != 0)
                vh = LONG(int64_t(vw) * ay / ax);
            w = int(vw);
            h = int(vh);
        }
        m_nVideoWidth = w;
        m_nVideoHeight = h;
        // The bar's height is set aside before fitting and added back to the player's height, so
        // the picture gives way and the bar keeps its full height.
        const int aw = W - kClientEdge, ah = H - kClientEdge - kBarHeight;
        FitInto(w, h, aw, ah);
        if (player)
            MoveWindow(player, (aw - w) / 2, (ah - h) / 2, w + kClientEdge,
                       h + kClientEdge + kBarHeight, TRUE);
        if (video) MoveWindow(video, 0, 0, w, h, TRUE);
        if (player) ShowWindow(player, (sound || w != 0) ? SW_SHOW : SW_HIDE);
    }

    if (bar) {
        InvalidateRect(bar, nullptr, TRUE);
        UpdateWindow(bar);
    }
    // Done here as well as in OnVideoSize, because Windows sends WM_SIZE and WM_MOVE only when the
    // window really changes. A second file of the same size would otherwise leave its video window
    // unplaced.
    if (m_pVideoWindow && video) {
        RECT client{};
        GetClientRect(video, &client);
        m_pVideoWindow->SetWindowPosition(0, 0, client.right + 1, client.bottom + 1);
    }

    if (m_pMediaSeeking) {
        // Positions are in units of 100 ns, so one second is 10,000,000. The duration is the end
        // of the range the graph reports as available.
        m_pMediaSeeking->SetTimeFormat(&TIME_FORMAT_MEDIA_TIME);
        LONGLONG earliest = 0, latest = 0;
        if (SUCCEEDED(m_pMediaSeeking->GetAvailable(&earliest, &latest))) m_llDuration = latest;
    }
    SeekFrame(0);

    if (CSkinButton* thumb = FindMediaControl("Thumb")) thumb->MoveX(kRailStart - 6);
    if (bar) {
        UpdateWindow(bar);
        // Starting through the bar's command swaps Play and Stop, sets m_bPlaying and seeks, just
        // as a press of the button does.
        SendMessageW(bar, WM_COMMAND, IDC_MEDIA_PLAY, 0);
    }
    // The volume belongs to the graph, which is replaced between files, so the saved percentage is
    // applied again after each successful open.
    SetVolume(LoadVolumeSetting());
    MEDIA_TRACE(5, "OpenMovie", "Leave OpenMovie ...");
    MEDIA_TRACE(3, "OpenMovie", "Leave OpenMovie ...");
    return true;
}

void CMedia::SeekFrame(int64_t pos) {
    MEDIA_TRACE(5, "SeekFrame", "do SeekFrame ...");
    MEDIA_TRACE(3, "SeekFrame", "do SeekFrame ...");
    if (!m_pMediaSeeking || !m_bOpened) return;
    m_pMediaSeeking->SetTimeFormat(&TIME_FORMAT_MEDIA_TIME);
    LONGLONG earliest = 0, latest = 0;
    m_pMediaSeeking->GetAvailable(&earliest, &latest);
    // With a range of 0 to 600, a request for 650 becomes 600 and one for -5 becomes 0, so callers
    // may step past either end without checking.
    pos = std::max<int64_t>(std::min<int64_t>(pos, latest), earliest);
    // Stop = current renders that one frame and holds it.
    LONGLONG current = pos;
    // Callers that change m_bPlaying must do so before seeking, since the flag alone decides here
    // whether the graph runs to the end or stops at this frame.
    LONGLONG stop = m_bPlaying ? latest : pos;
    m_pMediaSeeking->SetPositions(&current, AM_SEEKING_AbsolutePositioning, &stop,
                                  AM_SEEKING_AbsolutePositioning);
    if (m_pMediaControl) m_pMediaControl->Run();
}

int64_t CMedia::GetCurrentPos() {
    MEDIA_TRACE(5, "GetCurrentPos", "do GetCurrentPos ...");
    MEDIA_TRACE(3, "GetCurrentPos", "do GetCurrentPos ...");
    // Zero is returned both at the start of a file and when there is no position to read, so
    // callers cannot tell the two apart.
    if (!m_bOpened || !m_pMediaSeeking) return 0;
    m_pMediaSeeking->SetTimeFormat(&TIME_FORMAT_MEDIA_TIME);
    LONGLONG current = 0;
    if (FAILED(m_pMediaSeeking->GetCurrentPosition(&current))) return 0;
    return current;
}

void CMedia::CloseMovie() {
    MEDIA_TRACE(5, "CloseMovie", "do CloseMovie ...");
    MEDIA_TRACE(3, "CloseMovie", "do CloseMovie ...");
    // The worker stays out of the interfaces while they are replaced.
    if (m_bPolling) m_thread.Pause();
    // The rewind has to come before m_bOpened is cleared, because SeekFrame does nothing once the
    // movie counts as closed.
    SeekFrame(0);
    m_bOpened = 0;
    ReleaseGraph();
    // If this fails, the graph pointer stays null and the next OpenMovie returns false.
    CreateGraph();
    if (m_bPolling) m_thread.Resume();
}

void CMedia::FreeMovie() {
    MEDIA_TRACE(5, "FreeMovie", "do FreeMovie ...");
    MEDIA_TRACE(3, "FreeMovie", "do FreeMovie ...");
    m_thread.Pause();
    // Clearing the flag keeps a later CloseMovie from resuming the worker.
    m_bPolling = 0;
    try {
        ReleaseGraph();
    } catch (...) {
    }
}

void CMedia::SetVolume(int percent) {
    if (m_pBasicAudio) m_pBasicAudio->put_Volume(VolumePercentToDecibels(percent));
}

int CMedia::GetVolume() {
    LONG volume = 0;
    // The -1 keeps a failed read apart from 0 percent, which is a real setting.
    if (!m_pBasicAudio || FAILED(m_pBasicAudio->get_Volume(&volume))) return -1;
    return VolumeDecibelsToPercent(volume);
}

int CMedia::LoadVolumeSetting() {
    // The last argument is the default, so a user without a stored value starts at full volume.
    DWORD value = ReadRegistryDword(HKEY_CURRENT_USER, kSettingsKey, kVolumeValue, 100);
    return int(std::min<DWORD>(value, 100));
}

void CMedia::SaveVolumeSetting(int percent) {
    WriteRegistryDword(HKEY_CURRENT_USER, kSettingsKey, kVolumeValue,
                       std::min<DWORD>(DWORD(percent), 100));
}

int CMedia::OnVideoSize(HWND hwnd, UINT msg, WPARAM, LPARAM lParam) {
    auto* record = reinterpret_cast<HandlerRecord*>(lParam);
    auto* self = static_cast<CMedia*>(record->context);
    // The handler owns the record passed in lParam: it has to take out what it needs and then
    // delete it exactly once.
    delete record;
    if (self->m_pVideoWindow) {
        RECT client{};
        GetClientRect(hwnd, &client);
        self->m_pVideoWindow->SetWindowPosition(0, 0, client.right + 1, client.bottom + 1);
    }
    if (msg == WM_SIZE) {
        // A held frame is not drawn again by itself at the new size. Seeking to the position the
        // graph is already at renders it once more, and playback simply carries on if it was
        // running.
        self->SeekFrame(self->GetCurrentPos());
        if (self->m_pMediaControl && self->m_bOpened) self->m_pMediaControl->Run();
    }
    return 0;
}

int CMedia::OnPlayerPaint(HWND hwnd, UINT, WPARAM, LPARAM lParam) {
    auto* record = reinterpret_cast<HandlerRecord*>(lParam);
    auto* self = static_cast<CMedia*>(record->context);
    delete record;
    PAINTSTRUCT ps;
    // BeginPaint and EndPaint run even when there is no picture to draw, since they validate the
    // window; without them Windows would keep sending WM_PAINT.
    HDC hdc = BeginPaint(hwnd, &ps);
    RECT client{};
    GetClientRect(hwnd, &client);
    if (hdc && self->m_bMov)
        self->m_bmpPictureMov.DrawStretched(hdc, 0, 0, client.right, client.bottom);
    // The sound picture stops above the bar, while the mov picture takes the full height because
    // the bar is hidden then.
    if (hdc && self->m_bSound)
        self->m_bmpPictureSound.DrawStretched(hdc, 0, 0, client.right, client.bottom - kBarHeight);
    EndPaint(hwnd, &ps);
    return 0;
}
