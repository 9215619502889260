// The module's start and stop, its resources, and the exported show call.
#include "module/largeview/LargeViewModule.h"

#include <resscript.h>

#include "module/largeview/ImageDlgTemplate.h"
#include "module/largeview/TRVImageDlg.h"

namespace {

AFX_EXTENSION_MODULE g_extension = {};

// The system's id of RT_DIALOG, which follows UNICODE; the registration takes
// the 8-bit form.
constexpr WORD kDialogType = 5;

// Template 6000 is registered before the module joins the resource chain,
// so the chain never holds the module without its template.
const bool g_templateRegistered = [] {
    HMODULE self = QvltModuleFromAddress(&g_extension);
    return QvltRegisterResource(self, MAKEINTRESOURCEA(kDialogType),
                                MAKEINTRESOURCEA(IDD_TRV_LARGEVIEW), TRVLargeViewTemplate(),
                                TRVLargeViewTemplateSize()) != FALSE;
}();

// The start at the library's load (AfxInitExtensionModule, then a
// CDynLinkLibrary in the chain) and the stop at its unload
// (AfxTermExtensionModule).
CAfxExtensionModuleStart g_start(g_extension, &g_extension);

} // namespace

BOOL TRVLargeViewModuleStarted() {
    return g_start.Started() && g_templateRegistered;
}

const AFX_EXTENSION_MODULE& TRVLargeViewExtensionModule() {
    return g_extension;
}

int TRVShowLargeImageWindow(CTreeNode* pNode, const CRect& rcWindow) {
    // A module that could not start has no place in the chain: on Windows its
    // load would have failed, so the call is refused as a failed dialog.
    if (!TRVLargeViewModuleStarted()) return -1;
    CTRVImageDlg dlg(nullptr);
    dlg.m_pTreeNode = pNode;
    dlg.m_rcHome = RECT{rcWindow.left, rcWindow.top, rcWindow.right, rcWindow.bottom};
    return int(dlg.DoModal());
}
