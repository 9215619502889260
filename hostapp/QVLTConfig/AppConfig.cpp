/*
 * Holds the host's settings in memory and mirrors them in an INI file below the user's
 * configuration folder. On first use the instance loads that file: the parser feeds a callback
 * that gathers raw text, then Load undoes the escapes and fills in defaults. A setter changes its
 * member and rewrites the whole file under one mutex, which the getters and Reload share. Load and
 * Save do not take that mutex themselves; the code here calls them with it held, or from the
 * constructor.
 */
#include "module/host/TRVAppConfig.h"

#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <ini.h>
#include <string_view>

#include "hostapp/QVLTComn/HostFiles.h"

namespace {

// Values are written percent-escaped so that white space, comment marks and
// line breaks in a path survive the INI syntax, and cut into continuation
// lines because the parser reads at most 200 bytes per line.
constexpr size_t kChunk = 120;

// The unsigned char matters: bytes of 0x80 and above pass unchanged instead of comparing as
// negative, and both hex indexes stay within 0 to 15. A space, 0x20, becomes %20, and % itself
// becomes %25, so Unescape can restore the exact bytes.
std::string Escape(const std::string& value) {
    static const char hex[] = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : value) {
        if (c <= 0x20 || c == 0x7F || c == '%' || c == ';' || c == '#' || c == '=' || c == '[' ||
            c == ']') {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

std::string Unescape(const std::string& value) {
    std::string out;
    for (size_t i = 0; i < value.size(); ++i) {
        // A percent sign without two hex digits after it, as in a hand-edited file, is kept as
        // plain text.
        if (value[i] == '%' && i + 2 < value.size() && HexValue(value[i + 1]) >= 0 &&
            HexValue(value[i + 2]) >= 0) {
            out += static_cast<char>(HexValue(value[i + 1]) * 16 + HexValue(value[i + 2]));
            i += 2;
        } else {
            out += value[i];
        }
    }
    return out;
}

// An escaped value of 250 bytes becomes lines of 120, 120 and 10; the indent marks the later ones
// as continuations. A cut may fall inside a %XX group, which does no harm because Unescape runs
// only on the rejoined text. An empty value still writes its key.
void WriteValue(std::string& out, const char* key, const std::string& value) {
    std::string e = Escape(value);
    out += key;
    out += '=';
    out += e.substr(0, kChunk);
    out += '\n';
    for (size_t at = kChunk; at < e.size(); at += kChunk) {
        out += "  ";
        out += e.substr(at, kChunk);
        out += '\n';
    }
}

// The share folder of the install: <prefix>/lib/libQVLTConfig.so gives
// <prefix>/share/qvlt (the build tree mirrors that layout).
std::string DefaultHome() {
    if (const char* env = getenv("QVLT_HOME"); env && *env) return env;
    Dl_info info{};
    // dladdr names the binary holding this function; from /opt/x/lib/libQVLTConfig.so two FolderOf
    // steps give /opt/x, and so /opt/x/share/qvlt. A bare or one-folder relative name leaves the
    // prefix empty and falls through to the fixed path.
    if (dladdr(reinterpret_cast<void*>(&DefaultHome), &info) && info.dli_fname) {
        std::string lib = qvlt::host::FolderOf(info.dli_fname);
        std::string prefix = qvlt::host::FolderOf(lib);
        if (!prefix.empty()) return prefix + "/share/qvlt";
    }
    return "/usr/share/qvlt";
}

// Raw, still escaped texts gathered during one parse; an empty field means the default applies.
// Section and name remember the last recognised key, for joining continuation lines.
struct Parsed {
    std::string section, name, value;
    std::string theme, home, repository, catalog, language;
    std::string dateMode, timeMode, infoVisible, traceLevel;
};

std::string* Slot(Parsed& p, std::string_view section, std::string_view name) {
    if (section == "Paths") {
        if (name == "Theme") return &p.theme;
        if (name == "Home") return &p.home;
        if (name == "Repository") return &p.repository;
        if (name == "Catalog") return &p.catalog;
    } else if (section == "View") {
        if (name == "DateMode") return &p.dateMode;
        if (name == "TimeMode") return &p.timeMode;
        if (name == "InfoVisible") return &p.infoVisible;
        if (name == "Language") return &p.language;
    } else if (section == "Trace") {
        if (name == "Level") return &p.traceLevel;
    }
    return nullptr;
}

int OnValue(void* user, const char* section, const char* name, const char* value) {
    Parsed& p = *static_cast<Parsed*>(user);
    if (std::string* slot = Slot(p, section, name)) {
        // A continuation line arrives as the same name again.
        if (p.section == section && p.name == name)
            *slot += value;
        else
            *slot = value;
        p.section = section;
        p.name = name;
    }
    // Nonzero tells the parser to go on; unknown keys are skipped, not treated as errors.
    return 1;
}

// The whole text must be a decimal number within a million either way: 12x, or a number too large
// for long, gives the fallback.
int ToInt(const std::string& s, int fallback) {
    if (s.empty()) return fallback;
    char* end = nullptr;
    long v = strtol(s.c_str(), &end, 10);
    if (*end || v < -1000000 || v > 1000000) return fallback;
    return static_cast<int>(v);
}

} // namespace

CTRVAppConfig* CTRVAppConfig::GetInstance() {
    static CTRVAppConfig instance;
    return &instance;
}

CTRVAppConfig::CTRVAppConfig() {
    Load();
}

void CTRVAppConfig::Load() {
    m_strFile = qvlt::host::XdgDir("XDG_CONFIG_HOME", ".config") + "/qvlt/qvlt.ini";
    Parsed p;
    if (FILE* f = fopen(m_strFile.c_str(), "re")) {
        ini_parse_file(f, OnValue, &p);
        fclose(f);
    }
    // Home is settled first because the default theme folder is built from it. A missing file
    // leaves the parsed fields empty, so the defaults apply throughout.
    m_strHome = p.home.empty() ? DefaultHome() : Unescape(p.home);
    m_strTheme = p.theme.empty() ? m_strHome + "/Resource/Themes" : Unescape(p.theme);
    m_strRepository =
        p.repository.empty() ? qvlt::host::XdgDir(nullptr, "Pictures") : Unescape(p.repository);
    m_strCatalog = p.catalog.empty() ? qvlt::host::XdgDir("XDG_DATA_HOME", ".local/share") +
                                           "/qvlt/catalog.sqlite"
                                     : Unescape(p.catalog);
    m_strLanguage = Unescape(p.language);
    m_nDateMode = ToInt(p.dateMode, 0);
    m_nTimeMode = ToInt(p.timeMode, 0);
    m_nInfoVisible = ToInt(p.infoVisible, 1) ? 1 : 0;
    m_nTraceLevel = ToInt(p.traceLevel, 3);
}

// Stores the defaults in effect as well, so after a first save a changed QVLT_HOME no longer moves
// the home folder.
BOOL CTRVAppConfig::Save() {
    std::string out = "; Settings of the photo library host. Values are percent-escaped.\n";
    out += "[Paths]\n";
    WriteValue(out, "Theme", m_strTheme);
    WriteValue(out, "Home", m_strHome);
    WriteValue(out, "Repository", m_strRepository);
    WriteValue(out, "Catalog", m_strCatalog);
    out += "\n[View]\n";
    WriteValue(out, "DateMode", std::to_string(m_nDateMode));
    WriteValue(out, "TimeMode", std::to_string(m_nTimeMode));
    WriteValue(out, "InfoVisible", std::to_string(m_nInfoVisible));
    WriteValue(out, "Language", m_strLanguage);
    out += "\n[Trace]\n";
    WriteValue(out, "Level", std::to_string(m_nTraceLevel));
    // The folder has to exist first, since the atomic write puts its temporary file beside the
    // target.
    if (!qvlt::host::MakeDirs(qvlt::host::FolderOf(m_strFile))) return FALSE;
    return qvlt::host::WriteFileAtomically(m_strFile, out);
}

void CTRVAppConfig::Reload() {
    std::lock_guard<std::mutex> hold(m_lock);
    Load();
}

CString CTRVAppConfig::GetFilePath() {
    std::lock_guard<std::mutex> hold(m_lock);
    return CString(m_strFile);
}

// The setter saves while still holding the lock, so two setters cannot interleave their writes.
// The mutex is not recursive: nothing run under it may call a getter. The new value stays in
// memory even when Save returns FALSE.
#define QVLT_STRING_SETTING(Get, Set, member)                                                      \
    CString CTRVAppConfig::Get() {                                                                 \
        std::lock_guard<std::mutex> hold(m_lock);                                                  \
        return CString(member);                                                                    \
    }                                                                                              \
    void CTRVAppConfig::Set(const CString& value) {                                                \
        std::lock_guard<std::mutex> hold(m_lock);                                                  \
        member = value.str();                                                                      \
        Save();                                                                                    \
    }

#define QVLT_INT_SETTING(Get, Set, member)                                                         \
    int CTRVAppConfig::Get() {                                                                     \
        std::lock_guard<std::mutex> hold(m_lock);                                                  \
        return member;                                                                             \
    }                                                                                              \
    void CTRVAppConfig::Set(int value) {                                                           \
        std::lock_guard<std::mutex> hold(m_lock);                                                  \
        member = value;                                                                            \
        Save();                                                                                    \
    }

QVLT_STRING_SETTING(GetThemePath, SetThemePath, m_strTheme)
QVLT_STRING_SETTING(GetHomePath, SetHomePath, m_strHome)
QVLT_STRING_SETTING(GetRepositoryPath, SetRepositoryPath, m_strRepository)
QVLT_STRING_SETTING(GetCatalogPath, SetCatalogPath, m_strCatalog)
QVLT_STRING_SETTING(GetLanguage, SetLanguage, m_strLanguage)
QVLT_INT_SETTING(GetDateMode, SetDateMode, m_nDateMode)
QVLT_INT_SETTING(GetTimeMode, SetTimeMode, m_nTimeMode)
QVLT_INT_SETTING(GetTraceLevel, SetTraceLevel, m_nTraceLevel)

int CTRVAppConfig::GetInfoVisible() {
    std::lock_guard<std::mutex> hold(m_lock);
    return m_nInfoVisible;
}

void CTRVAppConfig::SetInfoVisible(int nVisible) {
    std::lock_guard<std::mutex> hold(m_lock);
    m_nInfoVisible = nVisible ? 1 : 0;
    Save();
}
