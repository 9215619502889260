// Localised texts of the host by key, in UTF-8.
#pragma once

#include <string>

class CTRVStringService {
public:
    static CTRVStringService* GetInstance();

    // The text of a key in the current language; the key itself when no
    // table holds it.
    std::string GetTextU(std::string key);

    // Host side: "en" (the default) or "ja"; empty chooses from the
    // configuration, then from the locale.
    void SetLanguage(const std::string& strLanguage);
    std::string GetLanguage() const;

private:
    CTRVStringService();
    std::string m_strLanguage;
};
