// Fonts and text: the text calls over the font engine (FontEngine.h), drawn
// onto 32-bit surfaces.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "gdi/FontEngine.h"
#include "gdi/GdiObjects.h"
#include "kernel/Text.h"

namespace qvlt::gdi {
namespace {

// The engine, loaded on the first text call; null when it cannot be.
const FontEngine* Engine() {
    // The static's initialiser runs once, even when several threads make the first call together.
    // A failed load is kept as null too, so later calls neither retry nor print the message again.
    static const FontEngine* engine = []() -> const FontEngine* {
        // Loading changes the thread's last-error value. It is saved here and put back after the
        // message has been printed, so that a text call does not disturb the error its caller may
        // be about to read.
        const DWORD saved = GetLastError();
        HMODULE library = LoadLibraryA("qvlt_platform_fonts.dll");
        FARPROC entry = library ? GetProcAddress(library, "QvltFontEngine") : nullptr;
        if (!entry)
            std::fprintf(stderr, "qvlt: cannot load libqvlt_platform_fonts.so (error %u)\n",
                         unsigned(GetLastError()));
        SetLastError(saved);
        using Get = const FontEngine* (*)();
        // The entry point is a getter: it is called once and the pointer it returns is what gets
        // cached. The step through void (*)() marks the change of function type as deliberate and
        // keeps compilers from warning about it.
        return entry ? reinterpret_cast<Get>(reinterpret_cast<void (*)()>(entry))() : nullptr;
    }();
    return engine;
}

// False covers both a missing engine and a font the engine refuses. Callers must stop on false,
// because GlyphOf uses the engine pointer without testing it.
bool Realize(const LOGFONTW& lf, Realized& r) {
    const FontEngine* engine = Engine();
    return engine && engine->realize(lf, &r);
}

// Requires that Realize has succeeded for `r`; that is what proves Engine() is not null here.
const Glyph& GlyphOf(const Realized& r, uint32_t cp) {
    return Engine()->glyph(r, cp);
}

// Joins surrogate pairs so that each entry stands for one glyph. D83D DE00 becomes 0x10000 + (0x3D
// << 10) + 0x200 = 0x1F600. An unpaired surrogate passes through with its own value, and n of zero
// yields an empty list without reading `s`.
std::vector<uint32_t> CodePoints(const char16_t* s, int n) {
    std::vector<uint32_t> out;
    for (int i = 0; i < n; ++i) {
        uint32_t c = s[i];
        // The i + 1 < n test comes before s[i + 1] is read, so a high surrogate at the very end
        // does not read past the text.
        if (c >= 0xD800 && c < 0xDC00 && i + 1 < n && s[i + 1] >= 0xDC00 && s[i + 1] < 0xE000)
            c = 0x10000 + ((c - 0xD800) << 10) + (s[++i] - 0xDC00);
        out.push_back(c);
    }
    return out;
}

// Adds up plain advances with no kerning, which is exactly how DrawRun moves its pen. Alignment,
// wrapping and ellipsis rely on the two agreeing.
int Width(Realized& r, const std::vector<uint32_t>& cps) {
    int w = 0;
    for (uint32_t c : cps)
        w += GlyphOf(r, c).advance;
    return w;
}

// Draws a run with its top-left at surface point (x, y), clipped to `clip`.
void DrawRun(Dc* dc, Realized& r, const std::vector<uint32_t>& cps, int x, int y, RECT clip) {
    Surface& s = *dc->surface;
    // The pixel loops write through a raw row pointer with no other bounds check, so the clip is
    // first cut down to the surface itself.
    clip.left = std::max<LONG>(clip.left, 0);
    clip.top = std::max<LONG>(clip.top, 0);
    clip.right = std::min<LONG>(clip.right, s.width);
    clip.bottom = std::min<LONG>(clip.bottom, s.height);
    int width = Width(r, cps), height = r.ascent + r.descent;
    if (dc->bkMode == OPAQUE) {
        // The background covers the advance width and the full line height, not the ink of the
        // glyphs, and is painted before them so that the blending below mixes with it.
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
            // `top` counts upwards from the baseline. With y = 10, ascent 12 and top 9 the
            // baseline is 22 and the first glyph row lands at 13.
            int py = baseline - g.top + gy;
            if (py < clip.top || py >= clip.bottom) continue;
            uint32_t* row = s.Row(py);
            for (int gx = 0; gx < g.width; ++gx) {
                int px = pen + g.left + gx;
                if (px < clip.left || px >= clip.right) continue;
                // Coverage rows are packed g.width apart, without padding.
                int a = g.coverage[size_t(gy) * g.width + gx];
                if (!a) continue;
                uint32_t d = row[px];
                int dr = (d >> 16) & 0xFF, dg = (d >> 8) & 0xFF, db = d & 0xFF;
                // Moves each channel from the surface colour towards the text colour by a/255. The
                // differences are signed, so dark text on a light ground works: from 200 towards 0
                // with a = 128 gives 200 - 100 = 100, and a = 255 gives the text colour exactly.
                dr += (tr - dr) * a / 255;
                dg += (tg - dg) * a / 255;
                db += (tb - db) * a / 255;
                row[px] = uint32_t(dr << 16 | dg << 8 | db);
            }
        }
        // Reached for clipped glyphs as well, since the `continue`s above leave only the inner
        // loops; later glyphs keep their place.
        pen += g.advance;
    }
}

// The reverse of CodePoints: 0x1F600 becomes D83D DE00 again, and a lone surrogate comes back
// unchanged.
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
    // The search runs backwards, so sep.base() is one past the separator and sep.base() - 1 is the
    // separator itself, which stays with the tail. "C:\dir\file.txt" splits into "C:\dir" and
    // "\file.txt".
    auto sep =
        std::find_if(line.rbegin(), line.rend(), [](uint32_t c) { return c == '\\' || c == '/'; });
    if (sep == line.rend()) return false;
    std::vector<uint32_t> tail(sep.base() - 1, line.end());
    std::vector<uint32_t> head(line.begin(), sep.base() - 1);
    int fixed = Width(r, tail) + Width(r, dots);
    // `line` has not been touched yet, so after false the caller can still shorten it at the end
    // instead.
    if (fixed > boxW) return false;
    // The head may shrink to nothing, leaving the dots followed by the tail, as in "...\file.txt".
    while (!head.empty() && Width(r, head) + fixed > boxW)
        head.pop_back();
    head.insert(head.end(), dots.begin(), dots.end());
    head.insert(head.end(), tail.begin(), tail.end());
    line = std::move(head);
    return true;
}

// The offset from the coordinates callers pass to surface pixels. It is added to positions and
// rectangles alike, because dc->Clip() is compared with them in surface terms.
POINT Origin(const Dc* dc) {
    return {dc->origin.x + dc->viewport.x, dc->origin.y + dc->viewport.y};
}

// A negative count means the text ends at its zero; otherwise exactly `count` bytes are taken,
// zeros included. Null gives an empty string whatever the count.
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
    // Widened turns null into an empty string, so the call below tests `face` itself to hand a
    // null name on as null. `w` must outlive that call, which reads its buffer.
    std::u16string w = Widened(face, -1);
    return CreateFontW(height, width, escapement, orientation, weight, italic, underline, strikeOut,
                       charSet, outPrecision, clipPrecision, quality, pitchAndFamily,
                       face ? w.c_str() : nullptr);
}

HFONT CreateFontIndirectA(const LOGFONTA* font) {
    if (!font) return nullptr;
    LOGFONTW w{};
    // Both structures have the same fields up to the face name, so that part is copied as bytes
    // and only the name needs converting.
    std::memcpy(&w, font, offsetof(LOGFONTA, lfFaceName));
    // The spare zero byte ends a name that fills all of lfFaceName without a terminator.
    char face[LF_FACESIZE + 1] = {};
    std::memcpy(face, font->lfFaceName, LF_FACESIZE);
    std::u16string f = Widened(face, -1);
    // Stops one unit short of the array; `w` started zeroed, so the name stays terminated even
    // when cut.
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
    // Fields not assigned below, such as tmExternalLeading and tmOverhang, are reported as zero.
    std::memset(tm, 0, sizeof *tm);
    tm->tmAscent = r.ascent;
    tm->tmDescent = r.descent;
    tm->tmHeight = r.ascent + r.descent;
    // The part of the line height beyond the em size: ascent 15 and descent 4 with em 16 give 3. A
    // font whose height is below its em reports 0.
    tm->tmInternalLeading = std::max(0, tm->tmHeight - r.em);
    tm->tmAveCharWidth = GlyphOf(r, 'x').advance;
    tm->tmMaxCharWidth = r.maxAdvance;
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
    // The bound matters for a name that fills the whole array with no terminator.
    while (n < LF_FACESIZE && lf.lfFaceName[n])
        ++n;
    // With no buffer the answer is the size needed, terminator included. The later return counts
    // it as well: "Arial" with count 4 copies "Ari" and returns 4.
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
    // Line breaks get no special treatment here; the whole text is measured as one run, and even
    // empty text has the height of a line.
    size->cx = Width(r, CodePoints(text, count));
    size->cy = r.ascent + r.descent;
    return TRUE;
}

BOOL GetTextExtentPoint32A(HDC hdc, LPCSTR text, int count, LPSIZE size) {
    std::u16string w = Widened(text, count);
    // Conversion can change the length, so the count passed on is that of the converted text, not
    // the byte count.
    return GetTextExtentPoint32W(hdc, w.c_str(), int(w.size()), size);
}

BOOL ExtTextOutW(HDC hdc, int x, int y, UINT options, const RECT* rect, LPCWSTR text, UINT count,
                 const INT*) {
    // Larger counts would turn negative in the cast to int further down.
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
        // A rectangle wholly outside the clip would give a box with crossed edges; it is collapsed
        // to an empty one before being filled or used as the clip.
        if (box.right < box.left) box.right = box.left;
        if (box.bottom < box.top) box.bottom = box.top;
        // Comes before the test for empty text, so a call with ETO_OPAQUE and no characters works
        // as a plain rectangle fill. It does not depend on the background mode.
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
    // TA_CENTER includes the TA_RIGHT bit, and TA_BASELINE the TA_BOTTOM bit, so the wider value
    // is compared in full first. Testing TA_RIGHT first would treat centred text as right-aligned.
    if ((align & TA_CENTER) == TA_CENTER)
        x -= w / 2;
    else if (align & TA_RIGHT)
        x -= w;
    // DrawRun wants the top of the line: with TA_BASELINE, y = 100 and ascent 12 it starts at 88.
    if ((align & TA_BASELINE) == TA_BASELINE)
        y -= r.ascent;
    else if (align & TA_BOTTOM)
        y -= r.ascent + r.descent;
    DrawRun(dc, r, cps, x + o.x, y + o.y, clip);
    return TRUE;
}

BOOL ExtTextOutA(HDC hdc, int x, int y, UINT options, const RECT* rect, LPCSTR text, UINT count,
                 const INT* dx) {
    // Checked before the cast, since a negative count would make Widened read up to a terminator
    // instead.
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
    // Line breaks become spaces rather than being removed, so the words on either side stay apart.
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
            // The size test keeps a single character wider than the box on a line of its own;
            // without it an empty line would be added before that character.
            if ((format & DT_WORDBREAK) && Width(r, cur) > boxW && cur.size() > 1) {
                // Breaks at the last space, which is dropped: when "aaa bbb" overflows, "aaa" is
                // finished and "bbb" starts the next line. With no space, only the character that
                // overflowed moves on.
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
        // Also runs when `cur` is empty, so empty text still counts as one line and a trailing
        // newline adds one more.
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
            // Stops at an empty line, so a box narrower than the dots still gets the dots.
            while (!line.empty() && Width(r, line) + dotsW > boxW)
                line.pop_back();
            line.insert(line.end(), dots.begin(), dots.end());
        }
    }
    // The caller's buffer has room for the text and 4 more units.
    if ((format & DT_MODIFYSTRING) && shortened && lines.size() == 1) {
        std::u16string shown = Utf16(lines[0]);
        // At most count + 3 units and a terminator are written: with count 5, the zero goes no
        // further than index 8. The const is cast away, so a caller passing DT_MODIFYSTRING must
        // supply writable memory.
        size_t n = std::min(shown.size(), size_t(count) + 3);
        auto* out = const_cast<char16_t*>(text);
        std::memcpy(out, shown.data(), n * 2);
        out[n] = 0;
    }
    int maxW = 0;
    for (auto& line : lines)
        maxW = std::max(maxW, Width(r, line));
    int totalH = lineH * int(lines.size());
    // Measures after wrapping and shortening, moves only the right and bottom edges, and returns
    // before anything is drawn.
    if (format & DT_CALCRECT) {
        rect->right = rect->left + maxW;
        rect->bottom = rect->top + totalH;
        return totalH;
    }
    int y = rect->top;
    // Vertical placement applies to single lines only. In a box 40 high, a centred line of 16
    // starts 12 below the top.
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
    // Measured from the top of the rectangle, so the gap above a centred or bottom line is
    // included: 12 + 16 = 28 in the case above.
    return (y - rect->top) + totalH;
}

int DrawTextA(HDC hdc, LPCSTR text, int count, LPRECT rect, UINT format) {
    if (!text) return 0;
    // Resolved here rather than in Widened, because the byte count also limits the copy back into
    // the caller's buffer.
    if (count < 0) count = int(std::strlen(text));
    std::u16string w = Widened(text, count);
    const int units = int(w.size());
    // `units` is taken before the resize, so the padding is not drawn as text; it is there for
    // DrawTextW to write into.
    w.resize(w.size() + 4, u'\0'); // room for the shortened text
    int height = DrawTextW(hdc, w.c_str(), units, rect, format);
    if (format & DT_MODIFYSTRING) {
        // Reads up to the first zero, so the padding is left out. If nothing was shortened, the
        // text is simply converted back.
        std::string shown = qvlt::WideToAnsi(std::u16string_view(w.c_str()));
        // The 8-bit buffer holds the text and 4 more bytes, as for the caller.
        size_t n = std::min(shown.size(), size_t(count) + 3);
        auto* out = const_cast<char*>(text);
        std::memcpy(out, shown.data(), n);
        out[n] = 0;
    }
    return height;
}
