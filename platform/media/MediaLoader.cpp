// The multimedia-stream class is made by libqvlt_platform_mediaprobe.so, which
// carries FFmpeg. The platform names that library as the class's in-process
// server, so the first creation loads it (its start-up registers the class)
// and a program that never probes a movie or a sound never loads FFmpeg.
#include "com/objbase.h"
#include "media/amstream.h"

namespace {

const HRESULT g_server =
    QvltRegisterInprocServer(CLSID_AMMultiMediaStream, "qvlt_platform_mediaprobe.dll");

} // namespace
