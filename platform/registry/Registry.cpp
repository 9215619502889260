// Registry calls over the registry file. An open key is a path in a handle
// table; every call reads the file afresh, so changes by other processes are
// seen at once.
#include "kernel/HandleTable.h"
#include "kernel/KernelInternal.h"
#include "kernel/winbase.h"
#include "kernel/winerror.h"
#include "kernel/winnls.h"
#include "registry/RegistryStore.h"
#include "registry/winreg.h"

#include <cstring>

namespace qvlt::registry {
namespace {

// Implements the Reg* calls; where a call has A and W forms, both convert names to UTF-8 and share
// one worker, such as OpenKeyAt or SetValue. The worker turns the HKEY into a folded path and
// access mask through Resolve, then does its lookup or edit inside a callback passed to ReadHive
// or ChangeHive. Handles live in one process-wide table and hold no registry data, so a key
// deleted elsewhere is noticed by the next call that looks it up. String data is stored as UTF-16,
// and the A calls convert it on the way in and out.
struct OpenKey {
    std::string folded; // folded path
    // The mask requested at open or create, stored unchanged. QueryValue tests it for
    // KEY_QUERY_VALUE, SetValue and DeleteValue for KEY_SET_VALUE.
    REGSAM access = 0;
};

// Registry calls return their status, so a stale key leaves the last error alone.
using KeyTable = HandleTable<OpenKey, HandleKind::RegistryKey>;

// Allocated on first use and never destroyed, so registry calls made while static objects are torn
// down still find the table.
KeyTable& Keys() {
    static auto* table = new KeyTable(0);
    return *table;
}

// Tests the handle value against a numeric range that ends one past HKEY_CURRENT_CONFIG; no table
// lookup is involved.
bool IsPredefined(HKEY key) {
    const auto v = reinterpret_cast<uintptr_t>(key);
    return v >= reinterpret_cast<uintptr_t>(HKEY_CLASSES_ROOT) &&
           v <= reinterpret_cast<uintptr_t>(HKEY_CURRENT_CONFIG) + 1;
}

// The path and access of an HKEY; false for a handle that is not a key of
// the current user.
bool Resolve(HKEY key, OpenKey* out, LONG* error) {
    // The current user's root is the empty path, so JoinPath puts no backslash in front of its
    // subkeys.
    if (key == HKEY_CURRENT_USER) {
        out->folded.clear();
        out->access = KEY_ALL_ACCESS;
        return true;
    }
    // The entry is copied to the caller, who then works on that copy and not on the table.
    const auto open = Keys().Find(reinterpret_cast<uintptr_t>(key));
    if (!open) {
        // Other predefined roots exist but hold nothing here.
        *error = IsPredefined(key) ? ERROR_FILE_NOT_FOUND : ERROR_INVALID_HANDLE;
        return false;
    }
    *out = *open;
    return true;
}

// These types are converted between code page and UTF-16 in the A calls; data of other types
// passes through byte for byte.
bool IsStringType(DWORD type) {
    return type == REG_SZ || type == REG_EXPAND_SZ || type == REG_MULTI_SZ;
}

// A/W string values: the file keeps UTF-16, the A calls see the code page.
std::vector<BYTE> AnsiToStored(const BYTE* data, DWORD size) {
    if (!data || size == 0) return {};
    // The size is passed explicitly, so embedded and trailing nulls are converted too.
    // REG_MULTI_SZ depends on that: "a\0b\0\0" is 5 bytes here and 10 when stored.
    const std::u16string wide = AnsiToWide({reinterpret_cast<const char*>(data), size});
    std::vector<BYTE> out(wide.size() * 2);
    if (!out.empty()) memcpy(out.data(), wide.data(), out.size());
    return out;
}

std::vector<BYTE> StoredToAnsi(const std::vector<BYTE>& data) {
    // Works in whole UTF-16 units, so an odd last byte is left out: 5 stored bytes give 2 units.
    std::u16string wide(data.size() / 2, u'\0');
    if (!wide.empty()) memcpy(wide.data(), data.data(), wide.size() * 2);
    const std::string ansi = WideToAnsi(wide);
    return std::vector<BYTE>(ansi.begin(), ansi.end());
}

// Opens an existing key and hands out a new handle. A null or empty sub yields a second handle to
// base itself, with its own access mask.
LONG OpenKeyAt(HKEY base, const std::string* sub, REGSAM sam, PHKEY result) {
    if (!result) return ERROR_INVALID_PARAMETER;
    *result = nullptr;
    OpenKey parent;
    LONG error = ERROR_SUCCESS;
    if (!Resolve(base, &parent, &error)) return error;
    const std::string folded = Fold(JoinPath(parent.folded, sub ? *sub : std::string()));
    const LONG rc = ReadHive([&](const Hive& hive) -> LONG {
        // The base is checked first, so a handle whose key has since been deleted gives
        // ERROR_KEY_DELETED and not a plain "not found". The root passes because ReadHive puts it
        // in the hive.
        if (!hive.count(parent.folded)) return ERROR_KEY_DELETED;
        return hive.count(folded) ? ERROR_SUCCESS : ERROR_FILE_NOT_FOUND;
    });
    if (rc != ERROR_SUCCESS) return rc;
    auto open = std::make_shared<OpenKey>();
    open->folded = folded;
    open->access = sam;
    const uintptr_t handle = Keys().Insert(open);
    if (!handle) return ERROR_NOT_ENOUGH_MEMORY;
    *result = reinterpret_cast<HKEY>(handle);
    return ERROR_SUCCESS;
}

// Opens a key, adding the missing components of its path. An empty sub adds nothing and reopens
// the base; a null one is refused.
LONG CreateKeyAt(HKEY base, const std::string* sub, REGSAM sam, PHKEY result, LPDWORD disposition) {
    if (!result || !sub) return ERROR_INVALID_PARAMETER;
    *result = nullptr;
    OpenKey parent;
    LONG error = ERROR_SUCCESS;
    if (!Resolve(base, &parent, &error))
        return error == ERROR_FILE_NOT_FOUND ? ERROR_ACCESS_DENIED : error;
    bool created = false;
    std::string folded;
    const LONG rc = ChangeHive([&](Hive& hive, bool* changed) -> LONG {
        auto parentIt = hive.find(parent.folded);
        if (parentIt == hive.end()) return ERROR_KEY_DELETED;
        // Continues from the stored spelling of the parent, since the handle knows just the
        // folded, upper-case form.
        std::string path = parentIt->second.path;
        const std::string tail = NormalizePath(*sub);
        size_t i = 0;
        while (i < tail.size()) {
            size_t end = tail.find('\\', i);
            if (end == std::string::npos) end = tail.size();
            path = JoinPath(path, tail.substr(i, end - i));
            // Indexing inserts a missing key. For "Software\App" below the root the loop visits
            // "SOFTWARE" and then "SOFTWARE\APP", while path keeps the caller's spelling.
            Key& key = hive[Fold(path)];
            // An empty path marks an entry just inserted: components in tail are never empty, so
            // the root, whose path is empty, is not reached here.
            if (key.path.empty()) {
                key.path = path;
                created = true;
                *changed = true;
            }
            i = end + 1;
        }
        folded = Fold(path);
        return ERROR_SUCCESS;
    });
    // A failed write to disk ends here too, so the caller gets no handle to a key that was not
    // saved.
    if (rc != ERROR_SUCCESS) return rc;
    auto open = std::make_shared<OpenKey>();
    open->folded = folded;
    open->access = sam;
    const uintptr_t handle = Keys().Insert(open);
    if (!handle) return ERROR_NOT_ENOUGH_MEMORY;
    *result = reinterpret_cast<HKEY>(handle);
    if (disposition) *disposition = created ? REG_CREATED_NEW_KEY : REG_OPENED_EXISTING_KEY;
    return ERROR_SUCCESS;
}

// Reads one value. With null data it reports the size alone; otherwise it copies the value if the
// buffer is large enough.
LONG QueryValue(HKEY hKey, const std::string& name, LPDWORD reserved, LPDWORD type, LPBYTE data,
                LPDWORD size, bool ansi) {
    if (reserved || (data && !size)) return ERROR_INVALID_PARAMETER;
    OpenKey key;
    LONG error = ERROR_SUCCESS;
    if (!Resolve(hKey, &key, &error)) return error;
    if (!(key.access & KEY_QUERY_VALUE)) return ERROR_ACCESS_DENIED;
    Value found;
    const LONG rc = ReadHive([&](const Hive& hive) -> LONG {
        auto it = hive.find(key.folded);
        if (it == hive.end()) return ERROR_KEY_DELETED;
        auto v = it->second.values.find(Fold(name));
        if (v == it->second.values.end()) return ERROR_FILE_NOT_FOUND;
        // Copied out because the hive lives only as long as the ReadHive call.
        found = v->second;
        return ERROR_SUCCESS;
    });
    if (rc != ERROR_SUCCESS) return rc;
    // Converted before the size is taken, so A callers see sizes in code page bytes: "ab" with its
    // null is stored as 6 bytes and reported as 3.
    const std::vector<BYTE> bytes =
        ansi && IsStringType(found.type) ? StoredToAnsi(found.data) : found.data;
    if (type) *type = found.type;
    const DWORD needed = static_cast<DWORD>(bytes.size());
    if (!data) {
        if (size) *size = needed;
        return ERROR_SUCCESS;
    }
    // The type has been set by now, and the size becomes the one needed, so the caller can enlarge
    // the buffer and ask again.
    if (*size < needed) {
        *size = needed;
        return ERROR_MORE_DATA;
    }
    if (needed) memcpy(data, bytes.data(), needed);
    *size = needed;
    return ERROR_SUCCESS;
}

// Creates or replaces one value. Writing below a predefined root that holds nothing gives
// ERROR_ACCESS_DENIED, where reading gives ERROR_FILE_NOT_FOUND.
LONG SetValue(HKEY hKey, const std::string& name, DWORD reserved, DWORD type, const BYTE* data,
              DWORD size, bool ansi) {
    if (reserved) return ERROR_INVALID_PARAMETER;
    if (!data && size) return ERROR_NOACCESS;
    OpenKey key;
    LONG error = ERROR_SUCCESS;
    if (!Resolve(hKey, &key, &error))
        return error == ERROR_FILE_NOT_FOUND ? ERROR_ACCESS_DENIED : error;
    if (!(key.access & KEY_SET_VALUE)) return ERROR_ACCESS_DENIED;
    Value value;
    value.name = name;
    value.type = type;
    if (ansi && IsStringType(type))
        value.data = AnsiToStored(data, size);
    else if (size)
        value.data.assign(data, data + size);
    return ChangeHive([&](Hive& hive, bool* changed) -> LONG {
        auto it = hive.find(key.folded);
        if (it == hive.end()) return ERROR_KEY_DELETED;
        const std::string folded = Fold(name);
        auto old = it->second.values.find(folded);
        // An existing value keeps the spelling it was first given: setting "VOLUME" over "Volume"
        // replaces type and data, but the name stays "Volume".
        if (old != it->second.values.end()) value.name = old->second.name;
        it->second.values[folded] = value;
        *changed = true;
        return ERROR_SUCCESS;
    });
}

// Removes one value by its folded name. If there is none, changed stays false and the file is not
// rewritten.
LONG DeleteValue(HKEY hKey, const std::string& name) {
    OpenKey key;
    LONG error = ERROR_SUCCESS;
    if (!Resolve(hKey, &key, &error)) return error;
    if (!(key.access & KEY_SET_VALUE)) return ERROR_ACCESS_DENIED;
    return ChangeHive([&](Hive& hive, bool* changed) -> LONG {
        auto it = hive.find(key.folded);
        if (it == hive.end()) return ERROR_KEY_DELETED;
        if (!it->second.values.erase(Fold(name))) return ERROR_FILE_NOT_FOUND;
        *changed = true;
        return ERROR_SUCCESS;
    });
}

// Deletes the key at sub, or the key of the handle itself when sub is empty. Open handles to it
// stay in the table until closed.
LONG DeleteKey(HKEY hKey, const std::string* sub) {
    if (!sub) return ERROR_INVALID_PARAMETER;
    OpenKey base;
    LONG error = ERROR_SUCCESS;
    if (!Resolve(hKey, &base, &error)) return error;
    const std::string folded = Fold(JoinPath(base.folded, *sub));
    // An empty result means the current user's root, which must not be deleted.
    if (folded.empty()) return ERROR_ACCESS_DENIED;
    return ChangeHive([&](Hive& hive, bool* changed) -> LONG {
        auto it = hive.find(folded);
        if (it == hive.end()) return ERROR_FILE_NOT_FOUND;
        // Windows deletes only keys without subkeys.
        auto next = std::next(it);
        if (next != hive.end() && next->first.compare(0, folded.size() + 1, folded + "\\") == 0)
            return ERROR_ACCESS_DENIED;
        // The key's values are part of its entry and go with it.
        hive.erase(it);
        *changed = true;
        return ERROR_SUCCESS;
    });
}

// A null name becomes the empty string, which as a value name stands for the key's default value.
std::string FromA(LPCSTR s) {
    return s ? AnsiPathToUtf8(s) : std::string();
}
std::string FromW(LPCWSTR s) {
    return s ? WideToUtf8(s) : std::string();
}

} // namespace
} // namespace qvlt::registry

using namespace qvlt::registry;

// The unnamed options argument is ignored. A null lpSubKey arrives as an empty path and so opens
// hKey again.
extern "C" LSTATUS WINAPI RegOpenKeyExA(HKEY hKey, LPCSTR lpSubKey, DWORD, REGSAM samDesired,
                                        PHKEY phkResult) {
    const std::string sub = FromA(lpSubKey);
    return OpenKeyAt(hKey, &sub, samDesired, phkResult);
}

extern "C" LSTATUS WINAPI RegOpenKeyExW(HKEY hKey, LPCWSTR lpSubKey, DWORD, REGSAM samDesired,
                                        PHKEY phkResult) {
    const std::string sub = FromW(lpSubKey);
    return OpenKeyAt(hKey, &sub, samDesired, phkResult);
}

// Volatile keys are kept like the others.
extern "C" LSTATUS WINAPI RegCreateKeyExA(HKEY hKey, LPCSTR lpSubKey, DWORD, LPSTR, DWORD,
                                          REGSAM samDesired, LPSECURITY_ATTRIBUTES, PHKEY phkResult,
                                          LPDWORD lpdwDisposition) {
    const std::string sub = FromA(lpSubKey);
    // FromA turns null into an empty string, so null is passed on separately; CreateKeyAt rejects
    // it but accepts an empty path.
    return CreateKeyAt(hKey, lpSubKey ? &sub : nullptr, samDesired, phkResult, lpdwDisposition);
}

extern "C" LSTATUS WINAPI RegCreateKeyExW(HKEY hKey, LPCWSTR lpSubKey, DWORD, LPWSTR, DWORD,
                                          REGSAM samDesired, LPSECURITY_ATTRIBUTES, PHKEY phkResult,
                                          LPDWORD lpdwDisposition) {
    const std::string sub = FromW(lpSubKey);
    return CreateKeyAt(hKey, lpSubKey ? &sub : nullptr, samDesired, phkResult, lpdwDisposition);
}

extern "C" LSTATUS WINAPI RegQueryValueExA(HKEY hKey, LPCSTR lpValueName, LPDWORD lpReserved,
                                           LPDWORD lpType, LPBYTE lpData, LPDWORD lpcbData) {
    // The last argument asks for string data in the code page.
    return QueryValue(hKey, FromA(lpValueName), lpReserved, lpType, lpData, lpcbData, true);
}

extern "C" LSTATUS WINAPI RegQueryValueExW(HKEY hKey, LPCWSTR lpValueName, LPDWORD lpReserved,
                                           LPDWORD lpType, LPBYTE lpData, LPDWORD lpcbData) {
    return QueryValue(hKey, FromW(lpValueName), lpReserved, lpType, lpData, lpcbData, false);
}

extern "C" LSTATUS WINAPI RegSetValueExA(HKEY hKey, LPCSTR lpValueName, DWORD Reserved,
                                         DWORD dwType, const BYTE* lpData, DWORD cbData) {
    return SetValue(hKey, FromA(lpValueName), Reserved, dwType, lpData, cbData, true);
}

extern "C" LSTATUS WINAPI RegSetValueExW(HKEY hKey, LPCWSTR lpValueName, DWORD Reserved,
                                         DWORD dwType, const BYTE* lpData, DWORD cbData) {
    return SetValue(hKey, FromW(lpValueName), Reserved, dwType, lpData, cbData, false);
}

extern "C" LSTATUS WINAPI RegDeleteValueA(HKEY hKey, LPCSTR lpValueName) {
    return DeleteValue(hKey, FromA(lpValueName));
}

extern "C" LSTATUS WINAPI RegDeleteValueW(HKEY hKey, LPCWSTR lpValueName) {
    return DeleteValue(hKey, FromW(lpValueName));
}

extern "C" LSTATUS WINAPI RegDeleteKeyA(HKEY hKey, LPCSTR lpSubKey) {
    const std::string sub = FromA(lpSubKey);
    // Null has to stay distinct from empty here, since an empty path would delete hKey itself.
    return DeleteKey(hKey, lpSubKey ? &sub : nullptr);
}

extern "C" LSTATUS WINAPI RegDeleteKeyW(HKEY hKey, LPCWSTR lpSubKey) {
    const std::string sub = FromW(lpSubKey);
    return DeleteKey(hKey, lpSubKey ? &sub : nullptr);
}

// Predefined handles are not in the table, so closing one succeeds and changes nothing. A second
// close of an ordinary handle is looked up like any other value.
extern "C" LSTATUS WINAPI RegCloseKey(HKEY hKey) {
    if (IsPredefined(hKey)) return ERROR_SUCCESS;
    return Keys().Remove(reinterpret_cast<uintptr_t>(hKey)) ? ERROR_SUCCESS : ERROR_INVALID_HANDLE;
}

// Nothing is left to flush, as ChangeHive writes the file before it returns; the call checks the
// handle and no more.
extern "C" LSTATUS WINAPI RegFlushKey(HKEY hKey) {
    OpenKey key;
    LONG error = ERROR_SUCCESS;
    return Resolve(hKey, &key, &error) ? ERROR_SUCCESS : error;
}
