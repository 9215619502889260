// The media control bar's fixed parts: the button table, the registry of the
// bar's buttons by name, and the arithmetic of the position rail and the
// volume slider.
#pragma once

#include <cstdint>
#include <map>
#include <string>

class CSkinButton;

struct MediaButtonDef {
    const char* name; // key in g_mapMediaControls; null ends the table
    int x, y;
    int width, height;
    const char* bitmap; // bitmap resource in the resource library
    int id;             // command id sent to the bar
    const char* style;  // CSkinButton::SetStyle text
};

enum : int {
    IDC_MEDIA_PLAY = 52043,
    IDC_MEDIA_STOP = 52044,
    IDC_MEDIA_BACK = 52045,
    IDC_MEDIA_NEXT = 52046,
    IDC_MEDIA_VOLUME = 52047,
    IDC_MEDIA_THUMB = 52048,
    IDC_MEDIA_VOLUMETHUMB = 52049,
};

// The six bar buttons in creation order, then the end row.
extern const MediaButtonDef g_MediaButtons[7];
// The pop-up's slider thumb, created while the volume pop-up is open.
extern const MediaButtonDef g_VolumeThumbButton;

// The bar's buttons by name; owns them.
extern std::map<std::string, CSkinButton*> g_mapMediaControls;
// The registered button, or null. The worker thread looks buttons up while
// the window's thread adds and removes the pop-up's thumb, so these three
// hold the registry's lock; the window's thread may walk the map itself.
CSkinButton* FindMediaControl(const std::string& name);
// Registers a button under its name; a button registered before under that
// name is deleted.
void RegisterMediaControl(const std::string& name, CSkinButton* button);
// Deletes the button and removes it from the registry.
void DeleteMediaControl(const std::string& name);

// The rail runs from kRailStart to B - kRailEnd of a bar B pixels wide.
constexpr int kRailStart = 40;
constexpr int kRailEnd = 40;
constexpr int kBarHeight = 16;
// One press of Back or Next, in 100 ns units (10 ms).
constexpr int64_t kMediaStep = 100000;

// Rail x of a position: 40 + (B - 80) * pos / duration, truncating; the
// rail's start when the duration is 0.
int RailXFromPosition(int64_t pos, int64_t duration, int barWidth);
// Position of a rail x: (x - 40) * duration / (B - 80), truncating; 0 while
// the rail has no length (B <= 80).
int64_t RailPositionFromX(int x, int64_t duration, int barWidth);
// Volume percent of a slider y in the pop-up: 110 - y, y clamped to 10..109.
int VolumeFromSliderY(int y);

// Percent (0..100) to hundredths of a decibel: 0 -> -9999, p -> 2000 log10(p / 100).
long VolumePercentToDecibels(int percent);
// Hundredths of a decibel to percent: 100 * 10^(v / 2000), truncating.
int VolumeDecibelsToPercent(long decibels);
