// The file behind HKEY_CURRENT_USER: a text file of keys and values, read
// under a shared lock and replaced atomically under an exclusive one.
#pragma once

#include "kernel/wintypes.h"

#include <functional>
#include <map>
#include <string>
#include <vector>

namespace qvlt::registry {

struct Value {
    std::string name; // as first written (UTF-8)
    DWORD type = 0;
    std::vector<BYTE> data;
};

struct Key {
    std::string path;                    // as first written, components joined by backslashes
    std::map<std::string, Value> values; // by folded name
};

// All keys by folded path; the root is "".
using Hive = std::map<std::string, Key>;

// ASCII upper-casing, as the registry compares names.
std::string Fold(const std::string& s);
// "A\\B\\\\C\\" -> "A\\B\\C"; slashes are ordinary characters in key names.
std::string NormalizePath(const std::string& path);
std::string JoinPath(const std::string& base, const std::string& sub);

// Text form of a hive and back; Parse returns false (with a reason) on any
// damage, including a file cut short.
std::string Serialize(const Hive& hive);
bool Parse(const std::string& text, Hive* hive, std::string* why);

// The registry file: $QVLT_REGISTRY_FILE, or $XDG_CONFIG_HOME (default
// ~/.config) + /qvlt/registry.txt; under the test runner (QVLT_TEST=1)
// $TMPDIR/qvlt-test-<uid>/registry.txt instead of the user's own.
std::string StorePath();

// Runs `read` on the current hive under a shared lock. Returns a Win32 code.
LONG ReadHive(const std::function<LONG(const Hive&)>& read);
// Runs `change` on the current hive under an exclusive lock; when it returns
// ERROR_SUCCESS with *changed set, the hive is written back atomically.
LONG ChangeHive(const std::function<LONG(Hive&, bool* changed)>& change);

} // namespace qvlt::registry
