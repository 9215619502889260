// Control of the headless backend for tests and scripted runs: the virtual
// screen, injected input, the idle hook of message loops, and the composited
// pixels of windows.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "kernel/wintypes.h"

namespace qvlt::headless {

// True when the headless backend is the one running.
bool Active();
void SetScreenSize(int width, int height);
// The work area defaults to the whole screen.
void SetWorkArea(RECT area);

// Runs whenever a message loop of any thread finds its queue empty; it
// returns true when it did something (injected input, posted a message).
// An empty function removes the hook.
void SetIdleHook(std::function<bool()> hook);
// An idle hook that runs the steps in order, one per idle turn, and then
// does nothing: the way a test scripts a modal loop.
void SetIdleSteps(std::vector<std::function<void()>> steps);

void MouseMove(int screenX, int screenY);
// Moves the cursor to a point of a window's client area.
void MouseMoveTo(HWND hwnd, int clientX, int clientY);
void MouseButton(int button, bool down); // VK_LBUTTON, VK_RBUTTON, VK_MBUTTON
void Click(HWND hwnd, int clientX, int clientY);
void Wheel(int delta);
void Key(UINT vk, bool down);
void PressKey(UINT vk);
void Text(const std::u16string& text);

// The window and its visible descendants composed as on screen; pixels are
// 0x00RRGGBB, rows top-down, the whole window rectangle.
struct Picture {
    int width = 0;
    int height = 0;
    std::vector<uint32_t> pixels;
    uint32_t At(int x, int y) const { return pixels[size_t(y) * size_t(width) + size_t(x)]; }
};
Picture Capture(HWND hwnd);
Picture CaptureScreen();
// Writes an 8-bit RGB PNG; false on failure.
bool WritePng(const Picture& picture, const std::string& path);

// Pumps the calling thread's queue until it is empty (sent, posted, paint,
// due timers); returns the number of messages dispatched.
int PumpUntilIdle();

} // namespace qvlt::headless
