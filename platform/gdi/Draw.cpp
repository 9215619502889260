// Pixel operations: fills, lines, blits and DIB drawing onto 32-bit surfaces.
#include <algorithm>
#include <cstring>
#include <optional>

#include "gdi/GdiObjects.h"
#include "kernel/winerror.h"

namespace qvlt::gdi {
namespace {

// Logical coordinates of a DC to surface coordinates.
POINT ToSurface(const Dc* dc, int x, int y) {
    // Adds both the origin of the DC on its surface and the viewport offset. The result indexes
    // surface rows directly, so it must be compared with Clip(), which is in the same coordinates,
    // and never with the caller's logical values.
    return {x + dc->origin.x + dc->viewport.x, y + dc->origin.y + dc->viewport.y};
}

RECT Intersect(RECT a, RECT b) {
    RECT r{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
           std::min(a.bottom, b.bottom)};
    // Disjoint inputs collapse to an empty rectangle instead of an inverted one: 0..10 against
    // 20..30 gives left 20 and right 10, and right becomes 20. Loops over the result then simply
    // do not run.
    if (r.right < r.left) r.right = r.left;
    if (r.bottom < r.top) r.bottom = r.top;
    return r;
}

std::optional<uint32_t> BrushPixel(Dc* dc, HBRUSH brush) {
    uintptr_t v = reinterpret_cast<uintptr_t>(brush);
    // Windows lets a caller pass a system colour index plus one in place of a brush handle, so the
    // value 6 means GetSysColor(5). This must be tested before Get, since such a value is no real
    // handle.
    if (v >= 1 && v <= 31) return ToPixel(GetSysColor(int(v - 1)));
    auto* b = static_cast<Brush*>(Get(brush, Kind::Brush));
    // An invalid handle and a null brush look the same to callers: no colour, hence nothing to
    // paint.
    if (!b || b->null) return std::nullopt;
    return ToPixel(b->dc ? dc->dcBrush : b->color);
}

void FillLogical(Dc* dc, RECT r, uint32_t px) {
    if (!dc->surface) return;
    POINT a = ToSurface(dc, r.left, r.top), b = ToSurface(dc, r.right, r.bottom);
    FillSurface(*dc->surface, Intersect({a.x, a.y, b.x, b.y}, dc->Clip()), px);
}

void PlotSurface(Dc* dc, const RECT& clip, int x, int y, uint32_t px) {
    // The only bounds test before the write, so the clip passed in must lie within the surface.
    if (x >= clip.left && x < clip.right && y >= clip.top && y < clip.bottom)
        dc->surface->Row(y)[x] = px;
}

// A device-independent bitmap as a source of 0x00RRGGBB pixels, addressed by
// display row (0 = top of the picture) whatever its storage order.
struct DibReader {
    const uint8_t* bits = nullptr;
    int width = 0, height = 0, bpp = 0;
    bool topDown = false;
    int64_t stride = 0;
    uint32_t palette[256] = {};
    int colours = 0;
    uint32_t mask[3] = {};
    int shift[3] = {}, len[3] = {};

    bool Init(const BITMAPINFO* info, const void* data) {
        if (!info || !data) return false;
        const BITMAPINFOHEADER& h = info->bmiHeader;
        DibLayout layout;
        // INT32_MIN is refused because its negation, needed for the height below, does not fit in
        // an int.
        if (!DibLayoutOf(h, &layout) || h.biWidth <= 0 || h.biHeight == 0 ||
            h.biHeight == INT32_MIN)
            return false;
        bits = static_cast<const uint8_t*>(data);
        width = h.biWidth;
        height = h.biHeight < 0 ? -h.biHeight : h.biHeight;
        topDown = h.biHeight < 0;
        bpp = h.biBitCount;
        // Rows are padded to a multiple of four bytes. Three pixels at 24 bits are 72 bits, (72 +
        // 31) / 32 is 3, so the stride is 12 bytes, not 9. The arithmetic is 64-bit because width
        // times depth can exceed an int.
        stride = ((int64_t(width) * bpp + 31) / 32) * 4;
        const auto* start = reinterpret_cast<const uint8_t*>(info);
        switch (bpp) {
        case 1:
        case 4:
        case 8: {
            if (h.biCompression != BI_RGB) return false;
            colours = int(layout.colorCount);
            for (int i = 0; i < colours; ++i) {
                RGBQUAD q;
                std::memcpy(&q, start + layout.colors + 4 * i, 4);
                palette[i] = (uint32_t(q.rgbRed) << 16) | (uint32_t(q.rgbGreen) << 8) | q.rgbBlue;
            }
            return true;
        }
        case 24:
            return h.biCompression == BI_RGB;
        case 16:
        case 32: {
            if (h.biCompression == BI_BITFIELDS) {
                // Three consecutive 32-bit masks in the order red, green, blue, which Masked
                // relies on when it places the channels.
                std::memcpy(mask, start + layout.masks, 12);
            } else if (h.biCompression != BI_RGB) {
                return false;
            } else if (bpp == 16) {
                mask[0] = 0x7C00, mask[1] = 0x03E0, mask[2] = 0x001F;
            } else {
                mask[0] = 0xFF0000, mask[1] = 0x00FF00, mask[2] = 0x0000FF;
            }
            for (int c = 0; c < 3; ++c) {
                uint32_t m = mask[c];
                // The bit-scan builtins are undefined for zero, so an empty mask gets length 0 and
                // its channel reads as 0. For 0x7C00 the shift is 10 and the length is 32 - 17 -
                // 10 = 5.
                shift[c] = m ? __builtin_ctz(m) : 0;
                len[c] = m ? 32 - __builtin_clz(m) - shift[c] : 0;
            }
            return true;
        }
        default:
            return false;
        }
    }

    const uint8_t* StorageRow(int storageRow) const { return bits + stride * storageRow; }
    // Bottom-up storage is reversed here: with a height of 10, display row 0 is storage row 9.
    const uint8_t* DisplayRow(int y) const { return StorageRow(topDown ? y : height - 1 - y); }

    static uint32_t Expand(uint32_t v, int n) {
        if (n <= 0) return 0;
        // Widens or narrows an n-bit channel to 8 bits so that full intensity stays 255. Longer
        // channels keep their top 8 bits.
        if (n >= 8) return (v >> (n - 8)) & 0xFF;
        // From 4 to 7 bits the high bits are repeated in the low end: the 5-bit value 16 gives 128
        // | 4 = 132, and 31 gives 248 | 7 = 255.
        if (2 * n >= 8) return ((v << (8 - n)) | (v >> (2 * n - 8))) & 0xFF;
        // Below 4 bits one repetition cannot fill the byte, so the value is scaled: 2 of a 2-bit
        // channel becomes 2 * 255 / 3 = 170.
        return v * 255 / ((1u << n) - 1);
    }

    uint32_t Masked(uint32_t v) const {
        uint32_t out = 0;
        for (int c = 0; c < 3; ++c)
            out |= Expand((v & mask[c]) >> shift[c], len[c]) << (16 - 8 * c);
        return out;
    }

    uint32_t Pixel(const uint8_t* row, int x) const {
        switch (bpp) {
        case 1:
            // The leftmost pixel is the highest bit: x = 10 reads byte 1, shifted right by 5.
            return palette[std::min((row[x >> 3] >> (7 - (x & 7))) & 1, colours - 1)];
        case 4:
            // The even pixel of each pair sits in the high nibble.
            return palette[std::min((x & 1) ? row[x >> 1] & 0xF : row[x >> 1] >> 4, colours - 1)];
        case 8:
            // An index beyond the colour table reads as black.
            return row[x] < colours ? palette[row[x]] : 0;
        case 16:
            return Masked(uint32_t(row[2 * x]) | (uint32_t(row[2 * x + 1]) << 8));
        case 24:
            return (uint32_t(row[3 * x + 2]) << 16) | (uint32_t(row[3 * x + 1]) << 8) | row[3 * x];
        default: {
            uint32_t v;
            std::memcpy(&v, row + 4 * x, 4);
            return Masked(v);
        }
        }
    }
};

// Copies a source rectangle given in display rows (top = 0) of `src` onto a
// destination rectangle in surface coordinates, nearest neighbour, mirrored
// when the signs of the two sizes differ.
template <class Fetch>
void StretchOnto(Dc* dc, int dx, int dy, int dw, int dh, int sx, int sy, int sw, int sh, int srcW,
                 int srcH, Fetch fetch) {
    // Taken from the signs before they are normalised below; two negative sizes cancel out and
    // give no mirroring.
    bool mirrorX = (dw < 0) != (sw < 0), mirrorY = (dh < 0) != (sh < 0);
    // A negative size extends back from the start: position 100 with size -20 becomes 80 with size
    // 20. After these four lines the rectangles run forward and only the mirror flags remember the
    // direction.
    if (dw < 0) dx += dw, dw = -dw;
    if (dh < 0) dy += dh, dh = -dh;
    if (sw < 0) sx += sw, sw = -sw;
    if (sh < 0) sy += sh, sh = -sh;
    if (!dw || !dh || !sw || !sh || !dc->surface) return;
    RECT clip = Intersect(dc->Clip(), {dx, dy, dx + dw, dy + dh});
    for (int y = clip.top; y < clip.bottom; ++y) {
        int j = y - dy;
        if (mirrorY) j = dh - 1 - j;
        // Samples at the centre of the destination pixel. Stretching 2 rows to 4 maps j = 0, 1, 2,
        // 3 to (2j + 1) * 2 / 8 = 0, 0, 1, 1.
        int srow = sy + int((int64_t(2 * j + 1) * sh) / (2 * int64_t(dh)));
        // Destination pixels whose source lies outside the picture are left as they were. Because
        // of this test and the one for columns, fetch receives only coordinates inside srcW by
        // srcH and needs no check of its own.
        if (srow < 0 || srow >= srcH) continue;
        uint32_t* out = dc->surface->Row(y);
        for (int x = clip.left; x < clip.right; ++x) {
            int i = x - dx;
            if (mirrorX) i = dw - 1 - i;
            int scol = sx + int((int64_t(2 * i + 1) * sw) / (2 * int64_t(dw)));
            if (scol < 0 || scol >= srcW) continue;
            out[x] = fetch(scol, srow);
        }
    }
}

// Source of a blit: a 32-bit surface or a DIB section of another depth.
struct BlitSource {
    SurfacePtr surface;
    DibReader dib;
    bool useDib = false;
    POINT origin{0, 0};
    std::vector<uint32_t> copy; // when source and destination share a surface
    int copyW = 0;
};

bool MakeSource(Dc* src, BlitSource& out) {
    out.origin = {src->origin.x + src->viewport.x, src->origin.y + src->viewport.y};
    if (src->surface) {
        out.surface = src->surface;
        return true;
    }
    // A DC without a 32-bit surface can still be a source when it is a memory DC holding a DIB
    // section. The reader keeps only a pointer to the bitmap's bits, so the caller must go on
    // holding Lock() while it reads.
    Bitmap* bm = src->memory ? DcBitmap(src) : nullptr;
    if (!bm || !bm->dibSection) return false;
    out.useDib = out.dib.Init(reinterpret_cast<const BITMAPINFO*>(bm->info.data()), bm->Bits());
    return out.useDib;
}

} // namespace
} // namespace qvlt::gdi

using namespace qvlt::gdi;

int FillRect(HDC hdc, const RECT* rect, HBRUSH brush) {
    if (!rect) return 0;
    std::lock_guard lock(Lock());
    Dc* dc = GetDc(hdc);
    if (!dc) return 0;
    auto px = BrushPixel(dc, brush);
    if (!px) return 0;
    // A DC with no surface draws nothing, yet the call still reports success.
    FillLogical(dc, *rect, *px);
    return 1;
}

int FrameRect(HDC hdc, const RECT* r, HBRUSH brush) {
    if (!r || r->right <= r->left || r->bottom <= r->top) return 0;
    std::lock_guard lock(Lock());
    Dc* dc = GetDc(hdc);
    if (!dc) return 0;
    auto px = BrushPixel(dc, brush);
    if (!px) return 0;
    // The rectangle is half-open, so the last row and column are bottom - 1 and right - 1. The
    // strips overlap at the corners, which does no harm because a fill gives the same result
    // twice.
    FillLogical(dc, {r->left, r->top, r->right, r->top + 1}, *px);
    FillLogical(dc, {r->left, r->bottom - 1, r->right, r->bottom}, *px);
    FillLogical(dc, {r->left, r->top, r->left + 1, r->bottom}, *px);
    FillLogical(dc, {r->right - 1, r->top, r->right, r->bottom}, *px);
    return 1;
}

static std::optional<uint32_t> PenPixel(Dc* dc, int* width) {
    auto* p = static_cast<Pen*>(Peek(dc->pen, Kind::Pen));
    if (!p || p->style == PS_NULL) return std::nullopt;
    *width = p->width;
    return ToPixel(p->dc ? dc->dcPen : p->color);
}

// Bresenham from (x0, y0) to (x1, y1), the last point excluded as on Windows.
static void DrawLine(Dc* dc, int x0, int y0, int x1, int y1) {
    int width = 1;
    auto px = PenPixel(dc, &width);
    // No pen colour means a null or unavailable pen, and the line is skipped; LineTo still moves
    // the current position afterwards.
    if (!px || !dc->surface) return;
    RECT clip = dc->Clip();
    POINT a = ToSurface(dc, x0, y0), b = ToSurface(dc, x1, y1);
    int dx = std::abs(b.x - a.x), sx = a.x < b.x ? 1 : -1;
    // dy is kept negative, so that err can hold the balance of both axes in one sum.
    int dy = -std::abs(b.y - a.y), sy = a.y < b.y ? 1 : -1;
    int err = dx + dy, x = a.x, y = a.y;
    // Offsets of a square brush around each point: width 3 gives -1..1, width 2 gives 0..1, and
    // width 0 still gives the single offset 0.
    int lo = -(width - 1) / 2, hi = width / 2;
    while (x != b.x || y != b.y) {
        for (int oy = lo; oy <= hi; ++oy)
            for (int ox = lo; ox <= hi; ++ox)
                PlotSurface(dc, clip, x + ox, y + oy, *px);
        // Both tests use the value from before either step, so one pass may move in x and y
        // together. From (0, 0) to (4, 2), err starts at 2 and a one-pixel pen plots (0, 0), (1,
        // 1), (2, 1), (3, 2).
        int e2 = 2 * err;
        if (e2 >= dy) err += dy, x += sx;
        if (e2 <= dx) err += dx, y += sy;
    }
}

BOOL MoveToEx(HDC hdc, int x, int y, LPPOINT old) {
    std::lock_guard lock(Lock());
    Dc* dc = GetDc(hdc);
    if (!dc) return FALSE;
    if (old) *old = dc->pos;
    dc->pos = {x, y};
    return TRUE;
}

BOOL LineTo(HDC hdc, int x, int y) {
    std::lock_guard lock(Lock());
    Dc* dc = GetDc(hdc);
    if (!dc) return FALSE;
    DrawLine(dc, dc->pos.x, dc->pos.y, x, y);
    // The end point becomes the start of the next line, which plots it, since DrawLine leaves it
    // out.
    dc->pos = {x, y};
    return TRUE;
}

BOOL Rectangle(HDC hdc, int left, int top, int right, int bottom) {
    std::lock_guard lock(Lock());
    Dc* dc = GetDc(hdc);
    if (!dc) return FALSE;
    // The interior is filled first so that a wide pen's outline lies over it. A null brush leaves
    // the interior untouched.
    if (auto px = BrushPixel(dc, static_cast<HBRUSH>(dc->brush)))
        FillLogical(dc, {left + 1, top + 1, right - 1, bottom - 1}, *px);
    // Right and bottom are exclusive, so a rectangle 0..10 is outlined on 0..9. The four segments
    // run round in a loop, each starting at the end point the one before it left out, which closes
    // the corners.
    DrawLine(dc, left, top, right - 1, top);
    DrawLine(dc, right - 1, top, right - 1, bottom - 1);
    DrawLine(dc, right - 1, bottom - 1, left, bottom - 1);
    DrawLine(dc, left, bottom - 1, left, top);
    return TRUE;
}

COLORREF SetPixel(HDC hdc, int x, int y, COLORREF color) {
    std::lock_guard lock(Lock());
    Dc* dc = GetDc(hdc);
    if (!dc || !dc->surface) return CLR_INVALID;
    POINT p = ToSurface(dc, x, y);
    RECT clip = dc->Clip();
    if (p.x < clip.left || p.x >= clip.right || p.y < clip.top || p.y >= clip.bottom)
        return CLR_INVALID;
    dc->surface->Row(p.y)[p.x] = ToPixel(color);
    // Returns the colour asked for, without its top byte, and does not read it back from the
    // surface.
    return color & 0xFFFFFF;
}

COLORREF GetPixel(HDC hdc, int x, int y) {
    std::lock_guard lock(Lock());
    Dc* dc = GetDc(hdc);
    if (!dc || !dc->surface) return CLR_INVALID;
    POINT p = ToSurface(dc, x, y);
    RECT clip = dc->Clip();
    if (p.x < clip.left || p.x >= clip.right || p.y < clip.top || p.y >= clip.bottom)
        return CLR_INVALID;
    return ToColorRef(dc->surface->Row(p.y)[p.x]);
}

BOOL StretchBlt(HDC dst, int x, int y, int width, int height, HDC src, int srcX, int srcY,
                int srcWidth, int srcHeight, DWORD rop) {
    std::lock_guard lock(Lock());
    Dc* d = GetDc(dst);
    if (!d) return FALSE;
    // These operations need no source, so they are settled before the source DC is looked up, and
    // src may be null for them.
    if (rop == BLACKNESS || rop == WHITENESS || rop == PATCOPY) {
        std::optional<uint32_t> px = rop == BLACKNESS ? 0u
                                     : rop == WHITENESS
                                         ? 0xFFFFFFu
                                         : BrushPixel(d, static_cast<HBRUSH>(d->brush));
        if (px) FillLogical(d, {x, y, x + width, y + height}, *px);
        return TRUE;
    }
    Dc* s = GetDc(src);
    if (!s || rop != SRCCOPY) return FALSE;
    BlitSource bs;
    if (!MakeSource(s, bs)) return FALSE;
    POINT dp = ToSurface(d, x, y);
    int sx = srcX + bs.origin.x, sy = srcY + bs.origin.y;
    if (bs.useDib) {
        const DibReader& r = bs.dib;
        // The callback takes display rows and DisplayRow turns them into storage rows, so the
        // stretch need not know the DIB's row order.
        StretchOnto(d, dp.x, dp.y, width, height, sx, sy, srcWidth, srcHeight, r.width, r.height,
                    [&](int c, int row) { return r.Pixel(r.DisplayRow(row), c); });
        return TRUE;
    }
    Surface* ss = bs.surface.get();
    // Compares surfaces and not DCs, which also catches two DCs that draw on the same one.
    if (ss == d->surface.get()) {
        // Overlapping copy within one surface: read from a snapshot.
        std::vector<uint32_t> snap(size_t(ss->width) * size_t(ss->height));
        for (int row = 0; row < ss->height; ++row)
            std::memcpy(&snap[size_t(row) * ss->width], ss->Row(row), size_t(ss->width) * 4);
        StretchOnto(d, dp.x, dp.y, width, height, sx, sy, srcWidth, srcHeight, ss->width,
                    ss->height, [&](int c, int row) { return snap[size_t(row) * ss->width + c]; });
        return TRUE;
    }
    StretchOnto(d, dp.x, dp.y, width, height, sx, sy, srcWidth, srcHeight, ss->width, ss->height,
                [&](int c, int row) { return ss->Row(row)[c]; });
    return TRUE;
}

BOOL BitBlt(HDC dst, int x, int y, int width, int height, HDC src, int srcX, int srcY, DWORD rop) {
    if (rop == SRCCOPY && width > 0 && height > 0) {
        // Fast path: row copies between distinct 32-bit surfaces.
        std::lock_guard lock(Lock());
        Dc* d = GetDc(dst);
        Dc* s = GetDc(src);
        // Everything else, such as a DIB section of another depth or a copy within one surface,
        // falls through to StretchBlt. The guard's scope ends before that call, which takes Lock()
        // itself.
        if (d && s && d->surface && s->surface && d->surface != s->surface) {
            POINT dp = ToSurface(d, x, y), sp = ToSurface(s, srcX, srcY);
            // The destination is clipped first, carried over to the source, cut to the source
            // surface and carried back, so both sides shrink together. With dp.x = 10, sp.x = -5
            // and width 20, 10..30 maps to -5..15, is cut to 0..15 and returns as 15..30.
            RECT r = Intersect(d->Clip(), {dp.x, dp.y, dp.x + width, dp.y + height});
            // Keep the source inside its surface.
            RECT sr = {r.left - dp.x + sp.x, r.top - dp.y + sp.y, r.right - dp.x + sp.x,
                       r.bottom - dp.y + sp.y};
            sr = Intersect(sr, {0, 0, s->surface->width, s->surface->height});
            r = {sr.left - sp.x + dp.x, sr.top - sp.y + dp.y, sr.right - sp.x + dp.x,
                 sr.bottom - sp.y + dp.y};
            for (int row = r.top; row < r.bottom; ++row)
                std::memcpy(d->surface->Row(row) + r.left,
                            s->surface->Row(row - dp.y + sp.y) + (r.left - dp.x + sp.x),
                            size_t(r.right - r.left) * 4);
            return TRUE;
        }
    }
    return StretchBlt(dst, x, y, width, height, src, srcX, srcY, width, height, rop);
}

int StretchDIBits(HDC hdc, int xDest, int yDest, int destWidth, int destHeight, int xSrc, int ySrc,
                  int srcWidth, int srcHeight, const void* bits, const BITMAPINFO* info, UINT,
                  DWORD rop) {
    DibReader r;
    if (!r.Init(info, bits) || rop != SRCCOPY) return 0;
    std::lock_guard lock(Lock());
    Dc* dc = GetDc(hdc);
    if (!dc) return 0;
    // A bottom-up DIB has its origin at the lower-left corner: ySrc counts
    // from the bottom row up; a top-down DIB counts from the top.
    int sh = srcHeight < 0 ? -srcHeight : srcHeight;
    int syTop = srcHeight < 0 ? ySrc + srcHeight : ySrc;
    // Converts to display rows. For a bottom-up DIB 100 high, ySrc 10 and srcHeight 20 give 100 -
    // 10 - 20 = 70, that is rows 70 to 89.
    int top = r.topDown ? syTop : r.height - syTop - sh;
    // With a negative height the start is the far edge, because StretchOnto adds the negative size
    // back and keeps the mirroring: 70 + 20 = 90 returns to 70 there.
    int sy = srcHeight < 0 ? top + sh : top;
    POINT dp = ToSurface(dc, xDest, yDest);
    StretchOnto(dc, dp.x, dp.y, destWidth, destHeight, xSrc, sy, srcWidth, srcHeight, r.width,
                r.height, [&](int c, int row) { return r.Pixel(r.DisplayRow(row), c); });
    return sh;
}

int SetDIBitsToDevice(HDC hdc, int xDest, int yDest, DWORD width, DWORD height, int xSrc, int ySrc,
                      UINT startScan, UINT lines, const void* bits, const BITMAPINFO* info, UINT) {
    DibReader r;
    // Width and height are cast to LONG further down, so values beyond its positive range are
    // refused.
    if (!r.Init(info, bits) || lines == 0 || width > 0x7FFFFFFF || height > 0x7FFFFFFF) return 0;
    if (startScan >= UINT(r.height)) return 0;
    // Limits the band to the lines the picture has from startScan on. The unsigned subtraction
    // relies on the check above it.
    lines = std::min<UINT>(lines, UINT(r.height) - startScan);
    std::lock_guard lock(Lock());
    Dc* dc = GetDc(hdc);
    if (!dc) return 0;
    if (!dc->surface) return int(lines);
    // The source origin is the lower-left corner for either row order; the
    // buffer holds scan lines startScan .. startScan + lines - 1, numbered
    // from the bottom, stored in the DIB's own row order.
    POINT dp = ToSurface(dc, xDest, yDest);
    RECT clip = Intersect(dc->Clip(), {dp.x, dp.y, dp.x + LONG(width), dp.y + LONG(height)});
    for (int y = clip.top; y < clip.bottom; ++y) {
        // The top destination row shows the highest scan line: with ySrc 0 and height 10, row 0
        // takes scan 9 and row 9 takes scan 0.
        int64_t scan = int64_t(ySrc) + (int64_t(height) - 1 - (y - dp.y));
        if (scan < startScan || scan >= int64_t(startScan) + lines) continue;
        // The buffer holds just the band, so the index counts from the band's own edge and
        // DisplayRow, which assumes the full height, cannot be used. With startScan 4 and 3 lines,
        // scan 6 is row 0 when top-down and row 2 when bottom-up.
        int64_t index = r.topDown ? int64_t(startScan) + lines - 1 - scan : scan - startScan;
        const uint8_t* row = r.StorageRow(int(index));
        uint32_t* out = dc->surface->Row(y);
        for (int x = clip.left; x < clip.right; ++x) {
            int64_t col = int64_t(xSrc) + (x - dp.x);
            if (col < 0 || col >= r.width) continue;
            out[x] = r.Pixel(row, int(col));
        }
    }
    return int(lines);
}

BOOL PatBlt(HDC hdc, int x, int y, int width, int height, DWORD rop) {
    std::lock_guard lock(Lock());
    Dc* dc = GetDc(hdc);
    if (!dc) return FALSE;
    // A negative size extends left or up from the start, so the corner moves and the size turns
    // positive before clipping.
    if (width < 0) x += width, width = -width;
    if (height < 0) y += height, height = -height;
    if (!dc->surface || !width || !height) return TRUE;
    POINT a = ToSurface(dc, x, y);
    RECT r = Intersect({a.x, a.y, a.x + width, a.y + height}, dc->Clip());
    std::optional<uint32_t> brush = BrushPixel(dc, static_cast<HBRUSH>(dc->brush));
    uint32_t fill = 0, flip = 0;
    switch (rop) {
    case BLACKNESS:
        fill = 0;
        break;
    case WHITENESS:
        fill = 0xFFFFFF;
        break;
    case PATCOPY:
        if (!brush) return TRUE; // a null brush paints nothing
        fill = *brush;
        break;
    case DSTINVERT:
        flip = 0xFFFFFF;
        break;
    case PATINVERT:
        // A null brush has no pattern to combine, so the destination stays as it is.
        if (!brush) return TRUE;
        flip = *brush;
        break;
    default:
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    if (rop == DSTINVERT || rop == PATINVERT) {
        for (int row = r.top; row < r.bottom; ++row) {
            // Inverting needs the pixels already there, so it cannot go through FillSurface. The
            // mask keeps the unused top byte zero.
            uint32_t* p = dc->surface->Row(row);
            for (int col = r.left; col < r.right; ++col)
                p[col] = (p[col] ^ flip) & 0xFFFFFF;
        }
    } else {
        FillSurface(*dc->surface, r, fill);
    }
    return TRUE;
}

BOOL DrawFocusRect(HDC hdc, const RECT* rect) {
    if (!rect) return FALSE;
    std::lock_guard lock(Lock());
    Dc* dc = GetDc(hdc);
    if (!dc) return FALSE;
    if (!dc->surface || rect->right <= rect->left || rect->bottom <= rect->top) return TRUE;
    POINT a = ToSurface(dc, rect->left, rect->top);
    POINT b = ToSurface(dc, rect->right, rect->bottom);
    RECT clip = dc->Clip();
    // Dots on pixels whose distance along the outline is even, so the same
    // call draws and erases.
    auto flip = [&](int x, int y) {
        if (x < clip.left || x >= clip.right || y < clip.top || y >= clip.bottom) return;
        // Parity is measured from the rectangle's corner and not from the surface, so the dots
        // move with the rectangle and the top-left pixel is always one of them.
        if (((x - a.x) + (y - a.y)) % 2) return;
        uint32_t* p = dc->surface->Row(y) + x;
        *p = (*p ^ 0xFFFFFF) & 0xFFFFFF;
    };
    for (int x = a.x; x < b.x; ++x) {
        flip(x, a.y);
        // In a rectangle one pixel high both edges are the same row, and a second flip would undo
        // the first.
        if (b.y - 1 > a.y) flip(x, b.y - 1);
    }
    // Leaves out the top and bottom rows, whose corner pixels the loop above has already flipped.
    for (int y = a.y + 1; y < b.y - 1; ++y) {
        flip(a.x, y);
        if (b.x - 1 > a.x) flip(b.x - 1, y);
    }
    return TRUE;
}

int GetDIBits(HDC, HBITMAP bitmap, UINT start, UINT lines, LPVOID bits, LPBITMAPINFO info, UINT) {
    // A smaller header lacks fields that are read and written below.
    if (!info || info->bmiHeader.biSize < sizeof(BITMAPINFOHEADER)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    std::lock_guard lock(Lock());
    auto* bm = static_cast<Bitmap*>(Get(bitmap, Kind::Bitmap));
    if (!bm) return 0;
    // The bitmap as display rows of 0x00RRGGBB.
    DibReader dib;
    int srcW = 0, srcH = 0;
    if (bm->surface) {
        srcW = bm->surface->width;
        srcH = bm->surface->height;
    } else if (dib.Init(reinterpret_cast<const BITMAPINFO*>(bm->info.data()), bm->Bits())) {
        srcW = dib.width;
        srcH = dib.height;
    } else {
        return 0;
    }
    BITMAPINFOHEADER& h = info->bmiHeader;
    if (!bits) {
        // A query: the bitmap's own format, or the size in the format asked.
        if (h.biBitCount == 0) h.biBitCount = WORD(bm->surface ? 32 : bm->bpp);
        h.biWidth = srcW;
        // A positive height describes a bottom-up DIB, whatever the bitmap's own storage order.
        h.biHeight = srcH;
        h.biPlanes = 1;
        h.biCompression = BI_RGB;
        h.biSizeImage = DWORD(((int64_t(srcW) * h.biBitCount + 31) / 32) * 4 * srcH);
        return srcH;
    }
    if ((h.biBitCount != 24 && h.biBitCount != 32) || h.biCompression != BI_RGB || h.biWidth <= 0 ||
        h.biHeight == 0 || h.biHeight == INT32_MIN || h.biPlanes != 1) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    const int64_t dstW = h.biWidth, dstH = h.biHeight < 0 ? -int64_t(h.biHeight) : h.biHeight;
    const bool topDown = h.biHeight < 0;
    const int64_t stride = ((dstW * h.biBitCount + 31) / 32) * 4;
    if (int64_t(start) >= dstH) return 0;
    // Clamped to the lines the described DIB has left, so a larger request returns fewer lines and
    // not an error.
    const int64_t count = std::min<int64_t>(lines, dstH - int64_t(start));
    const int bytes = h.biBitCount / 8;
    auto* out = static_cast<uint8_t*>(bits);
    for (int64_t i = 0; i < count; ++i) {
        // Scan line `start + i` of the DIB: counted from the top when it is
        // top-down, from the bottom otherwise.
        int64_t display = topDown ? int64_t(start) + i : dstH - 1 - (int64_t(start) + i);
        // The first line requested goes to the start of the buffer, whatever start is.
        uint8_t* row = out + size_t(i * stride);
        std::memset(row, 0, size_t(stride));
        if (display >= srcH) continue;
        for (int64_t x = 0; x < dstW && x < srcW; ++x) {
            uint32_t px = bm->surface ? bm->surface->Row(int(display))[x]
                                      : dib.Pixel(dib.DisplayRow(int(display)), int(x));
            uint8_t* p = row + size_t(x * bytes);
            // DIB pixels are stored blue, green, red.
            p[0] = uint8_t(px);
            p[1] = uint8_t(px >> 8);
            p[2] = uint8_t(px >> 16);
        }
    }
    // Gives the size of the whole described image, not just of the lines copied.
    h.biSizeImage = DWORD(stride * dstH);
    return int(count);
}
