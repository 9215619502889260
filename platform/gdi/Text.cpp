// Fonts and text: faces chosen through fontconfig (with the project's alias
// file for Windows face names), glyphs rendered antialiased by FreeType and
// kept in a cache, drawn onto 32-bit surfaces.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include <map>
#include FT_FREETYPE_H
#include <string>
#include <tuple>

#include "gdi/GdiObjects.h"
#include "kernel/Text.h"

namespace qvlt::gdi {

extern const char kFontsConf[];

namespace {

struct Glyph {
    std::vector<uint8_t> coverage;
    int width = 0, rows = 0, left = 0, top = 0, advance = 0;
};

struct Realized {
    FT_Face face = nullptr;
    int em = 12;
    int ascent = 0, descent = 0;
};

struct Fonts {
    FT_Library lib = nullptr;
    bool ready = false;
    std::map<std::tuple<std::string, bool, bool>, FT_Face> faces;
    std::map<std::tuple<FT_Face, int, FT_UInt>, Glyph> glyphs;
};

Fonts& F() {
    static Fonts f;
    return f;
}

// A face name of a LOGFONT, which need not be terminated within its array.
std::string FaceUtf8(const LOGFONTW& lf) {
    size_t n = 0;
    while (n < LF_FACESIZE && lf.lfFaceName[n])
        ++n;
    return qvlt::WideToUtf8({lf.lfFaceName, n});
}

bool Init() {
    auto& f = F();
    if (f.ready) return f.lib != nullptr;
    f.ready = true;
    if (!FcInit()) return false;
    FcConfigParseAndLoadFromMemory(FcConfigGetCurrent(),
                                   reinterpret_cast<const FcChar8*>(kFontsConf), FcTrue);
    if (FT_Init_FreeType(&f.lib)) f.lib = nullptr;
    // Hand everything back at exit, so leak checkers see fontconfig's caches freed.
    std::atexit([] {
        std::lock_guard lock(Lock());
        auto& fonts = F();
        fonts.glyphs.clear();
        for (auto& [key, face] : fonts.faces)
            if (face) FT_Done_Face(face);
        fonts.faces.clear();
        if (fonts.lib) FT_Done_FreeType(fonts.lib);
        fonts.lib = nullptr;
        FcFini();
    });
    return f.lib != nullptr;
}

FT_Face OpenFace(const std::string& family, bool bold, bool italic) {
    auto& f = F();
    auto key = std::make_tuple(family, bold, italic);
    auto it = f.faces.find(key);
    if (it != f.faces.end()) return it->second;
    FT_Face face = nullptr;
    FcPattern* pat = FcPatternCreate();
    FcPatternAddString(pat, FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
    FcPatternAddInteger(pat, FC_WEIGHT, bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
    FcPatternAddInteger(pat, FC_SLANT, italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
    FcConfigSubstitute(nullptr, pat, FcMatchPattern);
    FcDefaultSubstitute(pat);
    FcResult result;
    FcPattern* match = FcFontMatch(nullptr, pat, &result);
    if (match) {
        FcChar8* file = nullptr;
        int index = 0;
        if (FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch) {
            FcPatternGetInteger(match, FC_INDEX, 0, &index);
            if (FT_New_Face(f.lib, reinterpret_cast<const char*>(file), index, &face))
                face = nullptr;
        }
        FcPatternDestroy(match);
    }
    FcPatternDestroy(pat);
    f.faces[key] = face;
    return face;
}

bool Realize(const LOGFONTW& lf, Realized& r) {
    if (!Init()) return false;
    std::string family = lf.lfFaceName[0] ? FaceUtf8(lf) : std::string("IPAGothic");
    r.face = OpenFace(family, lf.lfWeight >= FW_SEMIBOLD, lf.lfItalic != 0);
    if (!r.face) return false;
    // A negative height is the character (em) height; a positive one the cell
    // height, ascender plus descender.
    LONG h = lf.lfHeight;
    if (h < 0) {
        r.em = -h;
    } else if (h > 0) {
        int cell = r.face->ascender - r.face->descender;
        r.em = cell > 0 ? int(int64_t(h) * r.face->units_per_EM / cell) : h;
    } else {
        r.em = 12;
    }
    r.em = std::clamp(r.em, 1, 1024);
    FT_Set_Pixel_Sizes(r.face, 0, FT_UInt(r.em));
    r.ascent = int((r.face->size->metrics.ascender + 63) >> 6);
    r.descent = int((-r.face->size->metrics.descender + 63) >> 6);
    return true;
}

const Glyph& GlyphOf(Realized& r, uint32_t cp) {
    auto& f = F();
    FT_UInt index = FT_Get_Char_Index(r.face, cp);
    auto key = std::make_tuple(r.face, r.em, index);
    auto it = f.glyphs.find(key);
    if (it != f.glyphs.end()) return it->second;
    Glyph g;
    FT_Set_Pixel_Sizes(r.face, 0, FT_UInt(r.em));
    if (!FT_Load_Glyph(r.face, index, FT_LOAD_DEFAULT | FT_LOAD_NO_BITMAP) &&
        !FT_Render_Glyph(r.face->glyph, FT_RENDER_MODE_NORMAL)) {
        FT_GlyphSlot slot = r.face->glyph;
        g.width = int(slot->bitmap.width);
        g.rows = int(slot->bitmap.rows);
        g.left = slot->bitmap_left;
        g.top = slot->bitmap_top;
        g.advance = int((slot->advance.x + 32) >> 6);
        g.coverage.resize(size_t(g.width) * size_t(g.rows));
        for (int y = 0; y < g.rows; ++y)
            std::memcpy(&g.coverage[size_t(y) * g.width],
                        slot->bitmap.buffer + y * slot->bitmap.pitch, size_t(g.width));
    }
    return f.glyphs.emplace(key, std::move(g)).first->second;
}

std::vector<uint32_t> CodePoints(const char16_t* s, int n) {
    std::vector<uint32_t> out;
    for (int i = 0; i < n; ++i) {
        uint32_t c = s[i];
        if (c >= 0xD800 && c < 0xDC00 && i + 1 < n && s[i + 1] >= 0xDC00 && s[i + 1] < 0xE000)
            c = 0x10000 + ((c - 0xD800) << 10) + (s[++i] - 0xDC00);
        out.push_back(c);
    }
    return out;
}

int Width(Realized& r, const std::vector<uint32_t>& cps) {
    int w = 0;
    for (uint32_t c : cps)
        w += GlyphOf(r, c).advance;
    return w;
}

// Draws a run with its top-left at surface point (x, y), clipped to `clip`.
void DrawRun(Dc* dc, Realized& r, const std::vector<uint32_t>& cps, int x, int y, RECT clip) {
    Surface& s = *dc->surface;
    clip.left = std::max<LONG>(clip.left, 0);
    clip.top = std::max<LONG>(clip.top, 0);
    clip.right = std::min<LONG>(clip.right, s.width);
    clip.bottom = std::min<LONG>(clip.bottom, s.height);
    int width = Width(r, cps), height = r.ascent + r.descent;
    if (dc->bkMode == OPAQUE) {
        RECT bg{std::max<LONG>(x, clip.left), std::max<LONG>(y, clip.top),
                std::min<LONG>(x + width, clip.right), std::min<LONG>(y + height, clip.bottom)};
        FillSurface(s, bg, ToPixel(dc->bk));
    }
    uint32_t tc = ToPixel(dc->text);
    int tr = (tc >> 16) & 0xFF, tg = (tc >> 8) & 0xFF, tb = tc & 0xFF;
    int pen = x, baseline = y + r.ascent;
    for (uint32_t c : cps) {
        const Glyph& g = GlyphOf(r, c);
        for (int gy = 0; gy < g.rows; ++gy) {
            int py = baseline - g.top + gy;
            if (py < clip.top || py >= clip.bottom) continue;
            uint32_t* row = s.Row(py);
            for (int gx = 0; gx < g.width; ++gx) {
                int px = pen + g.left + gx;
                if (px < clip.left || px >= clip.right) continue;
                int a = g.coverage[size_t(gy) * g.width + gx];
                if (!a) continue;
                uint32_t d = row[px];
                int dr = (d >> 16) & 0xFF, dg = (d >> 8) & 0xFF, db = d & 0xFF;
                dr += (tr - dr) * a / 255;
                dg += (tg - dg) * a / 255;
                db += (tb - db) * a / 255;
                row[px] = uint32_t(dr << 16 | dg << 8 | db);
            }
        }
        pen += g.advance;
    }
}

std::u16string Utf16(const std::vector<uint32_t>& cps) {
    std::u16string out;
    for (uint32_t c : cps) {
        if (c >= 0x10000) {
            out += char16_t(0xD800 + ((c - 0x10000) >> 10));
            out += char16_t(0xDC00 + ((c - 0x10000) & 0x3FF));
        } else {
            out += char16_t(c);
        }
    }
    return out;
}

// DT_PATH_ELLIPSIS: dots in place of the end of the folder part, keeping the
// part after the last separator; false when even that does not fit.
bool PathEllipsis(Realized& r, std::vector<uint32_t>& line, int boxW,
                  const std::vector<uint32_t>& dots) {
    auto sep =
        std::find_if(line.rbegin(), line.rend(), [](uint32_t c) { return c == '\\' || c == '/'; });
    if (sep == line.rend()) return false;
    std::vector<uint32_t> tail(sep.base() - 1, line.end());
    std::vector<uint32_t> head(line.begin(), sep.base() - 1);
    int fixed = Width(r, tail) + Width(r, dots);
    if (fixed > boxW) return false;
    while (!head.empty() && Width(r, head) + fixed > boxW)
        head.pop_back();
    head.insert(head.end(), dots.begin(), dots.end());
    head.insert(head.end(), tail.begin(), tail.end());
    line = std::move(head);
    return true;
}

POINT Origin(const Dc* dc) {
    return {dc->origin.x + dc->viewport.x, dc->origin.y + dc->viewport.y};
}

std::u16string Widened(LPCSTR text, int count) {
    if (!text) return {};
    std::string s = count < 0 ? std::string(text) : std::string(text, size_t(count));
    return qvlt::AnsiToWide(s);
}

} // namespace
} // namespace qvlt::gdi

using namespace qvlt::gdi;

HFONT CreateFontA(int height, int width, int escapement, int orientation, int weight, DWORD italic,
                  DWORD underline, DWORD strikeOut, DWORD charSet, DWORD outPrecision,
                  DWORD clipPrecision, DWORD quality, DWORD pitchAndFamily, LPCSTR face) {
    std::u16string w = Widened(face, -1);
    return CreateFontW(height, width, escapement, orientation, weight, italic, underline, strikeOut,
                       charSet, outPrecision, clipPrecision, quality, pitchAndFamily,
                       face ? w.c_str() : nullptr);
}

HFONT CreateFontIndirectA(const LOGFONTA* font) {
    if (!font) return nullptr;
    LOGFONTW w{};
    std::memcpy(&w, font, offsetof(LOGFONTA, lfFaceName));
    char face[LF_FACESIZE + 1] = {};
    std::memcpy(face, font->lfFaceName, LF_FACESIZE);
    std::u16string f = Widened(face, -1);
    for (size_t i = 0; i < f.size() && i < LF_FACESIZE - 1; ++i)
        w.lfFaceName[i] = f[i];
    return CreateFontIndirectW(&w);
}

BOOL GetTextMetricsW(HDC hdc, LPTEXTMETRICW tm) {
    if (!tm) return FALSE;
    std::lock_guard lock(Lock());
    Dc* dc = GetDc(hdc);
    Realized r;
    if (!dc || !Realize(DcFont(dc), r)) return FALSE;
    std::memset(tm, 0, sizeof *tm);
    tm->tmAscent = r.ascent;
    tm->tmDescent = r.descent;
    tm->tmHeight = r.ascent + r.descent;
    tm->tmInternalLeading = std::max(0, tm->tmHeight - r.em);
    tm->tmAveCharWidth = GlyphOf(r, 'x').advance;
    tm->tmMaxCharWidth = int((r.face->size->metrics.max_advance + 63) >> 6);
    tm->tmWeight = DcFont(dc).lfWeight ? DcFont(dc).lfWeight : FW_NORMAL;
    tm->tmDigitizedAspectX = tm->tmDigitizedAspectY = 96;
    tm->tmFirstChar = 0x20;
    tm->tmLastChar = 0xFFFC;
    tm->tmDefaultChar = 0x1F;
    tm->tmBreakChar = 0x20;
    tm->tmCharSet = DcFont(dc).lfCharSet;
    return TRUE;
}

int GetTextFaceW(HDC hdc, int count, LPWSTR face) {
    std::lock_guard lock(Lock());
    Dc* dc = GetDc(hdc);
    if (!dc) return 0;
    const LOGFONTW& lf = DcFont(dc);
    int n = 0;
    while (n < LF_FACESIZE && lf.lfFaceName[n])
        ++n;
    if (!face) return n + 1;
    if (count <= 0) return 0;
    int copy = std::min(n, count - 1);
    std::memcpy(face, lf.lfFaceName, size_t(copy) * 2);
    face[copy] = 0;
    return copy + 1;
}

BOOL GetTextExtentPoint32W(HDC hdc, LPCWSTR text, int count, LPSIZE size) {
    if (!size || count < 0 || (count && !text)) return FALSE;
    std::lock_guard lock(Lock());
    Dc* dc = GetDc(hdc);
    Realized r;
    if (!dc || !Realize(DcFont(dc), r)) return FALSE;
    size->cx = Width(r, CodePoints(text, count));
    size->cy = r.ascent + r.descent;
    return TRUE;
}

BOOL GetTextExtentPoint32A(HDC hdc, LPCSTR text, int count, LPSIZE size) {
    std::u16string w = Widened(text, count);
    return GetTextExtentPoint32W(hdc, w.c_str(), int(w.size()), size);
}

BOOL ExtTextOutW(HDC hdc, int x, int y, UINT options, const RECT* rect, LPCWSTR text, UINT count,
                 const INT*) {
    if (count > 0x7FFFFFFF || (count && !text)) return FALSE;
    std::lock_guard lock(Lock());
    Dc* dc = GetDc(hdc);
    if (!dc) return FALSE;
    POINT o = Origin(dc);
    RECT clip = dc->Clip();
    if (rect && (options & (ETO_OPAQUE | ETO_CLIPPED))) {
        RECT box{std::max<LONG>(clip.left, rect->left + o.x),
                 std::max<LONG>(clip.top, rect->top + o.y),
                 std::min<LONG>(clip.right, rect->right + o.x),
                 std::min<LONG>(clip.bottom, rect->bottom + o.y)};
        if (box.right < box.left) box.right = box.left;
        if (box.bottom < box.top) box.bottom = box.top;
        if ((options & ETO_OPAQUE) && dc->surface) FillSurface(*dc->surface, box, ToPixel(dc->bk));
        if (options & ETO_CLIPPED) clip = box;
    }
    if (!count) return TRUE;
    Realized r;
    if (!Realize(DcFont(dc), r)) return FALSE;
    if (!dc->surface) return TRUE;
    auto cps = CodePoints(text, int(count));
    int w = Width(r, cps);
    UINT align = dc->textAlign;
    if ((align & TA_CENTER) == TA_CENTER)
        x -= w / 2;
    else if (align & TA_RIGHT)
        x -= w;
    if ((align & TA_BASELINE) == TA_BASELINE)
        y -= r.ascent;
    else if (align & TA_BOTTOM)
        y -= r.ascent + r.descent;
    DrawRun(dc, r, cps, x + o.x, y + o.y, clip);
    return TRUE;
}

BOOL ExtTextOutA(HDC hdc, int x, int y, UINT options, const RECT* rect, LPCSTR text, UINT count,
                 const INT* dx) {
    if (count > 0x7FFFFFFF) return FALSE;
    std::u16string w = Widened(text, int(count));
    return ExtTextOutW(hdc, x, y, options, rect, w.c_str(), UINT(w.size()), dx);
}

BOOL TextOutW(HDC hdc, int x, int y, LPCWSTR text, int count) {
    if (count < 0) return FALSE;
    return ExtTextOutW(hdc, x, y, 0, nullptr, text, UINT(count), nullptr);
}

BOOL TextOutA(HDC hdc, int x, int y, LPCSTR text, int count) {
    std::u16string w = Widened(text, count);
    return TextOutW(hdc, x, y, w.c_str(), int(w.size()));
}

int DrawTextW(HDC hdc, LPCWSTR text, int count, LPRECT rect, UINT format) {
    if (!rect || !text) return 0;
    if (count < 0) count = int(std::char_traits<char16_t>::length(text));
    // Prefix characters: "&&" is a literal ampersand, a single "&" is dropped.
    std::u16string s;
    for (int i = 0; i < count; ++i) {
        if (!(format & DT_NOPREFIX) && text[i] == u'&') {
            if (i + 1 < count && text[i + 1] == u'&') s += u'&', ++i;
            continue;
        }
        s += text[i];
    }
    std::lock_guard lock(Lock());
    Dc* dc = GetDc(hdc);
    Realized r;
    if (!dc || !Realize(DcFont(dc), r)) return 0;
    int lineH = r.ascent + r.descent;
    int boxW = rect->right - rect->left;
    // Lines: one for DT_SINGLELINE, else split at newlines and, with
    // DT_WORDBREAK, wrapped at spaces.
    std::vector<std::vector<uint32_t>> lines;
    auto all = CodePoints(s.data(), int(s.size()));
    if (format & DT_SINGLELINE) {
        for (auto& c : all)
            if (c == '\r' || c == '\n') c = ' ';
        lines.push_back(all);
    } else {
        std::vector<uint32_t> cur;
        auto flush = [&] {
            lines.push_back(cur);
            cur.clear();
        };
        for (size_t i = 0; i < all.size(); ++i) {
            uint32_t c = all[i];
            if (c == '\r') continue;
            if (c == '\n') {
                flush();
                continue;
            }
            cur.push_back(c);
            if ((format & DT_WORDBREAK) && Width(r, cur) > boxW && cur.size() > 1) {
                auto sp = std::find(cur.rbegin(), cur.rend(), uint32_t(' '));
                std::vector<uint32_t> rest;
                if (sp != cur.rend()) {
                    auto cut = sp.base();
                    rest.assign(cut, cur.end());
                    cur.erase(cut - 1, cur.end());
                } else {
                    rest.push_back(cur.back());
                    cur.pop_back();
                }
                flush();
                cur = rest;
            }
        }
        flush();
    }
    bool shortened = false;
    if (format & (DT_END_ELLIPSIS | DT_PATH_ELLIPSIS | DT_WORD_ELLIPSIS)) {
        static const std::vector<uint32_t> dots{'.', '.', '.'};
        int dotsW = Width(r, dots);
        for (auto& line : lines) {
            if (Width(r, line) <= boxW) continue;
            shortened = true;
            if ((format & DT_PATH_ELLIPSIS) && PathEllipsis(r, line, boxW, dots)) continue;
            while (!line.empty() && Width(r, line) + dotsW > boxW)
                line.pop_back();
            line.insert(line.end(), dots.begin(), dots.end());
        }
    }
    // The caller's buffer has room for the text and 4 more units.
    if ((format & DT_MODIFYSTRING) && shortened && lines.size() == 1) {
        std::u16string shown = Utf16(lines[0]);
        size_t n = std::min(shown.size(), size_t(count) + 3);
        auto* out = const_cast<char16_t*>(text);
        std::memcpy(out, shown.data(), n * 2);
        out[n] = 0;
    }
    int maxW = 0;
    for (auto& line : lines)
        maxW = std::max(maxW, Width(r, line));
    int totalH = lineH * int(lines.size());
    if (format & DT_CALCRECT) {
        rect->right = rect->left + maxW;
        rect->bottom = rect->top + totalH;
        return totalH;
    }
    int y = rect->top;
    if (format & DT_SINGLELINE) {
        if (format & DT_VCENTER)
            y = rect->top + (rect->bottom - rect->top - lineH) / 2;
        else if (format & DT_BOTTOM)
            y = rect->bottom - lineH;
    }
    POINT o = Origin(dc);
    RECT clip = dc->Clip();
    if (!(format & DT_NOCLIP)) {
        clip.left = std::max<LONG>(clip.left, rect->left + o.x);
        clip.top = std::max<LONG>(clip.top, rect->top + o.y);
        clip.right = std::min<LONG>(clip.right, rect->right + o.x);
        clip.bottom = std::min<LONG>(clip.bottom, rect->bottom + o.y);
    }
    if (dc->surface) {
        for (size_t i = 0; i < lines.size(); ++i) {
            int w = Width(r, lines[i]);
            int x = rect->left;
            if (format & DT_CENTER)
                x = rect->left + (boxW - w) / 2;
            else if (format & DT_RIGHT)
                x = rect->right - w;
            DrawRun(dc, r, lines[i], x + o.x, y + int(i) * lineH + o.y, clip);
        }
    }
    return (y - rect->top) + totalH;
}

int DrawTextA(HDC hdc, LPCSTR text, int count, LPRECT rect, UINT format) {
    if (!text) return 0;
    if (count < 0) count = int(std::strlen(text));
    std::u16string w = Widened(text, count);
    const int units = int(w.size());
    w.resize(w.size() + 4, u'\0'); // room for the shortened text
    int height = DrawTextW(hdc, w.c_str(), units, rect, format);
    if (format & DT_MODIFYSTRING) {
        std::string shown = qvlt::WideToAnsi(std::u16string_view(w.c_str()));
        // The 8-bit buffer holds the text and 4 more bytes, as for the caller.
        size_t n = std::min(shown.size(), size_t(count) + 3);
        auto* out = const_cast<char*>(text);
        std::memcpy(out, shown.data(), n);
        out[n] = 0;
    }
    return height;
}
