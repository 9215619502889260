/*
 * Finds, adds and deletes the bar's buttons by name under one lock, and converts between rail
 * pixels and media position and between slider pixels, volume percent and hundredths of a decibel.
 * Registering or deleting changes the map inside the lock and destroys the old button after the
 * lock is released. The conversions keep no state.
 */
#include "module/player/MediaControls.h"

#include <algorithm>
#include <cmath>
#include <mutex>

#include "module/toolkit/SkinButton.h"

const MediaButtonDef g_MediaButtons[7] = {
    {"Play", 16, 2, 12, 12, "MEDIACNTL_BT_PLAY", IDC_MEDIA_PLAY, "Push"},
    {"Stop", 16, 2, 12, 12, "MEDIACNTL_BT_STOP", IDC_MEDIA_STOP, "Push"},
    {"Back", 288, 2, 15, 12, "MEDIACNTL_BT_BACK", IDC_MEDIA_BACK, "Push,Toggle"},
    {"Next", 303, 2, 15, 12, "MEDIACNTL_BT_FORE", IDC_MEDIA_NEXT, "Push,Toggle"},
    {"Volume", 2, 2, 12, 12, "MEDIACNTL_BT_VOLUME", IDC_MEDIA_VOLUME, "Push,Toggle"},
    {"Thumb", 34, 2, 12, 12, "MEDIACNTL_THUMB", IDC_MEDIA_THUMB, "Push,Toggle"},
    {nullptr, 0, 0, 0, 0, nullptr, 0, nullptr},
};

const MediaButtonDef g_VolumeThumbButton = {
    "VolumeThumb", 3, 2, 13, 12, "MEDIACNTL_VOLUMETHUMB", IDC_MEDIA_VOLUMETHUMB, "Push,Toggle"};

std::map<std::string, CSkinButton*> g_mapMediaControls;

namespace {
std::mutex g_controlsLock;
}

CSkinButton* FindMediaControl(const std::string& name) {
    std::lock_guard<std::mutex> guard(g_controlsLock);
    auto it = g_mapMediaControls.find(name);
    // The lock covers the lookup only; the pointer is valid until its name is registered again or
    // deleted.
    return it == g_mapMediaControls.end() ? nullptr : it->second;
}

void RegisterMediaControl(const std::string& name, CSkinButton* button) {
    CSkinButton* previous = nullptr;
    {
        std::lock_guard<std::mutex> guard(g_controlsLock);
        CSkinButton*& slot = g_mapMediaControls[name];
        previous = slot;
        slot = button;
    }
    // button must not be the one already held under this name, as that one is deleted here.
    delete previous;
}

void DeleteMediaControl(const std::string& name) {
    CSkinButton* button = nullptr;
    {
        std::lock_guard<std::mutex> guard(g_controlsLock);
        auto it = g_mapMediaControls.find(name);
        if (it == g_mapMediaControls.end()) return;
        button = it->second;
        g_mapMediaControls.erase(it);
    }
    delete button;
}

// The products are taken in 128 bits: a damaged file may claim a duration
// whose product with the rail length does not fit 64 bits.
int RailXFromPosition(int64_t pos, int64_t duration, int barWidth) {
    if (duration == 0) return kRailStart;
    // With a 480 pixel bar the length is 400, so position 25 of 100 gives 40 + 100 = 140.
    const __int128 length = barWidth - kRailStart - kRailEnd;
    const __int128 x = kRailStart + length * pos / duration;
    return int(std::clamp<__int128>(x, INT32_MIN, INT32_MAX));
}

int64_t RailPositionFromX(int x, int64_t duration, int barWidth) {
    const int64_t length = int64_t(barWidth) - kRailStart - kRailEnd;
    if (length <= 0) return 0;
    // x is not clamped: left of the rail the result is negative, right of it more than the
    // duration.
    return int64_t(__int128(int64_t(x) - kRailStart) * duration / length);
}

int VolumeFromSliderY(int y) {
    // y 10 gives 100 and y 109 gives 1, so the slider never yields 0.
    return 110 - std::clamp(y, 10, 109);
}

long VolumePercentToDecibels(int percent) {
    // log10 has no finite value at 0, so silence gets a fixed number; 1 % gives -4000.
    if (percent <= 0) return -9999;
    percent = std::min(percent, 100);
    // log10(p) - 2 keeps 1 % and 100 % exact.
    return long(std::trunc(2000.0 * (std::log10(double(percent)) - 2.0)));
}

int VolumeDecibelsToPercent(long decibels) {
    // 50 % becomes -602 and returns as 50.003, truncated to 50; -9999 returns as 0.
    return int(std::trunc(std::pow(10.0, double(decibels) / 2000.0 + 2.0)));
}
