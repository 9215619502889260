// GDI objects behind handles; used by the gdi files only.
#pragma once

#include "gdi/GdiInternal.h"

namespace qvlt::gdi {

enum class Kind { None, Dc, Bitmap, Brush, Pen, Font };

struct Object {
    virtual ~Object() = default;
    Kind kind = Kind::None;
    bool stock = false;
    int selectedIn = 0; // DCs holding it selected
};

struct Bitmap : Object {
    // 32-bit bitmaps draw through `surface`; DIB sections of other depths keep
    // their raw rows in `raw` with the header (and colour table) in `info`.
    SurfacePtr surface;
    int bpp = 32;
    std::vector<uint8_t> info; // BITMAPINFOHEADER + masks/colours, for DIB sections
    std::vector<uint8_t> raw;
    bool dibSection = false;
    uint8_t* Bits() { return surface ? surface->bits : raw.data(); }
};

struct Brush : Object {
    bool null = false;
    bool dc = false; // DC_BRUSH: colour of the DC
    COLORREF color = 0;
};

struct Pen : Object {
    int style = PS_SOLID;
    int width = 1;
    bool dc = false;
    COLORREF color = 0;
};

struct Font : Object {
    LOGFONTW log{};
};

struct DcState {
    HGDIOBJ bitmap = nullptr;
    HGDIOBJ brush = nullptr;
    HGDIOBJ pen = nullptr;
    HGDIOBJ font = nullptr;
    COLORREF text = 0;
    COLORREF bk = 0xFFFFFF;
    int bkMode = OPAQUE;
    int stretchMode = BLACKONWHITE;
    UINT textAlign = TA_LEFT | TA_TOP;
    POINT pos{0, 0};
    POINT viewport{0, 0};
    COLORREF dcBrush = 0xFFFFFF;
    COLORREF dcPen = 0;
};

struct Dc : Object, DcState {
    SurfacePtr surface; // the window's surface, or the selected bitmap's
    HWND hwnd = nullptr;
    bool memory = false;
    POINT origin{0, 0}; // surface position of logical (0, 0)
    RECT clip{0, 0, 0, 0};
    bool clipAll = true; // memory DCs clip to the whole bitmap
    std::vector<DcState> saved;

    // Clip rectangle in surface coordinates, inside the surface.
    RECT Clip() const;
};

// Where the parts after a BITMAPINFO's header start. The three colour masks of
// BI_BITFIELDS sit at offset 40 in every header of the family: inside a
// V2-V5 header, right after a 40-byte one. The colour table follows the
// header (and the masks a 40-byte header keeps outside it).
struct DibLayout {
    size_t masks = 40;
    size_t colors = 40;
    size_t colorCount = 0; // colour table entries of a 1, 4 or 8-bit DIB
};
// False for a header size outside the family (40, 52, 56, 108, 124 bytes).
bool DibLayoutOf(const BITMAPINFOHEADER& h, DibLayout* out);

// Lock() held for all of these. The object of a handle if it is of `kind`;
// otherwise null with ERROR_INVALID_HANDLE.
Object* Get(HGDIOBJ h, Kind kind);
Dc* GetDc(HDC h);
// As Get, leaving the last error alone: for handles a DC keeps selected.
Object* Peek(HGDIOBJ h, Kind kind);
// The new handle; null when the table is full.
HGDIOBJ Insert(std::unique_ptr<Object> obj);
Bitmap* DcBitmap(Dc* dc);
const LOGFONTW& DcFont(Dc* dc);

} // namespace qvlt::gdi
