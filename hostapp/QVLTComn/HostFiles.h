// File and folder helpers shared by the host libraries.
#pragma once

#include <string>
#include <string_view>

namespace qvlt::host {

// $<var> when it is an absolute path, else $HOME/<fallback> (XDG base
// directories: XDG_CONFIG_HOME .config, XDG_DATA_HOME .local/share,
// XDG_STATE_HOME .local/state, XDG_CACHE_HOME .cache).
std::string XdgDir(const char* pszVariable, const char* pszFallback);

// Creates a folder and its parents (mode 0700 for new ones); true when it
// exists afterwards.
bool MakeDirs(const std::string& strPath);

// Replaces a file with new contents so that a reader sees the old file or
// the complete new one, never a part: the bytes go to a temporary file in
// the same folder, are flushed to disk, and are renamed over the target.
bool WriteFileAtomically(const std::string& strPath, const std::string& strData);

// Writes a new file the same way but never replaces one: false with errno
// EEXIST when the name is taken, which the caller can answer with another.
bool WriteNewFileAtomically(const std::string& strPath, const std::string& strData);

// Called at the stages of WriteFileAtomically ("half written", "before
// rename"); lets the suite end the process at the worst moment.
using RewriteHook = void (*)(const char* pszStage);
void SetRewriteHook(RewriteHook hook);

// The whole file, or false when it cannot be read.
bool ReadWholeFile(const std::string& strPath, std::string& strData);

// "/" and "\" both separate; the name part and the folder part of a path.
std::string FileNameOf(const std::string& strPath);
// The same, without a copy: a view into strPath.
std::string_view FileNamePart(std::string_view strPath);
std::string FolderOf(const std::string& strPath);

} // namespace qvlt::host
