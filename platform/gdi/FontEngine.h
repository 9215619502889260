// The font engine behind the text calls: fontconfig chooses the face (after
// the project's alias file for Windows face names), FreeType renders the
// glyphs. It lives in libqvlt_platform_fonts.so, which the text calls load on
// first use, so a program that draws no text loads neither library.
#pragma once

#include <cstdint>
#include <vector>

#include "gdi/wingdi.h"

namespace qvlt::gdi {

// One rendered character: 8-bit coverage rows, placed relative to the pen.
struct Glyph {
    std::vector<uint8_t> coverage;
    int width = 0, rows = 0, left = 0, top = 0, advance = 0;
};

// A face at the pixel size a LOGFONT asks for.
struct Realized {
    void* face = nullptr; // the engine's own
    int em = 12;
    int ascent = 0, descent = 0, maxAdvance = 0;
};

// Called with the GDI lock held.
struct FontEngine {
    // The face for a LOGFONT; false when no face can be opened.
    bool (*realize)(const LOGFONTW& font, Realized* out);
    // A character of a realized face, kept by the engine until exit.
    const Glyph& (*glyph)(const Realized& face, uint32_t codePoint);
};

} // namespace qvlt::gdi

// The engine of libqvlt_platform_fonts.so.
extern "C" const qvlt::gdi::FontEngine* QvltFontEngine();
