// Modules: the seven system libraries of the wide-call layer are built-in
// export tables filled by the platform's subsystems; every other library name
// is a shared library of the project, "X.dll" -> "libX.so" (file names
// compared without regard to case), looked for beside the program, in
// $QVLT_LIBRARY_PATH, beside the platform library and in <program>/../lib,
// and loaded with dlopen. Resources are registered by the library that
// carries them, keyed by its HMODULE.
#include "kernel/winbase.h"
#include "kernel/winerror.h"
#include "kernel/winnls.h"

#include "kernel/HandleTable.h"
#include "kernel/KernelInternal.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <dlfcn.h>
#include <link.h>
#include <map>
#include <mutex>
#include <string>
#include <unistd.h>
#include <variant>
#include <vector>

namespace qvlt {
namespace {

// A resource type or name: a MAKEINTRESOURCE id or an upper-cased name.
using ResourceId = std::variant<WORD, std::string>;

// Points straight at the bytes the registering library passed in; nothing is copied, so an entry
// is usable only while that library stays mapped.
struct ResourceEntry {
    const void* data = nullptr;
    DWORD size = 0;
};

// One record per module, shared through shared_ptr so that a caller still holding it can finish
// after the handle has been dropped. The kind decides which fields matter: exports serves built-in
// modules, dl is set by Load for shared libraries, and path is filled for all three.
struct ModuleRecord {
    enum class Kind { Builtin, Shared, Program } kind = Kind::Shared;
    std::string name; // built-in: the library name as first given
    std::string path; // shared library or program file
    // At most one dlopen reference, owned by this record. It is null for a built-in, for the
    // program, and for a library that is known only because QvltModuleFromAddress was asked about
    // it.
    void* dl = nullptr;
    // Raised by Load and lowered by Free. Reaching zero closes a shared library; for a built-in
    // the count has no further effect.
    int loadCount = 0;
    uintptr_t handle = 0;
    std::map<std::string, FARPROC> exports;
    // The key is the type first, then the name.
    std::map<std::pair<ResourceId, ResourceId>, uintptr_t> resources; // -> HRSRC
};

// State shared by every call here. The lock guards the maps and the contents of the records. It is
// not recursive, so helpers ending in Locked expect it to be held and must not take it again.
struct Modules {
    std::mutex lock;
    HandleTable<ModuleRecord, HandleKind::Module> table{ERROR_INVALID_HANDLE};
    HandleTable<ResourceEntry, HandleKind::Resource> resources{ERROR_RESOURCE_DATA_NOT_FOUND};
    std::map<std::string, uintptr_t> builtins; // key: upper-case base name without ".DLL"
    std::map<std::string, uintptr_t> byPath;   // key: real path
    // Zero until ProgramLocked makes the record.
    uintptr_t program = 0;
};

// Built on first use, so registration also works from static initialisers that run before any
// other call here.
Modules& M() {
    static auto* modules = new Modules; // outlives static destructors of libraries
    return *modules;
}

std::string Upper(std::string s) {
    // The cast to unsigned char is needed because toupper is undefined for negative values, which
    // bytes above 0x7F would be where char is signed.
    for (char& c : s)
        c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
    return s;
}

std::string Lower(std::string s) {
    for (char& c : s)
        c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
    return s;
}

std::string LeafOf(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Both "x.so" and "/x.so" give an empty string, so a caller that must tell them apart has to look
// at the first character, as Locate does.
std::string DirOf(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

// "USER32.DLL", "user32", "c:/x/User32.dll" -> "USER32".
std::string BuiltinKey(const std::string& name) {
    std::string key = Upper(LeafOf(NativePath(name)));
    // The length test leaves a bare ".DLL" as it is instead of cutting it to an empty key. Any
    // other extension stays part of the key.
    if (key.size() > 4 && key.compare(key.size() - 4, 4, ".DLL") == 0) key.resize(key.size() - 4);
    return key;
}

// Expects a key made by BuiltinKey, since the comparison is exact and upper-case.
bool IsSystemLibrary(const std::string& key) {
    static const char* const kNames[] = {"USER32",   "GDI32",    "KERNEL32", "SHELL32",
                                         "COMDLG32", "ADVAPI32", "VERSION"};
    return std::any_of(std::begin(kNames), std::end(kNames),
                       [&](const char* n) { return key == n; });
}

std::string ProgramPath() {
    char buffer[PATH_MAX];
    // readlink writes no terminator, so the string is built from the returned length. A failure
    // gives an empty path.
    const ssize_t n = readlink("/proc/self/exe", buffer, sizeof(buffer) - 1);
    return n > 0 ? std::string(buffer, static_cast<size_t>(n)) : std::string();
}

// Asks the loader which file holds this very function, and so finds the platform library wherever
// it was installed.
std::string PlatformLibraryPath() {
    Dl_info info;
    if (dladdr(reinterpret_cast<void*>(&PlatformLibraryPath), &info) && info.dli_fname)
        return info.dli_fname;
    return std::string();
}

// Resolves links so that one file has one key in byPath, however it was reached. If it cannot be
// resolved, the path is used unchanged.
std::string RealPath(const std::string& path) {
    char buffer[PATH_MAX];
    return realpath(path.c_str(), buffer) ? std::string(buffer) : path;
}

// Called with the lock held.
uintptr_t AddRecord(std::shared_ptr<ModuleRecord> record) {
    // The handle exists only after the insertion, so it is written back into the record for Load
    // and DropRecordLocked to use.
    const uintptr_t handle = M().table.Insert(record);
    record->handle = handle;
    return handle;
}

// Finds or creates the record for a key. Loading, handle lookup and export registration all come
// through here, so they share one record in whatever order they happen. The path is that of the
// platform library, which is what GetModuleFileName then reports.
uintptr_t BuiltinLocked(const std::string& key, const std::string& name) {
    Modules& m = M();
    auto it = m.builtins.find(key);
    if (it != m.builtins.end()) return it->second;
    auto record = std::make_shared<ModuleRecord>();
    record->kind = ModuleRecord::Kind::Builtin;
    record->name = name;
    record->path = PlatformLibraryPath();
    const uintptr_t handle = AddRecord(record);
    m.builtins[key] = handle;
    return handle;
}

uintptr_t ProgramLocked() {
    Modules& m = M();
    if (!m.program) {
        auto record = std::make_shared<ModuleRecord>();
        record->kind = ModuleRecord::Kind::Program;
        record->path = ProgramPath();
        m.program = AddRecord(record);
    }
    return m.program;
}

// Finds or creates the record for a resolved path without opening the library. A library
// registering resources during its own dlopen gets its record here first, and Load then picks up
// the same one and fills in dl.
uintptr_t SharedLocked(const std::string& realPath) {
    Modules& m = M();
    auto it = m.byPath.find(realPath);
    if (it != m.byPath.end()) return it->second;
    auto record = std::make_shared<ModuleRecord>();
    record->kind = ModuleRecord::Kind::Shared;
    record->path = realPath;
    const uintptr_t handle = AddRecord(record);
    m.byPath[realPath] = handle;
    return handle;
}

// Folders in order of preference; the first one with a match wins in Locate. The list is built
// anew for each search, so a changed environment variable takes effect at the next load.
std::vector<std::string> SearchFolders() {
    std::vector<std::string> folders;
    const std::string programDir = DirOf(ProgramPath());
    if (!programDir.empty()) folders.push_back(programDir);
    if (const char* extra = getenv("QVLT_LIBRARY_PATH")) {
        std::string list = extra;
        size_t start = 0;
        // Empty parts are skipped. For "a::b", start goes 0, 2, 3 and then 5, which is past the
        // length 4 and ends the loop, having added "a" and "b".
        while (start <= list.size()) {
            size_t end = list.find(':', start);
            if (end == std::string::npos) end = list.size();
            if (end > start) folders.push_back(list.substr(start, end - start));
            start = end + 1;
        }
    }
    const std::string platformDir = DirOf(PlatformLibraryPath());
    if (!platformDir.empty()) folders.push_back(platformDir);
    if (!programDir.empty()) folders.push_back(programDir + "/../lib");
    return folders;
}

// The file names a library name may have on disk, lower-cased.
std::vector<std::string> Candidates(const std::string& leaf) {
    const std::string lower = Lower(leaf);
    std::vector<std::string> names;
    // A name that already contains ".so", such as "libx.so.1", is taken as it stands. Otherwise
    // "Foo.dll" gives "libfoo.so" and "foo.so".
    if (lower.find(".so") != std::string::npos) {
        names.push_back(lower);
        return names;
    }
    std::string base = lower;
    if (base.size() > 4 && base.compare(base.size() - 4, 4, ".dll") == 0)
        base.resize(base.size() - 4);
    names.push_back("lib" + base + ".so");
    names.push_back(base + ".so");
    return names;
}

// Reads the folder entry by entry because the file system may be case-sensitive. The result keeps
// the spelling on disk, which dlopen needs. If several entries match, the first one readdir
// returns is taken, not the first in names. A folder that cannot be opened counts as having no
// match.
std::string FindInFolder(const std::string& folder, const std::vector<std::string>& names) {
    DIR* d = opendir(folder.c_str());
    if (!d) return std::string();
    std::string found;
    while (dirent* e = readdir(d)) {
        const std::string lower = Lower(e->d_name);
        if (std::find(names.begin(), names.end(), lower) != names.end()) {
            found = folder + "/" + e->d_name;
            break;
        }
    }
    closedir(d);
    return found;
}

// A name with a folder is looked for in that folder alone; a bare name goes through SearchFolders.
// An empty result means not found.
std::string Locate(const std::string& name) {
    const std::string path = NativePath(name);
    const std::vector<std::string> names = Candidates(LeafOf(path));
    const std::string dir = DirOf(path);
    // "/x.dll" has an empty folder part but still means the root, hence the test of the first
    // character.
    if (!dir.empty() || (!path.empty() && path[0] == '/'))
        return FindInFolder(dir.empty() ? "/" : dir, names);
    for (const std::string& folder : SearchFolders()) {
        const std::string found = FindInFolder(folder, names);
        if (!found.empty()) return found;
    }
    return std::string();
}

// Sets no error itself; RecordOrProgram and QvltRegisterResource choose their own.
std::shared_ptr<ModuleRecord> RecordOf(HMODULE module) {
    return M().table.Peek(reinterpret_cast<uintptr_t>(module));
}

// The module an HMODULE names, the program for null; sets the error otherwise.
std::shared_ptr<ModuleRecord> RecordOrProgram(HMODULE module) {
    if (!module) {
        // ProgramLocked may have to create the record, which needs the lock.
        std::lock_guard<std::mutex> guard(M().lock);
        return M().table.Peek(ProgramLocked());
    }
    auto record = RecordOf(module);
    if (!record) SetLastError(ERROR_INVALID_HANDLE);
    return record;
}

// Turns a UTF-8 name into a module handle with one more load counted. System libraries only need
// their record; others are located, resolved to a real path, opened, and matched to their record.
// Each successful call should be paired with one Free.
HMODULE Load(const std::string& name) {
    if (name.empty()) {
        SetLastError(ERROR_MOD_NOT_FOUND);
        return nullptr;
    }
    Modules& m = M();
    const std::string key = BuiltinKey(name);
    if (IsSystemLibrary(key)) {
        std::lock_guard<std::mutex> guard(m.lock);
        const uintptr_t handle = BuiltinLocked(key, name);
        if (auto record = m.table.Peek(handle)) ++record->loadCount;
        return reinterpret_cast<HMODULE>(handle);
    }
    const std::string file = Locate(name);
    if (file.empty()) {
        SetLastError(ERROR_MOD_NOT_FOUND);
        return nullptr;
    }
    const std::string real = RealPath(file);
    // Not under the lock: the library's static initialisers call back into
    // this file to register their resources.
    void* dl = dlopen(real.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!dl) {
        SetLastError(ERROR_BAD_EXE_FORMAT);
        return nullptr;
    }
    // The record is looked up only now, since static initialisers may have created it during
    // dlopen, or another thread may have loaded the same file.
    std::lock_guard<std::mutex> guard(m.lock);
    auto record = m.table.Peek(SharedLocked(real));
    if (!record) {
        dlclose(dl);
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    if (record->dl)
        dlclose(dl); // one dlopen reference per record is enough
    else
        record->dl = dl;
    // Two loads give a count of 2 but hold one dlopen reference; the first Free only lowers the
    // count to 1 and the second closes the library.
    ++record->loadCount;
    return reinterpret_cast<HMODULE>(record->handle);
}

// Invalidates the resource handles, the path entry and the module handle. The caller's shared_ptr
// keeps the record itself alive meanwhile. A later load of the same file gets a new record.
void DropRecordLocked(const std::shared_ptr<ModuleRecord>& record) {
    Modules& m = M();
    for (auto& entry : record->resources)
        m.resources.Remove(entry.second);
    record->resources.clear();
    m.byPath.erase(record->path);
    m.table.Remove(record->handle);
}

// Works in two locked steps with dlclose between them, because closing may run the library's
// static destructors, and these could call back into functions that take the lock.
BOOL Free(HMODULE module) {
    Modules& m = M();
    void* toClose = nullptr;
    std::shared_ptr<ModuleRecord> record;
    {
        std::lock_guard<std::mutex> guard(m.lock);
        record = m.table.Find(reinterpret_cast<uintptr_t>(module));
        if (!record) return FALSE;
        if (record->loadCount > 0) --record->loadCount;
        // Nothing is closed for a built-in, for the program, while loads remain, or when Load
        // never opened the library. These still count as success.
        if (record->kind != ModuleRecord::Kind::Shared || record->loadCount > 0 || !record->dl)
            return TRUE;
        toClose = record->dl;
        // Cleared before the lock is released, so no other call can close the same reference
        // twice.
        record->dl = nullptr;
        // Resources live in the library's own data: they go before it does,
        // unless something else keeps the library mapped (checked below).
    }
    dlclose(toClose);
    // RTLD_NOLOAD opens nothing new: it succeeds only if the library is still mapped, for example
    // because it is linked in. Success adds a reference, which has to be given back.
    void* still = dlopen(record->path.c_str(), RTLD_LAZY | RTLD_NOLOAD);
    std::lock_guard<std::mutex> guard(m.lock);
    if (still) {
        dlclose(still);
        return TRUE;
    }
    // Checked again because another thread may have loaded the library while the lock was free;
    // its record must then stay.
    if (record->loadCount == 0 && !record->dl) DropRecordLocked(record);
    return TRUE;
}

// Built-ins are answered from their registered table, everything else by dlsym. Names are matched
// exactly, including case.
FARPROC ProcAddress(HMODULE module, LPCSTR name) {
    auto record = RecordOrProgram(module);
    if (!record) return nullptr;
    if (!name || IS_INTRESOURCE(name)) {
        SetLastError(ERROR_PROC_NOT_FOUND); // no ordinal exports here
        return nullptr;
    }
    if (record->kind == ModuleRecord::Kind::Builtin) {
        std::lock_guard<std::mutex> guard(M().lock);
        auto it = record->exports.find(name);
        // A null pointer registered as an export counts as missing.
        if (it == record->exports.end() || !it->second) {
            SetLastError(ERROR_PROC_NOT_FOUND);
            return nullptr;
        }
        return it->second;
    }
    void* dl = record->dl;
    void* own = nullptr;
    if (!dl) {
        // The program, or a library linked in rather than loaded.
        own = record->kind == ModuleRecord::Kind::Program
                  ? dlopen(nullptr, RTLD_LAZY)
                  : dlopen(record->path.c_str(), RTLD_LAZY | RTLD_NOLOAD);
        dl = own;
    }
    void* symbol = dl ? dlsym(dl, name) : nullptr;
    // Only the temporary reference is dropped. The symbol stays valid because the program or
    // library was already mapped through other references.
    if (own) dlclose(own);
    if (!symbol) {
        SetLastError(ERROR_PROC_NOT_FOUND);
        return nullptr;
    }
    return reinterpret_cast<FARPROC>(symbol);
}

// Looks a module up without loading it or changing its load count. A shared library is found only
// if it already has a record; a system library gets one on demand.
HMODULE ModuleHandle(const char* utf8Name) {
    Modules& m = M();
    std::lock_guard<std::mutex> guard(m.lock);
    if (!utf8Name) return reinterpret_cast<HMODULE>(ProgramLocked());
    const std::string name = utf8Name;
    const std::string key = BuiltinKey(name);
    // A name that has had exports registered counts as built in too, even if it is not a system
    // library.
    if (IsSystemLibrary(key) || m.builtins.count(key))
        return reinterpret_cast<HMODULE>(BuiltinLocked(key, name));
    const std::vector<std::string> names = Candidates(LeafOf(NativePath(name)));
    // Only file names are compared, so a folder in the request is ignored. With equal file names
    // in two folders, the path that sorts first wins.
    for (auto& entry : m.byPath) {
        if (std::find(names.begin(), names.end(), Lower(LeafOf(entry.first))) != names.end())
            return reinterpret_cast<HMODULE>(entry.second);
    }
    SetLastError(ERROR_MOD_NOT_FOUND);
    return nullptr;
}

// The flag tells a bad handle apart from a valid module whose path is empty.
std::string ModulePath(HMODULE module, bool* ok) {
    auto record = RecordOrProgram(module);
    *ok = record != nullptr;
    return record ? record->path : std::string();
}

// The size counts characters of the target type, terminator included. A 10-character path with
// size 11 is copied whole and returns 10; with size 10 it is cut to 9 plus the terminator and also
// returns 10. Only the last error tells the two apart, which is why success clears it.
template <class Char>
DWORD CopyModulePath(const std::basic_string<Char>& path, Char* buffer, DWORD size) {
    if (!buffer || size == 0) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    if (path.size() + 1 > size) {
        std::copy_n(path.begin(), size - 1, buffer);
        buffer[size - 1] = 0;
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return size;
    }
    std::copy(path.begin(), path.end(), buffer);
    buffer[path.size()] = 0;
    SetLastError(ERROR_SUCCESS);
    return static_cast<DWORD>(path.size());
}

// "#123" names the id 123, as in resource scripts.
ResourceId IdOf(const char* utf8OrId) {
    // Must come first: an id is a small number in a pointer's place and may not be dereferenced.
    if (IS_INTRESOURCE(utf8OrId)) return static_cast<WORD>(reinterpret_cast<uintptr_t>(utf8OrId));
    if (utf8OrId[0] == '#' && utf8OrId[1]) {
        char* end = nullptr;
        const unsigned long v = strtoul(utf8OrId + 1, &end, 10);
        // Text that is not wholly a number, or is above 65535, stays a name: "#12x" becomes "#12X"
        // and "#70000" stays "#70000".
        if (*end == 0 && v <= 0xFFFF) return static_cast<WORD>(v);
    }
    return Upper(utf8OrId);
}

// Takes the name before the type, but the map is keyed type first. On a miss it scans for the type
// alone, to report whether the type or just the name is unknown.
HRSRC Find(HMODULE module, const ResourceId& name, const ResourceId& type) {
    auto record = RecordOrProgram(module);
    if (!record) return nullptr;
    std::lock_guard<std::mutex> guard(M().lock);
    auto it = record->resources.find({type, name});
    if (it != record->resources.end()) return reinterpret_cast<HRSRC>(it->second);
    const bool typeKnown = std::any_of(record->resources.begin(), record->resources.end(),
                                       [&](const auto& e) { return e.first.first == type; });
    SetLastError(typeKnown ? ERROR_RESOURCE_NAME_NOT_FOUND : ERROR_RESOURCE_TYPE_NOT_FOUND);
    return nullptr;
}

// An id gives an empty string, so that the pointer is not read.
std::string AnsiOrId(LPCSTR s) {
    return IS_INTRESOURCE(s) ? std::string() : AnsiPathToUtf8(s);
}

ResourceId IdOfAnsi(LPCSTR s) {
    if (IS_INTRESOURCE(s)) return IdOf(s);
    // The converted text is a temporary that lives until IdOf returns, and IdOf builds its own
    // string from it.
    return IdOf(AnsiOrId(s).c_str());
}

ResourceId IdOfWide(LPCWSTR s) {
    if (IS_INTRESOURCE(s)) return static_cast<WORD>(reinterpret_cast<uintptr_t>(s));
    return IdOf(WideToUtf8(s).c_str());
}

} // namespace
} // namespace qvlt

using namespace qvlt;

extern "C" HMODULE WINAPI LoadLibraryA(LPCSTR lpLibFileName) {
    // Rejected here because Load takes a string and cannot express null.
    if (!lpLibFileName) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    return Load(AnsiPathToUtf8(lpLibFileName));
}

extern "C" HMODULE WINAPI LoadLibraryW(LPCWSTR lpLibFileName) {
    if (!lpLibFileName) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    return Load(WideToUtf8(lpLibFileName));
}

// The file handle and the flags are ignored, so each request is a full load that runs the
// library's initialisers.
extern "C" HMODULE WINAPI LoadLibraryExA(LPCSTR name, HANDLE, DWORD) {
    return LoadLibraryA(name);
}
extern "C" HMODULE WINAPI LoadLibraryExW(LPCWSTR name, HANDLE, DWORD) {
    return LoadLibraryW(name);
}

extern "C" BOOL WINAPI FreeLibrary(HMODULE hLibModule) {
    return Free(hLibModule);
}

extern "C" FARPROC WINAPI GetProcAddress(HMODULE hModule, LPCSTR lpProcName) {
    return ProcAddress(hModule, lpProcName);
}

extern "C" HMODULE WINAPI GetModuleHandleA(LPCSTR lpModuleName) {
    if (!lpModuleName) return ModuleHandle(nullptr);
    return ModuleHandle(AnsiPathToUtf8(lpModuleName).c_str());
}

extern "C" HMODULE WINAPI GetModuleHandleW(LPCWSTR lpModuleName) {
    if (!lpModuleName) return ModuleHandle(nullptr);
    return ModuleHandle(WideToUtf8(lpModuleName).c_str());
}

extern "C" DWORD WINAPI GetModuleFileNameA(HMODULE hModule, LPSTR lpFilename, DWORD nSize) {
    bool ok = false;
    const std::string path = ModulePath(hModule, &ok);
    if (!ok) return 0;
    // Converted before copying, so that size and result count code-page bytes rather than UTF-8
    // bytes.
    return CopyModulePath(Utf8ToAnsi(path), lpFilename, nSize);
}

extern "C" DWORD WINAPI GetModuleFileNameW(HMODULE hModule, LPWSTR lpFilename, DWORD nSize) {
    bool ok = false;
    const std::string path = ModulePath(hModule, &ok);
    if (!ok) return 0;
    return CopyModulePath(Utf8ToWide(path), lpFilename, nSize);
}

extern "C" HRSRC WINAPI FindResourceA(HMODULE hModule, LPCSTR lpName, LPCSTR lpType) {
    // Id 0 looks the same as null and is refused as well.
    if (!lpName || !lpType) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    return Find(hModule, IdOfAnsi(lpName), IdOfAnsi(lpType));
}

extern "C" HRSRC WINAPI FindResourceW(HMODULE hModule, LPCWSTR lpName, LPCWSTR lpType) {
    if (!lpName || !lpType) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    return Find(hModule, IdOfWide(lpName), IdOfWide(lpType));
}

// Hands out the data pointer itself as the HGLOBAL, which is why LockResource can return its
// argument. The module is not needed because an HRSRC identifies its entry alone. The const is
// cast away only to fit the type; the bytes still belong to the library.
extern "C" HGLOBAL WINAPI LoadResource(HMODULE, HRSRC hResInfo) {
    auto entry = M().resources.Find(reinterpret_cast<uintptr_t>(hResInfo));
    if (!entry) return nullptr;
    return const_cast<void*>(entry->data);
}

extern "C" LPVOID WINAPI LockResource(HGLOBAL hResData) {
    return hResData;
}

extern "C" DWORD WINAPI SizeofResource(HMODULE, HRSRC hResInfo) {
    auto entry = M().resources.Find(reinterpret_cast<uintptr_t>(hResInfo));
    // Zero is returned for an unknown handle as well as for an empty resource.
    if (!entry) return 0;
    return entry->size;
}

// Loading allocates nothing, so there is nothing to free; FALSE is this call's success value.
extern "C" BOOL WINAPI FreeResource(HGLOBAL) {
    return FALSE;
}

// May run before anyone loads the library, as the record is created on demand. Registering a name
// again replaces the earlier function.
extern "C" void QvltRegisterBuiltinExport(const char* library, const char* procName, FARPROC proc) {
    if (!library || !procName) return;
    Modules& m = M();
    std::lock_guard<std::mutex> guard(m.lock);
    auto record = m.table.Peek(BuiltinLocked(BuiltinKey(library), library));
    if (record) record->exports[procName] = proc;
}

// Gives a library the handle of the module that contains an address, typically one of its own, for
// use with QvltRegisterResource. The load count is not raised, so the result needs no Free.
extern "C" HMODULE QvltModuleFromAddress(const void* address) {
    Dl_info info;
    link_map* map = nullptr;
    if (!address || !dladdr1(address, &info, reinterpret_cast<void**>(&map), RTLD_DL_LINKMAP) ||
        !map) {
        SetLastError(ERROR_MOD_NOT_FOUND);
        return nullptr;
    }
    Modules& m = M();
    // The loader's entry for the main program has an empty name.
    const bool isProgram = !map->l_name || map->l_name[0] == 0;
    const std::string real = isProgram ? std::string() : RealPath(map->l_name);
    std::lock_guard<std::mutex> guard(m.lock);
    return reinterpret_cast<HMODULE>(isProgram ? ProgramLocked() : SharedLocked(real));
}

// Unlike the lookups, a null module does not mean the program here; it is an error. Null data is
// accepted only with size 0. The data is not copied and must outlive the registration.
extern "C" BOOL QvltRegisterResource(HMODULE module, LPCSTR type, LPCSTR name, const void* data,
                                     DWORD size) {
    auto record = RecordOf(module);
    if (!record || !type || !name || (!data && size)) {
        SetLastError(record ? ERROR_INVALID_PARAMETER : ERROR_INVALID_HANDLE);
        return FALSE;
    }
    Modules& m = M();
    auto entry = std::make_shared<ResourceEntry>();
    entry->data = data;
    entry->size = size;
    std::lock_guard<std::mutex> guard(m.lock);
    // Goes through IdOf like the lookups, so "#5" and id 5 meet in the same key and names match
    // without regard to case.
    const auto key = std::make_pair(IdOf(type), IdOf(name));
    auto it = record->resources.find(key);
    // Registering the same type and name again retires the old entry, so an HRSRC obtained earlier
    // for it stops working.
    if (it != record->resources.end()) m.resources.Remove(it->second);
    const uintptr_t handle = m.resources.Insert(entry);
    if (!handle) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return FALSE;
    }
    record->resources[key] = handle;
    return TRUE;
}
