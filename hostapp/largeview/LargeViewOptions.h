// The command line of largeview.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include <windows.h>

struct LargeViewOptions {
    std::string library;          // --library DB; empty: the configured catalogue
    std::optional<RECT> geometry; // --geometry WxH+X+Y
    std::string screenshot;       // --screenshot OUT.png
    bool times = false;           // --times: when shown and when closing, on standard error
    std::string target;           // FOLDER or FILE; empty: the sample library
};

// "WxH+X+Y" (offsets may be negative: "+-10"); sizes must be positive.
std::optional<RECT> ParseGeometry(const std::string& text);
// False, with a one-line reason, for a usage error.
bool ParseOptions(const std::vector<std::string>& args, LargeViewOptions& out, std::string& why);
