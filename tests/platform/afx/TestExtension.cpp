// A small extension module for the resource-chain tests: it carries dialog
// 7000 and two bitmaps, and joins the chain while it is being loaded.
#include <resscript.h>

#include "afx/afxwin.h"

namespace {

const qvlt::user::DialogTemplate g_template = [] {
    qvlt::user::DialogTemplate t(WS_POPUP | WS_CAPTION | WS_VISIBLE, 0, 0, 100, 50, u"Extension",
                                 u"MS Shell Dlg", 8);
    t.Add(u"BUTTON", IDOK, u"OK", WS_TABSTOP, 5, 5, 40, 14);
    return t;
}();

// Packed DIB: header, then 2 x 2 pixels of 24 bits, rows padded to 4 bytes.
struct PackedDib {
    BITMAPINFOHEADER header;
    unsigned char rows[2][8];
};
const PackedDib g_bitmap = {{sizeof(BITMAPINFOHEADER), 2, 2, 1, 24, BI_RGB, 16, 0, 0, 0, 0},
                            {{0, 0, 255, 0, 0, 255, 0, 0}, {0, 0, 255, 0, 0, 255, 0, 0}}};

AFX_EXTENSION_MODULE g_extension = {};

const bool g_resources = [] {
    HMODULE self = QvltModuleFromAddress(&g_extension);
    QvltRegisterResource(self, RT_DIALOG, MAKEINTRESOURCE(7000), g_template.Get(),
                         DWORD(g_template.Size()));
    QvltRegisterResource(self, RT_BITMAP, "EXT_BITMAP", &g_bitmap, sizeof g_bitmap);
    QvltRegisterResource(self, RT_BITMAP, "SHARED_BITMAP", &g_bitmap, sizeof g_bitmap);
    return true;
}();

// The library's start and stop: at its load and unload.
CAfxExtensionModuleStart g_start(g_extension, &g_extension);

} // namespace

extern "C" HMODULE QvltAfxTestExtensionModule() {
    return g_extension.hModule;
}
