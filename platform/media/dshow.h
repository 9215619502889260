// The filter-graph interfaces of playback: building a graph for a file,
// running and seeking it, its video window, audio volume and video size.
// Times are 100-nanosecond units (REFERENCE_TIME). The automation interfaces
// derive from IUnknown here: nothing calls them through IDispatch.
#pragma once

#include "com/objbase.h"

using REFERENCE_TIME = LONGLONG;
using OAHWND = LONG_PTR;
using OAFilterState = LONG;

#define OATRUE (-1)
#define OAFALSE (0)

#define VFW_S_PARTIAL_RENDER ((HRESULT)0x00040242L)
#define VFW_E_NOT_CONNECTED ((HRESULT)0x80040209L)
#define VFW_E_NOT_FOUND ((HRESULT)0x80040216L)
#define VFW_E_CANNOT_RENDER ((HRESULT)0x80040218L)
#define VFW_E_WRONG_STATE ((HRESULT)0x80040227L)
#define VFW_E_UNKNOWN_FILE_TYPE ((HRESULT)0x80040240L)
#define VFW_E_UNSUPPORTED_STREAM ((HRESULT)0x80040265L)
#define VFW_E_TIME_EXPIRED ((HRESULT)0x80040273L)
#define VFW_S_STATE_INTERMEDIATE ((HRESULT)0x00040237L)

DEFINE_GUID(CLSID_FilterGraph, 0xe436ebb3, 0x524f, 0x11ce, 0x9f, 0x53, 0x00, 0x20, 0xaf, 0x0b, 0xa7,
            0x70);
DEFINE_GUID(IID_IGraphBuilder, 0x56a868a9, 0x0ad4, 0x11ce, 0xb0, 0x3a, 0x00, 0x20, 0xaf, 0x0b, 0xa7,
            0x70);
DEFINE_GUID(IID_IMediaControl, 0x56a868b1, 0x0ad4, 0x11ce, 0xb0, 0x3a, 0x00, 0x20, 0xaf, 0x0b, 0xa7,
            0x70);
DEFINE_GUID(IID_IMediaSeeking, 0x36b73880, 0xc2c8, 0x11cf, 0x8b, 0x46, 0x00, 0x80, 0x5f, 0x6c, 0xef,
            0x60);
DEFINE_GUID(IID_IVideoWindow, 0x56a868b4, 0x0ad4, 0x11ce, 0xb0, 0x3a, 0x00, 0x20, 0xaf, 0x0b, 0xa7,
            0x70);
DEFINE_GUID(IID_IBasicAudio, 0x56a868b3, 0x0ad4, 0x11ce, 0xb0, 0x3a, 0x00, 0x20, 0xaf, 0x0b, 0xa7,
            0x70);
DEFINE_GUID(IID_IBasicVideo2, 0x329bb360, 0xf6ea, 0x11d1, 0x90, 0x38, 0x00, 0xa0, 0xc9, 0x69, 0x72,
            0x98);
DEFINE_GUID(TIME_FORMAT_MEDIA_TIME, 0x7b785574, 0x8c82, 0x11cf, 0xbc, 0x0c, 0x00, 0xaa, 0x00, 0xac,
            0x74, 0xf6);

struct IGraphBuilder : IUnknown {
    // Builds the graph that plays a file; lpcwstrPlayList must be null.
    virtual HRESULT RenderFile(LPCWSTR lpcwstrFile, LPCWSTR lpcwstrPlayList) = 0;

protected:
    ~IGraphBuilder() = default;
};
QVLT_INTERFACE_ID(IGraphBuilder, IID_IGraphBuilder);

// Filter states of GetState.
enum FILTER_STATE { State_Stopped = 0, State_Paused = 1, State_Running = 2 };

struct IMediaControl : IUnknown {
    virtual HRESULT Run() = 0;
    virtual HRESULT Pause() = 0;
    virtual HRESULT Stop() = 0;
    // VFW_S_STATE_INTERMEDIATE while a change is still under way after msTimeout.
    virtual HRESULT GetState(LONG msTimeout, OAFilterState* pfs) = 0;

protected:
    ~IMediaControl() = default;
};
QVLT_INTERFACE_ID(IMediaControl, IID_IMediaControl);

// Flags of IMediaSeeking::SetPositions.
enum AM_SEEKING_SEEKING_FLAGS : DWORD {
    AM_SEEKING_NoPositioning = 0x0,
    AM_SEEKING_AbsolutePositioning = 0x1,
    AM_SEEKING_RelativePositioning = 0x2,
    AM_SEEKING_IncrementalPositioning = 0x3,
    AM_SEEKING_PositioningBitsMask = 0x3,
    AM_SEEKING_SeekToKeyFrame = 0x4,
    AM_SEEKING_ReturnTime = 0x8,
};

struct IMediaSeeking : IUnknown {
    // Only TIME_FORMAT_MEDIA_TIME is offered.
    virtual HRESULT SetTimeFormat(const GUID* pFormat) = 0;
    virtual HRESULT GetTimeFormat(GUID* pFormat) = 0;
    virtual HRESULT GetDuration(LONGLONG* pDuration) = 0;
    virtual HRESULT GetCurrentPosition(LONGLONG* pCurrent) = 0;
    virtual HRESULT GetStopPosition(LONGLONG* pStop) = 0;
    virtual HRESULT SetPositions(LONGLONG* pCurrent, DWORD dwCurrentFlags, LONGLONG* pStop,
                                 DWORD dwStopFlags) = 0;
    // The seekable range.
    virtual HRESULT GetAvailable(LONGLONG* pEarliest, LONGLONG* pLatest) = 0;

protected:
    ~IMediaSeeking() = default;
};
QVLT_INTERFACE_ID(IMediaSeeking, IID_IMediaSeeking);

struct IVideoWindow : IUnknown {
    virtual HRESULT put_WindowStyle(LONG WindowStyle) = 0;
    virtual HRESULT get_WindowStyle(LONG* WindowStyle) = 0;
    virtual HRESULT put_Visible(LONG Visible) = 0;
    virtual HRESULT get_Visible(LONG* pVisible) = 0;
    // The renderer's window becomes a child of Owner (0: a window of its own).
    virtual HRESULT put_Owner(OAHWND Owner) = 0;
    virtual HRESULT get_Owner(OAHWND* Owner) = 0;
    virtual HRESULT SetWindowPosition(LONG Left, LONG Top, LONG Width, LONG Height) = 0;
    virtual HRESULT GetWindowPosition(LONG* pLeft, LONG* pTop, LONG* pWidth, LONG* pHeight) = 0;

protected:
    ~IVideoWindow() = default;
};
QVLT_INTERFACE_ID(IVideoWindow, IID_IVideoWindow);

struct IBasicAudio : IUnknown {
    // Hundredths of a decibel, -10000 (silent) to 0 (full).
    virtual HRESULT put_Volume(LONG lVolume) = 0;
    virtual HRESULT get_Volume(LONG* plVolume) = 0;

protected:
    ~IBasicAudio() = default;
};
QVLT_INTERFACE_ID(IBasicAudio, IID_IBasicAudio);

struct IBasicVideo2 : IUnknown {
    virtual HRESULT GetVideoSize(LONG* pWidth, LONG* pHeight) = 0;
    // The picture's display aspect; both 0 when the file states none.
    virtual HRESULT GetPreferredAspectRatio(LONG* plAspectX, LONG* plAspectY) = 0;

protected:
    ~IBasicVideo2() = default;
};
QVLT_INTERFACE_ID(IBasicVideo2, IID_IBasicVideo2);

// The renderer's window (a platform extension, for programs that wait for a
// movie's first picture): its class name, and a message it answers with the
// number of decoded frames it has painted so far (0 while it shows black).
#define QVLT_VIDEO_RENDERER_CLASS u"QvltVideoRenderer"
#define QVLT_WM_FRAMESPAINTED (0x8000 /* WM_APP */ + 0x3e2)
