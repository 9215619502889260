// qvlt-catalog: files the media of a library folder in the catalogue and
// reports what changed.
//
//   qvlt-catalog [--db FILE] FOLDER...   scan each folder (recursively)
//   qvlt-catalog [--db FILE] --list      print the catalogue in date order
#include <cstdio>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

#include "hostapp/QVLTComn/CodePageText.h"
#include "hostapp/QVLTMediumManager/QDRCatalogue.h"
#include "module/host/TRVAppConfig.h"

namespace {

// On a terminal the line is redrawn in place; into a file or pipe only
// every tenth of the work gets a line.
class ProgressPrinter {
public:
    ProgressPrinter() : m_bTty(isatty(STDERR_FILENO) != 0) {}
    void operator()(const char* phase, size_t done, size_t total) {
        if (m_bTty) {
            if (total)
                fprintf(stderr, "\r%s: %zu/%zu (%zu%%)   ", phase, done, total, done * 100 / total);
            else
                fprintf(stderr, "\r%s: %zu media   ", phase, done);
            if (total && done == total) fputc('\n', stderr);
            return;
        }
        if (!total) return;
        const size_t tenth = done * 10 / total;
        if (tenth != m_nLastTenth || done == total) {
            fprintf(stderr, "%s: %zu/%zu\n", phase, done, total);
            m_nLastTenth = tenth;
        }
    }
    void EndLine() {
        if (m_bTty) fputc('\n', stderr);
    }

private:
    bool m_bTty;
    size_t m_nLastTenth = ~size_t(0);
};

int Usage() {
    fprintf(stderr, "usage: qvlt-catalog [--db FILE] FOLDER...\n"
                    "       qvlt-catalog [--db FILE] --list\n");
    return 2;
}

} // namespace

int main(int argc, char** argv) {
    std::string db = CTRVAppConfig::GetInstance()->GetCatalogPath().str();
    std::vector<std::string> folders;
    bool list = false;
    for (int i = 1; i < argc; ++i) {
        if (strcmp(argv[i], "--db") == 0 && i + 1 < argc)
            db = argv[++i];
        else if (strcmp(argv[i], "--list") == 0)
            list = true;
        else if (argv[i][0] == '-')
            return Usage();
        else
            folders.push_back(argv[i]);
    }
    if (folders.empty() && !list) return Usage();

    CQDRCatalogue cat;
    // A listing alone reads the database as it goes; only a scan needs the
    // media in memory.
    if (!cat.Open(db, !folders.empty())) {
        fprintf(stderr, "qvlt-catalog: cannot open the catalogue %s\n", db.c_str());
        return 1;
    }
    int status = 0;
    for (const std::string& folder : folders) {
        ProgressPrinter progress;
        CQDRCatalogue::ScanResult r;
        if (!cat.ScanFolder(folder, &r, [&](const char* phase, size_t done, size_t total) {
                progress(phase, done, total);
            })) {
            progress.EndLine();
            fprintf(stderr, "qvlt-catalog: cannot scan %s\n", folder.c_str());
            status = 1;
            continue;
        }
        const double rate = r.dSeconds > 0 ? static_cast<double>(r.nFiles) / r.dSeconds : 0;
        printf("%s: %zu media (%zu added, %zu changed, %zu removed) in %.2f s, %.0f files/s\n",
               folder.c_str(), r.nFiles, r.nAdded, r.nUpdated, r.nRemoved, r.dSeconds, rate);
    }
    if (list) {
        static char buffer[1 << 16];
        setvbuf(stdout, buffer, _IOFBF, sizeof buffer);
        const bool listed = cat.ListInDateOrder([](const CQDRCatalogue::Listed& m) {
            // Paths go out as the items hand them out: in the system code page.
            const std::string path = qvlt::host::Utf8ToAnsi(m.strPath);
            const SYSTEMTIME& st = m.stDate;
            printf("%04u-%02u-%02u %02u:%02u:%02u%c %s\n", st.wYear, st.wMonth, st.wDay, st.wHour,
                   st.wMinute, st.wSecond, m.bOwnDate ? ' ' : '*', path.c_str());
        });
        if (!listed) {
            fprintf(stderr, "qvlt-catalog: cannot read the catalogue %s\n", db.c_str());
            status = 1;
        }
    }
    if (fflush(stdout) != 0) status = 1;
    return status;
}
