// GDI object table, stock objects, device contexts, bitmaps and DIB sections.
#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <new>
#include <utility>

#include "gdi/GdiObjects.h"
#include "kernel/HandleTable.h"

namespace qvlt::gdi {
namespace {

using ObjectTable = HandleTable<Object, HandleKind::Gdi>;

// Keeps GDI objects behind handles and carries out the calls that create, select, query and delete
// them. A creating call builds an object, sets its kind and passes it to Insert; later calls turn
// the handle back into a pointer and check the kind before casting. A device context stores
// handles rather than pointers, plus a shared reference to the surface it draws on, and selection
// counts tell DeleteObject what is still in use. Calls that touch the table hold the recursive
// Lock(), which lets them call one another; the internal helpers expect it to be held already.
struct Table {
    ObjectTable objects{ERROR_INVALID_HANDLE};
    // Indexed by the stock object number. Numbers that InitStock does not fill stay null, and
    // GetStockObject returns them as null.
    HGDIOBJ stock[20] = {};
    // Filled one by one as GetSysColorBrush is asked for each colour.
    HGDIOBJ sysBrush[32] = {};
    // The 1 x 1 bitmap a new memory DC starts with.
    HGDIOBJ defaultBitmap = nullptr;
};

Table& T() {
    static Table t;
    return t;
}

uintptr_t ValueOf(HGDIOBJ h) {
    return reinterpret_cast<uintptr_t>(h);
}

// Entries are removed only under Lock(), so a pointer taken under it stays
// valid until the caller releases it.
Object* Lookup(HGDIOBJ h) {
    return T().objects.Find(ValueOf(h)).get();
}

// The `stock` mark makes DeleteObject report success without removing the entry, so a shared brush
// survives callers that delete it.
HGDIOBJ MakeStockBrush(COLORREF c, bool null = false, bool dc = false) {
    auto b = std::make_unique<Brush>();
    b->kind = Kind::Brush;
    b->stock = true;
    b->color = c;
    b->null = null;
    b->dc = dc;
    return Insert(std::move(b));
}

HGDIOBJ MakeStockPen(COLORREF c, int style, bool dc = false) {
    auto p = std::make_unique<Pen>();
    p->kind = Kind::Pen;
    p->stock = true;
    p->color = c;
    p->style = style;
    p->dc = dc;
    return Insert(std::move(p));
}

HGDIOBJ MakeStockFont(const char16_t* face, int height) {
    auto f = std::make_unique<Font>();
    f->kind = Kind::Font;
    f->stock = true;
    f->log.lfHeight = height;
    f->log.lfWeight = FW_NORMAL;
    f->log.lfCharSet = DEFAULT_CHARSET;
    // Stops at 31 characters. The LOGFONTW starts zeroed, so the last element remains the
    // terminator.
    for (int i = 0; face[i] && i < LF_FACESIZE - 1; ++i)
        f->log.lfFaceName[i] = face[i];
    return Insert(std::move(f));
}

void InitStock() {
    auto& t = T();
    // WHITE_BRUSH doubles as the "already done" mark. It is the first slot filled, and the lock
    // held by the callers keeps a second thread from seeing a half-filled table.
    if (t.stock[WHITE_BRUSH]) return;
    t.stock[WHITE_BRUSH] = MakeStockBrush(0xFFFFFF);
    t.stock[LTGRAY_BRUSH] = MakeStockBrush(0xC0C0C0);
    t.stock[GRAY_BRUSH] = MakeStockBrush(0x808080);
    t.stock[DKGRAY_BRUSH] = MakeStockBrush(0x404040);
    t.stock[BLACK_BRUSH] = MakeStockBrush(0x000000);
    t.stock[NULL_BRUSH] = MakeStockBrush(0, true);
    t.stock[WHITE_PEN] = MakeStockPen(0xFFFFFF, PS_SOLID);
    t.stock[BLACK_PEN] = MakeStockPen(0, PS_SOLID);
    t.stock[NULL_PEN] = MakeStockPen(0, PS_NULL);
    // The negative height asks for a 12-pixel em rather than a cell height. One font object stands
    // behind all the font numbers below, so they return the same handle.
    HGDIOBJ sysFont = MakeStockFont(u"IPAGothic", -12);
    for (int i : {OEM_FIXED_FONT, ANSI_FIXED_FONT, ANSI_VAR_FONT, SYSTEM_FONT, DEVICE_DEFAULT_FONT,
                  SYSTEM_FIXED_FONT, DEFAULT_GUI_FONT})
        t.stock[i] = sysFont;
    t.stock[DC_BRUSH] = MakeStockBrush(0xFFFFFF, false, true);
    t.stock[DC_PEN] = MakeStockPen(0, PS_SOLID, true);
    auto bm = std::make_unique<Bitmap>();
    bm->kind = Kind::Bitmap;
    bm->stock = true;
    bm->surface = NewSurface(1, 1, 0xFFFFFF);
    t.defaultBitmap = Insert(std::move(bm));
}

// Gives a DC its starting brush, pen and font without raising their selection counts. That is
// harmless because stock objects are never removed and Unselect stops at zero. The bitmap stays
// null here; only memory DCs get one.
void InitDc(Dc& dc) {
    InitStock();
    auto& t = T();
    dc.kind = Kind::Dc;
    dc.brush = t.stock[WHITE_BRUSH];
    dc.pen = t.stock[BLACK_PEN];
    dc.font = t.stock[SYSTEM_FONT];
}

// Decides which headers CreateDIBSection accepts. Colour masks are allowed only for 16 and 32
// bits, the depths where BI_BITFIELDS has a meaning.
bool ValidBitmapInfo(const BITMAPINFOHEADER& h) {
    if (h.biWidth <= 0 || h.biHeight == 0 || h.biPlanes != 1) return false;
    // INT32_MIN has no positive counterpart, so the negation that turns a top-down height into a
    // row count would overflow.
    if (h.biHeight == INT32_MIN) return false;
    switch (h.biBitCount) {
    case 1:
    case 4:
    case 8:
    case 24:
        return h.biCompression == BI_RGB;
    case 16:
    case 32:
        return h.biCompression == BI_RGB || h.biCompression == BI_BITFIELDS;
    default:
        return false;
    }
}

// Constant-initialised, so the window layer may set it during start-up.
std::atomic<ScreenSizeSource> g_screenSize{nullptr};

SIZE ScreenSize() {
    ScreenSizeSource source = g_screenSize.load();
    return source ? source() : SIZE{0, 0};
}

} // namespace

bool DibLayoutOf(const BITMAPINFOHEADER& h, DibLayout* out) {
    switch (h.biSize) {
    case 40:  // BITMAPINFOHEADER
    case 52:  // with the colour masks
    case 56:  // and the alpha mask
    case 108: // BITMAPV4HEADER
    case 124: // BITMAPV5HEADER
        break;
    default:
        return false;
    }
    DibLayout layout;
    // Only a 40-byte header keeps its three 4-byte masks outside itself, which moves the colours
    // to offset 52. Larger headers already count the masks in biSize.
    layout.colors = h.biSize + (h.biSize == 40 && h.biCompression == BI_BITFIELDS ? 12 : 0);
    if (h.biBitCount >= 1 && h.biBitCount <= 8) {
        const size_t room = size_t(1) << h.biBitCount;
        // Zero in biClrUsed means a full table, and larger counts are cut to what the depth can
        // index. For 8 bits, 0 gives 256, 16 gives 16 and 300 gives 256.
        layout.colorCount = h.biClrUsed ? std::min<size_t>(h.biClrUsed, room) : room;
    }
    *out = layout;
    return true;
}

std::recursive_mutex& Lock() {
    // Recursive because public calls nest: RestoreDC calls SelectObject, and GetObjectA calls
    // GetObjectW, with the lock already taken.
    static std::recursive_mutex m;
    return m;
}

PixelStore AllocatePixels(size_t bytes, bool zeroed) {
    // malloc(0) and calloc(0) may return null, which would look like a failed allocation, so at
    // least one byte is requested.
    bytes = std::max<size_t>(bytes, 1);
    void* p = zeroed ? std::calloc(bytes, 1) : std::malloc(bytes);
    if (!p) throw std::bad_alloc();
    return PixelStore(static_cast<uint8_t*>(p));
}

SurfacePtr NewSurface(int width, int height, uint32_t fill) {
    auto s = std::make_shared<Surface>();
    ResizeSurface(*s, width, height, fill);
    return s;
}

void ResizeSurface(Surface& s, int width, int height, uint32_t fill) {
    width = std::max(width, 0);
    height = std::max(height, 0);
    // An unchanged size keeps the pixels and ignores `fill`. The test of `bits` lets a new 0 x 0
    // surface through, so it still gets its one-byte store.
    if (width == s.width && height == s.height && s.bits) return;
    // Black comes zeroed from calloc; any other fill is written once below,
    // only where no old pixel is kept.
    PixelStore next = AllocatePixels(size_t(width) * size_t(height) * 4, fill == 0);
    auto* px = reinterpret_cast<uint32_t*>(next.get());
    // An empty surface has no rows to copy from.
    int cw = std::min(width, s.width), ch = cw > 0 ? std::min(height, s.height) : 0;
    for (int y = 0; y < height; ++y) {
        uint32_t* row = px + size_t(y) * size_t(width);
        int kept = 0;
        if (y < ch) {
            // Row() hides the old row order, so a bottom-up surface is copied the right way round
            // into the new top-down one.
            std::memcpy(row, s.Row(y), size_t(cw) * 4);
            kept = cw;
        }
        if (fill != 0) std::fill(row + kept, row + width, fill);
    }
    // The old store is freed here, after the last row was copied from it. Pointers taken from
    // `bits` before the resize are no longer valid afterwards.
    s.owned = std::move(next);
    s.bits = s.owned.get();
    s.width = width;
    s.height = height;
    s.stride = width * 4;
    s.topDown = true;
}

void FillSurface(Surface& s, RECT r, uint32_t pixel) {
    r.left = std::max<LONG>(r.left, 0);
    r.top = std::max<LONG>(r.top, 0);
    r.right = std::min<LONG>(r.right, s.width);
    r.bottom = std::min<LONG>(r.bottom, s.height);
    for (int y = r.top; y < r.bottom; ++y)
        std::fill(s.Row(y) + r.left, s.Row(y) + r.right, pixel);
}

// A DC without a surface, such as one holding a DIB section that is not 32-bit RGB, yields an
// empty rectangle, so there is nothing to draw on.
RECT Dc::Clip() const {
    RECT r{0, 0, 0, 0};
    if (!surface) return r;
    r = {0, 0, surface->width, surface->height};
    if (!clipAll) {
        r.left = std::max(r.left, clip.left);
        r.top = std::max(r.top, clip.top);
        r.right = std::min(r.right, clip.right);
        r.bottom = std::min(r.bottom, clip.bottom);
    }
    // Disjoint rectangles come out reversed and are collapsed to zero size. On a surface 100 wide,
    // a clip from 120 to 150 gives left 120 and right 100, and right then becomes 120.
    if (r.right < r.left) r.right = r.left;
    if (r.bottom < r.top) r.bottom = r.top;
    return r;
}

HGDIOBJ Insert(std::unique_ptr<Object> obj) {
    return reinterpret_cast<HGDIOBJ>(T().objects.Insert(std::move(obj)));
}

static void Remove(HGDIOBJ h) {
    T().objects.Remove(ValueOf(h));
}

Object* Get(HGDIOBJ h, Kind kind) {
    Object* o = Lookup(h);
    if (o && o->kind == kind) return o;
    // Sets the error for a live object of the wrong kind. For a handle without an object, the code
    // was given to the table when it was constructed.
    if (o) SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
}

Object* Peek(HGDIOBJ h, Kind kind) {
    Object* o = T().objects.Peek(ValueOf(h)).get();
    return o && o->kind == kind ? o : nullptr;
}

Dc* GetDc(HDC h) {
    return static_cast<Dc*>(Get(h, Kind::Dc));
}

Bitmap* DcBitmap(Dc* dc) {
    return static_cast<Bitmap*>(Peek(dc->bitmap, Kind::Bitmap));
}

const LOGFONTW& DcFont(Dc* dc) {
    auto* f = static_cast<Font*>(Peek(dc->font, Kind::Font));
    // A selected font whose handle no longer resolves is replaced by the system font. The returned
    // reference points into the table's object, so use it only while the lock is held.
    if (!f) f = static_cast<Font*>(Peek(T().stock[SYSTEM_FONT], Kind::Font));
    return f->log;
}

HDC CreateWindowDc(const SurfacePtr& surface, HWND hwnd, POINT origin, RECT clip) {
    std::lock_guard lock(Lock());
    auto dc = std::make_unique<Dc>();
    InitDc(*dc);
    // The DC shares ownership of the surface, so the pixels outlive the window's own reference,
    // and a resize of that Surface is seen through the DC too.
    dc->surface = surface;
    dc->hwnd = hwnd;
    dc->origin = origin;
    dc->clip = clip;
    // Window DCs clip to the rectangle given here; leaving this true would let them draw over the
    // whole surface.
    dc->clipAll = false;
    return static_cast<HDC>(Insert(std::move(dc)));
}

HWND DcWindow(HDC hdc) {
    std::lock_guard lock(Lock());
    auto* dc = static_cast<Dc*>(Peek(hdc, Kind::Dc));
    return dc ? dc->hwnd : nullptr;
}

bool BrushColor(HBRUSH brush, COLORREF* color) {
    uintptr_t v = reinterpret_cast<uintptr_t>(brush);
    // Small values are not table handles but a system colour index plus one: 1 means colour 0 and
    // 31 means colour 30, the last entry of GetSysColor. They are answered before the table is
    // consulted.
    if (v >= 1 && v <= 31) {
        *color = GetSysColor(int(v - 1));
        return true;
    }
    std::lock_guard lock(Lock());
    auto* b = static_cast<Brush*>(Peek(brush, Kind::Brush));
    if (!b || b->null) return false;
    *color = b->color;
    return true;
}

void SetScreenSizeSource(ScreenSizeSource source) {
    g_screenSize = source;
}

} // namespace qvlt::gdi

using namespace qvlt::gdi;

HDC CreateCompatibleDC(HDC) {
    std::lock_guard lock(Lock());
    auto dc = std::make_unique<Dc>();
    InitDc(*dc);
    dc->memory = true;
    dc->bitmap = T().defaultBitmap;
    // The DC always draws through `surface`, so it must be set together with the bitmap handle.
    dc->surface = static_cast<Bitmap*>(Get(dc->bitmap, Kind::Bitmap))->surface;
    return static_cast<HDC>(Insert(std::move(dc)));
}

static void Unselect(HGDIOBJ h) {
    // Peek is used because the object may already be gone, which is no error here. The count stops
    // at zero since starting objects were never counted.
    if (Object* o = T().objects.Peek(ValueOf(h)).get())
        o->selectedIn = std::max(0, o->selectedIn - 1);
}

BOOL DeleteDC(HDC hdc) {
    std::lock_guard lock(Lock());
    Dc* dc = GetDc(hdc);
    if (!dc) return FALSE;
    for (HGDIOBJ h : {dc->bitmap, dc->brush, dc->pen, dc->font})
        if (h) Unselect(h);
    Remove(hdc);
    return TRUE;
}

HBITMAP CreateCompatibleBitmap(HDC, int width, int height) {
    // The product is taken in 64 bits so it cannot overflow before the test. The limit is 2^28
    // pixels, or 1 GiB at four bytes each; 16384 x 16384 just fits.
    if (width <= 0 || height <= 0 || int64_t(width) * height > (int64_t(1) << 28)) return nullptr;
    std::lock_guard lock(Lock());
    auto bm = std::make_unique<Bitmap>();
    bm->kind = Kind::Bitmap;
    bm->surface = NewSurface(width, height, 0);
    return static_cast<HBITMAP>(Insert(std::move(bm)));
}

HBITMAP CreateBitmap(int width, int height, UINT planes, UINT bpp, const void* bits) {
    if (planes != 1 || bpp != 32) return CreateCompatibleBitmap(nullptr, width, height);
    HBITMAP h = CreateCompatibleBitmap(nullptr, width, height);
    if (h && bits) {
        std::lock_guard lock(Lock());
        auto* bm = static_cast<Bitmap*>(Get(h, Kind::Bitmap));
        // A plain copy is enough: a new surface is top-down with no padding, and 32-bit source
        // rows need none either.
        std::memcpy(bm->surface->bits, bits, size_t(width) * size_t(height) * 4);
    }
    return h;
}

HBITMAP CreateDIBSection(HDC, const BITMAPINFO* info, UINT, void** bits, HANDLE, DWORD) {
    // Cleared first, so the caller sees null on every failing path that follows.
    if (bits) *bits = nullptr;
    DibLayout layout;
    if (!info || !DibLayoutOf(info->bmiHeader, &layout) || !ValidBitmapInfo(info->bmiHeader))
        return nullptr;
    const BITMAPINFOHEADER& h = info->bmiHeader;
    int width = h.biWidth, height = h.biHeight < 0 ? -h.biHeight : h.biHeight;
    // Rows are padded to a multiple of four bytes. Three pixels of 24 bits are 72 bits, which
    // round up to three 32-bit words, or 12 bytes.
    int64_t stride = ((int64_t(width) * h.biBitCount + 31) / 32) * 4;
    // The limit of 1 GiB also guarantees that `stride` fits the int field of Surface, as the
    // height is at least 1.
    if (stride * height > (int64_t(1) << 30)) return nullptr;
    std::lock_guard lock(Lock());
    auto bm = std::make_unique<Bitmap>();
    bm->kind = Kind::Bitmap;
    bm->dibSection = true;
    bm->bpp = h.biBitCount;
    // Kept as a 40-byte header followed by its masks or colours, wherever the
    // caller's header had them.
    const auto* given = reinterpret_cast<const uint8_t*>(info);
    const bool masks = h.biCompression == BI_BITFIELDS;
    bm->info.assign(given, given + 40);
    if (masks) bm->info.insert(bm->info.end(), given + layout.masks, given + layout.masks + 12);
    bm->info.insert(bm->info.end(), given + layout.colors,
                    given + layout.colors + 4 * layout.colorCount);
    // The copied header may have announced a larger size. GetObjectW reads the masks at offset 40
    // of this buffer, which holds only for the 40-byte form.
    reinterpret_cast<BITMAPINFOHEADER*>(bm->info.data())->biSize = 40;
    // Only plain 32-bit RGB matches the pixel format of a Surface. Other depths, and 32-bit data
    // with masks, keep raw rows and have no surface.
    if (h.biBitCount == 32 && h.biCompression == BI_RGB) {
        auto s = std::make_shared<Surface>();
        s->width = width;
        s->height = height;
        s->stride = int(stride);
        s->topDown = h.biHeight < 0;
        s->owned = AllocatePixels(size_t(stride) * size_t(height), true);
        s->bits = s->owned.get();
        bm->surface = s;
    } else {
        bm->raw.assign(size_t(stride) * height, 0);
    }
    // The caller gets the bitmap's own memory, so what it writes there is what later calls read.
    if (bits) *bits = bm->Bits();
    return static_cast<HBITMAP>(Insert(std::move(bm)));
}

HGDIOBJ SelectObject(HDC hdc, HGDIOBJ obj) {
    std::lock_guard lock(Lock());
    Dc* dc = GetDc(hdc);
    Object* o = Lookup(obj);
    if (!dc || !o) return nullptr;
    HGDIOBJ* slot = nullptr;
    switch (o->kind) {
    case Kind::Bitmap: {
        // A window DC draws on its window's surface and takes no bitmap.
        if (!dc->memory) return nullptr;
        auto* bm = static_cast<Bitmap*>(o);
        // A bitmap may be in one DC at a time, but selecting it again into the DC that holds it is
        // allowed. The shared default bitmap is exempt, since many memory DCs hold it at once.
        if (bm->selectedIn && !bm->stock && dc->bitmap != obj) return nullptr;
        slot = &dc->bitmap;
        dc->surface = bm->surface; // null for DIB sections that are not 32-bit
        break;
    }
    case Kind::Brush:
        slot = &dc->brush;
        break;
    case Kind::Pen:
        slot = &dc->pen;
        break;
    case Kind::Font:
        slot = &dc->font;
        break;
    default:
        return nullptr;
    }
    HGDIOBJ old = *slot;
    // The old object is released before the new one is counted, so selecting the same object again
    // leaves its count unchanged.
    if (old) Unselect(old);
    *slot = obj;
    o->selectedIn++;
    return old;
}

BOOL DeleteObject(HGDIOBJ obj) {
    std::lock_guard lock(Lock());
    Object* o = Lookup(obj);
    if (!o || o->kind == Kind::Dc) return FALSE;
    if (o->stock) return TRUE;
    // Windows refuses to delete a bitmap still selected into a DC.
    if (o->selectedIn && o->kind == Kind::Bitmap) return FALSE;
    if (o->selectedIn) return TRUE; // deleted when deselected on Windows; kept here
    Remove(obj);
    return TRUE;
}

HGDIOBJ GetStockObject(int index) {
    std::lock_guard lock(Lock());
    // Done before the lookup because this may be the first GDI call of the program.
    InitStock();
    if (index < 0 || index >= 20) return nullptr;
    return T().stock[index];
}

HGDIOBJ GetCurrentObject(HDC hdc, UINT type) {
    std::lock_guard lock(Lock());
    Dc* dc = GetDc(hdc);
    if (!dc) return nullptr;
    switch (type) {
    case OBJ_BITMAP:
        return dc->bitmap;
    case OBJ_BRUSH:
        return dc->brush;
    case OBJ_PEN:
        return dc->pen;
    case OBJ_FONT:
        return dc->font;
    }
    return nullptr;
}

DWORD GetObjectType(HGDIOBJ obj) {
    std::lock_guard lock(Lock());
    Object* o = Lookup(obj);
    if (!o) return 0;
    switch (o->kind) {
    case Kind::Dc:
        // Memory and window DCs share one kind in the table and are told apart only by this flag.
        return static_cast<Dc*>(o)->memory ? OBJ_MEMDC : OBJ_DC;
    case Kind::Bitmap:
        return OBJ_BITMAP;
    case Kind::Brush:
        return OBJ_BRUSH;
    case Kind::Pen:
        return OBJ_PEN;
    case Kind::Font:
        return OBJ_FONT;
    default:
        return 0;
    }
}

int GetObjectW(HGDIOBJ obj, int size, LPVOID out) {
    std::lock_guard lock(Lock());
    Object* o = Lookup(obj);
    if (!o) return 0;
    switch (o->kind) {
    case Kind::Bitmap: {
        auto* bm = static_cast<Bitmap*>(o);
        DIBSECTION ds{};
        if (bm->dibSection) {
            std::memcpy(&ds.dsBmih, bm->info.data(), 40);
            // The DIB branch reads sizes from the stored header because `surface` is null for
            // depths other than 32-bit RGB. A top-down DIB has a negative height there, but BITMAP
            // reports it as positive.
            ds.dsBm.bmWidth = ds.dsBmih.biWidth;
            ds.dsBm.bmHeight = std::abs(ds.dsBmih.biHeight);
            if (ds.dsBmih.biCompression == BI_BITFIELDS)
                std::memcpy(ds.dsBitfields, bm->info.data() + 40, 12);
        } else {
            ds.dsBm.bmWidth = bm->surface->width;
            ds.dsBm.bmHeight = bm->surface->height;
        }
        ds.dsBm.bmPlanes = 1;
        ds.dsBm.bmBitsPixel = WORD(bm->bpp);
        ds.dsBm.bmWidthBytes = ((ds.dsBm.bmWidth * bm->bpp + 15) / 16) * 2;
        ds.dsBm.bmBits = bm->dibSection ? bm->Bits() : nullptr;
        // A DIB section fills a whole DIBSECTION if the buffer can hold one. Otherwise only the
        // leading BITMAP is copied, which works because dsBm is the first member. With a null
        // `out`, `size` still decides which length is returned.
        int want = (bm->dibSection && size >= int(sizeof(DIBSECTION))) ? int(sizeof(DIBSECTION))
                                                                       : int(sizeof(BITMAP));
        if (!out) return want;
        if (size < int(sizeof(BITMAP))) return 0;
        // DIB rows are padded to four bytes, not two: five pixels of 24 bits are 120 bits and take
        // 16 bytes.
        if (bm->dibSection) ds.dsBm.bmWidthBytes = ((ds.dsBm.bmWidth * bm->bpp + 31) / 32) * 4;
        std::memcpy(out, &ds, want);
        return want;
    }
    case Kind::Brush: {
        auto* b = static_cast<Brush*>(o);
        LOGBRUSH lb{UINT(b->null ? BS_NULL : BS_SOLID), b->color, 0};
        if (!out) return sizeof lb;
        if (size < int(sizeof lb)) return 0;
        std::memcpy(out, &lb, sizeof lb);
        return sizeof lb;
    }
    case Kind::Pen: {
        auto* p = static_cast<Pen*>(o);
        LOGPEN lp{UINT(p->style), {p->width, 0}, p->color};
        if (!out) return sizeof lp;
        if (size < int(sizeof lp)) return 0;
        std::memcpy(out, &lp, sizeof lp);
        return sizeof lp;
    }
    case Kind::Font: {
        auto* f = static_cast<Font*>(o);
        if (!out) return sizeof(LOGFONTW);
        // Unlike the other kinds, a font accepts a short buffer and fills as much of it as fits.
        int n = std::min<int>(size, sizeof(LOGFONTW));
        std::memcpy(out, &f->log, n);
        return n;
    }
    default:
        return 0;
    }
}

int GetObjectA(HGDIOBJ obj, int size, LPVOID out) {
    std::lock_guard lock(Lock());
    auto* f = static_cast<Font*>(Peek(obj, Kind::Font));
    // Only fonts contain text, so other kinds, and bad handles, get the same answer as from the
    // wide call.
    if (!f) return GetObjectW(obj, size, out);
    LOGFONTA a{};
    // Both structures have the same layout up to the face name, so the numeric fields are copied
    // in one piece. Name characters outside ASCII become question marks.
    std::memcpy(&a, &f->log, offsetof(LOGFONTA, lfFaceName));
    for (int i = 0; i < LF_FACESIZE; ++i)
        a.lfFaceName[i] = f->log.lfFaceName[i] < 0x80 ? char(f->log.lfFaceName[i]) : '?';
    if (!out) return sizeof a;
    int n = std::min<int>(size, sizeof a);
    std::memcpy(out, &a, n);
    return n;
}

int GetDeviceCaps(HDC hdc, int index) {
    switch (index) {
    case LOGPIXELSX:
    case LOGPIXELSY:
        return 96;
    case BITSPIXEL:
        return 32;
    case PLANES:
        return 1;
    case HORZRES:
        // Read without taking the GDI lock, as the source is an atomic pointer and the DC plays no
        // part in the answer.
        return ScreenSize().cx;
    case VERTRES:
        return ScreenSize().cy;
    }
    (void)hdc;
    return 0;
}

int SaveDC(HDC hdc) {
    std::lock_guard lock(Lock());
    Dc* dc = GetDc(hdc);
    if (!dc) return 0;
    // Copies only the DcState part of the DC. Its surface, origin, clip and window are not saved.
    // The returned level is the new depth, counted from 1.
    dc->saved.push_back(*dc);
    return int(dc->saved.size());
}

BOOL RestoreDC(HDC hdc, int saved) {
    std::lock_guard lock(Lock());
    Dc* dc = GetDc(hdc);
    if (!dc) return FALSE;
    int n = int(dc->saved.size());
    // Negative levels count back from the newest. With three saved states, -1 means level 3 and -2
    // means level 2.
    if (saved < 0) saved = n + 1 + saved;
    if (saved < 1 || saved > n) return FALSE;
    // Taken by value because the resize below destroys this entry along with the newer ones.
    DcState s = dc->saved[saved - 1];
    dc->saved.resize(saved - 1);
    // Going through SelectObject keeps the selection counts right. An object deleted since the
    // save is skipped, so the current one stays selected.
    for (HGDIOBJ h : {s.brush, s.pen, s.font})
        if (T().objects.Peek(ValueOf(h))) SelectObject(hdc, h);
    // Selecting the bitmap also brings back the surface that belongs to it. Window DCs are left
    // out because they have no bitmap to restore.
    if (dc->memory && s.bitmap && T().objects.Peek(ValueOf(s.bitmap))) SelectObject(hdc, s.bitmap);
    // Read back after selecting, since a handle may have been skipped or refused. The state copy
    // would otherwise put in handles that are not counted as selected here.
    HGDIOBJ b = dc->bitmap, br = dc->brush, p = dc->pen, f = dc->font;
    static_cast<DcState&>(*dc) = s;
    dc->bitmap = b;
    dc->brush = br;
    dc->pen = p;
    dc->font = f;
    return TRUE;
}

BOOL SetViewportOrgEx(HDC hdc, int x, int y, LPPOINT old) {
    std::lock_guard lock(Lock());
    Dc* dc = GetDc(hdc);
    if (!dc) return FALSE;
    if (old) *old = dc->viewport;
    dc->viewport = {x, y};
    return TRUE;
}

BOOL GetViewportOrgEx(HDC hdc, LPPOINT pt) {
    std::lock_guard lock(Lock());
    Dc* dc = GetDc(hdc);
    if (!dc || !pt) return FALSE;
    *pt = dc->viewport;
    return TRUE;
}

HBRUSH CreateSolidBrush(COLORREF color) {
    std::lock_guard lock(Lock());
    auto b = std::make_unique<Brush>();
    b->kind = Kind::Brush;
    b->color = color & 0xFFFFFF;
    return static_cast<HBRUSH>(Insert(std::move(b)));
}

HBRUSH CreateBrushIndirect(const LOGBRUSH* lb) {
    if (!lb) return nullptr;
    // Returns the shared stock brush, so a later DeleteObject on it succeeds and removes nothing.
    if (lb->lbStyle == BS_NULL) return static_cast<HBRUSH>(GetStockObject(NULL_BRUSH));
    return CreateSolidBrush(lb->lbColor);
}

HPEN CreatePen(int style, int width, COLORREF color) {
    std::lock_guard lock(Lock());
    auto p = std::make_unique<Pen>();
    p->kind = Kind::Pen;
    p->style = style;
    // A width of zero or less becomes 1, so a stored pen is at least one pixel wide.
    p->width = std::max(width, 1);
    p->color = color & 0xFFFFFF;
    return static_cast<HPEN>(Insert(std::move(p)));
}

HFONT CreateFontIndirectW(const LOGFONTW* font) {
    if (!font) return nullptr;
    std::lock_guard lock(Lock());
    auto f = std::make_unique<Font>();
    f->kind = Kind::Font;
    f->log = *font;
    // Cuts an unterminated name to 31 characters, so the stored font can be read as a terminated
    // string.
    f->log.lfFaceName[LF_FACESIZE - 1] = 0;
    return static_cast<HFONT>(Insert(std::move(f)));
}

HFONT CreateFontW(int height, int width, int escapement, int orientation, int weight, DWORD italic,
                  DWORD underline, DWORD strikeOut, DWORD charSet, DWORD outPrecision,
                  DWORD clipPrecision, DWORD quality, DWORD pitchAndFamily, LPCWSTR face) {
    LOGFONTW lf{};
    lf.lfHeight = height;
    lf.lfWidth = width;
    lf.lfEscapement = escapement;
    lf.lfOrientation = orientation;
    lf.lfWeight = weight;
    lf.lfItalic = BYTE(italic);
    lf.lfUnderline = BYTE(underline);
    lf.lfStrikeOut = BYTE(strikeOut);
    lf.lfCharSet = BYTE(charSet);
    lf.lfOutPrecision = BYTE(outPrecision);
    lf.lfClipPrecision = BYTE(clipPrecision);
    lf.lfQuality = BYTE(quality);
    lf.lfPitchAndFamily = BYTE(pitchAndFamily);
    // A null face leaves the name empty, for which the font engine picks its default family.
    // Longer names are cut so the zeroed last element remains.
    for (int i = 0; face && face[i] && i < LF_FACESIZE - 1; ++i)
        lf.lfFaceName[i] = face[i];
    return CreateFontIndirectW(&lf);
}

namespace {

// A DC attribute behind a "set, and return the old value" call and its getter:
// where it lives, what a call on a bad DC or with a refused value returns, and
// how a new value is checked and stored.
template <class V> struct DcAttribute {
    V DcState::*member;
    V failed;
    bool (*accepts)(V);
    V (*stored)(V);
};

template <class V> constexpr bool AnyValue(V) {
    return true;
}
template <class V> constexpr V AsGiven(V v) {
    return v;
}
// Drops the high byte, so 0x02FFFFFF is stored as 0xFFFFFF. A stored colour can therefore never
// equal CLR_INVALID, the failure value.
constexpr COLORREF RgbPart(COLORREF c) {
    return c & 0xFFFFFF;
}
constexpr bool KnownBkMode(int mode) {
    return mode == TRANSPARENT || mode == OPAQUE;
}
// A range test is enough because the four modes are consecutive, from 1 to 4.
constexpr bool KnownStretchMode(int mode) {
    return mode >= BLACKONWHITE && mode <= HALFTONE;
}

using ColorAttribute = DcAttribute<COLORREF>;
constexpr ColorAttribute kTextColor{&DcState::text, CLR_INVALID, AnyValue, RgbPart};
constexpr ColorAttribute kBkColor{&DcState::bk, CLR_INVALID, AnyValue, RgbPart};
constexpr ColorAttribute kDcBrushColor{&DcState::dcBrush, CLR_INVALID, AnyValue, RgbPart};
constexpr ColorAttribute kDcPenColor{&DcState::dcPen, CLR_INVALID, AnyValue, RgbPart};
// Zero can report failure for the two modes because neither check accepts it. Text alignment needs
// a different value, since zero is a valid alignment there.
constexpr DcAttribute<int> kBkMode{&DcState::bkMode, 0, KnownBkMode, AsGiven};
constexpr DcAttribute<int> kStretchMode{&DcState::stretchMode, 0, KnownStretchMode, AsGiven};
constexpr DcAttribute<UINT> kTextAlign{&DcState::textAlign, UINT(-1), AnyValue, AsGiven};

template <class V> V SetAttribute(const DcAttribute<V>& attribute, HDC hdc, V value) {
    std::lock_guard lock(Lock());
    Dc* dc = GetDc(hdc);
    // A refused value leaves the attribute as it was.
    if (!dc || !attribute.accepts(value)) return attribute.failed;
    return std::exchange(dc->*attribute.member, attribute.stored(value));
}

template <class V> V GetAttribute(const DcAttribute<V>& attribute, HDC hdc) {
    std::lock_guard lock(Lock());
    Dc* dc = GetDc(hdc);
    return dc ? dc->*attribute.member : attribute.failed;
}

} // namespace

COLORREF SetTextColor(HDC hdc, COLORREF color) {
    return SetAttribute(kTextColor, hdc, color);
}
COLORREF GetTextColor(HDC hdc) {
    return GetAttribute(kTextColor, hdc);
}
COLORREF SetBkColor(HDC hdc, COLORREF color) {
    return SetAttribute(kBkColor, hdc, color);
}
COLORREF GetBkColor(HDC hdc) {
    return GetAttribute(kBkColor, hdc);
}
int SetBkMode(HDC hdc, int mode) {
    return SetAttribute(kBkMode, hdc, mode);
}
int GetBkMode(HDC hdc) {
    return GetAttribute(kBkMode, hdc);
}
UINT SetTextAlign(HDC hdc, UINT align) {
    return SetAttribute(kTextAlign, hdc, align);
}
int SetStretchBltMode(HDC hdc, int mode) {
    return SetAttribute(kStretchMode, hdc, mode);
}
int GetStretchBltMode(HDC hdc) {
    return GetAttribute(kStretchMode, hdc);
}
COLORREF SetDCBrushColor(HDC hdc, COLORREF color) {
    return SetAttribute(kDcBrushColor, hdc, color);
}
COLORREF SetDCPenColor(HDC hdc, COLORREF color) {
    return SetAttribute(kDcPenColor, hdc, color);
}

// Classic system colours (COLORREF).
DWORD GetSysColor(int index) {
    static const COLORREF kColors[] = {
        0xC8C8C8, 0x000000, 0xD1B499, 0xDBCDBF, 0xF0F0F0, 0xFFFFFF, 0x646464, 0x000000,
        0x000000, 0x000000, 0xB4B4B4, 0xFCF7F4, 0xABABAB, 0xFF9933, 0xFFFFFF, 0xF0F0F0,
        0xA0A0A0, 0x6D6D6D, 0x000000, 0x000000, 0xFFFFFF, 0x696969, 0xE3E3E3, 0x000000,
        0xE1FFFF, 0x000000, 0xCC6600, 0xEAD1B9, 0xF2E4D7, 0xFF9933, 0xF0F0F0};
    // Covers indexes 0 to 30. Others give 0, which is also the value of black, so the result alone
    // does not tell them apart.
    if (index < 0 || index >= int(sizeof kColors / sizeof kColors[0])) return 0;
    return kColors[index];
}

HBRUSH GetSysColorBrush(int index) {
    if (index < 0 || index >= 31) return nullptr;
    std::lock_guard lock(Lock());
    auto& t = T();
    // Made on first use and then shared. It is a stock brush, so the cached handle stays valid
    // even if a caller deletes it.
    if (!t.sysBrush[index]) t.sysBrush[index] = MakeStockBrush(GetSysColor(index));
    return static_cast<HBRUSH>(t.sysBrush[index]);
}
