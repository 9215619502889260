// The multimedia-stream object over libavformat: a file is opened and its
// stream parameters probed once; a sample of the video stream decodes its
// pictures in order onto a surface of its own.
#include "com/comobject.h"
#include "com/comptr.h"
#include "media/amstream.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/imgutils.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <cerrno>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <vector>

namespace {

// What a probe may read before it gives up looking for more streams; a PCM
// file would otherwise be read up to the library's default of 5 MB.
constexpr int64_t kProbeBytes = 512 * 1024;
// AV_TIME_BASE is FFmpeg's microsecond clock, 1,000,000 ticks to the second, so stream analysis
// may look at up to two seconds of media.
constexpr int64_t kAnalyzeMicroseconds = 2 * AV_TIME_BASE;
// Containers the platform component opens; other demuxers never see the bytes.
constexpr const char* kFormats = "avi,mpeg,mpegts,mpegvideo,asf,wav,mp3,mov";
// Packets read while looking for the next decodable picture.
constexpr int kMaxGrabPackets = 4096;

// The log level is global to the FFmpeg libraries, so it is set once per process no matter how
// many stream objects are created or from which threads.
void QuietLibraries() {
    static std::once_flag once;
    std::call_once(once, [] { av_log_set_level(AV_LOG_QUIET); });
}

// UTF-16 to UTF-8; unpaired surrogates become U+FFFD.
std::string ToUtf8(LPCWSTR text) {
    std::string out;
    for (size_t i = 0; text[i]; ++i) {
        char32_t c = text[i];
        // Looking one unit ahead stays inside the string: text[i] is not the terminator here, so
        // text[i + 1] is at worst the terminating zero, which is no low surrogate. A valid pair is
        // joined and the second unit skipped: D83D DE00 gives 10000 + F400 + 200 = 1F600, all
        // hexadecimal.
        if (c >= 0xd800 && c < 0xdc00 && text[i + 1] >= 0xdc00 && text[i + 1] < 0xe000) {
            c = 0x10000 + ((c - 0xd800) << 10) + (text[i + 1] - 0xdc00);
            ++i;
        } else if (c >= 0xd800 && c < 0xe000) {
            // A high surrogate without its partner and a stray low one both end up here; the unit
            // after it is not consumed and is converted on its own.
            c = 0xfffd;
        }
        // The lead byte tells the sequence length and each continuation byte carries six bits.
        // U+00E9 becomes C3 A9, U+20AC becomes E2 82 AC and U+1F600 becomes F0 9F 98 80.
        if (c < 0x80) {
            out += char(c);
        } else if (c < 0x800) {
            out += char(0xc0 | (c >> 6));
            out += char(0x80 | (c & 0x3f));
        } else if (c < 0x10000) {
            out += char(0xe0 | (c >> 12));
            out += char(0x80 | ((c >> 6) & 0x3f));
            out += char(0x80 | (c & 0x3f));
        } else {
            out += char(0xf0 | (c >> 18));
            out += char(0x80 | ((c >> 12) & 0x3f));
            out += char(0x80 | ((c >> 6) & 0x3f));
            out += char(0x80 | (c & 0x3f));
        }
    }
    // Long-path prefix of the Win32 file calls.
    if (out.rfind("\\\\?\\", 0) == 0) out.erase(0, 4);
    return out;
}

// Lets a unique_ptr own an opened input. avformat_close_input wants the address of the pointer in
// order to null it, so it gets the operator's own copy.
struct FormatCloser {
    void operator()(AVFormatContext* fmt) const { avformat_close_input(&fmt); }
};
using FormatPtr = std::unique_ptr<AVFormatContext, FormatCloser>;

// Opens and probes a file; the error is an AVERROR code.
FormatPtr OpenProbed(const std::string& path, int& error) {
    // The context is allocated by hand, and not by avformat_open_input, because the probing limits
    // must already be set in it when the file is opened.
    AVFormatContext* fmt = avformat_alloc_context();
    if (!fmt) {
        error = AVERROR(ENOMEM);
        return nullptr;
    }
    fmt->probesize = kProbeBytes;
    fmt->max_analyze_duration = kAnalyzeMicroseconds;
    AVDictionary* options = nullptr;
    // The whitelist travels as an open option; a container outside kFormats makes the open fail.
    av_dict_set(&options, "format_whitelist", kFormats, 0);
    error = avformat_open_input(&fmt, path.c_str(), nullptr, &options);
    // avformat_open_input leaves the options it did not use in the dictionary, so the dictionary
    // is freed on success and on failure alike.
    av_dict_free(&options);
    if (error < 0) return nullptr; // avformat_open_input frees the context on failure
    // Ownership passes to the smart pointer only after a successful open; from here a failing
    // stream probe closes the file on return.
    FormatPtr probed(fmt);
    error = avformat_find_stream_info(fmt, nullptr);
    if (error < 0) return nullptr;
    return probed;
}

// Returns the index FFmpeg prefers for the media type, or -1 if the file has no such stream.
// Callers test the sign, so FFmpeg's various negative error codes are folded into -1.
int BestStream(AVFormatContext* fmt, AVMediaType type) {
    int index = av_find_best_stream(fmt, type, -1, -1, nullptr, 0);
    if (index < 0) return -1;
    const AVStream* stream = fmt->streams[index];
    // Cover art of a sound file is not a video stream.
    if (type == AVMEDIA_TYPE_VIDEO && (stream->disposition & AV_DISPOSITION_ATTACHED_PIC))
        return -1;
    return index;
}

// The sample depth after decoding: linear PCM keeps its own, everything
// compressed (MP3, WMA, AAC, ADPCM, A-law …) is delivered as 16-bit PCM.
WORD DecodedBits(const AVCodecParameters* par, WORD* formatTag) {
    *formatTag = WAVE_FORMAT_PCM;
    switch (par->codec_id) {
    case AV_CODEC_ID_PCM_F32BE:
    case AV_CODEC_ID_PCM_F32LE:
    case AV_CODEC_ID_PCM_F64BE:
    case AV_CODEC_ID_PCM_F64LE:
        *formatTag = WAVE_FORMAT_IEEE_FLOAT;
        // Float samples differ from integer ones in the tag alone; the depth is worked out by the
        // same code below.
        [[fallthrough]];
    case AV_CODEC_ID_PCM_S16LE:
    case AV_CODEC_ID_PCM_S16BE:
    case AV_CODEC_ID_PCM_U16LE:
    case AV_CODEC_ID_PCM_U16BE:
    case AV_CODEC_ID_PCM_S8:
    case AV_CODEC_ID_PCM_U8:
    case AV_CODEC_ID_PCM_S24LE:
    case AV_CODEC_ID_PCM_S24BE:
    case AV_CODEC_ID_PCM_U24LE:
    case AV_CODEC_ID_PCM_U24BE:
    case AV_CODEC_ID_PCM_S32LE:
    case AV_CODEC_ID_PCM_S32BE:
    case AV_CODEC_ID_PCM_U32LE:
    case AV_CODEC_ID_PCM_U32BE: {
        // The depth the container states wins, and the codec's nominal width fills in when it
        // states none. A result outside 1 to 64 falls back to 16, so the caller never computes a
        // block size from zero or a wild value.
        int bits = par->bits_per_coded_sample > 0 ? par->bits_per_coded_sample
                                                  : av_get_bits_per_sample(par->codec_id);
        return bits > 0 && bits <= 64 ? WORD(bits) : WORD(16);
    }
    default:
        return 16;
    }
}

// State shared by the stream object and the interfaces it hands out.
struct Probe {
    // Set by Initialize. Declaring a purpose, opening a file and asking for the graph are all
    // refused until then.
    bool initialised = false;
    // The purposes declared through AddMediaStream. OpenFile reads them once to decide which
    // streams to expose, which is why nothing can be declared after opening.
    bool wantVideo = false;
    bool wantAudio = false;
    // Guards fmt and the two indices: they are set just before it in OpenFile, and the flag is not
    // cleared again. Code that uses fmt checks it first.
    bool opened = false;
    std::string path;
    FormatPtr fmt;
    // Index into fmt->streams, or -1 while no file is open, when the file lacks such a stream or
    // when its purpose was not declared.
    int video = -1;
    int audio = -1;
    // In hundredths of a decibel, 0 being full volume. It lives here, and not in the graph object,
    // beside the rest of the shared state.
    LONG volume = 0;
    bool running = false;
};

// The pixel layout of every picture: 24-bit RGB, rows 4-byte aligned.
LONG PitchOf(int width) {
    // Three bytes a pixel, rounded up to a multiple of four: a width of 5 gives 15 + 3 = 18, cut
    // down to 16. The sum is done in 64 bits so that a large width does not overflow int before
    // the rounding.
    return LONG((int64_t(width) * 3 + 3) & ~int64_t(3));
}

// Single source of the picture layout for the stream's GetFormat and SetFormat and for a locked
// surface, so the three cannot disagree. The masks put red in the high byte of a little-endian
// pixel, which is blue, green, red in memory and matches the AV_PIX_FMT_BGR24 that CFrameSource
// writes.
DDSURFACEDESC PictureFormat(int width, int height) {
    DDSURFACEDESC format{};
    format.dwSize = sizeof(DDSURFACEDESC);
    format.dwFlags = DDSD_WIDTH | DDSD_HEIGHT | DDSD_PITCH | DDSD_PIXELFORMAT;
    format.dwWidth = DWORD(width);
    format.dwHeight = DWORD(height);
    format.lPitch = PitchOf(width);
    format.ddpfPixelFormat = DDPIXELFORMAT{
        sizeof(DDPIXELFORMAT), DDPF_RGB, 0, 24, 0x00ff0000, 0x0000ff00, 0x000000ff, 0};
    return format;
}

// Decodes the video stream's pictures in order from a reading of its own, so
// that the probe's packets stay untouched.
class CFrameSource {
public:
    // S_OK when the decoder is ready.
    HRESULT Open(const std::string& path) {
        // Next dereferences the members set up here without checking them, so it may be called
        // only after this returned S_OK. After a failure the object is to be dropped, as
        // CVideoSample::Update does.
        int error = 0;
        m_fmt = OpenProbed(path, error);
        if (!m_fmt) return VFW_E_UNKNOWN_FILE_TYPE;
        m_index = BestStream(m_fmt.get(), AVMEDIA_TYPE_VIDEO);
        if (m_index < 0) return VFW_E_NOT_CONNECTED;
        const AVCodec* codec = avcodec_find_decoder(m_fmt->streams[m_index]->codecpar->codec_id);
        if (!codec) return E_FAIL;
        m_decoder.reset(avcodec_alloc_context3(codec));
        m_packet.reset(av_packet_alloc());
        m_frame.reset(av_frame_alloc());
        if (!m_decoder || !m_packet || !m_frame) return E_OUTOFMEMORY;
        // Decodes on the calling thread alone, with no decoder worker threads and none of the
        // extra picture delay that frame threading brings.
        m_decoder->thread_count = 1;
        // The stream's parameters, including codec header data some formats keep outside the
        // packets, must be in the context before avcodec_open2 reads them.
        if (avcodec_parameters_to_context(m_decoder.get(), m_fmt->streams[m_index]->codecpar) < 0 ||
            avcodec_open2(m_decoder.get(), codec, nullptr) < 0)
            return E_FAIL;
        return S_OK;
    }

    // The next picture as 24-bit blue-green-red rows of width x height,
    // `pitch` bytes apart; MS_S_ENDOFSTREAM after the last one.
    HRESULT Next(BYTE* pBits, LONG pitch, int width, int height) {
        bool got = false;
        // A round feeds at most one packet and then asks for a picture. Packets of other streams
        // use up rounds too, so a long run of audio, or data that never decodes, ends in E_FAIL
        // after kMaxGrabPackets rounds instead of reading on to the end of the file.
        for (int n = 0; !got && n < kMaxGrabPackets; ++n) {
            if (!m_draining) {
                int read = av_read_frame(m_fmt.get(), m_packet.get());
                if (read < 0) {
                    m_draining = true;
                    // An empty packet puts the decoder into draining mode: it hands out the
                    // pictures it still holds back for reordering. Without it the last pictures of
                    // a stream with B-frames would be lost. Later rounds and later calls skip
                    // reading and just receive.
                    avcodec_send_packet(m_decoder.get(), nullptr);
                } else {
                    if (m_packet->stream_index == m_index)
                        avcodec_send_packet(m_decoder.get(), m_packet.get());
                    // av_read_frame gives a reference to the packet's data, which must be dropped
                    // for packets of other streams as well, or each of them would leak.
                    av_packet_unref(m_packet.get());
                }
            }
            int received = avcodec_receive_frame(m_decoder.get(), m_frame.get());
            // Before the end of the file a failed receive usually means that the decoder needs
            // more input, so the loop goes on. While draining there is no more input, so a failed
            // receive ends the stream; if no picture ever came out, that is reported as a failure
            // and not as an empty video.
            if (received == 0)
                got = true;
            else if (m_draining)
                return m_delivered ? MS_S_ENDOFSTREAM : E_FAIL;
        }
        if (!got || m_frame->width <= 0 || m_frame->height <= 0) return E_FAIL;
        // Built anew for each picture from the frame's own size and pixel format, which may differ
        // from the probed ones or change within the stream. The output keeps the caller's width
        // and height, so the picture is stretched to the surface if necessary.
        SwsContext* scaler =
            sws_getContext(m_frame->width, m_frame->height, AVPixelFormat(m_frame->format), width,
                           height, AV_PIX_FMT_BGR24, SWS_BILINEAR, nullptr, nullptr, nullptr);
        if (!scaler) return E_FAIL;
        // BGR24 is a packed format, so plane 0 alone is used; the other entries stay empty.
        uint8_t* planes[4] = {pBits, nullptr, nullptr, nullptr};
        int strides[4] = {int(pitch), 0, 0, 0};
        int rows = sws_scale(scaler, m_frame->data, m_frame->linesize, 0, m_frame->height, planes,
                             strides);
        sws_freeContext(scaler);
        av_frame_unref(m_frame.get());
        // sws_scale returns the number of rows written. Fewer than asked would leave part of the
        // old picture in the buffer, so that counts as a failure.
        if (rows != height) return E_FAIL;
        m_delivered = true;
        return S_OK;
    }

private:
    struct DecoderFree {
        void operator()(AVCodecContext* c) const { avcodec_free_context(&c); }
    };
    struct PacketFree {
        void operator()(AVPacket* p) const { av_packet_free(&p); }
    };
    struct FrameFree {
        void operator()(AVFrame* f) const { av_frame_free(&f); }
    };

    FormatPtr m_fmt;
    int m_index = -1;
    std::unique_ptr<AVCodecContext, DecoderFree> m_decoder;
    std::unique_ptr<AVPacket, PacketFree> m_packet;
    std::unique_ptr<AVFrame, FrameFree> m_frame;
    // Set once the file is read to its end and never reset: a source runs forward once, and
    // further calls after the last picture keep returning MS_S_ENDOFSTREAM.
    bool m_draining = false;
    bool m_delivered = false;
};

// A sample's own surface: one picture of 24-bit rows in memory.
class CSurface final : public IDirectDrawSurface {
public:
    // The buffer is sized by the same PitchOf that Update passes to the decoder and Lock reports.
    // A 5 x 4 picture takes 16 * 4 = 64 bytes, zeroed and therefore black until the first Update.
    CSurface(int width, int height)
        : m_width(width), m_height(height), m_bits(size_t(PitchOf(width)) * size_t(height)) {}
    HRESULT QueryInterface(REFIID riid, void** ppv) override {
        return QvltQueryInterface<IDirectDrawSurface>(this, riid, ppv);
    }
    QVLT_REFCOUNTED_METHODS(m_refs)

    HRESULT Lock(RECT* pRect, DDSURFACEDESC* pDesc, DWORD, HANDLE) override {
        // Only whole-surface locks are served, and the caller must have filled in dwSize. The
        // flags and the event handle are ignored.
        if (!pDesc) return E_POINTER;
        if (pDesc->dwSize != sizeof(DDSURFACEDESC) || pRect) return E_INVALIDARG;
        if (m_locked) return DDERR_SURFACEBUSY;
        *pDesc = PictureFormat(m_width, m_height);
        pDesc->dwFlags |= DDSD_CAPS;
        // The pointer leads straight into the surface's memory and not to a copy. The vector is
        // never resized, so it stays valid as long as the surface exists.
        pDesc->lpSurface = m_bits.data();
        m_locked = true;
        return S_OK;
    }
    HRESULT Unlock(LPVOID) override {
        if (!m_locked) return DDERR_NOTLOCKED;
        m_locked = false;
        return S_OK;
    }

    int Width() const { return m_width; }
    int Height() const { return m_height; }
    BYTE* Bits() { return m_bits.data(); }
    bool Locked() const { return m_locked; }

private:
    // Private, so that code outside the class can neither delete an object nor put one on the
    // stack; its life is governed by the reference count. The other COM classes here do the same.
    ~CSurface() = default;
    CComRefCount m_refs;
    int m_width, m_height;
    std::vector<BYTE> m_bits;
    bool m_locked = false;
};

// Couples a surface with a decoder of its own. Two samples of one stream therefore each start at
// the first picture and advance independently.
class CVideoSample final : public IDirectDrawStreamSample {
public:
    CVideoSample(std::shared_ptr<Probe> probe, CSurface* surface)
        : m_probe(std::move(probe)), m_surface(surface) {}
    HRESULT QueryInterface(REFIID riid, void** ppv) override {
        return QvltQueryInterface<IDirectDrawStreamSample, IStreamSample>(this, riid, ppv);
    }
    QVLT_REFCOUNTED_METHODS(m_refs)

    HRESULT Update(DWORD dwFlags, HANDLE hEvent, PAPCFUNC pfnAPC, DWORD_PTR) override {
        // Updates are synchronous: the picture is on the surface when the call returns, so
        // requests for an event, a callback or special flags are turned down.
        if (dwFlags || hEvent || pfnAPC) return E_NOTIMPL;
        if (!m_probe->running) return MS_E_NOTRUNNING;
        // The caller may be reading the pixels through the pointer from Lock, so the picture is
        // not overwritten until Unlock.
        if (m_surface->Locked()) return DDERR_SURFACEBUSY;
        // The file is opened a second time on the first Update, so a sample that is never updated
        // costs no decoder. The source is kept only if Open succeeded; after a failure the next
        // Update tries again from scratch.
        if (!m_source) {
            auto source = std::make_unique<CFrameSource>();
            if (HRESULT hr = source->Open(m_probe->path); FAILED(hr)) return hr;
            m_source = std::move(source);
        }
        return m_source->Next(m_surface->Bits(), PitchOf(m_surface->Width()), m_surface->Width(),
                              m_surface->Height());
    }

    // Either output may be null. The surface is returned with a reference added for the caller, so
    // it can outlive the sample.
    HRESULT GetSurface(IDirectDrawSurface** ppSurface, RECT* pRect) override {
        if (pRect) *pRect = RECT{0, 0, m_surface->Width(), m_surface->Height()};
        if (ppSurface) {
            m_surface->AddRef();
            *ppSurface = m_surface.Get();
        }
        return S_OK;
    }

private:
    ~CVideoSample() = default;
    CComRefCount m_refs;
    std::shared_ptr<Probe> m_probe;
    CComPtr<CSurface> m_surface;
    std::unique_ptr<CFrameSource> m_source;
};

// A thin view on the shared Probe. It can be obtained before a file is open; its format, frame
// time and sample calls then answer VFW_E_NOT_CONNECTED until one with a video stream is opened.
class CVideoStream final : public IDirectDrawMediaStream {
public:
    explicit CVideoStream(std::shared_ptr<Probe> probe) : m_probe(std::move(probe)) {}
    HRESULT QueryInterface(REFIID riid, void** ppv) override {
        return QvltQueryInterface<IDirectDrawMediaStream, IMediaStream>(this, riid, ppv);
    }
    QVLT_REFCOUNTED_METHODS(m_refs)

    HRESULT GetInformation(MSPID* pPurposeId, STREAM_TYPE* pType) override {
        if (pPurposeId) *pPurposeId = MSPID_PrimaryVideo;
        if (pType) *pType = STREAMTYPE_READ;
        return S_OK;
    }

    HRESULT GetFormat(DDSURFACEDESC* pCurrent, IDirectDrawPalette** ppPalette,
                      DDSURFACEDESC* pDesired, DWORD* pdwFlags) override {
        if (ppPalette) *ppPalette = nullptr;
        if (pdwFlags) *pdwFlags = 0;
        // Both descriptions are checked before either is written, so a wrong size in the second
        // does not leave the first half answered.
        for (const DDSURFACEDESC* desc : {pCurrent, pDesired})
            if (desc && desc->dwSize != sizeof(DDSURFACEDESC)) return E_INVALIDARG;
        const AVCodecParameters* par = Parameters();
        if (!par || par->width <= 0 || par->height <= 0) return VFW_E_NOT_CONNECTED;
        const DDSURFACEDESC format = PictureFormat(par->width, par->height);
        if (pCurrent) *pCurrent = format;
        if (pDesired) *pDesired = format;
        return S_OK;
    }

    HRESULT GetTimePerFrame(STREAM_TIME* pFrameTime) override {
        if (!pFrameTime) return E_POINTER;
        if (!Parameters()) return VFW_E_NOT_CONNECTED;
        const AVStream* stream = m_probe->fmt->streams[m_probe->video];
        // The average rate is preferred; r_frame_rate, FFmpeg's guess at the base rate, steps in
        // when the average is unknown. Adding half the divisor rounds to nearest: 25/1 gives
        // 400000, and 30000/1001 gives 333667 where plain division would give 333666.
        AVRational rate = stream->avg_frame_rate;
        if (rate.num <= 0 || rate.den <= 0) rate = stream->r_frame_rate;
        if (rate.num <= 0 || rate.den <= 0) return E_FAIL;
        // 10^7 / frames per second, to the nearest 100 ns.
        *pFrameTime = (int64_t(10000000) * rate.den + rate.num / 2) / rate.num;
        return S_OK;
    }

    // Accepts a format without changing anything: the pictures keep their native size and 24-bit
    // layout, so a request succeeds only if it matches that. Fields whose flag is not set in
    // dwFlags are not compared, and a description with no flags at all is accepted.
    HRESULT SetFormat(const DDSURFACEDESC* pFormat, IDirectDrawPalette* pPalette) override {
        if (!pFormat) return E_POINTER;
        if (pFormat->dwSize != sizeof(DDSURFACEDESC) || pPalette) return E_INVALIDARG;
        const AVCodecParameters* par = Parameters();
        if (!par || par->width <= 0 || par->height <= 0) return VFW_E_NOT_CONNECTED;
        const DDSURFACEDESC own = PictureFormat(par->width, par->height);
        const DDPIXELFORMAT& asked = pFormat->ddpfPixelFormat;
        const DDPIXELFORMAT& given = own.ddpfPixelFormat;
        if (((pFormat->dwFlags & DDSD_WIDTH) && pFormat->dwWidth != own.dwWidth) ||
            ((pFormat->dwFlags & DDSD_HEIGHT) && pFormat->dwHeight != own.dwHeight) ||
            ((pFormat->dwFlags & DDSD_PIXELFORMAT) &&
             (!(asked.dwFlags & DDPF_RGB) || asked.dwRGBBitCount != given.dwRGBBitCount ||
              asked.dwRBitMask != given.dwRBitMask || asked.dwGBitMask != given.dwGBitMask ||
              asked.dwBBitMask != given.dwBBitMask)))
            return MS_E_INCOMPATIBLE;
        return S_OK;
    }

    HRESULT CreateSample(IDirectDrawSurface* pSurface, const RECT* pRect, DWORD,
                         IDirectDrawStreamSample** ppSample) override {
        if (!ppSample) return E_POINTER;
        *ppSample = nullptr;
        // A sample brings its own surface of the full picture size; drawing into a caller's
        // surface or a part of it is not offered.
        if (pSurface || pRect) return E_NOTIMPL;
        const AVCodecParameters* par = Parameters();
        if (!par || par->width <= 0 || par->height <= 0) return VFW_E_NOT_CONNECTED;
        CComPtr<CSurface> surface;
        // Attach takes over the reference the new object is born with. The sample then holds its
        // own through m_surface, and the local one goes away on return.
        surface.Attach(new (std::nothrow) CSurface(par->width, par->height));
        if (!surface) return E_OUTOFMEMORY;
        *ppSample = new (std::nothrow) CVideoSample(m_probe, surface);
        return *ppSample ? S_OK : E_OUTOFMEMORY;
    }

private:
    ~CVideoStream() = default;

    // Null until a file is open and has a declared video stream. The result points into the shared
    // format context, so it is valid while the Probe lives.
    const AVCodecParameters* Parameters() const {
        if (!m_probe->opened || m_probe->video < 0) return nullptr;
        return m_probe->fmt->streams[m_probe->video]->codecpar;
    }

    CComRefCount m_refs;
    std::shared_ptr<Probe> m_probe;
};

// Describes the sound stream and delivers no samples. Like the video stream it may be handed out
// before the file is open.
class CAudioStream final : public IAudioMediaStream {
public:
    explicit CAudioStream(std::shared_ptr<Probe> probe) : m_probe(std::move(probe)) {}
    HRESULT QueryInterface(REFIID riid, void** ppv) override {
        return QvltQueryInterface<IAudioMediaStream, IMediaStream>(this, riid, ppv);
    }
    QVLT_REFCOUNTED_METHODS(m_refs)

    HRESULT GetInformation(MSPID* pPurposeId, STREAM_TYPE* pType) override {
        if (pPurposeId) *pPurposeId = MSPID_PrimaryAudio;
        if (pType) *pType = STREAMTYPE_READ;
        return S_OK;
    }

    HRESULT GetFormat(WAVEFORMATEX* pFormat) override {
        if (!pFormat) return E_POINTER;
        if (!m_probe->opened || m_probe->audio < 0) return VFW_E_NOT_CONNECTED;
        const AVCodecParameters* par = m_probe->fmt->streams[m_probe->audio]->codecpar;
        const int channels = par->ch_layout.nb_channels;
        // The channel count must fit the 16-bit nChannels field, and a zero count or rate would
        // describe no playable format.
        if (channels <= 0 || channels > 0xffff || par->sample_rate <= 0) return VFW_E_NOT_CONNECTED;
        WAVEFORMATEX format{};
        format.wBitsPerSample = DecodedBits(par, &format.wFormatTag);
        format.nChannels = WORD(channels);
        format.nSamplesPerSec = DWORD(par->sample_rate);
        // Bits are rounded up to whole bytes per sample. 16-bit stereo at 44100 Hz gives 2 * 2 = 4
        // bytes a block and 176400 bytes a second; 24-bit stereo gives 6 bytes a block.
        format.nBlockAlign = WORD(channels * ((format.wBitsPerSample + 7) / 8));
        format.nAvgBytesPerSec = DWORD(uint64_t(format.nSamplesPerSec) * format.nBlockAlign);
        *pFormat = format;
        return S_OK;
    }

private:
    ~CAudioStream() = default;
    CComRefCount m_refs;
    std::shared_ptr<Probe> m_probe;
};

// The stream object's graph: it holds the opened file and a volume, and
// never plays.
class CProbeGraph final : public IGraphBuilder, public IBasicAudio {
public:
    // Shares the Probe, and so the open file, with the stream object; a graph a caller still holds
    // keeps working after the stream object is released.
    explicit CProbeGraph(std::shared_ptr<Probe> probe) : m_probe(std::move(probe)) {}
    HRESULT QueryInterface(REFIID riid, void** ppv) override {
        return QvltQueryInterface<IGraphBuilder, IBasicAudio>(this, riid, ppv);
    }
    QVLT_REFCOUNTED_METHODS(m_refs)

    // Files are opened through the stream object.
    HRESULT RenderFile(LPCWSTR, LPCWSTR) override { return E_NOTIMPL; }

    // Nothing is ever played: the volume is only kept.
    HRESULT put_Volume(LONG lVolume) override {
        if (lVolume < -10000 || lVolume > 0) return E_INVALIDARG;
        m_probe->volume = lVolume;
        return S_OK;
    }
    HRESULT get_Volume(LONG* plVolume) override {
        if (!plVolume) return E_POINTER;
        *plVolume = m_probe->volume;
        return S_OK;
    }

private:
    ~CProbeGraph() = default;
    CComRefCount m_refs;
    std::shared_ptr<Probe> m_probe;
};

// The entry point for callers. The order is Initialize, AddMediaStream for each purpose wanted,
// OpenFile, then SetState to run before samples are updated. One object opens one file; there is
// no way to close it and open another.
class CMultiMediaStream final : public IAMMultiMediaStream {
public:
    CMultiMediaStream() : m_probe(std::make_shared<Probe>()) {}
    HRESULT QueryInterface(REFIID riid, void** ppv) override {
        return QvltQueryInterface<IAMMultiMediaStream, IMultiMediaStream>(this, riid, ppv);
    }
    QVLT_REFCOUNTED_METHODS(m_refs)

    HRESULT Initialize(STREAM_TYPE streamType, DWORD, IGraphBuilder* pFilterGraph) override {
        // Allowed once. Only reading is offered, and the object makes its own graph, so a graph
        // from the caller is refused.
        if (m_probe->initialised) return E_UNEXPECTED;
        if (streamType != STREAMTYPE_READ || pFilterGraph) return E_NOTIMPL;
        m_probe->initialised = true;
        return S_OK;
    }

    HRESULT AddMediaStream(IUnknown* pStreamObject, const MSPID* purposeId, DWORD,
                           IMediaStream** ppNewStream) override {
        if (ppNewStream) *ppNewStream = nullptr;
        if (pStreamObject) return E_NOTIMPL;
        if (!purposeId) return E_POINTER;
        if (!m_probe->initialised) return MS_E_NOTINIT;
        if (m_probe->opened) return E_UNEXPECTED;
        // Points at the flag in the Probe for this purpose: null means an unknown purpose, true
        // means that it was already declared. Both are answered with MS_E_PURPOSEID.
        bool* wanted = Wanted(*purposeId);
        if (!wanted || *wanted) return MS_E_PURPOSEID;
        *wanted = true;
        return ppNewStream ? MakeStream(*purposeId, ppNewStream) : S_OK;
    }

    HRESULT GetMediaStream(REFMSPID purposeId, IMediaStream** ppMediaStream) override {
        if (!ppMediaStream) return E_POINTER;
        *ppMediaStream = nullptr;
        bool* wanted = Wanted(purposeId);
        if (!wanted || !*wanted) return MS_E_NOSTREAM;
        // Before opening, the indices are -1 for every purpose and say nothing, so a declared
        // stream is handed out unchecked. Once a file is open, a declared purpose the file lacks
        // is reported as missing.
        if (m_probe->opened && Index(purposeId) < 0) return MS_E_NOSTREAM;
        return MakeStream(purposeId, ppMediaStream);
    }

    HRESULT GetState(STREAM_STATE* pState) override {
        if (!pState) return E_POINTER;
        *pState = m_probe->running ? STREAMSTATE_RUN : STREAMSTATE_STOP;
        return S_OK;
    }

    HRESULT SetState(STREAM_STATE state) override {
        if (state != STREAMSTATE_STOP && state != STREAMSTATE_RUN) return E_INVALIDARG;
        if (!m_probe->opened) return MS_E_NOTINIT;
        // No thread or clock starts here; the flag merely permits CVideoSample::Update to decode.
        // Stopping does not rewind, so a sample continues with the next picture after a restart.
        m_probe->running = state == STREAMSTATE_RUN;
        return S_OK;
    }

    HRESULT GetFilterGraph(IGraphBuilder** ppGraph) override {
        if (!ppGraph) return E_POINTER;
        *ppGraph = nullptr;
        if (!m_probe->initialised) return MS_E_NOTINIT;
        // One graph per stream object, so its identity and volume stay.
        if (!m_graph) m_graph = new (std::nothrow) CProbeGraph(m_probe);
        if (!m_graph) return E_OUTOFMEMORY;
        // The object keeps its own reference in m_graph until its destructor; this one belongs to
        // the caller.
        m_graph->AddRef();
        *ppGraph = m_graph;
        return S_OK;
    }

    HRESULT OpenFile(LPCWSTR pszFileName, DWORD) override {
        if (!pszFileName) return E_POINTER;
        if (!m_probe->initialised) return MS_E_NOTINIT;
        if (m_probe->opened) return E_UNEXPECTED;
        std::string path = ToUtf8(pszFileName);
        int error = 0;
        FormatPtr fmt = OpenProbed(path, error);
        // A missing file is told apart from one that is there but cannot be opened or recognised;
        // all other errors share one code.
        if (!fmt) return error == AVERROR(ENOENT) ? VFW_E_NOT_FOUND : VFW_E_UNKNOWN_FILE_TYPE;
        const int video = BestStream(fmt.get(), AVMEDIA_TYPE_VIDEO);
        const int audio = BestStream(fmt.get(), AVMEDIA_TYPE_AUDIO);
        // A file with nothing to render does not open; one that lacks a declared
        // purpose opens without that stream.
        if (video < 0 && audio < 0) return VFW_E_UNKNOWN_FILE_TYPE;
        // The Probe is touched only after every check has passed, so a failed open leaves the
        // object as it was and another file can be tried.
        m_probe->path = std::move(path);
        m_probe->fmt = std::move(fmt);
        // A stream present in the file but not declared beforehand is hidden by -1, just as if the
        // file did not have it.
        m_probe->video = m_probe->wantVideo ? video : -1;
        m_probe->audio = m_probe->wantAudio ? audio : -1;
        m_probe->opened = true;
        return S_OK;
    }

    HRESULT GetDuration(STREAM_TIME* pDuration) override {
        if (!pDuration) return E_POINTER;
        if (!m_probe->opened) return MS_E_NOTINIT;
        const AVFormatContext* fmt = m_probe->fmt.get();
        int64_t duration = fmt->duration; // microseconds
        // Without an overall duration the longest stream counts. Each stream has its own time
        // base, so the values are rescaled to microseconds before they are compared.
        if (duration == AV_NOPTS_VALUE || duration < 0) {
            duration = -1;
            for (unsigned i = 0; i < fmt->nb_streams; ++i) {
                const AVStream* s = fmt->streams[i];
                if (s->duration != AV_NOPTS_VALUE && s->duration > 0)
                    duration =
                        std::max(duration, av_rescale_q(s->duration, s->time_base, AV_TIME_BASE_Q));
            }
            if (duration < 0) return E_FAIL;
        }
        // STREAM_TIME counts 100 ns units, ten to a microsecond: 2.5 seconds is 2500000 and
        // becomes 25000000. The limit keeps the multiplication from overflowing.
        if (duration > INT64_MAX / 10) return E_FAIL;
        *pDuration = duration * 10;
        return S_OK;
    }

private:
    ~CMultiMediaStream() {
        if (m_graph) m_graph->Release();
    }

    bool* Wanted(REFMSPID purposeId) {
        if (purposeId == MSPID_PrimaryVideo) return &m_probe->wantVideo;
        if (purposeId == MSPID_PrimaryAudio) return &m_probe->wantAudio;
        return nullptr;
    }
    // Anything but the video purpose is taken as audio, so callers must have passed the purpose
    // through Wanted first. The same holds for MakeStream.
    int Index(REFMSPID purposeId) const {
        return purposeId == MSPID_PrimaryVideo ? m_probe->video : m_probe->audio;
    }
    // Makes a new object on each call, so asking twice gives two stream objects, but both work on
    // the same Probe. The new object's first reference goes to the caller.
    HRESULT MakeStream(REFMSPID purposeId, IMediaStream** pp) {
        if (purposeId == MSPID_PrimaryVideo)
            *pp = new (std::nothrow) CVideoStream(m_probe);
        else
            *pp = new (std::nothrow) CAudioStream(m_probe);
        return *pp ? S_OK : E_OUTOFMEMORY;
    }

    CComRefCount m_refs;
    std::shared_ptr<Probe> m_probe;
    CProbeGraph* m_graph = nullptr; // one reference, taken on first use
};

// Runs for each object created through the class registration below; FFmpeg's log output is
// switched off before any file can be opened.
HRESULT CreateMultiMediaStream(REFIID riid, void** ppv) {
    QuietLibraries();
    return QvltCreateObject<CMultiMediaStream>(riid, ppv);
}

// The class exists while the library defining it is loaded.
const CComClassRegistration g_multiMediaStreamClass(CLSID_AMMultiMediaStream,
                                                    CreateMultiMediaStream);

} // namespace
