/*
 * Appends trace lines to a log file in the user's state folder. A call is first measured against
 * the threshold, then its line is built, and only the file work runs under the lock. The file
 * stays open between calls and is moved aside once it has grown too large.
 */
#include "module/host/QDRDVTrace.h"

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <mutex>
#include <string>
#include <sys/stat.h>
#include <sys/time.h>

#include "hostapp/QVLTComn/HostFiles.h"
#include "module/host/TRVAppConfig.h"

namespace {

// A log that reaches this size is moved aside to trace.log.1.
constexpr long long kRotateBytes = 8ll << 20;

// Guards g_file and g_openPath; OpenLog must be called with it held.
std::mutex g_lock;
FILE* g_file = nullptr;
std::string g_openPath;

// Read anew for each trace. A non-empty environment value beats the configuration, and one that
// doesn't start with a number counts as 0.
int Threshold() {
    if (const char* env = getenv("QVLT_TRACE_LEVEL"); env && *env) return atoi(env);
    return CTRVAppConfig::GetInstance()->GetTraceLevel();
}

// One line per call: texts lose their line breaks and tabs.
void AppendClean(std::string& out, const char* psz) {
    if (!psz) return;
    for (; *psz; ++psz) {
        char c = *psz;
        out += (c == '\n' || c == '\r' || c == '\t') ? ' ' : c;
    }
}

// The size is checked before a write, so the last line may carry the file past the limit.
FILE* OpenLog(const std::string& path) {
    if (g_file && g_openPath == path) {
        if (ftell(g_file) < kRotateBytes) return g_file;
        fclose(g_file);
        g_file = nullptr;
        // Replaces an earlier trace.log.1, so only one old log is kept.
        rename(path.c_str(), (path + ".1").c_str());
    }
    if (g_file) fclose(g_file);
    g_file = nullptr;
    if (!qvlt::host::MakeDirs(qvlt::host::FolderOf(path))) return nullptr;
    g_file = fopen(path.c_str(), "ae");
    if (g_file) {
        // Makes ftell count what the file already held, which the size check needs.
        fseek(g_file, 0, SEEK_END);
        g_openPath = path;
    }
    return g_file;
}

} // namespace

int QDRDV_Trace(int nLevel, const char* pszPlace, const char* pszText, int nLine, DWORD dwThreadId,
                DWORD dwLastError, const char* pszMethod, int /*nReserved*/) {
    try {
        if (nLevel > Threshold()) return 0;
        timeval tv;
        gettimeofday(&tv, nullptr);
        tm utc;
        gmtime_r(&tv.tv_sec, &utc);
        char stamp[64];
        snprintf(stamp, sizeof stamp, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", utc.tm_year + 1900,
                 utc.tm_mon + 1, utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec,
                 static_cast<int>(tv.tv_usec / 1000));
        std::string line = stamp;
        char fields[96];
        snprintf(fields, sizeof fields, " L%d T%u ", nLevel, dwThreadId);
        line += fields;
        AppendClean(line, pszPlace ? pszPlace : "-");
        snprintf(fields, sizeof fields, ":%d ", nLine);
        line += fields;
        AppendClean(line, pszText);
        // Level 1 lines carry this tail even when the error is 0.
        if (nLevel == 1 || dwLastError || pszMethod) {
            snprintf(fields, sizeof fields, " | error=%u method=", dwLastError);
            line += fields;
            AppendClean(line, pszMethod ? pszMethod : "-");
        }
        line += '\n';

        const std::string path =
            qvlt::host::XdgDir("XDG_STATE_HOME", ".local/state") + "/qvlt/trace.log";
        std::lock_guard<std::mutex> hold(g_lock);
        if (FILE* f = OpenLog(path)) {
            fwrite(line.data(), 1, line.size(), f);
            // Flushed line by line, so a later crash of the process doesn't lose it.
            fflush(f);
        }
    } catch (...) {
        // The trace never fails its caller.
    }
    return 0;
}
