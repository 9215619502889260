// Moving files to the desktop trash (the freedesktop.org Trash 1.0 layout).
#pragma once

#include <string>

namespace qvlt::host {

enum class TrashResult { Trashed, Removed, Failed };

// Moves the file into the home trash ($XDG_DATA_HOME/Trash) when it lies on
// the same file system, else into $topdir/.Trash-$uid of its own file
// system, writing the info file that lets it be restored. Only where no
// trash can be had is the file removed.
TrashResult MoveToTrash(const std::string& strPath, std::string* pTrashedAs = nullptr);

} // namespace qvlt::host
