// The entry points of the built-in Advapi32 export table.
#include "kernel/winbase.h"
#include "registry/winreg.h"

namespace {

// The detour through void (*)() keeps -Wcast-function-type quiet.
#define QVLT_EXPORT(library, fn)                                                                   \
    QvltRegisterBuiltinExport(library, #fn,                                                        \
                              reinterpret_cast<FARPROC>(reinterpret_cast<void (*)()>(&fn)))

// Registers the Advapi32 registry functions listed here by name and address under "Advapi32.dll",
// as a side effect of an initializer that runs during static initialization.
const bool g_registered = [] {
    const char* a = "Advapi32.dll";
    // The macro stringizes its second argument, so a function's C identifier is also the name it
    // is registered under; renaming one changes that name.
    QVLT_EXPORT(a, RegCreateKeyExA);
    QVLT_EXPORT(a, RegCreateKeyExW);
    QVLT_EXPORT(a, RegDeleteKeyA);
    QVLT_EXPORT(a, RegDeleteKeyW);
    QVLT_EXPORT(a, RegOpenKeyExA);
    QVLT_EXPORT(a, RegOpenKeyExW);
    QVLT_EXPORT(a, RegQueryValueExA);
    QVLT_EXPORT(a, RegQueryValueExW);
    QVLT_EXPORT(a, RegSetValueExA);
    QVLT_EXPORT(a, RegSetValueExW);
    QVLT_EXPORT(a, RegDeleteValueA);
    QVLT_EXPORT(a, RegDeleteValueW);
    QVLT_EXPORT(a, RegCloseKey);
    return true;
}();

#undef QVLT_EXPORT

} // namespace
