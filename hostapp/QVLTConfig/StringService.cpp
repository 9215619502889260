/*
 * Finds a display text by key for the language in force: one set by SetLanguage, else the
 * configured one, else the locale's. The language is worked out anew on each lookup, so a changed
 * setting takes effect with the next text.
 */
#include "module/host/TRVStringService.h"

#include <cstdlib>
#include <cstring>

#include "hostapp/QVLTConfig/StringTables.h"
#include "module/host/TRVAppConfig.h"

namespace {

// "ja" when the locale asks for Japanese, else "en" (POSIX order of the
// variables that choose message texts).
std::string LanguageOfLocale() {
    // The first non-empty variable decides alone: LC_ALL=C with LANG=ja_JP.UTF-8 gives en.
    for (const char* var : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* v = getenv(var);
        if (v && *v) return strncmp(v, "ja", 2) == 0 ? "ja" : "en";
    }
    return "en";
}

} // namespace

CTRVStringService* CTRVStringService::GetInstance() {
    static CTRVStringService instance;
    return &instance;
}

CTRVStringService::CTRVStringService() = default;

void CTRVStringService::SetLanguage(const std::string& strLanguage) {
    m_strLanguage = strLanguage;
}

std::string CTRVStringService::GetLanguage() const {
    if (!m_strLanguage.empty()) return m_strLanguage;
    CString configured = CTRVAppConfig::GetInstance()->GetLanguage();
    if (!configured.IsEmpty()) return configured.str();
    return LanguageOfLocale();
}

std::string CTRVStringService::GetTextU(std::string key) {
    const std::string language = GetLanguage();
    // English comes second, for keys the chosen table lacks; a key in neither is returned itself.
    for (const auto* table :
         {qvlt::host::StringTableFor(language.c_str()), qvlt::host::g_englishTexts})
        for (const auto* e = table; e->pszKey; ++e)
            if (key == e->pszKey) return e->pszText;
    return key;
}
