// The media classes live in libraries of their own: a program that only
// probes files never loads the playback framework.
#include "com/comptr.h"
#include "media/dshow.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <dlfcn.h>

namespace {

bool Loaded(const char* soname) {
    void* handle = dlopen(soname, RTLD_LAZY | RTLD_NOLOAD);
    if (handle) dlclose(handle);
    return handle != nullptr;
}

TEST(TheFilterGraphClass, isServedByALibraryLoadedOnItsFirstCreation) {
    EXPECT_FALSE(Loaded("libgstreamer-1.0.so.0"));
    EXPECT_EQ(nullptr, GetModuleHandleA("qvlt_platform_filtergraph.dll"));
    CComPtr<IGraphBuilder> graph;
    ASSERT_EQ(S_OK, graph.CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER));
    EXPECT_NE(nullptr, GetModuleHandleA("qvlt_platform_filtergraph.dll"));
    EXPECT_TRUE(Loaded("libgstreamer-1.0.so.0"));
    CComPtr<IMediaSeeking> seeking;
    EXPECT_EQ(S_OK, graph.QueryInterface(&seeking));
}

} // namespace
