// How the process code page is chosen; exposed for tests.
#pragma once

#include "kernel/wintypes.h"

namespace qvlt {

// The Windows code page of a locale name ("ja_JP.UTF-8" -> 932, "zh_TW" -> 950;
// unknown or null -> 1252).
UINT CodePageForLocale(const char* locale);
// QVLT_CODEPAGE when it names a usable code page, else the locale's.
UINT ChooseProcessCodePage();

} // namespace qvlt
