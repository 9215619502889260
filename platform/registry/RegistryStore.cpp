// The registry file.
//
// Format (UTF-8 text, one record per line):
//   QVLT-REGISTRY 1
//   K :<key path>
//   V <type> :<value name> <data as hex>
//   END <number of K and V lines>
// Names are percent-encoded (bytes below 0x21, '%' and 0x7F) behind a ':' so
// that an empty name stays a field. The END line makes a file cut short
// detectable.
//
// Every change takes an exclusive flock() on "<file>.lock", reads the file
// again, applies the change, writes a temporary file in the same folder,
// fsyncs it, renames it over the file and fsyncs the folder: readers see the
// old or the new file, never a mix, and two processes cannot lose each
// other's changes. A file that does not parse is renamed to
// "<file>.damaged-<time>" (reported once on stderr) and the registry starts
// empty; it is never truncated in place.
#include "registry/RegistryStore.h"

#include "kernel/KernelInternal.h"
#include "kernel/winerror.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <mutex>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qvlt::registry {

namespace {

// Keeps the registry in a text file and lends it to callers as a Hive in memory for the length of
// one callback. ReadHive and ChangeHive take the process lock and call Load, which reads the text
// and has Parse build the hive; ChangeHive then passes an edited hive to Store, which writes out
// what Serialize produces. Maps are indexed by folded names, while Key::path and Value::name keep
// the original spelling. The process mutex is held while a callback runs, so a callback must not
// call ReadHive or ChangeHive, or it deadlocks.
constexpr const char* kHeader = "QVLT-REGISTRY 1";
// 64 MiB of file text. ReadFileText stops soon after passing it, and Parse rejects what was read.
constexpr size_t kMaxFileSize = 64u << 20;

std::mutex g_processLock; // flock does not order threads sharing a lock file description

// Encodes a name as one field without spaces or line breaks, which would split the record: "My
// App" becomes ":My%20App". The loop variable is unsigned so that UTF-8 bytes from 0x80 up do not
// compare as below 0x21.
std::string Escape(const std::string& s) {
    static const char* hex = "0123456789ABCDEF";
    std::string out = ":";
    for (unsigned char c : s) {
        if (c < 0x21 || c == '%' || c == 0x7F) {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

// Takes both cases, since Escape writes upper-case digits and Serialize lower-case ones.
int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// Reverses Escape and fails on a missing ':' or a bad escape; out may then hold part of the name.
bool Unescape(const std::string& field, std::string* out) {
    if (field.empty() || field[0] != ':') return false;
    out->clear();
    for (size_t i = 1; i < field.size(); ++i) {
        if (field[i] != '%') {
            *out += field[i];
            continue;
        }
        // Both digits must be present: ":%41" has length 4 and passes, ":%4" has length 3 and
        // fails.
        if (i + 2 >= field.size()) return false;
        const int hi = HexDigit(field[i + 1]), lo = HexDigit(field[i + 2]);
        if (hi < 0 || lo < 0) return false;
        *out += static_cast<char>(hi * 16 + lo);
        // With the loop's own step this moves past all three characters of the escape.
        i += 2;
    }
    return true;
}

bool DecodeHex(const std::string& text, std::vector<BYTE>* out) {
    // Serialize writes "-" for a value without data.
    if (text == "-") {
        out->clear();
        return true;
    }
    if (text.size() % 2) return false;
    out->resize(text.size() / 2);
    for (size_t i = 0; i < out->size(); ++i) {
        const int hi = HexDigit(text[2 * i]), lo = HexDigit(text[2 * i + 1]);
        if (hi < 0 || lo < 0) return false;
        (*out)[i] = static_cast<BYTE>(hi * 16 + lo);
    }
    return true;
}

// Splits at single spaces and keeps empty fields, so doubled or trailing spaces change the count
// and Parse rejects the record. Even an empty line gives one field, which lets Parse read f[0]
// unchecked.
std::vector<std::string> Fields(const std::string& line) {
    std::vector<std::string> fields;
    size_t i = 0;
    while (i <= line.size()) {
        size_t end = line.find(' ', i);
        if (end == std::string::npos) end = line.size();
        fields.push_back(line.substr(i, end - i));
        i = end + 1;
    }
    return fields;
}

// Accepts plain decimal digits up to limit; a sign, a space or an empty field fails.
bool ParseNumber(const std::string& text, uint64_t limit, uint64_t* value) {
    if (text.empty() || text.size() > 20) return false;
    uint64_t v = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
        v = v * 10 + static_cast<uint64_t>(c - '0');
        if (v > limit) return false;
    }
    *value = v;
    return true;
}

// The lock needs a file of its own: Store replaces the registry file by rename, and a lock on that
// would stay with the old file.
std::string LockPath() {
    return StorePath() + ".lock";
}

std::string FolderOf(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? std::string(".") : path.substr(0, slash);
}

// Creates each level in turn, for "/a/b" first "/a" and then "/a/b". Results of mkdir are ignored,
// as a level usually exists; if one is really missing, the open that follows fails.
void MakeFolders(const std::string& folder) {
    for (size_t i = 1; i <= folder.size(); ++i) {
        if (i == folder.size() || folder[i] == '/') mkdir(folder.substr(0, i).c_str(), 0700);
    }
}

// Holds the flock from construction to destruction and waits while another process has it. Without
// create, a missing lock file leaves the lock not held, so callers that depend on it must ask
// Held().
class FileLock {
public:
    FileLock(bool exclusive, bool create) {
        const std::string path = LockPath();
        if (create) MakeFolders(FolderOf(path));
        m_fd = open(path.c_str(), O_RDWR | O_CLOEXEC | (create ? O_CREAT : 0), 0600);
        if (m_fd < 0) return;
        // A signal can interrupt the wait, which is then resumed; other errors give the lock up.
        while (flock(m_fd, exclusive ? LOCK_EX : LOCK_SH) != 0) {
            if (errno != EINTR) {
                close(m_fd);
                m_fd = -1;
                return;
            }
        }
    }
    ~FileLock() {
        if (m_fd >= 0) close(m_fd); // releases the flock
    }
    bool Held() const { return m_fd >= 0; }
    int Error() const { return m_fd >= 0 ? 0 : errno; }

private:
    // Stays -1 when the lock could not be taken.
    int m_fd = -1;
};

// Reads the whole file; false only on a read error (a missing file is empty).
bool ReadFileText(const std::string& path, std::string* text, bool* exists, int* err) {
    text->clear();
    *exists = false;
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        *err = errno;
        return errno == ENOENT;
    }
    *exists = true;
    char buffer[65536];
    for (;;) {
        const ssize_t n = read(fd, buffer, sizeof(buffer));
        if (n < 0) {
            // An interrupted read has delivered nothing and is simply repeated.
            if (errno == EINTR) continue;
            *err = errno;
            close(fd);
            return false;
        }
        if (n == 0) break;
        text->append(buffer, static_cast<size_t>(n));
        if (text->size() > kMaxFileSize) break; // reported as damage by Parse
    }
    close(fd);
    return true;
}

// Moves a damaged file out of the way under a new name. It is called with the exclusive lock held,
// so no other process is replacing the file meanwhile.
void SetAside(const std::string& path, const std::string& why) {
    char stamp[32];
    const time_t now = time(nullptr);
    struct tm tm;
    localtime_r(&now, &tm);
    strftime(stamp, sizeof(stamp), "%Y%m%d-%H%M%S", &tm);
    std::string target = path + ".damaged-" + stamp;
    struct stat st;
    // The stamp counts whole seconds, so a second damaged file in the same second gets "-1"
    // appended, the next one "-2".
    for (int i = 1; stat(target.c_str(), &st) == 0 && i < 1000; ++i)
        target = path + ".damaged-" + stamp + "-" + std::to_string(i);
    const bool moved = rename(path.c_str(), target.c_str()) == 0;
    // One message per process; g_processLock, held by the callers of Load, guards the flag.
    static bool reported = false;
    if (!reported) {
        reported = true;
        if (moved)
            fprintf(stderr, "registry: %s is damaged (%s); kept as %s, starting empty\n",
                    path.c_str(), why.c_str(), target.c_str());
        else
            fprintf(stderr, "registry: %s is damaged (%s) and could not be set aside: %s\n",
                    path.c_str(), why.c_str(), strerror(errno));
    }
}

// Loads the hive; a damaged file is set aside when `exclusive`, otherwise
// *damaged tells the caller to come back with the exclusive lock.
LONG Load(Hive* hive, bool exclusive, bool* damaged) {
    const std::string path = StorePath();
    std::string text, why;
    bool exists = false;
    int err = 0;
    hive->clear();
    *damaged = false;
    // A read error must not pass for an empty registry, or the next change would write a nearly
    // empty file over the real one.
    if (!ReadFileText(path, &text, &exists, &err)) return static_cast<LONG>(ErrnoToWin32(err));
    // No file yet is a valid, empty registry.
    if (!exists) return ERROR_SUCCESS;
    if (Parse(text, hive, &why)) return ERROR_SUCCESS;
    hive->clear();
    if (!exclusive) {
        *damaged = true;
        return ERROR_SUCCESS;
    }
    SetAside(path, why);
    return ERROR_SUCCESS;
}

// Replaces the registry file with the given hive. The caller must hold the exclusive lock, or a
// change made by another process since Load would be lost.
LONG Store(const Hive& hive) {
    const std::string path = StorePath();
    const std::string folder = FolderOf(path);
    MakeFolders(folder);
    // Process id and counter together keep names of live writers apart, and O_EXCL refuses a
    // leftover file of the same name.
    static unsigned counter = 0;
    const std::string temp =
        path + ".tmp-" + std::to_string(getpid()) + "-" + std::to_string(++counter);
    const std::string text = Serialize(hive);
    const int fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) return static_cast<LONG>(ErrnoToWin32(errno, IoOp::Write));
    size_t done = 0;
    while (done < text.size()) {
        // write may take fewer bytes than offered, so the loop goes on from what is done.
        const ssize_t n = write(fd, text.data() + done, text.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            // Saved first, because close and unlink may change errno.
            const int e = errno;
            close(fd);
            unlink(temp.c_str());
            return static_cast<LONG>(ErrnoToWin32(e, IoOp::Write));
        }
        done += static_cast<size_t>(n);
    }
    if (fsync(fd) != 0 || close(fd) != 0) {
        const int e = errno;
        unlink(temp.c_str());
        return static_cast<LONG>(ErrnoToWin32(e, IoOp::Write));
    }
    // Renaming comes after the fsync; the other way round, a crash could leave the real name on
    // incomplete data.
    if (rename(temp.c_str(), path.c_str()) != 0) {
        const int e = errno;
        unlink(temp.c_str());
        return static_cast<LONG>(ErrnoToWin32(e, IoOp::Write));
    }
    const int dirFd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // The new file is already in place, so failing to sync the folder is not reported as a failed
    // change.
    if (dirFd >= 0) {
        fsync(dirFd);
        close(dirFd);
    }
    return ERROR_SUCCESS;
}

} // namespace

// Makes the lookup form of names and paths. Bytes other than a to z stay as they are, so UTF-8
// sequences remain intact but accented letters keep their case.
std::string Fold(const std::string& s) {
    std::string out = s;
    for (char& c : out)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return out;
}

// Drops empty components, so leading, trailing and doubled backslashes do not matter: "\A\\B\"
// becomes "A\B".
std::string NormalizePath(const std::string& path) {
    std::string out;
    size_t i = 0;
    while (i <= path.size()) {
        size_t end = path.find('\\', i);
        if (end == std::string::npos) end = path.size();
        if (end > i) {
            if (!out.empty()) out += '\\';
            out.append(path, i, end - i);
        }
        i = end + 1;
    }
    return out;
}

// Normalizes sub alone; base must already be in normal form. An empty side adds no backslash.
std::string JoinPath(const std::string& base, const std::string& sub) {
    const std::string tail = NormalizePath(sub);
    if (base.empty()) return tail;
    if (tail.empty()) return base;
    return base + "\\" + tail;
}

// Writes the keys in hive order, each followed by its values, which is the order Parse relies on.
std::string Serialize(const Hive& hive) {
    static const char* hex = "0123456789abcdef";
    std::string out = std::string(kHeader) + "\n";
    size_t records = 0;
    for (const auto& [folded, key] : hive) {
        // The root is in the hive whether used or not; it gets a record, "K :", once it has
        // values.
        if (folded.empty() && key.values.empty()) continue;
        out += "K " + Escape(key.path) + "\n";
        ++records;
        for (const auto& [name, value] : key.values) {
            out += "V " + std::to_string(value.type) + " " + Escape(value.name) + " ";
            if (value.data.empty()) out += "-";
            for (BYTE b : value.data) {
                out += hex[b >> 4];
                out += hex[b & 15];
            }
            out += "\n";
            ++records;
        }
    }
    out += "END " + std::to_string(records) + "\n";
    return out;
}

// Builds the hive from the text and succeeds only at a valid END line. On failure the hive is
// empty and why holds the reason.
bool Parse(const std::string& text, Hive* hive, std::string* why) {
    hive->clear();
    if (text.size() > kMaxFileSize) {
        *why = "too large";
        return false;
    }
    size_t pos = 0;
    auto nextLine = [&](std::string* line) {
        if (pos >= text.size()) return false;
        size_t end = text.find('\n', pos);
        if (end == std::string::npos) return false; // a last line without newline: cut short
        *line = text.substr(pos, end - pos);
        pos = end + 1;
        return true;
    };
    std::string line;
    if (!nextLine(&line) || line != kHeader) {
        *why = "no header";
        return false;
    }
    Key* current = nullptr;
    uint64_t records = 0;
    while (nextLine(&line)) {
        const std::vector<std::string> f = Fields(line);
        if (f[0] == "END") {
            uint64_t count = 0;
            // The count must match the lines seen, and nothing may follow the END line.
            if (f.size() != 2 || !ParseNumber(f[1], UINT64_MAX / 10, &count) || count != records ||
                pos != text.size()) {
                *why = "bad end record";
                return false;
            }
            (*hive)[""].path = "";
            return true;
        }
        ++records;
        if (f[0] == "K" && f.size() == 2) {
            std::string path;
            if (!Unescape(f[1], &path)) break;
            path = NormalizePath(path);
            Key& key = (*hive)[Fold(path)];
            key.path = path;
            // Later V lines belong to this key. The pointer is kept while parents are inserted
            // below, so Hive must keep references valid on insertion, as std::map does.
            current = &key;
            // Every parent exists too.
            for (size_t slash = path.find('\\'); slash != std::string::npos;
                 slash = path.find('\\', slash + 1)) {
                Key& parent = (*hive)[Fold(path.substr(0, slash))];
                // A parent takes its spelling from the child until a K line of its own replaces
                // it.
                if (parent.path.empty()) parent.path = path.substr(0, slash);
            }
            continue;
        }
        if (f[0] == "V" && f.size() == 4 && current) {
            uint64_t type = 0;
            Value value;
            if (!ParseNumber(f[1], 0xFFFFFFFFu, &type) || !Unescape(f[2], &value.name) ||
                !DecodeHex(f[3], &value.data))
                break;
            value.type = static_cast<DWORD>(type);
            // If two names in a key fold alike, the later line wins.
            current->values[Fold(value.name)] = std::move(value);
            continue;
        }
        // Unknown records, wrong field counts and a V before the first K end up here, and fail
        // like text that runs out before END.
        break;
    }
    *why = "malformed or cut short";
    hive->clear();
    return false;
}

// Works out the path anew for each use, so the environment must not change between taking the lock
// and storing.
std::string StorePath() {
    if (const char* file = getenv("QVLT_REGISTRY_FILE"); file && *file) return file;
    // Under the test runner a test that names no file of its own must not
    // touch the user's real settings.
    if (const char* test = getenv("QVLT_TEST"); test && strcmp(test, "1") == 0) {
        const char* tmp = getenv("TMPDIR");
        return std::string(tmp && *tmp ? tmp : "/tmp") + "/qvlt-test-" + std::to_string(getuid()) +
               "/registry.txt";
    }
    std::string config;
    // A relative XDG_CONFIG_HOME is skipped and HOME used instead.
    if (const char* xdg = getenv("XDG_CONFIG_HOME"); xdg && xdg[0] == '/')
        config = xdg;
    else if (const char* home = getenv("HOME"); home && *home)
        config = std::string(home) + "/.config";
    else
        config = "/tmp";
    return config + "/qvlt/registry.txt";
}

// Loads the hive and runs read on it, returning its result; if loading fails, read is not called.
LONG ReadHive(const std::function<LONG(const Hive&)>& read) {
    std::lock_guard<std::mutex> guard(g_processLock);
    Hive hive;
    bool damaged = false;
    {
        // Files are only ever replaced by rename, so a reader is safe even
        // without the lock file (none exists before the first write).
        FileLock lock(false, false);
        const LONG rc = Load(&hive, false, &damaged);
        if (rc != ERROR_SUCCESS) return rc;
    }
    // The file is loaded again under the exclusive lock, because another process may have replaced
    // it with a good one in between.
    if (damaged) {
        FileLock lock(true, true);
        if (!lock.Held()) return static_cast<LONG>(ErrnoToWin32(lock.Error()));
        const LONG rc = Load(&hive, true, &damaged);
        if (rc != ERROR_SUCCESS) return rc;
    }
    hive[""].path = "";
    // The file lock is released by now; read works on the copy in memory.
    return read(hive);
}

// Keeps the exclusive lock from Load through Store, so the hive that change edits is the latest
// one. The callback must set changed, or its edits are dropped.
LONG ChangeHive(const std::function<LONG(Hive&, bool* changed)>& change) {
    std::lock_guard<std::mutex> guard(g_processLock);
    FileLock lock(true, true);
    if (!lock.Held()) return static_cast<LONG>(ErrnoToWin32(lock.Error()));
    Hive hive;
    bool damaged = false;
    LONG rc = Load(&hive, true, &damaged);
    if (rc != ERROR_SUCCESS) return rc;
    hive[""].path = "";
    bool changed = false;
    rc = change(hive, &changed);
    // After an error nothing is written, so a callback may fail halfway through its edits.
    if (rc != ERROR_SUCCESS || !changed) return rc;
    return Store(hive);
}

} // namespace qvlt::registry
