// CLSID_FilterGraph over GStreamer: a playbin whose video goes to an appsink
// in BGRx for the renderer window, and whose sound goes to the system's sink.
// This file is the in-process server libqvlt_platform_filtergraph.so, loaded by the
// first CoCreateInstance of the class, so programs that never play never
// load GStreamer.
//
// Times: GStreamer nanoseconds / 100 = media time. Holding a frame (stop
// position = current position) is a flushing accurate seek while PAUSED: the
// sink prerolls exactly that frame and the pipeline waits there. A seek costs
// decoding from the key frame before the position, so none is made where the
// pipeline already shows what was asked for: the frame prerolled at a
// position (after opening or a hold), or the last picture at the end.
#include "com/comobject.h"
#include "kernel/Text.h"
#include "media/GraphVolume.h"
#include "media/VideoRenderer.h"
#include "media/dshow.h"

#include <gst/app/gstappsink.h>
#include <gst/gst.h>
#include <gst/video/video.h>

#include <sys/stat.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <numeric>
#include <string>
#include <utility>

namespace qvlt::media {

namespace {

// How long a state change (preroll after open or seek) may take before the
// call gives up: a damaged file must not hang the caller. Some damaged headers
// leave the demuxer waiting for data without an error, so only time tells.
constexpr GstClockTime kSettleTimeout = 5 * GST_SECOND;
constexpr GstClockTime kSettleStep = 20 * GST_MSECOND;
// Playing to the end, the position reaches the duration a moment before the
// end of the stream is posted; a hold there waits this long for it.
constexpr GstClockTime kEndWait = 250 * GST_MSECOND;
// The playbin flags: video, audio, software volume, deinterlacing; no subtitles.
constexpr guint kPlayFlags = 0x1 | 0x2 | 0x10 | 0x200;

void EndIdleThreads() {
    gst_task_cleanup_all();
    g_thread_pool_set_max_unused_threads(0);
    g_thread_pool_stop_unused_threads();
    for (int i = 0; i < 50 && g_thread_pool_get_num_unused_threads() > 0; ++i)
        g_usleep(2000);
    g_usleep(5000); // the last ones leave their thread function
}

bool InitGStreamer() {
    static const bool ready = [] {
        GError* error = nullptr;
        const bool ok = gst_init_check(nullptr, nullptr, &error);
        if (error) g_error_free(error);
        // Streaming threads idle in GStreamer's and GLib's pools after a
        // pipeline stops. They are ended before the process ends, so that
        // no thread of the framework outlives the program's own.
        if (ok) std::atexit(EndIdleThreads);
        return ok;
    }();
    return ready;
}

// UTF-16 path to UTF-8, without the long-path prefix of the file calls.
std::string PathOf(LPCWSTR file) {
    std::string path = WideToUtf8(std::u16string_view(file));
    if (path.rfind("\\\\?\\", 0) == 0) path.erase(0, 4);
    return path;
}

REFERENCE_TIME ToMediaTime(gint64 ns) {
    return ns / 100;
}
gint64 ToNanoseconds(REFERENCE_TIME t) {
    return t > G_MAXINT64 / 100 ? G_MAXINT64 : t * 100;
}

// A sample kept mapped for as long as the renderer holds its frame.
struct MappedSample {
    GstSample* sample = nullptr;
    GstVideoFrame frame{};
    ~MappedSample() {
        gst_video_frame_unmap(&frame);
        gst_sample_unref(sample);
    }
};

GstFlowReturn OnSample(GstAppSink* sink, bool preroll, FrameStore* frames) {
    GstSample* sample = preroll ? gst_app_sink_pull_preroll(sink) : gst_app_sink_pull_sample(sink);
    if (!sample) return preroll ? GST_FLOW_OK : GST_FLOW_EOS;
    GstVideoInfo info;
    GstBuffer* buffer = gst_sample_get_buffer(sample);
    GstCaps* caps = gst_sample_get_caps(sample);
    GstVideoFrame frame;
    if (!buffer || !caps || !gst_video_info_from_caps(&info, caps) ||
        GST_VIDEO_INFO_FORMAT(&info) != GST_VIDEO_FORMAT_BGRx ||
        !gst_video_frame_map(&frame, &info, buffer, GST_MAP_READ)) {
        gst_sample_unref(sample);
        return GST_FLOW_OK;
    }
    // The store holds the decoded buffer itself: no copy of the picture.
    auto mapped = std::make_shared<MappedSample>();
    mapped->sample = sample;
    mapped->frame = frame;
    FramePixels pixels;
    pixels.rows = static_cast<const uint8_t*>(GST_VIDEO_FRAME_PLANE_DATA(&mapped->frame, 0));
    pixels.stride = GST_VIDEO_FRAME_PLANE_STRIDE(&mapped->frame, 0);
    pixels.owner = std::move(mapped);
    frames->Deliver(std::move(pixels), GST_VIDEO_INFO_WIDTH(&info), GST_VIDEO_INFO_HEIGHT(&info),
                    GST_VIDEO_INFO_PAR_N(&info), GST_VIDEO_INFO_PAR_D(&info),
                    GST_VIDEO_INFO_FPS_N(&info), GST_VIDEO_INFO_FPS_D(&info));
    return GST_FLOW_OK;
}

GstFlowReturn OnPreroll(GstAppSink* sink, gpointer data) {
    return OnSample(sink, true, static_cast<FrameStore*>(data));
}
GstFlowReturn OnNewSample(GstAppSink* sink, gpointer data) {
    return OnSample(sink, false, static_cast<FrameStore*>(data));
}

// The sound sink: the system's, or the element the setting QVLT_AUDIO_SINK
// names ("fakesink" for machines without sound), kept in real time.
GstElement* MakeAudioSink() {
    const char* name = std::getenv("QVLT_AUDIO_SINK");
    if (!name || !*name) return nullptr; // playbin picks the system's sink
    GstElement* sink = gst_element_factory_make(name, nullptr);
    if (sink && g_object_class_find_property(G_OBJECT_GET_CLASS(sink), "sync"))
        g_object_set(sink, "sync", TRUE, nullptr);
    return sink;
}

class CFilterGraph final : public IGraphBuilder,
                           public IMediaControl,
                           public IMediaSeeking,
                           public IVideoWindow,
                           public IBasicAudio,
                           public IBasicVideo2 {
public:
    CFilterGraph() : m_frames(std::make_shared<FrameStore>()), m_renderer(m_frames) {}

    HRESULT QueryInterface(REFIID riid, void** ppv) override {
        return QvltQueryInterface<IGraphBuilder, IMediaControl, IMediaSeeking, IVideoWindow,
                                  IBasicAudio, IBasicVideo2>(this, riid, ppv);
    }
    QVLT_REFCOUNTED_METHODS(m_refs)

    // IGraphBuilder
    HRESULT RenderFile(LPCWSTR file, LPCWSTR playList) override;

    // IMediaControl
    HRESULT Run() override;
    HRESULT Pause() override;
    HRESULT Stop() override;
    HRESULT GetState(LONG msTimeout, OAFilterState* pfs) override;

    // IMediaSeeking
    HRESULT SetTimeFormat(const GUID* pFormat) override {
        if (!pFormat) return E_POINTER;
        return IsEqualGUID(*pFormat, TIME_FORMAT_MEDIA_TIME) ? S_OK : E_INVALIDARG;
    }
    HRESULT GetTimeFormat(GUID* pFormat) override {
        if (!pFormat) return E_POINTER;
        *pFormat = TIME_FORMAT_MEDIA_TIME;
        return S_OK;
    }
    HRESULT GetDuration(LONGLONG* pDuration) override;
    HRESULT GetCurrentPosition(LONGLONG* pCurrent) override;
    HRESULT GetStopPosition(LONGLONG* pStop) override;
    HRESULT SetPositions(LONGLONG* pCurrent, DWORD dwCurrentFlags, LONGLONG* pStop,
                         DWORD dwStopFlags) override;
    HRESULT GetAvailable(LONGLONG* pEarliest, LONGLONG* pLatest) override;

    // IVideoWindow
    HRESULT put_WindowStyle(LONG style) override;
    HRESULT get_WindowStyle(LONG* pStyle) override;
    HRESULT put_Visible(LONG visible) override;
    HRESULT get_Visible(LONG* pVisible) override;
    HRESULT put_Owner(OAHWND owner) override;
    HRESULT get_Owner(OAHWND* pOwner) override;
    HRESULT SetWindowPosition(LONG left, LONG top, LONG width, LONG height) override;
    HRESULT GetWindowPosition(LONG* pLeft, LONG* pTop, LONG* pWidth, LONG* pHeight) override;

    // IBasicAudio
    HRESULT put_Volume(LONG volume) override;
    HRESULT get_Volume(LONG* pVolume) override;

    // IBasicVideo2
    HRESULT GetVideoSize(LONG* pWidth, LONG* pHeight) override;
    HRESULT GetPreferredAspectRatio(LONG* pAspectX, LONG* pAspectY) override;

private:
    ~CFilterGraph();

    // Reads what the bus has collected: the end of the stream and errors.
    void DrainBus();
    // Waits a short while for the end of the stream; true when it came.
    bool AwaitEnd();
    // Waits for a state change (preroll) to finish; false on failure or timeout.
    bool Settle();
    // A flushing accurate seek to t; stop = -1 plays to the end.
    bool Seek(REFERENCE_TIME t, REFERENCE_TIME stop);
    REFERENCE_TIME QueryPosition();
    // Prerolls the frame at `at`, or the last one when `at` is past it.
    bool HoldFrame(REFERENCE_TIME at);
    uint64_t FramesDelivered();
    REFERENCE_TIME FrameDuration();
    HRESULT NeedVideo() const {
        if (!m_rendered) return VFW_E_NOT_CONNECTED;
        return m_videoStreams > 0 ? S_OK : E_NOINTERFACE;
    }

    CComRefCount m_refs;
    std::mutex m_lock; // the UI thread and the player's worker both call in
    GstElement* m_playbin = nullptr;
    std::shared_ptr<FrameStore> m_frames;
    CVideoRenderer m_renderer;
    bool m_rendered = false;
    bool m_running = false; // the graph's state as its user set it
    bool m_holding = false; // stop = current: the frame at m_heldAt is held
    bool m_atEnd = false;   // the stream reached its end while playing
    bool m_error = false;   // an element failed; the graph plays no more
    // Paused on the frame of this position, prerolled from a segment that
    // starts there and has no stop (after RenderFile or a hold); -1 when not.
    REFERENCE_TIME m_prerolledAt = -1;
    // Paused at the end of the stream after playing to it: the last picture shows.
    bool m_endShown = false;
    REFERENCE_TIME m_heldAt = 0;
    REFERENCE_TIME m_duration = 0;
    REFERENCE_TIME m_stop = 0;
    int m_videoStreams = 0;
    int m_audioStreams = 0;
    LONG m_volume = 0;
};

CFilterGraph::~CFilterGraph() {
    if (m_playbin) {
        // Joins the streaming threads, so no frame arrives after this.
        gst_element_set_state(m_playbin, GST_STATE_NULL);
        gst_object_unref(m_playbin);
    }
}

void CFilterGraph::DrainBus() {
    if (!m_playbin) return;
    GstBus* bus = gst_element_get_bus(m_playbin);
    while (GstMessage* message =
               gst_bus_pop_filtered(bus, GstMessageType(GST_MESSAGE_EOS | GST_MESSAGE_ERROR))) {
        if (GST_MESSAGE_TYPE(message) == GST_MESSAGE_EOS && !m_holding) m_atEnd = true;
        if (GST_MESSAGE_TYPE(message) == GST_MESSAGE_ERROR) m_error = true;
        gst_message_unref(message);
    }
    gst_object_unref(bus);
}

bool CFilterGraph::AwaitEnd() {
    GstBus* bus = gst_element_get_bus(m_playbin);
    GstMessage* message = gst_bus_timed_pop_filtered(
        bus, kEndWait, GstMessageType(GST_MESSAGE_EOS | GST_MESSAGE_ERROR));
    gst_object_unref(bus);
    if (!message) return false;
    const bool ended = GST_MESSAGE_TYPE(message) == GST_MESSAGE_EOS;
    if (ended)
        m_atEnd = true;
    else
        m_error = true;
    gst_message_unref(message);
    return ended;
}

bool CFilterGraph::Settle() {
    // An element that decodebin added and that failed posts its error without
    // failing the state change, so the bus is watched while waiting.
    for (GstClockTime waited = 0; waited < kSettleTimeout; waited += kSettleStep) {
        GstState state, pending;
        const GstStateChangeReturn result =
            gst_element_get_state(m_playbin, &state, &pending, kSettleStep);
        if (result == GST_STATE_CHANGE_SUCCESS || result == GST_STATE_CHANGE_NO_PREROLL)
            return true;
        DrainBus();
        if (result == GST_STATE_CHANGE_FAILURE || m_error) return false;
    }
    return false;
}

HRESULT CFilterGraph::RenderFile(LPCWSTR file, LPCWSTR playList) {
    if (!file) return E_POINTER;
    if (playList) return E_INVALIDARG;
    std::lock_guard hold(m_lock);
    if (m_playbin) return VFW_E_WRONG_STATE; // one file per graph
    const std::string path = PathOf(file);
    struct stat info {};
    if (stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return VFW_E_NOT_FOUND;
    if (!InitGStreamer()) return E_FAIL;

    GError* error = nullptr;
    gchar* uri = gst_filename_to_uri(path.c_str(), &error);
    if (error) g_error_free(error);
    if (!uri) return VFW_E_NOT_FOUND;
    GstElement* playbin = gst_element_factory_make("playbin", nullptr);
    GstElement* videoSink = gst_element_factory_make("appsink", nullptr);
    if (!playbin || !videoSink) {
        g_free(uri);
        if (playbin) gst_object_unref(playbin);
        if (videoSink) gst_object_unref(videoSink);
        return E_FAIL;
    }
    GstCaps* caps = gst_caps_new_simple("video/x-raw", "format", G_TYPE_STRING, "BGRx", nullptr);
    g_object_set(videoSink, "caps", caps, "sync", TRUE, "max-buffers", 2u, "drop", TRUE, nullptr);
    gst_caps_unref(caps);
    GstAppSinkCallbacks callbacks{};
    callbacks.new_preroll = OnPreroll;
    callbacks.new_sample = OnNewSample;
    gst_app_sink_set_callbacks(GST_APP_SINK(videoSink), &callbacks, m_frames.get(), nullptr);
    g_object_set(playbin, "uri", uri, "flags", kPlayFlags, "video-sink", videoSink, "volume",
                 LinearVolume(m_volume), nullptr);
    g_free(uri);
    if (GstElement* audioSink = MakeAudioSink())
        g_object_set(playbin, "audio-sink", audioSink, nullptr);
    m_playbin = static_cast<GstElement*>(gst_object_ref_sink(playbin));

    bool ok =
        gst_element_set_state(m_playbin, GST_STATE_PAUSED) != GST_STATE_CHANGE_FAILURE && Settle();
    if (ok) {
        gint videos = 0, audios = 0;
        g_object_get(m_playbin, "n-video", &videos, "n-audio", &audios, nullptr);
        m_videoStreams = videos;
        m_audioStreams = audios;
        ok = videos > 0 || audios > 0;
    }
    if (!ok) {
        gst_element_set_state(m_playbin, GST_STATE_NULL);
        gst_object_unref(m_playbin);
        m_playbin = nullptr;
        m_videoStreams = m_audioStreams = 0;
        return VFW_E_UNKNOWN_FILE_TYPE;
    }
    gint64 duration = 0;
    if (gst_element_query_duration(m_playbin, GST_FORMAT_TIME, &duration) && duration > 0)
        m_duration = ToMediaTime(duration);
    m_stop = m_duration;
    m_prerolledAt = 0;
    m_rendered = true;
    return S_OK;
}

bool CFilterGraph::Seek(REFERENCE_TIME t, REFERENCE_TIME stop) {
    const auto flags = GstSeekFlags(GST_SEEK_FLAG_FLUSH | GST_SEEK_FLAG_ACCURATE);
    return gst_element_seek(m_playbin, 1.0, GST_FORMAT_TIME, flags, GST_SEEK_TYPE_SET,
                            ToNanoseconds(t), stop < 0 ? GST_SEEK_TYPE_NONE : GST_SEEK_TYPE_SET,
                            stop < 0 ? GST_CLOCK_TIME_NONE : ToNanoseconds(stop));
}

uint64_t CFilterGraph::FramesDelivered() {
    std::lock_guard hold(m_frames->lock);
    return m_frames->frames;
}

REFERENCE_TIME CFilterGraph::FrameDuration() {
    std::lock_guard hold(m_frames->lock);
    if (m_frames->fpsN <= 0) return 400000; // 25 per second when the stream states no rate
    return std::max<REFERENCE_TIME>(1, REFERENCE_TIME(10000000) * m_frames->fpsD / m_frames->fpsN);
}

bool CFilterGraph::HoldFrame(REFERENCE_TIME at) {
    if (at == m_prerolledAt) return true; // that frame shows already
    m_prerolledAt = -1;
    const uint64_t before = FramesDelivered();
    if (!Seek(at, -1) || !Settle()) return false;
    DrainBus();
    if (m_videoStreams == 0 || FramesDelivered() != before) {
        m_prerolledAt = at;
        return true;
    }
    // No frame starts at or covers `at`: it lies past the last picture (the
    // sound lasts longer). Step back until the last picture is found.
    for (REFERENCE_TIME back = FrameDuration(); back > 0; back *= 2) {
        const REFERENCE_TIME target = std::max<REFERENCE_TIME>(0, at - back);
        if (!Seek(target, -1) || !Settle()) return false;
        DrainBus();
        if (FramesDelivered() != before || target == 0) break;
    }
    return true;
}

REFERENCE_TIME CFilterGraph::QueryPosition() {
    DrainBus();
    if (m_holding) return m_heldAt;
    if (m_atEnd) return m_stop; // the end of the segment played
    gint64 ns = 0;
    if (!gst_element_query_position(m_playbin, GST_FORMAT_TIME, &ns) || ns < 0) return m_heldAt;
    return std::min(ToMediaTime(ns), m_duration > 0 ? m_duration : ToMediaTime(ns));
}

HRESULT CFilterGraph::Run() {
    std::lock_guard hold(m_lock);
    if (!m_rendered) return VFW_E_NOT_CONNECTED;
    m_running = true;
    if (m_holding) return S_OK; // running, at a stop position equal to the current one
    m_prerolledAt = -1;
    m_endShown = false;
    return gst_element_set_state(m_playbin, GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE ? E_FAIL
                                                                                           : S_OK;
}

HRESULT CFilterGraph::Pause() {
    std::lock_guard hold(m_lock);
    if (!m_rendered) return VFW_E_NOT_CONNECTED;
    m_running = false;
    return gst_element_set_state(m_playbin, GST_STATE_PAUSED) == GST_STATE_CHANGE_FAILURE ? E_FAIL
                                                                                          : S_OK;
}

// A stopped file graph keeps its position and shows its frame: paused.
HRESULT CFilterGraph::Stop() {
    return Pause();
}

HRESULT CFilterGraph::GetState(LONG msTimeout, OAFilterState* pfs) {
    if (!pfs) return E_POINTER;
    std::lock_guard hold(m_lock);
    if (!m_rendered) {
        *pfs = State_Stopped;
        return S_OK;
    }
    *pfs = m_running ? State_Running : State_Paused;
    GstState state, pending;
    const GstClockTime wait =
        msTimeout < 0 ? GST_CLOCK_TIME_NONE : GstClockTime(msTimeout) * GST_MSECOND;
    const GstStateChangeReturn result = gst_element_get_state(m_playbin, &state, &pending, wait);
    if (result == GST_STATE_CHANGE_FAILURE) return E_FAIL;
    return result == GST_STATE_CHANGE_ASYNC ? VFW_S_STATE_INTERMEDIATE : S_OK;
}

HRESULT CFilterGraph::GetDuration(LONGLONG* pDuration) {
    if (!pDuration) return E_POINTER;
    std::lock_guard hold(m_lock);
    *pDuration = m_duration;
    return m_rendered ? S_OK : VFW_E_NOT_CONNECTED;
}

HRESULT CFilterGraph::GetAvailable(LONGLONG* pEarliest, LONGLONG* pLatest) {
    std::lock_guard hold(m_lock);
    if (pEarliest) *pEarliest = 0;
    if (pLatest) *pLatest = m_duration;
    return m_rendered ? S_OK : VFW_E_NOT_CONNECTED;
}

HRESULT CFilterGraph::GetCurrentPosition(LONGLONG* pCurrent) {
    if (!pCurrent) return E_POINTER;
    std::lock_guard hold(m_lock);
    *pCurrent = 0;
    if (!m_rendered) return VFW_E_NOT_CONNECTED;
    *pCurrent = QueryPosition();
    return S_OK;
}

HRESULT CFilterGraph::GetStopPosition(LONGLONG* pStop) {
    if (!pStop) return E_POINTER;
    std::lock_guard hold(m_lock);
    *pStop = m_stop;
    return m_rendered ? S_OK : VFW_E_NOT_CONNECTED;
}

HRESULT CFilterGraph::SetPositions(LONGLONG* pCurrent, DWORD dwCurrentFlags, LONGLONG* pStop,
                                   DWORD dwStopFlags) {
    const DWORD currentMode = dwCurrentFlags & AM_SEEKING_PositioningBitsMask;
    const DWORD stopMode = dwStopFlags & AM_SEEKING_PositioningBitsMask;
    for (DWORD mode : {currentMode, stopMode})
        if (mode != AM_SEEKING_NoPositioning && mode != AM_SEEKING_AbsolutePositioning)
            return E_NOTIMPL;
    if ((currentMode && !pCurrent) || (stopMode && !pStop)) return E_POINTER;
    std::lock_guard hold(m_lock);
    if (!m_rendered) return VFW_E_NOT_CONNECTED;

    // An end reached before this call belongs to the segment it replaces.
    DrainBus();
    // The segment being played runs to the end of a stream of known length.
    const bool toTheEnd = !m_holding && m_duration > 0 && m_stop >= m_duration;
    bool endShown = m_endShown || (m_atEnd && toTheEnd);
    const bool playing = m_running && toTheEnd && !m_atEnd && !m_error;
    const REFERENCE_TIME current =
        std::clamp(currentMode ? *pCurrent : QueryPosition(), REFERENCE_TIME(0), m_duration);
    const REFERENCE_TIME stop =
        std::clamp(stopMode ? *pStop : m_stop, REFERENCE_TIME(0), m_duration);
    m_stop = stop;
    m_heldAt = current;
    m_atEnd = false;
    if (stop == current) {
        // Hold: preroll the frame at `current` and wait there.
        // Playing to the end and there but for the end's message: it is
        // waited for, where a seek would decode back to the last picture.
        if (!endShown && playing && current >= m_duration) endShown = AwaitEnd();
        m_holding = true;
        gst_element_set_state(m_playbin, GST_STATE_PAUSED);
        // At the end of the stream played to it, the last picture is the one
        // the end shows (a sink at its end pauses without a preroll).
        m_endShown = endShown && current >= m_duration;
        if (m_endShown) return S_OK;
        return HoldFrame(current) ? S_OK : E_FAIL;
    }
    const bool wasHolding = std::exchange(m_holding, false);
    m_endShown = false;
    // Playing on from the frame prerolled at `current` needs no seek.
    const bool prerolled = current == m_prerolledAt && stop >= m_duration;
    if (!prerolled) {
        m_prerolledAt = -1;
        if (!Seek(current, stop >= m_duration ? -1 : stop)) return E_FAIL;
    }
    // A running graph that held a frame plays on from the new position.
    if (m_running && wasHolding) {
        m_prerolledAt = -1;
        if (gst_element_set_state(m_playbin, GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE)
            return E_FAIL;
    }
    // A paused graph shows the new frame before the call returns.
    if (!m_running && !prerolled && !Settle()) return E_FAIL;
    return S_OK;
}

HRESULT CFilterGraph::put_WindowStyle(LONG style) {
    std::lock_guard hold(m_lock);
    if (HRESULT hr = NeedVideo(); FAILED(hr)) return hr;
    m_renderer.SetStyle(style);
    return S_OK;
}

HRESULT CFilterGraph::get_WindowStyle(LONG* pStyle) {
    if (!pStyle) return E_POINTER;
    std::lock_guard hold(m_lock);
    if (HRESULT hr = NeedVideo(); FAILED(hr)) return hr;
    *pStyle = m_renderer.Style();
    return S_OK;
}

HRESULT CFilterGraph::put_Visible(LONG visible) {
    std::lock_guard hold(m_lock);
    if (HRESULT hr = NeedVideo(); FAILED(hr)) return hr;
    m_renderer.SetVisible(visible != OAFALSE);
    return S_OK;
}

HRESULT CFilterGraph::get_Visible(LONG* pVisible) {
    if (!pVisible) return E_POINTER;
    std::lock_guard hold(m_lock);
    if (HRESULT hr = NeedVideo(); FAILED(hr)) return hr;
    *pVisible = m_renderer.Visible() ? OATRUE : OAFALSE;
    return S_OK;
}

HRESULT CFilterGraph::put_Owner(OAHWND owner) {
    std::lock_guard hold(m_lock);
    if (HRESULT hr = NeedVideo(); FAILED(hr)) return hr;
    return m_renderer.SetOwner(reinterpret_cast<HWND>(owner));
}

HRESULT CFilterGraph::get_Owner(OAHWND* pOwner) {
    if (!pOwner) return E_POINTER;
    std::lock_guard hold(m_lock);
    if (HRESULT hr = NeedVideo(); FAILED(hr)) return hr;
    *pOwner = reinterpret_cast<OAHWND>(m_renderer.Owner());
    return S_OK;
}

HRESULT CFilterGraph::SetWindowPosition(LONG left, LONG top, LONG width, LONG height) {
    if (width < 0 || height < 0) return E_INVALIDARG;
    std::lock_guard hold(m_lock);
    if (HRESULT hr = NeedVideo(); FAILED(hr)) return hr;
    m_renderer.SetPosition(RECT{left, top, left + width, top + height});
    return S_OK;
}

HRESULT CFilterGraph::GetWindowPosition(LONG* pLeft, LONG* pTop, LONG* pWidth, LONG* pHeight) {
    if (!pLeft || !pTop || !pWidth || !pHeight) return E_POINTER;
    std::lock_guard hold(m_lock);
    if (HRESULT hr = NeedVideo(); FAILED(hr)) return hr;
    const RECT r = m_renderer.Position();
    *pLeft = r.left;
    *pTop = r.top;
    *pWidth = r.right - r.left;
    *pHeight = r.bottom - r.top;
    return S_OK;
}

HRESULT CFilterGraph::put_Volume(LONG volume) {
    if (volume < kSilentVolume || volume > 0) return E_INVALIDARG;
    std::lock_guard hold(m_lock);
    if (m_rendered && m_audioStreams == 0) return E_NOTIMPL; // nothing to hear
    m_volume = volume;
    if (m_playbin) g_object_set(m_playbin, "volume", LinearVolume(volume), nullptr);
    return S_OK;
}

HRESULT CFilterGraph::get_Volume(LONG* pVolume) {
    if (!pVolume) return E_POINTER;
    std::lock_guard hold(m_lock);
    if (m_rendered && m_audioStreams == 0) return E_NOTIMPL;
    if (!m_playbin) {
        *pVolume = m_volume;
        return S_OK;
    }
    gdouble linear = 1.0;
    g_object_get(m_playbin, "volume", &linear, nullptr);
    *pVolume = DecibelVolume(linear);
    return S_OK;
}

HRESULT CFilterGraph::GetVideoSize(LONG* pWidth, LONG* pHeight) {
    if (!pWidth || !pHeight) return E_POINTER;
    std::lock_guard hold(m_lock);
    if (HRESULT hr = NeedVideo(); FAILED(hr)) return hr;
    std::lock_guard frameHold(m_frames->lock);
    if (m_frames->width <= 0) return VFW_E_NOT_CONNECTED;
    *pWidth = m_frames->width;
    *pHeight = m_frames->height;
    return S_OK;
}

HRESULT CFilterGraph::GetPreferredAspectRatio(LONG* pAspectX, LONG* pAspectY) {
    if (!pAspectX || !pAspectY) return E_POINTER;
    std::lock_guard hold(m_lock);
    if (HRESULT hr = NeedVideo(); FAILED(hr)) return hr;
    std::lock_guard frameHold(m_frames->lock);
    if (m_frames->width <= 0) return VFW_E_NOT_CONNECTED;
    // The picture's shape: the frame size times the pixel shape, reduced.
    int64_t x = int64_t(m_frames->width) * m_frames->parN;
    int64_t y = int64_t(m_frames->height) * m_frames->parD;
    const int64_t g = std::gcd(x, y);
    if (g > 0) {
        x /= g;
        y /= g;
    }
    if (x > LONG_MAX || y > LONG_MAX) return E_FAIL;
    *pAspectX = LONG(x);
    *pAspectY = LONG(y);
    return S_OK;
}

HRESULT CreateFilterGraph(REFIID riid, void** ppv) {
    if (!InitGStreamer()) {
        if (ppv) *ppv = nullptr;
        return E_FAIL;
    }
    return QvltCreateObject<CFilterGraph>(riid, ppv);
}

const CComClassRegistration g_filterGraphClass(CLSID_FilterGraph, CreateFilterGraph);

} // namespace

} // namespace qvlt::media
