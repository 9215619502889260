// Internal model of the GDI stand-in: 32-bit surfaces, the object table and
// device contexts. Shared with the window layer (window surfaces and DCs),
// never seen by module code.
#pragma once

#include <cstdlib>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "gdi/wingdi.h"

namespace qvlt::gdi {

// Pixel memory from malloc/calloc: a large calloc comes straight from fresh
// zero pages, so a black surface costs nothing until it is drawn on, and a
// filled one is written once rather than zeroed first.
struct FreePixels {
    void operator()(uint8_t* p) const { std::free(p); }
};
using PixelStore = std::unique_ptr<uint8_t[], FreePixels>;
// `bytes` of pixel memory, zeroed when asked; never null (an empty surface
// gets one byte). Throws std::bad_alloc like the containers it replaces.
PixelStore AllocatePixels(size_t bytes, bool zeroed);

// A 32-bit pixel plane, 0x00RRGGBB per pixel; rows may be stored bottom-up
// (DIB sections with a positive height).
struct Surface {
    int width = 0;
    int height = 0;
    int stride = 0; // bytes
    bool topDown = true;
    uint8_t* bits = nullptr;
    PixelStore owned;

    uint32_t* Row(int y) {
        return reinterpret_cast<uint32_t*>(bits +
                                           size_t(topDown ? y : height - 1 - y) * size_t(stride));
    }
};
using SurfacePtr = std::shared_ptr<Surface>;

// The one lock of the GDI layer: the object table and every pixel write.
// The window layer may take it while holding its own lock, never the reverse.
std::recursive_mutex& Lock();

SurfacePtr NewSurface(int width, int height, uint32_t fill);
// Resizes keeping the overlapping top-left pixels; new pixels get `fill`.
void ResizeSurface(Surface& s, int width, int height, uint32_t fill);

inline uint32_t ToPixel(COLORREF c) {
    return ((c & 0xFF) << 16) | (c & 0xFF00) | ((c >> 16) & 0xFF);
}
inline COLORREF ToColorRef(uint32_t p) {
    return ((p >> 16) & 0xFF) | (p & 0xFF00) | ((p & 0xFF) << 16);
}

// Device context on a window surface: origin and clip are surface coordinates.
HDC CreateWindowDc(const SurfacePtr& surface, HWND hwnd, POINT origin, RECT clip);
HWND DcWindow(HDC hdc);
// Colour of a brush handle, also of a COLOR_x + 1 class brush; false for a
// null brush or a foreign handle.
bool BrushColor(HBRUSH brush, COLORREF* color);
// Fills a rectangle (surface coordinates, clipped to the surface).
void FillSurface(Surface& s, RECT r, uint32_t pixel);

// The screen size behind GetDeviceCaps, told by the window layer, which knows
// the backend; 0 x 0 until then.
using ScreenSizeSource = SIZE (*)();
void SetScreenSizeSource(ScreenSizeSource source);

} // namespace qvlt::gdi
