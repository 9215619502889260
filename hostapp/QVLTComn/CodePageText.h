// Text between UTF-8 (files, database, string tables) and the system code
// page (CString texts of the host and the module).
#pragma once

#include <string>

namespace qvlt::host {

// Characters the code page cannot hold become '?'.
std::string Utf8ToAnsi(const std::string& strUtf8);
std::string AnsiToUtf8(const std::string& strAnsi);

} // namespace qvlt::host
