// CFileFind: the files of a folder matching a pattern, one after the other.
#pragma once

#include <windows.h>

#include "afx/afxstr.h"

class CFileFind {
public:
    CFileFind() = default;
    ~CFileFind();
    CFileFind(const CFileFind&) = delete;
    CFileFind& operator=(const CFileFind&) = delete;

    // Starts a search (default: every file of the current folder); the first
    // file is taken by the first FindNextFile.
    BOOL FindFile(LPCSTR pstrName = nullptr);
    // Moves to the next file; FALSE when the file it moved to is the last one
    // (the file is still valid) or nothing is left.
    BOOL FindNextFile();
    void Close();

    ULONGLONG GetLength() const;
    CString GetFileName() const;
    CString GetFilePath() const;
    CString GetRoot() const;
    BOOL IsDirectory() const;
    BOOL IsDots() const;
    BOOL IsReadOnly() const;
    BOOL GetLastWriteTime(FILETIME* pTimeStamp) const;

private:
    HANDLE m_hFind = INVALID_HANDLE_VALUE;
    WIN32_FIND_DATAA m_next{};
    WIN32_FIND_DATAA m_found{};
    bool m_bHasNext = false;
    bool m_bHasFound = false;
    CString m_strRoot;
};
