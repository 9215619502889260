/*
 * Implements the string's formatting, trimming, slicing, searching, editing and comparing on top
 * of one std::string. Most methods first settle null pointers and positions out of range, then
 * pass the work to std::string, so such arguments give an empty, unchanged or not-found result.
 * Format and AppendFormat both go through FormatV, which measures the text before storing it.
 * GetBuffer and ReleaseBuffer form a pair: the first widens the string for direct writing and the
 * second sets its length again.
 */
#include "afx/afxstr.h"

#include <cstdio>
#include <cstring>
#include <vector>

namespace {

// A fixed list keeps the result independent of the C locale, and negative char values need no
// cast.
bool IsSpace(char ch) {
    return ch == ' ' || ch == '\t' || ch == '\n' || ch == '\r' || ch == '\v' || ch == '\f';
}

char AsciiUpper(char ch) {
    return ch >= 'a' && ch <= 'z' ? static_cast<char>(ch - 'a' + 'A') : ch;
}
char AsciiLower(char ch) {
    return ch >= 'A' && ch <= 'Z' ? static_cast<char>(ch - 'A' + 'a') : ch;
}

} // namespace

char CString::GetAt(int nIndex) const {
    if (nIndex < 0 || nIndex >= GetLength()) return 0;
    return m_str[static_cast<size_t>(nIndex)];
}

void CString::SetAt(int nIndex, char ch) {
    if (nIndex < 0 || nIndex >= GetLength()) return;
    m_str[static_cast<size_t>(nIndex)] = ch;
}

void CString::FormatV(const char* pszFormat, va_list args) {
    if (!pszFormat) {
        m_str.clear();
        return;
    }
    // vsnprintf uses up the list it is given, so the measuring pass runs on a copy and args stays
    // fresh for a second pass.
    va_list copy;
    va_copy(copy, args);
    char small[256];
    int n = vsnprintf(small, sizeof small, pszFormat, copy);
    va_end(copy);
    if (n < 0) {
        m_str.clear();
        return;
    }
    // n leaves out the terminator: 255 characters still fit in small, while 256 need the second
    // pass with 257 bytes.
    if (static_cast<size_t>(n) < sizeof small) {
        m_str.assign(small, static_cast<size_t>(n));
        return;
    }
    std::vector<char> big(static_cast<size_t>(n) + 1);
    vsnprintf(big.data(), big.size(), pszFormat, args);
    m_str.assign(big.data(), static_cast<size_t>(n));
}

void CString::Format(const char* pszFormat, ...) {
    va_list args;
    va_start(args, pszFormat);
    FormatV(pszFormat, args);
    va_end(args);
}

void CString::AppendFormat(const char* pszFormat, ...) {
    // The tail is built apart, so arguments may point into this string. If formatting fails, the
    // tail is empty and nothing is appended.
    CString tail;
    va_list args;
    va_start(args, pszFormat);
    tail.FormatV(pszFormat, args);
    va_end(args);
    m_str += tail.m_str;
}

CString& CString::TrimLeft() {
    size_t i = 0;
    while (i < m_str.size() && IsSpace(m_str[i]))
        ++i;
    m_str.erase(0, i);
    return *this;
}

CString& CString::TrimRight() {
    size_t n = m_str.size();
    while (n > 0 && IsSpace(m_str[n - 1]))
        --n;
    m_str.resize(n);
    return *this;
}

CString& CString::Trim() {
    // The order does not change the result; cutting the right end first leaves fewer bytes for the
    // left erase to move.
    return TrimRight().TrimLeft();
}

CString& CString::TrimLeft(char chTarget) {
    size_t i = 0;
    while (i < m_str.size() && m_str[i] == chTarget)
        ++i;
    m_str.erase(0, i);
    return *this;
}

CString& CString::TrimRight(char chTarget) {
    size_t n = m_str.size();
    while (n > 0 && m_str[n - 1] == chTarget)
        --n;
    m_str.resize(n);
    return *this;
}

CString& CString::Trim(char chTarget) {
    return TrimRight(chTarget).TrimLeft(chTarget);
}

CString& CString::TrimLeft(const char* pszTargets) {
    if (!pszTargets) return *this;
    size_t i = m_str.find_first_not_of(pszTargets);
    // npos means every character is a target, or the string is empty, so all of it goes.
    m_str.erase(0, i == std::string::npos ? m_str.size() : i);
    return *this;
}

CString& CString::TrimRight(const char* pszTargets) {
    if (!pszTargets) return *this;
    size_t i = m_str.find_last_not_of(pszTargets);
    // i is the last character to keep: "ab--" trimmed of "-" gives i = 1 and a new length of 2.
    m_str.resize(i == std::string::npos ? 0 : i + 1);
    return *this;
}

CString CString::Left(int nCount) const {
    if (nCount <= 0) return CString();
    return CString(m_str.substr(0, static_cast<size_t>(nCount)));
}

CString CString::Right(int nCount) const {
    if (nCount <= 0) return CString();
    if (nCount >= GetLength()) return *this;
    return CString(m_str.substr(m_str.size() - static_cast<size_t>(nCount)));
}

CString CString::Mid(int nFirst) const {
    return Mid(nFirst, GetLength());
}

CString CString::Mid(int nFirst, int nCount) const {
    // A negative start moves to 0 without shortening the count: Mid(-2, 3) of "abcde" is "abc". A
    // count running past the end is clipped by substr.
    if (nFirst < 0) nFirst = 0;
    if (nCount <= 0 || nFirst >= GetLength()) return CString();
    return CString(m_str.substr(static_cast<size_t>(nFirst), static_cast<size_t>(nCount)));
}

int CString::Find(char ch, int nStart) const {
    if (nStart < 0 || nStart >= GetLength()) return -1;
    size_t i = m_str.find(ch, static_cast<size_t>(nStart));
    return i == std::string::npos ? -1 : static_cast<int>(i);
}

int CString::Find(const char* pszSub, int nStart) const {
    // Unlike the character search, a start equal to the length is allowed here; an empty pszSub is
    // then found at that position.
    if (!pszSub || nStart < 0 || nStart > GetLength()) return -1;
    size_t i = m_str.find(pszSub, static_cast<size_t>(nStart));
    return i == std::string::npos ? -1 : static_cast<int>(i);
}

int CString::ReverseFind(char ch) const {
    size_t i = m_str.rfind(ch);
    return i == std::string::npos ? -1 : static_cast<int>(i);
}

int CString::Replace(const char* pszOld, const char* pszNew) {
    // An empty search text would match at pos again and again without moving on, so the loop would
    // not end.
    if (!pszOld || !*pszOld) return 0;
    const std::string from(pszOld), to(pszNew ? pszNew : "");
    std::string out;
    int count = 0;
    size_t pos = 0;
    for (;;) {
        size_t hit = m_str.find(from, pos);
        if (hit == std::string::npos) break;
        out.append(m_str, pos, hit - pos);
        out += to;
        // The search goes on behind the match in the old text, so inserted text is not searched
        // again: "a" to "aa" in "aba" gives "aabaa" and a count of 2.
        pos = hit + from.size();
        ++count;
    }
    if (count == 0) return 0;
    out.append(m_str, pos, std::string::npos);
    m_str.swap(out);
    return count;
}

int CString::Replace(char chOld, char chNew) {
    int count = 0;
    for (char& c : m_str)
        if (c == chOld) {
            c = chNew;
            ++count;
        }
    return count;
}

int CString::Remove(char ch) {
    size_t before = m_str.size();
    std::erase(m_str, ch);
    return static_cast<int>(before - m_str.size());
}

int CString::Insert(int nIndex, const char* psz) {
    if (nIndex < 0) nIndex = 0;
    // A position beyond the end appends, since std::string::insert would throw there.
    if (nIndex > GetLength()) nIndex = GetLength();
    if (psz) m_str.insert(static_cast<size_t>(nIndex), psz);
    return GetLength();
}

int CString::Delete(int nIndex, int nCount) {
    if (nIndex < 0) nIndex = 0;
    // erase clips a count that is too large: Delete(1, 9) on "abc" leaves "a" and returns 1.
    if (nCount > 0 && nIndex < GetLength())
        m_str.erase(static_cast<size_t>(nIndex), static_cast<size_t>(nCount));
    return GetLength();
}

// Only ASCII letters change: bytes above 0x7F belong to multi-byte characters
// of the code page and must survive untouched.
CString& CString::MakeUpper() {
    for (char& c : m_str)
        c = AsciiUpper(c);
    return *this;
}

CString& CString::MakeLower() {
    for (char& c : m_str)
        c = AsciiLower(c);
    return *this;
}

CString& CString::MakeReverse() {
    std::string r(m_str.rbegin(), m_str.rend());
    m_str.swap(r);
    return *this;
}

int CString::Compare(const char* psz) const {
    // strcmp stops at the first zero byte, so anything stored behind one is not compared.
    return strcmp(m_str.c_str(), psz ? psz : "");
}

int CString::CompareNoCase(const char* psz) const {
    const char* b = psz ? psz : "";
    const char* a = m_str.c_str();
    for (;; ++a, ++b) {
        // Unsigned values make bytes above 0x7F sort after ASCII whether or not char is signed.
        // Folding to lower case puts '_' (0x5F) before 'A', which compares as 0x61.
        unsigned char ca = static_cast<unsigned char>(AsciiLower(*a));
        unsigned char cb = static_cast<unsigned char>(AsciiLower(*b));
        if (ca != cb) return ca < cb ? -1 : 1;
        if (!ca) return 0;
    }
}

char* CString::GetBuffer(int nMinBufferLength) {
    size_t want = nMinBufferLength > 0 ? static_cast<size_t>(nMinBufferLength) : 0;
    m_nBufferLength = want > m_str.size() ? want : m_str.size();
    // The string really grows: GetBuffer(10) on "abc" gives length 10 with seven zero bytes at the
    // end, until ReleaseBuffer cuts it.
    m_str.resize(m_nBufferLength);
    return m_str.data();
}

void CString::ReleaseBuffer(int nNewLength) {
    // A negative length means the text ends at its first zero byte, or at the full size if there
    // is none. A length above the current size is ignored, leaving the string as it is.
    if (nNewLength < 0)
        m_str.resize(strnlen(m_str.c_str(), m_str.size()));
    else if (static_cast<size_t>(nNewLength) <= m_str.size())
        m_str.resize(static_cast<size_t>(nNewLength));
    m_nBufferLength = 0;
}
