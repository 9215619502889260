// A small library for the module tests: one export, and resources it
// registers for itself while it is being loaded.
#include <windows.h>

namespace {

const char kPicture[] = "BM-picture-bytes";
const char kTemplate[] = "dialog-template";

const bool g_registered = [] {
    HMODULE self = QvltModuleFromAddress(kPicture);
    QvltRegisterResource(self, RT_BITMAP, "MEDIA_PLAY", kPicture, sizeof(kPicture));
    QvltRegisterResource(self, RT_DIALOG, MAKEINTRESOURCE(6000), kTemplate, sizeof(kTemplate));
    return true;
}();

} // namespace

extern "C" int QvltTestModuleAdd(int a, int b) {
    return a + b;
}
