// Entry points through which a backend (or a test) feeds native input into the
// window layer and reads what it shows. Coordinates are screen coordinates.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "kernel/wintypes.h"

namespace qvlt::user {

void InputMouseMove(POINT screen);
// button: VK_LBUTTON, VK_RBUTTON or VK_MBUTTON.
void InputMouseButton(int button, bool down);
void InputMouseWheel(int delta);
// text: what the native side typed with this key (layout and input method
// applied). A key-down that carries text makes exactly that text when it is
// translated, and none when a PreTranslateMessage consumes it.
void InputKey(UINT vk, bool down, const std::u16string* text = nullptr);
void InputChar(char16_t ch);

// What a backend needs of a top-level window, read under the window layer's
// lock: a backend thread must never wait for the window's own thread (as
// GetWindowText would, by sending).
struct TopLevelState {
    bool exists = false; // a live top-level window
    bool visible = false;
    RECT rect{};
    DWORD style = 0;
    DWORD exStyle = 0;
    std::u16string title;
};
TopLevelState QueryTopLevel(HWND hwnd);
// The IDC_* id of a cursor made by LoadCursor(NULL, IDC_*); null otherwise.
LPCWSTR SystemCursorId(HCURSOR cursor);

// Composes a window with its visible descendants in z-order (children clipped
// to their parents' client areas) into `out`, rows top-down, 0x00RRGGBB.
bool Compose(HWND hwnd, std::vector<uint32_t>& out, int* width, int* height);
// Composes every visible top-level window onto a screen-sized picture.
bool ComposeScreen(std::vector<uint32_t>& out, int* width, int* height);

} // namespace qvlt::user
