// The heavy libraries stay out of a process until it needs them: windows on
// the headless backend load no SDL, only the first multimedia stream loads
// FFmpeg, only the first whole-picture decode the JPEG and TIFF codecs, only
// the first text the font engine.
#include <gtest/gtest.h>
#include <windows.h>

#include <fstream>
#include <string>

#include "media/amstream.h"

namespace {

// True when a shared object whose file name starts with `leaf` is mapped.
bool Mapped(const std::string& leaf) {
    std::ifstream maps("/proc/self/maps");
    std::string line;
    while (std::getline(maps, line)) {
        const size_t slash = line.rfind('/');
        if (slash != std::string::npos && line.compare(slash + 1, leaf.size(), leaf) == 0)
            return true;
    }
    return false;
}

const char* const kSdl[] = {"libqvlt_platform_sdl.so", "libSDL2"};
const char* const kFfmpeg[] = {"libqvlt_platform_mediaprobe.so", "libavformat", "libavcodec"};
// Test fixture builders link libturbojpeg themselves: only the platform's own
// codec library tells here.
const char* const kCodecs[] = {"libqvlt_platform_imagecodec.so"};
const char* const kFonts[] = {"libqvlt_platform_fonts.so", "libfontconfig", "libfreetype"};

} // namespace

TEST(LoadOnDemand, HeavyLibrariesLoadOnlyWithTheFirstTextMultimediaStreamOrRealDisplay) {
    ASSERT_TRUE(Mapped("libqvlt_platform.so")); // the maps are read right
    for (const char* library : kCodecs)
        EXPECT_FALSE(Mapped(library)) << library;
    for (const char* library : kFonts)
        EXPECT_FALSE(Mapped(library)) << library;
    for (const char* library : kSdl)
        EXPECT_FALSE(Mapped(library)) << library;
    for (const char* library : kFfmpeg)
        EXPECT_FALSE(Mapped(library)) << library;

    HWND window = CreateWindowExW(0, u"STATIC", u"shown", WS_POPUP | WS_VISIBLE, 0, 0, 40, 20,
                                  nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(nullptr, window);
    UpdateWindow(window); // draws the text
    DestroyWindow(window);
    for (const char* library : kFonts)
        EXPECT_TRUE(Mapped(library)) << library;
    for (const char* library : kSdl)
        EXPECT_FALSE(Mapped(library)) << library;
    for (const char* library : kFfmpeg)
        EXPECT_FALSE(Mapped(library)) << library;

    IAMMultiMediaStream* stream = nullptr;
    ASSERT_EQ(S_OK, CoCreateInstance(CLSID_AMMultiMediaStream, nullptr, CLSCTX_INPROC_SERVER,
                                     IID_PPV_ARGS(&stream)));
    stream->Release();
    for (const char* library : kFfmpeg)
        EXPECT_TRUE(Mapped(library)) << library;
    for (const char* library : kSdl)
        EXPECT_FALSE(Mapped(library)) << library;
}
