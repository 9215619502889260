// The MFC 8-bit string: bytes in the system code page, value semantics.
// Positions and lengths count bytes, as CStringA does.
#pragma once

#include <cstdarg>
#include <string>

#include <windows.h>

// Wraps a std::string, which owns the bytes and keeps them zero-terminated. A null text pointer
// counts as empty text in construction, assignment, joining and comparing. Methods that change the
// string in place and return a reference can be chained.
class CString {
public:
    CString() = default;
    CString(const char* psz) : m_str(psz ? psz : "") {}
    // Copies exactly nLength bytes, zero bytes included, so pch must have that many to read. A
    // null pointer or a length of zero or less gives an empty string.
    CString(const char* pch, int nLength)
        : m_str(pch ? pch : "", pch && nLength > 0 ? nLength : 0) {}
    CString(const std::string& str) : m_str(str) {}
    // A repeat count of zero or less gives an empty string.
    CString(char ch, int nRepeat = 1) : m_str(nRepeat > 0 ? nRepeat : 0, ch) {}

    CString& operator=(const char* psz) {
        m_str = psz ? psz : "";
        return *this;
    }
    CString& operator=(const std::string& str) {
        m_str = str;
        return *this;
    }
    CString& operator=(char ch) {
        m_str.assign(1, ch);
        return *this;
    }

    int GetLength() const { return static_cast<int>(m_str.size()); }
    BOOL IsEmpty() const { return m_str.empty(); }
    void Empty() { m_str.clear(); }
    // The pointer leads into this object's own storage, so it must not be used after the string
    // changes or is destroyed.
    operator const char*() const { return m_str.c_str(); }
    const char* GetString() const { return m_str.c_str(); }
    const std::string& str() const { return m_str; }
    char GetAt(int nIndex) const;
    void SetAt(int nIndex, char ch);
    // Returns the byte by value, so it cannot be assigned through; SetAt is the way to write one.
    char operator[](int nIndex) const { return GetAt(nIndex); }

    // printf-style formatting into a buffer of whatever size the result needs.
    void Format(const char* pszFormat, ...) __attribute__((format(printf, 2, 3)));
    // A long result uses up args, so a caller needing the list again must copy it first. The
    // caller also keeps the duty to call va_end.
    void FormatV(const char* pszFormat, va_list args);
    void AppendFormat(const char* pszFormat, ...) __attribute__((format(printf, 2, 3)));

    CString& Trim();
    CString& TrimLeft();
    CString& TrimRight();
    CString& Trim(char chTarget);
    CString& TrimLeft(char chTarget);
    CString& TrimRight(char chTarget);
    CString& TrimLeft(const char* pszTargets);
    CString& TrimRight(const char* pszTargets);

    // These four return new strings and leave this one unchanged, unlike the trims above.
    CString Left(int nCount) const;
    CString Right(int nCount) const;
    CString Mid(int nFirst) const;
    CString Mid(int nFirst, int nCount) const;

    // -1 when not found; a start outside the string finds nothing.
    int Find(char ch, int nStart = 0) const;
    int Find(const char* pszSub, int nStart = 0) const;
    int ReverseFind(char ch) const;
    // Number of replaced occurrences; an empty old text replaces nothing.
    int Replace(const char* pszOld, const char* pszNew);
    int Replace(char chOld, char chNew);
    // Returns how many bytes were removed, whereas Insert and Delete return the new length.
    int Remove(char ch);
    int Insert(int nIndex, const char* psz);
    int Delete(int nIndex, int nCount = 1);

    CString& MakeUpper();
    CString& MakeLower();
    CString& MakeReverse();
    int Compare(const char* psz) const;
    int CompareNoCase(const char* psz) const;

    // The pointer is good for writing until the string is next changed. Call ReleaseBuffer after
    // writing, because until then GetLength reports the whole buffer and not the text.
    char* GetBuffer(int nMinBufferLength);
    void ReleaseBuffer(int nNewLength = -1);

    CString& operator+=(const CString& s) {
        m_str += s.m_str;
        return *this;
    }
    // A null pointer appends nothing.
    CString& operator+=(const char* psz) {
        if (psz) m_str += psz;
        return *this;
    }
    CString& operator+=(char ch) {
        m_str += ch;
        return *this;
    }

    friend CString operator+(const CString& a, const CString& b) {
        return CString(a.m_str + b.m_str);
    }
    friend CString operator+(const CString& a, const char* b) {
        return CString(a.m_str + (b ? b : ""));
    }
    friend CString operator+(const char* a, const CString& b) {
        return CString((a ? a : "") + b.m_str);
    }
    friend CString operator+(const CString& a, char b) { return CString(a.m_str + b); }
    friend CString operator+(char a, const CString& b) { return CString(a + b.m_str); }

    // Two CStrings compare over their full length, zero bytes included, while the overloads taking
    // a plain pointer go through Compare and stop at the first zero byte. The bytes 'a', 0, 'b'
    // therefore equal the literal "a" but not CString("a").
    friend bool operator==(const CString& a, const CString& b) { return a.m_str == b.m_str; }
    friend bool operator==(const CString& a, const char* b) { return a.Compare(b) == 0; }
    friend bool operator==(const char* a, const CString& b) { return b.Compare(a) == 0; }
    friend bool operator!=(const CString& a, const CString& b) { return !(a == b); }
    friend bool operator!=(const CString& a, const char* b) { return !(a == b); }
    friend bool operator!=(const char* a, const CString& b) { return !(a == b); }
    // Ordering goes by unsigned byte value and is case-sensitive: "Z" (0x5A) sorts before "a"
    // (0x61).
    friend bool operator<(const CString& a, const CString& b) { return a.m_str < b.m_str; }
    friend bool operator>(const CString& a, const CString& b) { return a.m_str > b.m_str; }
    friend bool operator<=(const CString& a, const CString& b) { return a.m_str <= b.m_str; }
    friend bool operator>=(const CString& a, const CString& b) { return a.m_str >= b.m_str; }

private:
    std::string m_str;
    // GetBuffer hands out storage of at least this size until ReleaseBuffer.
    std::string::size_type m_nBufferLength = 0;
};

using CStringA = CString;
