// The entry points of the built-in Kernel32 export table that this platform
// implements; ADVAPI32, USER32, GDI32 and the others are filled by their own
// subsystems.
#include "kernel/winbase.h"
#include "kernel/winnls.h"

namespace {

// The detour through void (*)() keeps -Wcast-function-type quiet.
#define QVLT_EXPORT(library, fn)                                                                   \
    QvltRegisterBuiltinExport(library, #fn,                                                        \
                              reinterpret_cast<FARPROC>(reinterpret_cast<void (*)()>(&fn)))

// Performs the registrations as a side effect of initialising a namespace-scope constant, so they
// happen during static initialization without a call from elsewhere. The language does not fix the
// order relative to globals of other source files, so nothing here may rely on those being
// constructed. The constant has internal linkage: if this object sits in a static library and
// nothing else pulls it in, the linker leaves it out and none of these entries is registered.
const bool g_registered = [] {
    const char* k = "Kernel32.DLL";
    // The macro turns the identifier into the lookup name, so this line registers the text
    // "LoadLibraryA" with that function's address. The A and W forms are separate entries, and
    // each needs a line of its own.
    QVLT_EXPORT(k, LoadLibraryA);
    QVLT_EXPORT(k, LoadLibraryW);
    QVLT_EXPORT(k, FreeLibrary);
    QVLT_EXPORT(k, GetProcAddress);
    QVLT_EXPORT(k, GetModuleHandleA);
    QVLT_EXPORT(k, GetModuleHandleW);
    QVLT_EXPORT(k, GetModuleFileNameA);
    QVLT_EXPORT(k, GetModuleFileNameW);
    QVLT_EXPORT(k, GetFullPathNameA);
    QVLT_EXPORT(k, GetFullPathNameW);
    QVLT_EXPORT(k, FindFirstFileA);
    QVLT_EXPORT(k, FindFirstFileW);
    QVLT_EXPORT(k, FindNextFileA);
    QVLT_EXPORT(k, FindNextFileW);
    QVLT_EXPORT(k, FindClose);
    QVLT_EXPORT(k, CreateFileA);
    QVLT_EXPORT(k, CreateFileW);
    QVLT_EXPORT(k, DeleteFileA);
    QVLT_EXPORT(k, DeleteFileW);
    QVLT_EXPORT(k, CopyFileA);
    QVLT_EXPORT(k, CopyFileW);
    QVLT_EXPORT(k, MoveFileA);
    QVLT_EXPORT(k, MoveFileW);
    QVLT_EXPORT(k, GetFileAttributesA);
    QVLT_EXPORT(k, GetFileAttributesW);
    QVLT_EXPORT(k, SetFileAttributesA);
    QVLT_EXPORT(k, SetFileAttributesW);
    QVLT_EXPORT(k, GetCurrentDirectoryA);
    QVLT_EXPORT(k, GetCurrentDirectoryW);
    QVLT_EXPORT(k, SetCurrentDirectoryA);
    QVLT_EXPORT(k, SetCurrentDirectoryW);
    QVLT_EXPORT(k, CreateDirectoryA);
    QVLT_EXPORT(k, CreateDirectoryW);
    QVLT_EXPORT(k, RemoveDirectoryA);
    QVLT_EXPORT(k, RemoveDirectoryW);
    QVLT_EXPORT(k, GetTempPathA);
    QVLT_EXPORT(k, GetTempPathW);
    QVLT_EXPORT(k, GetTempFileNameA);
    QVLT_EXPORT(k, GetTempFileNameW);
    QVLT_EXPORT(k, GetDateFormatA);
    QVLT_EXPORT(k, GetDateFormatW);
    QVLT_EXPORT(k, GetTimeFormatA);
    QVLT_EXPORT(k, GetTimeFormatW);
    QVLT_EXPORT(k, ReadFile);
    QVLT_EXPORT(k, WriteFile);
    QVLT_EXPORT(k, CloseHandle);
    QVLT_EXPORT(k, SetFilePointer);
    QVLT_EXPORT(k, GetFileSize);
    QVLT_EXPORT(k, GetLastError);
    QVLT_EXPORT(k, SetLastError);
    QVLT_EXPORT(k, GetVersionExA);
    QVLT_EXPORT(k, GetVersionExW);
    QVLT_EXPORT(k, MultiByteToWideChar);
    QVLT_EXPORT(k, WideCharToMultiByte);
    QVLT_EXPORT(k, GetACP);
    QVLT_EXPORT(k, Sleep);
    QVLT_EXPORT(k, GetTickCount);
    // Says nothing about the registrations; the constant merely needs a value to be initialised
    // with.
    return true;
}();

#undef QVLT_EXPORT

} // namespace
