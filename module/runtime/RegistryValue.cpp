/*
 * Each call opens its own key, makes one transfer and closes the key again, so no handle outlives
 * a call and no state is shared between calls.
 */
#include "module/runtime/RegistryValue.h"

DWORD ReadRegistryDword(HKEY root, const std::string& subkey, const std::string& valueName,
                        DWORD defaultValue) {
    HKEY key = nullptr;
    if (RegOpenKeyExA(root, subkey.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS)
        return defaultValue;
    // The value's type is taken as it comes; a shorter value leaves the rest 0.
    DWORD value = 0;
    DWORD type = 0;
    // On input this tells the query how many bytes fit. A longer value, such as ten bytes of text,
    // fails with ERROR_MORE_DATA, and the caller gets the default.
    DWORD size = sizeof value;
    const LSTATUS status = RegQueryValueExA(key, valueName.c_str(), nullptr, &type,
                                            reinterpret_cast<BYTE*>(&value), &size);
    RegCloseKey(key);
    return status == ERROR_SUCCESS ? value : defaultValue;
}

bool WriteRegistryDword(HKEY root, const std::string& subkey, const std::string& valueName,
                        DWORD value) {
    HKEY key = nullptr;
    DWORD disposition = 0;
    // An existing key is opened with its values kept. The disposition tells created from opened,
    // but the result does not depend on it.
    if (RegCreateKeyExA(root, subkey.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS,
                        nullptr, &key, &disposition) != ERROR_SUCCESS)
        return false;
    const LSTATUS status = RegSetValueExA(key, valueName.c_str(), 0, REG_DWORD,
                                          reinterpret_cast<const BYTE*>(&value), sizeof value);
    RegCloseKey(key);
    return status == ERROR_SUCCESS;
}
