/*
 * Gets rid of a file by renaming it into a trash folder, and unlinks it only when no trash takes
 * it. MoveToTrash makes the path absolute, then tries the home trash and after it one at the top
 * of the file's own file system, since rename cannot cross file systems. TrashInto does the work
 * for either: it claims a name, writes the restore record and moves the file, in that order, and
 * takes back its record if a later step fails.
 */
#include "hostapp/QVLTAdjust/Trash.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "hostapp/QVLTComn/HostFiles.h"

namespace qvlt::host {

namespace {

// Path= values are URL-escaped (RFC 2396) with "/" kept.
std::string EscapePath(const std::string& path) {
    static const char hex[] = "0123456789ABCDEF";
    std::string out;
    // The bytes are read as unsigned so that c >> 4 stays within 0..15 for the hex table. A space
    // (0x20) becomes %20, and a two-byte UTF-8 letter becomes two escapes.
    for (unsigned char c : path) {
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                           (c >= '0' && c <= '9') || c == '/' || c == '-' || c == '_' || c == '.' ||
                           c == '~';
        if (plain) {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

std::string DeletionDate() {
    time_t now = time(nullptr);
    tm local{};
    localtime_r(&now, &local);
    char buf[32];
    strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%S", &local);
    return buf;
}

// A path that cannot be examined counts as a different device, so a missing data home sends the
// file to the other trash.
bool SameDevice(const std::string& a, const std::string& b) {
    struct stat sa, sb;
    return stat(a.c_str(), &sa) == 0 && stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev;
}

// The mount point of the file system holding the path.
std::string TopDirOf(const std::string& path) {
    struct stat st;
    if (stat(path.c_str(), &st) != 0) return std::string();
    std::string dir = FolderOf(path);
    // Climbs one folder at a time while the parent is still on the same device. The last folder
    // before the device changes, or before there is no further parent, is the mount point.
    for (;;) {
        std::string up = FolderOf(dir);
        struct stat su;
        if (up.empty() || up == dir || stat(up.c_str(), &su) != 0 || su.st_dev != st.st_dev)
            return dir;
        dir = up;
    }
}

// Claims a name in info/ with O_EXCL (so two deletes never take the same
// one), writes the info file, then renames the file into files/.
bool TrashInto(const std::string& trash, const std::string& path, const std::string& recorded,
               std::string* trashedAs) {
    const std::string files = trash + "/files", info = trash + "/info";
    if (!MakeDirs(files) || !MakeDirs(info)) return false;
    const std::string name = FileNameOf(path);
    for (int n = 1; n < 10000; ++n) {
        std::string candidate = name;
        // The number goes before the extension: a.jpg is tried next as a.2.jpg. A leading dot does
        // not start an extension, so .profile becomes .profile.2.
        if (n > 1) {
            const size_t dot = name.find_last_of('.');
            const std::string stem =
                dot == std::string::npos || dot == 0 ? name : name.substr(0, dot);
            const std::string ext = dot == std::string::npos || dot == 0 ? "" : name.substr(dot);
            candidate = stem + "." + std::to_string(n) + ext;
        }
        const std::string infoPath = info + "/" + candidate + ".trashinfo";
        int fd = open(infoPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd < 0) {
            // Only a taken name is worth another try; a different error, such as a read-only
            // folder, ends the attempt.
            if (errno == EEXIST) continue;
            return false;
        }
        const std::string target = files + "/" + candidate;
        struct stat st;
        // rename would silently replace an existing target, so an occupied name is given up
        // together with the info file just claimed for it.
        if (lstat(target.c_str(), &st) == 0) {
            // A file left in files/ without its info file keeps its name.
            close(fd);
            unlink(infoPath.c_str());
            continue;
        }
        const std::string text = "[Trash Info]\nPath=" + EscapePath(recorded) +
                                 "\nDeletionDate=" + DeletionDate() + "\n";
        const bool written =
            write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
        const bool closed = close(fd) == 0;
        // The rename runs only once the record is completely written and closed. On failure the
        // record is removed, so that it does not describe a file that was not moved.
        if (!written || !closed || rename(path.c_str(), target.c_str()) != 0) {
            unlink(infoPath.c_str());
            return false;
        }
        if (trashedAs) *trashedAs = target;
        return true;
    }
    return false;
}

std::string Absolute(const std::string& path) {
    if (!path.empty() && path[0] == '/') return path;
    char cwd[PATH_MAX];
    if (!getcwd(cwd, sizeof cwd)) return path;
    return std::string(cwd) + "/" + path;
}

} // namespace

TrashResult MoveToTrash(const std::string& strPath, std::string* pTrashedAs) {
    const std::string path = Absolute(strPath);
    struct stat st;
    // lstat looks at a link itself, so a link whose target is gone can still be deleted.
    if (lstat(path.c_str(), &st) != 0) return TrashResult::Failed;

    const std::string dataHome = XdgDir("XDG_DATA_HOME", ".local/share");
    MakeDirs(dataHome);
    if (SameDevice(dataHome, FolderOf(path)) &&
        TrashInto(dataHome + "/Trash", path, path, pTrashedAs))
        return TrashResult::Trashed;

    // Another file system: its own trash at the top directory, with the path
    // recorded relative to it.
    const std::string top = TopDirOf(path);
    if (!top.empty()) {
        const std::string trash =
            (top == "/" ? std::string() : top) + "/.Trash-" + std::to_string(getuid());
        // With top /media/usb (10 characters), /media/usb/a/b.jpg is recorded as a/b.jpg. The root
        // already ends in its slash, so there only one character is dropped.
        const std::string relative = path.substr(top == "/" ? 1 : top.size() + 1);
        if (TrashInto(trash, path, relative, pTrashedAs)) return TrashResult::Trashed;
    }
    if (unlink(path.c_str()) == 0) return TrashResult::Removed;
    return TrashResult::Failed;
}

} // namespace qvlt::host
