// The media classes are made by libraries of their own: the multimedia-stream
// class by libqvlt_platform_mediaprobe.so, which carries FFmpeg, and the
// filter graph by libqvlt_platform_filtergraph.so, which carries GStreamer.
// The platform names each library as its class's in-process server, so the
// first creation loads it (its start-up registers the class) and a program
// that never probes or plays a movie never loads those frameworks.
#include "com/objbase.h"
#include "media/amstream.h"
#include "media/dshow.h"

namespace {

const HRESULT g_probeServer =
    QvltRegisterInprocServer(CLSID_AMMultiMediaStream, "qvlt_platform_mediaprobe.dll");
const HRESULT g_graphServer =
    QvltRegisterInprocServer(CLSID_FilterGraph, "qvlt_platform_filtergraph.dll");

} // namespace
