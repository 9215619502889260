// Entry points through which a backend (or a test) feeds native input into the
// window layer. Coordinates are screen coordinates.
#pragma once

#include <cstdint>
#include <vector>

#include "kernel/wintypes.h"

namespace qvlt::user {

void InputMouseMove(POINT screen);
// button: VK_LBUTTON, VK_RBUTTON or VK_MBUTTON.
void InputMouseButton(int button, bool down);
void InputMouseWheel(int delta);
// textFollows: the key's character arrives separately through InputChar (a
// native text event), so TranslateMessage makes none from this key.
void InputKey(UINT vk, bool down, bool textFollows = false);
void InputChar(char16_t ch);

// Composes a window with its visible descendants in z-order (children clipped
// to their parents' client areas) into `out`, rows top-down, 0x00RRGGBB.
bool Compose(HWND hwnd, std::vector<uint32_t>& out, int* width, int* height);
// Composes every visible top-level window onto a screen-sized picture.
bool ComposeScreen(std::vector<uint32_t>& out, int* width, int* height);

} // namespace qvlt::user
