// CFileFind over FindFirstFileA/FindNextFileA. The search runs one file
// ahead, so FindNextFile can say whether the file it moved to is the last.
#include "afx/afxfile.h"

#include <algorithm>
#include <cstring>

// Walks the matches of a pattern through one Win32 search handle. FindFile loads the first match
// into m_next, and FindNextFile copies m_next to m_found before reading ahead, so the getters
// describe m_found and return empty, zero or FALSE until FindNextFile has run once. Close ends the
// search and runs before each new one and at destruction.
CFileFind::~CFileFind() {
    Close();
}

void CFileFind::Close() {
    if (m_hFind != INVALID_HANDLE_VALUE) ::FindClose(m_hFind);
    m_hFind = INVALID_HANDLE_VALUE;
    m_bHasNext = m_bHasFound = false;
    m_strRoot.Empty();
}

BOOL CFileFind::FindFile(LPCSTR pstrName) {
    Close();
    CString pattern = pstrName && *pstrName ? pstrName : "*.*";
    m_hFind = ::FindFirstFileA(pattern, &m_next);
    if (m_hFind == INVALID_HANDLE_VALUE) return FALSE;
    m_bHasNext = true;
    // The folder part of the pattern; both separators count.
    int slash = std::max(pattern.ReverseFind('\\'), pattern.ReverseFind('/'));
    // A pattern without a separator, such as "*.txt", gives -1 and an empty root, and GetFilePath
    // then returns the bare name.
    m_strRoot = slash >= 0 ? pattern.Left(slash) : CString();
    return TRUE;
}

BOOL CFileFind::FindNextFile() {
    if (!m_bHasNext) return FALSE;
    m_found = m_next;
    m_bHasFound = true;
    // After the last match this turns false; a further call returns early and leaves m_found as it
    // was.
    m_bHasNext = ::FindNextFileA(m_hFind, &m_next) != FALSE;
    return m_bHasNext ? TRUE : FALSE;
}

ULONGLONG CFileFind::GetLength() const {
    if (!m_bHasFound) return 0;
    // Widened before the shift, or the high half would be lost: high 1 and low 5 give 4294967301.
    return (ULONGLONG(m_found.nFileSizeHigh) << 32) | m_found.nFileSizeLow;
}

CString CFileFind::GetFileName() const {
    return m_bHasFound ? CString(m_found.cFileName) : CString();
}

CString CFileFind::GetFilePath() const {
    if (!m_bHasFound) return CString();
    if (m_strRoot.IsEmpty()) return GetFileName();
    return m_strRoot + "/" + m_found.cFileName;
}

CString CFileFind::GetRoot() const {
    return m_strRoot;
}

BOOL CFileFind::IsDirectory() const {
    return m_bHasFound && (m_found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY);
}

BOOL CFileFind::IsDots() const {
    return IsDirectory() &&
           (std::strcmp(m_found.cFileName, ".") == 0 || std::strcmp(m_found.cFileName, "..") == 0);
}

BOOL CFileFind::IsReadOnly() const {
    return m_bHasFound && (m_found.dwFileAttributes & FILE_ATTRIBUTE_READONLY);
}

BOOL CFileFind::GetLastWriteTime(FILETIME* pTimeStamp) const {
    if (!m_bHasFound || !pTimeStamp) return FALSE;
    *pTimeStamp = m_found.ftLastWriteTime;
    return TRUE;
}
