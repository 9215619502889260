// The host application's settings, kept in an INI file in the user's
// configuration folder. Paths are file-system paths as they stand.
#pragma once

#include <mutex>
#include <string>

#include <windows.h>

#include <afxstr.h>

class CTRVAppConfig {
public:
    static CTRVAppConfig* GetInstance();

    CString GetThemePath();
    // The install's share folder; holds Resource/Themes/Thumb/.
    CString GetHomePath();
    // The library's storage folder.
    CString GetRepositoryPath();
    // Non-zero: long date format.
    int GetDateMode();
    int GetTimeMode();
    int GetInfoVisible();
    // Kept in the file at once, so it survives the process.
    void SetInfoVisible(int nVisible);

    // Host side.
    void SetThemePath(const CString& strPath);
    void SetHomePath(const CString& strPath);
    void SetRepositoryPath(const CString& strPath);
    void SetDateMode(int nMode);
    void SetTimeMode(int nMode);
    // The catalogue database file.
    CString GetCatalogPath();
    void SetCatalogPath(const CString& strPath);
    // "en" or "ja"; empty means: from the locale.
    CString GetLanguage();
    void SetLanguage(const CString& strLanguage);
    int GetTraceLevel();
    void SetTraceLevel(int nLevel);
    // The INI file in use, and re-reading it (after the environment changed).
    CString GetFilePath();
    void Reload();

private:
    CTRVAppConfig();
    void Load();
    BOOL Save();

    std::mutex m_lock;
    std::string m_strFile;
    std::string m_strTheme, m_strHome, m_strRepository, m_strCatalog, m_strLanguage;
    int m_nDateMode = 0;
    int m_nTimeMode = 0;
    int m_nInfoVisible = 1;
    int m_nTraceLevel = 3;
};
