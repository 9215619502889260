// CMedia: the embedded player of movies and sounds over the filter graph, in
// four windows on the preview canvas (player, video area, control bar and the
// volume pop-up), with a worker thread that polls the playback position.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>

#include "module/toolkit/BitmapImage.h"
#include "module/toolkit/ToolWindow.h"
#include "module/toolkit/WorkerThread.h"
#include <dshow.h>

class CMedia {
public:
    CMedia();
    virtual ~CMedia();
    CMedia(const CMedia&) = delete;
    CMedia& operator=(const CMedia&) = delete;

    // Creates the graph and starts the worker; 0 when the graph cannot be created.
    int InitMovie();
    // Creates the windows, buttons and bitmaps; the player window, or null.
    HWND CreateMovieView(HINSTANCE instance, HWND parent);
    // Opens a file (path in the system code page), lays it out and plays it.
    bool OpenMovie(const std::string& path, int sound, int showPicture, int mov);
    // Stops, releases the graph and builds a fresh empty one.
    void CloseMovie();
    // Pauses the worker and releases the graph for good.
    void FreeMovie();
    // Moves to a position (clamped to the seekable range) and runs the graph:
    // plays on from there while playing, holds that frame otherwise.
    void SeekFrame(int64_t pos);
    int64_t GetCurrentPos();
    void SetVolume(int percent);
    // Percent, or -1 without an audio interface or when the read fails.
    int GetVolume();
    int LoadVolumeSetting();
    void SaveVolumeSetting(int percent);

    // Window handlers, registered with the player as context.
    static int OnPlayerSize(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
    static int OnPlayerPaint(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
    static int OnVideoSize(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
    static int OnBarPaint(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
    static int OnBarCommand(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
    static int OnBarMouseMove(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
    static int OnBarButtonDown(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
    static int OnBarButtonUp(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
    static int OnVolumePaint(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
    // Registered without context.
    static int OnVolumeDestroy(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
    // The worker's callback; the player is its data.
    static void PollPlayback(void* player);

    CToolWindow m_wndPlayer;
    CToolWindow m_wndVideo;
    CToolWindow m_wndBar;
    CToolWindow m_wndVolume;
    int m_bShowPicture = 1;
    int m_nVideoWidth = 320;
    int m_nVideoHeight = 240;
    int m_nBarWidth = 320;
    int m_bPlaying = 0;
    HMODULE m_hResModule = nullptr;
    CBitmapImage m_bmpRail;
    CBitmapImage m_bmpRailLeft;
    CBitmapImage m_bmpRailRight;
    CBitmapImage m_bmpVolumeRail;
    CBitmapImage m_bmpVolumeRailTop;
    CBitmapImage m_bmpVolumeRailBottom;
    CBitmapImage m_bmpPictureSound;
    CBitmapImage m_bmpPictureMov;
    HINSTANCE m_hInstance = nullptr;
    HWND m_hParent = nullptr;
    int m_bSound = 0;
    int m_bMov = 0;
    int m_bOpened = 0;
    int64_t m_llDuration = 0;
    CWorkerThread m_thread;
    int m_nHoldCount = 0;
    int m_bBackHeld = 0;
    int m_bNextHeld = 0;
    int m_bDragThumb = 0;
    int m_bVolumeOpen = 0;
    IGraphBuilder* g_pGraph = nullptr;
    IMediaControl* m_pMediaControl = nullptr;
    IMediaSeeking* m_pMediaSeeking = nullptr;
    IVideoWindow* m_pVideoWindow = nullptr;
    IBasicAudio* m_pBasicAudio = nullptr;
    IBasicVideo2* m_pBasicVideo = nullptr;
    std::string m_strPath;

private:
    // Creates the graph and queries the five interfaces; false without a graph.
    bool CreateGraph();
    // Releases the six interfaces, the graph last, and sets them null.
    void ReleaseGraph();
    void CreateBarButtons();
    void OpenVolumePopup();
    void CloseVolumePopup();

    // The worker runs polls (InitMovie resumed it and FreeMovie did not pause
    // it for good), so CloseMovie resumes it after replacing the graph.
    int m_bPolling = 0;
};
