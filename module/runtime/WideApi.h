// Wide-character system call layer: wrappers that take UTF-8 and call the
// UTF-16 entry points on an NT-family system, resolved at run time from the
// system libraries, or else the 8-bit entry points with the text in the
// system code page.
#pragma once

#include <windows.h>

#include <string>

// The platform test's cache: g_bIsNt is valid once g_bIsNtTested is set.
extern bool g_bIsNt;
extern bool g_bIsNtTested;

// True on an NT-family system (platform id VER_PLATFORM_WIN32_NT or later).
bool IsNtPlatform();

// One handle per system library and one pointer per wide entry point; null
// until loaded.
struct WideApiTable {
    HMODULE hUser32;
    HMODULE hGdi32;
    HMODULE hKernel32;
    HMODULE hShell32;
    HMODULE hComdlg32;
    HMODULE hAdvapi32;
    HMODULE hVersion;

    // USER32.DLL
    FARPROC pfnCreateWindowExW;
    FARPROC pfnGetDlgItemTextW;
    FARPROC pfnSetDlgItemTextW;
    FARPROC pfnSendMessageW;
    FARPROC pfnInsertMenuItemW;
    FARPROC pfnGetWindowTextW;
    FARPROC pfnSetWindowTextW;
    FARPROC pfnAppendMenuW;
    FARPROC pfnLoadStringW;
    FARPROC pfnDrawTextW;
    FARPROC pfnDrawTextExW;
    // GDI32.DLL
    FARPROC pfnCreateFontW;
    FARPROC pfnGetObjectW;
    FARPROC pfnGetGlyphOutlineW;
    FARPROC pfnEnumFontFamiliesExW;
    FARPROC pfnGetTextFaceW;
    // Kernel32.DLL
    FARPROC pfnLoadLibraryW;
    FARPROC pfnGetFullPathNameW;
    FARPROC pfnFindFirstFileW;
    FARPROC pfnFindNextFileW;
    FARPROC pfnFindFirstChangeNotificationW;
    FARPROC pfnCreateFileW;
    FARPROC pfnDeleteFileW;
    FARPROC pfnCopyFileW;
    FARPROC pfnMoveFileW;
    FARPROC pfnGetFileAttributesW;
    FARPROC pfnSetFileAttributesW;
    FARPROC pfnGetModuleFileNameW;
    FARPROC pfnGetCurrentDirectoryW;
    FARPROC pfnSetCurrentDirectoryW;
    FARPROC pfnCreateDirectoryW;
    FARPROC pfnRemoveDirectoryW;
    FARPROC pfnCreateProcessW;
    FARPROC pfnGetPrivateProfileIntW;
    FARPROC pfnGetPrivateProfileStringW;
    FARPROC pfnGetPrivateProfileStructW;
    FARPROC pfnGetTempFileNameW;
    FARPROC pfnGetTempPathW;
    FARPROC pfnWritePrivateProfileStringW;
    FARPROC pfnWritePrivateProfileStructW;
    FARPROC pfnGetDateFormatW;
    FARPROC pfnGetTimeFormatW;
    // Shell32.dll
    FARPROC pfnSHGetFileInfoW;
    FARPROC pfnDragQueryFileW;
    FARPROC pfnShellExecuteW;
    FARPROC pfnShellExecuteExW;
    FARPROC pfnSHGetPathFromIDListW;
    FARPROC pfnSHBrowseForFolderW;
    FARPROC pfnSHFileOperationW;
    FARPROC pfnSHGetDataFromIDListW;
    // Comdlg32.dll
    FARPROC pfnGetOpenFileNameW;
    FARPROC pfnGetSaveFileNameW;
    // Advapi32.dll
    FARPROC pfnRegCreateKeyExW;
    FARPROC pfnRegDeleteKeyW;
    FARPROC pfnRegOpenKeyExW;
    FARPROC pfnRegQueryValueExW;
    FARPROC pfnRegSetValueExW;
    // Version.dll
    FARPROC pfnGetFileVersionInfoW;
    FARPROC pfnGetFileVersionInfoSizeW;

    bool bLoaded;
};

extern WideApiTable g_WideApi;

// Rows of the table in load order: each library row lists its entry points
// and ends with a row whose name is null; the library list ends likewise.
struct WideApiEntry {
    const char* name;
    FARPROC WideApiTable::*slot;
};
struct WideApiLibrary {
    const char* name;
    HMODULE WideApiTable::*handle;
    const WideApiEntry* entries;
};
extern const WideApiLibrary g_WideApiLibraries[];

// Loads each library and resolves each entry point; does nothing when loaded.
void LoadWideApiTable();
// Frees the seven libraries and clears the table.
void FreeWideApiTable();

// The wrappers report exactly what the system call reports. An entry point
// that the system does not export fails the call with ERROR_PROC_NOT_FOUND.
int MessageBoxU(HWND owner, const std::string& text, const std::string& caption, UINT type);
HWND CreateWindowExU(DWORD exStyle, const std::string& className, const std::string& windowName,
                     DWORD style, int x, int y, int width, int height, HWND parent, HMENU menu,
                     HINSTANCE instance, LPVOID param);
HANDLE CreateFileU(const std::string& path, DWORD access, DWORD shareMode,
                   LPSECURITY_ATTRIBUTES security, DWORD creation, DWORD flags, HANDLE tmpl);
// The path gets the long-path prefix unless it is a network path.
DWORD GetFileAttributesU(const std::string& path);

// Resolves a wide entry point of the table by name when it is still null
// (a library may register it after the table was loaded); null when the
// system has none.
FARPROC WideApiEntryPoint(FARPROC WideApiTable::*slot);
