// Multimedia-stream probing: the stream object the movie and sound readers
// open a file with to learn its play time, frame size, frame rate and sound
// format, and to grab its first picture. Times are 100-nanosecond units.
//
// The object is the in-process class CLSID_AMMultiMediaStream, made with
// CoCreateInstance; its streams answer QueryInterface for their video or
// audio face, and its filter graph for IBasicAudio.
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
#define MS_E_NOTINIT ((HRESULT)0x80040407L)

enum STREAM_TYPE { STREAMTYPE_READ = 0, STREAMTYPE_WRITE = 1, STREAMTYPE_TRANSFORM = 2 };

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
DEFINE_GUID(IID_IAMMultiMediaStream, 0xbebe595c, 0x9a6f, 0x11d0, 0x8f, 0xea, 0x00, 0xaa, 0x00, 0x60,
            0xf2, 0xc6);
DEFINE_GUID(IID_IDirectDrawMediaStream, 0xf4104fce, 0x9a70, 0x11d0, 0x8f, 0xde, 0x00, 0xc0, 0x4f,
            0xd9, 0x18, 0x9d);
DEFINE_GUID(IID_IAudioMediaStream, 0xf7537560, 0xa3be, 0x11d0, 0x82, 0x12, 0x00, 0xc0, 0x4f, 0xc3,
            0x2c, 0x45);

// Surface description of a video stream's format; the layout keeps the
// 108-byte size callers put in dwSize.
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
    DWORD dwSurface; // a 32-bit surface pointer in the original layout; unused
    DWORD adwColorKeys[8];
    DDPIXELFORMAT ddpfPixelFormat;
    DWORD dwCaps;
};
static_assert(sizeof(DDSURFACEDESC) == 108);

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

struct IMediaStream : IUnknown {
    virtual HRESULT GetInformation(MSPID* pPurposeId, STREAM_TYPE* pType) = 0;

protected:
    ~IMediaStream() = default;
};
QVLT_INTERFACE_ID(IMediaStream, IID_IMediaStream);

struct IDirectDrawMediaStream : IMediaStream {
    // The stream's frame format; every argument may be null. pCurrent and
    // pDesired, when given, must have dwSize = sizeof(DDSURFACEDESC). There
    // is no palette: *ppPalette is null.
    virtual HRESULT GetFormat(DDSURFACEDESC* pCurrent, IDirectDrawPalette** ppPalette,
                              DDSURFACEDESC* pDesired, DWORD* pdwFlags) = 0;
    virtual HRESULT GetTimePerFrame(STREAM_TIME* pFrameTime) = 0;
    // Decodes the first frame into 24-bit blue-green-red rows, top-down, of
    // GetFormat's size, lStride bytes apart in cbBuffer bytes: what a sample
    // of the stream on a surface would give, without DirectDraw.
    virtual HRESULT GrabFirstFrame(BYTE* pBits, LONG lStride, SIZE_T cbBuffer) = 0;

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
