// The font engine of libqvlt_platform_fonts.so: faces through fontconfig,
// glyphs rendered antialiased by FreeType and kept in a cache.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include <map>
#include FT_FREETYPE_H
#include <mutex>
#include <string>
#include <tuple>

#include "gdi/FontEngine.h"
#include "gdi/GdiInternal.h"
#include "kernel/Text.h"

namespace qvlt::gdi {

// Turns a LOGFONT into an opened face at a pixel size, then turns code points of that face into
// coverage bitmaps. Callers go through the table that QvltFontEngine returns: realize fills a
// Realized, and glyph takes that Realized back. Both work on one process-wide set of faces and
// glyphs without a lock of its own, so they rely on the GDI lock being held. The libraries start
// on the first realize and are shut down by an exit handler.
extern const char kFontsConf[];

namespace {

struct Fonts {
    FT_Library lib = nullptr;
    bool ready = false;
    // Keyed by requested family, bold and italic. A null face is a remembered failure, so the same
    // request is not searched for again.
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
    // `ready` means set-up was tried, not that it worked: after a failure, later calls return
    // false without trying again.
    if (f.ready) return f.lib != nullptr;
    f.ready = true;
    if (!FcInit()) return false;
    FcConfigParseAndLoadFromMemory(FcConfigGetCurrent(),
                                   reinterpret_cast<const FcChar8*>(kFontsConf), FcTrue);
    if (FT_Init_FreeType(&f.lib)) f.lib = nullptr;
    // Hand everything back at exit, so leak checkers see fontconfig's caches freed.
    std::atexit([] {
        // F() has built its static before this handler is registered, so the handler runs before
        // that static is destroyed. Faces are closed before their library, and the null `lib`
        // makes a later Init() fail.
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
            // `file` points into `match`, so the face has to be opened before that pattern is
            // destroyed.
            if (FT_New_Face(f.lib, reinterpret_cast<const char*>(file), index, &face))
                face = nullptr;
        }
        FcPatternDestroy(match);
    }
    FcPatternDestroy(pat);
    f.faces[key] = face;
    return face;
}

bool Realize(const LOGFONTW& lf, Realized* out) {
    Realized& r = *out;
    if (!Init()) return false;
    std::string family = lf.lfFaceName[0] ? FaceUtf8(lf) : std::string("IPAGothic");
    FT_Face face = OpenFace(family, lf.lfWeight >= FW_SEMIBOLD, lf.lfItalic != 0);
    if (!face) return false;
    r.face = face;
    // A negative height is the character (em) height; a positive one the cell
    // height, ascender plus descender.
    LONG h = lf.lfHeight;
    if (h < 0) {
        r.em = -h;
    } else if (h > 0) {
        // The descender is negative, so subtracting it adds. With 2048 units per em, ascender 1900
        // and descender -500, the cell is 2400 units, and a height of 24 gives an em of 20.
        int cell = face->ascender - face->descender;
        r.em = cell > 0 ? int(int64_t(h) * face->units_per_EM / cell) : h;
    } else {
        r.em = 12;
    }
    r.em = std::clamp(r.em, 1, 1024);
    FT_Set_Pixel_Sizes(face, 0, FT_UInt(r.em));
    // FreeType metrics are in 1/64 pixel. Adding 63 rounds up, so 608 (9.5 pixels) becomes 10 and
    // no row is cut off.
    r.ascent = int((face->size->metrics.ascender + 63) >> 6);
    r.descent = int((-face->size->metrics.descender + 63) >> 6);
    r.maxAdvance = int((face->size->metrics.max_advance + 63) >> 6);
    return true;
}

const Glyph& GlyphOf(const Realized& r, uint32_t cp) {
    auto& f = F();
    FT_Face face = static_cast<FT_Face>(r.face);
    // Code points the face lacks map to index 0 and so share one cache entry.
    FT_UInt index = FT_Get_Char_Index(face, cp);
    auto key = std::make_tuple(face, r.em, index);
    auto it = f.glyphs.find(key);
    if (it != f.glyphs.end()) return it->second;
    Glyph g;
    // One face serves every size, so another Realize may have left it at a different one.
    FT_Set_Pixel_Sizes(face, 0, FT_UInt(r.em));
    if (!FT_Load_Glyph(face, index, FT_LOAD_DEFAULT | FT_LOAD_NO_BITMAP) &&
        !FT_Render_Glyph(face->glyph, FT_RENDER_MODE_NORMAL)) {
        FT_GlyphSlot slot = face->glyph;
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
    // A glyph that failed to load or render is cached empty. Map nodes do not move, so returned
    // references survive later insertions.
    return f.glyphs.emplace(key, std::move(g)).first->second;
}

const FontEngine kEngine{Realize, GlyphOf};

} // namespace
} // namespace qvlt::gdi

extern "C" const qvlt::gdi::FontEngine* QvltFontEngine() {
    return &qvlt::gdi::kEngine;
}
