/*
 * Gets play time, frame size, sound format and the first frame of a movie from a DirectShow
 * multimedia stream. OpenStream builds the stream on first use and keeps it in m_pStream, so
 * ReadInfo and LoadPicture may come in either order. The helpers hold their interfaces in CComPtr,
 * which releases them also when a reader integer is thrown. Missing video is an error, missing
 * sound is not. The calling thread must have COM initialised.
 */
#include "module/readers/media/StreamReader.h"

#include <dshow.h>

#include <cstring>

#include "module/readerstream/ReaderStatus.h"
#include "module/runtime/DibBuffer.h"
#include "module/runtime/TextConvert.h"

namespace {

// IBasicAudio counts in hundredths of a decibel; -10000 is its silence.
constexpr LONG kSilentVolume = -10000;

// The primary video stream's own interface; -5000 when the file has none.
void GetVideoStream(IAMMultiMediaStream* pStream, CComPtr<IDirectDrawMediaStream>& video) {
    CComPtr<IMediaStream> media;
    if (FAILED(pStream->GetMediaStream(MSPID_PrimaryVideo, &media)) || !media)
        throw READER_E_UNSUPPORTED;
    if (FAILED(media.QueryInterface(&video)) || !video) throw READER_E_UNSUPPORTED;
}

void GetVideoFormat(IDirectDrawMediaStream* pVideo, DDSURFACEDESC& desc) {
    desc = DDSURFACEDESC{};
    // DirectDraw requires the structure's size to be set before a call.
    desc.dwSize = sizeof(DDSURFACEDESC);
    if (FAILED(pVideo->GetFormat(&desc, nullptr, nullptr, nullptr))) throw READER_E_UNSUPPORTED;
}

// The first picture through a sample of the stream, as 24-bit rows into the
// picture made at the stream's size; false when any step fails.
bool CopyFirstFrame(IAMMultiMediaStream* pStream, IDirectDrawMediaStream* pVideo,
                    CDibBuffer& picture) {
    DDSURFACEDESC format{};
    format.dwSize = sizeof(DDSURFACEDESC);
    // Only the pixel format is marked as valid, so the request names no frame size. The masks put
    // blue in the lowest byte, as in a 24-bit DIB.
    format.dwFlags = DDSD_PIXELFORMAT;
    format.ddpfPixelFormat = DDPIXELFORMAT{
        sizeof(DDPIXELFORMAT), DDPF_RGB, 0, 24, 0x00ff0000, 0x0000ff00, 0x000000ff, 0};
    if (FAILED(pVideo->SetFormat(&format, nullptr))) return false;
    CComPtr<IDirectDrawStreamSample> sample;
    if (FAILED(pVideo->CreateSample(nullptr, nullptr, 0, &sample)) || !sample) return false;
    if (FAILED(pStream->SetState(STREAMSTATE_RUN))) return false;
    // With no event or callback given, Update waits until the sample is filled. The stream has to
    // be running for that, and it is stopped before the result is tested, so a failure does not
    // leave it running.
    const HRESULT updated = sample->Update(0, nullptr, nullptr, 0);
    (void)pStream->SetState(STREAMSTATE_STOP);
    // Not SUCCEEDED: the end of the stream is reported by a success code too, but brings no
    // picture.
    if (updated != S_OK) return false;
    CComPtr<IDirectDrawSurface> surface;
    if (FAILED(sample->GetSurface(&surface, nullptr)) || !surface) return false;
    DDSURFACEDESC locked{};
    locked.dwSize = sizeof(DDSURFACEDESC);
    if (FAILED(surface->Lock(nullptr, &locked, DDLOCK_WAIT | DDLOCK_READONLY, nullptr)))
        return false;
    // The copy takes this many bytes from each row, so the surface must match the picture in size
    // and depth and have a pitch at least as long. Rows go one by one because pitch and stride can
    // differ: 322 pixels need 966 bytes, while a row aligned to four bytes takes 968.
    const size_t rowBytes = size_t(picture.m_nWidth) * 3;
    const bool fits = locked.lpSurface && locked.dwWidth == DWORD(picture.m_nWidth) &&
                      locked.dwHeight == DWORD(picture.m_nHeight) &&
                      locked.ddpfPixelFormat.dwRGBBitCount == 24 && locked.lPitch > 0 &&
                      size_t(locked.lPitch) >= rowBytes;
    // A mismatch only skips the copy, so the surface is unlocked either way.
    if (fits) {
        const auto* rows = static_cast<const BYTE*>(locked.lpSurface);
        for (int y = 0; y < picture.m_nHeight; ++y)
            std::memcpy(picture.m_pPixels + size_t(y) * size_t(picture.m_nStride),
                        rows + size_t(y) * size_t(locked.lPitch), rowBytes);
    }
    (void)surface->Unlock(locked.lpSurface);
    return fits;
}

} // namespace

IAMMultiMediaStream* CreateReadingStream() {
    CComPtr<IAMMultiMediaStream> stream;
    if (FAILED(stream.CoCreateInstance(CLSID_AMMultiMediaStream, nullptr, CLSCTX_INPROC_SERVER)) ||
        !stream)
        throw READER_E_SYSTEM;
    if (FAILED(stream->Initialize(STREAMTYPE_READ, AMMSF_NOGRAPHTHREAD, nullptr)))
        throw READER_E_SYSTEM;
    // Hands the one reference to the caller; on the throws above, CComPtr releases it.
    return stream.Detach();
}

void ReadStreamDuration(IAMMultiMediaStream* pStream, MediumInfo& info) {
    STREAM_TIME duration = 0;
    // 100000 units of 100 ns make a hundredth of a second: 12.34 s is 123400000 units and gives
    // 1234.
    if (SUCCEEDED(pStream->GetDuration(&duration)))
        info.nDuration = static_cast<int>(duration / 100000);
    else
        info.nDuration = -1;
}

void ReadStreamAudio(IAMMultiMediaStream* pStream, MediumInfo& info) {
    CComPtr<IMediaStream> media;
    // Without sound the record's audio fields keep what the caller put there.
    if (FAILED(pStream->GetMediaStream(MSPID_PrimaryAudio, &media)) || !media) return;
    CComPtr<IAudioMediaStream> audio;
    if (FAILED(media.QueryInterface(&audio)) || !audio) return;
    WAVEFORMATEX format{};
    if (FAILED(audio->GetFormat(&format))) throw READER_E_UNSUPPORTED;
    info.nAudioChannels = format.nChannels;
    info.nAudioBits = format.wBitsPerSample;
    // The remainder is dropped: 44100 gives 441, 11025 gives 110.
    info.nSampleRate100 = static_cast<int>(format.nSamplesPerSec / 100u);
}

CStreamReader::~CStreamReader() {
    if (m_pStream) m_pStream->Release();
}

void CStreamReader::OpenStream(const std::string& path) {
    // The path counts only on the first successful call. m_pStream is set as the last step, so
    // after a throw the next call starts afresh.
    if (m_pStream) return;
    const WideString wide = Utf8ToWide(path);
    CComPtr<IAMMultiMediaStream> stream;
    stream.Attach(CreateReadingStream());
    // The media streams have to be added before OpenFile, which connects the file's data to them.
    if (FAILED(stream->AddMediaStream(nullptr, &MSPID_PrimaryVideo, 0, nullptr)))
        throw READER_E_SYSTEM;
    // A file without sound still opens.
    (void)stream->AddMediaStream(nullptr, &MSPID_PrimaryAudio, 0, nullptr);
    CComPtr<IGraphBuilder> graph;
    if (FAILED(stream->GetFilterGraph(&graph)) || !graph) throw READER_E_SYSTEM;
    if (FAILED(stream->OpenFile(wide.c_str(), 0))) throw READER_E_DAMAGED;
    // Opening must never be heard.
    CComPtr<IBasicAudio> audio;
    if (SUCCEEDED(graph->QueryInterface(IID_IBasicAudio, reinterpret_cast<void**>(&audio))))
        (void)audio->put_Volume(kSilentVolume);
    m_pStream = stream.Detach();
}

int CStreamReader::ReadInfo(std::string path, MediumInfo& info, CExifTagStore*) {
    OpenStream(path);
    ReadStreamDuration(m_pStream, info);

    CComPtr<IDirectDrawMediaStream> video;
    GetVideoStream(m_pStream, video);
    DDSURFACEDESC desc;
    GetVideoFormat(video.Get(), desc);
    info.nWidth = static_cast<int>(desc.dwWidth);
    info.nHeight = static_cast<int>(desc.dwHeight);

    STREAM_TIME frameTime = 0;
    // Adding half a frame time rounds to the nearest rate: 333667 units (29.97 frames) give 30,
    // where plain division would give 29. A zero time would divide by zero, so the field is then
    // left alone.
    if (SUCCEEDED(video->GetTimePerFrame(&frameTime)) && frameTime != 0)
        info.nFrameRate = static_cast<int>((frameTime / 2 + 10000000) / frameTime);

    ReadStreamAudio(m_pStream, info);
    return 1;
}

void CStreamReader::LoadPicture(std::string path, CDibBuffer& picture) {
    OpenStream(path);
    CComPtr<IDirectDrawMediaStream> video;
    GetVideoStream(m_pStream, video);
    DDSURFACEDESC desc;
    GetVideoFormat(video.Get(), desc);
    // Create takes int, so a larger value would turn negative in the cast.
    if (desc.dwWidth == 0 || desc.dwHeight == 0 || desc.dwWidth > 0x7fffffff ||
        desc.dwHeight > 0x7fffffff)
        throw READER_E_DAMAGED;
    if (!picture.Create(static_cast<int>(desc.dwWidth), static_cast<int>(desc.dwHeight), 24))
        throw READER_E_SYSTEM;
    if (!CopyFirstFrame(m_pStream, video.Get(), picture)) {
        // The caller gets no picture rather than one without its pixels.
        picture.Free();
        throw READER_E_DAMAGED;
    }
}
