// Multimedia-stream probing: the stream object the movie and sound readers
// open a file with to learn its play time, frame size, frame rate and sound
// format, and to grab its first picture. Times are 100-nanosecond units.
//
// The object is made by CreateMultiMediaStream (standing for the in-process
// CLSID_AMMultiMediaStream). Interfaces are reference counted: every pointer
// handed out has been AddRef'ed and is Release'd by the caller.
//
// Failures a reader maps: creation, Initialize and AddMediaStream fail only on
// bad arguments or exhausted memory; OpenFile fails with
// VFW_E_UNKNOWN_FILE_TYPE (or VFW_E_NOT_FOUND) for a file that cannot be
// opened; GetMediaStream answers MS_E_NOSTREAM for a purpose the opened file
// does not offer (a movie without video, a movie or sound without audio).
#pragma once

#include "kernel/wintypes.h"

using STREAM_TIME = LONGLONG;

#define MS_E_PURPOSEID ((HRESULT)0x80040402L)
#define MS_E_NOSTREAM ((HRESULT)0x80040403L)
#define MS_E_NOTINIT ((HRESULT)0x80040407L)
#define VFW_E_NOT_FOUND ((HRESULT)0x80040216L)
#define VFW_E_UNKNOWN_FILE_TYPE ((HRESULT)0x80040240L)
#define VFW_E_NOT_CONNECTED ((HRESULT)0x80040209L)

enum STREAM_TYPE { STREAMTYPE_READ = 0, STREAMTYPE_WRITE = 1, STREAMTYPE_TRANSFORM = 2 };

// Initialize flags.
#define AMMSF_NOGRAPHTHREAD 0x1
// AddMediaStream flags.
#define AMMSF_ADDDEFAULTRENDERER 0x1

// Purpose of a media stream.
struct MSPID {
    DWORD dwId;
    friend bool operator==(const MSPID&, const MSPID&) = default;
};
using REFMSPID = const MSPID&;
inline constexpr MSPID MSPID_PrimaryVideo{1};
inline constexpr MSPID MSPID_PrimaryAudio{2};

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

struct IMediaStreamUnknown {
    virtual ULONG AddRef() = 0;
    virtual ULONG Release() = 0;

protected:
    ~IMediaStreamUnknown() = default;
};

struct IDirectDrawMediaStream;
struct IAudioMediaStream;

struct IMediaStream : IMediaStreamUnknown {
    virtual HRESULT GetInformation(MSPID* pPurposeId, STREAM_TYPE* pType) = 0;
    // The stream's video or audio face; E_NOINTERFACE when it has none.
    virtual HRESULT QueryDirectDrawMediaStream(IDirectDrawMediaStream** ppStream) = 0;
    virtual HRESULT QueryAudioMediaStream(IAudioMediaStream** ppStream) = 0;

protected:
    ~IMediaStream() = default;
};

struct IDirectDrawMediaStream : IMediaStream {
    // Frame size of the stream; pCurrent->dwSize must be sizeof(DDSURFACEDESC).
    virtual HRESULT GetFormat(DDSURFACEDESC* pCurrent) = 0;
    virtual HRESULT GetTimePerFrame(STREAM_TIME* pFrameTime) = 0;
    // Decodes the first frame into 24-bit blue-green-red rows, top-down, of
    // GetFormat's size, lStride bytes apart in cbBuffer bytes.
    virtual HRESULT GrabFirstFrame(BYTE* pBits, LONG lStride, SIZE_T cbBuffer) = 0;

protected:
    ~IDirectDrawMediaStream() = default;
};

struct IAudioMediaStream : IMediaStream {
    // The sound format as it is delivered after decoding.
    virtual HRESULT GetFormat(WAVEFORMATEX* pWaveFormatCurrent) = 0;

protected:
    ~IAudioMediaStream() = default;
};

// The stream object's filter graph, for its sound volume.
struct IMultiMediaFilterGraph : IMediaStreamUnknown {
    // Volume in hundredths of a decibel, -10000 (silent) to 0.
    virtual HRESULT put_Volume(LONG lVolume) = 0;
    virtual HRESULT get_Volume(LONG* plVolume) = 0;

protected:
    ~IMultiMediaFilterGraph() = default;
};

struct IAMMultiMediaStream : IMediaStreamUnknown {
    virtual HRESULT Initialize(STREAM_TYPE streamType, DWORD dwFlags) = 0;
    // Declares a purpose to read; the file opened later decides whether it exists.
    virtual HRESULT AddMediaStream(REFMSPID purposeId, DWORD dwFlags,
                                   IMediaStream** ppNewStream) = 0;
    virtual HRESULT GetMediaStream(REFMSPID purposeId, IMediaStream** ppMediaStream) = 0;
    virtual HRESULT GetFilterGraph(IMultiMediaFilterGraph** ppGraph) = 0;
    virtual HRESULT OpenFile(LPCWSTR pszFileName, DWORD dwFlags) = 0;
    virtual HRESULT GetDuration(STREAM_TIME* pDuration) = 0;

protected:
    ~IAMMultiMediaStream() = default;
};

// A new stream object (the in-process CLSID_AMMultiMediaStream).
HRESULT CreateMultiMediaStream(IAMMultiMediaStream** ppStream);
