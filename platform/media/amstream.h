// Multimedia-stream probing: the stream object the movie and sound readers
// open a file with to learn its play time, frame size, frame rate and sound
// format, and to take its first picture. Times are 100-nanosecond units.
//
// The object is the in-process class CLSID_AMMultiMediaStream, made with
// CoCreateInstance; its streams answer QueryInterface for their video or
// audio face, and its filter graph for IBasicAudio. Pictures come the way
// the system delivers them: a sample of the video stream, updated while the
// stream runs, on a surface that is locked to read its rows.
//
// Failures a reader maps: creation, Initialize and AddMediaStream fail only on
// bad arguments or exhausted memory; OpenFile fails with
// VFW_E_UNKNOWN_FILE_TYPE (or VFW_E_NOT_FOUND) for a file that cannot be
// opened; GetMediaStream answers MS_E_NOSTREAM for a purpose the opened file
// does not offer (a movie without video, a movie or sound without audio).
#pragma once

#include "media/dshow.h"

using STREAM_TIME = LONGLONG;

#define MS_E_PURPOSEID ((HRESULT)0x80040402L)
#define MS_E_NOSTREAM ((HRESULT)0x80040403L)
#define MS_E_INCOMPATIBLE ((HRESULT)0x80040405L)
#define MS_E_NOTINIT ((HRESULT)0x80040407L)
#define MS_E_NOTRUNNING ((HRESULT)0x8004040AL)
#define MS_S_ENDOFSTREAM ((HRESULT)0x00040003L)
#define DDERR_SURFACEBUSY ((HRESULT)0x887601AEL)
#define DDERR_NOTLOCKED ((HRESULT)0x887602E6L)

enum STREAM_TYPE { STREAMTYPE_READ = 0, STREAMTYPE_WRITE = 1, STREAMTYPE_TRANSFORM = 2 };
enum STREAM_STATE { STREAMSTATE_STOP = 0, STREAMSTATE_RUN = 1 };

// The completion routine of an asynchronous sample update.
using PAPCFUNC = void (*)(ULONG_PTR dwParam);

// Initialize flags.
#define AMMSF_NOGRAPHTHREAD 0x1
// AddMediaStream flags.
#define AMMSF_ADDDEFAULTRENDERER 0x1

// The purpose of a media stream.
using MSPID = GUID;
using REFMSPID = REFGUID;
DEFINE_GUID(MSPID_PrimaryVideo, 0xa35ff56a, 0x9fda, 0x11d0, 0x8f, 0xdf, 0x00, 0xc0, 0x4f, 0xd9,
            0x18, 0x9d);
DEFINE_GUID(MSPID_PrimaryAudio, 0xa35ff56b, 0x9fda, 0x11d0, 0x8f, 0xdf, 0x00, 0xc0, 0x4f, 0xd9,
            0x18, 0x9d);

DEFINE_GUID(CLSID_AMMultiMediaStream, 0x49c47ce5, 0x9ba4, 0x11d0, 0x82, 0x12, 0x00, 0xc0, 0x4f,
            0xc3, 0x2c, 0x45);
DEFINE_GUID(IID_IMultiMediaStream, 0xb502d1bc, 0x9a57, 0x11d0, 0x8f, 0xde, 0x00, 0xc0, 0x4f, 0xd9,
            0x18, 0x9d);
DEFINE_GUID(IID_IMediaStream, 0xb502d1bd, 0x9a57, 0x11d0, 0x8f, 0xde, 0x00, 0xc0, 0x4f, 0xd9, 0x18,
            0x9d);
DEFINE_GUID(IID_IAMMultiMediaStream, 0xbebe595c, 0x9a6f, 0x11d0, 0x8f, 0xde, 0x00, 0xc0, 0x4f, 0xd9,
            0x18, 0x9d);
DEFINE_GUID(IID_IDirectDrawMediaStream, 0xf4104fce, 0x9a70, 0x11d0, 0x8f, 0xde, 0x00, 0xc0, 0x4f,
            0xd9, 0x18, 0x9d);
DEFINE_GUID(IID_IStreamSample, 0xb502d1be, 0x9a57, 0x11d0, 0x8f, 0xde, 0x00, 0xc0, 0x4f, 0xd9, 0x18,
            0x9d);
DEFINE_GUID(IID_IDirectDrawStreamSample, 0xf4104fcf, 0x9a70, 0x11d0, 0x8f, 0xde, 0x00, 0xc0, 0x4f,
            0xd9, 0x18, 0x9d);
DEFINE_GUID(IID_IDirectDrawSurface, 0x6c14db81, 0xa733, 0x11ce, 0xa5, 0x21, 0x00, 0x20, 0xaf, 0x0b,
            0xe5, 0x60);
DEFINE_GUID(IID_IAudioMediaStream, 0xf7537560, 0xa3be, 0x11d0, 0x82, 0x12, 0x00, 0xc0, 0x4f, 0xc3,
            0x2c, 0x45);

// Surface description of a video stream's format and of a locked surface;
// callers put sizeof(DDSURFACEDESC) in dwSize.
#define DDSD_CAPS 0x00000001L
#define DDSD_HEIGHT 0x00000002L
#define DDSD_WIDTH 0x00000004L
#define DDSD_PITCH 0x00000008L
#define DDSD_PIXELFORMAT 0x00001000L
#define DDPF_RGB 0x00000040L

struct DDPIXELFORMAT {
    DWORD dwSize;
    DWORD dwFlags;
    DWORD dwFourCC;
    DWORD dwRGBBitCount;
    DWORD dwRBitMask;
    DWORD dwGBitMask;
    DWORD dwBBitMask;
    DWORD dwRGBAlphaBitMask;
};

struct DDSURFACEDESC {
    DWORD dwSize;
    DWORD dwFlags;
    DWORD dwHeight;
    DWORD dwWidth;
    LONG lPitch;
    DWORD dwBackBufferCount;
    DWORD dwRefreshRate;
    DWORD dwAlphaBitDepth;
    DWORD dwReserved;
    LPVOID lpSurface; // the first row of a locked surface
    DWORD adwColorKeys[8];
    DDPIXELFORMAT ddpfPixelFormat;
    DWORD dwCaps;
};

// Lock flags.
#define DDLOCK_WAIT 0x00000001L
#define DDLOCK_READONLY 0x00000010L

#define WAVE_FORMAT_PCM 1
#define WAVE_FORMAT_IEEE_FLOAT 3

#pragma pack(push, 1)
struct WAVEFORMATEX {
    WORD wFormatTag;
    WORD nChannels;
    DWORD nSamplesPerSec;
    DWORD nAvgBytesPerSec;
    WORD nBlockAlign;
    WORD wBitsPerSample;
    WORD cbSize;
};
#pragma pack(pop)
static_assert(sizeof(WAVEFORMATEX) == 18);

struct IDirectDrawPalette;

// A picture's memory. Only what reading a sample needs: lock to read the
// rows, unlock when done.
struct IDirectDrawSurface : IUnknown {
    // Fills *pDesc (dwSize = sizeof(DDSURFACEDESC); size, pitch, pixel format
    // and lpSurface) for the whole surface; pRect must be null. A surface
    // locked twice answers DDERR_SURFACEBUSY.
    virtual HRESULT Lock(RECT* pRect, DDSURFACEDESC* pDesc, DWORD dwFlags, HANDLE hEvent) = 0;
    virtual HRESULT Unlock(LPVOID pSurfaceData) = 0;

protected:
    ~IDirectDrawSurface() = default;
};
QVLT_INTERFACE_ID(IDirectDrawSurface, IID_IDirectDrawSurface);

struct IMediaStream : IUnknown {
    virtual HRESULT GetInformation(MSPID* pPurposeId, STREAM_TYPE* pType) = 0;

protected:
    ~IMediaStream() = default;
};
QVLT_INTERFACE_ID(IMediaStream, IID_IMediaStream);

struct IStreamSample : IUnknown {
    // Fills the sample with the stream's next picture. Only the synchronous
    // form: dwFlags 0, no event and no completion routine (else E_NOTIMPL).
    // S_OK, MS_S_ENDOFSTREAM after the last picture, MS_E_NOTRUNNING while the
    // stream object is not running, E_FAIL for a picture that cannot be decoded.
    virtual HRESULT Update(DWORD dwFlags, HANDLE hEvent, PAPCFUNC pfnAPC, DWORD_PTR dwAPCData) = 0;

protected:
    ~IStreamSample() = default;
};
QVLT_INTERFACE_ID(IStreamSample, IID_IStreamSample);

struct IDirectDrawStreamSample : IStreamSample {
    // The surface the sample fills and the part of it the picture covers
    // (both may be null).
    virtual HRESULT GetSurface(IDirectDrawSurface** ppSurface, RECT* pRect) = 0;

protected:
    ~IDirectDrawStreamSample() = default;
};
QVLT_INTERFACE_ID(IDirectDrawStreamSample, IID_IDirectDrawStreamSample);

struct IDirectDrawMediaStream : IMediaStream {
    // The stream's frame format; every argument may be null. pCurrent and
    // pDesired, when given, must have dwSize = sizeof(DDSURFACEDESC). There
    // is no palette: *ppPalette is null.
    virtual HRESULT GetFormat(DDSURFACEDESC* pCurrent, IDirectDrawPalette** ppPalette,
                              DDSURFACEDESC* pDesired, DWORD* pdwFlags) = 0;
    // Sets the samples' format. Pictures are 24-bit RGB (bytes blue, green,
    // red) of the stream's own size, rows top-down: a format asking for
    // another size or pixel format answers MS_E_INCOMPATIBLE.
    virtual HRESULT SetFormat(const DDSURFACEDESC* pFormat, IDirectDrawPalette* pPalette) = 0;
    virtual HRESULT GetTimePerFrame(STREAM_TIME* pFrameTime) = 0;
    // A sample on a surface of the stream's format that the sample makes
    // itself: pSurface and pRect must be null (else E_NOTIMPL).
    virtual HRESULT CreateSample(IDirectDrawSurface* pSurface, const RECT* pRect, DWORD dwFlags,
                                 IDirectDrawStreamSample** ppSample) = 0;

protected:
    ~IDirectDrawMediaStream() = default;
};
QVLT_INTERFACE_ID(IDirectDrawMediaStream, IID_IDirectDrawMediaStream);

struct IAudioMediaStream : IMediaStream {
    // The sound format as it is delivered after decoding.
    virtual HRESULT GetFormat(WAVEFORMATEX* pWaveFormatCurrent) = 0;

protected:
    ~IAudioMediaStream() = default;
};
QVLT_INTERFACE_ID(IAudioMediaStream, IID_IAudioMediaStream);

struct IMultiMediaStream : IUnknown {
    virtual HRESULT GetMediaStream(REFMSPID idPurpose, IMediaStream** ppMediaStream) = 0;
    // Samples are updated only while the object runs; an opened file starts
    // stopped.
    virtual HRESULT GetState(STREAM_STATE* pCurrentState) = 0;
    virtual HRESULT SetState(STREAM_STATE NewState) = 0;
    virtual HRESULT GetDuration(STREAM_TIME* pDuration) = 0;

protected:
    ~IMultiMediaStream() = default;
};
QVLT_INTERFACE_ID(IMultiMediaStream, IID_IMultiMediaStream);

struct IAMMultiMediaStream : IMultiMediaStream {
    // pFilterGraph must be null: the object builds its own graph.
    virtual HRESULT Initialize(STREAM_TYPE StreamType, DWORD dwFlags,
                               IGraphBuilder* pFilterGraph) = 0;
    // The graph the file is opened into; it answers IBasicAudio, and never plays.
    virtual HRESULT GetFilterGraph(IGraphBuilder** ppGraphBuilder) = 0;
    // Declares a purpose to read; the file opened later decides whether it
    // exists. pStreamObject must be null.
    virtual HRESULT AddMediaStream(IUnknown* pStreamObject, const MSPID* PurposeId, DWORD dwFlags,
                                   IMediaStream** ppNewStream) = 0;
    virtual HRESULT OpenFile(LPCWSTR pszFileName, DWORD dwFlags) = 0;

protected:
    ~IAMMultiMediaStream() = default;
};
QVLT_INTERFACE_ID(IAMMultiMediaStream, IID_IAMMultiMediaStream);
