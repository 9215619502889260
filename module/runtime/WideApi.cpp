/*
 * Calls system functions through pointers looked up at run time and picks the wide or the 8-bit
 * form by a platform test. A list of libraries, each with its own list of names and table slots,
 * drives loading, freeing and late lookup, which all work on one global table. A wrapper tests the
 * platform, which also loads the table if needed, then gets its entry point, converts its UTF-8
 * text and makes the call. On the 8-bit side the window and message box functions are looked up as
 * well, while the file functions are called directly.
 */
#include "module/runtime/WideApi.h"

#include "module/runtime/TextConvert.h"

// The platform answer is kept outside the table, so clearing the table does not cause a new test.
bool g_bIsNt = false;
bool g_bIsNtTested = false;
WideApiTable g_WideApi = {};

namespace {

// Makes the export name and the slot from one word, so the two cannot drift apart. A new row needs
// a matching pfn field in WideApiTable or it does not compile.
#define QVLT_WIDE(name)                                                                            \
    { #name, &WideApiTable::pfn##name }

// The order of the rows is free, because the slot and not the position says where a pointer goes.
// A row must stand under the library that exports the function, since only that library is asked
// for it.
constexpr WideApiEntry kUser32[] = {
    QVLT_WIDE(CreateWindowExW), QVLT_WIDE(GetDlgItemTextW), QVLT_WIDE(SetDlgItemTextW),
    QVLT_WIDE(SendMessageW),    QVLT_WIDE(InsertMenuItemW), QVLT_WIDE(GetWindowTextW),
    QVLT_WIDE(SetWindowTextW),  QVLT_WIDE(AppendMenuW),     QVLT_WIDE(LoadStringW),
    QVLT_WIDE(DrawTextW),       QVLT_WIDE(DrawTextExW),     {nullptr, nullptr}};
constexpr WideApiEntry kGdi32[] = {QVLT_WIDE(CreateFontW),      QVLT_WIDE(GetObjectW),
                                   QVLT_WIDE(GetGlyphOutlineW), QVLT_WIDE(EnumFontFamiliesExW),
                                   QVLT_WIDE(GetTextFaceW),     {nullptr, nullptr}};
constexpr WideApiEntry kKernel32[] = {QVLT_WIDE(LoadLibraryW),
                                      QVLT_WIDE(GetFullPathNameW),
                                      QVLT_WIDE(FindFirstFileW),
                                      QVLT_WIDE(FindNextFileW),
                                      QVLT_WIDE(FindFirstChangeNotificationW),
                                      QVLT_WIDE(CreateFileW),
                                      QVLT_WIDE(DeleteFileW),
                                      QVLT_WIDE(CopyFileW),
                                      QVLT_WIDE(MoveFileW),
                                      QVLT_WIDE(GetFileAttributesW),
                                      QVLT_WIDE(SetFileAttributesW),
                                      QVLT_WIDE(GetModuleFileNameW),
                                      QVLT_WIDE(GetCurrentDirectoryW),
                                      QVLT_WIDE(SetCurrentDirectoryW),
                                      QVLT_WIDE(CreateDirectoryW),
                                      QVLT_WIDE(RemoveDirectoryW),
                                      QVLT_WIDE(CreateProcessW),
                                      QVLT_WIDE(GetPrivateProfileIntW),
                                      QVLT_WIDE(GetPrivateProfileStringW),
                                      QVLT_WIDE(GetPrivateProfileStructW),
                                      QVLT_WIDE(GetTempFileNameW),
                                      QVLT_WIDE(GetTempPathW),
                                      QVLT_WIDE(WritePrivateProfileStringW),
                                      QVLT_WIDE(WritePrivateProfileStructW),
                                      QVLT_WIDE(GetDateFormatW),
                                      QVLT_WIDE(GetTimeFormatW),
                                      {nullptr, nullptr}};
constexpr WideApiEntry kShell32[] = {
    QVLT_WIDE(SHGetFileInfoW),   QVLT_WIDE(DragQueryFileW),       QVLT_WIDE(ShellExecuteW),
    QVLT_WIDE(ShellExecuteExW),  QVLT_WIDE(SHGetPathFromIDListW), QVLT_WIDE(SHBrowseForFolderW),
    QVLT_WIDE(SHFileOperationW), QVLT_WIDE(SHGetDataFromIDListW), {nullptr, nullptr}};
constexpr WideApiEntry kComdlg32[] = {
    QVLT_WIDE(GetOpenFileNameW), QVLT_WIDE(GetSaveFileNameW), {nullptr, nullptr}};
constexpr WideApiEntry kAdvapi32[] = {QVLT_WIDE(RegCreateKeyExW), QVLT_WIDE(RegDeleteKeyW),
                                      QVLT_WIDE(RegOpenKeyExW),   QVLT_WIDE(RegQueryValueExW),
                                      QVLT_WIDE(RegSetValueExW),  {nullptr, nullptr}};
constexpr WideApiEntry kVersion[] = {
    QVLT_WIDE(GetFileVersionInfoW), QVLT_WIDE(GetFileVersionInfoSizeW), {nullptr, nullptr}};

#undef QVLT_WIDE

using CreateWindowExWProc = HWND(WINAPI*)(DWORD, LPCWSTR, LPCWSTR, DWORD, int, int, int, int, HWND,
                                          HMENU, HINSTANCE, LPVOID);
using CreateWindowExAProc = HWND(WINAPI*)(DWORD, LPCSTR, LPCSTR, DWORD, int, int, int, int, HWND,
                                          HMENU, HINSTANCE, LPVOID);
using MessageBoxWProc = int(WINAPI*)(HWND, LPCWSTR, LPCWSTR, UINT);
using MessageBoxAProc = int(WINAPI*)(HWND, LPCSTR, LPCSTR, UINT);
using CreateFileWProc = HANDLE(WINAPI*)(LPCWSTR, DWORD, DWORD, LPSECURITY_ATTRIBUTES, DWORD, DWORD,
                                        HANDLE);
using GetFileAttributesWProc = DWORD(WINAPI*)(LPCWSTR);

// Through void (*)() so that the compiler accepts the change of signature.
template <typename Proc> Proc As(FARPROC p) {
    // Nothing checks that Proc fits the function behind the pointer, so its parameters and WINAPI
    // convention must match exactly. Null stays null through the casts, which lets callers test
    // the result afterwards.
    return reinterpret_cast<Proc>(reinterpret_cast<void (*)()>(p));
}

// The wrappers' copy of the platform test: on NT it makes sure the table is loaded.
bool WrapperIsNt() {
    if (!IsNtPlatform()) return false;
    // Normally the table is loaded at start-up. This covers a wrapper called from a static
    // constructor that runs earlier, or a call made after the table was freed.
    if (!g_WideApi.bLoaded) LoadWideApiTable();
    return true;
}

// Entry points the message box and window wrappers call directly on
// Windows; here they come from the system library's exports like the rest.
FARPROC User32EntryPoint(const char* name) {
    // The handle is kept in the shared table, so LoadWideApiTable reuses it and FreeWideApiTable
    // releases it.
    if (!g_WideApi.hUser32) g_WideApi.hUser32 = LoadLibraryA("USER32.DLL");
    FARPROC proc = g_WideApi.hUser32 ? GetProcAddress(g_WideApi.hUser32, name) : nullptr;
    // Also replaces the error left by a failed library load, so callers see one code for both
    // cases.
    if (!proc) SetLastError(ERROR_PROC_NOT_FOUND);
    return proc;
}

} // namespace

// This list and the entry lists consist of constants only, so they are ready before the
// constructor at the end of the file walks them.
const WideApiLibrary g_WideApiLibraries[] = {{"USER32.DLL", &WideApiTable::hUser32, kUser32},
                                             {"GDI32.DLL", &WideApiTable::hGdi32, kGdi32},
                                             {"Kernel32.DLL", &WideApiTable::hKernel32, kKernel32},
                                             {"Shell32.dll", &WideApiTable::hShell32, kShell32},
                                             {"Comdlg32.dll", &WideApiTable::hComdlg32, kComdlg32},
                                             {"Advapi32.dll", &WideApiTable::hAdvapi32, kAdvapi32},
                                             {"Version.dll", &WideApiTable::hVersion, kVersion},
                                             {nullptr, nullptr, nullptr}};

bool IsNtPlatform() {
    if (!g_bIsNtTested) {
        OSVERSIONINFOA info = {};
        info.dwOSVersionInfoSize = sizeof(info);
        // A failed query counts as not NT and leads to the 8-bit calls. The constant compared with
        // is 1 and NT reports 2.
        g_bIsNt = GetVersionExA(&info) && info.dwPlatformId > VER_PLATFORM_WIN32_WINDOWS;
        // Set after a failed query too, so the system is asked once and the answer stays the same
        // from then on.
        g_bIsNtTested = true;
    }
    return g_bIsNt;
}

void LoadWideApiTable() {
    if (g_WideApi.bLoaded) return;
    for (const WideApiLibrary* lib = g_WideApiLibraries; lib->name; ++lib) {
        // A reference into the table, so the handle loaded below is stored there for the later
        // free.
        HMODULE& handle = g_WideApi.*lib->handle;
        // A handle that a single lookup already loaded is kept. Loading again would add a second
        // reference, while FreeWideApiTable releases just one.
        if (!handle) handle = LoadLibraryA(lib->name);
        // A missing library or export leaves a null slot and loading goes on; the gap only matters
        // once a caller asks for that function.
        for (const WideApiEntry* e = lib->entries; e->name; ++e)
            g_WideApi.*e->slot = handle ? GetProcAddress(handle, e->name) : nullptr;
    }
    // Set even when slots stayed null, so wrappers do not walk all the lists on each call.
    // WideApiEntryPoint retries such a slot by itself.
    g_WideApi.bLoaded = true;
}

void FreeWideApiTable() {
    for (const WideApiLibrary* lib = g_WideApiLibraries; lib->name; ++lib) {
        // Libraries that failed to load have a null handle and are passed over.
        if (g_WideApi.*lib->handle) FreeLibrary(g_WideApi.*lib->handle);
    }
    // No pointer into a freed library is kept.
    g_WideApi = {};
}

// The member pointer serves both as the place to read and as the key to search for: the row with
// the same slot supplies the name and the library.
FARPROC WideApiEntryPoint(FARPROC WideApiTable::*slot) {
    FARPROC& proc = g_WideApi.*slot;
    // The usual path once the table is loaded; the lists are searched only for a slot that is
    // still null.
    if (proc) return proc;
    for (const WideApiLibrary* lib = g_WideApiLibraries; lib->name; ++lib) {
        for (const WideApiEntry* e = lib->entries; e->name; ++e) {
            if (e->slot != slot) continue;
            HMODULE& handle = g_WideApi.*lib->handle;
            // Lets the lookup work before the table was loaded, or when this library failed to
            // load then.
            if (!handle) handle = LoadLibraryA(lib->name);
            if (handle) proc = GetProcAddress(handle, e->name);
            if (!proc) SetLastError(ERROR_PROC_NOT_FOUND);
            // Each slot has a single row, so the search ends here whether or not the function was
            // found.
            return proc;
        }
    }
    // Reached only for a slot that no row names.
    SetLastError(ERROR_PROC_NOT_FOUND);
    return nullptr;
}

int MessageBoxU(HWND owner, const std::string& text, const std::string& caption, UINT type) {
    if (WrapperIsNt()) {
        // MessageBoxW has no slot in the table, so it is looked up by name on each call.
        auto proc = As<MessageBoxWProc>(User32EntryPoint("MessageBoxW"));
        // Zero is also what the message box returns on failure, and User32EntryPoint has set the
        // last error.
        if (!proc) return 0;
        const WideString wideText = Utf8ToWide(text);
        const WideString wideCaption = Utf8ToWide(caption);
        return proc(owner, wideText.c_str(), wideCaption.c_str(), type);
    }
    auto proc = As<MessageBoxAProc>(User32EntryPoint("MessageBoxA"));
    if (!proc) return 0;
    // The converted strings are temporaries that live until the end of the full expression, so
    // their pointers hold for the whole call. Splitting this statement would need named strings.
    return proc(owner, Utf8ToAnsi(text).c_str(), Utf8ToAnsi(caption).c_str(), type);
}

HWND CreateWindowExU(DWORD exStyle, const std::string& className, const std::string& windowName,
                     DWORD style, int x, int y, int width, int height, HWND parent, HMENU menu,
                     HINSTANCE instance, LPVOID param) {
    if (WrapperIsNt()) {
        // The wide form has a slot and is cached there; the 8-bit form below is looked up by name
        // each time.
        auto proc = As<CreateWindowExWProc>(WideApiEntryPoint(&WideApiTable::pfnCreateWindowExW));
        if (!proc) return nullptr;
        const WideString wideClass = Utf8ToWide(className);
        const WideString wideName = Utf8ToWide(windowName);
        // The class goes in as text, so a class atom cannot be given, and an empty window name
        // arrives as an empty string, not as null.
        return proc(exStyle, wideClass.c_str(), wideName.c_str(), style, x, y, width, height,
                    parent, menu, instance, param);
    }
    auto proc = As<CreateWindowExAProc>(User32EntryPoint("CreateWindowExA"));
    if (!proc) return nullptr;
    return proc(exStyle, Utf8ToAnsi(className).c_str(), Utf8ToAnsi(windowName).c_str(), style, x, y,
                width, height, parent, menu, instance, param);
}

HANDLE CreateFileU(const std::string& path, DWORD access, DWORD shareMode,
                   LPSECURITY_ATTRIBUTES security, DWORD creation, DWORD flags, HANDLE tmpl) {
    if (WrapperIsNt()) {
        auto proc = As<CreateFileWProc>(WideApiEntryPoint(&WideApiTable::pfnCreateFileW));
        // The same value a failed CreateFile gives, not null, so callers need only one test.
        if (!proc) return INVALID_HANDLE_VALUE;
        // The path goes in as given, without the long-path prefix that GetFileAttributesU adds.
        return proc(Utf8ToWide(path).c_str(), access, shareMode, security, creation, flags, tmpl);
    }
    return CreateFileA(Utf8ToAnsi(path).c_str(), access, shareMode, security, creation, flags,
                       tmpl);
}

DWORD GetFileAttributesU(const std::string& path) {
    if (WrapperIsNt()) {
        auto proc =
            As<GetFileAttributesWProc>(WideApiEntryPoint(&WideApiTable::pfnGetFileAttributesW));
        if (!proc) return INVALID_FILE_ATTRIBUTES;
        // The prefix is added while the text is still UTF-8, so "C:\a.txt" is asked for as
        // "\\?\C:\a.txt".
        return proc(Utf8ToWide(ToLongPath(path)).c_str());
    }
    // The 8-bit call gets the path without a prefix.
    return GetFileAttributesA(Utf8ToAnsi(path).c_str());
}

namespace {
// Loads the table at start-up and frees it when the module goes away.
struct WideApiLifetime {
    // Does nothing if a wrapper called during earlier start-up has already loaded the table.
    WideApiLifetime() { LoadWideApiTable(); }
    // Pointers that callers copied out of the table must not be used after this.
    ~WideApiLifetime() { FreeWideApiTable(); }
} g_wideApiLifetime;
} // namespace
