/*
 * Fills a LargeViewOptions from the arguments in one left-to-right pass, without touching the file
 * system. ParseOptions takes an option's value from the argument after it and hands a geometry to
 * ParseGeometry, which walks the text with one cursor that Number moves along. The first bad
 * argument ends the pass, and out keeps what was stored before it.
 */
#include "hostapp/largeview/LargeViewOptions.h"

#include <cerrno>
#include <cstdlib>

namespace {

// A decimal integer of at most 6 digits at text[pos], sign allowed when
// `signedOk`; advances pos.
bool Number(const std::string& text, size_t& pos, bool signedOk, long& value) {
    // Works on a copy, so a failed call leaves both pos and value as they were.
    size_t at = pos;
    bool negative = false;
    if (signedOk && at < text.size() && (text[at] == '-' || text[at] == '+'))
        negative = text[at++] == '-';
    size_t digits = 0;
    long v = 0;
    while (at < text.size() && text[at] >= '0' && text[at] <= '9') {
        // Six digits cap v at 999999, so the sums x + w and y + h in ParseGeometry fit a 32-bit
        // LONG.
        if (++digits > 6) return false;
        v = v * 10 + (text[at++] - '0');
    }
    if (!digits) return false;
    value = negative ? -v : v;
    pos = at;
    return true;
}

} // namespace

std::optional<RECT> ParseGeometry(const std::string& text) {
    size_t pos = 0;
    long w = 0, h = 0, x = 0, y = 0;
    if (!Number(text, pos, false, w) || pos >= text.size() || text[pos++] != 'x') return {};
    if (!Number(text, pos, false, h)) return {};
    if (pos < text.size()) {
        if (text[pos++] != '+' || !Number(text, pos, true, x)) return {};
        if (pos >= text.size() || text[pos++] != '+' || !Number(text, pos, true, y)) return {};
    }
    if (pos != text.size() || w <= 0 || h <= 0) return {};
    // "800x600+-10+20" gives left -10, top 20, right 790, bottom 620; "800x600" alone sits at 0,0.
    return RECT{LONG(x), LONG(y), LONG(x + w), LONG(y + h)};
}

bool ParseOptions(const std::vector<std::string>& args, LargeViewOptions& out, std::string& why) {
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        auto value = [&](std::string& into) {
            if (i + 1 >= args.size()) {
                why = a + " needs a value";
                return false;
            }
            // Moving i keeps the loop from reading the value as an argument. It is taken even if
            // it starts with a dash.
            into = args[++i];
            return true;
        };
        if (a == "--library") {
            if (!value(out.library)) return false;
        } else if (a == "--screenshot") {
            if (!value(out.screenshot)) return false;
        } else if (a == "--times") {
            out.times = true;
        } else if (a == "--geometry") {
            std::string g;
            if (!value(g)) return false;
            out.geometry = ParseGeometry(g);
            if (!out.geometry) {
                why = "bad geometry '" + g + "' (WxH+X+Y)";
                return false;
            }
        } else if (a.size() > 1 && a[0] == '-') {
            // A lone "-" does not get here; it counts as the target.
            why = "unknown option " + a;
            return false;
        } else if (!out.target.empty()) {
            why = "one folder or file at most";
            return false;
        } else {
            out.target = a;
        }
    }
    return true;
}
