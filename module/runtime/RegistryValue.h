// One 32-bit value under a registry key. Subkey and value name are in the
// system code page.
#pragma once

#include <windows.h>

#include <string>

// The value, or `defaultValue` when the key cannot be opened or the value
// cannot be read into four bytes.
DWORD ReadRegistryDword(HKEY root, const std::string& subkey, const std::string& valueName,
                        DWORD defaultValue);
// Creates or opens the key and stores the value as REG_DWORD; true when stored.
bool WriteRegistryDword(HKEY root, const std::string& subkey, const std::string& valueName,
                        DWORD value);
