// The media classes served by libraries of their own, loaded on first use so
// that programs that never play never load the media framework.
#include "media/dshow.h"

namespace {

const bool g_filterGraphServer =
    SUCCEEDED(QvltRegisterInprocServer(CLSID_FilterGraph, "QvltFilterGraph.dll"));

} // namespace
