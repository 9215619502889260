// Entry points of the window and drawing layers that callers resolve by name
// from the built-in system libraries.
#include <windows.h>

namespace {

// Each function has its own type, so the pointer is taken as a template argument and reduced to a
// bare address. The signature is lost on the way: whoever resolves the entry must cast it back to
// the exact type before calling.
template <class F> FARPROC Proc(F f) {
    return reinterpret_cast<FARPROC>(reinterpret_cast<void*>(f));
}

// The lambda runs during static initialization, and the bool exists only to trigger it. The order
// between translation units is unspecified, so a lookup from another static initializer can come
// before these entries exist.
const bool g_registered = [] {
    QvltRegisterBuiltinExport("USER32.DLL", "CreateWindowExW", Proc(&CreateWindowExW));
    QvltRegisterBuiltinExport("USER32.DLL", "SendMessageW", Proc(&SendMessageW));
    QvltRegisterBuiltinExport("USER32.DLL", "GetWindowTextW", Proc(&GetWindowTextW));
    QvltRegisterBuiltinExport("USER32.DLL", "SetWindowTextW", Proc(&SetWindowTextW));
    QvltRegisterBuiltinExport("USER32.DLL", "DrawTextW", Proc(&DrawTextW));
    QvltRegisterBuiltinExport("USER32.DLL", "CreateWindowExA", Proc(&CreateWindowExA));
    QvltRegisterBuiltinExport("USER32.DLL", "SendMessageA", Proc(&SendMessageA));
    QvltRegisterBuiltinExport("USER32.DLL", "GetWindowTextA", Proc(&GetWindowTextA));
    QvltRegisterBuiltinExport("USER32.DLL", "SetWindowTextA", Proc(&SetWindowTextA));
    QvltRegisterBuiltinExport("USER32.DLL", "DrawTextA", Proc(&DrawTextA));
    QvltRegisterBuiltinExport("GDI32.DLL", "CreateFontW", Proc(&CreateFontW));
    QvltRegisterBuiltinExport("GDI32.DLL", "CreateFontA", Proc(&CreateFontA));
    QvltRegisterBuiltinExport("GDI32.DLL", "GetObjectA", Proc(&GetObjectA));
    QvltRegisterBuiltinExport("GDI32.DLL", "GetObjectW", Proc(&GetObjectW));
    QvltRegisterBuiltinExport("GDI32.DLL", "GetTextFaceW", Proc(&GetTextFaceW));
    return true;
}();

} // namespace
